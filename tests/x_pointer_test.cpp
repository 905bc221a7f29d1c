// The windowed game played with the X server's own pointer and keys (see x_pointer_game.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace
