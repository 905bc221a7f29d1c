// Object orientations: angles in and out, turns about an object's own axes, parents turning
// their children, and sprites drawn turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/orientation.h"
#include "platform/media/graphics.h"

namespace zibble {
namespace {

// Checks turns from the bottom up: angle triples against quaternions, then scene objects living in
// an Engine, then the screen corners of a drawn sprite. Expected results are mostly hand-worked
// directions or products of plain glm axis turns, so the conversions are not only measured against
// themselves. The object tests use a fixture that gtest builds anew for each test. Loops that make
// objects destroy them and run a frame before the next round.
const glm::vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expect_near(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
    expect_near(to_glm(actual), to_glm(expected), tolerance);
}

/// Two orientations are the same turn when their quaternions are equal or opposite.
void expect_same_orientation(const glm::quat& a, const glm::quat& b, float tolerance = 1e-5f) {
    // For unit quaternions the dot product is the cosine of half the angle between the two turns.
    // A tolerance of 1e-5 therefore lets through about half a degree, and 1e-4 about 1.6 degrees.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, tolerance)
        << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.w << ", " << b.x
        << ", " << b.y << ", " << b.z << ")";
}

glm::quat about(glm::vec3 axis, float degrees) {
    return glm::angleAxis(glm::radians(degrees), axis);
}

TEST(OrientationAngles, TurnAboutZThenXThenY) {
    struct Case {
        Vec3 degrees;
        glm::vec3 from;
        glm::vec3 to;
    };
    // The mixed cases tell the order apart. With {90, 0, 90} the z turn takes x to y and the x
    // turn takes y to z; with the x turn first, x would stay put and then end on y.
    const std::vector<Case> cases{
        {{0, 0, 90}, kX, kY},  {{90, 0, 0}, kY, kZ},  {{0, 90, 0}, kX, -kZ},
        {{0, 90, 0}, kZ, kX},  {{90, 0, 90}, kX, kZ},  // x goes to y first, then y to z
        {{0, 90, 90}, kX, kY},                         // y stays where the z turn put it
        {{90, 90, 0}, kY, kX},                         // y goes to z, then z to x
        {{0, 0, 0}, kY, kY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "angles " << c.degrees.x << ", " << c.degrees.y << ", " << c.degrees.z);
        expect_near(orientation_from_degrees(c.degrees) * c.from, c.to);
    }
}

TEST(OrientationAngles, AnglesComeBackFromTheOrientation) {
    // The input is also the expected output, so x stays within 90 degrees of zero and y and z
    // within 180. Beyond that a second triple names the same turn: {100, 0, 0} equals {80, 180,
    // 180}, and only one of them can come back.
    const std::vector<Vec3> angles{{0, 0, 0},     {0, 0, 30},     {0, 0, -179}, {12, -34, 56},
                                   {-89, 10, 20}, {45, 170, -90}, {0, 180, 0},  {-30, 0, 0},
                                   {5, 90, -100}, {60, -120, 45}, {0, 0, 180},  {89.9f, 1, 2}};
    for (Vec3 a : angles) {
        SCOPED_TRACE(testing::Message() << "angles " << a.x << ", " << a.y << ", " << a.z);
        expect_near(degrees_from_orientation(orientation_from_degrees(a)), a, 2e-3f);
    }
    // Straight up or down only the sum of the y and z turns shows; the angles keep the turn.
    for (Vec3 a : {Vec3{90, 30, 20}, Vec3{-90, -40, 10}}) {
        // Here many y and z pairs share one turn, such as {-90, -40, 10} and {-90, -30, 0}.
        // Comparing y and z directly could reject a correct answer, so the returned triple is made
        // into an orientation again and only x is checked as an angle.
        Vec3 back = degrees_from_orientation(orientation_from_degrees(a));
        expect_same_orientation(orientation_from_degrees(back), orientation_from_degrees(a));
        EXPECT_NEAR(back.x, a.x, 1e-3);
    }
}

class ObjectOrientation : public ::testing::Test {
  protected:
    SceneObject& make(const std::string& name, SceneObject* parent = nullptr) {
        return engine.create_object(name, parent);
    }
    Engine engine;
};

TEST_F(ObjectOrientation, AnglesSetOnATopLevelObjectComeBackExactly) {
    SceneObject& box = make("box");
    for (Vec3 a : {Vec3{0, 0, 0}, Vec3{0, 0, 30}, Vec3{12.5f, -34, 56.25f}, Vec3{0, 0, 370},
                   Vec3{-200, 95, 0}}) {
        box.set_rotation(a);
        // The comparison is exact because the object has to hand back the triple it was given.
        // Angles worked out afresh from the quaternion would fail: 370 would return as 10, and
        // {-200, 95, 0} as about {20, -85, 180}.
        EXPECT_EQ(box.rotation(), a);
        EXPECT_EQ(box.local_rotation(), a);
        box.set_local_rotation(a);
        EXPECT_EQ(box.rotation(), a);
        expect_same_orientation(box.orientation(), orientation_from_degrees(a));
    }
}

TEST_F(ObjectOrientation, TurnsAreAboutTheObjectsOwnAxes) {
    struct Turn {
        glm::vec3 axis;
        float degrees;
    };
    struct Case {
        const char* what;
        std::vector<Turn> turns;
        glm::vec3 own_axis;
        glm::vec3 lands_on;  // where that own axis points in the world afterwards
    };
    // In the second case own x points along -z after the first quarter, and a quarter about -z
    // brings own y to x. A quarter about the world's x would have taken it to z instead. The zero
    // axis has no direction to normalise; a division by its length would give NaN, which fails
    // EXPECT_NEAR.
    const std::vector<Case> cases{
        {"a quarter about y", {{kY, 90}}, kX, -kZ},
        {"then a quarter about its own x, which now points along -z", {{kY, 90}, {kX, 90}}, kY, kX},
        {"the other way round", {{kX, 90}, {kY, 90}}, kY, kZ},
        {"then about its own z, which now points along -y", {{kX, 90}, {kZ, 90}}, kX, kZ},
        {"a turn about a slanted axis keeps that axis",
         {{{1, 1, 0}, 77}},
         {0.70710678f, 0.70710678f, 0},
         {0.70710678f, 0.70710678f, 0}},
        {"a zero axis does nothing", {{{0, 0, 0}, 45}}, kX, kX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& o = make("turner");
        for (const Turn& t : c.turns) o.turn(from_glm(t.axis), t.degrees);
        expect_near(o.orientation() * c.own_axis, c.lands_on);
        engine.destroy(&o);
        engine.run_frame(0.02);
    }
}

/// Spins its object as a menu's spinning letter does.
class ProbeSpinner : public Component {
  public:
    float dt = 0;
    // Each later turn is about an axis the earlier ones have moved, so the order y, x, z is part
    // of the result. At dt = 1/60 one update adds -1, -0.5 and -0.2 degrees.
    void update() override {
        object().turn({0, 1, 0}, -60 * dt);
        object().turn({1, 0, 0}, -30 * dt);
        object().turn({0, 0, 1}, -12 * dt);
    }
};

TEST_F(ObjectOrientation, AFrameByFrameSpinComposesLikeTheQuaternionProduct) {
    const float dt = 1.0f / 60;
    SceneObject& letter = make("letter");
    letter.set_rotation({10, 20, 30});
    letter.add<ProbeSpinner>().dt = dt;
    glm::quat expected = orientation_from_degrees({10, 20, 30});
    glm::quat about_world_axes = expected;  // what turning about the fixed axes would give
    for (int frame = 0; frame < 100; ++frame) {
        engine.run_frame(dt);
        // Multiplying on the right turns about the object's own axes, on the left about the fixed
        // ones. Both products take y, x, z in the component's order.
        expected = expected * about(kY, -60 * dt) * about(kX, -30 * dt) * about(kZ, -12 * dt);
        about_world_axes =
            about(kZ, -12 * dt) * about(kX, -30 * dt) * about(kY, -60 * dt) * about_world_axes;
    }
    expect_same_orientation(letter.orientation(), expected, 1e-4f);
    // Keeps the check above meaningful: a dot below 0.99 puts the two products more than 16
    // degrees apart, far outside its tolerance.
    EXPECT_LT(std::abs(glm::dot(expected, about_world_axes)), 0.99f);
    // The angles describe the same turn.
    expect_same_orientation(orientation_from_degrees(letter.rotation()), letter.orientation());
}

TEST_F(ObjectOrientation, AFullTurnInStepsComesBackToTheStart) {
    for (glm::vec3 axis : {kX, kY, kZ}) {
        SCOPED_TRACE(testing::Message() << "axis " << axis.x << axis.y << axis.z);
        SceneObject& o = make("wheel");
        for (int i = 0; i < 60; ++i) o.turn(from_glm(axis), 6);
        // Sixty turns of 6 degrees make 360, where the quaternion product arrives at -1 rather
        // than 1. The comparison ignores that sign.
        expect_same_orientation(o.orientation(), glm::quat(1, 0, 0, 0));
        // After turns the angles describe the orientation, so a full circle reads 0 and not 360.
        expect_near(o.rotation(), {0, 0, 0}, 1e-3f);
        engine.destroy(&o);
        engine.run_frame(0.02);
    }
}

TEST_F(ObjectOrientation, TheSameTotalTurnInMoreStepsGivesTheSameOrientation) {
    for (glm::vec3 axis : {kX, kY, kZ}) {
        SCOPED_TRACE(testing::Message() << "axis " << axis.x << axis.y << axis.z);
        SceneObject& slow = make("at 60 fps");
        SceneObject& fast = make("at 144 fps");
        for (SceneObject* o : {&slow, &fast}) o->set_rotation({20, 30, 40});
        // 60 steps of -2.5 degrees and 144 of about -1.04 both make -150. They add up because a
        // turn leaves its own axis in place.
        for (int i = 0; i < 60; ++i) slow.turn(from_glm(axis), -150.0f / 60);
        for (int i = 0; i < 144; ++i) fast.turn(from_glm(axis), -150.0f / 144);
        expect_same_orientation(slow.orientation(), fast.orientation());
        expect_same_orientation(slow.orientation(),
                                orientation_from_degrees({20, 30, 40}) * about(axis, -150));
        engine.destroy(&slow);
        engine.destroy(&fast);
        engine.run_frame(0.02);
    }
}

TEST_F(ObjectOrientation, ParentsTurnTheirChildrenAndTheirOffsets) {
    SceneObject& parent = make("parent");
    parent.set_position({1, 2, 0});
    SceneObject& child = make("child", &parent);
    child.set_local_position({1, 0, 0});
    child.set_local_rotation({0, 0, 45});

    parent.set_rotation({0, 0, 30});  // about z only: angles add up, offsets turn in the plane
    expect_near(child.position(),
                {1 + std::cos(glm::radians(30.0f)), 2 + std::sin(glm::radians(30.0f)), 0});
    expect_near(child.rotation(), {0, 0, 75});

    parent.set_rotation({0, 90, 0});
    expect_near(child.position(), {1, 2, -1});
    // The child's own x, turned 45° about its parent's z, then the parent's quarter about y.
    expect_near(child.orientation() * kX, {0, 0.70710678f, -0.70710678f});
    expect_same_orientation(child.orientation(), parent.orientation() * child.local_orientation());

    // World setters go through the parent's turn and back.
    parent.set_local_scale({2, 2, 2});
    // Seen from the parent at {1, 2, 0} the target lies at {-4, 2, 5}. With the quarter about y
    // and the scale of 2 undone, that is {-2.5, 1, -2} in the parent's frame.
    child.set_position({-3, 4, 5});
    expect_near(child.position(), {-3, 4, 5});
    child.set_rotation({10, -20, 30});
    expect_near(child.rotation(), {10, -20, 30});
}

// ---- Drawing ----

struct Extent {
    float width;
    float height;
};

// Measures the upright box around the four corners in screen pixels, whatever the corner order or
// the direction of the screen's y.
Extent drawn_extent(const DrawItem& item) {
    auto [min_x, max_x] =
        std::minmax({item.corners[0].x, item.corners[1].x, item.corners[2].x, item.corners[3].x});
    auto [min_y, max_y] =
        std::minmax({item.corners[0].y, item.corners[1].y, item.corners[2].y, item.corners[3].y});
    return {max_x - min_x, max_y - min_y};
}

TEST_F(ObjectOrientation, SpritesTurnedAboutXOrYAreForeshortened) {
    SceneObject& card = make("card");
    card.set_position({1, 0, 0});
    Sprite& sprite = card.add<Sprite>();
    sprite.size = {2, 1};
    const float ppu = engine.camera().pixels_per_unit();
    struct Case {
        const char* what;
        std::function<void()> turn;
        float width;  // in world units
        float height;
    };
    // Sides shrink by the cosine of the tilt: cos 60° is 0.5, so a 2 by 1 card becomes 1 by 1
    // about y and 2 by 0.5 about x.
    const std::vector<Case> cases{
        {"unturned",
         [&] {
             card.set_rotation({0, 0, 0});
         },
         2, 1},
        {"a quarter about z",
         [&] {
             card.set_rotation({0, 0, 90});
         },
         1, 2},
        {"60° about y",
         [&] {
             card.set_rotation({0, 60, 0});
         },
         1, 1},
        {"60° about x",
         [&] {
             card.set_rotation({60, 0, 0});
         },
         2, 0.5f},
        {"a quarter about y",
         [&] {
             card.set_rotation({0, 90, 0});
         },
         0, 1},
        {"a quarter about x",
         [&] {
             card.set_rotation({90, 0, 0});
         },
         2, 0},
        {"a quarter about its own y, in steps",
         [&] {
             // The case before leaves the card tipped a quarter about x. Without this reset its
             // own y would not be the world's y.
             card.set_rotation({0, 0, 0});
             for (int i = 0; i < 9; ++i) card.turn({0, 1, 0}, 10);
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.turn();
        DrawList list;
        collect_drawing(engine, list);
        ASSERT_EQ(list.items.size(), 1u);
        Extent e = drawn_extent(list.items[0]);
        EXPECT_NEAR(e.width, c.width * ppu, 1e-3);
        EXPECT_NEAR(e.height, c.height * ppu, 1e-3);
        // The picture stays centred on its object.
        float cx = 0, cy = 0;
        for (Vec2 p : list.items[0].corners) {
            cx += p.x / 4;
            cy += p.y / 4;
        }
        Vec2 centre = engine.camera().world_to_screen({1, 0});
        EXPECT_NEAR(cx, centre.x, 1e-3);
        EXPECT_NEAR(cy, centre.y, 1e-3);
    }
}

}  // namespace
}  // namespace zibble
