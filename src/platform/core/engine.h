#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/camera.h"
#include "platform/core/component.h"
#include "platform/core/engine_system.h"
#include "platform/core/input.h"
#include "platform/core/journal.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/object_store.h"
#include "platform/core/routine.h"
#include "platform/core/trace.h"

namespace zibble {

class Backend;

/// What an engine is made with; read once, by the constructor.
struct EngineConfig {
    std::string asset_root = ZIBBLE_ASSET_DIR;  ///< folder that asset paths are relative to
    std::optional<std::uint64_t> seed;          ///< none: seeded from entropy
    bool editor = false;                        ///< the editor flag, from `--editor`
    std::string preferences_file;               ///< empty: preferences live in memory only
};

/// Owns the scene objects and its systems (EngineSystem), and runs frames. One frame, in order:
///   0. the systems' callbacks that are due (deliver_events);  1. a pending scene switch;
///   2. input moves on one phase (captured for a system's input_capturer), and a first touch
///   that begins goes to a system's press_taker (press_owner);  3. start of components that have
///   not started;  4. fixed steps (fixed_update, then each system's fixed_step);  5. each system's
///   before_update, then update;
///   6. routines whose waits have ended;  7. removal of objects whose destruction fell due.
/// Objects made during a pass join the object list when the pass ends; docs/architecture.md
/// says what a pass allows.
class Engine : public Journal {
  public:
    /// Game time between two fixed steps (fixed_update and the systems' fixed_step).
    static constexpr double kFixedStep = 0.02;
    /// The frame length the app and the tests use unless told otherwise: 60 frames a second.
    static constexpr double kDefaultFrameTime = 1.0 / 60;
    /// After a frame in which anything happened, a system that may_move counts as moving for
    /// this long (the physics' time to sleep), so that what the frame did to it (a piece let
    /// go, a spring switched on) gets the steps to show.
    static constexpr double kPhysicsSettleTime = 0.5;

    /// An engine with no scene loaded, no backend and no trace.
    explicit Engine(EngineConfig config = {});
    /// Ends every routine, then removes every object (last made first), untraced.
    ~Engine();
    /// Not copyable: components, routines and systems hold on to it.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Runs one frame of `dt` seconds of game time. Between frames only, not from a hook.
    void run_frame(double dt);
    /// Game time: the sum of the frame times so far.
    double time() const { return time_; }
    /// Length of the frame being run, in seconds of game time.
    double frame_time() const { return frame_time_; }
    /// Frames run so far; the frame being run, during one.
    std::uint64_t frame() const { return frame_; }
    /// Seconds of game time until something in the game is due: 0 when a frame must run now,
    /// infinity when nothing is due until an outside event (a touch, the back key, focus).
    /// Due are: input, a finger held, a scene switch, a component not started yet, a routine's
    /// wait (`until` is due every frame), a delayed destruction, a system that moves, animating
    /// components and a system's next_due (the platform's ad and analytics callbacks). A
    /// backend may wait this long before the next frame. Call between frames.
    double idle_for() const;

    // Objects.
    /// Makes an empty, active object (under `parent`, or top-level). Findable at once.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    /// Removes the object and its children at the end of the frame in which `delay` seconds
    /// have passed. Until then it takes part as usual. Harmless on removed objects.
    void destroy(SceneObject* object, double delay = 0);
    /// Keeps the object's whole tree (from its root) when another scene is loaded.
    void keep_across_scene_loads(SceneObject& object);
    /// The objects in creation order. During a frame, objects made since the last commit
    /// point are not listed yet (see docs/architecture.md); between frames every object is.
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return store_.listed(); }
    /// Calls fn(Component&) for each component of the listed objects that passes `filter`, in
    /// creation order. A hook called from the walk may make objects (they are not visited) but
    /// may not add components to the objects being walked.
    template <class Fn>
    void for_each_component(ComponentFilter filter, Fn&& fn) const {
        store_.for_each_component(filter, std::forward<Fn>(fn));
    }

    // Finders, by index. Every made object counts, listed or not, woken or not (a creation
    // hook finds objects listed after its own in the file), as long as it takes part: active
    // in the hierarchy (the object and all its parents active) and not removed at the end of
    // this frame (a destruction that has fallen due, such as a destroy with no delay, counts as
    // gone already; one due later does not).
    /// The first such object with this name, in creation order.
    SceneObject* find_active(std::string_view name) const;
    /// The first component of the type whose own switch is on (see Component::enabled_self),
    /// on such an object, in creation order (of the objects, then of their components).
    /// `type_key` is what the store indexes the type by (a registered ComponentType's address,
    /// as find_first_active(engine, type) in platform/scene/registry.h passes it), and
    /// `is_instance` tells a component of the type.
    Component* find_first_active(const void* type_key,
                                 const ObjectStore::InstanceTest& is_instance) const;
    /// The same for a C++ type (a base class finds its subclasses).
    template <class T>
    T* find_first_active() const {
        return dynamic_cast<T*>(store_.first_of(&typeid(T), instance_test<T>(),
                                                [this](const Component& c) { return found(c); }));
    }
    /// Whether an enabled component of type T (on a listed object) passes `test`; found through
    /// the type index, without a walk.
    template <class T, class Test>
    bool any_enabled(Test&& test) const {
        return store_.first_of(&typeid(T), instance_test<T>(), [&test](const Component& c) {
            return c.enabled() && test(static_cast<const T&>(c));
        }) != nullptr;
    }
    /// Components of type T on such objects, whether switched on or not.
    template <class T>
    int count_active() const {
        return store_.count_of(&typeid(T), instance_test<T>(),
                               [this](const Component& c) { return takes_part(c.object()); });
    }

    // Scenes. Switches happen at the start of the next frame.
    /// Asks for a switch to the scene of this name (or build index) of the scene list; an
    /// unknown one is logged and changes nothing.
    void load_scene(std::string_view name);
    /// The same by build index.
    void load_scene(int build_index);
    /// Loads a scene file now (for tools and the harness). Returns an error message or "".
    std::string load_scene_file(const std::string& path);
    /// The build index of the scene loaded last; -1 for a file outside the list.
    int active_scene_index() const { return active_scene_index_; }
    /// A load has been asked for and happens at the start of the next frame.
    bool scene_switch_pending() const { return pending_scene_.has_value(); }
    /// How many scenes have become active so far (a reload of the same scene counts too).
    std::uint64_t scenes_loaded() const { return scenes_loaded_; }
    /// The name of the scene loaded last.
    const std::string& active_scene_name() const { return active_scene_name_; }

    // Subsystems.
    /// This frame's touches and keys; a backend feeds it between frames. Components read theirs
    /// through Component::input(), which keeps to what a modal object leaves them.
    Input& input() { return input_; }
    /// The object a system captured the input for when the frame's input moved on (the first
    /// active Modal, platform/media/ui.h), or null. While there is one, the input is captured.
    const SceneObject* modal() const { return modal_.get(); }
    /// What `component` sees of this frame's input. With no modal object, all of it. With one,
    /// the components on that object, below it and above it (what holds it, such as the
    /// handler that shows it) see the captured input; every other component sees the game's
    /// (no keys, no wheel, and its fingers ending as cancelled; see Input).
    const InputFrame& input_seen_by(const Component& component) const;
    /// The component that took the first touch (index 0) when it began (a system's press_taker:
    /// the widget on top, platform/media/ui.h); it keeps it until another touch begins. Null when
    /// none took it or none is down. With a modal object, only a widget on it or below it takes the
    /// captured first touch.
    const Component* press_owner() const { return press_owner_.get(); }
    /// Hands the first touch to `widget` for the rest of its life (a scroll view taking a drag
    /// that began on one of its buttons). Call from an update pass.
    void take_over_press(Component& widget) { press_owner_ = ComponentRef<Component>(&widget); }
    /// The view onto the world; the main camera component points it each frame.
    Camera& camera() { return camera_; }
    const Camera& camera() const { return camera_; }
    /// The engine's system of type T (registered with ZIBBLE_ENGINE_SYSTEM): the physics
    /// scene, audio, the asset store, the scene library, the services. Refused, in debug
    /// builds, when no such system is registered.
    template <class T>
    T& system() const {
        return static_cast<T&>(system_of(typeid(T)));
    }
    /// Calls fn(EngineSystem&) for every system, in rank order.
    template <class Fn>
    void for_each_system(Fn&& fn) const {
        for (const auto& entry : systems_) fn(*entry.system);
    }
    /// Where sound, links and the sleep timeout go (null: nowhere, as in a bare engine). The
    /// backend must outlive its use; a session sets it for its run and clears it after. Every
    /// system hears of it (backend_changed).
    void set_backend(Backend* backend);
    /// The backend in use; a quiet one (no_backend()) while none is set.
    Backend& backend() const { return *backend_; }

    /// Runs the routine's first step now; it goes on as its waits end and ends with `owner`'s
    /// object (Component::start_routine calls this).
    void start_routine(Component& owner, Routine routine);
    /// Routines started and not yet ended.
    size_t routines_running() const;
    /// Of those, the ones whose object has been removed (one started by a removal hook); the
    /// routine pass ends them unrun. Between frames there should be none.
    size_t routines_on_removed_objects() const;
    /// The app gained or lost focus: every enabled component hears it at once, and a component
    /// that starts later hears it just before its start().
    void report_focus(bool focused);
    /// Whether the app has the input focus, as last reported; true until a report says not.
    bool focused() const { return focused_; }

    /// Writes to standard error and, with a trace attached, a `log` event.
    void log(LogLevel level, std::string_view message) override;
    /// Attaches a trace (null detaches); it must outlive its use.
    void set_trace(Trace* trace) { trace_ = trace; }
    /// The attached trace, or null.
    Trace* trace_sink() const { return trace_; }
    /// Records an event at the current time and frame; nothing without a trace.
    void trace(std::string_view event, const TraceFields& fields) override;

  private:
    friend class SceneObject;
    friend class Component;
    struct RoutineEntry;
    struct PendingScene {
        std::optional<std::string> name;
        std::optional<int> index;
    };

    /// Active in the hierarchy, and neither it nor a parent is removed at the end of the frame.
    bool takes_part(const SceneObject& object) const;
    /// What find_first_active() returns: switched on, on an object that takes part.
    bool found(const Component& component) const {
        return component.enabled_self() && takes_part(component.object());
    }
    template <class T>
    static const ObjectStore::InstanceTest& instance_test() {
        static const ObjectStore::InstanceTest test = [](const Component* c) {
            return dynamic_cast<const T*>(c) != nullptr;
        };
        return test;
    }
    bool destruction_due(const SceneObject& object) const;
    /// Like idle_for(), leaving out the systems that move by themselves.
    double until_due_besides_motion() const;
    bool systems_moving() const;
    /// An object's transform changed: every system hears it (the physics bodies take it).
    void object_moved();
    EngineSystem& system_of(const std::type_info& type) const;
    void switch_scene_if_pending();
    /// Runs the systems' callbacks that are due; each takes the input that is not the game's.
    void deliver_platform_events();
    /// Moves the input on one frame, captured while a modal object is shown.
    void advance_input();
    /// Gives a first touch that begins to the widget on top under it.
    void find_press_owner();
    void start_pending_components();
    void run_fixed_steps(double dt);
    void run_updates();
    void resume_routines();
    void remove_due_objects();
    void remove_now(SceneObject* object);
    void resume(RoutineEntry& entry);
    void end_every_routine();
    /// A component became enabled before it started: it starts in the next start pass.
    void queue_start(Component& component) { start_queue_.emplace_back(&component); }
    bool start_pending() const;
    /// Refuses, in debug builds, a component added where a pass does not allow it.
    void check_attach(const SceneObject& object) const;

    EngineConfig config_;
    Trace* trace_ = nullptr;  // set before the members below, which may log while they are made
    double time_ = 0;
    double frame_time_ = 0;
    double fixed_accumulator_ = 0;
    /// When a system last moved or a frame had something else due (see kPhysicsSettleTime).
    double stirred_at_ = -std::numeric_limits<double>::infinity();
    std::uint64_t frame_ = 0;
    std::uint64_t next_object_id_ = 1;
    bool in_frame_ = false;
    bool focused_ = true;
    ObjectStore store_;
    /// Objects with a destruction asked for, due or not.
    std::vector<ObjectRef> doomed_;
    std::deque<ComponentRef<Component>> start_queue_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    /// Routines started while the routine pass runs; they join after it.
    std::vector<std::unique_ptr<RoutineEntry>> incoming_routines_;
    bool resuming_routines_ = false;
    /// No routine's wait ends before this game time (one may have ended since, with its
    /// object); the routine pass sets it anew.
    double routines_due_at_ = std::numeric_limits<double>::infinity();
    std::optional<PendingScene> pending_scene_;
    int active_scene_index_ = -1;
    std::uint64_t scenes_loaded_ = 0;
    std::string active_scene_name_;
    Input input_;
    ObjectRef modal_;
    ComponentRef<Component> press_owner_;
    Camera camera_;
    Backend* backend_;
    struct SystemEntry {
        const std::type_info* type;
        std::unique_ptr<EngineSystem> system;
    };
    /// In rank order; destroyed last made first, after the last object.
    std::vector<SystemEntry> systems_;
    SceneSource* scene_source_ = nullptr;
};

}  // namespace zibble
