// The windowed game played with the X server's own pointer and keys (see x_pointer_game.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/letterbox.h"
#include "platform/sdl/picture_file.h"
#include "x_pointer_game.h"

namespace {

class XPointer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_pointer::available())
            GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/install-deps installs them)";
    }
    std::filesystem::path dir() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::temp_directory_path() /
               ("zibble-x-" + std::to_string(getpid()) + "-" + info->name());
    }
};

TEST_F(XPointer, AnUnhurriedDragPlacesTheLetter) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene-file '" ZIBBLE_TEST_DATA "/window/one piece.json'"));
    game.drag(-4, 0, 4, 0, 40, 0.03);
    x_pointer::Game::pause(0.3);
    std::string trace = game.finish();
    EXPECT_EQ(x_pointer::events(trace, "flag").size(), 1u) << trace << game.log();
}

TEST_F(XPointer, AHurriedDragPlacesTheLetter) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene-file '" ZIBBLE_TEST_DATA "/window/one piece.json'"));
    game.drag(-4, 0, 4, 0, 3, 0.033);  // three jumps of 192 window pixels
    x_pointer::Game::pause(0.3);
    std::string trace = game.finish();
    EXPECT_EQ(x_pointer::events(trace, "flag").size(), 1u) << trace << game.log();
}

// A window stretched far past any screen (by another program) must not take the renderer with
// it: the game pulls the window back within what it draws and plays on once it is back.
TEST_F(XPointer, AWindowStretchedPastWhatItDrawsComesBackAndPlaysOn) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene-file '" ZIBBLE_TEST_DATA "/window/one piece.json'"));
    game.resize(32767, 32767);
    x_pointer::Game::pause(1.5);
    ASSERT_TRUE(game.running()) << game.how_it_ended() << "\n" << game.log();
    const std::array<int, 4> stretched = game.window_geometry();
    EXPECT_GT(stretched[2], 0);
    EXPECT_LE(stretched[2], 8192);
    EXPECT_LE(stretched[3], 8192);
    EXPECT_NE(game.log().find("it is made smaller"), std::string::npos) << game.log();
    game.resize(1280, 720);
    x_pointer::Game::pause(0.5);
    game.drag(-4, 0, 4, 0, 40, 0.03);
    x_pointer::Game::pause(0.3);
    ASSERT_TRUE(game.running()) << game.how_it_ended() << "\n" << game.log();
    std::string trace = game.finish();
    EXPECT_EQ(x_pointer::events(trace, "flag").size(), 1u) << trace << game.log();
}

// On Wayland (weston), the compositor's pointer drives the game as the X one does.
TEST_F(XPointer, ADragOnWestonPlacesTheLetter) {
    if (!x_pointer::weston_available())
        GTEST_SKIP() << "weston is not installed (tools/install-deps installs it)";
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start_on_wayland("--scene-file '" ZIBBLE_TEST_DATA "/window/one piece.json'"));
    game.drag(-4, 0, 4, 0, 40, 0.03);
    x_pointer::Game::pause(0.3);
    ASSERT_TRUE(game.running()) << game.how_it_ended() << "\n" << game.log();
    std::string trace = game.finish();
    EXPECT_EQ(x_pointer::events(trace, "flag").size(), 1u) << trace << game.log();
}

TEST_F(XPointer, ATapAwayFromTheLetterMakesNoWrongSound) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene-file '" ZIBBLE_TEST_DATA "/window/one piece.json'"));
    game.tap(0, -3);
    x_pointer::Game::pause(0.3);
    std::string trace = game.finish();
    ASSERT_NE(trace.find("\"ev\":\"scene\""), std::string::npos) << game.log();
    for (const std::string& sound : x_pointer::events(trace, "sound"))
        EXPECT_EQ(sound.find("\"clip\":\"notmatch\""), std::string::npos) << sound;
    EXPECT_TRUE(x_pointer::events(trace, "flag").empty()) << trace;
}

bool wait_for_file(const std::filesystem::path& file, double seconds) {
    for (double waited = 0; waited < seconds; waited += 0.1) {
        if (std::filesystem::exists(file)) return true;
        x_pointer::Game::pause(0.1);
    }
    return false;
}

// F11 on a screen with no window manager (a kiosk): the window covers the screen and shows the
// whole canvas letterboxed in it; F11 again gives the window back, whole. Each shot is what the
// game draws at the size it takes its window to be, so that size must be the server's.
TEST_F(XPointer, F11FillsAScreenWithoutAWindowManagerAndGivesTheWindowBack) {
    x_pointer::Game game(dir(), "1920x1200");
    const std::filesystem::path script = dir() / "shots.script";
    const std::filesystem::path fullscreen = dir() / "fullscreen.png";
    const std::filesystem::path windowed = dir() / "windowed.png";
    // Game time runs no faster than the wall clock: each shot comes at least 4 s after its key.
    std::ofstream(script) << "wait 5\nshot \"" << fullscreen.string() << "\"\nwait 5\nshot \""
                          << windowed.string() << "\"\nwait 60\nquit\n";
    ASSERT_TRUE(game.start("--script '" + script.string() + "'"));
    const std::array<int, 4> window = game.window_geometry();
    ASSERT_EQ(window[2], 1280);
    ASSERT_EQ(window[3], 720);

    game.key("F11");
    ASSERT_TRUE(wait_for_file(fullscreen, 60)) << game.log();
    EXPECT_EQ(game.window_geometry(), (std::array<int, 4>{0, 0, 1920, 1200}));
    game.key("F11");
    ASSERT_TRUE(wait_for_file(windowed, 60)) << game.log();
    EXPECT_EQ(game.window_geometry(), window);
    game.finish();

    auto full = zibble::sdl::read_picture(fullscreen.string());
    auto back = zibble::sdl::read_picture(windowed.string());
    ASSERT_TRUE(full && back);
    ASSERT_EQ(full->width, 1920);
    ASSERT_EQ(full->height, 1200);
    ASSERT_EQ(back->width, 1280);
    ASSERT_EQ(back->height, 720);
    // Bars of 60 rows above and below the canvas.
    for (int x : {10, 960, 1910})
        for (int y : {10, 50, 1150, 1190}) {
            auto p = full->pixel(x, y);
            EXPECT_LT(p[0] + p[1] + p[2], 30) << "no bar at " << x << "," << y;
        }
    // The same canvas, whole, in both: its points, edges and corners too, look alike. Each
    // point is the mean of a 16x16 box of canvas pixels, so the two scales blur edges alike.
    auto mean_at = [](const zibble::sdl::Picture& shot, float x, float y) {
        const auto box = zibble::sdl::Letterbox::fit(shot.width, shot.height);
        const zibble::Vec2 from = box.to_window({x - 8, y - 8}), to = box.to_window({x + 8, y + 8});
        std::array<int, 3> sum{0, 0, 0};
        int count = 0;
        const int right = std::min(static_cast<int>(to.x), shot.width);
        const int bottom = std::min(static_cast<int>(to.y), shot.height);
        for (int py = std::max(static_cast<int>(from.y), 0); py < bottom; ++py)
            for (int px = std::max(static_cast<int>(from.x), 0); px < right; ++px, ++count)
                for (size_t c = 0; c < 3; ++c) sum[c] += shot.pixel(px, py)[c];
        for (int& s : sum) s /= std::max(count, 1);
        return sum;
    };
    for (float y = 8; y < 1080; y += 133)
        for (float x = 8; x < 1920; x += 212) {
            auto a = mean_at(*full, x, y), b = mean_at(*back, x, y);
            EXPECT_LT(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 45)
                << "canvas point " << x << "," << y;
            EXPECT_GT(a[0] + a[1] + a[2], 30) << "canvas point " << x << "," << y << " is dark";
        }
}

// Started fullscreen, the window covers a screen with no window manager too, and F11 shrinks it
// to the size asked for, in the middle of the screen.
TEST_F(XPointer, TheFullscreenOptionFillsAScreenWithoutAWindowManager) {
    x_pointer::Game game(dir(), "1920x1200");
    ASSERT_TRUE(game.start("--fullscreen"));
    EXPECT_EQ(game.window_geometry(), (std::array<int, 4>{0, 0, 1920, 1200}));
    game.key("F11");
    x_pointer::Game::pause(1.5);
    EXPECT_EQ(game.window_geometry(), (std::array<int, 4>{320, 240, 1280, 720}));
    game.finish();
}

// World points of the shipped buttons (canvas pixels / 108 from the centre, y up).
constexpr float kHouseX = -7.963f, kHouseY = 4.074f;  // top left corner
constexpr float kNoX = 1.852f, kNoY = 2.407f;         // the exit prompt's no

TEST_F(XPointer, TheCategoryMenusHouseOpensTheStartScreen) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene 'scroller main menu'", 1.0));
    game.tap(kHouseX, kHouseY);
    x_pointer::Game::pause(1.0);
    std::string trace = game.finish();
    std::vector<std::string> scenes = x_pointer::events(trace, "scene");
    ASSERT_EQ(scenes.size(), 2u) << trace << game.log();
    EXPECT_NE(scenes[1].find("\"name\":\"main nemu\""), std::string::npos) << trace;
}

TEST_F(XPointer, UnderTheExitPromptADragPlacesNoLetter) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--index 1", 1.0));
    game.key("Escape");
    x_pointer::Game::pause(0.5);
    // Level one's A appears at the reveal point and its outline is the first of the grid.
    game.drag(-4.6f, -0.6f, 0.9f, 1.45f, 40, 0.03);
    x_pointer::Game::pause(0.5);
    std::string trace = game.finish();
    std::vector<std::string> prompt;
    for (const std::string& e : x_pointer::events(trace, "active"))
        if (e.find("\"exit prompt\"") != std::string::npos) prompt.push_back(e);
    ASSERT_EQ(prompt.size(), 1u) << "the prompt came up and stayed" << trace << game.log();
    EXPECT_NE(prompt[0].find("\"on\":true"), std::string::npos) << trace;
    EXPECT_EQ(x_pointer::events(trace, "flag").size(), 0u) << trace;
}

TEST_F(XPointer, UnderTheExitPromptArrowsAndTheWheelLeaveTheMenuPages) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene 'scroller main menu'", 1.0));
    game.key("Escape");
    x_pointer::Game::pause(0.5);
    game.move_to(0, 0);
    game.key("Right");
    game.wheel(-2);
    game.key("Right");
    x_pointer::Game::pause(1.5);
    game.tap(kNoX, kNoY);
    x_pointer::Game::pause(1.5);
    game.tap(0, 0);  // the page in the middle
    x_pointer::Game::pause(1.0);
    std::string trace = game.finish();
    std::vector<std::string> clicks = x_pointer::events(trace, "click");
    ASSERT_EQ(clicks.size(), 2u) << trace << game.log();
    EXPECT_NE(clicks[0].find("\"no button\""), std::string::npos) << trace;
    EXPECT_NE(clicks[1].find("\"letters page\""), std::string::npos)
        << "still the first page" << trace;
}

/// The lines of a file, none when it is missing.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(XPointer, AStoreButtonAsksForAGrownUpWhoHoldsTheGatesButton) {
    const std::filesystem::path folder = dir();
    std::filesystem::create_directories(folder);
    // The game's link opener: a script that notes the link, so that no browser starts.
    const std::filesystem::path opened = folder / "opened.txt";
    const std::filesystem::path opener = folder / "note-link";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("ZIBBLE_LINK_OPENER", opener.c_str(), 1);
    x_pointer::Game game(folder);
    bool started = game.start("--scene 'main nemu' --store-host store.example.invalid", 1.0);
    unsetenv("ZIBBLE_LINK_OPENER");
    ASSERT_TRUE(started);
    // World points: the rate button at canvas (150, 470), the gate's hold button at its centre.
    const float rate_x = (150 - 960) / 108.0f, rate_y = (540 - 470) / 108.0f;
    const float hold_x = 0, hold_y = (540 - 410) / 108.0f;

    game.tap(rate_x, rate_y);
    x_pointer::Game::pause(1.0);
    // A child's quick taps on the gate, and a press of where the rate button was: nothing opens.
    for (int i = 0; i < 3; ++i) {
        game.tap(hold_x, hold_y);
        x_pointer::Game::pause(0.3);
    }
    game.tap(rate_x, rate_y);
    x_pointer::Game::pause(2.0);
    EXPECT_TRUE(lines_of(opened).empty()) << game.log();

    // A grown-up holds the button well past 3 s.
    game.move_to(hold_x, hold_y);
    x_pointer::Game::pause(0.2);
    game.press();
    x_pointer::Game::pause(5.0);
    game.release();
    for (int i = 0; i < 100 && lines_of(opened).empty(); ++i) x_pointer::Game::pause(0.1);
    const std::string rate_link =
        "https://store.example.invalid/store/apps/details?id=com.Pellovar.tallykite"
        "&reviewId=zibble%2Dreview%2D01";
    EXPECT_EQ(lines_of(opened), std::vector<std::string>{rate_link}) << game.log();

    // Asked again, the back key closes the gate and nothing more opens.
    game.tap(rate_x, rate_y);
    x_pointer::Game::pause(1.0);
    game.key("Escape");
    x_pointer::Game::pause(4.0);
    std::string trace = game.finish();
    EXPECT_EQ(lines_of(opened), std::vector<std::string>{rate_link}) << game.log();
    // The game asked for the link each time the button was pressed.
    EXPECT_EQ(x_pointer::events(trace, "url").size(), 2u) << trace;
    // The gate's hold button lies over the menu's numbers button, which never heard a touch.
    EXPECT_EQ(x_pointer::events(trace, "scene").size(), 1u) << trace;
    std::filesystem::remove_all(folder);
}

/// Taps the middle of a widget at a canvas point (1920x1080, y down).
void tap_canvas(x_pointer::Game& game, float x, float y) {
    game.tap((x - 960) / 108, (540 - y) / 108);
}

TEST_F(XPointer, TheShareButtonOfAMenuLoadedAgainTakesAPressAfterEachShare) {
    // The desktop shares by a mail link; the link opener finds no mail program under a bare X
    // server and would fall back on the machine's web browser.
    setenv("BROWSER", "true", 1);
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene 'main nemu' --store-host store.example.invalid"));
    tap_canvas(game, 1820, 330);  // the category menu
    x_pointer::Game::pause(1);
    game.key("Escape");  // the back key's prompt, whose yes goes back to the main menu
    x_pointer::Game::pause(0.5);
    tap_canvas(game, 760, 280);
    x_pointer::Game::pause(1);

    // Each share's mail link waits behind the grown-up gate, which Escape closes unopened.
    tap_canvas(game, 150, 910);   // a share
    x_pointer::Game::pause(3.5);  // nothing took the focus: the share is over after 2 s
    game.key("Escape");
    x_pointer::Game::pause(0.3);
    tap_canvas(game, 150, 910);  // a second share
    x_pointer::Game::pause(0.5);
    game.key("Escape");
    x_pointer::Game::pause(0.3);
    game.focus_away();  // as the share sheet takes the focus
    x_pointer::Game::pause(0.5);
    tap_canvas(game, 150, 910);  // the sheet is still up: ignored
    x_pointer::Game::pause(0.5);
    game.focus_back();
    x_pointer::Game::pause(0.5);
    tap_canvas(game, 150, 910);  // a third share
    x_pointer::Game::pause(0.5);

    std::string trace = game.finish();
    std::vector<std::string> scenes = x_pointer::events(trace, "scene");
    ASSERT_EQ(scenes.size(), 3u) << trace << game.log();
    EXPECT_NE(scenes[1].find("\"scroller main menu\""), std::string::npos) << scenes[1];
    EXPECT_NE(scenes[2].find("\"main nemu\""), std::string::npos) << scenes[2];
    size_t presses = 0;
    for (const std::string& click : x_pointer::events(trace, "click"))
        presses += click.find("\"share button\"") != std::string::npos;
    EXPECT_EQ(presses, 4u) << trace;
    size_t shares = 0;
    for (const std::string& call : x_pointer::events(trace, "android"))
        shares += call.find(".startActivity\"") != std::string::npos;
    EXPECT_EQ(shares, 3u) << trace << game.log();
}

}  // namespace
