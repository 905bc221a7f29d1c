// The letter piece: drop test, placement, spring-back, touches, the class-wide lock flags, the A
// piece's differences, and `place` in the headless harness.
#include "pieces/letter_piece.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "piece_world.h"
#include "pieces/letter_family.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::json;
using piece_testing::piece;
using piece_testing::PieceWorld;
using piece_testing::plain;

// Home and outline lie 8 units apart at the same height, so a straight drag between them runs
// along y = 2. Tests that put something in the piece's way, or let it fly back over its outline,
// rely on that.
constexpr Vec2 kHome{-4, 2};     // where the B piece is installed
constexpr Vec2 kOutline{4, 2};   // its outline, over slot marker (2)
// Far outside the reach of each outline used here and over no piece, so a touch on it should hold
// nothing and run no drop test.
constexpr Vec2 kEmpty{0, -4.5};  // no piece ever comes here

/// Positions that went through canvas pixels on the way are only as exact as that conversion.
void expect_near(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
}

/// One B piece, its outline with the B class's slot marker under it, and another class's marker.
json b_scene(Vec2 start = kHome, json spring = json::object()) {
    // The two markers show both sides of a placement: "whitechoose (2)" belongs to the B class and
    // has to go, while "whitechoose (3)" belongs to another class and has to stay. The spring
    // argument goes into the piece's description; left empty, it sets nothing special.
    return json::array({plain("B outline", kOutline), plain("whitechoose (2)", kOutline, 1),
                        plain("whitechoose (3)", {4, -2}, 1),
                        piece("B_letter", "B piece", start, "B outline", std::move(spring))});
}

/// Where the piece is, whether it sits still as a kinematic body, whether its spring pulls.
void expect_at_rest_at_home(PieceWorld& w) {
    // The scene must hold an object named "B piece", since the result of the lookup is
    // dereferenced at once.
    SceneObject& b = *w.find("B piece");
    // Compared exactly, not with expect_near: the end of a spring-back has to put the piece on its
    // stored home, not leave it wherever the spring brought it.
    EXPECT_EQ(b.position().xy(), kHome);
    EXPECT_EQ(b.position().z, 0) << "home is at depth 0 whatever depth the piece began at";
    EXPECT_EQ(b.rotation(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(b.get<Body>()->is_kinematic());
    EXPECT_FALSE(b.get<SpringJoint>()->spring_enabled());
}

// The lock flags are static members of the letter classes, so they outlive any one PieceWorld.
// Clearing them before and after each test keeps a placement in one test from locking the pieces
// of the next. SetUp runs once per test, so a test that builds several worlds in a loop has to
// clear the flags itself each time round.
class LetterPieceTest : public ::testing::Test {
  protected:
    void SetUp() override { piece_testing::clear_lock_flags(); }
    void TearDown() override { piece_testing::clear_lock_flags(); }
};

// One drop: how far from the outline the piece is let go, and whether that should place it.
struct ToleranceCase {
    Vec2 offset;
    bool places;
};

// The reach is a square, not a circle: each axis is judged alone and a distance of exactly 1 still
// counts. So {1, 1} places although it is about 1.41 away in a straight line, while {1.01, 0}
// fails on x alone.
const ToleranceCase kToleranceCases[] = {
    {{1, 0}, true},       {{0, 1}, true},      {{-1, 0}, true},      {{0, -1}, true},
    {{1.01f, 0}, false},  {{0, 1.01f}, false}, {{-1.01f, 0}, false}, {{0, -1.01f}, false},
    {{0.9f, 0.9f}, true}, {{1, 1}, true},      {{0, 0}, true},       {{1.01f, 1.01f}, false},
};

// Calls the static test directly, without a world, so a failure here points at the arithmetic and
// not at dragging.
TEST_F(LetterPieceTest, DropToleranceIncludesTheEdgeOnEachAxis) {
    // The outlines at 3.6 and -1.2 have no exact float value, so adding the offset and subtracting
    // the outline again can round. A distance meant to be 1 may then come out slightly off, and
    // the edge must count all the same.
    for (Vec2 outline : {kOutline, Vec2{4, 3.6f}, Vec2{-6, -1.2f}})
        for (const ToleranceCase& c : kToleranceCases) {
            Vec2 piece_at = outline + c.offset;
            SCOPED_TRACE(::testing::Message()
                         << "outline (" << outline.x << ", " << outline.y << ") piece ("
                         << piece_at.x << ", " << piece_at.y << ")");
            EXPECT_EQ(LetterPiece::within_drop_tolerance(piece_at, outline), c.places);
        }
}

// The same table as above, now through touch, physics and the lift, so the edge has to survive the
// conversion between canvas pixels and world units too.
TEST_F(LetterPieceTest, DropToleranceThroughARealDrag) {
    for (const ToleranceCase& c : kToleranceCases) {
        Vec2 drop = kOutline + c.offset;
        SCOPED_TRACE(::testing::Message() << "dropped at (" << drop.x << ", " << drop.y << ")");
        // A case that placed the piece has left B_LOcked set, and a set flag keeps even a new
        // piece from being dragged.
        piece_testing::clear_lock_flags();
        PieceWorld w(b_scene());
        ASSERT_EQ(w.load_error, "");
        // The pieces start in the first frame, so it has to run before the first touch.
        w.frame();
        w.drag(kHome, drop);
        if (c.places) {
            // The piece ends on the outline itself, not where it was let go: dropped at (5, 2), it
            // lies at (4, 2).
            EXPECT_EQ(w.find("B piece")->position(), (Vec3{kOutline.x, kOutline.y, 0}));
            EXPECT_TRUE(B_letter::B_LOcked);
            EXPECT_EQ(w.trace.sounds("whenplayermathletter").size(), 1u);
            EXPECT_TRUE(w.trace.sounds("notmatch").empty());
        } else {
            EXPECT_FALSE(B_letter::B_LOcked);
            EXPECT_EQ(w.trace.sounds("notmatch").size(), 1u);
            EXPECT_TRUE(w.trace.sounds("whenplayermathletter").empty());
            // A spring-back takes 0.5 s, so 0.6 s is enough to see its end.
            w.run(0.6);
            EXPECT_EQ(w.where("B piece"), kHome);
        }
    }
}

// A lift must run the drop test only for the piece its finger held. The C piece is the bait: it
// starts half a unit from its outline on both axes, so a lift that tested pieces nobody touched
// would place it and show up as a sound, a spawn and a flag.
TEST_F(LetterPieceTest, TapsAwayFromThePiecesLeaveThemSilentAndWhereTheyAre) {
    struct Case {
        const char* what;
        Vec2 tap;
        bool on_button;
    };
    const Case cases[] = {{"the background", kEmpty, false}, {"a button", {0, 0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        piece_testing::clear_lock_flags();
        json scene = b_scene();
        scene.push_back(plain("C outline", {4, -2}));
        scene.push_back(piece("C_letter", "C piece", {4.5f, -2.5f}, "C outline"));  // within reach
        scene.push_back(plain("D outline", {4, -4}));
        scene.push_back(piece("D_lettereyes", "D piece", {-4, -2}, "D outline"));
        // 200 canvas pixels square in the middle of the screen, over no piece.
        scene.push_back(
            {{"name", "button"}, {"components", {{{"type", "Button"}, {"size", {200, 200}}}}}});
        PieceWorld w(scene);
        ASSERT_EQ(w.load_error, "");
        w.frame();
        // Taken after the first frame, so the start sounds are not counted against the taps.
        size_t mark = w.trace.mark();
        w.down(c.tap);
        // Confirms between press and lift that the tap hit what the case says; otherwise the
        // button case could pass as a second background tap.
        EXPECT_EQ(w.engine.press_owner() != nullptr, c.on_button);
        w.up(c.tap);
        w.run(0.6);

        EXPECT_TRUE(w.trace.of("sound", mark).empty());
        EXPECT_TRUE(w.trace.of("spawn", mark).empty());
        EXPECT_TRUE(w.trace.of("flag", mark).empty());
        EXPECT_EQ(w.where("B piece"), kHome);
        EXPECT_EQ(w.where("C piece"), (Vec2{4.5f, -2.5f}));
        EXPECT_EQ(w.where("D piece"), (Vec2{-4, -2}));
        EXPECT_NE(w.find("whitechoose (2)"), nullptr);

        // The piece in reach is placed by a touch of its own.
        w.tap({4.5f, -2.5f});
        // Shows that the C piece really was within reach all along, so its silence during the
        // earlier tap came from not being held.
        EXPECT_TRUE(C_letter::Locked_C);
        EXPECT_EQ(w.where("C piece"), (Vec2{4, -2}));
        EXPECT_TRUE(w.trace.sounds("notmatch", mark).empty());
    }
}

// A drag with few, long moves. The fewer the steps, the further the finger jumps at a time, well
// past the edge of the piece it holds.
struct HurriedDrag {
    int steps;
    bool wait_for_physics;  // or one move a frame, faster than the physics steps
    Vec2 drop;
    bool places;
};

// Without the settling, the lift follows directly on the last move, possibly before a physics step
// has carried the piece to the finger. The drop has to count from the finger's place even so.
void hurry(PieceWorld& w, const HurriedDrag& c) {
    w.down(kHome);
    for (Vec2 p : drag_points(kHome, c.drop, c.steps)) {
        w.move(p);
        if (c.wait_for_physics) w.settle();
    }
    w.up(c.drop);
}

// Both outcomes are covered: a piece that lagged behind would miss its outline in the first cases,
// and would report its miss from the wrong place in the last two.
TEST_F(LetterPieceTest, AHeldPieceFollowsMovesOfAnyLength) {
    const Vec2 miss{0, 3};
    const HurriedDrag cases[] = {
        {1, true, kOutline, true},  {2, true, kOutline, true},  {3, true, kOutline, true},
        {2, false, kOutline, true}, {3, false, kOutline, true}, {2, true, miss, false},
        {3, false, miss, false},
    };
    for (const HurriedDrag& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.steps << " steps to (" << c.drop.x << ", " << c.drop.y << ")"
                     << (c.wait_for_physics ? "" : ", a move a frame"));
        // Most cases here place the piece, and a flag left set would hold it still in the next
        // one.
        piece_testing::clear_lock_flags();
        PieceWorld w(b_scene());
        ASSERT_EQ(w.load_error, "");
        w.frame();
        hurry(w, c);
        EXPECT_EQ(B_letter::B_LOcked, c.places);
        EXPECT_EQ(w.trace.sounds("whenplayermathletter").size(), c.places ? 1u : 0u);
        std::vector<Event> misses = w.trace.sounds("notmatch");
        if (c.places) {
            EXPECT_TRUE(misses.empty());
            EXPECT_EQ(w.find("B piece")->position(), (Vec3{kOutline.x, kOutline.y, 0}));
        } else {
            // The drop test used where the finger had carried the piece.
            ASSERT_EQ(misses.size(), 1u);
            // The miss sound is played where the piece was dropped, which makes its coordinates a
            // reading of the drop test's own position. The margin of 0.05 is wider than in
            // expect_near but far smaller than one move of the finger.
            EXPECT_NEAR(misses[0].fields["x"].get<double>(), c.drop.x, 0.05);
            EXPECT_NEAR(misses[0].fields["y"].get<double>(), c.drop.y, 0.05);
            w.run(0.6);
            expect_at_rest_at_home(w);
        }
    }
}

// The finger passes right over the D piece at (0, 2) while it holds the B. D's own outline is far
// from there, so had the finger picked D up or the lift tested it, there would be a miss sound or
// a changed position.
TEST_F(LetterPieceTest, APieceDraggedAcrossAnotherLeavesItAlone) {
    json scene = b_scene();
    scene.push_back(plain("D outline", {4, -4}));
    scene.push_back(piece("D_lettereyes", "D piece", {0, 2}, "D outline"));  // on the B's way
    PieceWorld w(scene);
    ASSERT_EQ(w.load_error, "");
    w.frame();
    size_t mark = w.trace.mark();
    // carry leaves the finger down at the end, so the positions below are read while the piece is
    // still held.
    w.carry(kHome, kOutline);
    EXPECT_EQ(w.where("D piece"), (Vec2{0, 2}));
    expect_near(w.where("B piece"), kOutline);
    w.up(kOutline);
    w.run(0.6);
    EXPECT_TRUE(B_letter::B_LOcked);
    EXPECT_EQ(w.where("D piece"), (Vec2{0, 2}));
    EXPECT_TRUE(w.trace.sounds("notmatch", mark).empty());
}

TEST_F(LetterPieceTest, PlacementSnapsLocksSparklesOnceAndRemovesTheSlotMarker) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    // Off by 0.5 and -0.3, within reach but not on the outline, so that the place of the drop and
    // the place of the outline can be told apart in the trace.
    const Vec2 drop{4.5f, 1.7f};
    w.carry(kHome, drop);
    // Set after the carry, so the sound of the touch itself stays out of the list.
    size_t mark = w.trace.mark();
    w.up(drop);

    // What the game heard, in order: the sound where the finger left the piece, the sparkles
    // on the outline, then the lock flag.
    std::vector<Event> told;
    // The mark is an index into the trace's events, so everything from it onward happened at or
    // after the lift. Other kinds of event are skipped and the order of the three kept ones is
    // preserved.
    for (size_t i = mark; i < w.trace.events.size(); ++i)
        if (const Event& e = w.trace.events[i];
            e.name == "sound" || e.name == "spawn" || e.name == "flag")
            told.push_back(e);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].name, "sound");
    EXPECT_EQ(told[0].fields["clip"], "whenplayermathletter");
    EXPECT_EQ(told[0].fields["x"], 4.5);
    // 1.7 has no exact binary value, so this equality counts on the trace giving the coordinate as
    // that short decimal.
    EXPECT_EQ(told[0].fields["y"], 1.7);
    EXPECT_EQ(told[1].name, "spawn");
    EXPECT_EQ(told[1].fields["name"], "match effect");
    EXPECT_EQ(told[1].fields["x"], 4);
    EXPECT_EQ(told[1].fields["y"], 2);
    EXPECT_EQ(told[1].fields["z"], 0);
    EXPECT_EQ(told[2].name, "flag");
    EXPECT_EQ(told[2].fields["name"], "B_LOcked");
    EXPECT_EQ(told[2].fields["value"], true);

    EXPECT_EQ(w.find("B piece")->position(), (Vec3{4, 2, 0}));
    // Only the marker of the piece's own class goes; the other one is still found.
    EXPECT_EQ(w.find("whitechoose (2)"), nullptr);
    EXPECT_NE(w.find("whitechoose (3)"), nullptr);

    const double spawned_at = told[1].time;
    const auto effect_id = told[1].fields["id"];
    // Runs a little past the 3 s the sparkles live, so their removal is in the trace.
    w.run(3.1);
    std::vector<Event> gone;
    // Matched by id, because other objects may be destroyed after the same mark and must not be
    // taken for the sparkles.
    for (const Event& e : w.trace.of("destroy", mark))
        if (e.fields["id"] == effect_id) gone.push_back(e);
    ASSERT_EQ(gone.size(), 1u);
    // The lifetime is checked once a frame, so removal may come up to one frame after 3 s but not
    // before; the 1e-6 only absorbs rounding in the sum of frame times.
    EXPECT_GE(gone[0].time, spawned_at + 3 - 1e-6);
    EXPECT_LT(gone[0].time, spawned_at + 3 + w.dt);

    // Placed: touching is silent, the piece stays, and a second drop test does nothing new.
    mark = w.trace.mark();
    // Pulls the placed piece 4 units away from its outline: were it still draggable, it would move
    // and then fail its drop test with a sound.
    w.drag(kOutline, {0, 2});
    w.run(0.6);
    EXPECT_TRUE(w.trace.of("sound", mark).empty());
    EXPECT_TRUE(w.trace.of("spawn", mark).empty());
    EXPECT_EQ(w.find("B piece")->position(), (Vec3{4, 2, 0}));

    // Switching the piece off and on again arms its sounds and sparkles, not the class's flag.
    LetterPiece* b = w.piece("B piece");
    b->set_enabled(false);
    b->set_enabled(true);
    // The flag belongs to the class and not to the piece, so switching one piece off and on does
    // not reset it.
    EXPECT_TRUE(B_letter::B_LOcked);
    mark = w.trace.mark();
    w.down(kOutline);
    EXPECT_EQ(w.trace.sounds("whenplayertouchletter", mark).size(), 1u);
    w.up(kOutline);
    // The piece already lies on its outline, so lifting the finger in place passes the drop test,
    // and the re-armed sound and sparkles come once more.
    EXPECT_EQ(w.trace.sounds("whenplayermathletter", mark).size(), 1u);
    EXPECT_EQ(w.trace.of("spawn", mark).size(), 1u);
    // The flag was already true, so this placement has no change of it to report.
    EXPECT_TRUE(w.trace.of("flag", mark).empty());
    EXPECT_TRUE(B_letter::B_LOcked);
}

// A scene may leave the marker out. Placement must then go through in full, and the empty log
// shows that the absence is not reported as a problem.
TEST_F(LetterPieceTest, PlacementWithoutASlotMarkerStillPlaces) {
    PieceWorld w(json::array(
        {plain("B outline", kOutline), piece("B_letter", "B piece", kHome, "B outline")}));
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.drag(kHome, kOutline);
    EXPECT_TRUE(B_letter::B_LOcked);
    EXPECT_EQ(w.find("B piece")->position(), (Vec3{4, 2, 0}));
    EXPECT_EQ(w.trace.of("spawn").size(), 1u);
    EXPECT_TRUE(w.trace.of("log").empty());
}

TEST_F(LetterPieceTest, APlacedPieceSetsItsFlagAgainAtTheLiftOfATouchOnIt) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.drag(kHome, kOutline);
    ASSERT_TRUE(B_letter::B_LOcked);
    // Moves time on after the placement, so the taps below are touches of their own and not part
    // of the drag.
    w.run(0.1);

    // Someone clears the class's flag; the piece still lies on its outline, so the drop test
    // of a touch that held it sets the flag again. A touch elsewhere leaves it alone.
    for (bool on_piece : {false, true}) {
        // The tap elsewhere goes first: it must leave the flag false. The tap on the piece then
        // shows that the same state does lead to a set flag once the piece was held.
        SCOPED_TRACE(on_piece ? "a tap on the piece" : "a tap elsewhere");
        const Vec2 lift = on_piece ? kOutline : kEmpty;
        B_letter::B_LOcked = false;
        // Lets a frame pass before the mark, so that anything the clearing puts in the trace lies
        // ahead of it and the tap elsewhere can ask for no flag events at all.
        w.frame();
        const size_t mark = w.trace.mark();
        w.down(lift);
        EXPECT_FALSE(B_letter::B_LOcked) << "set by the lift, not the touch";
        w.up(lift);
        EXPECT_EQ(B_letter::B_LOcked, on_piece);
        std::vector<Event> flags = w.trace.of("flag", mark);
        if (on_piece) {
            ASSERT_FALSE(flags.empty());
            EXPECT_EQ(flags.back().fields["name"], "B_LOcked");
            EXPECT_EQ(flags.back().fields["value"], true);
        } else {
            EXPECT_TRUE(flags.empty());
        }
        // No sound nor sparkles: the match sound and the sparkles came once, with the first
        // placement.
        EXPECT_TRUE(w.trace.of("sound", mark).empty());
        EXPECT_TRUE(w.trace.of("spawn", mark).empty());
        EXPECT_EQ(w.find("B piece")->position(), (Vec3{kOutline.x, kOutline.y, 0}));
    }
}

// Follows one failed drop through its whole course: the miss sound at the lift, half a second
// under the spring, then an exact rest at home that lasts.
TEST_F(LetterPieceTest, FailedDropSpringsBackAndEndsExactlyHome) {
    // An off-centre spring turns the piece on its way back.
    PieceWorld w(b_scene(kHome, {{"anchor", {0.6, 0.8}}}));
    ASSERT_EQ(w.load_error, "");
    w.frame();
    const Vec2 drop{0, 3};
    w.carry(kHome, drop);
    size_t mark = w.trace.mark();
    w.up(drop);
    const double dropped_at = w.engine.time();
    std::vector<Event> misses = w.trace.sounds("notmatch", mark);
    ASSERT_EQ(misses.size(), 1u);
    EXPECT_EQ(misses[0].fields["x"], 0);
    EXPECT_EQ(misses[0].fields["y"], 3);
    EXPECT_FALSE(B_letter::B_LOcked);

    float most_turned = 0;
    // Runs a frame only if it would end before the 0.5 s are up, so each check inside the loop
    // falls in the middle of the spring-back. The 1e-9 keeps rounding from letting in the frame
    // that ends it.
    while (w.engine.time() + w.dt < dropped_at + 0.5 - 1e-9) {
        w.frame();
        SceneObject& b = *w.find("B piece");
        // During the flight the body must be dynamic and the spring on; a kinematic body would not
        // answer to the spring at all.
        EXPECT_FALSE(b.get<Body>()->is_kinematic());
        EXPECT_TRUE(b.get<SpringJoint>()->spring_enabled());
        most_turned = std::max(most_turned, std::abs(b.rotation().z));
    }
    // Makes sure the piece really turned. Without that, the check for zero rotation at home would
    // pass even if nothing ever set the piece upright.
    ASSERT_GT(most_turned, 0.5f) << "the fixture's spring should turn the piece";
    EXPECT_NE(w.where("B piece"), kHome);

    w.run_until(dropped_at + 0.5);
    // Lets the physics catch up with the change made at 0.5 s before the position is read.
    w.settle();
    expect_at_rest_at_home(w);
    // Another second shows that no leftover speed or spring carries the piece away from home
    // again.
    w.run(1);
    expect_at_rest_at_home(w);
    EXPECT_EQ(w.trace.sounds("notmatch", mark).size(), 1u);
}

// The first spring-back is due to end about 0.3 s into the second, since the piece is caught 0.2 s
// after its first drop. Whatever that earlier end does, the piece must be exactly home half a
// second after the second drop.
TEST_F(LetterPieceTest, OverlappingSpringBacksEndExactlyHome) {
    PieceWorld w(b_scene(kHome, {{"anchor", {0.6, 0.8}}}));
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.drag(kHome, {0, 3});
    w.run(0.2);
    // Catch it on its way back and let go at once: a second failed drop.
    Vec2 caught = w.where("B piece");
    w.down(caught);
    w.up(caught);
    const double second_drop = w.engine.time();
    EXPECT_EQ(w.trace.sounds("notmatch").size(), 2u);

    // Counted from the second drop, not the first.
    w.run_until(second_drop + 0.5);
    w.settle();
    expect_at_rest_at_home(w);
    w.run(1);
    expect_at_rest_at_home(w);
}

// The end of a spring-back falls due while the finger holds the piece again. It may turn the piece
// upright and switch the spring off, but it must not pull it home out of the finger's hold.
TEST_F(LetterPieceTest, TouchDuringSpringBackKeepsThePieceUnderTheFinger) {
    // An off-centre spring turns the piece on its way back.
    PieceWorld w(b_scene(kHome, {{"anchor", {0.6, 0.8}}}));
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.drag(kHome, {0, 2});
    const double dropped_at = w.engine.time();
    w.run(0.1);

    Vec2 finger = w.where("B piece");
    w.down(finger);
    // Set after the first miss, so the check at the end of the test looks only at the second
    // touch.
    const size_t mark = w.trace.mark();
    int followed = 0;
    // Keeps the finger moving from 0.1 s to 0.8 s after the drop, so the end due at 0.5 s falls in
    // the middle and its effect on the position would be caught at the next step.
    while (w.engine.time() < dropped_at + 0.8) {
        finger = finger + Vec2{0, -0.1f};
        w.move(finger);
        w.settle();
        expect_near(w.where("B piece"), finger);
        ++followed;
    }
    // Shows that the loop went round often enough to have followed the piece on both sides of that
    // moment.
    EXPECT_GT(followed, 15);
    SceneObject& b = *w.find("B piece");
    EXPECT_EQ(b.rotation(), (Vec3{0, 0, 0})) << "the spring-back's end still sets it upright";
    EXPECT_TRUE(b.get<Body>()->is_kinematic());
    EXPECT_FALSE(b.get<SpringJoint>()->spring_enabled());

    // Still held: carried onto the outline, it is placed there.
    w.carry(finger, kOutline);
    w.up(kOutline);
    EXPECT_TRUE(B_letter::B_LOcked);
    // By now the spring-back's end has passed, so nothing is left that could take the placed piece
    // off its outline.
    w.run(1);
    EXPECT_EQ(w.find("B piece")->position(), (Vec3{kOutline.x, kOutline.y, 0}));
    EXPECT_TRUE(w.trace.sounds("notmatch", mark).empty());
}

// A spring-back that was already under way when the piece got placed still ends by putting the
// piece home; the lock flag stays set.
TEST_F(LetterPieceTest, SpringBackUnderWayWhenThePieceIsCaughtAndPlacedStillEndsAtHome) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    // 1.1 to the right, just beyond the reach of 1, so the drop fails while the piece stays close
    // enough to be caught and carried back in a fraction of a second.
    const Vec2 near_miss = kOutline + Vec2{1.1f, 0};
    w.drag(kHome, near_miss);
    ASSERT_EQ(w.trace.sounds("notmatch").size(), 1u);
    const double dropped_at = w.engine.time();

    Vec2 caught = w.where("B piece");
    w.carry(caught, kOutline);
    // The carry takes game time too. If it ran past 0.5 s, the spring-back would be over before
    // the placement and the test would show something else.
    ASSERT_LT(w.engine.time(), dropped_at + 0.5) << "caught too late to test anything";
    w.up(kOutline);
    ASSERT_TRUE(B_letter::B_LOcked);
    ASSERT_EQ(w.where("B piece"), kOutline);
    w.run(1);
    SceneObject& b = *w.find("B piece");
    EXPECT_EQ(b.position(), (Vec3{kHome.x, kHome.y, 0}));
    EXPECT_TRUE(B_letter::B_LOcked);
    EXPECT_TRUE(b.get<Body>()->is_kinematic());
    EXPECT_FALSE(b.get<SpringJoint>()->spring_enabled());
}

// Dropped at (5.1, 2), the piece is pulled left towards (-4, 2) and so passes through the stretch
// from x = 3 to x = 5 where a drop test would succeed. Each tap at the empty spot ends in a lift,
// and none of these lifts may run that test for a piece nobody holds.
TEST_F(LetterPieceTest, TapsElsewhereWhileThePieceFliesBackThroughItsOutlineLeaveItUnplaced) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.drag(kHome, kOutline + Vec2{1.1f, 0});
    const double dropped_at = w.engine.time();
    // The spring pulls the piece across its outline while taps land elsewhere.
    bool crossed = false;
    // Stops at 0.4 s, so all the taps land before the spring-back ends at 0.5 s.
    while (w.engine.time() < dropped_at + 0.4) {
        w.tap(kEmpty);
        // Once true it stays true; a single moment within reach is enough to make the test
        // meaningful.
        crossed = crossed || LetterPiece::within_drop_tolerance(w.where("B piece"), kOutline);
    }
    ASSERT_TRUE(crossed) << "the piece never came within reach of its outline";
    EXPECT_FALSE(B_letter::B_LOcked);
    EXPECT_TRUE(w.trace.sounds("whenplayermathletter").empty());
    EXPECT_EQ(w.trace.sounds("notmatch").size(), 1u);
    w.run(1);
    SceneObject& b = *w.find("B piece");
    EXPECT_EQ(b.position(), (Vec3{kHome.x, kHome.y, 0}));
    EXPECT_TRUE(b.get<Body>()->is_kinematic());
}

// Whether a finger holds a piece is settled by the touch, not by asking at each move if the finger
// is still over the collider.
TEST_F(LetterPieceTest, FingerThatOutrunsThePieceStillCarriesIt) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.down(kHome);
    const Vec2 near = kHome + Vec2{0.2f, 0};
    w.move(near);
    w.settle();
    expect_near(w.where("B piece"), near);

    // 1.5 units in one frame: the finger is off the collider before the piece gets there.
    w.move(near + Vec2{1.5f, 0});
    w.settle();
    expect_near(w.where("B piece"), near + Vec2{1.5f, 0});
    // One more short move shows that the hold outlasted the long jump, and not just that the piece
    // reached the point it was already heading for.
    w.move(near + Vec2{1.7f, 0});
    w.settle();
    expect_near(w.where("B piece"), near + Vec2{1.7f, 0});
}

// A cancelled touch is not a drop: it runs no drop test, so there is neither a match nor a miss,
// and no spring-back starts. The wait of 1 s is longer than a spring-back and would reveal one.
TEST_F(LetterPieceTest, CancelledTouchLeavesThePieceWhereItIsSilently) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    const Vec2 there{-2, 2};
    w.carry(kHome, there);
    size_t mark = w.trace.mark();
    w.cancel();
    w.run(1);
    EXPECT_EQ(w.where("B piece"), there);
    EXPECT_TRUE(w.trace.of("sound", mark).empty());
    EXPECT_TRUE(w.find("B piece")->get<Body>()->is_kinematic());
    EXPECT_FALSE(w.find("B piece")->get<SpringJoint>()->spring_enabled());
}

// At (1, 2) the piece is 3 units from its outline, so a drop test wrongly run by the next touch
// would be heard as a miss, and a hold wrongly kept would show as movement.
TEST_F(LetterPieceTest, ACancelledTouchLetsGoOfThePiece) {
    for (int steps : {2, 3}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        piece_testing::clear_lock_flags();
        PieceWorld w(b_scene());
        ASSERT_EQ(w.load_error, "");
        w.frame();
        const Vec2 there{1, 2};
        w.carry(kHome, there, steps);
        expect_near(w.where("B piece"), there);
        const size_t mark = w.trace.mark();
        w.cancel();
        // The next touch, elsewhere, neither moves it nor runs its drop test.
        w.down(kEmpty);
        w.move(kEmpty + Vec2{1, 0});
        w.settle();
        w.up(kEmpty + Vec2{1, 0});
        w.run(1);
        expect_near(w.where("B piece"), there);
        EXPECT_TRUE(w.trace.of("sound", mark).empty());
        EXPECT_FALSE(B_letter::B_LOcked);
    }
}

// The second finger presses the very piece the first one holds, moves a unit away and lifts.
// Neither its moves nor its lift may reach the piece.
TEST_F(LetterPieceTest, SecondFingerIsIgnored) {
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.down(kHome, 0);
    size_t mark = w.trace.mark();
    w.down(kHome, 1);
    for (int i = 1; i <= 5; ++i) {
        w.move(kHome + Vec2{0.2f * static_cast<float>(i), 0}, 1);
        w.settle();
    }
    w.up(kHome + Vec2{1, 0}, 1);
    w.run(0.2);
    EXPECT_EQ(w.where("B piece"), kHome);
    EXPECT_TRUE(w.trace.of("sound", mark).empty());

    // The first finger still counts: it holds the piece.
    w.up(kHome, 0);
    // Home is 8 units from the outline, so letting go there without having moved is a failed drop
    // like any other and gives one miss sound.
    EXPECT_EQ(w.trace.sounds("notmatch", mark).size(), 1u);
}

// What blocks a second finger is a piece already being held, not merely a finger already being
// down. The thumb comes first but holds nothing, so the other finger is free to take the piece.
TEST_F(LetterPieceTest, AThumbRestingElsewhereLeavesTheDragToTheOtherFinger) {
    struct Case {
        const char* what;
        Vec2 drop;
        bool thumb_lifts_midway;
        bool places;
    };
    const Case cases[] = {
        {"dropped on the outline", kOutline, false, true},
        {"dropped short of it", {1, 2}, false, false},
        {"the thumb lifts while the piece is carried", kOutline, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        piece_testing::clear_lock_flags();
        PieceWorld w(b_scene());
        ASSERT_EQ(w.load_error, "");
        w.frame();
        w.down(kEmpty, 0);  // the thumb, first down and still there
        size_t mark = w.trace.mark();
        w.down(kHome, 1);
        EXPECT_EQ(w.trace.sounds("whenplayertouchletter", mark).size(), 1u);
        // Halfway to the outline is (0, 2). The way is split in two so that the thumb can lift in
        // the middle of the drag.
        Vec2 half_way = kHome + (c.drop - kHome) * 0.5f;
        drag_finger(
            kHome, half_way, std::nullopt, [&](Vec2 p) { w.move(p, 1); }, [&] { w.settle(); });
        if (c.thumb_lifts_midway) w.up(kEmpty, 0);
        EXPECT_TRUE(w.trace.sounds("notmatch", mark).empty()) << "the thumb's lift drops nothing";
        drag_finger(
            half_way, c.drop, std::nullopt, [&](Vec2 p) { w.move(p, 1); }, [&] { w.settle(); });
        expect_near(w.where("B piece"), c.drop);
        w.up(c.drop, 1);
        EXPECT_EQ(B_letter::B_LOcked, c.places);
        // Dropped at (1, 2), the piece is 3 units short of the outline, so it misses once and
        // springs back.
        EXPECT_EQ(w.trace.sounds("notmatch", mark).size(), c.places ? 0u : 1u);
        w.run(0.6);
        if (!c.places) expect_at_rest_at_home(w);
    }
}

// Here each finger has a piece of its own under it, and still only the first may take one. The
// second finger's touch, moves and lift must all pass without effect on the D piece.
TEST_F(LetterPieceTest, TwoFingersNeverHoldTwoPieces) {
    json scene = b_scene();
    scene.push_back(plain("D outline", {4, -4}));
    scene.push_back(piece("D_lettereyes", "D piece", {-4, -2}, "D outline"));
    PieceWorld w(scene);
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.down(kHome, 0);
    // Set after the first touch, so a touch sound found later could only come from the second
    // finger.
    size_t mark = w.trace.mark();
    w.down({-4, -2}, 1);
    for (int i = 1; i <= 5; ++i) {
        // Both fingers move 0.2 a step, 1 unit in all, so a D piece that had been taken would end
        // visibly away from its start.
        w.move(kHome + Vec2{0.2f * static_cast<float>(i), 0}, 0);
        w.move(Vec2{-4, -2} + Vec2{0.2f * static_cast<float>(i), 0}, 1);
        w.settle();
    }
    expect_near(w.where("B piece"), kHome + Vec2{1, 0});
    EXPECT_EQ(w.where("D piece"), (Vec2{-4, -2})) << "the second finger took a second piece";
    EXPECT_TRUE(w.trace.sounds("whenplayertouchletter", mark).empty());
    w.up({-3, -2}, 1);
    EXPECT_TRUE(w.trace.sounds("notmatch", mark).empty()) << "a finger that held nothing dropped";

    // Once the first finger lets go, a new touch takes the other piece.
    w.up(kHome + Vec2{1, 0}, 0);
    // The B was let go at (-3, 2), far from its outline, so this waits for it to spring back
    // before the next touch.
    w.run(0.6);
    w.down({-4, -2}, 2);
    drag_finger(
        {-4, -2}, {4, -4}, std::nullopt, [&](Vec2 p) { w.move(p, 2); }, [&] { w.settle(); });
    w.up({4, -4}, 2);
    EXPECT_TRUE(D_lettereyes::Locked_D);
}

// Both pieces are of the B class and so share one B_LOcked. Placing either one holds the other
// where it is, and it is tried both ways round so that neither the order in the scene nor the name
// decides it.
TEST_F(LetterPieceTest, PiecesOfOneClassShareTheLockFlag) {
    json scene = b_scene();
    scene.push_back(plain("B outline 2", {4, -2}));
    scene.push_back(piece("B_letter", "B piece 2", {-4, -2}, "B outline 2"));
    {
        // Placing the second piece holds the first one still.
        PieceWorld w(scene);
        ASSERT_EQ(w.load_error, "");
        w.frame();
        w.drag({-4, -2}, {4, -2});
        ASSERT_TRUE(B_letter::B_LOcked);
        EXPECT_EQ(w.where("B piece 2"), (Vec2{4, -2}));
        w.run(0.6);
        ASSERT_EQ(w.where("B piece"), kHome);
        // Only the finger moves this unit; the piece was never placed itself, yet the set flag
        // keeps it from following.
        w.carry(kHome, kHome + Vec2{1, 0});
        EXPECT_EQ(w.where("B piece"), kHome);
    }
    // The block above has ended its world by now, but the static flag is still set and would hold
    // both pieces in the next one.
    piece_testing::clear_lock_flags();
    // And placing the first holds the second.
    PieceWorld w(scene);
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.drag(kHome, kOutline);
    ASSERT_TRUE(B_letter::B_LOcked);
    w.run(0.6);
    ASSERT_EQ(w.where("B piece 2"), (Vec2{-4, -2}));
    w.carry({-4, -2}, {-3, -2});
    EXPECT_EQ(w.where("B piece 2"), (Vec2{-4, -2}));
}

// The flag is set before the scene is loaded: neither loading nor the first frame resets it, so
// whoever starts a new round has to clear it.
TEST_F(LetterPieceTest, FlagStillSetMakesANewPieceUndraggable) {
    B_letter::B_LOcked = true;
    PieceWorld w(b_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    w.carry(kHome, kHome + Vec2{1, 0});
    EXPECT_EQ(w.where("B piece"), kHome);
}

// The A piece starts like the others but plays its sound 0.3 s later. Removing it at 0.2 s,
// between its start and the sound, shows that the delayed sound does not outlive the piece.
TEST_F(LetterPieceTest, StartSoundComesAtOnceAndForTheAPiece300msLateUnlessItIsGone) {
    for (bool remove_a_early : {false, true}) {
        SCOPED_TRACE(remove_a_early ? "A removed at 0.2 s" : "A kept");
        json scene = b_scene();
        scene.push_back(plain("A outline", {4, 4}));
        scene.push_back(piece("Aletter", "A piece", {-6, 4}, "A outline"));
        PieceWorld w(scene);
        ASSERT_EQ(w.load_error, "");
        w.frame();
        // Read after the first frame, which makes it the time stamp the start sounds of that frame
        // carry.
        const double started_at = w.engine.time();
        if (remove_a_early) {
            w.run(0.2);
            w.engine.destroy(w.find("A piece"));
        }
        w.run(1);
        std::vector<Event> b_start, a_start;
        // Both pieces play the same clip, so they are told apart by place: the A piece stands at x
        // = -6, the B piece at x = -4.
        for (const Event& e : w.trace.sounds("levelstart"))
            (e.fields["x"] == -6 ? a_start : b_start).push_back(e);
        ASSERT_EQ(b_start.size(), 1u);
        EXPECT_EQ(b_start[0].time, started_at);
        if (remove_a_early) {
            EXPECT_TRUE(a_start.empty());
        } else {
            ASSERT_EQ(a_start.size(), 1u);
            // The delay ends in the first frame at or after 0.3 s, so the sound may come up to one
            // frame late; the 1e-9 allows for rounding.
            EXPECT_GE(a_start[0].time, started_at + 0.3 - 1e-9);
            EXPECT_LT(a_start[0].time, started_at + 0.3 + w.dt);
        }
    }
}

// One letter class as the code has it. The pointer leads to the class's static flag, so it stays
// valid for the whole run and reads the current value, not a copy.
struct LetterCase {
    const char* type;
    bool* flag;
    const char* flag_name;
};

// The macro table expands to one entry per class it lists, with the class and flag names turned
// into strings by the preprocessor, so name and pointer cannot drift apart. Aletter is added by
// hand in front of it. The marker column is left unused here; the tests check it by its effect.
std::vector<LetterCase> every_letter_class() {
    return {{"Aletter", &Aletter::Locked_A, "Locked_A"},
#define ZIBBLE_LETTER_CASE(Class, Flag, Marker) {#Class, &Class::Flag, #Flag},
            ZIBBLE_LETTER_CLASSES(ZIBBLE_LETTER_CASE)
#undef ZIBBLE_LETTER_CASE
    };
}

// A bool adds as 0 or 1, so the sum is the number of classes locked at the moment. After one
// placement it must be 1.
int flags_set() {
    int set = 0;
    for (const LetterCase& c : every_letter_class()) set += *c.flag;
    return set;
}

/// What the game's design gives each letter class: the lock flag it sets when placed and the
/// slot marker it removes. Typed out here so that a slip in the code's own table shows.
struct DesignedClass {
    const char* type;
    const char* flag_name;
    const char* marker;
};

// Each class has a flag of its own, but only four markers are shared among all of them: B_letter
// and E_letter, for instance, both remove "whitechoose (2)". The uneven spellings, such as
// "LOcked_E", "Locked_f" or "Z__letter", are compared letter for letter and must stay as they are.
const std::vector<DesignedClass> kDesignedClasses{
    {"Aletter", "Locked_A", "whitechoose (4)"},  {"B_letter", "B_LOcked", "whitechoose (2)"},
    {"C_letter", "Locked_C", "whitechoose (3)"}, {"D_lettereyes", "Locked_D", "whitechoose (1)"},
    {"E_letter", "LOcked_E", "whitechoose (2)"}, {"F_letter", "Locked_f", "whitechoose (3)"},
    {"G_letter", "LOcked_G", "whitechoose (1)"}, {"H_letter", "Locked_H", "whitechoose (4)"},
    {"I_letter", "I_Locked", "whitechoose (2)"}, {"J_letter", "J_Locked", "whitechoose (3)"},
    {"K_letter", "K_Locked", "whitechoose (2)"}, {"L_letter", "Locked_L", "whitechoose (3)"},
    {"M_letter", "Locked_M", "whitechoose (4)"}, {"N_letter", "Locked_N", "whitechoose (1)"},
    {"O_letter", "Locked_o", "whitechoose (1)"}, {"P_letter", "Locked_P", "whitechoose (3)"},
    {"Q_letter", "Locked_Q", "whitechoose (2)"}, {"R_letter", "R_Locked", "whitechoose (1)"},
    {"S_letter", "S_Locked", "whitechoose (2)"}, {"T_letter", "Locked_T", "whitechoose (4)"},
    {"U_letter", "U_Locked", "whitechoose (1)"}, {"V_letter", "V_Locked", "whitechoose (3)"},
    {"W_letter", "W_Locked", "whitechoose (1)"}, {"X_letter", "X_Locked", "whitechoose (4)"},
    {"Y_letter", "Locked_Y", "whitechoose (4)"}, {"Z__letter", "Z_locked", "whitechoose (2)"},
};

// Comparing whole sets fails in both directions, for a designed class the code lacks and for one
// the design does not know.
TEST_F(LetterPieceTest, TheCodesClassTableHoldsTheDesignedClassesAndNoOthers) {
    std::set<std::string> designed, coded;
    for (const DesignedClass& d : kDesignedClasses) designed.insert(d.type);
    for (const LetterCase& c : every_letter_class()) {
        coded.insert(c.type);
        // Scenes refer to components by these names, so a class that is in the table but not
        // registered could not be used in one.
        EXPECT_NE(component_registry().find(c.type), nullptr) << c.type << " is not registered";
    }
    EXPECT_EQ(coded, designed);
}

// Goes by the designed list and looks up the code's entry for each class, so the marker and flag
// that are expected never come from the table under test.
TEST_F(LetterPieceTest, EveryClassLocksItsOwnFlagAndRemovesItsOwnMarker) {
    const std::vector<std::string> markers = {"whitechoose (1)", "whitechoose (2)",
                                              "whitechoose (3)", "whitechoose (4)"};
    const std::vector<LetterCase> in_code = every_letter_class();
    for (const DesignedClass& d : kDesignedClasses) {
        SCOPED_TRACE(d.type);
        // Made a std::string on one side, since comparing two char pointers would compare
        // addresses and not text.
        const auto coded = std::find_if(in_code.begin(), in_code.end(), [&](const LetterCase& c) {
            return c.type == std::string(d.type);
        });
        ASSERT_NE(coded, in_code.end()) << "the code has no such class";
        const LetterCase c = *coded;
        piece_testing::clear_lock_flags();
        json scene =
            json::array({plain("outline", kOutline), piece(c.type, "piece", kHome, "outline")});
        // All four markers stand at x = 6, at heights -3, -1, 1 and 3, and none of them under the
        // outline. The right one can therefore only be found by its name, not by its place.
        for (size_t i = 0; i < markers.size(); ++i)
            scene.push_back(plain(markers[i], {6, -3 + 2 * static_cast<float>(i)}, 1));
        PieceWorld w(scene);
        ASSERT_EQ(w.load_error, "");
        w.frame();
        w.drag(kHome, kOutline);

        EXPECT_TRUE(*c.flag);
        // Together with the check before it, this shows that the class set its own flag and no
        // other.
        EXPECT_EQ(flags_set(), 1);
        std::vector<Event> flags = w.trace.of("flag");
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0].fields["name"], d.flag_name);
        EXPECT_EQ(flags[0].fields["name"], c.flag_name);
        // For each marker, being gone must agree with being the designed one, so both a wrong
        // removal and a left-over marker fail.
        for (const std::string& marker : markers)
            EXPECT_EQ(w.find(marker) == nullptr, marker == d.marker) << marker;
        // Only the A piece keeps its spring on after being dragged home.
        w.settle();
        EXPECT_EQ(w.find("piece")->get<SpringJoint>()->spring_enabled(),
                  std::string(c.type) == "Aletter");
    }
    piece_testing::clear_lock_flags();
}

// The counterpart to the spring check after a real drag: here the piece starts half a unit off its
// outline on both axes and a plain tap places it. With no drag in between, even the A piece must
// end with its spring off.
TEST_F(LetterPieceTest, PlacementWithoutADragLeavesTheSpringOff) {
    for (const char* type : {"Aletter", "B_letter"}) {
        SCOPED_TRACE(type);
        piece_testing::clear_lock_flags();
        PieceWorld w(json::array({plain("outline", kOutline),
                                  piece(type, "piece", kOutline + Vec2{0.5f, 0.5f}, "outline")}));
        ASSERT_EQ(w.load_error, "");
        w.frame();
        w.tap(kOutline + Vec2{0.5f, 0.5f});
        w.settle();
        EXPECT_EQ(w.where("piece"), kOutline);
        EXPECT_EQ(flags_set(), 1);
        EXPECT_FALSE(w.find("piece")->get<SpringJoint>()->spring_enabled());
    }
}

// Placement finds the marker by name alone, so a marker standing somewhere else in the scene would
// still be removed. This checks the scene data itself, with an engine and no simulated play.
TEST_F(LetterPieceTest, PlaygroundSlotMarkersSitUnderTheirOutlines) {
    Engine engine;
    ASSERT_EQ(
        engine.load_scene_file(std::string(ZIBBLE_ASSET_DIR) + "/scenes/piece playground.json"),
        "");
    int pieces = 0;
    // Objects without a LetterPiece give null and are passed over.
    for (const auto& object : engine.objects())
        if (auto* p = object->get<LetterPiece>()) {
            SCOPED_TRACE(object->name());
            ++pieces;
            SceneObject* marker = engine.find_active(p->letter_class().slot_marker);
            ASSERT_NE(marker, nullptr);
            // Stops this test if the piece has no outline set, because the next check dereferences
            // it.
            ASSERT_TRUE(p->A_whiteLetter);
            EXPECT_EQ(marker->position().xy(), p->A_whiteLetter->position().xy());
        }
    // Without this, a scene that held no pieces would pass without having checked anything.
    EXPECT_GT(pieces, 0);
}

/// Runs the game headless on the playground with `script`; returns the trace lines.
std::vector<json> run_headless(const std::string& script, int& exit_code) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's script.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("zibble-place-" + std::to_string(::getpid()) + ".txt");
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before the game reads it.
    std::ofstream(file) << script;
    // Script and trace both go through standard streams: the script file is redirected to stdin
    // and the trace comes back through the pipe. stderr is dropped. The paths stand in single
    // quotes, which allows spaces but not a single quote inside them.
    std::string command = std::string("'") + ZIBBLE_BINARY +
                          "' --headless --scene 'piece playground' --script - --trace - < '" +
                          file.string() + "' 2>/dev/null";
    std::vector<json> lines;
    FILE* out = ::popen(command.c_str(), "r");
    // If no shell could be started there is no status to read, so -1 tells the caller, who expects
    // 0, that the run failed.
    if (!out) {
        exit_code = -1;
        return lines;
    }
    std::string line;
    // Held in an int so that EOF stays distinct from each byte value.
    for (int ch; (ch = std::fgetc(out)) != EOF;) {
        if (ch != '\n') {
            line += static_cast<char>(ch);
            continue;
        }
        // A line is parsed only when its newline arrives, and text that is not JSON makes the
        // parser throw, which fails the test.
        lines.push_back(json::parse(line));
        line.clear();
    }
    // Waits for the game to end. The value is the wait status and not the bare exit code, so only
    // a comparison with 0 is meaningful.
    exit_code = ::pclose(out);
    std::filesystem::remove(file);
    return lines;
}

// Keeps the order of the trace, which the checks on flags and dumps depend on. Each line must have
// an "ev" field, since a const json cannot add one on lookup.
std::vector<json> lines_of(const std::vector<json>& lines, const std::string& ev) {
    std::vector<json> out;
    for (const json& l : lines)
        if (l["ev"] == ev) out.push_back(l);
    return out;
}

// A plain TEST, without the fixture: the game runs in a process of its own, so the flags of this
// one are neither read nor set.
TEST(LetterPieceHarness, PlaceCommandPlacesPlaygroundPieces) {
    int exit_code = 0;
    // Each wait of 0.6 s is longer than a spring-back, so a piece has come to rest before it is
    // dumped or the next one is placed.
    std::vector<json> lines = run_headless(
        "wait 0.5\n"
        "place Aletter\n"
        "wait 0.6\n"
        "dump \"A piece\"\n"
        "place B_letter 0.9 -0.9\n"  // off on both axes, but within reach
        "wait 0.6\n"
        "place C_letter 1.5 0\n"  // too far right: springs back
        "wait 0.6\n"
        "dump \"B piece\"\n"
        "dump \"C piece\"\n",
        exit_code);
    ASSERT_EQ(exit_code, 0);

    std::vector<json> flags = lines_of(lines, "flag");
    std::vector<std::string> flag_names;
    // Only flags being set are kept, so the list names the classes in the order they were placed.
    // C must not appear in it.
    for (const json& f : flags)
        if (f["value"] == true) flag_names.push_back(f["name"]);
    EXPECT_EQ(flag_names, (std::vector<std::string>{"Locked_A", "B_LOcked"}));

    // Sparkles on the A and B outlines, and those of the playground's PF_A once the A is in.
    std::set<std::pair<double, double>> sparkles;
    for (const json& spawn : lines_of(lines, "spawn")) sparkles.emplace(spawn["x"], spawn["y"]);
    EXPECT_EQ(sparkles, (std::set<std::pair<double, double>>{{4, 3.6}, {7.2, 3.6}, {4, 1.2}}));
    // The set would hide a second spawn at the same spot, so the number of events is checked as
    // well.
    EXPECT_EQ(lines_of(lines, "spawn").size(), 3u);

    std::vector<json> dumps = lines_of(lines, "dump");
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(dumps[0]["name"], "A piece");
    EXPECT_EQ(dumps[0]["x"], 4.0);
    EXPECT_EQ(dumps[0]["y"], 3.6);
    EXPECT_EQ(dumps[0]["z"], 0);
    // Placed 0.9 off on both axes, the B still ends exactly on its outline at (4, 1.2).
    EXPECT_EQ(dumps[1]["x"], 4.0);
    EXPECT_EQ(dumps[1]["y"], 1.2);
    // The C piece was let go out of reach, so this is its home and not its outline.
    EXPECT_EQ(dumps[2]["x"], -6.0);
    EXPECT_EQ(dumps[2]["y"], -1.2);

    // Only the dragged piece runs its drop test; only C is dropped off its outline.
    int matches = 0, misses = 0;
    for (const json& s : lines_of(lines, "sound")) {
        matches += s["clip"] == "whenplayermathletter";
        if (s["clip"] == "notmatch") {
            ++misses;
            // The C was dropped 1.5 to the right of its outline at x = 4, hence 5.5. The sound
            // marks the drop, not the home it returns to.
            EXPECT_EQ(s["x"], 5.5);
            EXPECT_EQ(s["y"], -1.2);
        }
    }
    // One match each for A and B. A third would mean that a lift had also tested a piece that was
    // not being dragged.
    EXPECT_EQ(matches, 2);
    EXPECT_EQ(misses, 1);
}

}  // namespace
}  // namespace zibble
