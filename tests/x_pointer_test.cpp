// The windowed game played with the X server's own pointer and keys (see x_pointer_game.h).
#include <gtest/gtest.h>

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

}  // namespace
