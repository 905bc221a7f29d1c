// The windowed game played with the X server's own pointer and keys (see x_pointer_game.h).
#include <gtest/gtest.h>

#include <cstdlib>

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

/// Taps the middle of a widget at a canvas point (1920x1080, y down).
void tap_canvas(x_pointer::Game& game, float x, float y) {
    game.tap((x - 960) / 108, (540 - y) / 108);
}

TEST_F(XPointer, TheShareButtonOfAMenuLoadedAgainTakesAPressAfterEachShare) {
    // The desktop shares by a mail link; the link opener finds no mail program under a bare X
    // server and would fall back on the machine's web browser.
    setenv("BROWSER", "true", 1);
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene 'main nemu'"));
    tap_canvas(game, 1820, 330);  // the category menu
    x_pointer::Game::pause(1);
    game.key("Escape");  // the back key's prompt, whose yes goes back to the main menu
    x_pointer::Game::pause(0.5);
    tap_canvas(game, 760, 280);
    x_pointer::Game::pause(1);

    tap_canvas(game, 150, 910);   // a share
    x_pointer::Game::pause(3.5);  // nothing took the focus: the share is over after 2 s
    tap_canvas(game, 150, 910);   // a second share
    x_pointer::Game::pause(0.5);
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
