// Level flow: the reveal chain, the win sequence and its once-per-level effects, the fades,
// routing to the next level, leaving a level early, and lookups that find nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "level_world.h"
#include "levels/level_controllers.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using level_testing::ControllerCase;
using level_testing::kControllers;
using level_testing::kOutsideIndex;
using level_testing::level_scene;
using level_testing::LevelParts;
using level_testing::LevelWorld;
using level_testing::scene_names;
using piece_testing::Event;
using piece_testing::json;

// Returns null when no object of that name exists, which the routing tests use as the sign that
// the level has been left. Helpers that dereference the result at once need a level to be open.
LevelController* controller_of(LevelWorld& w) {
    SceneObject* object = w.find("level controller");
    return object ? object->get<LevelController>() : nullptr;
}

// Names from the "spawn" events recorded since the mark `from`, in trace order, so back() is the
// latest spawn. The default of 0 reads the whole trace, including levels opened earlier in the
// same world.
std::vector<std::string> spawned(const LevelWorld& w, size_t from = 0) {
    std::vector<std::string> names;
    for (const Event& e : w.trace.of("spawn", from)) names.push_back(e.fields["name"]);
    return names;
}

size_t count_of(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

/// Sets the lock flags of the first `placed` positions, as placements of their pieces would.
void place_first(LevelController& controller, int placed) {
    // lock_flags holds pointers to the static flags of the letter classes, such as
    // Aletter::Locked_A, so a write here outlives the controller unless something clears it.
    // Nothing checks the bound: `placed` must not exceed the number of flags. Calling it again
    // with a larger count keeps the earlier flags set.
    for (int i = 0; i < placed; ++i) *controller.kind().lock_flags[static_cast<size_t>(i)] = true;
}

bool any_lock_flag(const LevelController& controller) {
    // Reads the flags through the same pointers place_first writes, so it reports the state of the
    // letter classes themselves and not a copy kept by the controller.
    const LevelKind& kind = controller.kind();
    return std::any_of(kind.lock_flags.begin(), kind.lock_flags.end(), [](bool* f) { return *f; });
}

// Declared ahead because complete() calls it before its definition below.
size_t complete_open_level(LevelWorld& w, double seconds, const std::vector<double>& frame_times);

/// Opens the level at `index`, places all four letters and runs `seconds` with the frame times
/// given (repeated). Returns the trace mark taken at completion.
size_t complete(LevelWorld& w, int index, double seconds, const std::vector<double>& frame_times) {
    // The level is opened before the mark is taken, so what opening it spawns or logs does not
    // count as part of the completion.
    w.open(index);
    return complete_open_level(w, seconds, frame_times);
}

/// The same for the level open now.
size_t complete_open_level(LevelWorld& w, double seconds, const std::vector<double>& frame_times) {
    // All four flags go up before any frame runs, so the reveals of the remaining pieces and the
    // win both happen after the mark. Tests that count spawns after it therefore pick names out
    // with count_of. A level must be open, since the controller is not checked for null.
    place_first(*controller_of(w), 4);
    size_t mark = w.trace.mark();
    size_t step = 0;
    // The loop is bounded by engine time and not by a frame count, so different frame rates cover
    // the same span, overshooting by less than one frame. `end` is fixed once, before the first
    // step.
    for (double end = w.engine.time() + seconds; w.engine.time() < end; ++step) {
        // Cycles through the list: with five frame times, step 5 uses entry 0 again. The list must
        // not be empty, or the remainder divides by zero. The last value stays in w.dt after the
        // call.
        w.dt = frame_times[step % frame_times.size()];
        w.frame();
    }
    return mark;
}

// Names of the scenes switched to since the mark, in order. Comparing the whole vector checks the
// target and the number of switches together.
std::vector<std::string> scenes_after(const LevelWorld& w, size_t mark) {
    std::vector<std::string> names;
    for (const Event& e : w.trace.of("scene", mark)) names.push_back(e.fields["name"]);
    return names;
}

// Keeps the text of log entries whose level is "error" and drops the others, so ordinary log lines
// cannot upset the counts.
std::vector<std::string> errors_after(const LevelWorld& w, size_t mark) {
    std::vector<std::string> texts;
    for (const Event& e : w.trace.of("log", mark))
        if (e.fields["level"] == "error") texts.push_back(e.fields["text"]);
    return texts;
}

// Walks the chain one placement at a time: the first piece comes with the level, and each further
// one needs the flag of the piece before it.
TEST(LevelFlow, RevealsEachMiddleLetterOnceWhenThePreviousOneIsPlaced) {
    LevelWorld w({{1, level_scene("firstlevelinvoke")}});
    ASSERT_EQ(w.list_error, "");
    w.open(1);
    EXPECT_EQ(spawned(w), (std::vector<std::string>{"Aletter piece"}));
    // Half a second with no flag set shows that time alone reveals nothing.
    w.run(0.5);
    EXPECT_EQ(spawned(w).size(), 1u);

    const char* next[] = {"D_lettereyes piece", "Z__letter piece", "J_letter piece"};
    for (int placed = 1; placed <= 3; ++placed) {
        // Sets flags 0 to placed - 1. With placed = 1 that is the first letter, next[0] must
        // appear, and two spawns exist in all.
        place_first(*controller_of(w), placed);
        w.frame();
        EXPECT_EQ(spawned(w).back(), next[placed - 1]);
        // The flag stays set during this run, so a reveal that depended on the flag alone would
        // spawn the piece again on later frames.
        w.run(0.5);
        EXPECT_EQ(spawned(w).size(), static_cast<size_t>(placed + 1)) << "revealed once only";
        SceneObject* piece = w.find(next[placed - 1]);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->position(), (Vec3{-5, 0, -1})) << "at the controller's own position";
    }
    EXPECT_TRUE(w.trace.sounds("winsound1").empty()) << "three of four placed is no win";
}

TEST(LevelFlow, LockFlagsOfOtherClassesChangeNothing) {
    LevelWorld w({{1, level_scene("firstlevelinvoke")}});
    w.open(1);
    // These flags belong to letter classes outside this level's four. If the controller looked at
    // them, a second piece or a win sound would show within the second that follows.
    B_letter::B_LOcked = true;
    C_letter::Locked_C = true;
    O_letter::Locked_o = true;
    w.run(1);
    EXPECT_EQ(spawned(w).size(), 1u);
    EXPECT_TRUE(w.trace.sounds("winsound1").empty());
}

TEST(LevelFlow, ACompletedLevelCelebratesOnceAndAsksForOneLevelAtAnyFrameRate) {
    // Three steady rates and one uneven mix. Waits end on different frames under each, so an
    // effect tied to a frame number or fired on two neighbouring frames would show up in the
    // counts.
    const std::vector<std::vector<double>> rates = {
        {1.0 / 60}, {1.0 / 144}, {1.0 / 25}, {0.004, 0.031, 0.017, 0.009, 0.045}};
    for (const ControllerCase& controller : kControllers)
        for (const auto& frame_times : rates) {
            SCOPED_TRACE(::testing::Message()
                         << controller.controller << ", frame times from " << frame_times[0]);
            LevelWorld w({{controller.letters_level, level_scene(controller.controller)}});
            // The next level is due a little over 3 s after the win, so 4 s leaves time in which a
            // second request or a repeated effect would be recorded.
            size_t mark = complete(w, controller.letters_level, 4, frame_times);
            EXPECT_EQ(w.trace.sounds("winsound1", mark).size(), 1u);
            EXPECT_EQ(w.trace.sounds("winsound2", mark).size(), 1u);
            std::vector<std::string> made = spawned(w, mark);
            EXPECT_EQ(count_of(made, "win burst"), 1u);
            EXPECT_EQ(count_of(made, "cup burst"), 1u);
            EXPECT_EQ(w.trace.of("trigger", mark).size(), 1u) << "the cup comes down once";
            EXPECT_EQ(scenes_after(w, mark).size(), 1u) << "one level asked for";
        }
}

// Checks when things happen, where the test above checks how often. Times are measured from the
// first win sound.
TEST(LevelFlow, WinSequenceTimeline) {
    struct Case {
        const char* controller;
        double cup_after;  // seconds from completion to the cup and the second win sound
        double burst_life;
    };
    // The delays differ by controller, so each case carries its own numbers: the third waits 0.11
    // s for the cup where the others wait 0.2 s.
    const Case cases[] = {
        {"firstlevelinvoke", 0.2, 2}, {"levelsexinvoke", 0.2, 1}, {"Levelseveninvole", 0.11, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        const ControllerCase& kind = level_testing::controller_case(c.controller);
        LevelWorld w({{kind.letters_level, level_scene(c.controller)}});
        size_t mark = complete(w, kind.letters_level, 4, {1.0 / 60});
        // at() throws when no such event was recorded, so a missing sound fails the test instead
        // of reading past the end.
        const double won = w.trace.sounds("winsound1", mark).at(0).time;
        const double dt = 1.0 / 60;
        double cup = w.trace.sounds("winsound2", mark).at(0).time - won;
        // The small tolerance absorbs rounding in the summed frame times. At 60 frames a second,
        // six frames make 0.1 s, so a wait of 0.11 s ends on the seventh, at about 0.117 s, inside
        // the accepted range of 0.11 to 0.127 s.
        EXPECT_GE(cup, c.cup_after - 1e-6);
        EXPECT_LT(cup, c.cup_after + dt + 1e-6) << "each wait ends on the first frame after it";
        EXPECT_EQ(w.trace.of("active", mark).at(0).fields["obj"], "win message");
        // The next level is asked for 3.2 s (3.11 s) after completion and arrives a frame later.
        double switched = w.trace.of("scene", mark).at(0).time - won;
        // For a cup delay of 0.2 s the switch must fall between 3.2 s and about 3.267 s. The four
        // frames of slack cover waits rounded up to whole frames and the frame in which the scene
        // arrives.
        EXPECT_GE(switched, c.cup_after + 3.0 - 1e-6);
        EXPECT_LT(switched, c.cup_after + 3.0 + 4 * dt);
        // The burst made with the cup lives as long as its controller says (or until the switch).
        for (const Event& e : w.trace.of("destroy", mark))
            if (e.fields["name"] == "cup burst") {
                // `cup` is already relative to `won`, so subtracting both gives the time since the
                // burst was made. The switch comes about 3 s after the cup, so for these cases the
                // minimum picks the burst's own life: 2, 1 and 0.5 s.
                double life = e.time - won - cup;
                EXPECT_NEAR(life, std::min(c.burst_life, switched - cup), 2 * dt);
            }
    }
}

TEST(LevelFlow, TheFadeStepsOncePerFrameInTheLastHalfSecond) {
    LevelWorld w({{1, level_scene("firstlevelinvoke")}});
    w.open(1);
    place_first(*controller_of(w), 4);
    // Without this frame the J piece would not exist yet and its lookup in the loop below would
    // return null.
    w.frame();  // reveals the other three
    Color background, letter;
    // Colours are read before each frame, so when the loop ends they hold the last values seen
    // while the level still existed. Reading them afterwards would look up objects that have gone.
    while (w.find("level controller")) {
        background = w.find("background")->get<UiImage>()->color;
        letter = w.find("J_letter piece")->get<Sprite>()->color;
        w.frame();
    }
    // Half a second of fade steps at 60 frames a second: 0.1 and 0.3 alpha per second.
    EXPECT_NEAR(background.a, 0.95, 0.004);
    // Half a second at 0.3 per second takes 0.15 off the letter's alpha, and at 0.1 it takes 0.05
    // off the background's. One frame is worth 0.005 and about 0.0017, so both tolerances allow a
    // little over two frames either way.
    EXPECT_NEAR(letter.a, 0.85, 0.012);
    // Alpha is replaced by 1 on the left side so that this compares the tint alone.
    EXPECT_EQ((Color{background.r, background.g, background.b, 1}), (Color{1, 1, 1, 1}))
        << "the first fade step replaces the tint with white";
    EXPECT_EQ((Color{letter.r, letter.g, letter.b, 1}), (Color{1, 1, 1, 1}));
}

/// Where every level of every category goes next: the next build index of its category, and
/// from the last one back to the first.
TEST(LevelRouting, EveryLevelLeadsToTheNextOfItsCategoryAndTheLastBackToTheFirst) {
    for (const CatalogueCategory& category : kCatalogue.categories)
        for (int index = category.first; index <= category.last; ++index) {
            // A level's place within its category selects its controller, so the categories share
            // one controller order. In a category that starts at 1, index 7 takes entry 6. A
            // category longer than kControllers would read past its end.
            const ControllerCase& kind = kControllers[static_cast<size_t>(index - category.first)];
            int next = index == category.last ? category.first : index + 1;
            SCOPED_TRACE(::testing::Message() << kind.controller << " at " << index);
            LevelWorld w({{index, level_scene(kind.controller)}});
            size_t mark = complete(w, index, 4, {1.0 / 60});
            // scene_names() is indexed by build index. Comparing with a one-element vector also
            // fails if a second switch follows the first.
            EXPECT_EQ(scenes_after(w, mark),
                      (std::vector<std::string>{scene_names()[static_cast<size_t>(next)]}));
            EXPECT_EQ(controller_of(w), nullptr) << "the level has gone";
        }
}

/// A won level that cannot go on to its next level celebrates once, says why in a line that
/// names its scene, and opens the category menu instead of standing still.
TEST(LevelRouting, AWonLevelThatCannotGoOnPlaysItsWinOnceAndOpensTheCategoryMenu) {
    // One way of failing to go on per case. `scenes` supplies scene contents by build index,
    // `unlisted` names build indexes kept out of the scene list, and `reason` must directly follow
    // the scene name in the error.
    struct Case {
        const char* what;
        std::map<int, json> scenes;
        std::set<int> unlisted;
        int open;           // the level's build index; -1: a file outside the scene list
        const char* scene;  // the level's scene name
        const char* reason;
    };
    const json level = level_scene("firstlevelinvoke");
    const json without_manager = level_scene("firstlevelinvoke", {.level_manager = false});
    const Case cases[] = {
        {"an index missing from the routing table",
         {{kOutsideIndex, level}},
         {},
         kOutsideIndex,
         "outside the catalogue",
         "no next level for build index 41"},
        {"a level file outside the scene list",
         {},
         {},
         -1,
         "level on its own",
         "no next level for build index -1"},
        {"no level manager", {{1, without_manager}}, {}, 1, "levelone", "no Levelmanger found"},
        {"the next level does not read",
         {{1, level}, {2, level_testing::unreadable_scene()}},
         {},
         1,
         "levelone",
         "the next level did not load"},
        {"the next level is not in the scene list",
         {{1, level}},
         {2},
         1,
         "levelone",
         "the next level is not in the scene list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWorld w(c.scenes, c.unlisted);
        ASSERT_EQ(w.list_error, "");
        // A level opened from a file has no place in the scene list, and its controller then
        // reports build index -1, as the second case expects.
        if (c.open < 0)
            w.open_unlisted_file(c.scene, level);
        else
            w.open(c.open);
        // The expected message below is built from this name, so the test stops here if a
        // different scene opened.
        ASSERT_EQ(w.engine.active_scene_name(), c.scene);
        size_t mark = complete_open_level(w, 5, {1.0 / 60});

        EXPECT_EQ(w.trace.sounds("winsound1", mark).size(), 1u);
        EXPECT_EQ(w.trace.sounds("winsound2", mark).size(), 1u);
        EXPECT_EQ(w.trace.of("trigger", mark).size(), 1u) << "the cup comes down once";
        EXPECT_EQ(count_of(spawned(w, mark), "cup burst"), 1u);
        const std::string said = std::string(c.scene) + ": " + c.reason;
        std::vector<std::string> errors = errors_after(w, mark);
        // rfind with position 0 can match only at the start, which makes it a prefix test. Other
        // errors may be logged beside this one, but a line with this prefix that mentions the
        // category menu must occur exactly once.
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [&](const std::string& e) {
                                    return e.rfind(said, 0) == 0 &&
                                           e.find("category menu") != std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(errors);
        EXPECT_EQ(scenes_after(w, mark), std::vector<std::string>{"scroller main menu"});
        EXPECT_EQ(controller_of(w), nullptr) << "the level has gone";
        // Leaving for the menu must produce a single stop event, and it must carry the scene being
        // left, not the menu.
        std::vector<Event> stops = w.trace.of("stop", mark);
        EXPECT_EQ(stops.size(), 1u) << "the level's sounds end with it";
        for (const Event& stop : stops) EXPECT_EQ(stop.fields["scene"], c.scene);
    }
}

TEST(LevelRouting, ACategoryMenuThatDoesNotLoadEitherLeavesTheLevelWithoutAskingAgain) {
    // Both ways out are closed: the level's index has no route, and the menu that would stand in
    // for a next level cannot be read.
    LevelWorld w({{kOutsideIndex, level_scene("firstlevelinvoke")},
                  {level_testing::kCategoryMenuIndex, level_testing::unreadable_scene()}});
    size_t mark = complete(w, kOutsideIndex, 6, {1.0 / 60});
    std::vector<std::string> errors = errors_after(w, mark);
    // An assertion and not an expectation, because the lines below index both entries.
    ASSERT_EQ(errors.size(), 2u) << "the level's line and the failed load, once each: "
                                 << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0].rfind("outside the catalogue: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[1].find("scroller main menu"), std::string::npos) << errors[1];
    EXPECT_TRUE(scenes_after(w, mark).empty());
    LevelController* controller = controller_of(w);
    ASSERT_NE(controller, nullptr) << "the level stays on screen";
    // The level is still there but its flags are down again, so the condition for a win no longer
    // holds. The single cup sound and trigger checked below show that the sequence did not start
    // over.
    EXPECT_FALSE(any_lock_flag(*controller));
    EXPECT_FALSE(controller->iscreatedD || controller->iscreatedP || controller->iscreatedJ);
    EXPECT_EQ(controller->build_index, kOutsideIndex);
    EXPECT_EQ(w.trace.sounds("winsound2", mark).size(), 1u);
    EXPECT_EQ(w.trace.of("trigger", mark).size(), 1u) << "the cup comes down once";
}

// The flags are static and shared by levels that use the same letter, so one left set would count
// as a placement in the next level.
TEST(LevelRouting, LeavingALevelEarlyClearsItsFlags) {
    LevelWorld w({{1, level_scene("firstlevelinvoke")}, {7, level_scene("Levelseveninvole")}});
    w.open(1);
    place_first(*controller_of(w), 3);  // A, D and Z placed
    w.frame();
    w.open(7);  // a level that also uses the A class, third
    EXPECT_FALSE(Aletter::Locked_A);
    EXPECT_FALSE(D_lettereyes::Locked_D);
    EXPECT_FALSE(Z__letter::Z_locked);
    // Sets only the first two letters of level 7 by hand. With A's flag cleared the chain must
    // stop at revealing A. Had it stayed set from level 1, the C piece would have followed.
    W_letter::W_Locked = true;
    K_letter::K_Locked = true;
    w.run(0.2);
    std::vector<std::string> made = spawned(w);
    EXPECT_EQ(made.back(), "Aletter piece");
    EXPECT_EQ(count_of(made, "C_letter piece"), 0u) << "A counts as placed only when placed here";
}

TEST(LevelFlow, MissingLookupsAreSkippedWithOneErrorEach) {
    // Takes away four things the win sequence looks up. The scene still has its controller and
    // letters, so the sequence itself can run.
    LevelParts parts{.cup = false, .background = false, .level_manager = false, .sprites = false};
    LevelWorld w({{1, level_scene("firstlevelinvoke", parts)}});
    size_t mark = complete(w, 1, 4, {1.0 / 60});
    std::vector<std::string> errors;
    for (const Event& e : w.trace.of("log", mark))
        if (e.fields["level"] == "error") errors.push_back(e.fields["text"]);
    // Each missing name must occur in exactly one error that also names the scene. Together with
    // the total of four below, this rules out repeats on later frames and unrelated errors.
    for (const char* missing : {"mycupwin", "transparency", "Levelmanger", "Sprite"}) {
        size_t lines = static_cast<size_t>(
            std::count_if(errors.begin(), errors.end(), [&](const std::string& text) {
                return text.find(missing) != std::string::npos &&
                       text.find("levelone") != std::string::npos;
            }));
        EXPECT_EQ(lines, 1u) << missing;
    }
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(scenes_after(w, mark), std::vector<std::string>{"scroller main menu"})
        << "no level manager, no next level: the category menu instead";
    EXPECT_FALSE(w.trace.sounds("winsound2", mark).empty()) << "the rest of the win still plays";
}

}  // namespace
}  // namespace zibble
