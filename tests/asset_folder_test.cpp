// Where the game finds its asset folder: --assets, the installed place next to the program, the
// source tree; and the game run with each.
#include "app/asset_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "plain_user.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;
using testing_support::as_a_plain_user;

/// A temporary tree with an installed game, a source tree and a few folders that only look like
/// asset folders.
class AssetFolderTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name go into the folder's name, so tests running side by
        // side in several processes do not share a tree. An id can come round again, so anything
        // left under that name is removed first.
        root = fs::temp_directory_path() /
               ("zibble-assets-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (const char* folder : {"installed/share/zibble/assets", "source/assets", "chosen",
                                   "bare/share/zibble/assets"})
            make_asset_folder(root / folder);
        // `bare` keeps its `scenes` folder and loses only the list, while `odd` below has a folder
        // under the list's own name. A search that asked just whether the path exists would
        // wrongly take `odd`.
        fs::remove(root / "bare/share/zibble/assets/scenes/scenes.json");  // folder, no list
        fs::create_directories(root / "installed/bin");
        fs::create_directories(root / "bare/bin");
        fs::create_directories(root / "odd/share/zibble/assets/scenes/scenes.json");  // a folder
        fs::create_directories(root / "odd/bin");
    }
    void TearDown() override { fs::remove_all(root); }

    // An empty scene list is enough for the search. The stream is a temporary, closed at the end
    // of its statement, so the file is complete when this returns.
    static void make_asset_folder(const fs::path& folder) {
        fs::create_directories(folder / "scenes");
        std::ofstream(folder / "scenes/scenes.json") << R"({"scenes": []})";
    }

    fs::path root;
};

TEST_F(AssetFolderTree, PrefersTheOptionThenTheInstalledPlaceThenTheSourceTree) {
    // One search: the places offered, the folder expected and the places that must be listed as
    // tried, in order.
    struct Case {
        const char* what;
        std::optional<fs::path> chosen;
        std::string executable;  // under the tree; "" for none
        bool source_tree;
        std::string found;  // under the tree; "" for none
        std::vector<std::string> tried;
    };
    const std::string installed = "installed/share/zibble/assets";
    const std::string bare = "bare/share/zibble/assets";
    const std::string odd = "odd/share/zibble/assets";
    // In the second case the program is `bare/bin/zibble`, so `bare/share/zibble/assets` is tried
    // first, has no list, and `source/assets` is found as the second of two. The first case stops
    // at its first hit, so the source tree is not in `tried`. A chosen folder ends the search
    // either way: `nowhere` is tried alone, though the installed place would do.
    const std::vector<Case> cases{
        {"installed, with the source tree there too",
         std::nullopt,
         "installed/bin/zibble",
         true,
         installed,
         {installed}},
        {"installed place without a scene list",
         std::nullopt,
         "bare/bin/zibble",
         true,
         "source/assets",
         {bare, "source/assets"}},
        {"a scene list that is a folder",
         std::nullopt,
         "odd/bin/zibble",
         true,
         "source/assets",
         {odd, "source/assets"}},
        {"no source tree to fall back to", std::nullopt, "bare/bin/zibble", false, "", {bare}},
        {"the program's place unknown", std::nullopt, "", true, "source/assets", {"source/assets"}},
        {"nothing to look at", std::nullopt, "", false, "", {}},
        {"--assets over the installed place",
         root / "chosen",
         "installed/bin/zibble",
         true,
         "chosen",
         {"chosen"}},
        {"--assets with nothing there: no fallback",
         root / "nowhere",
         "installed/bin/zibble",
         true,
         "",
         {"nowhere"}},
        {"--assets relative to the working folder",
         fs::relative(root / "chosen"),
         "installed/bin/zibble",
         true,
         "chosen",
         {"chosen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssetFolderPlaces places;
        places.chosen = c.chosen;
        if (!c.executable.empty()) places.executable = root / c.executable;
        // Set in every case, even where the program's place is unknown, which shows that this
        // relative part is not tried by itself.
        places.installed_from_executable = "../share/zibble/assets";
        if (c.source_tree) places.source_tree = root / "source/assets";

        const AssetFolderSearch search = find_asset_folder(places);
        // `root / ""` would be the root with a slash after it and not an empty path, so "nothing
        // found" needs its own branch. Paths compare by their parts: the search must resolve
        // `bin/..` and make a relative `--assets` absolute to match.
        EXPECT_EQ(search.found, c.found.empty() ? fs::path() : root / c.found);
        std::vector<fs::path> tried;
        for (const std::string& place : c.tried) tried.push_back(root / place);
        EXPECT_EQ(search.tried, tried);
    }
}

TEST(AssetFolderMessage, NamesEveryPlaceTriedInOrder) {
    AssetFolderSearch search;
    search.tried = {"/opt/game/share/zibble/assets", "/home/me/zibble/assets"};
    EXPECT_EQ(no_asset_folder_message(search),
              "no asset folder (a folder with scenes/scenes.json) in "
              "/opt/game/share/zibble/assets, /home/me/zibble/assets; --assets DIR names one");
    // With no place tried the message takes another form, since "in" would have nothing after it.
    EXPECT_EQ(no_asset_folder_message({}),
              "no asset folder: no place to look; --assets DIR names one");
}

TEST_F(AssetFolderTree, APlaceThatCannotBeLookedAtIsNamedWithTheSystemsReason) {
    // Without the search permission on `chosen`, looking up `scenes/scenes.json` inside it fails,
    // which is not the same as finding nothing. The link's target is relative to the link's own
    // folder, so `circle` leads back to itself.
    fs::permissions(root / "chosen", fs::perms::none);
    fs::create_symlink("circle", root / "circle");
    struct Case {
        const char* what;
        fs::path chosen;
        // For `nowhere` the fragment runs straight from the path to "; --assets", so a reason in
        // brackets between them would fail the case.
        std::string said;
    };
    const std::vector<Case> cases{
        {"a folder no one may read", root / "chosen",
         (root / "chosen").string() + " (Permission denied)"},
        {"a link to itself", root / "circle",
         (root / "circle").string() + " (Too many levels of symbolic links)"},
        {"nothing there says nothing more", root / "nowhere",
         (root / "nowhere").string() + "; --assets"},
    };
    // Permission bits do not hold root back, so under root the first case would find its folder.
    as_a_plain_user([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            AssetFolderPlaces places;
            places.chosen = c.chosen;
            const AssetFolderSearch search = find_asset_folder(places);
            EXPECT_TRUE(search.found.empty());
            const std::string message = no_asset_folder_message(search);
            EXPECT_NE(message.find(c.said), std::string::npos) << message;
        }
    });
    // Given back before TearDown, which has to open the folder to empty it.
    fs::permissions(root / "chosen", fs::perms::owner_all);
}

/// Sets an environment variable for one test and puts back what was there.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // Copied, because the `setenv` below may overwrite the text that `getenv` points to.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty `old_` means the variable was not set, and it is unset again; one that was set to
    // empty text gets that text back.
    ~ScopedEnvironment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AssetFolderPlaces, ComeFromTheOptionsTheRunningProgramAndTheEnvironment) {
    Options options;
    {
        // Unset on purpose: a value in the environment of whoever runs the tests would otherwise
        // empty `source_tree`.
        ScopedEnvironment source_assets("ZIBBLE_NO_SOURCE_ASSETS", nullptr);
        const AssetFolderPlaces places = asset_folder_places(options);
        EXPECT_FALSE(places.chosen);
        EXPECT_EQ(places.executable, fs::canonical("/proc/self/exe"));
        EXPECT_EQ(places.installed_from_executable.lexically_normal(),
                  fs::path("../share/zibble/assets"));
        EXPECT_EQ(places.source_tree, fs::path(ZIBBLE_ASSET_DIR));
    }
    {
        ScopedEnvironment source_assets("ZIBBLE_NO_SOURCE_ASSETS", "1");
        options.assets = "my assets";
        const AssetFolderPlaces places = asset_folder_places(options);
        EXPECT_EQ(places.chosen, fs::path("my assets"));
        EXPECT_TRUE(places.source_tree.empty()) << places.source_tree;
    }
}

TEST(AssetFolderOption, ReachesTheEngineSettings) {
    std::string error;
    const std::optional<Options> given = parse_options({"--validate", "--assets", "x/y"}, error);
    // Stops here on failure, as the lines below read through the optional.
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->assets, "x/y");
    EXPECT_EQ(engine_config(*given, "").asset_root, "x/y");

    const std::optional<Options> none = parse_options({"--validate"}, error);
    ASSERT_TRUE(none) << error;
    EXPECT_FALSE(none->assets);
    EXPECT_EQ(engine_config(*none, "").asset_root, ZIBBLE_ASSET_DIR);
    EXPECT_NE(help().find("--assets DIR"), std::string::npos);
}

struct GameRun {
    // Stays -1 when the pipe cannot be opened.
    int code = -1;
    std::string output;  // standard output and error together
};

GameRun run_game(const std::string& environment, const std::string& arguments) {
    // A shell runs this line, so `environment` may hold assignments for this one run, and callers
    // quote their own arguments. Input comes from /dev/null, so the game cannot wait for a key.
    const std::string command =
        environment + " '" + ZIBBLE_BINARY + "' " + arguments + " </dev/null 2>&1";
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the output ends before `pclose` waits, as a child with a full pipe would block.
    // The bytes carry no terminator, hence the count `n`.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    // `pclose` gives a wait status, not the exit code: exit code 1 arrives as 256 on Linux and is
    // unpacked here.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(AssetFolderGame, EveryModeReadsTheFolderItIsGiven) {
    const std::string engine_data = "--assets '" + std::string(ZIBBLE_TEST_DATA) + "/engine'";
    const GameRun listed = run_game("", "--list-scenes " + engine_data);
    EXPECT_EQ(listed.code, 0) << listed.output;
    EXPECT_EQ(listed.output, "0 meadow\n1 harbour\n2 cellar\n3 attic\n");

    // Its list names a scene it has no file for.
    const GameRun validated = run_game("", "--validate " + engine_data);
    EXPECT_EQ(validated.code, 1) << validated.output;
    EXPECT_NE(validated.output.find("attic"), std::string::npos) << validated.output;

    const GameRun played = run_game("", "--headless --scene 'main nemu' " + engine_data);
    EXPECT_EQ(played.code, 1);
    // Compared whole, so no other line may be printed before the game gives up.
    EXPECT_EQ(played.output, "no scene named \"main nemu\" in the scene list\n");
}

TEST(AssetFolderGame, WithoutAnAssetFolderSaysWhereItLookedAndFails) {
    const fs::path missing = fs::temp_directory_path() / "zibble-no-such-assets";
    const GameRun chosen = run_game("", "--validate --assets '" + missing.string() + "'");
    EXPECT_EQ(chosen.code, 1);
    EXPECT_EQ(chosen.output, "zibble: no asset folder (a folder with scenes/scenes.json) in " +
                                 missing.string() + "; --assets DIR names one\n");

    // From the build tree, with the source tree's assets switched off, nothing is left.
    const GameRun build_tree = run_game("ZIBBLE_NO_SOURCE_ASSETS=1", "--list-scenes");
    EXPECT_EQ(build_tree.code, 1);
    // Builds the place as the search does: a program at `/b/bin/zibble` gives
    // `/b/bin/../share/zibble/assets`, which becomes `/b/share/zibble/assets`.
    const fs::path next_to_program =
        (fs::canonical(ZIBBLE_BINARY).parent_path() / "../share/zibble/assets").lexically_normal();
    EXPECT_NE(build_tree.output.find(next_to_program.string()), std::string::npos)
        << build_tree.output;
    EXPECT_EQ(build_tree.output.find(ZIBBLE_ASSET_DIR), std::string::npos) << build_tree.output;

    // The source tree is the fallback otherwise.
    EXPECT_EQ(run_game("", "--list-scenes").code, 0);
    // Help and the version need no assets.
    EXPECT_EQ(run_game("ZIBBLE_NO_SOURCE_ASSETS=1", "--version").code, 0);
}

}  // namespace
}  // namespace zibble
