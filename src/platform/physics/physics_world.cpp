#include "platform/physics/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <numbers>

namespace zibble {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Points this close to a collider's outline still count as on it, so edge hits survive the
// rounding of the body transform.
constexpr float kPointTolerance = 1e-4f;
// Box2D welds polygon corners closer than half a slop and asserts on slivers, so anything
// below one slop is treated as degenerate before it ever reaches Box2D.
constexpr float kMinFeature = b2_linearSlop;
// Box2D works in floats and is made for bodies of a few units. Far beyond these bounds its
// bounding boxes, masses and inertias overflow, and it asserts (or its answers turn to NaN).
constexpr float kMaxShapeExtent = 1e5f;  // from the body's origin
constexpr float kMaxCoordinate = 1e7f;   // of a body's position
constexpr float kMinDensity = 1e-6f;
constexpr float kMaxDensity = 1e6f;
constexpr float kMinMass = 1e-15f;
constexpr float kMaxMass = 1e20f;

float to_radians(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180.0f;
}
float to_degrees(float radians) {
    return radians * 180.0f / std::numbers::pi_v<float>;
}

b2Vec2 to_b2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 from_b2(b2Vec2 v) {
    return {v.x, v.y};
}

bool is_finite(float v) {
    return std::isfinite(v);
}
bool is_finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

std::optional<b2BodyType> to_b2(BodyType type) {
    switch (type) {
        case BodyType::Static:
            return b2_staticBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Dynamic:
            return b2_dynamicBody;
    }
    return std::nullopt;
}

BodyType from_b2(b2BodyType type) {
    switch (type) {
        case b2_kinematicBody:
            return BodyType::Kinematic;
        case b2_dynamicBody:
            return BodyType::Dynamic;
        default:
            return BodyType::Static;
    }
}

bool within_world(Vec2 position) {
    return is_finite(position) && std::abs(position.x) <= kMaxCoordinate &&
           std::abs(position.y) <= kMaxCoordinate;
}

bool within_reach(Vec2 point) {
    return is_finite(point) && length(point) <= kMaxShapeExtent;
}

// The area Box2D finds for a polygon, computed as b2PolygonShape::ComputeMass does: it asserts
// unless the area is clearly positive, which a small box far from its body's origin is not once
// its corners are rounded to floats.
bool polygon_area_is_sound(const b2PolygonShape& polygon) {
    const b2Vec2 s = polygon.m_vertices[0];
    float area = 0;
    for (int i = 0; i < polygon.m_count; ++i) {
        const b2Vec2 next = polygon.m_vertices[i + 1 < polygon.m_count ? i + 1 : 0];
        area += 0.5f * b2Cross(polygon.m_vertices[i] - s, next - s);
    }
    return area > 4 * b2_epsilon;
}

// Whether `body` keeps a usable mass and rotational inertia with `extra` added, computed the
// way b2Body::ResetMassData does once the body is dynamic (any body may turn dynamic later, so
// this holds whatever its type now). Box2D asserts when the inertia about the centre comes out
// non-positive, which huge or far-off shapes cause by overflow or rounding, and its steps turn
// to NaN when a mass is too large for the forces on it.
bool mass_stays_sound(const b2Body& body, const b2Shape& extra, float extra_density) {
    if (extra.GetType() == b2Shape::e_polygon &&
        !polygon_area_is_sound(static_cast<const b2PolygonShape&>(extra)))
        return false;
    float mass = 0, inertia = 0;
    b2Vec2 weighted_center = b2Vec2_zero;
    auto add = [&](const b2Shape& shape, float density) {
        if (density == 0) return;
        b2MassData data;
        shape.ComputeMass(&data, density);
        mass += data.mass;
        weighted_center += data.mass * data.center;
        inertia += data.I;
    };
    add(extra, extra_density);  // Box2D puts a new fixture first in the body's list
    for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext())
        add(*f->GetShape(), f->GetDensity());
    if (mass == 0) return true;  // Box2D then gives the body a unit mass and no inertia
    if (!(mass >= kMinMass && mass <= kMaxMass)) return false;
    const b2Vec2 center = (1.0f / mass) * weighted_center;
    if (!center.IsValid() || !std::isfinite(inertia)) return false;
    if (inertia <= 0) return true;  // no rotational inertia: Box2D skips its check
    const float about_center = inertia - mass * b2Dot(center, center);
    // A margin of a few roundings, in case Box2D's sums round differently.
    return about_center > 4 * FLT_EPSILON * inertia && std::isfinite(1.0f / about_center);
}

bool valid(const BodySettings& s) {
    return to_b2(s.type) && within_world(s.position) && is_finite(s.angle_degrees) &&
           is_finite(s.gravity_scale) && is_finite(s.linear_damping) &&
           is_finite(s.angular_damping) && s.linear_damping >= 0 && s.angular_damping >= 0;
}

bool valid(const SpringSettings& s) {
    const bool anchor_ok = !s.connected_anchor || is_finite(*s.connected_anchor);
    return anchor_ok && is_finite(s.anchor) && is_finite(s.distance) && is_finite(s.frequency) &&
           is_finite(s.damping_ratio) && s.distance >= 0 && s.frequency >= 0 &&
           s.damping_ratio >= 0;
}

bool valid_density(float density) {
    return density == 0 || (density >= kMinDensity && density <= kMaxDensity);
}

// Twice the signed area of triangle o-a-b, in double so near-collinear points are judged
// reliably.
double cross(Vec2 o, Vec2 a, Vec2 b) {
    return (double{a.x} - o.x) * (double{b.y} - o.y) - (double{a.y} - o.y) * (double{b.x} - o.x);
}

// True when `a` is not clearly left of the line from `o` to `b`.
bool not_a_left_turn(Vec2 o, Vec2 a, Vec2 b) {
    return cross(o, a, b) <= double{kMinFeature} * length(b - o);
}

bool all_distinct(const std::vector<Vec2>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            if (length(points[i] - points[j]) < kMinFeature) return false;
        }
    }
    return true;
}

// Counter-clockwise convex hull (monotone chain) that drops near-collinear points.
std::vector<Vec2> convex_hull(std::vector<Vec2> points) {
    std::sort(points.begin(), points.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2> hull;
    auto add_chain = [&](auto begin, auto end) {
        const size_t floor = hull.size() + 1;
        for (auto it = begin; it != end; ++it) {
            while (hull.size() > floor && not_a_left_turn(hull[hull.size() - 2], hull.back(), *it))
                hull.pop_back();
            hull.push_back(*it);
        }
        hull.pop_back();  // the chain's last point starts the other chain
    };
    add_chain(points.begin(), points.end());
    add_chain(points.rbegin(), points.rend());
    return hull;
}

// The points as a counter-clockwise polygon Box2D accepts unchanged, or none when they are
// not a strictly convex polygon with every point a corner.
std::optional<std::vector<Vec2>> convex_polygon(const std::vector<Vec2>& points) {
    if (points.size() < 3 || points.size() > b2_maxPolygonVertices) return std::nullopt;
    if (!std::all_of(points.begin(), points.end(), [](Vec2 p) { return within_reach(p); }))
        return std::nullopt;
    if (!all_distinct(points)) return std::nullopt;
    std::vector<Vec2> hull = convex_hull(points);
    if (hull.size() != points.size()) return std::nullopt;
    return hull;
}

bool shape_contains(const b2Fixture& fixture, b2Vec2 world_point) {
    const b2Vec2 local = b2MulT(fixture.GetBody()->GetTransform(), world_point);
    if (fixture.GetType() == b2Shape::e_circle) {
        const auto* circle = static_cast<const b2CircleShape*>(fixture.GetShape());
        return (local - circle->m_p).Length() <= circle->m_radius + kPointTolerance;
    }
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture.GetShape());
    for (int i = 0; i < polygon->m_count; ++i) {
        if (b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]) > kPointTolerance)
            return false;
    }
    return true;
}

}  // namespace

struct PhysicsWorld::Impl {
    struct BodyRecord {
        b2Body* body = nullptr;
        std::optional<b2Vec2> move_target;
    };
    struct ColliderRecord {
        BodyId body = -1;
        b2Fixture* fixture = nullptr;
    };
    struct SpringRecord {
        SpringSettings settings;   // connected_anchor always filled in
        b2Joint* joint = nullptr;  // none while disabled: Box2D joints cannot be switched off
    };

    explicit Impl(Vec2 gravity) : world(to_b2(gravity)) {
        world.SetAllowSleeping(false);  // a sleeping body would ignore moves and springs
        b2BodyDef ground_def;
        ground = world.CreateBody(&ground_def);
    }

    b2World world;
    b2Body* ground = nullptr;  // static anchor for springs tied to the world
    std::map<BodyId, BodyRecord> bodies;
    std::map<ColliderId, ColliderRecord> colliders;  // ordered by id, i.e. by age
    std::map<JointId, SpringRecord> springs;
    BodyId next_body = 1;
    ColliderId next_collider = 1;
    JointId next_joint = 1;
    std::uint64_t steps = 0;

    BodyRecord* find_body(BodyId id) {
        auto it = bodies.find(id);
        return it == bodies.end() ? nullptr : &it->second;
    }
    const BodyRecord* find_body(BodyId id) const {
        auto it = bodies.find(id);
        return it == bodies.end() ? nullptr : &it->second;
    }
    b2Body* body(BodyId id) const {
        const BodyRecord* record = find_body(id);
        return record ? record->body : nullptr;
    }

    ColliderId attach(BodyId id, const b2Shape& shape, float density) {
        b2Body* target = body(id);
        if (!target || !valid_density(density) || !mass_stays_sound(*target, shape, density))
            return -1;
        b2FixtureDef def;
        def.shape = &shape;
        def.density = density;
        const ColliderId collider = next_collider++;
        colliders[collider] = {id, target->CreateFixture(&def)};
        return collider;
    }

    void connect(SpringRecord& spring) {
        const SpringSettings& s = spring.settings;
        b2DistanceJointDef def;
        def.bodyA = body(s.body);
        def.bodyB = s.connected ? body(*s.connected) : ground;
        def.localAnchorA = to_b2(s.anchor);
        def.localAnchorB = to_b2(*s.connected_anchor);
        def.length = s.distance;
        // No limits of our own: only the spring acts. Box2D still keeps the two ends a slop
        // apart, so a zero-length spring comes to rest at its anchor rather than swinging past.
        def.minLength = 0;
        def.maxLength = FLT_MAX;
        spring.joint = world.CreateJoint(&def);
        update_stiffness(spring);
    }

    // A spring between two bodies that the physics does not move has no effect, and Box2D's
    // distance joint turns such a pair into NaN positions: keep it out of the world until one
    // of its bodies is dynamic.
    void reconcile(SpringRecord& spring) {
        const SpringSettings& s = spring.settings;
        b2Body* a = body(s.body);
        b2Body* b = s.connected ? body(*s.connected) : ground;
        bool moves = (a && a->GetType() == b2_dynamicBody) || (b && b->GetType() == b2_dynamicBody);
        bool wanted = s.enabled && moves;
        if (wanted && !spring.joint) connect(spring);
        if (!wanted && spring.joint) disconnect(spring);
    }

    void disconnect(SpringRecord& spring) {
        if (spring.joint) world.DestroyJoint(spring.joint);
        spring.joint = nullptr;
    }

    // Stiffness depends on the bodies' masses, which change as colliders come and go.
    static void update_stiffness(SpringRecord& spring) {
        if (!spring.joint) return;
        float stiffness = 0;
        float damping = 0;
        b2LinearStiffness(stiffness, damping, spring.settings.frequency,
                          spring.settings.damping_ratio, spring.joint->GetBodyA(),
                          spring.joint->GetBodyB());
        auto* distance_joint = static_cast<b2DistanceJoint*>(spring.joint);
        distance_joint->SetStiffness(stiffness);
        distance_joint->SetDamping(damping);
    }

    Vec2 default_connected_anchor(const SpringSettings& s) const {
        const b2Vec2 world_point = body(s.body)->GetWorldPoint(to_b2(s.anchor));
        if (!s.connected) return from_b2(world_point);
        return from_b2(body(*s.connected)->GetLocalPoint(world_point));
    }

    // Velocity that covers the whole move in one step; Box2D caps it at b2_maxTranslation, and
    // land_moves() finishes whatever the cap left.
    void start_moves(float dt) {
        for (auto& [id, record] : bodies) {
            if (!record.move_target) continue;
            const b2Vec2 delta = *record.move_target - record.body->GetPosition();
            record.body->SetLinearVelocity((1.0f / dt) * delta);
            record.body->SetAngularVelocity(0);
        }
    }

    void land_moves() {
        for (auto& [id, record] : bodies) {
            if (!record.move_target) continue;
            record.body->SetTransform(*record.move_target, record.body->GetAngle());
            record.body->SetLinearVelocity(b2Vec2_zero);
            record.body->SetAngularVelocity(0);
            record.move_target.reset();
        }
    }

    void remove_springs_of(BodyId id) {
        for (auto it = springs.begin(); it != springs.end();) {
            const SpringSettings& s = it->second.settings;
            if (s.body == id || s.connected == id) {
                disconnect(it->second);
                it = springs.erase(it);
            } else {
                ++it;
            }
        }
    }

    void forget_colliders_of(BodyId id) {
        std::erase_if(colliders, [id](const auto& entry) { return entry.second.body == id; });
    }
};

PhysicsWorld::PhysicsWorld(Vec2 gravity) : impl_(std::make_unique<Impl>(gravity)) {}

PhysicsWorld::~PhysicsWorld() = default;

BodyId PhysicsWorld::create_body(const BodySettings& s) {
    if (!valid(s)) return -1;
    b2BodyDef def;
    def.type = *to_b2(s.type);
    def.position = to_b2(s.position);
    def.angle = to_radians(s.angle_degrees);
    def.gravityScale = s.gravity_scale;
    def.linearDamping = s.linear_damping;
    def.angularDamping = s.angular_damping;
    def.fixedRotation = s.fixed_rotation;
    def.allowSleep = false;
    const BodyId id = impl_->next_body++;
    impl_->bodies[id] = {impl_->world.CreateBody(&def), std::nullopt};
    return id;
}

void PhysicsWorld::destroy_body(BodyId id) {
    b2Body* body = impl_->body(id);
    if (!body) return;
    impl_->remove_springs_of(id);
    impl_->forget_colliders_of(id);
    impl_->world.DestroyBody(body);  // takes its fixtures with it
    impl_->bodies.erase(id);
}

ColliderId PhysicsWorld::add_box(BodyId id, Vec2 size, Vec2 offset, float density) {
    if (!is_finite(size) || !is_finite(offset) || size.x < kMinFeature || size.y < kMinFeature)
        return -1;
    for (float sx : {-0.5f, 0.5f})
        for (float sy : {-0.5f, 0.5f})
            if (!within_reach({offset.x + sx * size.x, offset.y + sy * size.y})) return -1;
    b2PolygonShape box;
    box.SetAsBox(size.x / 2, size.y / 2, to_b2(offset), 0);
    return impl_->attach(id, box, density);
}

ColliderId PhysicsWorld::add_circle(BodyId id, float radius, Vec2 offset, float density) {
    if (!is_finite(radius) || !is_finite(offset) || radius <= 0 || radius > kMaxShapeExtent ||
        !within_reach(offset) || length(offset) + radius > kMaxShapeExtent)
        return -1;
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = to_b2(offset);
    return impl_->attach(id, circle, density);
}

ColliderId PhysicsWorld::add_polygon(BodyId id, const std::vector<Vec2>& points, float density) {
    const std::optional<std::vector<Vec2>> corners = convex_polygon(points);
    if (!corners) return -1;
    std::vector<b2Vec2> vertices;
    for (Vec2 p : *corners) vertices.push_back(to_b2(p));
    b2PolygonShape polygon;
    polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
    return impl_->attach(id, polygon, density);
}

void PhysicsWorld::remove_collider(ColliderId id) {
    auto it = impl_->colliders.find(id);
    if (it == impl_->colliders.end()) return;
    it->second.fixture->GetBody()->DestroyFixture(it->second.fixture);
    impl_->colliders.erase(it);
}

BodyType PhysicsWorld::type(BodyId id) const {
    const b2Body* body = impl_->body(id);
    return body ? from_b2(body->GetType()) : BodyType::Static;
}

void PhysicsWorld::set_type(BodyId id, BodyType type) {
    Impl::BodyRecord* record = impl_->find_body(id);
    const std::optional<b2BodyType> b2_type = to_b2(type);
    if (!record || !b2_type) return;
    record->body->SetType(*b2_type);
    record->move_target.reset();
    if (type != BodyType::Dynamic) {
        record->body->SetLinearVelocity(b2Vec2_zero);
        record->body->SetAngularVelocity(0);
    }
}

Vec2 PhysicsWorld::position(BodyId id) const {
    const b2Body* body = impl_->body(id);
    return body ? from_b2(body->GetPosition()) : Vec2{};
}

float PhysicsWorld::angle_degrees(BodyId id) const {
    const b2Body* body = impl_->body(id);
    return body ? to_degrees(body->GetAngle()) : 0.0f;
}

Vec2 PhysicsWorld::velocity(BodyId id) const {
    const b2Body* body = impl_->body(id);
    return body ? from_b2(body->GetLinearVelocity()) : Vec2{};
}

bool PhysicsWorld::set_transform(BodyId id, Vec2 position, float angle_degrees) {
    Impl::BodyRecord* record = impl_->find_body(id);
    if (!record || !within_world(position) || !is_finite(angle_degrees)) return false;
    record->body->SetTransform(to_b2(position), to_radians(angle_degrees));
    record->move_target.reset();
    return true;
}

bool PhysicsWorld::move_kinematic(BodyId id, Vec2 target) {
    Impl::BodyRecord* record = impl_->find_body(id);
    if (!record || !within_world(target) || record->body->GetType() != b2_kinematicBody)
        return false;
    record->move_target = to_b2(target);
    return true;
}

JointId PhysicsWorld::create_spring(const SpringSettings& settings) {
    const bool bodies_ok = impl_->body(settings.body) &&
                           (!settings.connected || (impl_->body(*settings.connected) &&
                                                    *settings.connected != settings.body));
    if (!bodies_ok || !valid(settings)) return -1;
    Impl::SpringRecord spring{settings, nullptr};
    if (!spring.settings.connected_anchor)
        spring.settings.connected_anchor = impl_->default_connected_anchor(settings);
    if (spring.settings.enabled) impl_->connect(spring);
    const JointId id = impl_->next_joint++;
    impl_->springs[id] = spring;
    return id;
}

void PhysicsWorld::set_spring_enabled(JointId id, bool enabled) {
    auto it = impl_->springs.find(id);
    if (it == impl_->springs.end() || it->second.settings.enabled == enabled) return;
    it->second.settings.enabled = enabled;
    if (enabled) {
        impl_->connect(it->second);
    } else {
        impl_->disconnect(it->second);
    }
}

bool PhysicsWorld::spring_enabled(JointId id) const {
    auto it = impl_->springs.find(id);
    return it != impl_->springs.end() && it->second.settings.enabled;
}

void PhysicsWorld::destroy_joint(JointId id) {
    auto it = impl_->springs.find(id);
    if (it == impl_->springs.end()) return;
    impl_->disconnect(it->second);
    impl_->springs.erase(it);
}

void PhysicsWorld::step(float dt) {
    if (!std::isfinite(dt) || dt <= 0) return;
    impl_->start_moves(dt);
    for (auto& [id, spring] : impl_->springs) {
        impl_->reconcile(spring);
        Impl::update_stiffness(spring);
    }
    impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
    impl_->land_moves();
    ++impl_->steps;
}

std::uint64_t PhysicsWorld::step_count() const {
    return impl_->steps;
}

bool PhysicsWorld::bodies_moving() const {
    return std::any_of(impl_->bodies.begin(), impl_->bodies.end(), [](const auto& entry) {
        const b2Body& body = *entry.second.body;
        return entry.second.move_target ||
               body.GetLinearVelocity().Length() > b2_linearSleepTolerance ||
               std::abs(body.GetAngularVelocity()) > b2_angularSleepTolerance;
    });
}

void PhysicsWorld::set_gravity(Vec2 gravity) {
    if (is_finite(gravity)) impl_->world.SetGravity(to_b2(gravity));
}

std::optional<ColliderId> PhysicsWorld::collider_at(Vec2 world_point) const {
    return collider_at(world_point, [](ColliderId) { return true; });
}

std::optional<ColliderId> PhysicsWorld::collider_at(
    Vec2 world_point, const std::function<bool(ColliderId)>& accept) const {
    if (!is_finite(world_point)) return std::nullopt;
    const auto& colliders = impl_->colliders;
    for (auto it = colliders.rbegin(); it != colliders.rend(); ++it) {
        if (shape_contains(*it->second.fixture, to_b2(world_point)) && accept(it->first))
            return it->first;
    }
    return std::nullopt;
}

std::optional<BodyId> PhysicsWorld::body_of(ColliderId id) const {
    auto it = impl_->colliders.find(id);
    if (it == impl_->colliders.end()) return std::nullopt;
    return it->second.body;
}

}  // namespace zibble
