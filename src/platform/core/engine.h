#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/assets.h"
#include "platform/core/camera.h"
#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/trace.h"

namespace zibble {

class Audio;
class PhysicsScene;
class Services;
class SceneLibrary;
class ObjectTemplate;
struct ComponentType;
struct DrawList;

struct EngineConfig {
    std::string asset_root = ZIBBLE_ASSET_DIR;
    std::optional<std::uint64_t> seed;  // none: seeded from entropy
    bool editor = false;
    std::string preferences_file;  // empty: preferences live in memory only
};

/// Owns the scene objects and runs frames. One frame, in order:
///   1. a pending scene switch;  2. input moves on one phase;  3. start of components that
///   have not started;  4. fixed steps (fixed_update, then the physics step);  5. update;
///   6. routines whose waits have ended;  7. removal of objects whose destruction fell due.
class Engine {
  public:
    static constexpr double kFixedStep = 0.02;

    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void run_frame(double dt);
    double time() const { return time_; }
    /// Length of the frame being run, in seconds of game time.
    double frame_time() const { return frame_time_; }
    std::uint64_t frame() const { return frame_; }

    // Objects.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    /// Removes the object and its children at the end of the frame in which `delay` seconds
    /// have passed. Until then it takes part as usual. Harmless on removed objects.
    void destroy(SceneObject* object, double delay = 0);
    void keep_across_scene_loads(SceneObject& object);
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

    // Finders. They look at the objects in creation order and only at those that take part:
    // active in the hierarchy (the object and all its parents active) and not removed at the
    // end of this frame (a destruction that has fallen due, such as a destroy with no delay,
    // counts as gone already; one due later does not).
    /// The first such object with this name.
    SceneObject* find_active(std::string_view name) const;
    /// The first enabled component of the type on such an object.
    Component* find_first_active(const ComponentType& type) const;
    template <class T>
    T* find_first_active() const {
        for (const auto& object : objects_)
            if (takes_part(*object))
                for (const auto& c : object->components())
                    if (auto* typed = dynamic_cast<T*>(c.get()); typed && typed->enabled())
                        return typed;
        return nullptr;
    }
    /// Components of type T on such objects, whether enabled or not.
    template <class T>
    int count_active() const {
        int count = 0;
        for (const auto& object : objects_)
            if (takes_part(*object))
                for (const auto& c : object->components())
                    if (dynamic_cast<T*>(c.get())) ++count;
        return count;
    }
    /// Copies a template as a new top-level object at `position`, unrotated.
    SceneObject& spawn(const ObjectTemplate& source, Vec3 position);

    // Scenes. Switches happen at the start of the next frame.
    SceneLibrary& scenes() { return *scenes_; }
    void load_scene(std::string_view name);
    void load_scene(int build_index);
    /// Loads a scene file now (for tools and the harness). Returns an error message or "".
    std::string load_scene_file(const std::string& path);
    int active_scene_index() const { return active_scene_index_; }
    /// A load has been asked for and happens at the start of the next frame.
    bool scene_switch_pending() const { return pending_scene_.has_value(); }
    /// How many scenes have become active so far (a reload of the same scene counts too).
    std::uint64_t scenes_loaded() const { return scenes_loaded_; }
    const std::string& active_scene_name() const { return active_scene_name_; }

    // Subsystems.
    Input& input() { return input_; }
    Camera& camera() { return camera_; }
    PhysicsScene& physics() { return *physics_; }
    Audio& audio() { return *audio_; }
    Services& services() { return *services_; }
    AssetStore& assets() { return assets_; }

    void start_routine(Component& owner, Routine routine);
    /// Routines started and not yet ended.
    size_t routines_running() const;
    /// The app gained or lost focus.
    void report_focus(bool focused);
    /// Everything visible, in drawing order.
    void collect_drawing(DrawList& out) const;

    void log(LogLevel level, std::string_view message);
    void set_trace(Trace* trace) { trace_ = trace; }
    Trace* trace_sink() const { return trace_; }
    void trace(std::string_view event, const TraceFields& fields);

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
    bool destruction_due(const SceneObject& object) const;
    /// An object's transform changed: the physics bodies take it before they are next asked.
    void object_moved();
    void switch_scene_if_pending();
    void start_pending_components();
    void run_fixed_steps(double dt);
    void run_updates();
    void resume_routines();
    void remove_due_objects();
    void trace_flag_changes();
    void remove_now(SceneObject* object);
    void resume(RoutineEntry& entry);
    template <class Fn>
    void for_each_enabled(Fn&& fn);

    EngineConfig config_;
    AssetStore assets_;
    double time_ = 0;
    double frame_time_ = 0;
    double fixed_accumulator_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t next_object_id_ = 1;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    std::optional<PendingScene> pending_scene_;
    int active_scene_index_ = -1;
    std::uint64_t scenes_loaded_ = 0;
    std::string active_scene_name_;
    Input input_;
    Camera camera_;
    std::unique_ptr<PhysicsScene> physics_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<SceneLibrary> scenes_;
    Trace* trace_ = nullptr;
    std::vector<bool> flag_values_;
};

}  // namespace zibble
