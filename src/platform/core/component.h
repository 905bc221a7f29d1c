#pragma once

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace zibble {

class InputFrame;

/// Behaviour attached to a scene object. The engine calls the hooks at fixed moments; the order
/// within a frame is written down in docs/architecture.md. Every hook has an empty default.
class Component {
  public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& object() const { return *object_; }
    /// False until the component sits on an object.
    bool attached() const { return object_ != nullptr; }
    Engine& engine() const { return object_->engine(); }
    /// This frame's touches, keys and wheel as this component sees them: all of them, unless a
    /// modal object has taken them (Engine::input_seen_by).
    const InputFrame& input() const;

    /// Once, when the component first becomes part of an active object.
    virtual void on_create() {}
    /// Each time the component becomes enabled (the first time right after on_create).
    virtual void on_enable() {}
    /// Each time the component stops being enabled, and before on_destroy.
    virtual void on_disable() {}
    /// Once, just before the component's first frame.
    virtual void start() {}
    /// Every frame while enabled.
    virtual void update() {}
    /// At every fixed step (Engine::kFixedStep of game time) while enabled, before the physics
    /// step.
    virtual void fixed_update() {}
    /// When the object is removed; its routines have already ended.
    virtual void on_destroy() {}
    /// When the app gains or loses the input focus. The first call tells the focus the app has
    /// when the component starts (Engine::focused()), at the latest just before start().
    virtual void on_focus(bool /*focused*/) {}
    /// Whether the component still changes what is drawn by itself each frame (a clip playing,
    /// particles flying); while one does, the engine is never idle.
    virtual bool animating() const { return false; }

    /// The component's own switch; it takes part only while its object is active too.
    bool enabled_self() const { return enabled_self_; }
    void set_enabled(bool enabled);
    /// Enabled and on an object that is active in the hierarchy.
    bool enabled() const { return enabled_now_; }
    bool started() const { return started_; }

    /// Starts a routine on this component: its first step runs now, the rest as its waits end.
    void start_routine(Routine routine);

  private:
    friend class SceneObject;
    friend class Engine;
    void refresh_enabled(bool object_active);

    SceneObject* object_ = nullptr;
    bool enabled_self_ = true;
    bool enabled_now_ = false;
    bool created_ = false;
    bool started_ = false;
    bool heard_focus_ = false;
};

}  // namespace zibble
