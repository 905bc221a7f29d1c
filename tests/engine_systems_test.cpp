// The engine's systems: each engine makes its own, and a registered system hears the moments of
// a frame at the points the frame's order gives them, between the components' passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/core/backend.h"
#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/media/audio.h"
#include "platform/media/key_highlight.h"
#include "platform/physics/physics.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_library.h"

namespace zibble {
namespace {

/// What the probes heard, in order; only while a test listens.
std::vector<std::string>* heard = nullptr;

// The probe system is registered for the whole test program, so engines in cases that do not
// listen call this too; their notes are dropped.
void note(const std::string& what) {
    if (heard) heard->push_back(what);
}

/// A system that only notes its moments; it changes nothing for any other engine.
class ProbeSystem : public EngineSystem {
  public:
    void backend_changed(Backend&) override { note("backend"); }
    void deliver_events(double, Input&) override { note("events"); }
    bool fixed_step(double) override {
        note("fixed step");
        return false;
    }
    void before_update() override { note("before update"); }
    void object_moved() override { note("moved"); }
    void scene_left(std::string_view scene) override { note("left " + std::string(scene)); }
};

// Called for each engine, so no two share a probe, though all of them write to the same log.
ZIBBLE_ENGINE_SYSTEM(ProbeSystem, 1000) {
    return std::make_unique<ProbeSystem>();
}

/// A component that notes its passes, and moves its object in update.
class ProbeStep : public Component {
  public:
    void start() override { note("start"); }
    void fixed_update() override { note("fixed_update"); }
    void update() override {
        note("update");
        // Comes after the note, so "update" is logged before "moved". The position is the same
        // every frame, and the second frame still expects "moved": setting it is reported even
        // when nothing changes.
        object().set_position({1, 2, 0});
    }
};

class EngineSystems : public ::testing::Test {
  protected:
    void SetUp() override { heard = &log; }
    // The log dies with the fixture, so the global must let go of it first. Engines are locals of
    // the test bodies and are gone by then.
    void TearDown() override { heard = nullptr; }
    std::vector<std::string> log;
};

TEST_F(EngineSystems, ASystemHearsEachMomentWhereTheFrameGivesIt) {
    Engine engine;
    engine.create_object("stepper").add<ProbeStep>();
    struct Case {
        const char* what;
        double dt;
        // Hides the global of the same name: `c.heard` is what a case expects, `log` is what came.
        std::vector<std::string> heard;
    };
    // Both rows run on one engine, so their order matters. The first frame uses up one whole step
    // and starts the component; the second adds a quarter step, too little for a fixed update, and
    // has nothing left to start.
    const Case cases[] = {
        {"a first frame with a fixed step",
         Engine::kFixedStep,
         {"events", "start", "fixed_update", "fixed step", "before update", "update", "moved"}},
        {"a frame too short for a fixed step",
         Engine::kFixedStep / 4,
         {"events", "before update", "update", "moved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        engine.run_frame(c.dt);
        EXPECT_EQ(log, c.heard);
    }
}

TEST_F(EngineSystems, ASessionSetsTheBackendAndASceneIsLeftAtTheNextSwitch) {
    Engine engine;
    NullBackend backend;
    {
        // The inner block ends the session while the engine lives on, and that end sets a backend
        // again, hence the second entry.
        Session session(engine, backend);
        EXPECT_EQ(log, std::vector<std::string>{"backend"}) << "the session's backend";
    }
    EXPECT_EQ(log, (std::vector<std::string>{"backend", "backend"})) << "and the quiet one after";

    SceneLibrary& scenes = engine.system<SceneLibrary>();
    // An empty string means the list was read; otherwise it holds the error.
    ASSERT_EQ(scenes.read_list(engine.system<AssetStore>().full_path("scenes/scenes.json")), "");
    ASSERT_FALSE(scenes.names().empty());
    const std::string first = scenes.names().front();
    engine.load_scene(first);
    engine.run_frame(Engine::kDefaultFrameTime);
    // Asks for the scene already loaded. The request waits for the next frame, which leaves the
    // scene and loads it anew.
    engine.load_scene(first);
    // Cleared after the request, so the log holds the switching frame alone.
    log.clear();
    engine.run_frame(Engine::kDefaultFrameTime);
    std::erase(log, "moved");  // objects going and coming move
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "events");
    EXPECT_EQ(log[1], "left " + first) << "the switch comes right after the events";
    EXPECT_EQ(std::count(log.begin(), log.end(), "left " + first), 1);
}

TEST(EngineSystemsOwned, EveryEngineHasItsOwnSystems) {
    Engine a;
    Engine b;
    // Pointers to the base class let systems of different types share one table.
    struct Case {
        const char* what;
        const EngineSystem* in_a;
        const EngineSystem* in_b;
    };
    const Case cases[] = {
        {"asset store", &a.system<AssetStore>(), &b.system<AssetStore>()},
        {"physics", &a.system<PhysicsScene>(), &b.system<PhysicsScene>()},
        {"audio", &a.system<Audio>(), &b.system<Audio>()},
        {"services", &a.system<Services>(), &b.system<Services>()},
        {"scene library", &a.system<SceneLibrary>(), &b.system<SceneLibrary>()},
        {"key highlight", &a.system<KeyHighlight>(), &b.system<KeyHighlight>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.in_a, c.in_b);
    }
    // Separate addresses could still hide shared storage, so a value written through one engine
    // must not show up in the other.
    a.system<Services>().preferences().set_int("only", 1);
    EXPECT_FALSE(b.system<Services>().preferences().has_key("only"));
}

}  // namespace
}  // namespace zibble
