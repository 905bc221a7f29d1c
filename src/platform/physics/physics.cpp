/*
 * Couples scene objects to a physics world: bodies, colliders and springs make their parts in it
 * when their components are created and take them out when destroyed. Each fixed step first pushes
 * places that code changed on objects into the world, then makes or switches springs, advances the
 * world, and copies the bodies' new places back to the objects. Bodies and collider-owned static
 * bodies share one bookkeeping class, which remembers the last agreed place so that a change can
 * be told from an echo. Parts are created on demand, because a collider or spring may need a body
 * before that body's own create hook has run.
 */
#include "platform/physics/physics.h"

#include <sstream>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace zibble {

namespace {

// Stream formatting keeps log text short: 0.5 prints as "0.5", where std::to_string would give
// "0.500000", and 10000000 prints as "1e+07".
std::string number_text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string place_text(Vec2 p) {
    return "(" + number_text(p.x) + ", " + number_text(p.y) + ")";
}

/// What the physics would not take is said once, naming the object, instead of vanishing.
void report_refusal(const SceneObject& object, const std::string& what) {
    object.engine().log(LogLevel::Warning,
                        "object \"" + object.name() + "\": the physics refused " + what);
}

}  // namespace

// Walks every registered body and collider, but each one compares against its remembered place
// first, so an object that stayed put costs a comparison and no call into the world.
void PhysicsScene::push_object_places() {
    for (Body* body : bodies_) body->sync_to_world();
    for (const auto& [id, collider] : colliders_) collider->sync_to_world();
    objects_moved_ = false;
}

ZIBBLE_ENGINE_SYSTEM(PhysicsScene, 20) {
    return std::make_unique<PhysicsScene>(engine);
}

bool PhysicsScene::fixed_step(double seconds) {
    step(static_cast<float>(seconds));
    return world_.bodies_moving();
}

bool PhysicsScene::may_move() const {
    return engine_.any_enabled<Body>(
        [](const Body& body) { return body.type() != BodyType::Static; });
}

void PhysicsScene::step(float dt) {
    push_object_places();
    // Springs come after the places are pushed, because a spring made here with an automatic
    // anchor takes its other end from where the body is at that moment.
    for (SpringJoint* joint : joints_) joint->sync_to_world();
    world_.step(dt);
    for (Body* body : bodies_) body->sync_from_world();
    objects_moved_ = false;  // the objects have just taken their bodies' places
}

Collider* PhysicsScene::collider_at(Vec2 world_point) {
    // Queries may come between steps, so pending object moves are pushed first; without this a
    // touch would be tested against the places of the last step.
    if (objects_moved_) push_object_places();
    std::optional<ColliderId> id = world_.collider_at(world_point, [this](ColliderId candidate) {
        auto it = colliders_.find(candidate);
        return it != colliders_.end() && it->second->enabled();
    });
    // The filter above accepts only ids that are keys of colliders_, which at() relies on.
    return id ? colliders_.at(*id) : nullptr;
}

void BodyPlace::start(const SceneObject& object, BodySettings& settings) {
    settings.position = object.position().xy();
    settings.angle_degrees = planar_angle_degrees(object.orientation());
    // Recording the starting place makes the first push() find nothing to do until code moves the
    // object.
    remember(object, settings.angle_degrees);
}

void BodyPlace::remember(const SceneObject& object, float body_angle) {
    position_ = object.position().xy();
    orientation_ = object.orientation();
    body_angle_ = body_angle;
}

// Compares for exact equality with the place last remembered. Only x, y and the orientation count,
// so a change of z alone does not touch the body. A body that does not exist (negative id) counts
// as taken, since its refusal was reported when it was to be made.
bool BodyPlace::push(PhysicsWorld& world, BodyId body, const SceneObject& object) {
    Vec2 position = object.position().xy();
    glm::quat orientation = object.orientation();
    if (position == position_ && orientation == orientation_) return true;
    float angle = planar_angle_degrees(orientation);
    bool taken = body < 0 || world.set_transform(body, position, angle);
    remember(object, angle);  // a refused place is reported once, not every frame
    return taken;
}

// Keeps the object's z, and turns the object by the difference in body angle instead of setting an
// angle, so a tilt out of the plane survives. With 30 degrees remembered and 45 in the world, the
// object turns 15 more about z; the turn is multiplied on the left, so it is about the world's z
// axis and not the object's own.
void BodyPlace::pull(const PhysicsWorld& world, BodyId body, SceneObject& object) {
    Vec2 p = world.position(body);
    object.set_position({p.x, p.y, object.position().z});
    float angle = world.angle_degrees(body);
    if (angle != body_angle_)
        object.set_orientation(
            glm::angleAxis(glm::radians(angle - body_angle_), glm::vec3(0, 0, 1)) *
            object.orientation());
    // Reads the place back from the object, so rounding inside its setters is not taken for a move
    // by code at the next push().
    remember(object, angle);
}

void Body::on_create() {
    ensure();
}

// Whichever asks first makes the body: its own create hook, a collider on the same object or a
// spring. Later calls get the same id back. The settings are copied from the fields here, so
// changing a field such as gravityScale afterwards does not reach the existing body.
BodyId Body::ensure() {
    if (id_ >= 0) return id_;
    BodySettings settings;
    settings.type = bodyType;
    place_.start(object(), settings);
    settings.gravity_scale = gravityScale;
    settings.linear_damping = linearDamping;
    settings.angular_damping = angularDamping;
    settings.fixed_rotation = fixedRotation;
    id_ = engine().system<PhysicsScene>().world().create_body(settings);
    if (id_ < 0)
        report_refusal(object(), "its body at " + place_text(settings.position) +
                                     " (damping must be 0 or more, the place within 1e7 "
                                     "units of the origin), so it does not move or collide");
    engine().system<PhysicsScene>().add(this);
    return id_;
}

void Body::on_destroy() {
    engine().system<PhysicsScene>().remove(this);
    engine().system<PhysicsScene>().world().destroy_body(id_);
    id_ = -1;
}

BodyType Body::type() const {
    return engine().system<PhysicsScene>().world().type(id_);
}
// Leaves the bodyType field as it is, so a body made anew after on_destroy() starts with bodyType
// again.
void Body::set_type(BodyType type) {
    engine().system<PhysicsScene>().world().set_type(ensure(), type);
}
void Body::move_position(Vec2 target) {
    PhysicsWorld& world = engine().system<PhysicsScene>().world();
    BodyId body = ensure();
    // A false result is reported for kinematic bodies alone; on a body of another type the call is
    // passed over silently.
    if (!world.move_kinematic(body, target) && world.type(body) == BodyType::Kinematic)
        report_refusal(object(), "a move to " + place_text(target));
}
Vec2 Body::position() const {
    return engine().system<PhysicsScene>().world().position(id_);
}
Vec2 Body::velocity() const {
    return engine().system<PhysicsScene>().world().velocity(id_);
}

void Body::sync_to_world() {
    if (!place_.push(engine().system<PhysicsScene>().world(), id_, object()))
        report_refusal(object(), "a move to " + place_text(object().position().xy()) +
                                     "; its body stays where it was");
}

void Body::sync_from_world() {
    // Also covers a body the world refused: type() gives Static without a body, so the object is
    // not pulled to the origin.
    if (type() == BodyType::Static) return;
    place_.pull(engine().system<PhysicsScene>().world(), id_, object());
}

// Uses the Body on the same object if there is one, making it now if its own hook has not run yet.
// Otherwise it creates a static body that belongs to this collider, which is pushed to follow the
// object but does not move the object in return.
void Collider::on_create() {
    BodyId body = -1;
    if (Body* own = object().get<Body>()) {
        body = own->ensure();
    } else {
        BodySettings settings;
        settings.type = BodyType::Static;
        own_place_.start(object(), settings);
        own_body_ = body = engine().system<PhysicsScene>().world().create_body(settings);
        if (own_body_ < 0)
            report_refusal(object(), "the body of its collider at " +
                                         place_text(settings.position) +
                                         " (more than 1e7 units from the origin)");
    }
    if (body < 0) return;  // already reported
    // The scale goes into the shape here, once; sync_to_world() passes on position and angle, so
    // scaling the object later does not resize the shape.
    Vec3 scale = object().scale();
    id_ = add_shape(engine().system<PhysicsScene>().world(), body, {scale.x, scale.y});
    if (id_ >= 0)
        engine().system<PhysicsScene>().add(id_, this);
    else
        report_refusal(object(), "its collider, " + shape_text({scale.x, scale.y}) +
                                     " at density " + number_text(density) +
                                     ", so nothing touches it");
}

void Collider::sync_to_world() {
    // On an object with a Body, own_body_ stays -1 and there is nothing to do, since the shape
    // moves with that Body.
    if (own_body_ >= 0 &&
        !own_place_.push(engine().system<PhysicsScene>().world(), own_body_, object()))
        report_refusal(object(), "a move to " + place_text(object().position().xy()) +
                                     "; its collider stays where it was");
}

void Collider::on_destroy() {
    engine().system<PhysicsScene>().remove(id_);
    engine().system<PhysicsScene>().world().remove_collider(id_);
    if (own_body_ >= 0) engine().system<PhysicsScene>().world().destroy_body(own_body_);
    id_ = own_body_ = -1;
}

namespace {
Vec2 scaled(Vec2 v, Vec2 scale) {
    return {v.x * scale.x, v.y * scale.y};
}
}  // namespace

// A mirrored object has a negative scale, so the extent loses its sign while the offset keeps it.
// With size 1 x 3, offset (0.5, 0) and scale (-2, 1), the box is 2 x 3 at offset (-1, 0).
ColliderId BoxCollider::add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) {
    Vec2 extent = scaled(size, scale);
    return world.add_box(body, {std::abs(extent.x), std::abs(extent.y)}, scaled(offset, scale),
                         density);
}

std::string BoxCollider::shape_text(Vec2 scale) const {
    Vec2 extent = scaled(size, scale);
    return "a box of " + number_text(extent.x) + " x " + number_text(extent.y) + " at offset " +
           place_text(scaled(offset, scale));
}

ColliderId CircleCollider::add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) {
    // A circle cannot become an ellipse, so one factor sizes it: radius 0.5 at scale (2, -3)
    // becomes 1.5. The offset is still scaled on each axis separately.
    float factor = std::max(std::abs(scale.x), std::abs(scale.y));
    return world.add_circle(body, radius * factor, scaled(offset, scale), density);
}

std::string CircleCollider::shape_text(Vec2 scale) const {
    float factor = std::max(std::abs(scale.x), std::abs(scale.y));
    return "a circle of radius " + number_text(radius * factor) + " at offset " +
           place_text(scaled(offset, scale));
}

ColliderId PolygonCollider::add_shape(PhysicsWorld& world, BodyId body, Vec2 scale) {
    std::vector<Vec2> shape;
    // The offset is added before scaling, so it grows with the object: corner (1, 0) with offset
    // (1, 0) at scale (2, 2) lands at (4, 0).
    for (Vec2 p : points) shape.push_back(scaled(p + offset, scale));
    return world.add_polygon(body, shape, density);
}

std::string PolygonCollider::shape_text(Vec2) const {
    return "a polygon of " + std::to_string(points.size()) +
           " points (it must be convex, 3 to 8 distinct corners)";
}

void SpringJoint::on_create() {
    engine().system<PhysicsScene>().add(this);
}

void SpringJoint::on_destroy() {
    engine().system<PhysicsScene>().remove(this);
    engine().system<PhysicsScene>().world().destroy_joint(id_);
    id_ = -1;
}

// Runs at every step. Until the spring exists it tries again each time, so a Body that appears on
// the object later is picked up; refused_ keeps those repeated tries from filling the log.
void SpringJoint::sync_to_world() {
    PhysicsWorld& world = engine().system<PhysicsScene>().world();
    if (id_ < 0) {
        Body* own = object().get<Body>();
        if (!own) return;
        SpringSettings settings;
        settings.body = own->ensure();
        // With no connected object, or one without a Body, `connected` keeps its default and the
        // spring holds to the world.
        if (Body* other = connectedBody ? connectedBody->get<Body>() : nullptr)
            settings.connected = other->ensure();
        settings.anchor = anchor;
        // Left unset in automatic mode, so that the world works out the other end itself.
        if (!autoConfigureConnectedAnchor) settings.connected_anchor = connectedAnchor;
        settings.distance = distance;
        settings.frequency = frequency;
        settings.damping_ratio = dampingRatio;
        settings.enabled = enabled();
        id_ = world.create_spring(settings);
        if (id_ < 0 && !refused_) {
            refused_ = true;
            report_refusal(object(),
                           "its spring (distance and frequency must be 0 or more, "
                           "damping 0 or more, the bodies two different ones)");
        }
        return;
    }
    // Calls into the world only when the component's state and the spring's differ.
    if (world.spring_enabled(id_) != enabled()) world.set_spring_enabled(id_, enabled());
}

bool SpringJoint::spring_enabled() const {
    return id_ < 0 ? enabled() : engine().system<PhysicsScene>().world().spring_enabled(id_);
}

template <>
struct FieldCodec<BodyType> {
    // Names must match exactly, in lower case. A value that is not a string takes the same error
    // path as an unknown name, and `out` is then left unchanged.
    static std::string decode(const nlohmann::json& j, BodyType& out, DecodeContext&) {
        static const std::map<std::string, BodyType> names{{"static", BodyType::Static},
                                                           {"kinematic", BodyType::Kinematic},
                                                           {"dynamic", BodyType::Dynamic}};
        auto it = j.is_string() ? names.find(j.get<std::string>()) : names.end();
        if (it == names.end()) return "expected \"static\", \"kinematic\" or \"dynamic\"";
        out = it->second;
        return {};
    }
};

// Box2D works in floats and is made for bodies of a few units; far larger or denser shapes
// overflow its mass and inertia. The canvas shows about 10 units from top to bottom.
constexpr float kMaxColliderSize = 1000;

// Returns a reference to the temporary builder passed in, which lives until the end of the
// caller's full expression. Further field() calls must therefore be chained in the same statement,
// as below; a stored reference would dangle.
template <class T>
TypeBuilder<T>& collider_fields(TypeBuilder<T>&& builder) {
    return builder.field("offset", &T::offset).field("density", &T::density, Between{0, 1e6f});
}

ZIBBLE_COMPONENT(Body) {
    return TypeBuilder<Body>("Body")
        .field("bodyType", &Body::bodyType)
        .field("gravityScale", &Body::gravityScale)
        .field("linearDamping", &Body::linearDamping)
        .field("angularDamping", &Body::angularDamping)
        .field("fixedRotation", &Body::fixedRotation);
}

ZIBBLE_COMPONENT(BoxCollider) {
    return collider_fields(TypeBuilder<BoxCollider>("BoxCollider"))
        .field("size", &BoxCollider::size, Positive{kMaxColliderSize});
}

ZIBBLE_COMPONENT(CircleCollider) {
    // Half the box limit, so that a circle's diameter has the same bound: radius 500 is 1000
    // across. The bound is on the field as loaded, before the object's scale is applied.
    return collider_fields(TypeBuilder<CircleCollider>("CircleCollider"))
        .field("radius", &CircleCollider::radius, Positive{kMaxColliderSize / 2});
}

ZIBBLE_COMPONENT(PolygonCollider) {
    // The corners are not checked here; an unsuitable polygon shows up when the collider is
    // created and the world refuses the shape.
    return collider_fields(TypeBuilder<PolygonCollider>("PolygonCollider"))
        .field("points", &PolygonCollider::points);
}

ZIBBLE_COMPONENT(SpringJoint) {
    return TypeBuilder<SpringJoint>("SpringJoint")
        .field("connectedBody", &SpringJoint::connectedBody)
        .field("anchor", &SpringJoint::anchor)
        .field("connectedAnchor", &SpringJoint::connectedAnchor)
        .field("autoConfigureConnectedAnchor", &SpringJoint::autoConfigureConnectedAnchor)
        .field("distance", &SpringJoint::distance)
        .field("frequency", &SpringJoint::frequency)
        .field("dampingRatio", &SpringJoint::dampingRatio);
}

}  // namespace zibble
