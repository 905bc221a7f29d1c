// The preference store as the player's data: what comes back after a save, what happens to a
// file that is broken or not a file at all, and that a failed or interrupted save loses nothing.
#include "platform/device/preferences.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/script.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "plain_user.h"
#include "platform/core/backend.h"
#include "platform/core/engine.h"
#include "platform/core/trace.h"
#include "platform/device/services.h"
#include "platform/scene/json_file.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::as_a_plain_user;

/// A folder of its own for each test, removed afterwards, and the reports of the stores opened.
class PreferencesTest : public ::testing::Test {
  protected:
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders. Removing the folder first clears what an earlier process with the same id
    // may have left.
    PreferencesTest()
        : dir(fs::temp_directory_path() /
              ("zibble-prefs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~PreferencesTest() override {
        // With an error code the removal reports a failure there instead of throwing, which in a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Makes the parent folders too, so a name such as "elsewhere/real.json" works. The stream is a
    // temporary that closes at the end of its statement, so the bytes are handed to the system
    // before the path is returned.
    std::string write(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // A missing file reads as "", just like an empty one; tests that care about the difference
    // look at the folder as well.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Parsing with exceptions off turns broken text into a discarded value, which equals none of
    // the expected objects, so a bad file fails a comparison instead of throwing.
    static nlohmann::json read_json(const std::string& file) {
        return nlohmann::json::parse(read(file), nullptr, false);
    }
    // The callback holds the fixture's address and appends to one shared list. Reports of several
    // stores therefore pile up in order of opening, and a test that counts them clears the list
    // first.
    Preferences open(const std::string& file) {
        return Preferences(file, [this](const std::string& m) { reports.push_back(m); });
    }
    /// Every name in the folder and below it, links not followed.
    std::set<std::string> names() const {
        // Folders are listed as well as files, with paths relative to the test's folder, so an
        // exact comparison also catches a stray temporary file or an unexpected folder.
        std::set<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            out.insert(entry.path().lexically_relative(dir).string());
        return out;
    }
    /// The one report that holds `text`, or "" when there is not exactly one.
    std::string report_with(const std::string& text) const {
        std::string found;
        int count = 0;
        for (const std::string& r : reports)
            if (r.find(text) != std::string::npos) found = r, ++count;
        // Two matches count as a failure too, so a message given twice is caught as well as one
        // that is missing.
        return count == 1 ? found : "";
    }
    std::string all_reports() const {
        std::string out;
        for (const std::string& r : reports) out += r + '\n';
        return out;
    }

    // The body of a test further down, kept as a member so that it can use the fixture's folder
    // and reports while it runs on another thread.
    void failed_saves_say_why_and_keep_the_old_file_whole();

    fs::path dir;
    std::vector<std::string> reports;
};

TEST_F(PreferencesTest, ValuesComeBackAfterASaveAndADeleteStaysDeleted) {
    // An empty path means a store in memory only: saving it succeeds, yet the folder stays empty.
    Preferences memory = open("");  // no file: nothing written anywhere
    EXPECT_TRUE(memory.set_int("volume", 2));
    EXPECT_TRUE(memory.save());
    EXPECT_EQ(memory.get_int("volume"), 2);
    EXPECT_TRUE(names().empty());

    const std::string file = path("p.json");
    {
        // The scope ends this store before the next one opens the file, so what is read below has
        // passed through the disk and not through shared memory.
        Preferences prefs = open(file);
        EXPECT_TRUE(prefs.set_int("volume", 7));
        EXPECT_TRUE(prefs.set_float("speed", 0.25f));
        EXPECT_TRUE(prefs.set_string("name", "Zoë"));
        EXPECT_TRUE(prefs.set_int("level", 3));
        EXPECT_TRUE(prefs.save());
    }
    {
        Preferences prefs = open(file);
        EXPECT_EQ(prefs.get_int("volume"), 7);
        EXPECT_EQ(prefs.get_float("speed"), 0.25f);
        EXPECT_EQ(prefs.get_string("name"), "Zoë");
        // The fallback -1 differs from the stored 3, so a lost key could not pass for a found one.
        EXPECT_EQ(prefs.get_int("level", -1), 3);
        prefs.remove("level");
        // Removing a key that was not there must do no harm: no report is expected at the end, and
        // the other values must still be saved.
        prefs.remove("never there");
        EXPECT_TRUE(prefs.set_int("volume", 8));
        EXPECT_TRUE(prefs.save());
    }
    Preferences prefs = open(file);
    EXPECT_FALSE(prefs.has_key("level"));
    EXPECT_EQ(prefs.get_int("level", -1), -1);
    EXPECT_EQ(prefs.get_int("volume"), 8);
    EXPECT_EQ(prefs.get_string("name"), "Zoë");
    EXPECT_TRUE(reports.empty()) << all_reports();
    EXPECT_EQ(names(), std::set<std::string>{"p.json"});  // no temporary file left
}

TEST_F(PreferencesTest, NumbersComeBackBitForBit) {
    using dl = std::numeric_limits<double>;
    using fl = std::numeric_limits<float>;
    // Whole numbers are here because JSON text may bring them back as integers: 4294967296 is
    // 2^32, beyond 32 bits, and 1e19 is beyond a signed 64-bit integer. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so the literal is already rounded to 2^53 and that is the
    // value to get back.
    const std::vector<double> doubles{1e300,        -1e300,
                                      dl::max(),    dl::lowest(),
                                      dl::min(),    dl::denorm_min(),
                                      1e-300,       0.1,
                                      1.0 / 3,      -0.0,
                                      4294967296.0, 9007199254740993.0,
                                      1e19,         123456789.123456789};
    const std::vector<float> floats{0.1f, fl::max(), fl::min(), fl::denorm_min(), -0.0f, 1.0f / 3};
    const std::string file = path("p.json");
    {
        Preferences prefs = open(file);
        for (size_t i = 0; i < doubles.size(); ++i)
            EXPECT_TRUE(prefs.set_double("d" + std::to_string(i), doubles[i]));
        for (size_t i = 0; i < floats.size(); ++i)
            EXPECT_TRUE(prefs.set_float("f" + std::to_string(i), floats[i]));
        ASSERT_TRUE(prefs.save());
    }
    // The JSON library writes a number that is not finite as null, so this word in the file would
    // mean that a value was lost on the way out.
    EXPECT_EQ(read(file).find("null"), std::string::npos) << read(file);
    Preferences prefs = open(file);
    EXPECT_TRUE(reports.empty()) << all_reports();
    for (size_t i = 0; i < doubles.size(); ++i) {
        SCOPED_TRACE(doubles[i]);
        // The fallback 42 is in neither list, so a key that went missing cannot pass as its own
        // value.
        const double back = prefs.get_double("d" + std::to_string(i), 42);
        // Bits are compared because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(doubles[i]))
            << back;
    }
    for (size_t i = 0; i < floats.size(); ++i) {
        SCOPED_TRACE(floats[i]);
        const float back = prefs.get_float("f" + std::to_string(i), 42);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(floats[i]))
            << back;
    }
    // The key exists but its value is beyond the largest float, about 3.4e38, so the fallback is
    // returned rather than infinity.
    EXPECT_EQ(prefs.get_float("d0", 0.5f), 0.5f);  // 1e300 is no float
}

TEST_F(PreferencesTest, RefusedValuesChangeNothingOnTheDisk) {
    const std::string file = path("p.json");
    {
        Preferences prefs = open(file);
        prefs.set_int("volume", 3);
        ASSERT_TRUE(prefs.save());
    }
    // The exact bytes, not the parsed values: even a rewrite with other spacing would show up
    // below.
    const std::string saved = read(file);
    struct Case {
        const char* what;
        std::function<bool(Preferences&)> set;
        std::string report;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Every case must be refused by the setter itself. The byte c3 opens a two-byte sequence that
    // never ends, and ff occurs nowhere in UTF-8; the reports show such a byte as "?" so that the
    // message itself stays readable text.
    const std::vector<Case> cases{
        {"an infinite double", [&](Preferences& p) { return p.set_double("volume", inf); },
         "preference \"volume\": a number must be finite, not kept"},
        {"a negative infinite double", [&](Preferences& p) { return p.set_double("volume", -inf); },
         "preference \"volume\": a number must be finite, not kept"},
        {"a double that is no number",
         [](Preferences& p) { return p.set_double("volume", std::nan("")); },
         "preference \"volume\": a number must be finite, not kept"},
        {"an infinite float",
         [](Preferences& p) {
             return p.set_float("volume", std::numeric_limits<float>::infinity());
         },
         "preference \"volume\": a number must be finite, not kept"},
        {"a name that is not UTF-8", [](Preferences& p) { return p.set_int("vol\xc3", 1); },
         "preference \"vol?\": the name is not UTF-8 text, not kept"},
        {"a value that is not UTF-8", [](Preferences& p) { return p.set_string("volume", "\xff"); },
         "preference \"volume\": the value \"?\" is not UTF-8 text, not kept"},
    };
    // One store serves all the cases, so a refused value that slipped into memory would also be
    // seen by the cases after it.
    Preferences prefs = open(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        EXPECT_FALSE(c.set(prefs));
        ASSERT_EQ(reports.size(), 1u);
        // Only the start is compared, which leaves the report free to go on after the expected
        // words.
        EXPECT_EQ(reports[0].substr(0, c.report.size()), c.report);
        if (c.report.ends_with(".tmp-")) {  // the temporary file's own name, then the reason
            EXPECT_TRUE(reports[0].ends_with(std::string(": ") + std::strerror(EFBIG) + ")"))
                << reports[0];
        }
        // Both ways of saving succeed after a refusal: the refused value is not left waiting to be
        // written, and the file keeps its 3.
        EXPECT_TRUE(prefs.save_changes());
        EXPECT_TRUE(prefs.save());
        EXPECT_EQ(prefs.get_int("volume"), 3);
        EXPECT_EQ(read(file), saved);
        EXPECT_EQ(names(), std::set<std::string>{"p.json"});
    }
}

TEST_F(PreferencesTest, EachUnreadableFileIsKeptAsideUnderANameOfItsOwn) {
    // Different ways to be unreadable: cut off, valid JSON that is not an object, empty, bad
    // UTF-8, a number too large for a double, and binary bytes. The last one gives its length
    // because a plain C string would end at the leading zero byte and repeat the empty case.
    const std::vector<std::string> broken{
        "{\"volume\": 3,",
        "[1, 2]",
        "",
        "{\"name\": \"\xff\"}",
        "{\"volume\": 1e400}",
        std::string("\0\x01\x02", 3),
    };
    const std::string file = path("p.json");
    // Grows over the loop, so that every round can check the files set aside in earlier rounds
    // along with its own.
    std::map<std::string, std::string> kept;  // aside file -> what it must hold
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        write("p.json", broken[i]);
        reports.clear();
        Preferences prefs = open(file);
        EXPECT_FALSE(report_with("(preferences unreadable, starting with none)").empty())
            << all_reports();
        EXPECT_EQ(prefs.get_int("volume", -1), -1);
        // Opening and saving without a change succeeds but must not touch the broken file. It is
        // moved aside only once there is something new to write in its place.
        EXPECT_TRUE(prefs.save());
        EXPECT_EQ(read(file), broken[i]);  // nothing changed yet: still there as it was

        prefs.set_int("volume", static_cast<int>(i));
        EXPECT_TRUE(prefs.save_changes());
        const std::string report = report_with(": unreadable preferences kept as ");
        ASSERT_FALSE(report.empty()) << all_reports();
        // The path runs from after the last " kept as " to the end of the report; the 9 is the
        // length of those words with their spaces.
        const std::string aside = report.substr(report.rfind(" kept as ") + 9);
        EXPECT_EQ(fs::path(aside).parent_path(), dir);
        // A name used before would mean that an earlier broken file had been overwritten.
        EXPECT_FALSE(kept.contains(aside)) << aside;
        kept[aside] = broken[i];
        for (const auto& [name, text] : kept) EXPECT_EQ(read(name), text) << name;
        // Only the new value is there: nothing was salvaged from the broken text.
        EXPECT_EQ(read_json(file), nlohmann::json({{"volume", i}}));
    }
    // One file set aside for each broken text, and p.json itself: 6 + 1 = 7.
    EXPECT_EQ(names().size(), broken.size() + 1);
}

/// Runs `work` in a child process: true when the child ended by itself, with exit code 0, within
/// `limit`. A child that hangs is killed.
bool ends_within(std::chrono::milliseconds limit, const std::function<void()>& work) {
    // The child gets a copy of the memory as it is now. Changes it makes to variables are lost to
    // the parent; only files and the exit status come back.
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
            ::_exit(1);  // never back into the test runner's own loop
        }
        ::_exit(0);
    }
    int status = 0;
    // Looks every 5 ms without blocking, so a quick child costs little and a stuck one is noticed
    // at the limit. The steady clock keeps the limit right even if the system's time is changed
    // meanwhile.
    for (const auto until = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms))
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // By now the child has been killed with a signal it cannot catch, and waited for, so neither a
    // stuck process nor a zombie stays behind.
    return false;
}

TEST_F(PreferencesTest, SomethingThatIsNotAFileAtThePathIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        fs::file_type type;
        std::string report;
    };
    // The link cases show which name a report uses: for a link to a pipe it is the pipe's own,
    // while a loop has no end to name, so p.json is reported with the system's text for too many
    // links. Reports are matched from the file name on, since the folder before it changes from
    // run to run.
    const std::vector<Case> cases{
        {"a named pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
         fs::file_type::fifo, "p.json: is a named pipe, not a file"},
        {"a folder", [](const std::string& f) { fs::create_directories(fs::path(f) / "inside"); },
         fs::file_type::directory, "p.json: is a folder, not a file"},
        {"a link to a named pipe",
         [](const std::string& f) {
             ASSERT_EQ(::mkfifo((f + ".pipe").c_str(), 0644), 0);
             fs::create_symlink("p.json.pipe", f);
         },
         fs::file_type::symlink, "p.json.pipe: is a named pipe, not a file"},
        {"a loop of links",
         [](const std::string& f) {
             // p.json points to p.json.other, which points back to p.json. Links can be made
             // before their targets exist, so the order here does not matter.
             fs::create_symlink("p.json.other", f);
             fs::create_symlink("p.json", f + ".other");
         },
         fs::file_type::symlink, "p.json: " + std::string(std::strerror(ELOOP))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty folder, as what the last one made under p.json would get
        // in the way. Links are removed as links, without following them.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string file = path("p.json");
        c.make(file);
        // Taken after the obstacle is made and before a store sees it, so anything a store adds,
        // such as a temporary or set-aside file, shows as a difference.
        const std::set<std::string> before = names();
        // Opening a pipe for reading or writing would wait for the other end for ever: tried
        // in a child first, so that this process goes on only if it does not.
        ASSERT_TRUE(ends_within(10s, [&] {
            // Reports are dropped here because they would land only in the child's copy of the
            // memory; the parent opens its own store below to check them.
            Preferences prefs(file, [](const std::string&) {});
            prefs.set_int("volume", 1);
            prefs.save();
        }));
        reports.clear();
        Preferences prefs = open(file);
        EXPECT_EQ(reports.size(), 1u) << all_reports();
        EXPECT_FALSE(
            report_with(c.report + " (preferences start with none and are not saved there)")
                .empty())
            << all_reports();
        EXPECT_EQ(prefs.get_int("volume", -1), -1);
        EXPECT_TRUE(prefs.set_int("volume", 4));  // kept for this run
        EXPECT_EQ(prefs.get_int("volume"), 4);
        // The change stays usable in memory, but the save has to admit that it did not reach the
        // disk.
        EXPECT_FALSE(prefs.save());
        EXPECT_FALSE(report_with(c.report + " (preferences not saved)").empty()) << all_reports();
        // The status of the path itself is asked for, without following links, so a link replaced
        // by a plain file would be noticed.
        EXPECT_EQ(fs::symlink_status(file).type(), c.type);
        EXPECT_EQ(names(), before);
    }
}

TEST_F(PreferencesTest, ALinkStaysALinkAndItsTargetIsReplacedBesideIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        std::string target;                                      // the file behind them
        std::optional<std::string> held;                         // what the target held first
    };
    const std::string elsewhere = (fs::path(path("elsewhere")) / "real.json").string();
    // A relative link is resolved from the folder the link is in, so both the absolute and the
    // relative form are tried. With two links, p.json leads to mid.json and only then to the real
    // file; both links have to survive.
    const std::vector<Case> cases{
        {"a link beside its target", {{"p.json", "real.json"}}, "real.json", R"({"kept": 1})"},
        {"a link to another folder",
         {{"p.json", elsewhere}},
         "elsewhere/real.json",
         R"({"kept": 1})"},
        {"a link to a link",
         {{"p.json", "mid.json"}, {"mid.json", "elsewhere/real.json"}},
         "elsewhere/real.json",
         R"({"kept": 1})"},
        {"a link to a file not made yet",
         {{"p.json", "later/real.json"}},
         "later/real.json",
         std::nullopt},
        {"a link to an unreadable file",
         {{"p.json", "elsewhere/real.json"}},
         "elsewhere/real.json",
         "{\"kept\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Without held text neither the target nor its folder is made, so in the "later" case the
        // save has to create the folder as well as the file.
        if (c.held) write(c.target, *c.held);
        for (const auto& [name, to] : c.links) fs::create_symlink(to, path(name));
        // Tells the cases apart by their last character: the whole text ends in a brace, the
        // broken one stops after the colon. A target not made yet counts as not readable either,
        // but leaves nothing to set aside.
        const bool readable = c.held && c.held->ends_with('}');
        reports.clear();
        {
            Preferences prefs = open(path("p.json"));
            EXPECT_EQ(prefs.get_int("kept", -1), readable ? 1 : -1);
            prefs.set_int("volume", 5);
            EXPECT_TRUE(prefs.save()) << all_reports();
        }
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(path(name))) << name;
            // The stored target text must be the same too: a link made anew with another path
            // could still lead to the right file.
            EXPECT_EQ(fs::read_symlink(path(name)), to) << name;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(c.target))));
        // Values the target held before are kept beside the new one, but only if they could be
        // read.
        nlohmann::json expected{{"volume", 5}};
        if (readable) expected["kept"] = 1;
        EXPECT_EQ(read_json(path(c.target)), expected);
        if (c.held && !readable) {
            // The broken text is set aside next to the real file and under its name, here
            // elsewhere/real.json.unreadable, and not next to the link.
            EXPECT_EQ(read(path(c.target) + ".unreadable"), *c.held);
        }
        for (const std::string& name : names()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
        // Read once more through the link, as the next start of the game would.
        EXPECT_EQ(open(path("p.json")).get_int("volume"), 5);
    }
}

/// Makes writes to files beyond `bytes` fail (as on a full disk) while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default a write beyond the limit raises a signal that ends the process. With the
        // signal ignored, the write fails with EFBIG and the code under test can handle it.
        old_signal_ = ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
        // Starts from a copy of the old limits and lowers only the soft one. The hard limit stays
        // as it was, so the destructor can raise the soft limit again without special rights.
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit holds for the whole process, not one thread or file, so it has to be undone before
    // anything else needs to write, including the test's own helpers.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_signal_);
    }
    // A copy would put the old settings back when it ended, lifting the limit while the original
    // still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    sighandler_t old_signal_ = nullptr;
};

TEST_F(PreferencesTest, AFailedSaveSaysWhyAndKeepsTheOldFileWhole) {
    // Root may write into a folder whatever its permissions say, so the case without write
    // permission would save successfully. The thread without those rights makes it fail as it does
    // for a player.
    as_a_plain_user([this] { failed_saves_say_why_and_keep_the_old_file_whole(); });
}

void PreferencesTest::failed_saves_say_why_and_keep_the_old_file_whole() {
    struct Case {
        const char* what;
        std::string file;
        std::function<void()> obstruct;  // before the save
        std::function<void()> clear;     // after it
        std::string report;
    };
    // Declared before the cases because their functions refer to it: the obstacle creates the
    // limit, clearing resets it, and if the test returns early the limit is lifted when this goes
    // out of scope.
    std::optional<FileSizeLimit> limit;
    const std::string file = path("p.json");
    // When no temporary file can be made, the report still shows the pattern with its XXXXXX. When
    // a write is cut short a real file has been named, so that expectation stops at ".tmp-" and
    // the reason after it is checked on its own.
    const std::vector<Case> cases{
        {"a folder where no new file may be made", file,
         [&] { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(dir, fs::perms::owner_all); },
         file + ": cannot write preferences; the old file stays (" + file +
             ".tmp-XXXXXX: " + std::strerror(EACCES) + ")"},
        {"a write cut short by the size limit", file, [&] { limit.emplace(4096); },
         [&] { limit.reset(); },
         file + ": cannot write preferences; the old file stays (" + file + ".tmp-"},
        {"a file where its folder belongs", path("blocker/p.json"),
         [&] { write("blocker", "not a folder"); }, [&] { fs::remove(path("blocker")); },
         path("blocker") + ": cannot make the folder for preferences (" + std::strerror(ENOTDIR) +
             ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::optional<std::string> saved;
        // For the blocked folder nothing can be saved beforehand, as the folder is not there, so
        // saved stays empty and the comparison with the old file is skipped.
        if (fs::exists(fs::path(c.file).parent_path())) {
            Preferences prefs = open(c.file);
            prefs.set_int("volume", 3);
            ASSERT_TRUE(prefs.save());
            saved = read(c.file);
        }
        reports.clear();
        Preferences prefs = open(c.file);
        // 65536 characters, far beyond the 4096 bytes the size limit allows, so the write fails
        // partway and not at its first byte.
        prefs.set_string("story", std::string(64 * 1024, 'a'));  // more than one write
        const std::set<std::string> before = names();
        c.obstruct();
        // The result is kept and the obstacle cleared before any check: an ASSERT that returned
        // early would otherwise leave a folder without write permission.
        const bool ok = prefs.save();
        c.clear();
        EXPECT_FALSE(ok);
        EXPECT_EQ(prefs.saves_written(), 0) << "a failed save must not be copied on as saved";
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].substr(0, c.report.size()), c.report);
        if (c.report.ends_with(".tmp-")) {  // the temporary file's own name, then the reason
            EXPECT_TRUE(reports[0].ends_with(std::string(": ") + std::strerror(EFBIG) + ")"))
                << reports[0];
        }
        if (saved) {
            EXPECT_EQ(read(c.file), *saved);
        }
        // The file in the way is made after the list is taken and removed by the clearing, so the
        // lists agree only if the save left no temporary file.
        EXPECT_EQ(names(), before);  // nothing left behind once the obstacle is gone

        // The failed save must not mark the change as written, or this call would have nothing to
        // do and the story would be lost.
        EXPECT_TRUE(prefs.save());  // still to be saved, and now it can be
        EXPECT_EQ(prefs.saves_written(), 1);
        // A separate store reads the file, so this checks the disk and not the memory of the store
        // that saved.
        EXPECT_EQ(open(c.file).get_string("story").size(), 64u * 1024);
        for (const std::string& name : names()) EXPECT_EQ(name.find(".tmp"), name.npos) << name;
    }
}

TEST_F(PreferencesTest, ACrashInTheMiddleOfASaveLeavesTheOldFileWhole) {
    const std::string file = path("p.json");
    {
        Preferences prefs = open(file);
        prefs.set_int("volume", 3);
        ASSERT_TRUE(prefs.save());
    }
    const std::string saved = read(file);
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed by the system once the temporary file grows past 4 KB: a crash mid-write.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGXFSZ, SIG_DFL);
        // Both the soft and the hard limit, set after the signal has been given its default action
        // again; if it were still ignored, the save would merely fail and the child would live on.
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The child opens the file itself, as a game would, and its store keeps the old value in
        // memory while the longer text is being written.
        Preferences prefs(file, [](const std::string&) {});
        prefs.set_string("story", std::string(64 * 1024, 'a'));
        prefs.save();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that finished its save would have ended with exit code 0, and this test would have
    // proved nothing, so that counts as a failure.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut short";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read(file), saved);

    Preferences prefs = open(file);
    // A temporary file left by the crash is no reason for a report: opening the store reads only
    // the real file.
    EXPECT_TRUE(reports.empty()) << all_reports();
    EXPECT_EQ(prefs.get_int("volume"), 3);
    EXPECT_FALSE(prefs.has_key("story"));
    // A change is needed here, as a save without one writes nothing; the names below show that
    // this next save also clears the remains away.
    prefs.set_int("volume", 4);
    EXPECT_TRUE(prefs.save());
    EXPECT_EQ(names(), std::set<std::string>{"p.json"});  // what the crash left is gone
    EXPECT_EQ(open(file).get_int("volume"), 4);
}

TEST_F(PreferencesTest, TwoGamesSavingAtOnceLeaveOneWholeFile) {
    // Two stores on one file, as two games of one player would have, each saving its own
    // story again and again, while a third reads the file as a game starting then would.
    const std::string file = path("p.json");
    // Many rounds give the two writers and the reader a good chance to meet in the middle of a
    // save.
    constexpr int kSaves = 150;
    const std::string long_story(64 * 1024, 'a');  // more than one write per save
    // Atomic because the main thread clears it while the reader keeps asking; with a plain bool
    // that would be a data race.
    std::atomic<bool> writing{true};
    std::vector<std::string> reads_gone_wrong;
    std::thread reader([&] {
        while (writing) {
            // Before the first save there is no file, which is a normal state and not a bad read.
            if (!fs::exists(file)) continue;
            std::vector<std::string> said;
            Preferences seen(file, [&](const std::string& m) { said.push_back(m); });
            const std::string story = seen.get_string("story");
            // Only the two whole stories are acceptable. A cut-off long one, an empty one or any
            // report from the store means that the reader saw a half-written file.
            if (!said.empty() || (story != long_story && story != "b"))
                reads_gone_wrong.push_back(said.empty() ? "story of " + std::to_string(story.size())
                                                        : said[0]);
        }
    });
    // One list and one counter per writer, picked by its number, so the two threads do not write
    // to the same variable and need no lock.
    std::vector<std::string> writer_reports[2];
    int saves_failed[2] = {0, 0};
    auto write_story = [&](int who, const std::string& story) {
        Preferences prefs(file,
                          [&, who](const std::string& m) { writer_reports[who].push_back(m); });
        for (int i = 0; i < kSaves; ++i) {
            // Two values change before each save, so the file always holds a story together with
            // the round it was saved in.
            prefs.set_string("story", story);
            prefs.set_int("save", i);
            if (!prefs.save()) ++saves_failed[who];
        }
    };
    std::thread first(write_story, 0, long_story);
    std::thread second(write_story, 1, "b");
    first.join();
    second.join();
    // Cleared only after both writers are done, so the reader covers the whole time of writing.
    // Its list is read below after the join, when no thread can add to it.
    writing = false;
    reader.join();
    EXPECT_EQ(saves_failed[0] + saves_failed[1], 0)
        << (writer_reports[0].empty() ? "" : writer_reports[0][0])
        << (writer_reports[1].empty() ? "" : writer_reports[1][0]);
    EXPECT_TRUE(reads_gone_wrong.empty())
        << reads_gone_wrong.size() << " bad reads, the first: " << reads_gone_wrong.front();
    const nlohmann::json last = read_json(file);
    EXPECT_TRUE(last.is_object()) << read(file).substr(0, 200);
    // Whichever writer came last, its final save carried round 149, so the number is certain
    // although the story may be either one.
    EXPECT_EQ(last.value("save", -1), kSaves - 1);
    EXPECT_EQ(names(), std::set<std::string>{"p.json"});  // no temporary file, none moved aside
}

TEST(PreferencesPlace, FollowsTheBaseDirectoryRulesAndNeverTheCurrentFolder) {
    struct Case {
        const char* what;
        const char* xdg_data_home;
        const char* home;
        std::string account_home;
        std::string file;  // "" for none
    };
    // A null pointer is an unset variable. The order to see is data folder, then HOME, then the
    // account's home, passing over a value that is empty or relative. With "data" and "zoe" both
    // relative, /home/zoe from the account is used; with "home" relative as well there is no file
    // at all.
    const std::vector<Case> cases{
        {"the data folder named", "/data", "/home/zoe", "/home/zoe",
         "/data/zibble/preferences.json"},
        {"no data folder named", nullptr, "/home/zoe", "/home/x",
         "/home/zoe/.local/share/zibble/preferences.json"},
        {"an empty one", "", "/home/zoe", "/home/x",
         "/home/zoe/.local/share/zibble/preferences.json"},
        {"a relative one is passed over", "data", "/home/zoe", "/home/x",
         "/home/zoe/.local/share/zibble/preferences.json"},
        {"no HOME: the account's home", nullptr, nullptr, "/home/zoe",
         "/home/zoe/.local/share/zibble/preferences.json"},
        {"a relative HOME is passed over too", "data", "zoe", "/home/zoe",
         "/home/zoe/.local/share/zibble/preferences.json"},
        {"no home at all", "data", nullptr, "", ""},
        {"only relative ones", "data", ".", "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(preferences_file_under(c.xdg_data_home, c.home, c.account_home, why), c.file);
        // Having no file is the one result that needs a reason; when a place is found, the text
        // must stay empty even if relative values were passed over on the way.
        if (c.file.empty())
            EXPECT_NE(why.find("preferences are kept only while the game runs"), why.npos) << why;
        else
            EXPECT_EQ(why, "");
    }
}

TEST(PreferencesPlace, WithoutHomeTheAccountsHomeFolderIsUsed) {
    // Copied into strings at once, because the pointer from getenv may stop being valid when the
    // environment is changed below.
    const std::optional<std::string> home =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    const std::optional<std::string> data =
        std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                                     : std::nullopt;
    ::unsetenv("HOME");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    std::string why;
    const std::string file = default_preferences_file(why);
    // The variables are put back, or unset again if they were not there, before the first check,
    // so a failing ASSERT cannot leave the changed environment to later tests.
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
    data ? ::setenv("XDG_DATA_HOME", data->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // HOME is gone and the data folder is relative, so only the home folder in the account's own
    // entry is left to build the path from.
    EXPECT_EQ(file, std::string(account->pw_dir) + "/.local/share/zibble/preferences.json");
    EXPECT_EQ(why, "");
}

/// The engine's log lines.
class LogLines : public Trace {
  public:
    void record(double, std::uint64_t, std::string_view event, const TraceFields& fields) override {
        if (event == "log") lines.push_back(fields["text"].get<std::string>());
    }
    // Counts the lines that hold the text, so a message repeated frame after frame gives a higher
    // number.
    size_t count(const std::string& text) const {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    std::vector<std::string> lines;
};

/// A backend that counts how often it was asked to keep the files written.
class StorageBackend : public NullBackend {
  public:
    void sync_storage() override { ++syncs; }
    int syncs = 0;
};

TEST_F(PreferencesTest, AChangeIsOnTheDiskWithoutAnExit) {
    const std::string file = path("p.json");
    EngineConfig config;
    config.preferences_file = file;
    Engine engine(config);
    LogLines log;
    engine.set_trace(&log);
    // The engine's own store, opened from the path in the configuration; the session below watches
    // this same object, so changes made through the reference are the game's changes.
    Preferences& prefs = engine.system<Services>().preferences();
    StorageBackend backend;
    Session session(engine, backend);

    // A change the game makes during a frame is written by the frame's end, and kept.
    prefs.set_int("volume", 6);
    prefs.set_string("name", "Zoë");
    session.frame(1.0 / 60);
    EXPECT_EQ(read_json(file), nlohmann::json({{"volume", 6}, {"name", "Zoë"}}));
    // Two changes within one frame lead to one request to keep the files, not one for each change.
    EXPECT_EQ(backend.syncs, 1);
    prefs.remove("name");
    session.frame(1.0 / 60);
    EXPECT_EQ(read_json(file), nlohmann::json({{"volume", 6}}));
    EXPECT_EQ(backend.syncs, 2);
    session.frame(1.0 / 60);
    EXPECT_EQ(backend.syncs, 2) << "a frame that changed nothing writes and keeps nothing";

    // A save that fails is reported once, not in every frame, and tried again at the next change.
    std::optional<FileSizeLimit> full_disk(std::in_place, 4);
    prefs.set_int("volume", 7);
    // The first frame tries and fails; the other four must neither try loudly again nor report.
    // The log is kept in memory, so the size limit does not affect it.
    for (int i = 0; i < 5; ++i) session.frame(1.0 / 60);
    EXPECT_EQ(log.count("cannot write preferences"), 1u);
    EXPECT_EQ(backend.syncs, 2) << "nothing written, nothing to keep";
    full_disk.reset();
    // A new change to another key is what starts the next attempt, and it takes the waiting volume
    // 7 along: both are in the file one frame later.
    prefs.set_int("speed", 2);
    session.frame(1.0 / 60);
    EXPECT_EQ(read_json(file), nlohmann::json({{"volume", 7}, {"speed", 2}}));
    EXPECT_EQ(backend.syncs, 3);

    // A script's change is written at once, with no frame run, and kept at the next frame.
    ScriptRunner runner(
        engine, [](double) {}, 1.0 / 60);
    const ScriptParse script = parse_script("pref set volume 9\npref del speed\n");
    ASSERT_EQ(script.error, "");
    EXPECT_TRUE(runner.run(script.commands));
    // Read before the next frame on purpose: the script's commands alone must have brought the
    // file up to date.
    EXPECT_EQ(read_json(file), nlohmann::json({{"volume", 9}}));
    session.frame(1.0 / 60);
    // Two script commands changed the file, but the next frame asks for storage only once, so the
    // count goes from 3 to 4.
    EXPECT_EQ(backend.syncs, 4);
    // The log is declared after the engine and so is destroyed first; detached here, it cannot be
    // called while the engine shuts down.
    engine.set_trace(nullptr);
}

/// Runs the built game with `arguments`; its exit code and everything it wrote. A run that
/// hangs is ended after a while (exit code 124).
struct GameRun {
    // Stays -1 when the game could not be started or was ended by a signal, so no such run can
    // look like a success.
    int code = -1;
    std::string out;
};

// The command goes through the shell, so callers have to quote paths inside the arguments
// themselves. Input comes from /dev/null so that the game cannot wait for a keyboard, and error
// output joins the normal output in one text.
GameRun run_game(const std::string& arguments) {
    const std::string command =
        "timeout 60 '" + std::string(ZIBBLE_BINARY) + "' " + arguments + " </dev/null 2>&1";
    GameRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the end of the output before closing: a game that writes more than the pipe
    // holds would otherwise wait for a reader.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A browser copies the file to its own storage after each save the count shows.
TEST_F(PreferencesTest, OnlyWritesOfTheFileCountAsSaves) {
    // This store sees a plain run of changes and saves, and the count moves only when there was a
    // change to write: 0 at first, 1 after two calls with one change between them, 2 after the
    // next change.
    Preferences prefs = open(path("p.json"));
    EXPECT_TRUE(prefs.save_changes());  // nothing changed: nothing written
    EXPECT_EQ(prefs.saves_written(), 0);
    prefs.set_int("multe", 1);
    EXPECT_TRUE(prefs.save_changes());
    EXPECT_TRUE(prefs.save_changes());
    EXPECT_EQ(prefs.saves_written(), 1);
    prefs.set_int("multe", 0);
    EXPECT_TRUE(prefs.save());
    EXPECT_EQ(prefs.saves_written(), 2);
    // The fallback 7 tells a stored 0 from a missing key.
    EXPECT_EQ(open(path("p.json")).get_int("multe", 7), 0);
}

TEST_F(PreferencesTest, ASecondRunOfTheGameSeesWhatTheFirstSaved) {
    // Both runs share this file and nothing else: they are separate processes, so a value can pass
    // from one to the other only through the disk.
    const std::string file = path("p.json");
    const std::string prefs = " --prefs '" + file + "'";
    const std::string first = write("first.script", "pref set volume 3\npref set name Zoë\n");
    const std::string second = write("second.script", "pref set speed 0.5\npref del volume\n");
    const GameRun one = run_game("--headless --script '" + first + "'" + prefs);
    EXPECT_EQ(one.code, 0) << one.out;
    // Checked between the runs, so that a failure shows which of the two went wrong.
    EXPECT_EQ(read_json(file), nlohmann::json({{"volume", 3}, {"name", "Zoë"}}));
    const GameRun two = run_game("--headless --script '" + second + "'" + prefs);
    EXPECT_EQ(two.code, 0) << two.out;
    // The name is there only when the second run read the first run's file.
    EXPECT_EQ(read_json(file), nlohmann::json({{"name", "Zoë"}, {"speed", 0.5}}));
}

TEST_F(PreferencesTest, TheSoundChoiceIsThereAtTheNextStart) {
    const std::string file = path("p.json");
    const std::string press = write("press.script", "frames 1\nclick \"sound toggle\"\nframes 1\n");
    const std::string look = write("look.script", "frames 2\n");
    // Picks the pause events out of the game's output, one JSON object per line. Error output is
    // mixed in, so lines that do not parse are skipped. A pause in frame 0 comes from the saved
    // choice; a later one comes from the press.
    const auto pauses = [](const std::string& trace) {
        std::vector<std::string> found;
        std::istringstream lines(trace);
        for (std::string line; std::getline(lines, line);)
            if (nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
                event.is_object() && event.value("ev", "") == "pause")
                found.push_back(event.value("frame", -1) == 0 ? "at start" : "pressed");
        return found;
    };
    struct Case {
        const char* what;
        std::string script;
        bool with_file;
        std::vector<std::string> pauses;  // when the pause was switched in the trace
        std::optional<int> kept;          // what the file holds after the run
    };
    // The order matters: the cases share one file, and each run starts from what the run before it
    // left. The press in the second case stores 1, the third starts muted because of it, and the
    // fourth turns it back to 0. The last run gets no file, so the 0 from before must still be
    // there.
    const std::vector<Case> cases{
        {"no choice made yet: sound plays", look, true, {}, std::nullopt},
        {"the player mutes the game", press, true, {"pressed"}, 1},
        {"the next start is muted", look, true, {"at start"}, 1},
        {"and a press brings sound back", press, true, {"at start", "pressed"}, 0},
        {"which the next start keeps", look, true, {}, 0},
        {"without a preferences file nothing is kept", look, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GameRun run = run_game("--headless --trace - --script '" + c.script + "'" +
                                     (c.with_file ? " --prefs '" + file + "'" : ""));
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(pauses(run.out), c.pauses) << run.out;
        // With no value expected, the file must not exist at all: starting the game without a
        // choice writes nothing.
        if (c.kept) {
            EXPECT_EQ(read_json(file), nlohmann::json({{"soundOff", *c.kept}}));
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

TEST_F(PreferencesTest, TheGameStartsWithNoneWhenTheFileIsBrokenOrNoFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        std::string said;
        fs::file_type left;
    };
    // The same obstacles as for the store alone, now through the whole game. Only the broken file
    // may be replaced, after being set aside; the pipe and the folder must remain what they were.
    const std::vector<Case> cases{
        {"a broken file", [this](const std::string&) { write("p.json", "{\"volume\": "); },
         "p.json: unreadable preferences kept as " + path("p.json.unreadable"),
         fs::file_type::regular},
        {"a named pipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
         "p.json: is a named pipe, not a file (preferences start with none", fs::file_type::fifo},
        {"a folder", [](const std::string& f) { fs::create_directories(f); },
         "p.json: is a folder, not a file (preferences start with none", fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string file = path("p.json");
        c.make(file);
        // The frames before the change let the game start up with no preferences, and those after
        // it give it time to go on once the save has worked or failed.
        const std::string script = write("s.script", "frames 2\npref set volume 4\nframes 2\n");
        const GameRun run = run_game("--headless --script '" + script + "' --prefs '" + file + "'");
        // A game stuck on opening the pipe would be ended by the time limit and give 124, so 0
        // also shows that it did not wait for a writer.
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(fs::symlink_status(file).type(), c.left);
        // Only the broken file leaves a regular file at the path, with the new value in it and the
        // old text set aside.
        if (c.left == fs::file_type::regular) {
            EXPECT_EQ(read_json(file), nlohmann::json({{"volume", 4}}));
            EXPECT_EQ(read(file + ".unreadable"), "{\"volume\": ");
        }
    }
}

}  // namespace
}  // namespace zibble
