// Engine::idle_for: how long the game has nothing due, so that a backend may wait instead of
// running frames that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "piece_world.h"
#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_library.h"

namespace zibble {
namespace {

// Infinity compares equal to itself, so the tests can check the "nothing due" answer with
// EXPECT_EQ and need no tolerance.
constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr double kFrame = Engine::kDefaultFrameTime;

/// Waits once for `pause` seconds or for `until` to hold, then ends.
class ProbeWaiter : public Component {
  public:
    double pause = 0;
    std::function<bool()> condition;
    bool done = false;

    // An empty `condition` selects the timed wait. Both fields must be set before the first frame,
    // because that frame calls start() and the choice is made here once.
    void start() override { start_routine(condition ? wait_for_condition() : wait_for_time()); }

  private:
    Routine wait_for_time() {
        co_await seconds(pause);
        done = true;
    }
    Routine wait_for_condition() {
        co_await until(condition);
        done = true;
    }
};

EngineConfig test_config() {
    EngineConfig config;
    config.seed = 5;
    return config;
}

/// Frames until the game time has moved on by `seconds`.
void run(Engine& engine, double seconds) {
    // Summed frame times can land a hair below `end`. The 1e-9 margin keeps such a sum from
    // costing an extra frame. The loop runs whole frames, so it may pass `end` by up to one frame.
    const double end = engine.time() + seconds;
    while (engine.time() + 1e-9 < end) engine.run_frame(kFrame);
}

/// A floor and a box on it, both static: nothing the physics moves.
void build_resting_room(Engine& engine) {
    SceneObject& floor = engine.create_object("floor");
    floor.add<Sprite>();
    floor.add<BoxCollider>().size = {10, 1};
    SceneObject& crate = engine.create_object("crate");
    crate.set_position({0, 1, 0});
    crate.add<Sprite>();
    Body& body = crate.add<Body>();
    // A Body left at its defaults falls, as the ball in the test below does. Kinematic keeps the
    // crate in place, so the room can come to rest.
    body.bodyType = BodyType::Kinematic;
    crate.add<BoxCollider>();
}

// Each case builds its own resting room, lets it settle for a second and then adds one kind of
// work. The first case adds nothing and must give infinity, which shows that the zeros in the
// other cases come from the added work and not from the room.
TEST(EngineIdle, NothingDueIsForeverAndEachKindOfWorkIsDue) {
    struct Case {
        const char* what;
        std::function<void(Engine&)> arrange;  // on a room that has come to rest
        double expected;                       // what idle_for() says afterwards
    };
    const std::vector<Case> cases{
        {"a resting room", [](Engine&) {}, kForever},
        {"a touch waiting for its frame",
         [](Engine& e) {
             // No frame runs after the push, so the touch is still queued when idle_for() is
             // asked.
             e.input().push({TouchEvent::Kind::Down, 0, {10, 10}});
         },
         0},
        {"the back key waiting for its frame", [](Engine& e) { e.input().press_back(); }, 0},
        {"a finger held on the screen",
         [](Engine& e) {
             // Two frames take the touch out of the queue. No Up follows, so what remains is the
             // held finger, unlike the case where the event itself is pending.
             e.input().push({TouchEvent::Kind::Down, 0, {10, 10}});
             e.run_frame(kFrame);
             e.run_frame(kFrame);
         },
         0},
        {"a scene switch asked for",
         [](Engine& e) {
             e.system<SceneLibrary>().read_list(
                 e.system<AssetStore>().full_path("scenes/scenes.json"));
             e.load_scene(0);
         },
         0},
        {"a component that has not started",
         [](Engine& e) { e.create_object("new").add<Sprite>(); }, 0},
        {"a routine waiting for a condition",
         [](Engine& e) {
             // Nothing tells when a condition will turn true, so it has to be tested every frame
             // and the answer is 0, not a time.
             e.create_object("waiter").add<ProbeWaiter>().condition = [] { return false; };
             e.run_frame(kFrame);
         },
         0},
        {"an animator playing a clip",
         [](Engine& e) {
             Animator& animator = e.create_object("cup").add<Animator>();
             // The clip lasts two seconds. One frame lets the animator start, the trigger picks
             // the clip by name, and one more frame leaves it far from its end.
             animator.clips = {{"down", {{0, {}, {}, {1, 1, 1}}, {2, {0, -1, 0}, {}, {1, 1, 1}}}}};
             e.run_frame(kFrame);
             animator.set_trigger("down");
             e.run_frame(kFrame);
         },
         0},
        {"a burst with particles alive",
         [](Engine& e) {
             e.create_object("sparks").add<ParticleBurst>().lifetime = 1;
             e.run_frame(kFrame);
         },
         0},
        {"a body falling",
         [](Engine& e) {
             SceneObject& ball = e.create_object("ball");
             ball.set_position({20, 5, 0});  // nothing below it
             ball.add<Body>();
             ball.add<CircleCollider>();
             run(e, 1);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine(test_config());
        build_resting_room(engine);
        run(engine, 1);
        c.arrange(engine);
        EXPECT_EQ(engine.idle_for(), c.expected);
    }
}

// A wait with a known end is reported as the time left: 0.5 at first, about 0.3 after 0.2 seconds,
// and infinity once it is over.
TEST(EngineIdle, TimedWaitsAndDelayedDestructionsSayWhenTheyFallDue) {
    struct Case {
        const char* what;
        std::function<void(Engine&)> arrange;
    };
    const std::vector<Case> cases{
        {"a routine waiting half a second",
         [](Engine& e) {
             e.create_object("waiter").add<ProbeWaiter>().pause = 0.5;
             e.run_frame(kFrame);  // starts the routine, which begins its wait
         }},
        {"an object to be removed in half a second",
         [](Engine& e) {
             SceneObject& fuse = e.create_object("fuse");
             e.run_frame(kFrame);
             e.destroy(&fuse, 0.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine(test_config());
        run(engine, 1);
        c.arrange(engine);
        EXPECT_NEAR(engine.idle_for(), 0.5, 1e-9);
        run(engine, 0.2);
        // run() stops on a whole frame and may go past 0.2 seconds, so the time left can differ
        // from 0.3 by up to one frame.
        EXPECT_NEAR(engine.idle_for(), 0.3, kFrame);
        run(engine, 0.3 + kFrame);  // it fell due, and it is done
        EXPECT_EQ(engine.idle_for(), kForever);
    }
}

TEST(EngineIdle, AnimationsAndBurstsAreDueUntilTheyEnd) {
    Engine engine(test_config());
    Animator& animator = engine.create_object("cup").add<Animator>();
    animator.clips = {{"down", {{0, {}, {}, {1, 1, 1}}, {0.5f, {0, -1, 0}, {}, {1, 1, 1}}}}};
    ParticleBurst& burst = engine.create_object("sparks").add<ParticleBurst>();
    burst.lifetime = 0.3f;
    engine.run_frame(kFrame);
    animator.set_trigger("down");
    std::vector<double> idle;
    for (double t : {0.2, 0.2, 0.2}) {
        run(engine, t);
        idle.push_back(engine.idle_for());
    }
    // After about 0.2 seconds both effects run. After 0.4 the burst's 0.3 have passed but the 0.5
    // second clip still plays. After 0.6 both are over, so only the last answer is infinity.
    EXPECT_EQ(idle, (std::vector<double>{0, 0, kForever}));
    EXPECT_EQ(burst.alive(), 0);
    EXPECT_EQ(animator.object().position().y, -1);

    // A burst that is switched off does not keep the game awake.
    burst.set_enabled(false);
    burst.set_enabled(true);
    // Switching the burst off and on starts it anew, and it counts as due before any frame has
    // run.
    EXPECT_EQ(engine.idle_for(), 0);
    burst.set_enabled(false);
    EXPECT_EQ(engine.idle_for(), kForever);
}

TEST(EngineIdle, APieceLetGoIsDueUntilItHasSprungBackAndCameToRest) {
    using namespace piece_testing;
    // The outline is at (4, 2) and the piece starts at (-4, 2). The test lets go at (0, -2), away
    // from both, so the piece has to travel home.
    PieceWorld w(json::array(
        {plain("B outline", {4, 2}), piece("B_letter", "B piece", {-4, 2}, "B outline")}));
    ASSERT_EQ(w.load_error, "");
    w.run(3);
    EXPECT_EQ(w.engine.idle_for(), kForever) << "the level waits for a touch";

    w.carry({-4, 2}, {0, -2});
    EXPECT_EQ(w.engine.idle_for(), 0) << "the piece is dragged";
    w.up({0, -2});
    std::vector<double> idle_after;
    for (int i = 0; i < 10; ++i) {
        w.frame();
        idle_after.push_back(w.engine.idle_for());
    }
    EXPECT_EQ(idle_after, std::vector<double>(10, 0)) << "it springs back";
    double waited = 0;
    // The limit of 30 seconds of game time makes a piece that keeps moving fail the check below
    // instead of hanging the test.
    while (w.engine.idle_for() == 0 && waited < 30) {
        w.frame();
        waited += w.dt;
    }
    EXPECT_EQ(w.engine.idle_for(), kForever);
    EXPECT_LT(length(w.where("B piece") - Vec2{-4, 2}), 0.05f) << "at home, at rest";
    EXPECT_LT(length(w.engine.find_active("B piece")->get<Body>()->velocity()), 0.01f);
}

TEST(EngineIdle, EveryShippedSceneComesToRestAndWaitsForATouch) {
    Engine list_reader(test_config());
    ASSERT_EQ(list_reader.system<SceneLibrary>().read_list(
                  list_reader.system<AssetStore>().full_path("scenes/scenes.json")),
              "");
    const std::vector<std::string> names = list_reader.system<SceneLibrary>().names();
    // With an empty list the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Engine engine(test_config());
        engine.system<SceneLibrary>().read_list(
            engine.system<AssetStore>().full_path("scenes/scenes.json"));
        engine.load_scene(name);
        EXPECT_EQ(engine.idle_for(), 0);
        // Openings (sounds, a piece's first move) take a few seconds at most.
        while (engine.idle_for() != kForever && engine.time() < 10) engine.run_frame(kFrame);
        // The loop above also ends after ten seconds of game time, so a scene that stays busy
        // fails here.
        EXPECT_EQ(engine.idle_for(), kForever);
        run(engine, 1);
        EXPECT_EQ(engine.idle_for(), kForever) << "and stays at rest";
    }
}

}  // namespace
}  // namespace zibble
