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

TEST_F(XPointer, AHurriedDragPlacesTheLetter) {
    x_pointer::Game game(dir());
    ASSERT_TRUE(game.start("--scene-file '" ZIBBLE_TEST_DATA "/window/one piece.json'"));
    game.drag(-4, 0, 4, 0, 3, 0.033);  // three jumps of 192 window pixels
    x_pointer::Game::pause(0.3);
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

}  // namespace
