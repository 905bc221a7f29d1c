/*
 * Keeps a scene object's links, transform and enabled state in step and reports changes to the
 * engine. Only local transforms are stored: world values are worked out by walking up the parents,
 * and the world setters convert back and go through the local ones, which end in moved(). A change
 * of the active flag instead runs down the tree to the components.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/engine.h"

namespace zibble {

ObjectRef::ObjectRef(SceneObject* object) : life_(object ? object->life_ : nullptr) {}

SceneObject::SceneObject(Engine& engine, std::uint64_t id, std::string name)
    : engine_(engine),
      id_(id),
      name_(std::move(name)),
      life_(std::make_shared<SceneObject*>(this)) {}

// Empties the cell shared with every ObjectRef. Members are destroyed after this body, so
// references already read null while the components go.
SceneObject::~SceneObject() {
    *life_ = nullptr;
}

void SceneObject::set_name(std::string name) {
    std::string old_name = std::exchange(name_, std::move(name));
    // The store gets the old name as well, since its name index is keyed by it.
    engine_.store_.renamed(*this, old_name);
}

bool SceneObject::active_in_hierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_self_) return false;
    return !removed_;
}

void SceneObject::set_active(bool active) {
    if (active == active_self_) return;
    active_self_ = active;
    engine_.trace("active", {{"obj", name_}, {"on", active}});
    refresh_enabled_state();
}

void SceneObject::refresh_enabled_state() {
    // Worked out once, before any hook runs, so all components here get the same answer; each
    // child then works out its own.
    bool active = active_in_hierarchy();
    // Index loops: a hook may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->refresh_enabled(active);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->refresh_enabled_state();
}

SceneObject& SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

bool SceneObject::kept_across_scene_loads() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    // Only the root's flag counts; a child's own survives_ makes no difference.
    return o->survives_;
}

void SceneObject::moved() {
    engine_.object_moved();
}

void SceneObject::set_local_position(Vec3 p) {
    local_position_ = p;
    moved();
}

void SceneObject::set_local_rotation(Vec3 degrees) {
    local_orientation_ = orientation_from_degrees(degrees);
    local_angles_ = degrees;
    moved();
}

void SceneObject::set_local_orientation(const glm::quat& orientation) {
    // Normalizing keeps rounding errors from building up over repeated turns.
    local_orientation_ = glm::normalize(orientation);
    local_angles_ = degrees_from_orientation(local_orientation_);
    moved();
}

void SceneObject::set_local_scale(Vec3 s) {
    local_scale_ = s;
    moved();
}

void SceneObject::turn(Vec3 own_axis, float degrees) {
    glm::vec3 axis = to_glm(own_axis);
    // A zero axis has no direction and cannot be normalized, so the object stays as it is.
    if (glm::length(axis) == 0) return;
    set_local_orientation(local_orientation_ *
                          glm::angleAxis(glm::radians(degrees), glm::normalize(axis)));
}

SceneObject::WorldFrame SceneObject::world_frame() const {
    const glm::vec3 position = to_glm(local_position_);
    const glm::vec3 scale = to_glm(local_scale_);
    if (!parent_) return {position, local_orientation_, scale};
    const WorldFrame outer = parent_->world_frame();
    // The child's offset is scaled, then turned, then shifted. With a parent at (10, 0, 0), scale
    // 2 and a quarter turn taking x to y, a local (3, 0, 0) becomes (6, 0, 0), then (0, 6, 0), and
    // ends at (10, 6, 0).
    return {outer.position + outer.orientation * (outer.scale * position),
            outer.orientation * local_orientation_, outer.scale * scale};
}

Vec3 SceneObject::position() const {
    return parent_ ? from_glm(world_frame().position) : local_position_;
}

void SceneObject::set_position(Vec3 world) {
    if (!parent_) {
        set_local_position(world);
        return;
    }
    const WorldFrame outer = parent_->world_frame();
    // Undoes world_frame's steps in reverse: shift, turn, then scale.
    const glm::vec3 offset = glm::inverse(outer.orientation) * (to_glm(world) - outer.position);
    // On an axis the parent scales to 0, no local value can reach the target, so 0 is stored
    // rather than an infinity or NaN.
    auto divide = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    set_local_position({divide(offset.x, outer.scale.x), divide(offset.y, outer.scale.y),
                        divide(offset.z, outer.scale.z)});
}

Vec3 SceneObject::rotation() const {
    return parent_ ? degrees_from_orientation(orientation()) : local_angles_;
}

void SceneObject::set_rotation(Vec3 world_degrees) {
    if (!parent_) {
        set_local_rotation(world_degrees);
        return;
    }
    set_orientation(orientation_from_degrees(world_degrees));
}

glm::quat SceneObject::orientation() const {
    return parent_ ? parent_->orientation() * local_orientation_ : local_orientation_;
}

void SceneObject::set_orientation(const glm::quat& world) {
    set_local_orientation(parent_ ? glm::inverse(parent_->orientation()) * world : world);
}

Vec3 SceneObject::scale() const {
    return parent_ ? from_glm(world_frame().scale) : local_scale_;
}

void SceneObject::attach(std::unique_ptr<Component> component) {
    attach_quietly(std::move(component));
    // Runs last, so the component has its object and its index entry before its hooks run.
    components_.back()->refresh_enabled(active_in_hierarchy());
}

void SceneObject::attach_quietly(std::unique_ptr<Component> component) {
    engine_.check_attach(*this);
    component->object_ = this;
    components_.push_back(std::move(component));
    // The slot is the component's place on the object, so the third one added gets 2.
    engine_.store_.index(*components_.back(), static_cast<std::uint32_t>(components_.size() - 1));
}

void SceneObject::set_parent(SceneObject* parent) {
    // Leaving the old parent first keeps the object in one children list at most. The local
    // transform stays as it is, so the world one may change.
    if (parent_) parent_->remove_child(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    moved();
}

void SceneObject::remove_child(SceneObject* child) {
    std::erase(children_, child);
}

}  // namespace zibble
