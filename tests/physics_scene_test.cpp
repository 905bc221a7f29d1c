// Bodies and colliders on scene objects: point queries see objects where code has just put them,
// never on inactive objects, and bodies take the planar angle of their objects' orientations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"

namespace zibble {
namespace {

/// Runs one action in its next update.
class ProbeAction : public Component {
  public:
    std::function<void()> act;
    void update() override {
        // The exchange empties `act` before the call, so the action runs once and later updates do
        // nothing. The function itself lives in the returned temporary until the call ends, and an
        // action may therefore store a new one in `act` for a later update.
        if (act) std::exchange(act, nullptr)();
    }
};

// `setup` runs before the object receives the component, so the component arrives with its values
// already set. The reference is taken before the move because the unique_ptr is empty afterwards;
// the component itself stays at the same address.
template <class T, class Setup>
T& attach(SceneObject& object, Setup&& setup) {
    auto component = std::make_unique<T>();
    setup(*component);
    T& ref = *component;
    object.attach(std::move(component));
    return ref;
}

// Gravity is off so that a dynamic body stays where the test put it instead of falling away from
// the queried point.
Body& body(SceneObject& object, BodyType type) {
    return attach<Body>(object, [type](Body& b) {
        b.bodyType = type;
        b.gravityScale = 0;
    });
}

BoxCollider& box(SceneObject& object, Vec2 size = {1, 1}) {
    return attach<BoxCollider>(object, [size](BoxCollider& c) { c.size = size; });
}

EngineConfig quiet_config() {
    EngineConfig config;
    config.seed = 5;
    return config;
}

class PhysicsScenePointQuery : public ::testing::Test {
  protected:
    /// Runs `action` in the update of the next frame, after that frame's physics steps.
    void in_next_update(std::function<void()> action) {
        // The frame runs before this returns, so an action may capture the caller's locals by
        // reference. The actor remains in the engine, but its action has been used up.
        engine.create_object("actor").add<ProbeAction>().act = std::move(action);
        engine.run_frame(1.0 / 60);
    }
    std::uint64_t steps() { return engine.system<PhysicsScene>().world().step_count(); }

    Engine engine{quiet_config()};
};

TEST_F(PhysicsScenePointQuery, FindsAColliderWhereCodeJustPutItsObjectInTheSameFrame) {
    struct Built {
        SceneObject* moved;
        Collider* collider;
    };
    struct Case {
        const char* what;
        std::function<Built(Engine&)> build;  // everything starts around the origin
        std::function<void(SceneObject&)> move;
        Vec2 old_spot;
        Vec2 new_spot;
    };
    auto lone = [](BodyType type) {
        // The type is captured by value because the builder is called long after `lone` has
        // returned.
        return [type](Engine& e) {
            SceneObject& o = e.create_object("piece");
            body(o, type);
            return Built{&o, &box(o)};
        };
    };
    auto put_at_five = [](SceneObject& o) { o.set_position({5, 0, 0}); };
    // The bar is long and thin so that a quarter turn shows: a point 1.5 along it is covered
    // before and bare afterwards. A square box would cover the same points both times.
    auto bar = [](Engine& e) {
        SceneObject& o = e.create_object("bar");
        body(o, BodyType::Kinematic);
        return Built{&o, &box(o, {4, 0.4f})};
    };
    const std::vector<Case> cases{
        {"kinematic body", lone(BodyType::Kinematic), put_at_five, {0, 0}, {5, 0}},
        {"dynamic body", lone(BodyType::Dynamic), put_at_five, {0, 0}, {5, 0}},
        {"static body", lone(BodyType::Static), put_at_five, {0, 0}, {5, 0}},
        {"collider without a body",
         [](Engine& e) {
             SceneObject& o = e.create_object("marker");
             return Built{&o, &box(o)};
         },
         put_at_five,
         {0, 0},
         {5, 0}},
        {"collider on a child whose parent moves",
         [](Engine& e) {
             SceneObject& parent = e.create_object("tray");
             SceneObject& child = e.create_object("cup", &parent);
             child.set_local_position({1, 0, 0});
             return Built{&parent, &box(child)};
         },
         put_at_five,
         {1, 0},
         {6, 0}},
        {"turned by its angles",
         bar,
         [](SceneObject& o) {
             o.set_rotation({0, 0, 90});
         },
         {1.5f, 0},
         {0, 1.5f}},
        {"turned about its own axis",
         bar,
         [](SceneObject& o) {
             o.turn({0, 0, 1}, 90);
         },
         {1.5f, 0},
         {0, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine fresh(quiet_config());
        Built built = c.build(fresh);
        fresh.run_frame(0.05);  // the bodies have stepped and rest where their objects are
        // Without a hit here first, the later null at the old spot would prove nothing.
        ASSERT_EQ(fresh.system<PhysicsScene>().collider_at(c.old_spot), built.collider);

        std::uint64_t steps_before = fresh.system<PhysicsScene>().world().step_count();
        Collider* at_new = nullptr;
        // Both results start with the wrong answer, null for the new spot and the collider for the
        // old one. If the action never ran, the checks below would fail.
        Collider* at_old = built.collider;
        fresh.create_object("actor").add<ProbeAction>().act = [&] {
            // The count is taken again inside the update because the frame's own steps have
            // already run by then. Equality after the frame shows that the queries saw the move
            // without a step to carry it over.
            steps_before = fresh.system<PhysicsScene>().world().step_count();
            c.move(*built.moved);
            at_new = fresh.system<PhysicsScene>().collider_at(c.new_spot);
            at_old = fresh.system<PhysicsScene>().collider_at(c.old_spot);
        };
        fresh.run_frame(1.0 / 60);
        EXPECT_EQ(fresh.system<PhysicsScene>().world().step_count(),
                  steps_before);  // no step came between
        EXPECT_EQ(at_new, built.collider);
        EXPECT_EQ(at_old, nullptr);

        fresh.run_frame(0.05);  // and the body stays at its new place
        EXPECT_EQ(fresh.system<PhysicsScene>().collider_at(c.new_spot), built.collider);
        EXPECT_EQ(fresh.system<PhysicsScene>().collider_at(c.old_spot), nullptr);
    }
}

TEST_F(PhysicsScenePointQuery, CollidersOfInactiveObjectsOrSwitchedOffAreNeverHit) {
    // The floor lies under the three small boxes at the origin. When none of them is shown, the
    // query must find this collider, which is a stronger check than finding nothing.
    SceneObject& floor = engine.create_object("floor");
    Collider& back = box(floor, {4, 4});
    SceneObject& lone = engine.create_object("lone");
    Collider& lone_box = box(lone);
    SceneObject& parent = engine.create_object("parent");
    SceneObject& child = engine.create_object("child", &parent);
    Collider& child_box = box(child);
    SceneObject& plain = engine.create_object("plain");
    Collider& plain_box = box(plain);
    // Only one of the three front colliders is shown at a time.
    lone.set_active(false);
    // Here the child stays switched on itself and is inactive only through its parent. The other
    // two cases switch off the object itself and the collider alone.
    parent.set_active(false);
    plain_box.set_enabled(false);
    engine.run_frame(0.05);
    ASSERT_EQ(engine.system<PhysicsScene>().collider_at({0, 0}), &back);

    struct Case {
        const char* what;
        Collider* front;
        std::function<void(bool)> show;
    };
    const std::vector<Case> cases{
        {"object switched off", &lone_box, [&](bool on) { lone.set_active(on); }},
        {"parent switched off", &child_box, [&](bool on) { parent.set_active(on); }},
        {"collider switched off", &plain_box, [&](bool on) { plain_box.set_enabled(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show(true);
        EXPECT_EQ(engine.system<PhysicsScene>().collider_at({0, 0}), c.front);
        // This point is outside the small box but on the floor, so showing the front collider must
        // not hide the floor elsewhere. No frame runs between the switch and these queries.
        EXPECT_EQ(engine.system<PhysicsScene>().collider_at({1.5f, 0}), &back);
        c.show(false);
        EXPECT_EQ(engine.system<PhysicsScene>().collider_at({0, 0}), &back);
        engine.run_frame(0.05);
        EXPECT_EQ(engine.system<PhysicsScene>().collider_at({0, 0}), &back);
    }

    // Under a parent that was inactive from the start, and with nothing behind it.
    SceneObject& shelf = engine.create_object("shelf");
    shelf.set_position({10, 0, 0});
    shelf.set_active(false);
    SceneObject& jar = engine.create_object("jar", &shelf);
    Collider& jar_box = box(jar);
    // The jar itself was never switched off, but its parent was inactive before it was added. The
    // floor around the origin does not reach x = 10, so the answer is null.
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({10, 0}), nullptr);
    shelf.set_active(true);
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({10, 0}), &jar_box);
}

TEST_F(PhysicsScenePointQuery, ACopiedTemplateIsHitAtItsSpawnPointBeforeAnyStep) {
    const ComponentType* body_type = component_registry().find("Body");
    const ComponentType* box_type = component_registry().find("BoxCollider");
    ASSERT_NE(body_type, nullptr);
    ASSERT_NE(box_type, nullptr);
    ObjectTemplate pebble;
    pebble.name = "pebble";
    pebble.root.name = "pebble";
    pebble.root.position = {9, 9, 0};  // copies ignore where the template stood
    pebble.root.components = {{body_type, {{"bodyType", "kinematic"}, {"gravityScale", 0}}},
                              {box_type, {{"size", {1, 1}}}}};
    StoredObject moss;
    moss.name = "moss";
    // Relative to the pebble: a copy spawned at {-3, 1, 0} has its moss at {-1, 1, 0}.
    moss.position = {2, 0, 0};
    moss.components = {{box_type, {{"size", {0.5, 0.5}}}}};
    pebble.root.children = {moss};

    SceneObject& copy = spawn(engine, pebble, {-3, 1, 0});
    // No frame has run on this engine, so the hits below cannot depend on a physics step.
    EXPECT_EQ(steps(), 0u);
    Collider* own = copy.get<BoxCollider>();
    Collider* child = copy.children().at(0)->get<BoxCollider>();
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({-3, 1}), own);
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({-1, 1}), child);
    EXPECT_EQ(engine.system<PhysicsScene>().collider_at({9, 9}), nullptr);

    // A copy made during a frame, then put somewhere else at once.
    Collider* at_spawn = nullptr;
    Collider* at_moved = nullptr;
    // Starts as a real collider so that the null expected later can only come from the query in
    // the action.
    Collider* at_left = own;
    in_next_update([&] {
        SceneObject& second = spawn(engine, pebble, {3, -2, 0});
        at_spawn = engine.system<PhysicsScene>().collider_at({3, -2});
        second.set_position({6, -2, 0});
        at_moved = engine.system<PhysicsScene>().collider_at({6, -2});
        at_left = engine.system<PhysicsScene>().collider_at({3, -2});
    });
    ASSERT_NE(at_spawn, nullptr);
    EXPECT_NE(at_spawn, own);
    EXPECT_EQ(at_moved, at_spawn);
    EXPECT_EQ(at_left, nullptr);
}

TEST_F(PhysicsScenePointQuery, BodiesTakeThePlanarAngleOfTheirObjectsAndTurnThemAboutZ) {
    auto planar = [](const SceneObject& o) { return planar_angle_degrees(o.orientation()); };
    SceneObject& tray = engine.create_object("tray");
    tray.set_rotation({0, 0, 15});
    SceneObject& cup = engine.create_object("cup", &tray);
    Body& cup_body = body(cup, BodyType::Kinematic);
    box(cup);
    // The tray's 15 degrees and this 30 give the 45 expected of the body, which therefore follows
    // the world orientation and not the local one.
    cup.turn({0, 0, 1}, 30);
    SceneObject& tilted = engine.create_object("tilted");
    Body& tilted_body = body(tilted, BodyType::Kinematic);
    box(tilted);
    tilted.set_rotation({40, 0, 30});
    engine.run_frame(0.05);
    EXPECT_NEAR(engine.system<PhysicsScene>().world().angle_degrees(cup_body.id()), 45, 1e-3);
    // The x axis, turned 30° about z and then tilted 40° about x, as seen from the front.
    constexpr double d = std::numbers::pi / 180;
    // The tilt shortens only the y part: atan2(0.5 * 0.766, 0.866) is about 23.9 degrees, not the
    // 30 set as the z angle.
    const double tilted_planar = std::atan2(std::sin(30 * d) * std::cos(40 * d), std::cos(30 * d));
    EXPECT_NEAR(engine.system<PhysicsScene>().world().angle_degrees(tilted_body.id()),
                tilted_planar / d, 1e-3);

    // The world turns the body: the object turns about z and keeps its tilt.
    auto tilt = [](const SceneObject& o) {
        // The z part of the object's own z axis is the cosine of its tilt. A turn about the
        // world's z leaves it unchanged, so tilt and planar angle can be checked apart.
        glm::vec3 own_z = o.orientation() * glm::vec3(0, 0, 1);
        return std::acos(own_z.z) / d;
    };
    // Sets the body directly, past its object, and the next frame has to carry the angle over. The
    // object must turn by the difference, about 76 degrees from 23.9 to 100. Writing 100 as its z
    // angle would be wrong, since the tilt makes the planar angle differ from that.
    engine.system<PhysicsScene>().world().set_transform(tilted_body.id(), {0, 0}, 100);
    engine.run_frame(0.02);
    EXPECT_NEAR(planar(tilted), 100, 1e-3);
    EXPECT_NEAR(tilt(tilted), 40, 1e-3);
    EXPECT_NEAR(planar(cup), 45, 1e-3);  // untouched bodies leave their objects as they were
}

}  // namespace
}  // namespace zibble
