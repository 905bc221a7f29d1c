#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/math.h"

namespace zibble {

enum class BodyType { Static, Kinematic, Dynamic };
using BodyId = std::int32_t;      // stable handle; never reused within one world
using ColliderId = std::int32_t;  // stable handle; never reused within one world
using JointId = std::int32_t;     // stable handle; never reused within one world

struct BodySettings {
    BodyType type = BodyType::Dynamic;
    Vec2 position;
    float angle_degrees = 0;
    float gravity_scale = 1;
    float linear_damping = 0;
    float angular_damping = 0.05f;
    bool fixed_rotation = false;
};

struct SpringSettings {
    BodyId body = -1;                 // the body that carries the joint
    std::optional<BodyId> connected;  // none: anchored to the world
    Vec2 anchor;                      // in the body's local frame
    // In the connected body's local frame (a world point when anchored to the world).
    // None: the world position of `anchor` when the spring is created.
    std::optional<Vec2> connected_anchor;
    float distance = 0;       // rest length
    float frequency = 1;      // Hz
    float damping_ratio = 0;  // 0..1
    bool enabled = true;
};

/// One physics world: bodies, colliders and spring joints behind plain integer handles.
/// Every call is made outside step(). Calls with unknown or destroyed handles do nothing;
/// queries on them return defaults (Static, origin, zero, false, none).
class PhysicsWorld {
  public:
    explicit PhysicsWorld(Vec2 gravity = {0, -9.81f});
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Returns -1 for non-finite settings, a position more than 1e7 units from the origin or
    /// negative damping.
    BodyId create_body(const BodySettings&);
    /// Also removes its colliders and every joint that touches it.
    void destroy_body(BodyId);

    /// `size` is the full width and height. Return -1: degenerate shapes, shapes reaching more
    /// than 1e5 units from the body's origin, a density other than 0 or 1e-6..1e6, and shapes
    /// that would leave the body, once dynamic, without a usable mass and rotational inertia.
    ColliderId add_box(BodyId, Vec2 size, Vec2 offset = {}, float density = 1);
    ColliderId add_circle(BodyId, float radius, Vec2 offset = {}, float density = 1);
    /// Convex, 3..8 distinct points in either winding, none of them collinear or inside the
    /// others' hull; anything else returns -1.
    ColliderId add_polygon(BodyId, const std::vector<Vec2>& points, float density = 1);
    void remove_collider(ColliderId);

    BodyType type(BodyId) const;
    /// Keeps colliders and joints. Static and Kinematic stop the body and cancel a pending
    /// move_kinematic().
    void set_type(BodyId, BodyType);
    Vec2 position(BodyId) const;
    float angle_degrees(BodyId) const;
    Vec2 velocity(BodyId) const;
    /// Teleport, keeps type and velocities; cancels a pending move_kinematic(). False (and the
    /// body stays) for an unknown body or a place create_body() would refuse.
    bool set_transform(BodyId, Vec2 position, float angle_degrees);
    /// Kinematic bodies only: the body is exactly at `target` after the next step() and then
    /// rests there. During that step it sweeps towards the target so it pushes what it hits.
    /// The last call before a step wins. False (and nothing changes) for a body that is not
    /// kinematic or a target create_body() would refuse.
    bool move_kinematic(BodyId, Vec2 target);

    /// Returns -1 for an unknown body, a spring from a body to itself or non-finite settings.
    JointId create_spring(const SpringSettings&);
    void set_spring_enabled(JointId, bool);
    bool spring_enabled(JointId) const;
    void destroy_joint(JointId);

    /// One fixed step; a non-positive or non-finite dt is ignored.
    void step(float dt);
    std::uint64_t step_count() const;
    void set_gravity(Vec2);
    /// Whether a body moves faster than a body at rest does (Box2D's sleep tolerances) or has
    /// a kinematic move waiting for the next step.
    bool bodies_moving() const;

    /// The collider whose shape contains the point (edges included); the most recently
    /// added one wins when several do.
    std::optional<ColliderId> collider_at(Vec2 world_point) const;
    /// The same among the colliders that `accept` lets through.
    std::optional<ColliderId> collider_at(Vec2 world_point,
                                          const std::function<bool(ColliderId)>& accept) const;
    std::optional<BodyId> body_of(ColliderId) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // Box2D stays out of the header
};

}  // namespace zibble
