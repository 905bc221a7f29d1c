// Long autoplay runs, cut short: the tour through the categories and the menus between them, and
// the stats lines that show whether files, textures or memory pile up from round to round.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/soak_report.h"
#include "catalogue/catalogue.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/audio.h"
#include "platform/scene/assets.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;

TEST(ProcessResources, FollowTheFilesThisProcessOpensAndCloses) {
    const ProcessResources before = process_resources();
    ASSERT_GT(before.resident_kb, 0);
    ASSERT_GE(before.open_files, 3);  // at least the standard streams
    FILE* one = std::fopen("/proc/self/status", "r");
    FILE* two = std::fopen("/proc/self/status", "r");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(process_resources().open_files, before.open_files + 2);
    std::fclose(one);
    std::fclose(two);
    EXPECT_EQ(process_resources().open_files, before.open_files);
}

TEST(SoakReport, AveragesTheFramesSinceTheLastLineAndStartsAgain) {
    SoakReport report;
    report.frame_done(0.002);
    report.frame_done(0.002);
    report.frame_done(0.005);
    const TraceFields first = report.take(10, 7);
    EXPECT_EQ(first["levels"], 10);
    EXPECT_EQ(first["textures"], 7);
    EXPECT_EQ(first["frames"], 3);
    EXPECT_DOUBLE_EQ(first["frame_ms"].get<double>(), 3.0);
    EXPECT_GT(first["rss_kb"].get<long>(), 0);
    EXPECT_GT(first["fds"].get<int>(), 0);

    report.frame_done(0.001);
    const TraceFields second = report.take(20, 0);
    EXPECT_EQ(second["frames"], 1);
    EXPECT_DOUBLE_EQ(second["frame_ms"].get<double>(), 1.0);
    const TraceFields empty = report.take(30, 0);
    EXPECT_EQ(empty["frames"], 0);
    EXPECT_EQ(empty["frame_ms"], 0.0);
}

// Found by the soak: the records of every sound and link grew for as long as the game ran.
TEST(HeadlessRecords, KeepTheLatestClipsAndLinksOnly) {
    HeadlessBackend backend;
    Engine engine;
    std::string error;
    const AudioClip* clip = engine.system<AssetStore>().load<AudioClip>("sounds/click.ogg", error);
    ASSERT_NE(clip, nullptr) << error;
    const size_t kept = HeadlessBackend::kKeptRecords;
    for (size_t i = 0; i < kept + 10; ++i) {
        backend.play(*clip, static_cast<float>(i) / static_cast<float>(kept + 10), kAppSounds);
        backend.open_link("https://example.org/" + std::to_string(i));
    }
    ASSERT_EQ(backend.played().size(), kept);
    ASSERT_EQ(backend.links().size(), kept);
    // Oldest first, and the newest is the last one played.
    EXPECT_EQ(backend.links().front(), "https://example.org/10");
    EXPECT_EQ(backend.links().back(), "https://example.org/" + std::to_string(kept + 9));
    EXPECT_FLOAT_EQ(backend.played().front().volume, 10.0f / static_cast<float>(kept + 10));
    EXPECT_FLOAT_EQ(backend.played().back().volume,
                    static_cast<float>(kept + 9) / static_cast<float>(kept + 10));
    EXPECT_EQ(backend.played().back().clip, "click");
}

/// A run of the game binary with a trace, read back as JSON lines.
class SoakRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zibble-soak-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs the game with `arguments` and its trace in the test's folder; returns the exit code.
    int play(const std::string& environment, const std::string& arguments) {
        const std::string command = "cd '" + dir_.string() + "' && env " + environment + " '" +
                                    ZIBBLE_BINARY + "' " + arguments +
                                    " --trace trace.jsonl >run.log 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(dir_ / "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            lines_.push_back(nlohmann::json::parse(line));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<nlohmann::json> of(const std::string& event) const {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& line : lines_)
            if (line["ev"] == event) out.push_back(line);
        return out;
    }
    std::string log() const {
        std::ifstream in(dir_ / "run.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
    std::vector<nlohmann::json> lines_;
};

/// The place in the catalogue of the category a build index belongs to; -1 for a menu.
int category_of(int index) {
    const CatalogueCategory* category = kCatalogue.category_of(index);
    return category ? static_cast<int>(category - kCatalogue.categories.data()) : -1;
}

TEST_F(SoakRun, AutoplayFromTheMainMenuToursTheCategoriesThroughTheMenus) {
    ASSERT_EQ(play("", "--headless --seed 7 --autoplay 30 --soak-report 10"), 0) << log();
    const std::vector<nlohmann::json> scenes = of("scene");
    ASSERT_FALSE(scenes.empty());
    EXPECT_EQ(scenes.front()["name"], "main nemu");
    // Every change of category passes the main menu and the category menu, in that order.
    int category = -1, categories_played = 0;
    std::vector<std::string> menus_since_level;
    for (const nlohmann::json& scene : scenes) {
        const int index = scene["index"];
        if (category_of(index) < 0) {
            menus_since_level.push_back(scene["name"]);
            continue;
        }
        if (category_of(index) != category) {
            ++categories_played;
            const std::vector<std::string> expected{"main nemu", "scroller main menu"};
            EXPECT_EQ(menus_since_level, expected) << "before level " << index;
            // Categories follow the menu's pages in order.
            EXPECT_EQ(
                category_of(index),
                category < 0 ? 0 : (category + 1) % static_cast<int>(kCatalogue.categories.size()))
                << index;
        } else {
            EXPECT_TRUE(menus_since_level.empty()) << "a menu within a category at " << index;
        }
        category = category_of(index);
        menus_since_level.clear();
    }
    EXPECT_GE(categories_played, 5);  // 30 levels, at most 7 in each category

    const std::vector<nlohmann::json> stats = of("stats");
    ASSERT_EQ(stats.size(), 3u);
    for (size_t i = 0; i < stats.size(); ++i) {
        EXPECT_EQ(stats[i]["levels"], 10 * static_cast<int>(i + 1));
        EXPECT_EQ(stats[i]["fds"], stats[0]["fds"]) << stats[i].dump();
        EXPECT_EQ(stats[i]["textures"], 0);  // nothing is drawn headless
        EXPECT_GT(stats[i]["frames"].get<int>(), 0);
    }
    EXPECT_TRUE(of("log").empty()) << log();
}

TEST_F(SoakRun, NoTourWithoutAutoplayAndAQuitEndsOneQuietly) {
    struct Case {
        const char* script;
        const char* arguments;
        std::vector<std::string> scenes;
    };
    const Case cases[] = {
        {"frames 30\n", "", {"main nemu"}},
        {"frames 3\nquit\n", "--autoplay 5", {"main nemu"}},
        // Into the letters through the category menu, and one level won.
        {"frames 1\n", "--autoplay 1", {"main nemu", "scroller main menu", "level", "level"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        lines_.clear();
        std::ofstream(dir_ / "play.script") << c.script;
        const int code =
            play("", std::string("--headless --seed 3 --script play.script ") + c.arguments);
        EXPECT_EQ(code, 0) << log();
        std::vector<std::string> scenes;
        for (const nlohmann::json& scene : of("scene")) {
            const int index = scene["index"];
            scenes.push_back(category_of(index) >= 0 ? "level" : scene["name"].get<std::string>());
        }
        EXPECT_EQ(scenes, c.scenes);
        EXPECT_TRUE(of("log").empty()) << log();
    }
}

TEST_F(SoakRun, TheWindowHoldsTheSameFilesAndTexturesRoundAfterRound) {
    // The pandas category has four levels: each round of four draws the same pictures, so the
    // second round ends holding what the first did.
    // As for every window test: SDL and GL leave allocations behind in modules they unload at
    // exit, which the leak checker cannot attribute; address and UB checks stay on.
    ASSERT_EQ(play("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0",
                   "--index 30 --dt 0.0166 --prefs '' --autoplay 8 --soak-report 4"),
              0)
        << log();
    const std::vector<nlohmann::json> stats = of("stats");
    ASSERT_EQ(stats.size(), 2u) << log();
    EXPECT_GT(stats[0]["textures"].get<int>(), 0);
    for (const nlohmann::json& line : stats) {
        EXPECT_EQ(line["textures"], stats[0]["textures"]) << line.dump();
        EXPECT_EQ(line["fds"], stats[0]["fds"]) << line.dump();
    }
}

}  // namespace
}  // namespace zibble
