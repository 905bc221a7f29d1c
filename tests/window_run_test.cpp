// The windowed game as a player gets it: started under Xvfb, driven by a script, checked through
// its own screenshots and the sound it writes with SDL's disk audio driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/sdl/picture_file.h"
#include "sound_file.h"

namespace {

namespace fs = std::filesystem;
using zibble::sdl::Picture;

class WindowRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run is not installed (tools/install-deps installs it)";
        dir_ =
            fs::temp_directory_path() /
            ("zibble-window-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// Runs the game in a window on its own X server; returns its exit code.
    int play(const std::string& scene_file, const std::string& script, const std::string& extra,
             const std::string& audio_env = "SDL_AUDIODRIVER=dummy") {
        return play_from("--scene-file '" ZIBBLE_TEST_DATA "/window/" + scene_file + "'", script,
                         extra, audio_env);
    }

    /// The same from any start (`--scene NAME`, `--index N`, ...).
    int play_from(const std::string& start, const std::string& script, const std::string& extra,
                  const std::string& audio_env) {
        std::ofstream(dir_ / "script.txt") << script;
        // Tests run in parallel: start each search for a free display at a different number.
        std::string display = std::to_string(100 + getpid() % 5000);
        std::string command = "cd '" + dir_.string() + "' && env " + audio_env +
                              " xvfb-run -a -n " + display +
                              " -s '-screen 0 1920x1080x24' '" ZIBBLE_BINARY "' " + start +
                              " --script script.txt " + extra + " >run.log 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// What the last run printed, for a failure message.
    std::string run_log() const {
        std::ifstream in(dir_ / "run.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    Picture shot(const std::string& name) {
        auto picture = zibble::sdl::read_picture((dir_ / name).string());
        EXPECT_TRUE(picture) << "no screenshot " << name;
        return picture.value_or(Picture{});
    }

    std::vector<std::int16_t> samples(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    fs::path dir_;
};

// SDL falls back to a driver that shows nothing when no display answers; the game must not then
// play on unseen, unless that driver was asked for.
TEST_F(WindowRun, WithNoDisplayToOpenOnItSaysSoAndEnds) {
    struct Case {
        const char* what;
        std::string environment;
        int code;
        const char* said;
    };
    // A runtime folder of its own, so that no Wayland display running on this machine is found.
    const std::string no_display =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "
        "XDG_RUNTIME_DIR='" +
        dir_.string() + "' ";
    const std::vector<Case> cases{
        {"no display named", no_display, 1, "no display"},
        {"a display that refuses", no_display + "DISPLAY=:59871 ", 1, "no display"},
        // Asked for by name, the offscreen driver plays (as the tests' own windows do).
        {"the offscreen driver asked for",
         no_display + "SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software ", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = c.environment + "timeout 60 '" ZIBBLE_BINARY
                                                    "' --prefs '' --dt 0.02 --run 0.5 "
                                                    "</dev/null 2>&1 >/dev/null";
        std::string said;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.code == 1) {
            EXPECT_NE(said.find("--headless plays without one"), std::string::npos) << said;
        }
    }
}

// With no script, --run alone ends the windowed game after that much game time.
TEST_F(WindowRun, RunAloneEndsTheWindowAfterItsSeconds) {
    struct Case {
        const char* what;
        std::string options;
    };
    const std::vector<Case> cases{
        {"on the manual clock", "--dt 0.02 --run 0.5"},
        {"on the wall clock", "--run 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string display = std::to_string(100 + getpid() % 5000);
        std::string command = "cd '" + dir_.string() +
                              "' && env SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a -n " +
                              display +
                              " '" ZIBBLE_BINARY "' --scene-file '" ZIBBLE_TEST_DATA
                              "/window/one piece.json' --prefs '' --trace trace.jsonl " +
                              c.options + " >run.log 2>&1";
        int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << run_log();
        std::ifstream in(dir_ / "trace.jsonl");
        std::string trace{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(trace.find("\"ev\":\"scene\""), std::string::npos) << trace << run_log();
    }
}

/// Share of the pixels in a box around a world point that pass a test (1280 x 720 window).
double share(const Picture& p, float world_x, float world_y, float half_size,
             const std::function<bool(std::array<std::uint8_t, 4>)>& test) {
    auto to_px = [&](float wx, float wy) {
        return std::pair{static_cast<int>((960 + wx * 108) * p.width / 1920),
                         static_cast<int>((540 - wy * 108) * p.height / 1080)};
    };
    auto [x0, y0] = to_px(world_x - half_size, world_y + half_size);
    auto [x1, y1] = to_px(world_x + half_size, world_y - half_size);
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) hits += test(p.pixel(x, y));
    return all ? static_cast<double>(hits) / all : 0;
}

bool white(std::array<std::uint8_t, 4> c) {
    return c[0] > 240 && c[1] > 240 && c[2] > 240;
}
bool red(std::array<std::uint8_t, 4> c) {
    return c[0] > 150 && c[1] < 90 && c[2] < 90;
}

TEST_F(WindowRun, ShotsShowTheOutlineThenThePieceSnappedOntoIt) {
    ASSERT_EQ(play("one piece.json",
                   "wait 0.4\nshot before.png\nplace Aletter\nwait 0.2\nshot after.png\n",
                   "--dt 0.016667 --size 1280x720"),
              0);
    Picture before = shot("before.png"), after = shot("after.png");
    ASSERT_EQ(before.width, 1280);
    EXPECT_GT(share(before, 4, 0, 0.8f, white), 0.2) << "the outline is white where it lies";
    EXPECT_EQ(share(before, 0, 0, 0.8f, white), 0) << "and nothing white elsewhere";
    EXPECT_GT(share(before, -4, 0, 0.8f, red), 0.2) << "the red A waits at its start";
    EXPECT_GT(share(after, 4, 0, 0.8f, red), 0.2) << "the A's colour is where it snapped";
    EXPECT_LT(share(after, -4, 0, 0.8f, red), 0.01) << "and gone from where it started";
}

TEST_F(WindowRun, ASquareWindowLetterboxesTheCanvas) {
    ASSERT_EQ(
        play("one piece.json", "wait 0.1\nshot square.png\n", "--dt 0.016667 --size 1000x1000"), 0);
    Picture p = shot("square.png");
    ASSERT_EQ(p.width, 1000);
    ASSERT_EQ(p.height, 1000);
    // 16:9 in 1000 x 1000: 562 rows of canvas, bars of 219 rows above and below.
    for (int y : {5, 200, 800, 995})
        EXPECT_EQ(p.pixel(500, y), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "row " << y;
    auto inside = p.pixel(500, 500);
    EXPECT_EQ(inside[0], 0x20) << "the backdrop colour fills the canvas";
    EXPECT_EQ(inside[2], 0x30);
}

// A 900 x 120 bar in the middle of the canvas, its value 0, drawn at one window pixel a canvas
// pixel: its track runs from x 510 to 1410 and y 480 to 600, its ends round.
TEST_F(WindowRun, TheScrollBarShowsARoundedTrackAndHandle) {
    ASSERT_EQ(play("scroll bar.json", "wait 0.1\nshot bar.png\n", "--dt 0.016667 --size 1920x1080"),
              0)
        << run_log();
    Picture p = shot("bar.png");
    ASSERT_EQ(p.width, 1920);
    auto is_backdrop = [](std::array<std::uint8_t, 4> c) {
        return c[0] == 0x20 && c[1] == 0x20 && c[2] == 0x30;
    };
    auto is_track = [](std::array<std::uint8_t, 4> c) {
        return c[0] > 200 && c[1] > 200 && c[2] > 200;
    };
    auto is_handle = [](std::array<std::uint8_t, 4> c) {
        return c[2] > 150 && c[2] > c[0] + 40 && c[0] > c[1] + 20;  // purple
    };
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{512, 482}, {1408, 482}, {512, 598}, {1408, 598}})
        EXPECT_TRUE(is_backdrop(p.pixel(x, y))) << "a square corner at " << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{1200, 540}, {1380, 540}, {900, 500}})
        EXPECT_TRUE(is_track(p.pixel(x, y))) << "no track at " << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{622, 575}, {560, 560}, {690, 560}})
        EXPECT_TRUE(is_handle(p.pixel(x, y))) << "no handle at " << x << "," << y;
    EXPECT_FALSE(is_handle(p.pixel(960, 560))) << "the handle is a quarter of the bar";
}

TEST_F(WindowRun, DiskAudioHearsAPlacementAndSilenceWhenNothingSounds) {
    // Real-time pacing: the disk driver writes as the wall clock runs.
    ASSERT_EQ(play("one piece.json", "place Aletter\nwait 0.6\n", "",
                   "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=placed.raw"),
              0);
    ASSERT_EQ(
        play("quiet.json", "wait 0.8\n", "", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=quiet.raw"),
        0);
    std::vector<std::int16_t> placed = samples("placed.raw"), quiet = samples("quiet.raw");
    ASSERT_FALSE(placed.empty());
    ASSERT_FALSE(quiet.empty());
    auto loudest = [](const std::vector<std::int16_t>& s) {
        int peak = 0;
        for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    };
    EXPECT_GT(loudest(placed), 3000);
    EXPECT_EQ(loudest(quiet), 0);
}

/// How closely a recording of the (mono) device holds a mono clip somewhere in it: the best
/// normalised correlation over every offset, 1 for the clip played alone at any volume. A coarse
/// pass at an eighth of the rate finds the offset, a pass at the full rate around it gives the
/// value.
double best_match(const std::vector<std::int16_t>& recording,
                  const std::vector<std::int16_t>& clip) {
    std::vector<double> heard(recording.begin(), recording.end());
    std::vector<double> said(clip.begin(), clip.end());
    if (said.empty() || heard.size() < said.size()) return 0;

    auto match_at = [](const std::vector<double>& h, const std::vector<double>& c, size_t at) {
        double dot = 0, hh = 0, cc = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            dot += h[at + i] * c[i];
            hh += h[at + i] * h[at + i];
            cc += c[i] * c[i];
        }
        return hh > 0 && cc > 0 ? dot / std::sqrt(hh * cc) : 0.0;
    };
    constexpr size_t kStep = 8;
    auto coarse = [](const std::vector<double>& v) {
        std::vector<double> out(v.size() / kStep);
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t k = 0; k < kStep; ++k) out[i] += v[i * kStep + k];
        return out;
    };
    std::vector<double> heard_coarse = coarse(heard), said_coarse = coarse(said);
    size_t best = 0;
    double best_value = -1;
    for (size_t at = 0; at + said_coarse.size() <= heard_coarse.size(); ++at) {
        double value = match_at(heard_coarse, said_coarse, at);
        if (value > best_value) best_value = value, best = at;
    }
    double fine = 0;
    size_t from = best * kStep > 2 * kStep ? best * kStep - 2 * kStep : 0;
    for (size_t at = from; at <= best * kStep + 2 * kStep && at + said.size() <= heard.size(); ++at)
        fine = std::max(fine, match_at(heard, said, at));
    return fine;
}

std::vector<std::int16_t> clip_samples(const std::string& file) {
    auto sound = sound_testing::read_sound(std::string(ZIBBLE_ASSET_DIR) + "/" + file);
    EXPECT_TRUE(sound) << "cannot read " << file;
    return sound ? sound->samples : std::vector<std::int16_t>{};
}

TEST_F(WindowRun, DiskAudioHearsTheBoardSayALetterAndAWonLevelSayWellDone) {
    // A finger on the voice board's A button (canvas pixels 270, 290 from the top left).
    ASSERT_EQ(play_from("--scene voiceletter", "wait 0.3\ndown -6.39 2.31\nup -6.39 2.31\nwait 1\n",
                        "", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=board.raw"),
              0);
    std::vector<std::int16_t> board = samples("board.raw");
    EXPECT_GT(best_match(board, clip_samples("voices/A.ogg")), 0.98)
        << "the A button says the shipped A, as recorded";
    EXPECT_LT(best_match(board, clip_samples("voices/E.ogg")), 0.5) << "not another letter";

    ASSERT_EQ(play_from("--index 1", "", "--autoplay 1 --run 3.5",
                        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=won.raw"),
              0);
    std::vector<std::int16_t> won = samples("won.raw");
    EXPECT_GT(best_match(won, clip_samples("sounds/winsound2.ogg")), 0.6)
        << "the chime and \"Well done!\" play over the rest of the win; " << won.size()
        << " frames recorded; the run said:\n"
        << run_log();
    EXPECT_LT(best_match(won, clip_samples("voices/W.ogg")), 0.5) << "no letter is said";
}

}  // namespace

TEST_F(WindowRun, AdsFillOnlyWithTestAdsAndThenTheBannerIsDrawn) {
    struct Case {
        const char* flags;
        const char* banner;  // the banner's answer in the trace
        bool strip;
    };
    const Case cases[] = {
        {"", "failed", false},
        {"--no-ads", "failed", false},
        {"--test-ads", "loaded", true},
        {"--test-ads --no-ads", "failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("flags: \"") + c.flags + "\"");
        ASSERT_EQ(
            play_from("--scene-file '" ZIBBLE_TEST_DATA "/ads/ads.json'",
                      "wait 1.5\nshot ads.png\n",
                      std::string("--dt 0.016667 --size 1280x720 --trace trace.jsonl ") + c.flags,
                      "SDL_AUDIODRIVER=dummy"),
            0)
            << run_log();
        std::vector<std::string> answers;
        std::ifstream trace(dir_ / "trace.jsonl");
        for (std::string line; std::getline(trace, line);)
            for (const char* op : {"loaded", "failed"})
                if (line.find("\"ev\":\"ad\",\"kind\":\"banner\",\"op\":\"" + std::string(op) +
                              "\"") != std::string::npos)
                    answers.push_back(op);
        EXPECT_EQ(answers, std::vector<std::string>{c.banner});
        // The strip's pale colour, left of its label: canvas (830, 1055) in a 1280 x 720 window.
        Picture p = shot("ads.png");
        auto colour = p.pixel(830 * 1280 / 1920, 1055 * 720 / 1080);
        bool pale_strip = colour[0] > 225 && colour[1] > 225 && colour[2] > 195 && colour[2] < 235;
        EXPECT_EQ(pale_strip, c.strip)
            << "colour " << int(colour[0]) << " " << int(colour[1]) << " " << int(colour[2]);
    }
}
