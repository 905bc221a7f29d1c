/*
 * Keeps scene objects in a tree and works out what they inherit from their parents. Transforms are
 * stored locally; world values are computed on request by recursing up to the root, so moving a
 * parent needs no update of its children. Active state works the other way: a change is pushed
 * down through components and children. References go through a small shared slot that outlives
 * the object.
 */
#include "platform/object.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/component.h"
#include "platform/engine.h"

namespace zibble {

ObjectRef::ObjectRef(SceneObject* object) : life_(object ? object->life_ : nullptr) {}

// The slot holds this object's address, so the object must stay at that address for life. The
// destructor clears the slot, and a reference still holding it then finds null.
SceneObject::SceneObject(Engine& engine, std::uint64_t id, std::string name)
    : engine_(engine),
      id_(id),
      name_(std::move(name)),
      life_(std::make_shared<SceneObject*>(this)) {}

SceneObject::~SceneObject() {
    *life_ = nullptr;
}

bool SceneObject::active_in_hierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_self_) return false;
    // An object marked as removed counts as inactive even when it and its parents are switched on.
    return !removed_;
}

void SceneObject::set_active(bool active) {
    // Setting the same state again is neither traced nor passed on.
    if (active == active_self_) return;
    active_self_ = active;
    engine_.trace("active", {{"obj", name_}, {"on", active}});
    refresh_enabled_state();
}

void SceneObject::refresh_enabled_state() {
    bool active = active_in_hierarchy();
    // Index loops: a hook may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->refresh_enabled(active);
    // A child works out its own state again, so one that is switched off itself stays off when its
    // parent comes on.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->refresh_enabled_state();
}

SceneObject& SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

namespace {
Vec2 rotate(Vec2 v, float degrees) {
    double r = degrees * std::numbers::pi / 180.0;
    double c = std::cos(r), s = std::sin(r);
    return {static_cast<float>(v.x * c - v.y * s), static_cast<float>(v.x * s + v.y * c)};
}
}  // namespace

// Applies the parent's scale, then its turn about z, then its position. With a parent at (10, 0),
// scale 2, turned 90 degrees, local (3, 0) becomes (6, 0), then (0, 6), then (10, 6).
Vec3 SceneObject::position() const {
    if (!parent_) return local_position_;
    Vec3 origin = parent_->position();
    Vec3 scale = parent_->scale();
    Vec2 offset =
        rotate({local_position_.x * scale.x, local_position_.y * scale.y}, parent_->rotation().z);
    return {origin.x + offset.x, origin.y + offset.y, origin.z + local_position_.z * scale.z};
}

void SceneObject::set_position(Vec3 world) {
    if (!parent_) {
        local_position_ = world;
        return;
    }
    Vec3 origin = parent_->position();
    Vec3 scale = parent_->scale();
    // Undoes position() in reverse order: (10, 6) under that parent becomes (0, 6), then (6, 0),
    // then (3, 0).
    Vec2 offset = rotate({world.x - origin.x, world.y - origin.y}, -parent_->rotation().z);
    // On an axis where the parent's scale is 0 no local value can reach the wanted point, so 0 is
    // stored.
    auto divide = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    local_position_ = {divide(offset.x, scale.x), divide(offset.y, scale.y),
                       divide(world.z - origin.z, scale.z)};
}

Vec3 SceneObject::rotation() const {
    // Degrees are added axis by axis and not wrapped: 200 under 200 reads 400.
    return parent_ ? parent_->rotation() + local_rotation_ : local_rotation_;
}

void SceneObject::set_rotation(Vec3 world_degrees) {
    local_rotation_ = parent_ ? world_degrees - parent_->rotation() : world_degrees;
}

Vec3 SceneObject::scale() const {
    if (!parent_) return local_scale_;
    Vec3 p = parent_->scale();
    return {p.x * local_scale_.x, p.y * local_scale_.y, p.z * local_scale_.z};
}

void SceneObject::attach(std::unique_ptr<Component> component) {
    attach_quietly(std::move(component));
    // The pointer was moved away above, so the component is reached through the list.
    components_.back()->refresh_enabled(active_in_hierarchy());
}

void SceneObject::attach_quietly(std::unique_ptr<Component> component) {
    component->object_ = this;
    components_.push_back(std::move(component));
}

// Null makes the object a root. The local transform is kept, so the world position may change. The
// parent must not be this object or one below it, because walks up the tree end only at a null
// parent.
void SceneObject::set_parent(SceneObject* parent) {
    if (parent_) parent_->remove_child(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

void SceneObject::remove_child(SceneObject* child) {
    std::erase(children_, child);
}

}  // namespace zibble
