// Events that arrive faster than frames: a quick tap whose down and up land between the same two
// frames still reaches buttons and pieces, and a finger the system takes away is gone a frame on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "piece_world.h"
#include "pieces/letter_family.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using piece_testing::json;
using piece_testing::piece;
using piece_testing::PieceWorld;
using piece_testing::plain;
using Kind = TouchEvent::Kind;

/// What one frame shows of finger 0: its phase and position, or nothing when it is not there.
struct Seen {
    // An empty phase means finger 0 was not in the touch list. The position then keeps its default
    // and says nothing, so check the phase first.
    std::optional<TouchPhase> phase;
    Vec2 position;
    // Taken from pointer_held(), which answers for every finger and not just finger 0. The tests
    // that read it push no other finger, so here the two agree.
    bool held = false;
};

// Looks for the finger by id, not by index, because a finger's index can change when one listed
// before it leaves.
Seen seen(const Input& input) {
    Seen s;
    s.held = input.pointer_held();
    for (int i = 0; i < input.touch_count(); ++i)
        if (input.touch(i).id == 0) {
            s.phase = input.touch(i).phase;
            s.position = input.touch(i).position;
        }
    return s;
}

// Each advance_frame() shows at most one new phase of a finger, and the rest waits. For a down and
// an up pushed together, frame 1 shows Began and held, frame 2 shows Ended and not held, and from
// frame 3 the finger is gone.
TEST(InputQueue, EventsPushedTogetherShowOnePhasePerFrameAndTheFingerThenLeaves) {
    struct Case {
        const char* what;
        std::vector<TouchEvent> pushed;                 // all before the first frame
        std::vector<std::optional<TouchPhase>> phases;  // finger 0 in frames 1, 2, ...
        // Must be as long as phases: the loop counts frames by phases and uses the same index
        // here.
        std::vector<bool> held;                         // pointer_held() in the same frames
    };
    const Vec2 a{100, 200}, b{300, 400};
    // In the two-tap case the second down follows the first lift with no empty frame between:
    // Began, Ended, Began, Ended. An up without a down leaves no trace at all, not even an Ended.
    const std::vector<Case> cases{
        {"down and up",
         {{Kind::Down, 0, a}, {Kind::Up, 0, a}},
         {TouchPhase::Began, TouchPhase::Ended, std::nullopt, std::nullopt},
         {true, false, false, false}},
        {"down, move and up",
         {{Kind::Down, 0, a}, {Kind::Move, 0, b}, {Kind::Up, 0, b}},
         {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, std::nullopt},
         {true, true, false, false}},
        {"down and cancel",
         {{Kind::Down, 0, a}, {Kind::Cancel, 0, a}},
         {TouchPhase::Began, TouchPhase::Cancelled, std::nullopt, std::nullopt},
         {true, false, false, false}},
        {"two taps of one finger",
         {{Kind::Down, 0, a}, {Kind::Up, 0, a}, {Kind::Down, 0, b}, {Kind::Up, 0, b}},
         {TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began, TouchPhase::Ended, std::nullopt},
         {true, false, true, false, false}},
        {"an up with no down before it",
         {{Kind::Up, 0, a}},
         {std::nullopt, std::nullopt},
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input input;
        for (const TouchEvent& e : c.pushed) input.push(e);
        for (size_t frame = 0; frame < c.phases.size(); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame + 1));
            input.advance_frame();
            const Seen s = seen(input);
            // Comparing the optionals checks presence and phase at once, since an empty one equals
            // only another empty one.
            EXPECT_EQ(s.phase, c.phases[frame]);
            EXPECT_EQ(s.held, c.held[frame]);
            // Only finger 0 is ever pushed, so the list has one entry or none. A second entry for
            // the same finger would fail here.
            EXPECT_EQ(input.touch_count(), s.phase ? 1 : 0);
        }
        // The listed frames must use up the whole queue. An event still waiting would show up in
        // some later frame.
        EXPECT_FALSE(input.events_pending());
    }
}

// The two positions differ so that a mix-up shows: if the up overwrote the waiting down, the first
// frame would report {130, 90} instead of {120, 80}.
TEST(InputQueue, ATapBetweenTwoFramesBeginsWhereItWentDownAndEndsWhereItLifted) {
    Input input;
    const Vec2 down{120, 80}, up{130, 90};
    input.push({Kind::Down, 0, down});
    input.push({Kind::Up, 0, up});
    input.advance_frame();
    EXPECT_EQ(seen(input).position, down);
    input.advance_frame();
    EXPECT_EQ(seen(input).position, up);
}

TEST(InputQueue, ACancelledFingerIsGoneAFrameLaterWhileAnotherStays) {
    Input input;
    input.push({Kind::Down, 0, {10, 10}});
    input.push({Kind::Down, 1, {50, 50}});
    input.advance_frame();
    // An ASSERT, because the lines below index the touches and must not run on a shorter list.
    ASSERT_EQ(input.touch_count(), 2);
    input.push({Kind::Cancel, 0, {10, 10}});
    input.advance_frame();
    // The cancelled finger keeps its entry for the one frame that reports the cancel, so the count
    // is still 2.
    ASSERT_EQ(input.touch_count(), 2);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Cancelled);
    EXPECT_EQ(input.touch(1).phase, TouchPhase::Stationary);
    EXPECT_TRUE(input.pointer_held()) << "finger 1 is still down";
    input.advance_frame();
    ASSERT_EQ(input.touch_count(), 1);
    // Finger 1 has moved up from index 1 to index 0, since the list closes the gap.
    EXPECT_EQ(input.touch(0).id, 1);

    // And the last one taken away leaves nothing held.
    input.push({Kind::Cancel, 1, {50, 50}});
    input.advance_frame();
    // Nothing is held in the very frame of the cancel. The hold does not wait for the entry to go.
    EXPECT_FALSE(input.pointer_held());
    input.advance_frame();
    EXPECT_EQ(input.touch_count(), 0);
    EXPECT_FALSE(input.pointer_held());
    // One frame more, to see that an empty list stays empty.
    input.advance_frame();
    EXPECT_EQ(input.touch_count(), 0);
}

TEST(InputQueue, AQuickTapClicksAButton) {
    Engine engine;
    Button& button = engine.create_object("button").add<Button>();
    button.anchor = {0, 0};
    button.offset = {500, 500};
    button.size = {200, 200};
    int clicks = 0;
    button.add_listener([&clicks] { ++clicks; });
    // A frame without input comes first, so the tap meets a button that has already been through a
    // frame.
    engine.run_frame(Engine::kDefaultFrameTime);

    engine.input().push({Kind::Down, 0, {500, 500}});
    engine.input().push({Kind::Up, 0, {510, 490}});
    engine.run_frame(Engine::kDefaultFrameTime);
    EXPECT_EQ(clicks, 0) << "a click comes with the lift, in the next frame";
    engine.run_frame(Engine::kDefaultFrameTime);
    EXPECT_EQ(clicks, 1);
    // Further frames with no input must not repeat the click: one tap counts once.
    for (int i = 0; i < 3; ++i) engine.run_frame(Engine::kDefaultFrameTime);
    EXPECT_EQ(clicks, 1);
}

// The lock flags are static and outlive each PieceWorld. Without clearing, a B_LOcked left true by
// another test would fail the check made before the lift, and this test would leave its own
// behind.
class QuickTapOnAPiece : public ::testing::Test {
  protected:
    void SetUp() override { piece_testing::clear_lock_flags(); }
    void TearDown() override { piece_testing::clear_lock_flags(); }
};

TEST_F(QuickTapOnAPiece, IsHeardAndItsDropTestRuns) {
    // The piece lies within reach of its outline: a tap on it alone places it.
    const Vec2 outline{4, 2}, start{4.5f, 2.5f};
    PieceWorld w(json::array({plain("B outline", outline), plain("whitechoose (2)", outline, 1),
                              piece("B_letter", "B piece", start, "B outline")}));
    ASSERT_EQ(w.load_error, "");
    w.frame();
    // Sounds are counted from this mark on, so nothing played while loading can pass for the
    // touch.
    const size_t mark = w.trace.mark();
    // Touches are given in screen coordinates and pieces stand in world ones, so the camera
    // converts.
    const Vec2 screen = w.engine.camera().world_to_screen(start);
    w.engine.input().push({Kind::Down, 0, screen});
    w.engine.input().push({Kind::Up, 0, screen});
    w.frame();
    EXPECT_EQ(w.trace.sounds("whenplayertouchletter", mark).size(), 1u) << "the touch was lost";
    EXPECT_FALSE(B_letter::B_LOcked) << "the lift comes a frame after the touch";
    w.frame();
    EXPECT_TRUE(B_letter::B_LOcked) << "the lift was lost";
    // The piece sits exactly on the outline at (4, 2), although the finger lifted at (4.5, 2.5):
    // the drop moved it, not the finger.
    EXPECT_EQ(w.find("B piece")->position(), (Vec3{outline.x, outline.y, 0}));
    EXPECT_EQ(w.find("whitechoose (2)"), nullptr);
}

}  // namespace
}  // namespace zibble

namespace zibble {
namespace {

/// The ids and phases of the touches one view of a frame shows.
std::vector<std::pair<int, TouchPhase>> fingers_of(const InputFrame& frame) {
    // Input and input.captured() both pass as an InputFrame, so one helper reads either side.
    // Entries keep the list's order, and comparing results checks that order too.
    std::vector<std::pair<int, TouchPhase>> out;
    for (int i = 0; i < frame.touch_count(); ++i)
        out.emplace_back(frame.touch(i).id, frame.touch(i).phase);
    return out;
}

// A finger belongs to the side that saw it go down, and changing the capture never hands it over.
// Keys and the wheel have no such tie and follow the flag given to advance_frame() for that frame.
TEST(InputCapture, WhileCapturedNewFingersKeysAndTheWheelGoToTheCaptureAlone) {
    using Fingers = std::vector<std::pair<int, TouchPhase>>;
    Input input;
    input.push({Kind::Down, 0, {10, 10}});
    input.advance_frame();
    ASSERT_EQ(fingers_of(input), (Fingers{{0, TouchPhase::Began}}));

    // Captured: the game's finger ends for it, once; what arrives goes to the capture.
    input.push({Kind::Move, 0, {20, 20}});
    input.push({Kind::Down, 1, {50, 50}});
    input.press(Key::Right);
    input.turn_wheel(-1);
    // The flag counts when the frame advances, not when events are pushed, so everything pushed
    // just above falls under the capture.
    input.advance_frame(true);
    EXPECT_EQ(fingers_of(input), (Fingers{{0, TouchPhase::Cancelled}}));
    EXPECT_FALSE(input.pointer_held());
    EXPECT_FALSE(input.key_down(Key::Right));
    EXPECT_EQ(input.wheel(), 0);
    // Finger 0 does not appear here: its move to {20, 20} is not passed to the capture as a new
    // touch.
    EXPECT_EQ(fingers_of(input.captured()), (Fingers{{1, TouchPhase::Began}}));
    EXPECT_TRUE(input.captured().key_down(Key::Right));
    EXPECT_EQ(input.captured().wheel(), -1);

    // The game's lost finger moves and lifts: nobody hears of it.
    input.push({Kind::Move, 0, {30, 30}});
    input.push({Kind::Up, 0, {30, 30}});
    input.press_back();
    input.advance_frame(true);
    EXPECT_EQ(fingers_of(input), Fingers{});
    EXPECT_EQ(fingers_of(input.captured()), (Fingers{{1, TouchPhase::Stationary}}));
    EXPECT_TRUE(input.captured().key_down(Key::Back));
    EXPECT_FALSE(input.key_down(Key::Back));

    // The capture ends while its finger is down: that finger stays its own until it lifts,
    // while keys and new fingers are the game's again.
    input.push({Kind::Move, 1, {60, 50}});
    input.push({Kind::Down, 2, {90, 90}});
    input.press(Key::Left);
    // One frame serves both sides: the move of finger 1 goes to the capture, the down of finger 2
    // to the game.
    input.advance_frame(false);
    EXPECT_EQ(fingers_of(input), (Fingers{{2, TouchPhase::Began}}));
    EXPECT_TRUE(input.key_down(Key::Left));
    EXPECT_FALSE(input.captured().key_down(Key::Left));
    EXPECT_EQ(fingers_of(input.captured()), (Fingers{{1, TouchPhase::Moved}}));
    input.push({Kind::Up, 1, {60, 50}});
    input.advance_frame(false);
    EXPECT_EQ(fingers_of(input.captured()), (Fingers{{1, TouchPhase::Ended}}));
    EXPECT_EQ(fingers_of(input), (Fingers{{2, TouchPhase::Stationary}}));
    // An ended finger leaves the captured view one frame later, just as it does the game's.
    input.advance_frame(false);
    EXPECT_EQ(fingers_of(input.captured()), Fingers{});
    EXPECT_TRUE(input.any_finger()) << "finger 2 is still down";
}

}  // namespace
}  // namespace zibble
