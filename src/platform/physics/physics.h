#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine_system.h"
#include "platform/core/orientation.h"
#include "platform/physics/physics_world.h"

namespace zibble {

class Body;
class Collider;
class SpringJoint;

/// The physics of the loaded scene(s): the world plus the components that live in it. Bodies
/// follow their objects: a position or rotation set by code moves the body before the next step
/// or point query, and after each step the object takes the body's position and rotation.
class PhysicsScene : public EngineSystem {
  public:
    /// The physics of `engine`'s objects.
    explicit PhysicsScene(const Engine& engine) : engine_(engine) {}
    /// The world itself, for the components that put bodies, shapes and springs in it.
    PhysicsWorld& world() { return world_; }
    /// One fixed step of `dt` seconds: places pushed, springs made or switched, objects pulled.
    void step(float dt);
    /// The enabled collider at a world point, with every body where its object is now (the
    /// latest made wins where several overlap). Colliders of inactive objects are never hit.
    Collider* collider_at(Vec2 world_point);
    /// Some object's transform changed since the bodies last took their objects' places.
    void note_object_moved() { objects_moved_ = true; }

    /// The engine's fixed step: step(), then whether bodies still move.
    bool fixed_step(double seconds) override;
    /// While an enabled body is not static.
    bool may_move() const override;
    /// See note_object_moved().
    void object_moved() override { note_object_moved(); }

    /// Components join the scene when they make their part in the world and leave when they
    /// take it out (their create and destroy hooks); the scene does not own them.
    void add(Body* body) { bodies_.push_back(body); }
    /// See add(Body*).
    void remove(Body* body) { std::erase(bodies_, body); }
    /// A collider, found by collider_at() under its shape's id.
    void add(ColliderId id, Collider* collider) { colliders_[id] = collider; }
    /// See add(ColliderId, Collider*).
    void remove(ColliderId id) { colliders_.erase(id); }
    /// A spring: made at the next step, then kept switched as its component is.
    void add(SpringJoint* joint) { joints_.push_back(joint); }
    /// See add(SpringJoint*).
    void remove(SpringJoint* joint) { std::erase(joints_, joint); }

  private:
    /// Moves every body whose object code has moved or turned since.
    void push_object_places();

    const Engine& engine_;
    PhysicsWorld world_;
    bool objects_moved_ = false;
    std::vector<Body*> bodies_;
    std::map<ColliderId, Collider*> colliders_;
    std::vector<SpringJoint*> joints_;
};

/// Where a body and its object last agreed, so that only what code changed since is pushed to
/// the body. A body turns in the plane; its angle is the planar angle of the object's
/// orientation.
class BodyPlace {
  public:
    /// Fills in a new body's position and angle from the object.
    void start(const SceneObject& object, BodySettings& settings);
    /// Moves the body to its object if code moved or turned the object since. False when the
    /// world refused the new place (the body stays; the refusal is not repeated).
    bool push(PhysicsWorld& world, BodyId body, const SceneObject& object);
    /// Moves the object to its body after a step; a turn of the body turns the object about z.
    void pull(const PhysicsWorld& world, BodyId body, SceneObject& object);

  private:
    void remember(const SceneObject& object, float body_angle);

    Vec2 position_;
    glm::quat orientation_{1, 0, 0, 0};
    float body_angle_ = 0;  // the body's own angle, which the world does not wrap
};

/// A 2D physics body on its object.
class Body : public Component {
  public:
    /// The type the body is made with; set_type() changes it later.
    BodyType bodyType = BodyType::Dynamic;
    /// How strongly gravity pulls this body (0: not at all).
    float gravityScale = 1;
    /// Slows the body's movement over time; 0 or more.
    float linearDamping = 0;
    /// Slows the body's turning over time; 0 or more.
    float angularDamping = 0.05f;
    /// The body never turns.
    bool fixedRotation = false;

    /// Makes the body at its object's place (a refused one is logged once).
    void on_create() override;
    /// Takes the body, its shapes and its springs out of the world.
    void on_destroy() override;

    /// The type the world holds now; Static before the body exists.
    BodyType type() const;
    /// Changes the type at once, keeping shapes and springs; makes the body if need be.
    void set_type(BodyType type);
    /// Whether the body is kinematic now.
    bool is_kinematic() const { return type() == BodyType::Kinematic; }
    /// On: kinematic. Off: dynamic.
    void set_kinematic(bool kinematic) {
        set_type(kinematic ? BodyType::Kinematic : BodyType::Dynamic);
    }
    /// Kinematic bodies: lands exactly on `target` at the next fixed step.
    void move_position(Vec2 target);
    /// Where the world has the body; the origin before it exists.
    Vec2 position() const;
    /// The body's speed and direction, in units a second; zero before it exists.
    Vec2 velocity() const;

    /// The body's handle, made first if need be (as ensure()).
    BodyId id() { return ensure(); }
    /// Makes the body if it does not exist yet; its handle, -1 when the world refused it.
    BodyId ensure();
    /// Moves the body to its object if code moved or turned the object (before a step).
    void sync_to_world();
    /// Moves the object to its body (after a step); static bodies leave it alone.
    void sync_from_world();

  private:
    BodyId id_ = -1;
    BodyPlace place_;
};

/// A shape on a body; without a Body component on its object it makes a static body of its own.
class Collider : public Component {
  public:
    /// The shape's centre relative to the object, in the object's units (scaled with it).
    Vec2 offset;
    /// Mass per square unit; 0 or 1e-6..1e6.
    float density = 1;

    /// Adds the shape, scaled by the object, to its body (a refused one is logged).
    void on_create() override;
    /// Takes the shape, and a body of its own, out of the world.
    void on_destroy() override;
    /// The shape's handle; none when there is no shape in the world.
    std::optional<ColliderId> id() const { return id_ < 0 ? std::nullopt : std::optional(id_); }
    /// A body of its own follows the object like a Body does.
    void sync_to_world();

  protected:
    /// Adds this kind's shape to `body`, sized by the object's `scale`; -1 when refused.
    virtual ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) = 0;
    /// The shape as add_shape() gives it to the world, for the log when the world refuses it.
    virtual std::string shape_text(Vec2 scale) const = 0;

  private:
    ColliderId id_ = -1;
    BodyId own_body_ = -1;
    BodyPlace own_place_;
};

/// A rectangle centred on the offset.
class BoxCollider : public Collider {
  public:
    /// Full width and height, before the object's scale.
    Vec2 size{1, 1};

  protected:
    ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) override;
    std::string shape_text(Vec2 scale) const override;
};

/// A circle centred on the offset; the larger of the object's x and y scales sizes it.
class CircleCollider : public Collider {
  public:
    /// Before the object's scale.
    float radius = 0.5f;

  protected:
    ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) override;
    std::string shape_text(Vec2 scale) const override;
};

/// A convex polygon.
class PolygonCollider : public Collider {
  public:
    /// 3 to 8 distinct corners, relative to the offset, before the object's scale.
    std::vector<Vec2> points;

  protected:
    ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) override;
    std::string shape_text(Vec2 scale) const override;
};

/// A spring from this object's body to another body or to a point of the world. Switching the
/// component on and off switches the spring.
class SpringJoint : public Component {
  public:
    ObjectRef connectedBody;  ///< an object with a Body; empty: the world
    /// Where the spring holds this body, in the body's own frame.
    Vec2 anchor;
    /// The other end, in the connected body's frame (a world point without one).
    Vec2 connectedAnchor;
    /// On: the other end is where `anchor` lies when the spring is made.
    bool autoConfigureConnectedAnchor = true;
    /// Rest length, in world units.
    float distance = 0;
    /// Stiffness as the spring's frequency, in Hz.
    float frequency = 1;
    /// 0: no damping; 1: critically damped.
    float dampingRatio = 0;

    /// Joins the physics scene; the spring itself waits for the next step.
    void on_create() override;
    /// Takes the spring out of the world.
    void on_destroy() override;
    /// Makes the joint on the first step, when every shape of the body exists.
    void sync_to_world();
    /// Whether the spring pulls now (before it is made: whether the component is enabled).
    bool spring_enabled() const;

  private:
    JointId id_ = -1;
    bool refused_ = false;  // the world refused the spring once; said once
};

}  // namespace zibble
