#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/orientation.h"
#include "platform/physics/physics_world.h"

namespace zibble {

class Body;
class Collider;
class SpringJoint;

/// The physics of the loaded scene(s): the world plus the components that live in it. Bodies
/// follow their objects: a position or rotation set by code moves the body before the next step
/// or point query, and after each step the object takes the body's position and rotation.
class PhysicsScene {
  public:
    PhysicsWorld& world() { return world_; }
    void step(float dt);
    /// The enabled collider at a world point, with every body where its object is now (the
    /// latest made wins where several overlap). Colliders of inactive objects are never hit.
    Collider* collider_at(Vec2 world_point);
    /// Some object's transform changed since the bodies last took their objects' places.
    void note_object_moved() { objects_moved_ = true; }

    void add(Body* body) { bodies_.push_back(body); }
    void remove(Body* body) { std::erase(bodies_, body); }
    void add(ColliderId id, Collider* collider) { colliders_[id] = collider; }
    void remove(ColliderId id) { colliders_.erase(id); }
    void add(SpringJoint* joint) { joints_.push_back(joint); }
    void remove(SpringJoint* joint) { std::erase(joints_, joint); }

  private:
    /// Moves every body whose object code has moved or turned since.
    void push_object_places();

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
    BodyType bodyType = BodyType::Dynamic;
    float gravityScale = 1;
    float linearDamping = 0;
    float angularDamping = 0.05f;
    bool fixedRotation = false;

    void on_create() override;
    void on_destroy() override;

    BodyType type() const;
    void set_type(BodyType type);
    bool is_kinematic() const { return type() == BodyType::Kinematic; }
    /// On: kinematic. Off: dynamic.
    void set_kinematic(bool kinematic) {
        set_type(kinematic ? BodyType::Kinematic : BodyType::Dynamic);
    }
    /// Kinematic bodies: lands exactly on `target` at the next fixed step.
    void move_position(Vec2 target);
    Vec2 position() const;
    Vec2 velocity() const;

    BodyId id() { return ensure(); }
    BodyId ensure();
    void sync_to_world();
    void sync_from_world();

  private:
    BodyId id_ = -1;
    BodyPlace place_;
};

/// A shape on a body; without a Body component on its object it makes a static body of its own.
class Collider : public Component {
  public:
    Vec2 offset;
    float density = 1;

    void on_create() override;
    void on_destroy() override;
    std::optional<ColliderId> id() const { return id_ < 0 ? std::nullopt : std::optional(id_); }
    /// A body of its own follows the object like a Body does.
    void sync_to_world();

  protected:
    virtual ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) = 0;
    /// The shape as add_shape() gives it to the world, for the log when the world refuses it.
    virtual std::string shape_text(Vec2 scale) const = 0;

  private:
    ColliderId id_ = -1;
    BodyId own_body_ = -1;
    BodyPlace own_place_;
};

class BoxCollider : public Collider {
  public:
    Vec2 size{1, 1};

  protected:
    ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) override;
    std::string shape_text(Vec2 scale) const override;
};

class CircleCollider : public Collider {
  public:
    float radius = 0.5f;

  protected:
    ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) override;
    std::string shape_text(Vec2 scale) const override;
};

class PolygonCollider : public Collider {
  public:
    std::vector<Vec2> points;

  protected:
    ColliderId add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) override;
    std::string shape_text(Vec2 scale) const override;
};

/// A spring from this object's body to another body or to a point of the world. Switching the
/// component on and off switches the spring.
class SpringJoint : public Component {
  public:
    ObjectRef connectedBody;  // an object with a Body; empty: the world
    Vec2 anchor;
    Vec2 connectedAnchor;
    bool autoConfigureConnectedAnchor = true;
    float distance = 0;
    float frequency = 1;
    float dampingRatio = 0;

    void on_create() override;
    void on_destroy() override;
    /// Makes the joint on the first step, when every shape of the body exists.
    void sync_to_world();
    bool spring_enabled() const;

  private:
    JointId id_ = -1;
    bool refused_ = false;  // the world refused the spring once; said once
};

}  // namespace zibble
