#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/orientation.h"

namespace zibble {

class Component;
class Engine;
class SceneObject;

/// A reference to a scene object that goes empty when the object is removed, so a component
/// may keep one across frames without ever touching a removed object.
class ObjectRef {
  public:
    ObjectRef() = default;
    ObjectRef(SceneObject* object);  // NOLINT(google-explicit-constructor): refs read like pointers
    SceneObject* get() const { return life_ ? *life_ : nullptr; }
    SceneObject* operator->() const { return get(); }
    SceneObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.get() == b.get(); }

  private:
    std::shared_ptr<SceneObject*> life_;
};

/// A reference to a component that goes empty when its object is removed.
template <class T>
class ComponentRef {
  public:
    ComponentRef() = default;
    ComponentRef(T* component);  // NOLINT(google-explicit-constructor)
    T* get() const { return object_ ? component_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

  private:
    ObjectRef object_;
    T* component_ = nullptr;
};

/// A node of a scene: a name, an active flag, a place in the hierarchy, a transform and the
/// components that give it behaviour. Objects are owned by the Engine.
class SceneObject {
  public:
    SceneObject(Engine& engine, std::uint64_t id, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Engine& engine() const { return engine_; }
    std::uint64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name);

    /// The object's own flag, and whether it and all its ancestors are active.
    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const;
    /// Changes the own flag; components below become enabled or disabled accordingly.
    void set_active(bool active);

    SceneObject* parent() const { return parent_; }
    /// Whether this object is `tree` or lies anywhere under it.
    bool lies_in(const SceneObject* tree) const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (o == tree) return true;
        return false;
    }
    const std::vector<SceneObject*>& children() const { return children_; }
    /// The object's root: itself when it has no parent.
    SceneObject& root();

    /// Local transform, relative to the parent. Rotations are held as an orientation; as angles
    /// they are degrees, turned about z first, then x, then y (see orientation_from_degrees).
    /// Angles given to set_local_rotation come back from local_rotation as they were given.
    Vec3 local_position() const { return local_position_; }
    void set_local_position(Vec3 p);
    Vec3 local_rotation() const { return local_angles_; }
    void set_local_rotation(Vec3 degrees);
    const glm::quat& local_orientation() const { return local_orientation_; }
    void set_local_orientation(const glm::quat& orientation);
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s);
    /// Turns the object by `degrees` about one of its own axes (as it is turned now), so that
    /// turns made one after another add up as they would for a real object.
    void turn(Vec3 own_axis, float degrees);

    /// World transform. A parent's orientation turns its children and their offsets; scales
    /// multiply axis by axis. For a top-level object rotation() returns the angles it was
    /// given; otherwise the angles of its world orientation.
    Vec3 position() const;
    void set_position(Vec3 world);
    Vec3 rotation() const;
    void set_rotation(Vec3 world_degrees);
    glm::quat orientation() const;
    void set_orientation(const glm::quat& world);
    Vec3 scale() const;

    /// The first component of type T on this object, or null.
    template <class T>
    T* get() const {
        for (const auto& c : components_)
            if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
        return nullptr;
    }
    /// The first component of type T on this object or a descendant, depth first.
    template <class T>
    T* get_in_children() const;

    /// Adds a component; its creation and enabling hooks run now if the object is active.
    /// Not while the engine walks the components, unless the object was made meanwhile.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    void attach(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// Whether this object was copied from a template (spawn events are traced for those).
    bool spawned() const { return spawned_; }
    bool survives_scene_loads() const { return survives_; }
    /// Whether the object goes on when another scene is loaded: its root survives scene loads.
    bool kept_across_scene_loads() const;
    /// Game time at which a requested destruction falls due, or infinity.
    double destroy_due() const { return destroy_due_; }
    bool removed() const { return removed_; }

    /// What the scene builder does to an object it is making: a file's objects are made and
    /// their fields set without a hook running, then woken in file order. Not for game code.
    class Builder {
      public:
        explicit Builder(SceneObject& object) : object_(object) {}
        /// Sets the own flag; no component is awake yet, so no hook runs.
        void set_initial_active(bool active) { object_.active_self_ = active; }
        /// Adds a component without running its hooks.
        void attach_quietly(std::unique_ptr<Component> component) {
            object_.attach_quietly(std::move(component));
        }
        /// The object is a template's copy (spawn events are traced for those).
        void mark_spawned() { object_.spawned_ = true; }
        /// Runs the creation and enabling hooks of every component of the tree, in tree order.
        void wake() { object_.refresh_enabled_state(); }

      private:
        SceneObject& object_;
    };

  private:
    friend class Engine;
    friend class ObjectRef;
    struct WorldFrame {
        glm::vec3 position;
        glm::quat orientation;
        glm::vec3 scale;
    };
    WorldFrame world_frame() const;
    /// Tells the engine that this object's world transform (or its children's) changed.
    void moved();
    void set_parent(SceneObject* parent);
    void refresh_enabled_state();
    void attach_quietly(std::unique_ptr<Component> component);
    void remove_child(SceneObject* child);

    Engine& engine_;
    std::uint64_t id_;
    std::string name_;
    bool active_self_ = true;
    bool spawned_ = false;
    bool survives_ = false;
    bool removed_ = false;
    double destroy_due_ = std::numeric_limits<double>::infinity();
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Vec3 local_position_;
    glm::quat local_orientation_{1, 0, 0, 0};
    Vec3 local_angles_;  // the angles last given, or those of a turned orientation
    Vec3 local_scale_{1, 1, 1};
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<SceneObject*> life_;
};

template <class T>
ComponentRef<T>::ComponentRef(T* component)
    : object_(component && component->attached() ? &component->object() : nullptr),
      component_(component) {}

template <class T>
T* SceneObject::get_in_children() const {
    if (T* own = get<T>()) return own;
    for (SceneObject* child : children_)
        if (T* found = child->get_in_children<T>()) return found;
    return nullptr;
}

}  // namespace zibble
