// Frame order, component hooks, routines, delayed destruction and scene switches of the Engine.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_library.h"
#include "shared/single_survivor.h"

namespace zibble {
namespace {

using Log = std::vector<std::string>;

// Every probe hook lands here as "object name:hook".
Log& hook_log() {
    // One log serves all probes of all engines in the program, so lines left by one test or table
    // case would show up in the next unless they are taken or cleared.
    static Log log;
    return log;
}

// A line holds the object's name and not the component's. Two probes on one object, or on two
// objects with the same name, write lines that can't be told apart.
void note(const Component& c, const char* hook) {
    hook_log().push_back(c.object().name() + ":" + hook);
}

// Handing the log over also empties it, so each check sees just what happened since the previous
// call. Tests call it without using the result to drop lines they don't care about.
Log take_log() {
    return std::exchange(hook_log(), {});
}

/// Records each hook and runs an optional action from start, fixed_update and update.
class ProbeLife : public Component {
  public:
    // An action runs after its hook has raised the counter and written its line. So `updates == 1`
    // means the first update, and whatever the action causes is logged after the hook's own line.
    // An empty action is skipped.
    std::function<void(ProbeLife&)> when_start, when_fixed, when_update;
    int starts = 0, fixed_steps = 0, updates = 0, destroys = 0;

    void on_create() override { note(*this, "create"); }
    void on_enable() override { note(*this, "enable"); }
    void on_disable() override { note(*this, "disable"); }
    void start() override {
        ++starts;
        note(*this, "start");
        if (when_start) when_start(*this);
    }
    void fixed_update() override {
        ++fixed_steps;
        note(*this, "fixed");
        if (when_fixed) when_fixed(*this);
    }
    void update() override {
        ++updates;
        note(*this, "update");
        if (when_update) when_update(*this);
    }
    void on_destroy() override {
        ++destroys;
        note(*this, "destroy");
    }
};

// Registering the type under a name lets tests look it up with component_registry().find() and use
// the finder that takes a ComponentType.
ZIBBLE_COMPONENT(ProbeLife) {
    return TypeBuilder<ProbeLife>("ProbeLife");
}

/// Marks the objects of the fixture scenes.
class ProbeStage : public Component {
  public:
    void on_create() override { note(*this, "create"); }
    void on_disable() override { note(*this, "disable"); }
    void start() override { note(*this, "start"); }
    void update() override { note(*this, "update"); }
    void on_destroy() override { note(*this, "destroy"); }
};

ZIBBLE_COMPONENT(ProbeStage) {
    return TypeBuilder<ProbeStage>("ProbeStage");
}

/// One of these lives for the whole run; `tag` tells which scene it came from.
class ProbeSolo : public Component {
  public:
    std::string tag;
    // The choice is made in on_create, which runs inside add() on an active object. A tag assigned
    // after add() is therefore not yet set at this point. On an inactive object the hook waits
    // until the object wakes.
    void on_create() override { keep_single_survivor(*this); }
};

ZIBBLE_COMPONENT(ProbeSolo) {
    // Listing the field lets scene data fill in `tag`. The single survivor test relies on that
    // when it expects "from meadow".
    return TypeBuilder<ProbeSolo>("ProbeSolo").field("tag", &ProbeSolo::tag);
}

/// Remembers the error lines the engine logs.
class ErrorCatcher : public Trace {
  public:
    std::vector<std::string> errors;
    std::vector<std::string> stops;  // the fields of each `stop`, as JSON
    // Two kinds of event are kept: log lines of level "error", by their text, and "stop" events,
    // with all their fields. The empty defaults let an event without these fields pass through
    // without matching.
    void record(double, std::uint64_t, std::string_view event, const TraceFields& fields) override {
        if (event == "log" && fields.value("level", "") == "error")
            errors.push_back(fields.value("text", ""));
        if (event == "stop") stops.push_back(fields.dump());
    }
};

// The default root is the real asset directory. The scene switch tests pass a fixture directory
// instead, so that they can load scenes that are missing or don't read.
EngineConfig test_config(std::string asset_root = ZIBBLE_ASSET_DIR) {
    EngineConfig config;
    config.asset_root = std::move(asset_root);
    config.seed = 7;
    return config;
}

class EngineLifecycle : public ::testing::Test {
  protected:
    // The log outlives the fixture, so it is cleared on both sides: before, against lines from
    // earlier tests, and after, so that this test leaves none.
    void SetUp() override { hook_log().clear(); }
    void TearDown() override { hook_log().clear(); }

    // add() runs the create and enable hooks before it returns. Actions assigned to the returned
    // probe can therefore act from start onwards, but not in those two hooks.
    ProbeLife& make(const std::string& name, SceneObject* parent = nullptr) {
        return engine.create_object(name, parent).add<ProbeLife>();
    }

    Engine engine{test_config()};
};

TEST_F(EngineLifecycle, CreationHooksRunAtOnceAndStartRunsOnceBeforeTheFirstFrameWork) {
    ProbeLife& probe = make("crate");
    EXPECT_EQ(take_log(), (Log{"crate:create", "crate:enable"}));
    EXPECT_FALSE(probe.started());

    engine.run_frame(0.05);
    EXPECT_DOUBLE_EQ(engine.time(), 0.05);  // the first frame already has time dt
    EXPECT_EQ(engine.frame(), 1u);
    // A fixed step is 0.02 seconds, so a frame of 0.05 holds two steps and leaves 0.01 over. Start
    // comes before the steps, and the steps come before the one update.
    EXPECT_EQ(take_log(), (Log{"crate:start", "crate:fixed", "crate:fixed", "crate:update"}));

    engine.run_frame(0.05);  // 0.01 left over + 0.05 = three steps
    EXPECT_EQ(take_log(), (Log{"crate:fixed", "crate:fixed", "crate:fixed", "crate:update"}));
    EXPECT_EQ(probe.starts, 1);
}

TEST_F(EngineLifecycle, FixedStepsFollowTheAccumulatedTimeForUnevenFrames) {
    struct Case {
        const char* what;
        std::vector<double> dts;
        // Steps are counted from the time summed so far, not per frame. With frames of 0.016 the
        // sums are 0.016, 0.032, 0.048, 0.064 and 0.080, which gives 0, 1, 2, 3 and 4 steps. The
        // last sum must count as four full steps in spite of rounding.
        std::vector<int> fixed_so_far;  // after each frame
    };
    const std::vector<Case> cases{
        {"long frames leave a remainder", {0.05, 0.05}, {2, 5}},
        {"short frames add up", {0.01, 0.01, 0.01, 0.01}, {0, 1, 1, 2}},
        {"remainders that sum to one step", {0.016, 0.016, 0.016, 0.016, 0.016}, {0, 1, 2, 3, 4}},
        {"a zero frame runs no step", {0.1, 0.0, 0.02}, {5, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case starts with no leftover time. A remainder from the previous
        // case would shift the step counts.
        Engine fresh(test_config());
        ProbeLife& probe = fresh.create_object("clock").add<ProbeLife>();
        std::vector<int> fixed;
        for (double dt : c.dts) {
            fresh.run_frame(dt);
            fixed.push_back(probe.fixed_steps);
        }
        EXPECT_EQ(fixed, c.fixed_so_far);
        // Update runs once per frame whatever its length, so the zero frame counts too.
        EXPECT_EQ(probe.updates, static_cast<int>(c.dts.size()));
    }
    hook_log().clear();
}

TEST_F(EngineLifecycle, ObjectMadeDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
    ProbeLife& maker = make("maker");
    maker.when_update = [this](ProbeLife& self) {
        // Without the test for the first update the maker would add another object in every frame.
        if (self.updates == 1) make("late");
    };
    take_log();
    engine.run_frame(0.02);
    // The new object gets its create and enable hooks at once, inside the maker's update. It has
    // not started, so it gets no update in this frame, although the maker's update is still
    // running when it appears.
    EXPECT_EQ(take_log(),
              (Log{"maker:start", "maker:fixed", "maker:update", "late:create", "late:enable"}));
    engine.run_frame(0.02);
    EXPECT_EQ(take_log(),
              (Log{"late:start", "maker:fixed", "late:fixed", "maker:update", "late:update"}));
}

TEST_F(EngineLifecycle, ObjectMadeDuringFixedUpdateSkipsTheRestOfThatFrame) {
    ProbeLife& maker = make("maker");
    maker.when_fixed = [this](ProbeLife& self) {
        if (self.fixed_steps == 1) make("late");
    };
    take_log();
    // A frame of 0.04 holds two fixed steps. The object appears in the first one, and neither the
    // second step nor the update reaches it, because starting waits for the next frame.
    engine.run_frame(0.04);
    EXPECT_EQ(take_log(), (Log{"maker:start", "maker:fixed", "late:create", "late:enable",
                               "maker:fixed", "maker:update"}));
}

TEST_F(EngineLifecycle, ObjectMadeDuringStartStartsInTheSamePass) {
    ProbeLife& early = make("early");
    ProbeLife& first = make("first");
    first.when_start = [this, &early](ProbeLife&) {
        make("second");
        // This gives the object "early" a second probe, so its lines appear twice from here on.
        // The pass has already gone by that object and must come back to it for the new component.
        early.object().add<ProbeLife>();  // on an object whose turn has passed
    };
    take_log();
    engine.run_frame(0.02);
    // Starts run as "second" and then the new probe on "early", so the pass goes on until nothing
    // is left to start. The fixed steps and updates then follow the order of the objects, with
    // both probes of "early" first.
    EXPECT_EQ(take_log(), (Log{"early:start", "first:start", "second:create", "second:enable",
                               "early:create", "early:enable", "second:start", "early:start",
                               "early:fixed", "early:fixed", "first:fixed", "second:fixed",
                               "early:update", "early:update", "first:update", "second:update"}));
}

/// Notes each focus report it hears, and its start.
class ProbeFocus : public Component {
  public:
    void on_focus(bool focused) override { note(*this, focused ? "focus on" : "focus off"); }
    void start() override { note(*this, "start"); }
};

// A component hears the focus once before its start, even if nothing was ever reported, in which
// case the engine counts as focused. One that was told before starting is not told again. The last
// case runs no frame after the report, so a started component hears a change at once.
TEST_F(EngineLifecycle, AComponentFirstHearsTheFocusAsItStandsWhenItStarts) {
    enum class Do { ReportOn, ReportOff, Make, Frame };
    struct Case {
        const char* what;
        std::vector<Do> steps;
        Log heard;
        bool focused_after;
    };
    const Case cases[] = {
        {"made while focused, with no report ever",
         {Do::Make, Do::Frame},
         {"x:focus on", "x:start"},
         true},
        {"made after the focus was lost",
         {Do::ReportOff, Do::Frame, Do::Make, Do::Frame},
         {"x:focus off", "x:start"},
         false},
        {"made after the focus was lost and came back",
         {Do::ReportOff, Do::ReportOn, Do::Make, Do::Frame},
         {"x:focus on", "x:start"},
         true},
        {"told before it starts, and not told again",
         {Do::Make, Do::ReportOff, Do::Frame, Do::Frame},
         {"x:focus off", "x:start"},
         false},
        {"a change after it started",
         {Do::Make, Do::Frame, Do::ReportOff},
         {"x:focus on", "x:start", "x:focus off"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine fresh(test_config());
        // The cases share the log, and a case that failed could leave lines behind for the next.
        take_log();
        for (Do step : c.steps) {
            switch (step) {
                case Do::ReportOn:
                case Do::ReportOff:
                    fresh.report_focus(step == Do::ReportOn);
                    break;
                case Do::Make:
                    fresh.create_object("x").add<ProbeFocus>();
                    break;
                case Do::Frame:
                    fresh.run_frame(0.02);
                    break;
            }
        }
        EXPECT_EQ(take_log(), c.heard);
        EXPECT_EQ(fresh.focused(), c.focused_after);
    }
}

TEST_F(EngineLifecycle, DestroyedInItsOwnStartTakesPartUntilTheEndOfTheFrame) {
    ProbeLife& doomed = make("doomed");
    // The reference turns false when the object is removed, so the test can see the removal
    // without touching the probe, which is gone by then.
    ObjectRef ref(&doomed.object());
    doomed.when_start = [this](ProbeLife& self) {
        engine.destroy(&self.object());
        engine.destroy(&self.object());      // twice: still one removal
        engine.destroy(&self.object(), 10);  // a later time does not put it off
    };
    take_log();
    engine.run_frame(0.02);
    // The destruction asked for in start is carried out after the update, so the object still gets
    // its fixed step and update in this frame. One "disable" and one "destroy" show that the three
    // requests led to one removal.
    EXPECT_EQ(take_log(), (Log{"doomed:start", "doomed:fixed", "doomed:update", "doomed:disable",
                               "doomed:destroy"}));
    EXPECT_FALSE(ref);
    EXPECT_TRUE(engine.objects().empty());

    engine.destroy(ref.get());  // null: harmless
    engine.run_frame(0.02);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(EngineLifecycle, RemovingAParentTakesItsChildrenChildrenFirst) {
    ProbeLife& parent = make("parent");
    make("child", &parent.object());
    make("other");
    engine.run_frame(0.02);
    take_log();
    engine.destroy(&parent.object());
    engine.run_frame(0.02);
    Log log = take_log();
    // The frame first logs three fixed steps and three updates. The removal adds the last four of
    // the ten lines, and just those matter here.
    Log removals(log.end() - 4, log.end());
    EXPECT_EQ(removals,
              (Log{"child:disable", "child:destroy", "parent:disable", "parent:destroy"}));
    // The size is asserted first because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(engine.objects().size(), 1u);
    EXPECT_EQ(engine.objects().front()->name(), "other");
}

TEST_F(EngineLifecycle, SetActiveRunsDisableAndEnableDownTheHierarchy) {
    ProbeLife& parent = make("parent");
    ProbeLife& child = make("child", &parent.object());
    engine.run_frame(0.02);
    take_log();

    parent.object().set_active(false);
    // Hooks go from parent to child here, the reverse of the order in a removal, where children go
    // first.
    EXPECT_EQ(take_log(), (Log{"parent:disable", "child:disable"}));
    // Only the parent was switched off, so enabled() takes the state of the whole hierarchy into
    // account and not just the component's own flag.
    EXPECT_FALSE(child.enabled());
    engine.run_frame(0.02);
    EXPECT_TRUE(take_log().empty());  // no fixed step, no update while inactive

    parent.object().set_active(true);
    EXPECT_EQ(take_log(), (Log{"parent:enable", "child:enable"}));
    engine.run_frame(0.02);
    EXPECT_EQ(take_log(), (Log{"parent:fixed", "child:fixed", "parent:update", "child:update"}));

    // A child switched off by itself stays off when its parent comes back.
    child.object().set_active(false);
    parent.object().set_active(false);
    parent.object().set_active(true);
    // The child's hook appears once, when it is switched off itself. Switching the parent off and
    // on afterwards changes nothing for the child, so it is not called again.
    EXPECT_EQ(take_log(), (Log{"child:disable", "parent:disable", "parent:enable"}));
    // One start for each of the two probes: waking up after being inactive runs the enable hook
    // but does not start a component again.
    EXPECT_EQ(parent.starts + child.starts, 2);
}

TEST_F(EngineLifecycle, ComponentOnAnInactiveObjectIsCreatedWhenTheObjectWakes) {
    SceneObject& box = engine.create_object("box");
    box.set_active(false);
    ProbeLife& probe = box.add<ProbeLife>();
    engine.run_frame(0.02);
    // Adding a component to a sleeping object runs no hook, and neither does a frame. Its create
    // hook is held back until the object becomes active for the first time.
    EXPECT_TRUE(take_log().empty());

    box.set_active(true);
    EXPECT_EQ(take_log(), (Log{"box:create", "box:enable"}));
    engine.run_frame(0.02);
    EXPECT_EQ(take_log(), (Log{"box:start", "box:fixed", "box:update"}));

    box.set_active(false);
    box.set_active(true);
    EXPECT_EQ(take_log(), (Log{"box:disable", "box:enable"}));  // created only once
    EXPECT_EQ(probe.starts, 1);
}

TEST_F(EngineLifecycle, FindersSkipInactiveObjectsAndDisabledComponents) {
    // The hidden twin is made first and so comes first in the list. A finder that stopped at the
    // first matching name or type would return it, or null, instead of the one that is active.
    ProbeLife& hidden = make("twin");
    ProbeLife& shown = make("twin");
    hidden.object().set_active(false);
    EXPECT_EQ(engine.find_active("twin"), &shown.object());
    EXPECT_EQ(engine.find_first_active<ProbeLife>(), &shown);
    const ComponentType* type = component_registry().find("ProbeLife");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(find_first_active(engine, *type), &shown);

    // Disabling the component hides it from the searches by type but leaves its object active, so
    // the search by name goes on finding it.
    shown.set_enabled(false);
    EXPECT_EQ(engine.find_first_active<ProbeLife>(), nullptr);
    EXPECT_EQ(find_first_active(engine, *type), nullptr);
    EXPECT_EQ(engine.find_active("twin"), &shown.object());  // the object itself is active

    // Under an inactive parent an object is not active, whatever its own flag says.
    ProbeLife& parent = make("parent");
    make("kid", &parent.object());
    parent.object().set_active(false);
    EXPECT_EQ(engine.find_active("kid"), nullptr);
    EXPECT_EQ(engine.find_active("nobody"), nullptr);
}

TEST_F(EngineLifecycle, FindersPassOverACopyThatDestroysItselfInTheSameFrame) {
    const ComponentType* type = component_registry().find("ProbeSolo");
    ASSERT_NE(type, nullptr);
    // Both orders are tried because a search from the front of the list meets the survivor first
    // if the copy was made later. Only a copy that stands before the survivor shows that the
    // finders really pass over it.
    for (bool copy_first_in_list : {false, true}) {
        SCOPED_TRACE(copy_first_in_list ? "copy before the survivor" : "copy after the survivor");
        Engine fresh(test_config());
        // A copy ordered first: its object already exists, asleep, and wakes up later.
        SceneObject* waking_copy = nullptr;
        if (copy_first_in_list) {
            waking_copy = &fresh.create_object("solo");
            // Asleep, the object takes its place at the front of the list, but the component's
            // create hook does not run. The other object therefore becomes the survivor.
            waking_copy->set_active(false);
            waking_copy->add<ProbeSolo>().tag = "copy";
        }
        SceneObject& survivor_object = fresh.create_object("solo");
        ProbeSolo& survivor = survivor_object.add<ProbeSolo>();
        fresh.run_frame(0.02);
        ASSERT_TRUE(survivor_object.survives_scene_loads());

        // A later frame: the level brings its own copy, then another component looks it up.
        struct Seen {
            // The starting values differ from what the test expects, so it fails if the looking
            // component never gets its update.
            ProbeSolo* first = nullptr;
            Component* by_type = nullptr;
            SceneObject* by_name = nullptr;
            int count = -1;
        } seen;
        // "level" is made before "looker", so its update runs first. The copy thus exists and has
        // already given way when the search happens later in the same frame.
        fresh.create_object("level").add<ProbeLife>().when_update = [&](ProbeLife& self) {
            if (self.updates != 1) return;
            if (waking_copy)
                waking_copy->set_active(true);
            else
                fresh.create_object("solo").add<ProbeSolo>().tag = "copy";
        };
        fresh.create_object("looker").add<ProbeLife>().when_update = [&](ProbeLife& self) {
            if (self.updates == 1)
                seen = {fresh.find_first_active<ProbeSolo>(), find_first_active(fresh, *type),
                        fresh.find_active("solo"), fresh.count_active<ProbeSolo>()};
        };
        fresh.run_frame(0.02);
        EXPECT_EQ(seen.first, &survivor);
        EXPECT_EQ(seen.by_type, &survivor);
        EXPECT_EQ(seen.by_name, &survivor_object);
        EXPECT_EQ(seen.count, 1);
        // The copy did take part in the frame, and is gone at its end.
        int solos = 0;
        // This counts by name over all objects and not through the finders, which would hide a
        // copy that was still there.
        for (const auto& object : fresh.objects()) solos += object->name() == "solo";
        EXPECT_EQ(solos, 1);
        EXPECT_EQ(fresh.find_first_active<ProbeSolo>(), &survivor);
    }
    hook_log().clear();
}

TEST_F(EngineLifecycle, FindersKeepFindingAnObjectUntilItsDestructionFallsDue) {
    struct Case {
        double delay;
        // With a delay of 0 the object can't be found even in the update that asks for its
        // removal. With 0.05 the updates at 0.02, 0.04 and 0.06 find it, and the one at 0.08 does
        // not, although removal comes only at the end of that frame.
        std::vector<bool> found;  // in each frame's update, from the one that asks
    };
    const std::vector<Case> cases{
        {0.0, {false}},
        {0.05, {true, true, true, false}},  // asked at 0.02, due at 0.07: gone in the frame at 0.08
    };
    const ComponentType* type = component_registry().find("ProbeStage");
    ASSERT_NE(type, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay);
        Engine fresh(test_config());
        SceneObject& fuse = fresh.create_object("fuse");
        fuse.add<ProbeStage>();
        // The child is not destroyed by name. It has to vanish from the searches together with its
        // parent, which the checks below compare in every frame.
        fresh.create_object("wick", &fuse).add<ProbeStage>();
        ObjectRef ref(&fuse);
        std::vector<bool> found;
        fresh.create_object("looker").add<ProbeLife>().when_update = [&](ProbeLife& self) {
            if (self.updates == 1) fresh.destroy(&fuse, c.delay);
            bool by_name = fresh.find_active("fuse") != nullptr;
            bool child_by_name = fresh.find_active("wick") != nullptr;
            bool by_type = fresh.find_first_active<ProbeStage>() != nullptr;
            bool by_registry = find_first_active(fresh, *type) != nullptr;
            int count = fresh.count_active<ProbeStage>();
            EXPECT_EQ(child_by_name, by_name);
            EXPECT_EQ(by_type, by_name);
            EXPECT_EQ(by_registry, by_name);
            // Two while both are found, one probe on "fuse" and one on "wick", and none once the
            // destruction is due.
            EXPECT_EQ(count, by_name ? 2 : 0);
            found.push_back(by_name);
        };
        for (size_t i = 0; i < c.found.size(); ++i) fresh.run_frame(0.02);
        EXPECT_EQ(found, c.found);
        EXPECT_FALSE(ref);
    }
    hook_log().clear();
}

TEST_F(EngineLifecycle, DelayedDestroyKeepsTheObjectUntilItsTimeFallsDue) {
    struct Case {
        double delay;
        double dt;
        // In the last case the request comes at 0.1 and falls due at 0.15. The frame at 0.2 is the
        // first to reach it, and it still runs the object's update, which makes two frames.
        int frames_alive;  // frames with an update, counting the one that asked
    };
    const std::vector<Case> cases{
        {0.0, 0.02, 1},
        {0.1, 0.03, 5},   // asked at 0.03, due at 0.13: removed after the frame at 0.15
        {0.06, 0.02, 4},  // due at 0.08: removed after the frame at 0.08 exactly
        {0.05, 0.1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << ", dt " << c.dt);
        Engine fresh(test_config());
        ProbeLife& probe = fresh.create_object("fuse").add<ProbeLife>();
        ObjectRef ref(&probe.object());
        probe.when_update = [&fresh, delay = c.delay](ProbeLife& self) {
            if (self.updates == 1) fresh.destroy(&self.object(), delay);
        };
        int frames = 0;
        // The limit of 20 frames ends the loop if the object is not removed, and the check after
        // the loop then reports it.
        for (int i = 0; i < 20 && ref; ++i) {
            EXPECT_EQ(fresh.find_active("fuse"), ref.get());
            fresh.run_frame(c.dt);
            ++frames;
            // The probe dies with its object, so its counter may be read only while the reference
            // still holds.
            if (ref) {
                EXPECT_EQ(probe.destroys, 0);
            }
        }
        EXPECT_FALSE(ref);
        EXPECT_EQ(frames, c.frames_alive);
        Log log = take_log();
        ASSERT_GE(log.size(), 3u);
        // The last frame still gives the object its update, and only then do the removal hooks
        // run.
        EXPECT_EQ(Log(log.end() - 3, log.end()),
                  (Log{"fuse:update", "fuse:disable", "fuse:destroy"}));
    }
}

TEST_F(EngineLifecycle, KinematicBodyLandsExactlyAndItsColliderAnswersPointQueries) {
    SceneObject& puck = engine.create_object("puck");
    puck.set_position({-2, 1, 0});
    auto body = std::make_unique<Body>();
    body->bodyType = BodyType::Kinematic;
    body->gravityScale = 0;
    // This reference is taken before the pointer is moved. attach() takes over ownership, but the
    // Body stays at the same address, so `b` remains usable while the puck exists.
    Body& b = *body;
    puck.attach(std::move(body));
    auto box = std::make_unique<BoxCollider>();
    box->size = {1, 1};
    BoxCollider& collider = *box;
    puck.attach(std::move(box));
    // The collider answers before any frame has run, so attaching it is enough to make it known to
    // the physics.
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({-2, 1}), &collider);

    b.move_position({3.25f, -1.5f});
    engine.run_frame(0.05);  // two fixed steps in one frame
    // Exact comparison works because 3.25 and -1.5 have exact binary values. The second fixed step
    // of the frame must not carry the body past its target.
    EXPECT_EQ(puck.position().x, 3.25f);
    EXPECT_EQ(puck.position().y, -1.5f);
    EXPECT_EQ(b.position().x, 3.25f);
    EXPECT_EQ(b.position().y, -1.5f);
    // The box is 1 by 1 around (3.25, -1.5), so it reaches to 3.75 and -1.0. The point lies inside
    // near a corner, which shows that the collider moved with the body.
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({3.6f, -1.2f}), &collider);
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({-2, 1}), nullptr);

    engine.run_frame(0.05);  // a finished move leaves the body at rest
    EXPECT_EQ(puck.position().x, 3.25f);
    EXPECT_EQ(puck.position().y, -1.5f);

    engine.destroy(&puck);
    engine.run_frame(0.02);
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({3.25f, -1.5f}), nullptr);
}

// ---- Routines ----

/// Sets a flag when a routine's frame is torn down.
struct Sentinel {
    bool* ended;
    // Destroying a suspended coroutine destroys its local objects. The flag is therefore set even
    // for a routine that loops for ever, and it must outlive the routine.
    ~Sentinel() { *ended = true; }
};

/// What a ticker routine saw; kept outside the component so it can be read after removal.
struct TickerReport {
    std::vector<std::uint64_t> ticks;
    bool ended = false;
    bool ended_at_destroy = false;
};

class ProbeRoutines : public Component {
  public:
    int total = 0;
    TickerReport* report = nullptr;

    /// The frame number after each wait, starting with the frame the routine began in.
    Routine waits(std::vector<double> durations, std::vector<std::uint64_t>& frames) {
        // This runs as soon as the routine is started, before any wait. The durations are held by
        // value in the routine, but `frames` is a reference, so the caller's vector must outlive
        // it.
        frames.push_back(engine().frame());
        for (double d : durations) {
            co_await seconds(d);
            frames.push_back(engine().frame());
        }
    }
    Routine add_each_frame(int amount, int times) {
        for (int i = 0; i < times; ++i) {
            // The amount is added before the wait, so the first addition happens inside
            // start_routine() and not in the next frame.
            total += amount;
            co_await seconds(0);
        }
    }
    /// Notes every frame it runs in, for ever.
    Routine ticker() {
        Sentinel sentinel{&report->ended};
        for (;;) {
            report->ticks.push_back(engine().frame());
            co_await seconds(0);
        }
    }
    void on_destroy() override {
        // This copies the flag at the moment of the hook, so the test can tell whether the routine
        // had already been torn down or was torn down later.
        if (report) report->ended_at_destroy = report->ended;
    }
};

class RoutineTiming : public ::testing::Test {
  protected:
    // The report may be left out for routines that don't use it. ticker() reads through the
    // pointer without a check, so a probe that runs it needs one.
    ProbeRoutines& probe(const std::string& name, TickerReport* report = nullptr) {
        auto& p = engine.create_object(name).add<ProbeRoutines>();
        p.report = report;
        return p;
    }
    /// Reports outlive the engine: routines still running at the end are torn down with it.
    TickerReport& report() { return reports.emplace_back(); }

    // Members are destroyed in reverse order, so the engine goes before the reports its routines
    // write to. A deque keeps earlier elements in place when one is added, so references from
    // report() stay valid.
    std::deque<TickerReport> reports;
    Engine engine{test_config()};
};

TEST_F(RoutineTiming, WaitsEndOnTheFirstFrameWhoseTimeHasPassed) {
    struct Case {
        const char* what;
        std::vector<double> waits;
        std::vector<double> dts;
        // With frames of 0.03 a wait of 0.1 ends at 0.12, in frame 4. A second one then counts
        // from 0.12 and not from 0.1, so it is due at 0.22 and ends at 0.24, in frame 8.
        std::vector<std::uint64_t> frames;  // where each step ran; the first runs at once
    };
    const std::vector<Case> cases{
        {"passed between frames", {0.1}, {0.03, 0.03, 0.03, 0.03, 0.03}, {0, 4}},
        {"reached exactly by summed frames", {0.1}, {0.025, 0.025, 0.025, 0.025, 0.025}, {0, 4}},
        {"a long frame then short ones", {0.1}, {0.05, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01}, {0, 6}},
        {"zero waits for the next frame", {0.0}, {0.02, 0.02}, {0, 1}},
        {"one long frame covers the wait", {0.3}, {0.1, 0.25, 0.01}, {0, 2}},
        {"a second wait counts from the resume",
         {0.1, 0.1},
         std::vector<double>(9, 0.03),
         {0, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine fresh(test_config());
        auto& runner = fresh.create_object("runner").add<ProbeRoutines>();
        std::vector<std::uint64_t> frames;
        runner.start_routine(runner.waits(c.waits, frames));
        // No frame has run yet, so this shows that start_routine() runs the body up to its first
        // wait before it returns.
        EXPECT_EQ(frames, std::vector<std::uint64_t>{0});
        for (double dt : c.dts) fresh.run_frame(dt);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(RoutineTiming, RoutineStartedDuringAFrameResumesOnALaterFrame) {
    auto& runner = probe("runner");
    auto& starter = runner.object().add<ProbeLife>();
    std::vector<std::uint64_t> frames;
    starter.when_update = [&](ProbeLife& self) {
        if (self.updates == 2) runner.start_routine(runner.waits({0.0}, frames));
    };
    for (int i = 0; i < 4; ++i) engine.run_frame(0.02);
    // The routine begins in the update of frame 2. Its wait of zero seconds must not end within
    // that same frame, so the second entry is 3.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{2, 3}));
    hook_log().clear();
}

TEST_F(RoutineTiming, InstancesOnOneComponentShareItsFields) {
    auto& counter = probe("counter");
    counter.start_routine(counter.add_each_frame(1, 3));
    counter.start_routine(counter.add_each_frame(10, 3));
    std::vector<int> totals{counter.total};
    for (int i = 0; i < 3; ++i) {
        engine.run_frame(0.02);
        totals.push_back(counter.total);
    }
    // Each routine has its own loop counter, but both add to one `total`: 1 + 10 at the start and
    // again in each of the next two frames. In the third frame both loops end without adding.
    EXPECT_EQ(totals, (std::vector<int>{11, 22, 33, 33}));
}

TEST_F(RoutineTiming, RoutinesEndWithTheirObjectBeforeItsDestroyHook) {
    TickerReport& doomed = report();
    TickerReport& bystander = report();
    auto& ticking = probe("ticking", &doomed);
    auto& other = probe("bystander", &bystander);
    ticking.start_routine(ticking.ticker());
    other.start_routine(other.ticker());
    ObjectRef ref(&ticking.object());
    engine.destroy(&ticking.object(), 0.05);  // due in the frame at 0.06

    for (int i = 0; i < 5; ++i) engine.run_frame(0.02);
    EXPECT_FALSE(ref);
    // The destruction falls due in frame 3, yet the routine still runs in that frame, because
    // removal comes at its end.
    EXPECT_EQ(doomed.ticks, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(doomed.ended);
    // The routine's local objects were gone before on_destroy ran, so a destroy hook can count on
    // the component's routines having ended.
    EXPECT_TRUE(doomed.ended_at_destroy);
    EXPECT_EQ(bystander.ticks, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(bystander.ended);
}

TEST_F(RoutineTiming, UntilIsTestedOncePerFrame) {
    auto& runner = probe("runner");
    int calls = 0;
    std::vector<std::uint64_t> resumed;
    // The lambda captures nothing and gets all it needs as parameters, which the coroutine keeps
    // for itself. Captures would live in the lambda object instead. The referenced counter and
    // vector must still outlive the routine.
    auto waiter = [](Engine& e, int& n, std::vector<std::uint64_t>& out) -> Routine {
        co_await until([&n] { return ++n >= 3; });
        out.push_back(e.frame());
    };
    runner.start_routine(waiter(engine, calls, resumed));
    EXPECT_EQ(calls, 0);  // not tested in the frame it began waiting
    std::vector<int> calls_after;
    for (int i = 0; i < 4; ++i) {
        engine.run_frame(0.1);  // five fixed steps, still one test
        calls_after.push_back(calls);
    }
    // The condition counts its own calls and turns true on the third. The count stays at 3 in the
    // fourth frame, so it is not tested again once the wait is over.
    EXPECT_EQ(calls_after, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(resumed, std::vector<std::uint64_t>{3});
}

TEST_F(RoutineTiming, RoutineValueRunsNothingUntilStarted) {
    TickerReport& ticks = report();
    auto& runner = probe("runner", &ticks);
    Routine later = runner.ticker();
    EXPECT_TRUE(later.valid());
    engine.run_frame(0.02);
    EXPECT_TRUE(ticks.ticks.empty());

    runner.start_routine(std::move(later));
    EXPECT_FALSE(later.valid());  // NOLINT(bugprone-use-after-move): handed to the engine
    // Frame 1 passed before the routine was started, so its first tick is 1 and not 0.
    EXPECT_EQ(ticks.ticks, std::vector<std::uint64_t>{1});
    engine.run_frame(0.02);
    EXPECT_EQ(ticks.ticks, (std::vector<std::uint64_t>{1, 2}));

    // A value dropped before it is started never runs its body.
    TickerReport& unused = report();
    auto& idle = probe("idle", &unused);
    { Routine dropped = idle.ticker(); }
    engine.run_frame(0.02);
    EXPECT_TRUE(unused.ticks.empty());
    // The sentinel is made inside the body. As the body never began, there was none to destroy and
    // the flag stays false.
    EXPECT_FALSE(unused.ended);
    EXPECT_EQ(ticks.ticks, (std::vector<std::uint64_t>{1, 2, 3}));
}

// ---- Scene switches ----

class SceneSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        hook_log().clear();
        // The scenes are loaded by name or index from this list, so a list that does not read
        // stops the test here and not at some later check.
        ASSERT_EQ(engine.system<SceneLibrary>().read_list(std::string(ZIBBLE_TEST_DATA) +
                                                          "/engine/scenes/scenes.json"),
                  "");
        engine.set_trace(&errors);
    }
    void TearDown() override {
        // The catcher is detached before the log is cleared, so nothing that happens while the
        // fixture is taken down is recorded any more.
        engine.set_trace(nullptr);
        hook_log().clear();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& object : engine.objects()) out.push_back(object->name());
        return out;
    }

    ErrorCatcher errors;
    Engine engine{test_config(std::string(ZIBBLE_TEST_DATA) + "/engine")};
};

TEST_F(SceneSwitch, TakesEffectAtTheStartOfTheNextFrame) {
    engine.load_scene("meadow");
    // load_scene() only records the request. Until the next frame there are no objects, and the
    // scene index of -1 stands for no scene.
    EXPECT_TRUE(engine.objects().empty());
    EXPECT_EQ(engine.active_scene_index(), -1);
    engine.run_frame(0.02);
    EXPECT_EQ(names(), (std::vector<std::string>{"meadow marker", "solo"}));
    EXPECT_EQ(engine.active_scene_name(), "meadow");
    EXPECT_EQ(engine.active_scene_index(), 0);
    // Loaded first, so its objects start and update in that same frame.
    EXPECT_EQ(take_log(),
              (Log{"meadow marker:create", "meadow marker:start", "meadow marker:update"}));

    engine.load_scene(1);
    EXPECT_EQ(engine.active_scene_name(), "meadow");
    EXPECT_NE(engine.find_active("meadow marker"), nullptr);
    engine.run_frame(0.02);
    // The old scene is removed completely before the new one is created, and both happen before
    // the starts and updates of the frame.
    EXPECT_EQ(take_log(),
              (Log{"meadow marker:disable", "meadow marker:destroy", "harbour marker:create",
                   "harbour marker:start", "harbour marker:update"}));
    EXPECT_EQ(engine.active_scene_name(), "harbour");
    EXPECT_EQ(engine.active_scene_index(), 1);
    EXPECT_EQ(engine.find_active("meadow marker"), nullptr);
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(SceneSwitch, UnknownSceneIsLoggedAndTheSceneStays) {
    engine.load_scene("meadow");
    engine.run_frame(0.02);
    const std::vector<std::string> before = names();
    take_log();

    struct Case {
        std::function<void()> ask;
        std::string message;
    };
    // The cases cover a name and an index that are not in the list, a negative index, a scene
    // whose file can't be opened, and one that opens but names an unknown component type.
    const std::vector<Case> cases{
        {[&] { engine.load_scene("nowhere"); }, "no scene named \"nowhere\""},
        {[&] { engine.load_scene(4); }, "no scene at build index 4"},
        {[&] { engine.load_scene("cellar"); },
         "cellar.json: object \"shelf\": unknown component type \"ProbeMissingKind\""},
        {[&] { engine.load_scene(3); }, "attic.json: cannot open the file"},
        {[&] { engine.load_scene(-1); }, "no scene at build index -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        errors.errors.clear();
        c.ask();
        engine.run_frame(0.02);
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_NE(errors.errors[0].find(c.message), std::string::npos) << errors.errors[0];
        // The old objects are still there after a scene that failed part way through reading. The
        // new scene must therefore be found good before the old one is given up.
        EXPECT_EQ(names(), before);
        EXPECT_EQ(engine.active_scene_name(), "meadow");
        // A lone update shows that the marker was neither destroyed nor made again by the failed
        // switch.
        EXPECT_EQ(take_log(), (Log{"meadow marker:update"}));
    }
}

TEST_F(SceneSwitch, KeptObjectsAndTheirChildrenSurvive) {
    engine.load_scene("meadow");
    engine.run_frame(0.02);
    SceneObject& keeper = engine.create_object("keeper");
    SceneObject& child = engine.create_object("keeper child", &keeper);
    engine.keep_across_scene_loads(child);  // keeps the whole tree
    SceneObject& loose = engine.create_object("loose");
    // References are needed because the switch may remove these objects, after which the plain C++
    // references must not be used.
    ObjectRef keeper_ref(&keeper), child_ref(&child), loose_ref(&loose);

    engine.load_scene("harbour");
    engine.run_frame(0.02);
    EXPECT_TRUE(keeper_ref);
    EXPECT_TRUE(child_ref);
    EXPECT_FALSE(loose_ref);
    EXPECT_EQ(child.parent(), &keeper);
    // The new scene's marker proves that the switch took place. Without it the survival of the
    // kept objects would mean little.
    EXPECT_NE(engine.find_active("harbour marker"), nullptr);
}

TEST_F(SceneSwitch, SingleSurvivorKeepsTheFirstAndDestroysTheSecond) {
    engine.load_scene("meadow");
    engine.run_frame(0.02);
    ASSERT_EQ(engine.count_active<ProbeSolo>(), 1);
    ProbeSolo* first = engine.find_first_active<ProbeSolo>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->object().survives_scene_loads());

    // The second round goes back to the scene the survivor came from, which brings a fresh copy of
    // it. The first one has to win there as well.
    for (const char* next : {"harbour", "meadow"}) {
        SCOPED_TRACE(next);
        engine.load_scene(next);
        engine.run_frame(0.02);
        EXPECT_EQ(engine.active_scene_name(), next);
        EXPECT_EQ(engine.count_active<ProbeSolo>(), 1);
        // The pointer is compared, not just the count, because a new copy that had replaced the
        // old one would also give a count of one.
        ASSERT_EQ(engine.find_first_active<ProbeSolo>(), first);
        EXPECT_EQ(first->tag, "from meadow");
    }
}

TEST_F(SceneSwitch, SoundsOfTheLeavingSceneStopAndThoseOfKeptObjectsGoOn) {
    HeadlessBackend backend;
    engine.set_backend(&backend);
    const AudioClip song("sounds/song.ogg"), chime("sounds/chime.ogg"), hum("sounds/hum.ogg");
    engine.load_scene("meadow");
    engine.run_frame(0.02);
    SceneObject& keeper = engine.create_object("keeper");
    SceneObject& keeper_child = engine.create_object("keeper child", &keeper);
    engine.keep_across_scene_loads(keeper);
    SceneObject& meadow_marker = *engine.find_active("meadow marker");
    // Two sounds belong to the meadow's marker, one through play_at() and one through play_from().
    // The chime belongs to a child of the kept object, so it checks that keeping a tree covers the
    // sounds of its children.
    engine.system<Audio>().play_at(&song, {}, meadow_marker);
    engine.system<Audio>().play_at(&chime, {}, keeper_child);
    engine.system<Audio>().play_from(&hum, meadow_marker, 1);
    // The list is read anew on each call and keeps the order of playing, so a sound played twice
    // shows up as two entries.
    auto stopped = [&] {
        std::vector<std::string> out;
        for (const HeadlessBackend::Played& p : backend.played())
            out.push_back(p.clip + (p.stopped ? " stopped" : " plays"));
        return out;
    };

    engine.load_scene("cellar");  // does not read: the meadow stays, and so do its sounds
    engine.run_frame(0.02);
    EXPECT_EQ(stopped(), (std::vector<std::string>{"song plays", "chime plays", "hum plays"}));
    EXPECT_TRUE(errors.stops.empty());

    engine.load_scene("harbour");
    engine.run_frame(0.02);
    EXPECT_EQ(stopped(), (std::vector<std::string>{"song stopped", "chime plays", "hum stopped"}));
    // The switch writes one trace event for the scene that is left, with the number of sounds it
    // stopped: the song and the hum, but not the chime.
    EXPECT_EQ(errors.stops, std::vector<std::string>{R"({"scene":"meadow","sounds":2})"});

    engine.system<Audio>().play_at(&song, {}, *engine.find_active("harbour marker"));
    engine.load_scene("meadow");
    engine.run_frame(0.02);
    EXPECT_EQ(stopped(), (std::vector<std::string>{"song stopped", "chime plays", "hum stopped",
                                                   "song stopped"}));
    engine.load_scene("harbour");  // the meadow played nothing this time: nothing to stop
    engine.run_frame(0.02);
    // The second event came from leaving the harbour, whose song was stopped. Leaving the silent
    // meadow adds none, so the count stays at two after three successful switches.
    EXPECT_EQ(errors.stops.size(), 2u);
    // The backend is local to this test and is destroyed before the fixture's engine, so the
    // engine must let go of it here.
    engine.set_backend(nullptr);
}

}  // namespace
}  // namespace zibble
