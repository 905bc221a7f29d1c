// The play-script reader and the headless command line, run as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/script.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;

TEST(ScriptParse, ReadsWordsQuotesCommentsAndLineNumbers) {
    const ScriptParse parsed = parse_script(
        "# warm up\n"
        "frames 3\n"
        "\n"
        "click \"Play Button\"   # the big one\n"
        "drag 0 0 1.5 -2 4\n"
        "   \t\n"
        "call Aletter.Jump -3\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.commands.size(), 4u);
    EXPECT_EQ(parsed.commands[0].name, "frames");
    EXPECT_EQ(parsed.commands[0].line, 2);
    EXPECT_EQ(parsed.commands[1].args, std::vector<std::string>{"Play Button"});
    EXPECT_EQ(parsed.commands[1].line, 4);
    EXPECT_EQ(parsed.commands[2].args.size(), 5u);
    EXPECT_DOUBLE_EQ(parsed.commands[2].number(2), 1.5);
    EXPECT_DOUBLE_EQ(parsed.commands[2].number(3), -2);
    EXPECT_EQ(parsed.commands[3].line, 7);
    EXPECT_EQ(parsed.commands[3].args, (std::vector<std::string>{"Aletter.Jump", "-3"}));
}

TEST(ScriptParse, RejectsTheWholeScriptAtTheFirstBadLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases{
        {"frames 1\nhop 2\n", "script:2: unknown command \"hop\""},
        {"# aim\n\nmove 1 x\n", "script:3: expected a number, got \"x\""},
        {"down 1 2e\n", "script:1: expected a number, got \"2e\""},
        {"wait inf\n", "script:1: expected a number of seconds, got \"inf\""},
        {"wait -1\n", "script:1: expected a number of seconds, got \"-1\""},
        {"frames 1.5\n", "script:1: expected a whole number, got \"1.5\""},
        {"down 0 0 12\n", "script:1: expected a finger number 0..9, got \"12\""},
        {"quit now\n", "script:1: \"quit\" takes 0 arguments"},
        {"wait 1\ndump a b\n", "script:2: \"dump\" takes 1 arguments"},
        {"down 1 2 3 4\n", "script:1: \"down\" takes 2 to 3 arguments"},
        {"drag 1 2 3\n", "script:1: \"drag\" takes 4 to 5 arguments"},
        {"click \"Play\n", "script:1: unclosed quote"},
        {"frames 1\nclick \"Play Button\" \"more\n", "script:2: unclosed quote"},
        {"click \"\"\n", "script:1: expected a name"},
        {"focus maybe\n", "script:1: expected on or off"},
        {"key home\n", "script:1: the only key is \"back\""},
        {"call Aletter\n", "script:1: expected TYPE.OPERATION"},
        {"call Aletter.Jump 1.5\n", "script:1: expected a whole number, got \"1.5\""},
        {"pref set volume\n", "script:1: expected pref set KEY VALUE"},
        {"pref drop volume\n", "script:1: expected pref set or pref del"},
        {"drag 0 0 1 1 0\n", "script:1: a drag needs at least one step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse parsed = parse_script(c.text);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_TRUE(parsed.commands.empty());
    }
}

/// Runs the game binary through the shell; returns its exit code and standard output.
struct ProcessResult {
    int code = -1;
    std::string out;
};

ProcessResult run_binary(const std::string& arguments) {
    const std::string command =
        std::string("'") + ZIBBLE_BINARY + "' " + arguments + " 2>/dev/null";
    ProcessResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class HarnessBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zibble-harness-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return "'" + path + "'";
    }

    fs::path dir;
};

TEST_F(HarnessBinary, ExitCodesTellBadUsageFromFailedRuns) {
    struct Case {
        const char* what;
        std::string arguments;
        int code;
    };
    const std::string bad_script = write("bad.script", "frames 2\nhop\n");
    const std::string missing_dump = write("dump.script", "frames 1\ndump nobody\n");
    const std::string good_script = write("good.script", "frames 2\n");
    const std::vector<Case> cases{
        {"a bad script", "--headless --script " + bad_script, 2},
        {"a script that cannot be read", "--headless --script '" + (dir / "none").string() + "'",
         2},
        {"an unknown option", "--headless --loud", 2},
        {"an option without its value", "--headless --script", 2},
        {"two start scenes", "--headless --scene a --index 0", 2},
        {"a frame time out of range", "--headless --dt 0", 2},
        {"an unknown start scene", "--headless --scene nowhere", 1},
        {"a command that fails", "--headless --script " + missing_dump, 1},
        {"a good script", "--headless --script " + good_script, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_binary(c.arguments + " </dev/null").code, c.code);
    }
}

TEST_F(HarnessBinary, ValidateAcceptsTheShippedAssets) {
    const ProcessResult run = run_binary("--validate");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("all scenes and templates are valid"), std::string::npos) << run.out;
}

TEST_F(HarnessBinary, TraceOfAPlacedPieceShowsSceneSpawnDelayedDestroyAndDump) {
    const std::string script = write("place.script",
                                     "place Aletter\n"
                                     "wait 3.5\n"
                                     "dump \"A piece\"\n"
                                     "watch \"whitechoose (4)\"\n");
    const ProcessResult run =
        run_binary("--headless --scene-file '" + std::string(ZIBBLE_TEST_DATA) +
                   "/harness/placing.json' --script - --trace - < " + script);
    ASSERT_EQ(run.code, 0) << run.out;

    std::vector<nlohmann::json> lines;
    size_t begin = 0;
    for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(nlohmann::json::parse(run.out.substr(begin, end - begin)));
    ASSERT_FALSE(lines.empty());

    constexpr double kDt = 1.0 / 60;
    std::uint64_t last_frame = 0;
    std::map<std::string, std::vector<nlohmann::json>> by_event;
    for (const nlohmann::json& line : lines) {
        ASSERT_TRUE(line.contains("t") && line.contains("frame") && line.contains("ev")) << line;
        const auto frame = line["frame"].get<std::uint64_t>();
        EXPECT_GE(frame, last_frame) << line;
        // Time moves on by dt at the start of every frame: frame n runs at n * dt.
        EXPECT_NEAR(line["t"].get<double>(), static_cast<double>(frame) * kDt, 1e-4) << line;
        last_frame = frame;
        by_event[line["ev"].get<std::string>()].push_back(line);
    }

    const nlohmann::json& scene = lines.front();
    EXPECT_EQ(scene["ev"], "scene");
    EXPECT_EQ(scene["name"], "placing");
    EXPECT_EQ(scene["index"], -1);
    EXPECT_EQ(scene["frame"], 0);

    ASSERT_EQ(by_event["spawn"].size(), 1u);
    const nlohmann::json& spawn = by_event["spawn"][0];
    EXPECT_EQ(spawn["name"], "match effect");
    EXPECT_EQ(spawn["x"], 4.0);
    EXPECT_EQ(spawn["y"], 0.0);

    std::vector<nlohmann::json> effect_gone, marker_gone;
    for (const nlohmann::json& d : by_event["destroy"]) {
        if (d["id"] == spawn["id"]) effect_gone.push_back(d);
        if (d["name"] == "whitechoose (4)") marker_gone.push_back(d);
    }
    ASSERT_EQ(effect_gone.size(), 1u);
    EXPECT_EQ(effect_gone[0]["name"], "match effect");
    // Destroyed three seconds after its spawn: in the first frame at or past that time.
    const double lived = effect_gone[0]["t"].get<double>() - spawn["t"].get<double>();
    EXPECT_GE(lived, 3.0 - 1e-4);
    EXPECT_LT(lived, 3.0 + kDt);
    // The slot marker is removed at the end of the frame the piece lands in.
    ASSERT_EQ(marker_gone.size(), 1u);
    EXPECT_EQ(marker_gone[0]["frame"], spawn["frame"]);

    ASSERT_EQ(by_event["dump"].size(), 1u);
    const nlohmann::json& dump = by_event["dump"][0];
    EXPECT_EQ(dump["name"], "A piece");
    EXPECT_EQ(dump["x"], 4.0);
    EXPECT_EQ(dump["y"], 0.0);
    EXPECT_EQ(dump["active"], true);
    EXPECT_EQ(dump["rot"], nlohmann::json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(dump["scale"], nlohmann::json::array({1.0, 1.0, 1.0}));
    EXPECT_EQ(dump["body"]["type"], "kinematic");
    EXPECT_EQ(dump["body"]["kinematic"], true);
    EXPECT_TRUE(dump["spring"].is_boolean());
    ASSERT_TRUE(dump["color"].is_array());
    EXPECT_EQ(dump["color"].size(), 4u);
    EXPECT_GE(dump["t"].get<double>(), effect_gone[0]["t"].get<double>());
}

}  // namespace
}  // namespace zibble
