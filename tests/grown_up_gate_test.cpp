// The grown-up gate in front of every link out of the game, on its own clock and touches.
#include "platform/sdk_standins/grown_up_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "piece_world.h"
#include "platform/core/input.h"
#include "platform/media/graphics.h"
#include "platform/scene/assets.h"
#include "shared/game_settings.h"

namespace zibble {
namespace {

// Drives the gate and the short notice by hand, with no engine: a test sends touches, advances
// time one sixtieth of a second per call and then reads the state. A link handed to open comes out
// of take_passed after an unbroken three-second hold or after the three wanted numbers are tapped
// in order. The tests come at those two ways from both sides, with the inputs that must pass and
// the near misses that must not. The last tests cover the page as drawn, the notice's lifetime and
// the setting that turns the gate off.
constexpr double kFrame = 1.0 / 60;
const std::string kLink = "https://store.example.invalid/store/apps/details?id=x";

TouchEvent touch(TouchEvent::Kind kind, Vec2 at, int finger = 0) {
    return {kind, finger, at};
}

// One frame passes between press and lift, so a tap on the hold button also puts 1/60 s on the
// hold, which must not add up from tap to tap.
void tap(GrownUpGate& gate, Vec2 at, int finger = 0) {
    gate.touch(touch(TouchEvent::Kind::Down, at, finger));
    gate.advance(kFrame);
    gate.touch(touch(TouchEvent::Kind::Up, at, finger));
}

/// Holds a finger on the hold button for `frames` frames of 1/60 s; lifts it when `lift`.
void hold(GrownUpGate& gate, int frames, bool lift) {
    Vec2 at = GrownUpGate::hold_button().center();
    gate.touch(touch(TouchEvent::Kind::Down, at));
    for (int i = 0; i < frames; ++i) gate.advance(kFrame);
    if (lift) gate.touch(touch(TouchEvent::Kind::Up, at));
}

TEST(GrownUpGate, HoldingTheButtonForThreeSecondsLetsTheLinkThroughOnce) {
    GrownUpGate gate;
    gate.open(kLink, {2, 7, 4});
    ASSERT_TRUE(gate.showing());
    // 179 of the 180 frames give a progress of about 0.994. The finger stays down, so the single
    // advance further on completes the hold.
    hold(gate, 179, false);
    EXPECT_TRUE(gate.showing()) << "a frame short of 3 s";
    EXPECT_EQ(gate.take_passed(), std::nullopt);
    EXPECT_GT(gate.hold_progress(), 0.99);
    gate.advance(kFrame);
    EXPECT_FALSE(gate.showing());
    EXPECT_EQ(gate.take_passed(), kLink);
    EXPECT_EQ(gate.take_passed(), std::nullopt) << "once only";
}

TEST(GrownUpGate, TapsShortHoldsAndSlidingOffDoNotPass) {
    GrownUpGate gate;
    gate.open(kLink, {2, 7, 4});
    // A child's taps, all over the page, many times.
    for (int round = 0; round < 20; ++round) {
        tap(gate, GrownUpGate::hold_button().center());
        // Rising order cannot pass: 2 counts, then 3 arrives where 7 is due and starts the
        // sequence again.
        for (int n = 1; n <= 9; ++n) tap(gate, GrownUpGate::number_button(n).center());
        tap(gate, {960, 1000});
    }
    // Holds that end early: each starts again from nothing.
    for (int i = 0; i < 5; ++i) hold(gate, 170, true);
    // Five holds of 170 frames make 850, far beyond the 180 that pass, so time carried over a lift
    // would have let the link through by now.
    EXPECT_EQ(gate.hold_progress(), 0);
    // A finger that slides off the button lets go, even if it comes back.
    Vec2 on = GrownUpGate::hold_button().center();
    gate.touch(touch(TouchEvent::Kind::Down, on));
    for (int i = 0; i < 100; ++i) gate.advance(kFrame);
    gate.touch(touch(TouchEvent::Kind::Move, {on.x, 10}));
    gate.touch(touch(TouchEvent::Kind::Move, on));
    // With the 100 frames before the slide this makes 200, more than the 180 needed: the gate
    // would pass here if the earlier time still counted.
    for (int i = 0; i < 100; ++i) gate.advance(kFrame);
    EXPECT_TRUE(gate.showing());
    EXPECT_EQ(gate.take_passed(), std::nullopt);
}

TEST(GrownUpGate, TheThreeNumbersInOrderPassAndAWrongOneStartsAgain) {
    struct Case {
        const char* what;
        std::vector<int> taps;
        bool passes;
        int tapped;  // numbers counted in order at the end
    };
    // A wrong number clears the count and is not itself taken as a new first. In "a number twice"
    // the second 2 resets to 0 and 7 is then wrong too; had that 2 counted as a first, the row
    // would end at 2 instead of 0.
    const std::vector<Case> cases{
        {"in order", {2, 7, 4}, true, 0},
        {"backwards", {4, 7, 2}, false, 1},  // the last, 2, is a right first
        {"two right, then a wrong one", {2, 7, 5}, false, 0},
        {"a wrong one, then all three", {9, 2, 7, 4}, true, 0},
        {"a slip in the middle, then again", {2, 3, 2, 7, 4}, true, 0},
        {"a number twice", {2, 2, 7}, false, 0},
        {"the first two", {2, 7}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrownUpGate gate;
        gate.open(kLink, {2, 7, 4});
        for (int n : c.taps) tap(gate, GrownUpGate::number_button(n).center());
        EXPECT_EQ(gate.take_passed().has_value(), c.passes);
        EXPECT_EQ(gate.showing(), !c.passes);
        // A pass closes the gate, so the count is compared just for the rows that leave it open.
        if (!c.passes) {
            EXPECT_EQ(gate.numbers_tapped(), c.tapped);
        }
    }
}

TEST(GrownUpGate, ANumberCountsOnlyWhenTheFingerLiftsOnIt) {
    GrownUpGate gate;
    gate.open(kLink, {1, 2, 3});
    // The presses go 1, 2, 3, which is the wanted order, while the lifts land on 2, 3, 4. A gate
    // that counted presses would pass here.
    for (int n = 1; n <= 3; ++n) {
        gate.touch(touch(TouchEvent::Kind::Down, GrownUpGate::number_button(n).center()));
        gate.touch(touch(TouchEvent::Kind::Up, GrownUpGate::number_button(n + 1).center()));
    }
    EXPECT_EQ(gate.numbers_tapped(), 0);
    EXPECT_TRUE(gate.showing());
}

TEST(GrownUpGate, BackClosesItAndNothingOpens) {
    GrownUpGate gate;
    gate.open(kLink, {5, 6, 1});
    // One right number goes in first, so that the zero expected after reopening shows the count
    // was cleared.
    tap(gate, GrownUpGate::number_button(5).center());
    tap(gate, GrownUpGate::back_button().center());
    EXPECT_FALSE(gate.showing());
    EXPECT_EQ(gate.take_passed(), std::nullopt);
    // A closed gate takes no more touches or time.
    hold(gate, 400, true);
    EXPECT_EQ(gate.take_passed(), std::nullopt);
    // Opened again, it starts afresh.
    gate.open(kLink, {5, 6, 1});
    EXPECT_EQ(gate.numbers_tapped(), 0);
    gate.back();
    EXPECT_FALSE(gate.showing());
}

TEST(GrownUpGate, ThePageSpellsTheNumbersAsWordsAndShowsTheButtons) {
    GrownUpGate gate;
    DrawList closed;
    gate.draw(closed);
    EXPECT_TRUE(closed.items.empty());
    gate.open(kLink, {3, 8, 1});
    DrawList page;
    gate.draw(page);
    std::vector<std::string> texts;
    for (const DrawItem& item : page.items)
        if (item.kind == DrawItem::Kind::Text) texts.push_back(item.text);
    // The wanted 3, 8 and 1 must appear as words, while the buttons carry digits, for which "9" is
    // the sample.
    for (const char* text : {"Ask a grown-up", "Hold", "or tap three, eight, one:", "Back", "9"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    // The buttons do not overlap one another.
    std::vector<GateBox> boxes{GrownUpGate::hold_button(), GrownUpGate::back_button()};
    for (int n = 1; n <= 9; ++n) boxes.push_back(GrownUpGate::number_button(n));
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].contains(boxes[j].center())) << i << " " << j;
}

TEST(ShortNotice, ShowsForAFewSecondsOfFrames) {
    ShortNotice notice;
    EXPECT_FALSE(notice.showing());
    notice.show("No browser opened the link.");
    // Still showing after 240 frames (4 s) and gone after 120 more (6 s): the exact length may
    // change between those two without touching this test.
    for (int i = 0; i < 60 * 4; ++i) notice.advance(kFrame);
    EXPECT_TRUE(notice.showing());
    DrawList out;
    notice.draw(out);
    ASSERT_EQ(out.items.size(), 2u);
    EXPECT_EQ(out.items[1].text, "No browser opened the link.");
    for (int i = 0; i < 60 * 2; ++i) notice.advance(kFrame);
    EXPECT_FALSE(notice.showing());
}

TEST(GrownUpGateSetting, IsOnUnlessTheSettingsTurnItOff) {
    struct Case {
        const char* settings;
        bool on;
    };
    const std::vector<Case> cases{
        {"{}", true},
        {R"({"grownUpGate": true})", true},
        {R"({"grownUpGate": false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Folder and store are new for each case, so settings loaded for one row cannot answer for
        // the next.
        piece_testing::ScratchDir folder;
        folder.write("settings.json", c.settings);
        AssetStore store(folder.path().string());
        std::string error;
        const GameSettings* settings = store.load<GameSettings>(GameSettings::kPath, error);
        ASSERT_NE(settings, nullptr) << error;
        EXPECT_EQ(settings->grownUpGate, c.on);
    }
}

}  // namespace
}  // namespace zibble
