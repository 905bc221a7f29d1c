/*
 * Checks the physics wrapper through its public interface: a test builds bodies, colliders and
 * springs, advances the world in fixed steps, and compares positions, velocities and handles with
 * values worked out by hand. Tests on the shared fixture get a fresh world with no gravity, while
 * those on falling or on default anchors build their own. Time passes through step(), so the order
 * of set-up, step and check is part of what is being tested. Exact comparisons mark promises of
 * the interface, and tolerances allow for Box2D's integration and solver error.
 */
#include "platform/physics/physics_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace zibble {

// GoogleTest finds this by argument-dependent lookup, so it must sit in the namespace of Vec2 and
// outside the unnamed one below. Without it, failure messages and traces would not show vectors as
// "(x, y)".
void PrintTo(Vec2 v, std::ostream* out) {
    *out << "(" << v.x << ", " << v.y << ")";
}

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// GoogleTest builds a new fixture for each test, so bodies and handles left over from one test
// cannot reach another. Within a test the world is shared, which is why loops that reuse a spot
// destroy their body at the end of the pass.
class PhysicsWorldTest : public ::testing::Test {
  protected:
    // Most cases run without gravity so only the behaviour under test moves anything.
    PhysicsWorld world{Vec2{0, 0}};

    // Gives a body with no collider, for tests that need to choose the shape themselves or add it
    // later. Use box_at when a plain unit box will do.
    BodyId body_at(Vec2 position, BodyType type = BodyType::Dynamic, float angle = 0) {
        BodySettings settings;
        settings.type = type;
        settings.position = position;
        settings.angle_degrees = angle;
        return world.create_body(settings);
    }

    // The box is centred on the body and reaches 0.5 to each side, so two of these touch when
    // their centres are 1 apart. Several expected positions below rest on that.
    BodyId box_at(Vec2 position, BodyType type = BodyType::Dynamic) {
        const BodyId body = body_at(position, type);
        world.add_box(body, {1, 1});
        return body;
    }

    void run(float seconds) {
        // Rounding matters because the float division can land just under a whole number, and
        // truncation would then drop a step. For example, 0.1 seconds gives 6 steps and 0.5 gives
        // 30.
        const int steps = static_cast<int>(std::lround(seconds / kStep));
        for (int i = 0; i < steps; ++i) world.step(kStep);
    }

    // A spring from `body`'s origin to a fixed world point.
    JointId spring_to_world(BodyId body, Vec2 world_point, float distance, float frequency,
                            float damping_ratio, bool enabled = true) {
        // The connected body is left unset, which makes connected_anchor a point in the world
        // instead of a point on another body.
        SpringSettings spring;
        spring.body = body;
        spring.connected_anchor = world_point;
        spring.distance = distance;
        spring.frequency = frequency;
        spring.damping_ratio = damping_ratio;
        spring.enabled = enabled;
        return world.create_spring(spring);
    }
};

// --- kinematic moves -------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, KinematicMoveLandsExactlyAndRestsWhateverTheDistance) {
    // Box2D caps a step's travel at two units; the longer moves must land all the same.
    const std::vector<Vec2> moves = {{0.05f, 0},     {1.9f, 0},        {0, -2.5f},   {30, 40},
                                     {-500, 250.3f}, {0.001f, 0.003f}, {0.7f, -0.3f}};
    // The lengths straddle the two-unit cap: 1.9 is just under it, 2.5 just over, and {30, 40} is
    // 50 units in a single step.
    for (Vec2 move : moves) {
        SCOPED_TRACE(::testing::PrintToString(move));
        const Vec2 start{1.25f, -0.75f};
        const BodyId body = body_at(start, BodyType::Kinematic, 30);
        world.add_box(body, {1, 1});
        // Computed once and compared exactly afterwards, so the body has to land on this very
        // float value and not merely close to it.
        const Vec2 target = start + move;

        world.move_kinematic(body, target);
        world.step(kStep);
        EXPECT_EQ(world.position(body), target);
        EXPECT_EQ(world.velocity(body), (Vec2{0, 0}));
        EXPECT_NEAR(world.angle_degrees(body), 30, 1e-3);

        // A move lasts for one step. With no new request, the second step must not carry the body
        // on with speed left from the first.
        world.step(kStep);
        EXPECT_EQ(world.position(body), target);
        world.destroy_body(body);
    }
}

TEST_F(PhysicsWorldTest, LastKinematicMoveBeforeAStepWins) {
    const BodyId body = box_at({0, 0}, BodyType::Kinematic);
    world.move_kinematic(body, {5, 0});
    // The later target replaces the earlier one. If the two were added up, the body would end at
    // (7, 3).
    world.move_kinematic(body, {2, 3});
    world.step(kStep);
    EXPECT_EQ(world.position(body), (Vec2{2, 3}));
}

TEST_F(PhysicsWorldTest, PendingKinematicMoveIsCancelled) {
    // The cancel action runs between the move request and the step that would have carried it out.
    // The expected position is where the body must be after that step.
    struct Case {
        std::string name;
        std::function<void(PhysicsWorld&, BodyId)> cancel;
        Vec2 expected;
    };
    const std::vector<Case> cases = {
        {"teleport",
         [](PhysicsWorld& w, BodyId b) {
             w.set_transform(b, {4, 4}, 0);
         },
         {4, 4}},
        {"kinematic again",
         [](PhysicsWorld& w, BodyId b) { w.set_type(b, BodyType::Kinematic); },
         {1, 1}},
        {"static", [](PhysicsWorld& w, BodyId b) { w.set_type(b, BodyType::Static); }, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BodyId body = box_at({1, 1}, BodyType::Kinematic);
        world.move_kinematic(body, {9, 9});
        c.cancel(world, body);
        world.step(kStep);
        EXPECT_EQ(world.position(body), c.expected);
        // Zero velocity shows that the request left nothing behind that would move the body on a
        // later step.
        EXPECT_EQ(world.velocity(body), (Vec2{0, 0}));
        world.destroy_body(body);
    }
}

TEST_F(PhysicsWorldTest, KinematicMoveIsIgnoredForOtherBodyTypes) {
    // The bodies stay in the world, so the order matters: the dynamic one is checked before the
    // static one is created on top of it. The other way round, the overlap could push the dynamic
    // body off (1, 1).
    for (BodyType type : {BodyType::Dynamic, BodyType::Static}) {
        const BodyId body = box_at({1, 1}, type);
        world.move_kinematic(body, {3, 3});
        world.step(kStep);
        EXPECT_EQ(world.position(body), (Vec2{1, 1})) << static_cast<int>(type);
    }
}

TEST_F(PhysicsWorldTest, KinematicMovePushesADynamicBodyInItsWay) {
    const BodyId paddle = box_at({0, 0}, BodyType::Kinematic);
    const BodyId crate = box_at({1.5f, 0});
    // The paddle advances 0.1 per step, or 6 units a second, and closes the half-unit gap after
    // about five steps. From then on it has to push the crate by contact.
    for (int i = 1; i <= 30; ++i) {
        world.move_kinematic(paddle, {0.1f * static_cast<float>(i), 0});
        world.step(kStep);
    }
    // Exact equality works here because 0.1f times 30 rounds to exactly 3 in float. The paddle's
    // face is then at 3.5, so a crate just touching it is centred at 4, and the 3.9 below leaves
    // room for slight overlap.
    EXPECT_EQ(world.position(paddle), (Vec2{3, 0}));
    // The crate must stay ahead of the paddle's leading face, not be passed through.
    EXPECT_GT(world.position(crate).x, 3.9f);
    EXPECT_GT(world.velocity(crate).x, 0);
}

TEST_F(PhysicsWorldTest, SingleStepKinematicMoveSweepsIntoWhatItHits) {
    const BodyId paddle = box_at({0, 0}, BodyType::Kinematic);
    const BodyId crate = box_at({1.2f, 0});
    // The gap between the boxes is 0.2, and the target lies beyond the crate's centre. The paddle
    // has to cover 1.5 units in one step, a speed of 90 units a second, and hand some of it to the
    // crate. A plain jump to the target would not give the crate that speed.
    world.move_kinematic(paddle, {1.5f, 0});
    world.step(kStep);
    EXPECT_EQ(world.position(paddle), (Vec2{1.5f, 0}));
    EXPECT_GT(world.velocity(crate).x, 1.0f);
}

// --- dynamic bodies, types and transforms ----------------------------------------------------

TEST(PhysicsWorldGravityTest, DynamicBodyFallsByItsGravityScale) {
    struct Case {
        Vec2 gravity;
        float gravity_scale;
    };
    const std::vector<Case> cases = {
        {{0, -9.81f}, 1}, {{0, -9.81f}, 0}, {{0, -9.81f}, 2}, {{3, 0}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.gravity) + " x" + std::to_string(c.gravity_scale));
        // A new world per case starts step_count at zero, so the check for 60 at the end counts
        // this case alone.
        PhysicsWorld world;
        world.set_gravity(c.gravity);
        BodySettings settings;
        settings.position = {0, 10};
        settings.gravity_scale = c.gravity_scale;
        const BodyId body = world.create_body(settings);
        world.add_box(body, {1, 1});
        for (int i = 0; i < 60; ++i) world.step(kStep);

        // Half g t squared after one second, give or take the integrator's 2%.
        const Vec2 drop = c.gravity * (0.5f * c.gravity_scale);
        // For gravity -9.81 at scale 1 the drop is 4.905, giving a tolerance of about 0.157. The
        // constant part keeps some room when the scale is 0 and the expected drop is zero.
        const float tolerance = 0.03f * length(drop) + 0.01f;
        EXPECT_NEAR(world.position(body).x, drop.x, tolerance);
        EXPECT_NEAR(world.position(body).y, 10 + drop.y, tolerance);
        EXPECT_NEAR(world.velocity(body).x, c.gravity.x * c.gravity_scale, 0.05f);
        EXPECT_NEAR(world.velocity(body).y, c.gravity.y * c.gravity_scale, 0.05f);
        EXPECT_EQ(world.step_count(), 60u);
    }
}

TEST(PhysicsWorldGravityTest, StepIgnoresUnusableTimeSteps) {
    PhysicsWorld world;
    BodySettings settings;
    const BodyId body = world.create_body(settings);
    world.add_box(body, {1, 1});
    // None of these may advance the world: the count stays at zero and the body stays put,
    // although default gravity is acting on it.
    for (float dt : {0.0f, -kStep, kNaN, kInf, -kInf}) {
        world.step(dt);
        EXPECT_EQ(world.step_count(), 0u) << dt;
        EXPECT_EQ(world.position(body), (Vec2{0, 0})) << dt;
    }
    // A normal step afterwards proves that the refused values left the world usable and that the
    // body was free to fall all along.
    world.step(kStep);
    EXPECT_EQ(world.step_count(), 1u);
    EXPECT_LT(world.position(body).y, 0);
}

TEST(PhysicsWorldGravityTest, StaticAndKinematicTypesStopAFallingBody) {
    for (BodyType type : {BodyType::Static, BodyType::Kinematic}) {
        SCOPED_TRACE(static_cast<int>(type));
        PhysicsWorld world;
        const BodyId body = world.create_body({});
        world.add_box(body, {1, 1});
        for (int i = 0; i < 10; ++i) world.step(kStep);
        // Has to hold before the type changes, otherwise the zero velocity checked below would
        // prove nothing.
        ASSERT_LT(world.velocity(body).y, 0);

        world.set_type(body, type);
        EXPECT_EQ(world.type(body), type);
        // Read before any further step, so set_type itself must clear the velocity rather than
        // leave it to the next step.
        EXPECT_EQ(world.velocity(body), (Vec2{0, 0}));
        const Vec2 stopped_at = world.position(body);
        world.step(kStep);
        EXPECT_EQ(world.position(body), stopped_at);

        // Back as a dynamic body, it must start falling again from where it stopped, without being
        // woken by hand.
        world.set_type(body, BodyType::Dynamic);
        EXPECT_EQ(world.type(body), BodyType::Dynamic);
        world.step(kStep);
        EXPECT_LT(world.position(body).y, stopped_at.y);
    }
}

TEST(PhysicsWorldGravityTest, TeleportKeepsVelocity) {
    PhysicsWorld world;
    const BodyId body = world.create_body({});
    world.add_box(body, {1, 1});
    for (int i = 0; i < 10; ++i) world.step(kStep);
    const Vec2 falling = world.velocity(body);

    // Position must come back exactly, while the angle is given a small tolerance. No step lies
    // between the two velocity readings, so the velocity can be compared exactly too.
    world.set_transform(body, {5, 6}, 90);
    EXPECT_EQ(world.position(body), (Vec2{5, 6}));
    EXPECT_NEAR(world.angle_degrees(body), 90, 1e-4);
    EXPECT_EQ(world.velocity(body), falling);
    EXPECT_EQ(world.type(body), BodyType::Dynamic);
}

// --- springs ---------------------------------------------------------------------------------

// The springs below swing a body along the x axis about a rest length that keeps it clear of
// the anchor: Box2D holds a distance joint's ends at least a slop apart, so a zero-length spring
// stops dead at its anchor instead of swinging through.
constexpr float kRestLength = 4;
// Two units beyond the rest point at x = 4, so a swing that lost nothing would keep peaking at 2.
constexpr Vec2 kSwingStart{6, 0};

// Largest distance from the rest point over one more second.
float peak_swing_over_a_second(PhysicsWorld& world, BodyId body) {
    // Measuring steps the world, so a call also moves the simulation on by one second. It assumes
    // a spring anchored at the origin and a body on the positive x axis, since the rest point is
    // fixed at (4, 0).
    float peak = 0;
    for (int i = 0; i < 60; ++i) {
        world.step(kStep);
        peak = std::max(peak, length(world.position(body) - Vec2{kRestLength, 0}));
    }
    return peak;
}

TEST_F(PhysicsWorldTest, SpringPullsADisplacedBodyBackAndDampingSettlesIt) {
    // Box2D's springs are implicit and shed a little swing every step even undamped, so the
    // bounds compare damping ratios rather than ideal oscillators.
    struct Case {
        float damping_ratio;
        float min_peak;  // over the second second, starting 2 units out
        float max_peak;
    };
    for (const Case& c : {Case{0, 1.0f, 1.6f}, Case{0.3f, 0.05f, 0.5f}, Case{1, 0, 0.05f}}) {
        SCOPED_TRACE(c.damping_ratio);
        const BodyId body = box_at(kSwingStart);
        spring_to_world(body, {0, 0}, kRestLength, 1, c.damping_ratio);

        // At 1 Hz the undamped body takes a quarter of a second to reach its rest point, so after
        // 0.1 seconds it should still be on its way there, moving towards -x.
        run(0.1f);
        EXPECT_LT(world.position(body).x, kSwingStart.x);
        EXPECT_LT(world.velocity(body).x, 0);

        // Brings the total to one second, so the peak measured next covers the second second, as
        // the bounds expect.
        run(0.9f);
        const float peak = peak_swing_over_a_second(world, body);
        EXPECT_GE(peak, c.min_peak);
        EXPECT_LE(peak, c.max_peak);
        // The undamped case is left out because it is still swinging and would not settle below
        // 0.01 in this time.
        if (c.damping_ratio > 0) {
            run(4);
            EXPECT_LT(peak_swing_over_a_second(world, body), 0.01f);
        }
        // Takes the spring with it and clears the starting spot for the next case.
        world.destroy_body(body);
    }
}

TEST_F(PhysicsWorldTest, SpringSettlesAtItsRestLength) {
    const BodyId tethered = box_at({3, 0});
    spring_to_world(tethered, {0, 0}, 2, 2, 0.7f);

    // This pair sits at y = 5, clear of the tethered body near the x axis, so the two set-ups
    // cannot touch.
    const BodyId left = box_at({-10, 5});
    const BodyId right = box_at({-4, 5});
    SpringSettings pair;
    pair.body = left;
    pair.connected = right;
    // Given explicitly so the spring joins the two centres. Left unset, the far end would default
    // to where the near end started, and there would be no pull from the right body's centre.
    pair.connected_anchor = Vec2{0, 0};
    pair.distance = 1;
    pair.frequency = 2;
    pair.damping_ratio = 0.7f;
    ASSERT_GE(world.create_spring(pair), 0);

    run(5);
    EXPECT_NEAR(world.position(tethered).x, 2, 0.02f);
    EXPECT_NEAR(length(world.position(right) - world.position(left)), 1, 0.02f);
    // Equal masses meet in the middle.
    EXPECT_NEAR(world.position(left).x + world.position(right).x, -14, 0.02f);
}

TEST_F(PhysicsWorldTest, SpringFrequencyFollowsMassAddedAfterTheSpring) {
    // An undamped 1 Hz spring swings a body from 2 units past its rest point to 2 units short of
    // it in half a second; a stiffness worked out from the mass the body had before its collider
    // would swing it at a quarter of that rate.
    for (bool toggle_while_adding : {false, true}) {
        SCOPED_TRACE(toggle_while_adding);
        const BodyId body = body_at(kSwingStart);
        const JointId spring = spring_to_world(body, {0, 0}, kRestLength, 1, 0);
        if (toggle_while_adding) world.set_spring_enabled(spring, false);
        // The box weighs 2 x 2 x 5 = 20, while Box2D gives a dynamic body without shapes a mass of
        // 1. Stiffness tuned for 1 would swing 20 slower by the square root of 20, about 4.5
        // times.
        world.add_box(body, {2, 2}, {}, 5);
        // Switching the spring off while the mass changes must not make it miss the change: once
        // enabled again it has to use the new mass.
        if (toggle_while_adding) world.set_spring_enabled(spring, true);

        run(0.5f);
        // The expected x is 2. With stale stiffness the body would still be near 5.5, far outside
        // the tolerance.
        EXPECT_NEAR(world.position(body).x, kRestLength - 2, 0.4f);  // less Box2D's loss
        world.destroy_body(body);
    }
}

TEST_F(PhysicsWorldTest, DisabledSpringStopsPullingAndEnablingRestoresIt) {
    const BodyId body = box_at({3, 0});
    const JointId spring = spring_to_world(body, {0, 0}, 0, 1, 0);
    EXPECT_TRUE(world.spring_enabled(spring));

    run(0.1f);
    world.set_spring_enabled(spring, false);
    EXPECT_FALSE(world.spring_enabled(spring));
    const Vec2 coasting = world.velocity(body);
    ASSERT_LT(coasting.x, 0);
    // The body coasts at roughly ten units a second, which carries it past the anchor to the
    // negative side. That is why the spring pulls towards +x once it is enabled again.
    run(0.5f);
    EXPECT_NEAR(world.velocity(body).x, coasting.x, 1e-4f);
    EXPECT_NEAR(world.velocity(body).y, 0, 1e-4f);

    world.set_spring_enabled(spring, true);
    EXPECT_TRUE(world.spring_enabled(spring));
    run(0.1f);
    EXPECT_GT(world.velocity(body).x, coasting.x);  // pulled back towards +x again
}

TEST_F(PhysicsWorldTest, SpringCreatedDisabledWaitsUntilEnabled) {
    const BodyId body = box_at({3, 0});
    const JointId spring = spring_to_world(body, {0, 0}, 0, 1, 0, false);
    // A spring created disabled still gets a valid handle, since that handle is what enables it
    // later.
    ASSERT_GE(spring, 0);
    EXPECT_FALSE(world.spring_enabled(spring));
    run(0.5f);
    // With no gravity and no active spring nothing acts on the body, so the position can be
    // compared exactly.
    EXPECT_EQ(world.position(body), (Vec2{3, 0}));

    world.set_spring_enabled(spring, true);
    run(0.1f);
    EXPECT_LT(world.position(body).x, 3);
}

TEST_F(PhysicsWorldTest, ConnectedAnchorDefaultsToWhereTheAnchorWas) {
    // A zero-length spring whose far end defaults to its near end's starting point holds the
    // bodies where they are; an explicit far end at the origin pulls them.
    struct Case {
        std::string name;
        bool to_body;
        std::optional<Vec2> connected_anchor;
        bool expect_moved;
    };
    const std::vector<Case> cases = {
        {"world, default", false, std::nullopt, false},
        {"world, origin", false, Vec2{0, 0}, true},
        {"body, default", true, std::nullopt, false},
        {"body, origin", true, Vec2{0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w{Vec2{0, 0}};
        BodySettings settings;
        settings.position = {4, 2};
        settings.angle_degrees = 90;
        const BodyId body = w.create_body(settings);
        w.add_box(body, {1, 1});
        settings.position = {8, -1};
        // The turn makes the "body, default" case meaningful: the world point (4, 3) has to be
        // converted into this body's rotated frame, and ignoring the rotation would put the far
        // end elsewhere and pull the bodies.
        settings.angle_degrees = 45;
        const BodyId other = w.create_body(settings);
        w.add_box(other, {1, 1});

        SpringSettings spring;
        spring.body = body;
        if (c.to_body) spring.connected = other;
        spring.anchor = {1, 0};  // rotated with the body, so it starts at (4, 3)
        spring.connected_anchor = c.connected_anchor;
        spring.frequency = 2;
        spring.damping_ratio = 0.5f;
        ASSERT_GE(w.create_spring(spring), 0);
        for (int i = 0; i < 60; ++i) w.step(kStep);

        // Adds the drift of both bodies, so movement of either one counts. In the world cases the
        // other body has no spring and adds nothing.
        const float moved =
            length(w.position(body) - Vec2{4, 2}) + length(w.position(other) - Vec2{8, -1});
        if (c.expect_moved) {
            EXPECT_GT(moved, 0.5f);
        } else {
            EXPECT_LT(moved, 0.01f);  // Box2D nudges the two ends a slop apart
        }
    }
}

// --- point queries ---------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, ColliderAtFindsShapesIncludingTheirEdges) {
    const BodyId box_body = body_at({10, 0}, BodyType::Static);
    const ColliderId box = world.add_box(box_body, {2, 1}, {1, 0});  // x 10..12, y -0.5..0.5
    const BodyId circle_body = body_at({0, 10}, BodyType::Static, 90);
    const ColliderId circle = world.add_circle(circle_body, 1, {1, 0});  // centre (0, 11)
    const BodyId triangle_body = body_at({-10, 0}, BodyType::Static);
    // In world terms the corners are (-10, 0), (-8, 0) and (-10, 2), so the slanted edge is where
    // the distances right of and above the first corner add up to 2.
    const ColliderId triangle = world.add_polygon(triangle_body, {{0, 0}, {2, 0}, {0, 2}});
    const BodyId diamond_body = body_at({0, -10}, BodyType::Static, 45);
    const ColliderId diamond = world.add_box(diamond_body, {2, 2});  // corners at distance √2
    const float half_root2 = std::sqrt(2.0f) / 2;

    struct Case {
        Vec2 point;
        std::optional<ColliderId> expected;
    };
    // Several misses lie inside a shape's bounding box, so a box test alone would wrongly accept
    // them. For example, (0.72, 11.72) is 0.72 from the circle's centre on both axes, about 1.02
    // away. Points on an edge count as hits, while 0.01 outside does not.
    const std::vector<Case> cases = {
        {{11, 0}, box},
        {{12, 0}, box},
        {{10, -0.5f}, box},
        {{11, 0.5f}, box},
        {{12.01f, 0}, std::nullopt},
        {{9.99f, 0}, std::nullopt},
        {{0, 11}, circle},
        {{0, 12}, circle},
        {{1, 11}, circle},
        {{0.72f, 11.72f}, std::nullopt},
        {{-9.5f, 0.5f}, triangle},
        {{-9, 1}, triangle},  // on the slanted edge
        {{-10, 2}, triangle},
        {{-8.95f, 1.05f}, std::nullopt},
        {{-10.01f, 1}, std::nullopt},
        {{half_root2, -10 + half_root2}, diamond},  // middle of an edge
        {{std::sqrt(2.0f), -10}, diamond},
        {{0, -10 + std::sqrt(2.0f)}, diamond},
        {{1.5f, -10}, std::nullopt},
        {{0.9f, -9.1f}, std::nullopt},
        {{50, 50}, std::nullopt},
        {{kNaN, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // No step has run since the shapes were added, so queries must see new colliders at once.
        EXPECT_EQ(world.collider_at(c.point), c.expected) << ::testing::PrintToString(c.point);
    }
    EXPECT_EQ(world.body_of(box), box_body);
    EXPECT_EQ(world.body_of(circle), circle_body);
    EXPECT_EQ(world.body_of(triangle), triangle_body);
}

TEST_F(PhysicsWorldTest, ColliderAtPrefersTheMostRecentlyAddedCollider) {
    const BodyId first_body = body_at({0, 0}, BodyType::Static);
    const BodyId second_body = body_at({0, 0}, BodyType::Static);
    const ColliderId oldest = world.add_box(first_body, {4, 4});
    const ColliderId middle = world.add_circle(second_body, 1);
    EXPECT_EQ(world.collider_at({0, 0}), middle);

    // Age counts, not which body came first.
    const ColliderId newest = world.add_box(first_body, {1, 1});
    EXPECT_EQ(world.collider_at({0, 0}), newest);
    // Moving outwards leaves the shapes one by one: 0.9 is past the small box's half width of 0.5
    // but within the circle's radius of 1, and 1.9 is within the large box alone.
    EXPECT_EQ(world.collider_at({0.9f, 0}), middle);
    EXPECT_EQ(world.collider_at({1.9f, 0}), oldest);

    world.remove_collider(newest);
    EXPECT_EQ(world.collider_at({0, 0}), middle);
    world.remove_collider(middle);
    EXPECT_EQ(world.collider_at({0, 0}), oldest);
}

TEST_F(PhysicsWorldTest, ColliderAtPassesOverCollidersTheFilterRefuses) {
    const BodyId body = body_at({0, 0}, BodyType::Static);
    const ColliderId back = world.add_box(body, {4, 4});
    const ColliderId front = world.add_box(body, {1, 1});
    // The inner lambda copies the refused id, so the filter stays valid after all_but has
    // returned.
    auto all_but = [](ColliderId refused) {
        return [refused](ColliderId id) { return id != refused; };
    };
    // A refusal must not end the search: the query goes on to the next older collider under the
    // point.
    EXPECT_EQ(world.collider_at({0, 0}, all_but(front)), back);
    EXPECT_EQ(world.collider_at({0, 0}, all_but(back)), front);
    EXPECT_EQ(world.collider_at({1.5f, 0}, all_but(back)), std::nullopt);  // only the back one
    EXPECT_EQ(world.collider_at({0, 0}, [](ColliderId) { return false; }), std::nullopt);
}

TEST_F(PhysicsWorldTest, ColliderAtFollowsTheBody) {
    const BodyId body = body_at({0, 0}, BodyType::Kinematic);
    const ColliderId collider = world.add_box(body, {1, 1});
    // A teleport shows up in queries immediately, with no step between. A kinematic move, below,
    // is checked after the step that carries it out.
    world.set_transform(body, {5, 0}, 0);
    EXPECT_EQ(world.collider_at({0, 0}), std::nullopt);
    EXPECT_EQ(world.collider_at({5, 0}), collider);

    world.move_kinematic(body, {-5, 0});
    world.step(kStep);
    EXPECT_EQ(world.collider_at({5, 0}), std::nullopt);
    // This is the box's top left corner after the move, so the shape's edges must have moved along
    // with its centre.
    EXPECT_EQ(world.collider_at({-5.5f, 0.5f}), collider);
}

// --- input checks and stale handles ----------------------------------------------------------

TEST_F(PhysicsWorldTest, InvalidInputsReturnMinusOne) {
    const BodyId body = body_at({0, 0});
    const BodyId other = body_at({2, 0});
    // Each case spoils one field of otherwise sound settings.
    auto create = [](std::function<void(BodySettings&)> spoil) {
        // The returned callable keeps its own copy of the spoil function, because the argument is
        // gone by the time the case list runs.
        return [spoil](PhysicsWorld& w) {
            BodySettings s;
            spoil(s);
            return w.create_body(s);
        };
    };
    auto polygon = [body](std::vector<Vec2> points) {
        // Box2D builds the convex hull of the points it gets, which could quietly drop a dent or
        // an inner point. The cases below require such outlines to be refused instead of changed,
        // along with nine corners, one over its limit of eight.
        return [body, points](PhysicsWorld& w) { return w.add_polygon(body, points); };
    };
    auto spring = [body](std::function<void(SpringSettings&)> spoil) {
        return [body, spoil](PhysicsWorld& w) {
            SpringSettings s;
            // Set before spoil runs, so that a case can overwrite it with an unknown body or copy
            // it to make the spring join a body to itself.
            s.body = body;
            spoil(s);
            return w.create_spring(s);
        };
    };
    SpringSettings good_spring;
    good_spring.body = body;
    good_spring.connected = other;

    struct Case {
        std::string name;
        // Body, collider and joint handles all fit this one return type, which lets a single table
        // check that they share -1 as the failure value.
        std::function<std::int32_t(PhysicsWorld&)> call;
    };
    const std::vector<Case> cases = {
        {"NaN position", create([](BodySettings& s) {
             s.position = {kNaN, 0};
         })},
        {"infinite angle", create([](BodySettings& s) { s.angle_degrees = kInf; })},
        {"NaN gravity scale", create([](BodySettings& s) { s.gravity_scale = kNaN; })},
        {"negative linear damping", create([](BodySettings& s) { s.linear_damping = -0.1f; })},
        {"negative angular damping", create([](BodySettings& s) { s.angular_damping = -1; })},
        {"unknown body type", create([](BodySettings& s) { s.type = static_cast<BodyType>(7); })},
        {"box on unknown body",
         [](PhysicsWorld& w) {
             return w.add_box(999, {1, 1});
         }},
        {"flat box",
         [body](PhysicsWorld& w) {
             return w.add_box(body, {1, 0});
         }},
        {"negative box",
         [body](PhysicsWorld& w) {
             return w.add_box(body, {-1, 1});
         }},
        {"NaN box",
         [body](PhysicsWorld& w) {
             return w.add_box(body, {kNaN, 1});
         }},
        {"box offset",
         [body](PhysicsWorld& w) {
             return w.add_box(body, {1, 1}, {kInf, 0});
         }},
        {"box density",
         [body](PhysicsWorld& w) {
             return w.add_box(body, {1, 1}, {}, -1);
         }},
        {"zero circle", [body](PhysicsWorld& w) { return w.add_circle(body, 0); }},
        {"negative circle", [body](PhysicsWorld& w) { return w.add_circle(body, -2); }},
        {"circle density", [body](PhysicsWorld& w) { return w.add_circle(body, 1, {}, kNaN); }},
        {"circle on unknown body", [](PhysicsWorld& w) { return w.add_circle(-1, 1); }},
        {"two points", polygon({{0, 0}, {1, 0}})},
        {"nine points", polygon({{2, 0},
                                 {1.5f, 1.3f},
                                 {0.3f, 2},
                                 {-1, 1.7f},
                                 {-2, 0.6f},
                                 {-1.9f, -0.7f},
                                 {-0.9f, -1.8f},
                                 {0.5f, -1.9f},
                                 {1.7f, -1.1f}})},
        {"collinear", polygon({{0, 0}, {1, 0}, {2, 0}})},
        {"point on an edge", polygon({{0, 0}, {1, 0}, {2, 0}, {1, 1}})},
        {"repeated point", polygon({{0, 0}, {1, 0}, {1, 0}, {0, 1}})},
        {"point inside", polygon({{0, 0}, {4, 0}, {0, 4}, {1, 1}})},
        {"concave arrow", polygon({{0, 0}, {2, 1}, {0, 2}, {0.5f, 1}})},
        {"NaN corner", polygon({{0, 0}, {1, 0}, {kNaN, 1}})},
        {"polygon on unknown body",
         [](PhysicsWorld& w) {
             return w.add_polygon(42, {{0, 0}, {1, 0}, {0, 1}});
         }},
        {"spring on unknown body", spring([](SpringSettings& s) { s.body = 999; })},
        {"spring to unknown body", spring([](SpringSettings& s) { s.connected = 999; })},
        {"spring to itself", spring([](SpringSettings& s) { s.connected = s.body; })},
        {"NaN frequency", spring([](SpringSettings& s) { s.frequency = kNaN; })},
        {"infinite distance", spring([](SpringSettings& s) { s.distance = kInf; })},
        {"NaN anchor", spring([](SpringSettings& s) {
             s.anchor = {kNaN, 0};
         })},
        {"NaN connected anchor", spring([](SpringSettings& s) {
             s.connected_anchor = Vec2{0, kInf};
         })},
        {"NaN damping ratio", spring([](SpringSettings& s) { s.damping_ratio = kNaN; })},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(world), -1) << c.name;

    // The same calls with sound values succeed, so the cases above fail for their one flaw.
    EXPECT_GE(world.create_body({}), 0);
    // Zero density is accepted, which puts the limit between this call and the refused -1 above.
    EXPECT_GE(world.add_box(body, {1, 1}, {}, 0), 0);
    EXPECT_GE(world.add_circle(body, 0.5f), 0);
    EXPECT_GE(world.create_spring(good_spring), 0);
}

TEST_F(PhysicsWorldTest, ConvexPolygonsAreAcceptedInAnyWinding) {
    const BodyId body = body_at({0, 0}, BodyType::Static);
    const std::vector<std::vector<Vec2>> polygons = {
        {{0, 0}, {1, 0}, {0, 1}},
        {{0, 0}, {0, 1}, {1, 0}},
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
        {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
        {{2, 0},
         {1.4f, 1.4f},
         {0, 2},
         {-1.4f, 1.4f},
         {-2, 0},
         {-1.4f, -1.4f},
         {0, -2},
         {1.4f, -1.4f}},
    };
    for (const auto& points : polygons) {
        // The shapes pile up on one body and overlap. The corner checks still work because
        // collider_at prefers the newest collider, which is the one just added.
        const ColliderId collider = world.add_polygon(body, points);
        EXPECT_GE(collider, 0) << ::testing::PrintToString(points);
        // Each corner lies on the shape it made.
        for (Vec2 corner : points) EXPECT_EQ(world.collider_at(corner), collider);
    }
}

TEST_F(PhysicsWorldTest, DestroyedAndUnknownHandlesAreHarmless) {
    const BodyId doomed = box_at({1, 1});
    const ColliderId doomed_collider = world.add_circle(doomed, 0.5f);
    const BodyId survivor = box_at({3, 0});
    SpringSettings link;
    link.body = survivor;
    link.connected = doomed;
    link.connected_anchor = Vec2{0, 0};
    link.frequency = 2;
    const JointId link_spring = world.create_spring(link);
    const JointId tether = spring_to_world(survivor, {3, 0}, 0, 2, 1);
    ASSERT_GE(link_spring, 0);

    world.destroy_body(doomed);
    // Covers a handle that was once valid, a negative one and one that was not handed out. All
    // three must read as a static body at rest at the origin.
    for (BodyId gone : {doomed, BodyId{-1}, BodyId{12345}}) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(world.type(gone), BodyType::Static);
        EXPECT_EQ(world.position(gone), (Vec2{0, 0}));
        EXPECT_EQ(world.velocity(gone), (Vec2{0, 0}));
        EXPECT_EQ(world.angle_degrees(gone), 0);
        // These calls must do nothing for a missing body. The type check at the end of the pass
        // confirms that this one did not record a kinematic type under the dead handle.
        world.set_type(gone, BodyType::Kinematic);
        world.set_transform(gone, {5, 5}, 10);
        world.move_kinematic(gone, {6, 6});
        world.destroy_body(gone);
        EXPECT_EQ(world.add_box(gone, {1, 1}), -1);
        EXPECT_EQ(world.type(gone), BodyType::Static);
    }
    // Destroying the body also retires its colliders, so neither the handle nor a query at the old
    // position finds them, and removing one again is harmless.
    EXPECT_EQ(world.body_of(doomed_collider), std::nullopt);
    EXPECT_EQ(world.collider_at({1, 1}), std::nullopt);
    world.remove_collider(doomed_collider);

    // The spring to the destroyed body went with it and cannot come back.
    EXPECT_FALSE(world.spring_enabled(link_spring));
    world.set_spring_enabled(link_spring, true);
    EXPECT_FALSE(world.spring_enabled(link_spring));
    world.destroy_joint(link_spring);
    // The survivor's other spring must outlive the clean-up: destroying a body removes the joints
    // attached to it, not those of its neighbours.
    EXPECT_TRUE(world.spring_enabled(tether));

    // Shows the world still steps after all those calls. The tether holds the survivor at its
    // starting point, and a leftover link to the destroyed body would drag it away.
    run(1);
    EXPECT_NEAR(world.position(survivor).x, 3, 1e-3f);
    EXPECT_NEAR(world.position(survivor).y, 0, 1e-3f);

    // New handles never reuse old ones.
    const BodyId fresh = box_at({0, 0});
    EXPECT_NE(fresh, doomed);
    EXPECT_NE(world.add_circle(fresh, 1), doomed_collider);
    EXPECT_NE(spring_to_world(fresh, {0, 0}, 0, 1, 0), link_spring);
}

TEST_F(PhysicsWorldTest, RemovedCollidersAndJointsAreGone) {
    const BodyId body = box_at({3, 0});
    const ColliderId extra = world.add_circle(body, 2);
    // The circle reaches from x = 1 to 5 and the box to 3.5, so 4.5 is covered by the circle
    // alone, and the same point must miss once the circle is removed.
    EXPECT_EQ(world.collider_at({4.5f, 0}), extra);
    world.remove_collider(extra);
    EXPECT_EQ(world.collider_at({4.5f, 0}), std::nullopt);
    EXPECT_EQ(world.body_of(extra), std::nullopt);
    world.remove_collider(extra);

    const JointId spring = spring_to_world(body, {0, 0}, 0, 1, 0);
    world.destroy_joint(spring);
    EXPECT_FALSE(world.spring_enabled(spring));
    // Enabling a destroyed spring must not bring it back, and destroying it twice must do no harm.
    // A live one would pull the body from x = 3 towards the origin during the run below.
    world.set_spring_enabled(spring, true);
    world.destroy_joint(spring);
    run(0.5f);
    EXPECT_EQ(world.position(body), (Vec2{3, 0}));
}

}  // namespace
}  // namespace zibble
