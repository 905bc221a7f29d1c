// What the engine's passes allow: objects made during a pass join the object list when it ends,
// the finders' indexes, the one walk over components, and the changes a pass refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"

namespace zibble {
namespace {

// Each case builds its own engine, puts probe components on objects and drives it with frames of
// this length. The action under test sits in a probe's hook, so it runs in the middle of a pass.
// What is true during the pass is checked or saved inside the hook, and the rest once the frame
// has returned.
constexpr double kFrame = Engine::kDefaultFrameTime;

/// Runs an action from the hook a case names.
class ProbeHook : public Component {
  public:
    // Each may stay empty, as calling an empty std::function would throw and the overrides test
    // for that first. The probe is passed in, so an action can reach its count and object without
    // capturing them.
    std::function<void(ProbeHook&)> when_update, when_destroy, when_focus;
    int updates = 0;
    void update() override {
        // Counted before the action runs, so an action sees 1 in the first update.
        ++updates;
        if (when_update) when_update(*this);
    }
    void on_destroy() override {
        if (when_destroy) when_destroy(*this);
    }
    // The flag is dropped: gaining and losing focus run the same action.
    void on_focus(bool) override {
        if (when_focus) when_focus(*this);
    }
};

class ProbeMark : public Component {};

EngineConfig test_config() {
    EngineConfig config;
    config.seed = 11;
    return config;
}

TEST(EnginePasses, ObjectsMadeDuringAPassAreFoundAtOnceAndListedWhenItEnds) {
    Engine engine(test_config());
    ProbeHook& maker = engine.create_object("maker").add<ProbeHook>();
    // Runs with no action set and takes the count to 1, so the action below fires in the second
    // frame, when it reads 2.
    engine.run_frame(kFrame);
    size_t listed_in_pass = 0;
    bool found_in_pass = false;
    maker.when_update = [&](ProbeHook& self) {
        if (self.updates != 2) return;
        engine.create_object("late").add<ProbeMark>();
        // Read after the creation but still inside the pass, so it counts the maker alone: 1 here,
        // 2 once the frame is over.
        listed_in_pass = engine.objects().size();
        found_in_pass = engine.find_active("late") && engine.find_first_active<ProbeMark>();
    };
    engine.run_frame(kFrame);
    EXPECT_EQ(listed_in_pass, 1u) << "the list a pass walks does not change under it";
    EXPECT_TRUE(found_in_pass);
    // Stops the case here if the list is short, as the next line reads index 1.
    ASSERT_EQ(engine.objects().size(), 2u);
    EXPECT_EQ(engine.objects()[1]->name(), "late");

    // Between frames an object is listed at once.
    engine.create_object("between");
    EXPECT_EQ(engine.objects().size(), 3u);
}

TEST(EnginePasses, FindersFollowCreationOrderNamesAndRemovals) {
    Engine engine(test_config());
    SceneObject& older = engine.create_object("older");
    SceneObject& newer = engine.create_object("newer");
    // The newer object gets its collider first, so the order of adding and the order of the
    // objects disagree. A finder that went by the order of adding would return this box for
    // Collider.
    BoxCollider& newer_box = newer.add<BoxCollider>();
    CircleCollider& older_circle = older.add<CircleCollider>();  // added later, on the older one
    EXPECT_EQ(engine.find_first_active<Collider>(), &older_circle) << "by object, then by slot";
    EXPECT_EQ(engine.find_first_active<BoxCollider>(), &newer_box);
    EXPECT_EQ(engine.count_active<Collider>(), 2);
    const ComponentType* box_type = component_registry().find("BoxCollider");
    ASSERT_NE(box_type, nullptr);
    // The lookup by a type known at run time must agree with the template one above.
    EXPECT_EQ(find_first_active(engine, *box_type), &newer_box);

    older.set_name("renamed");
    EXPECT_EQ(engine.find_active("older"), nullptr);
    EXPECT_EQ(engine.find_active("renamed"), &older);

    // No frame has run when the next line asks, yet the circle is already passed over. The frame
    // after that completes the removal, so `older` must not be used from there on.
    engine.destroy(&older);
    EXPECT_EQ(engine.find_first_active<Collider>(), &newer_box) << "due counts as gone";
    engine.run_frame(kFrame);
    EXPECT_EQ(engine.find_active("renamed"), nullptr);
    EXPECT_EQ(engine.count_active<Collider>(), 1);
    EXPECT_EQ(engine.count_active<CircleCollider>(), 0);

    // A type whose objects all went comes back with a new one.
    CircleCollider& again = engine.create_object("again").add<CircleCollider>();
    EXPECT_EQ(engine.find_first_active<CircleCollider>(), &again);
    // The box that stayed and the new circle.
    EXPECT_EQ(engine.count_active<Collider>(), 2);
}

TEST(EnginePasses, TheWalkVisitsWhatItsFilterLetsThrough) {
    Engine engine(test_config());
    engine.create_object("running").add<ProbeMark>();
    // Starts the first object's mark. The objects below are made after it and no frame follows, so
    // none of their components has started when the walks run.
    engine.run_frame(kFrame);
    engine.create_object("new").add<ProbeMark>();  // not started yet
    SceneObject& off = engine.create_object("switched off");
    off.add<ProbeMark>().set_enabled(false);
    SceneObject& asleep = engine.create_object("asleep");
    asleep.set_active(false);
    asleep.add<ProbeMark>();

    struct Case {
        ComponentFilter filter;
        std::vector<std::string> visited;
    };
    // Each filter here lets through less than the one before. The names stand in creation order,
    // and comparing vectors checks that order too. "asleep" is in no row because its object is
    // inactive.
    const std::vector<Case> cases{
        {ComponentFilter::OnActiveObject, {"running", "new", "switched off"}},
        {ComponentFilter::Enabled, {"running", "new"}},
        {ComponentFilter::Started, {"running"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> visited;
        engine.for_each_component(c.filter,
                                  [&](Component& m) { visited.push_back(m.object().name()); });
        EXPECT_EQ(visited, c.visited);
    }
}

/// A routine that goes on every frame for ever.
Routine forever() {
    // The wait hands control back even at zero seconds; without it the loop would never leave its
    // first run.
    for (;;) co_await seconds(0);
}

TEST(EnginePasses, ARoutineStartedDuringItsObjectsRemovalIsDropped) {
    Engine engine(test_config());
    ProbeHook& doomed = engine.create_object("doomed").add<ProbeHook>();
    doomed.when_destroy = [](ProbeHook& self) { self.start_routine(forever()); };
    engine.run_frame(kFrame);
    engine.destroy(&doomed.object());
    engine.run_frame(kFrame);
    engine.run_frame(kFrame);
    // The routine never ends by itself, so zero means it was dropped and not that it finished.
    EXPECT_EQ(engine.routines_running(), 0u);
}

/// A change that a pass does not allow. A debug build stops with a message that says what to
/// do instead; a release build does what is safe, which `after` checks.
struct Refusal {
    const char* what;
    std::function<void(Engine&)> arrange;  // then one frame runs
    // EXPECT_DEATH reads this as a regular expression to look for in the error output, so special
    // characters would need escaping.
    const char* message;
    std::function<void(Engine&)> after;
};

const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> cases{
        {"a frame run from inside a frame",
         [](Engine& e) {
             // The action outlives `arrange`, so it may capture the engine by reference but none
             // of the locals here.
             e.create_object("nester").add<ProbeHook>().when_update = [&e](ProbeHook&) {
                 e.run_frame(kFrame);
             };
         },
         "called from inside a frame: let this frame finish",
         [](Engine& e) { EXPECT_EQ(e.frame(), 1u); }},
        {"a scene file loaded from inside a frame",
         [](Engine& e) {
             e.create_object("loader").add<ProbeHook>().when_update = [&e](ProbeHook&) {
                 const std::string error = e.load_scene_file(std::string(ZIBBLE_TEST_DATA) +
                                                             "/engine/scenes/meadow.json");
                 // In a release build the refusal comes back as the error text, checked here
                 // because the string is local to the hook.
                 EXPECT_NE(error.find("between frames"), std::string::npos) << error;
             };
         },
         "only between frames: from the game, call load_scene",
         [](Engine& e) { EXPECT_EQ(e.objects().size(), 1u); }},
        {"a component added to an object the update walks",
         [](Engine& e) {
             e.create_object("grower").add<ProbeHook>().when_update = [](ProbeHook& self) {
                 // The release build still adds the mark, which is why the check afterwards
                 // expects a count of 1.
                 if (self.updates == 1) self.object().add<ProbeMark>();
             };
         },
         "while the engine walks the components",
         [](Engine& e) { EXPECT_EQ(e.count_active<ProbeMark>(), 1); }},
        {"a component added to an object being removed",
         [](Engine& e) {
             ProbeHook& hook = e.create_object("going").add<ProbeHook>();
             hook.when_destroy = [](ProbeHook& self) { self.object().add<ProbeMark>(); };
             // Marks the object as due; the hook runs when the following frame removes it.
             e.destroy(&hook.object());
         },
         "which is being removed: put it on another object",
         [](Engine& e) { EXPECT_TRUE(e.objects().empty()); }},
        {"a child made for an object being removed",
         [](Engine& e) {
             ProbeHook& hook = e.create_object("going").add<ProbeHook>();
             hook.when_destroy = [&e](ProbeHook& self) {
                 // In a release build the child is made without its parent, so it outlives "going"
                 // as the one object left.
                 e.create_object("orphan", &self.object());
             };
             e.destroy(&hook.object());
         },
         "which is being removed: make it a top-level object",
         [](Engine& e) {
             ASSERT_EQ(e.objects().size(), 1u);
             EXPECT_EQ(e.objects()[0]->parent(), nullptr);
         }},
    };
    return cases;
}

TEST(EnginePassesDeathTest, ChangesAPassDoesNotAllowAreRefused) {
    for (const Refusal& c : refusals()) {
        SCOPED_TRACE(c.what);
#ifdef NDEBUG
        // A fresh engine for each case, since the checks count frames and objects from zero.
        Engine engine(test_config());
        c.arrange(engine);
        engine.run_frame(kFrame);
        c.after(engine);
#else
        // The block runs in a child process that is expected to die, so the engine is built inside
        // it and `after` is not called in a debug build.
        EXPECT_DEATH(
            {
                Engine engine(test_config());
                c.arrange(engine);
                engine.run_frame(kFrame);
            },
            c.message);
#endif
    }
}

TEST(EnginePassesDeathTest, AComponentAddedFromAFocusHookIsRefusedButANewObjectIsFine) {
    // Returns how many marks exist after the focus report. The hook captures by reference, which
    // holds because the engine and the flag both live until the lambda returns.
    auto run = [](bool on_new_object) {
        Engine engine(test_config());
        engine.create_object("listener").add<ProbeHook>().when_focus = [&](ProbeHook& self) {
            if (on_new_object)
                engine.create_object("made").add<ProbeMark>();
            else
                self.object().add<ProbeMark>();
        };
        // Calls the hooks before it returns, so the count can be read with no frame run.
        engine.report_focus(false);
        return engine.count_active<ProbeMark>();
    };
    EXPECT_EQ(run(true), 1);
#ifdef NDEBUG
    // As in the table above, a release build adds the component all the same.
    EXPECT_EQ(run(false), 1);
#else
    EXPECT_DEATH(run(false), "while the engine walks the components");
#endif
}

}  // namespace
}  // namespace zibble
