#include "platform/core/engine.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "platform/media/audio.h"
#include "platform/core/flags.h"
#include "platform/media/graphics.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scenes.h"
#include "platform/services/services.h"

namespace zibble {

struct Engine::RoutineEntry {
    ObjectRef object;
    Routine::Handle handle;
    std::uint64_t suspended_frame = 0;
    double deadline = 0;
};

Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      assets_(config_.asset_root),
      physics_(std::make_unique<PhysicsScene>()),
      audio_(std::make_unique<Audio>(*this)),
      services_(std::make_unique<Services>(*this, config_.seed, config_.editor,
                                           config_.preferences_file)),
      scenes_(std::make_unique<SceneLibrary>(*this)) {
    for (const WatchedFlag& flag : watched_flags()) flag_values_.push_back(*flag.value);
}

Engine::~Engine() {
    trace_ = nullptr;  // shutting down is not part of the game's story
    for (auto& entry : routines_)
        if (entry->handle) entry->handle.destroy();
    routines_.clear();
    // Remove roots last-created first; each removal takes its children along.
    while (!objects_.empty()) remove_now(&objects_.back()->root());
}

void Engine::run_frame(double dt) {
    ++frame_;
    time_ += dt;
    frame_time_ = dt;
    switch_scene_if_pending();
    input_.advance_frame();
    start_pending_components();
    run_fixed_steps(dt);
    run_updates();
    resume_routines();
    remove_due_objects();
    trace_flag_changes();
}

void Engine::trace_flag_changes() {
    const auto& flags = watched_flags();
    flag_values_.resize(flags.size(), false);
    for (size_t i = 0; i < flags.size(); ++i)
        if (*flags[i].value != flag_values_[i]) {
            flag_values_[i] = *flags[i].value;
            trace("flag", {{"name", flags[i].name}, {"value", flag_values_[i]}});
        }
}

template <class Fn>
void Engine::for_each_enabled(Fn&& fn) {
    // Objects and components made during this pass wait for the next frame.
    size_t object_count = objects_.size();
    for (size_t i = 0; i < object_count && i < objects_.size(); ++i) {
        SceneObject& object = *objects_[i];
        size_t component_count = object.components().size();
        for (size_t j = 0; j < component_count; ++j) {
            Component& c = *object.components()[j];
            if (c.enabled() && c.started()) fn(c);
        }
    }
}

void Engine::start_pending_components() {
    // Starting may create objects; those start in this same pass, before their first frame.
    for (bool started_any = true; started_any;) {
        started_any = false;
        for (size_t i = 0; i < objects_.size(); ++i) {
            SceneObject& object = *objects_[i];
            for (size_t j = 0; j < object.components().size(); ++j) {
                Component& c = *object.components()[j];
                if (c.enabled() && !c.started_) {
                    c.started_ = true;
                    c.start();
                    started_any = true;
                }
            }
        }
    }
}

void Engine::run_fixed_steps(double dt) {
    fixed_accumulator_ += dt;
    while (fixed_accumulator_ + 1e-9 >= kFixedStep) {
        fixed_accumulator_ -= kFixedStep;
        for_each_enabled([](Component& c) { c.fixed_update(); });
        physics_->step(static_cast<float>(kFixedStep));
    }
}

void Engine::run_updates() {
    for_each_enabled([](Component& c) { c.update(); });
}

void Engine::start_routine(Component& owner, Routine routine) {
    if (!routine.valid()) return;
    auto entry = std::make_unique<RoutineEntry>();
    entry->object = ObjectRef(&owner.object());
    entry->handle = routine.release();
    RoutineEntry& ref = *entry;
    routines_.push_back(std::move(entry));
    resume(ref);
}

size_t Engine::routines_running() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const auto& e) { return e->handle != nullptr; }));
}

void Engine::resume(RoutineEntry& entry) {
    Routine::Handle handle = entry.handle;
    handle.resume();
    if (handle.done()) {
        handle.destroy();
        entry.handle = {};
        return;
    }
    const Routine::Wait& wait = handle.promise().wait;
    entry.suspended_frame = frame_;
    entry.deadline = wait.kind == Routine::Wait::Kind::Seconds ? time_ + wait.seconds : time_;
}

void Engine::resume_routines() {
    size_t count = routines_.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry& entry = *routines_[i];
        if (!entry.handle || !entry.object || entry.suspended_frame >= frame_) continue;
        const Routine::Wait& wait = entry.handle.promise().wait;
        bool ready = wait.kind == Routine::Wait::Kind::Until ? wait.condition()
                                                             : time_ + 1e-9 >= entry.deadline;
        if (ready) resume(entry);
    }
    std::erase_if(routines_, [](const auto& e) { return !e->handle; });
}

SceneObject& Engine::create_object(std::string name, SceneObject* parent) {
    objects_.push_back(std::make_unique<SceneObject>(*this, next_object_id_++, std::move(name)));
    SceneObject& object = *objects_.back();
    if (parent) object.set_parent(parent);
    return object;
}

void Engine::destroy(SceneObject* object, double delay) {
    if (!object || object->removed_) return;
    object->destroy_due_ = std::min(object->destroy_due_, time_ + std::max(0.0, delay));
}

void Engine::keep_across_scene_loads(SceneObject& object) {
    object.root().survives_ = true;
}

bool Engine::destruction_due(const SceneObject& object) const {
    return object.destroy_due_ <= time_ + 1e-9;
}

bool Engine::takes_part(const SceneObject& object) const {
    if (!object.active_in_hierarchy()) return false;
    for (const SceneObject* o = &object; o; o = o->parent())
        if (destruction_due(*o)) return false;
    return true;
}

SceneObject* Engine::find_active(std::string_view name) const {
    for (const auto& object : objects_)
        if (object->name() == name && takes_part(*object)) return object.get();
    return nullptr;
}

Component* Engine::find_first_active(const ComponentType& type) const {
    for (const auto& object : objects_)
        if (takes_part(*object))
            for (const auto& c : object->components())
                if (c->enabled() && type.is_instance(c.get())) return c.get();
    return nullptr;
}

void Engine::object_moved() {
    physics_->note_object_moved();
}

void Engine::remove_due_objects() {
    std::vector<SceneObject*> due;
    for (const auto& object : objects_)
        if (destruction_due(*object)) due.push_back(object.get());
    std::vector<ObjectRef> refs(due.begin(), due.end());
    for (const ObjectRef& ref : refs)
        if (ref) remove_now(ref.get());  // a parent's removal may have taken it already
}

void Engine::remove_now(SceneObject* object) {
    if (object->removed_) return;
    // Children first, last first, so that the hierarchy unwinds in reverse.
    while (!object->children_.empty()) remove_now(object->children_.back());

    for (auto& entry : routines_)
        if (entry->handle && entry->object.get() == object) {
            entry->handle.destroy();
            entry->handle = {};
        }
    object->removed_ = true;
    object->refresh_enabled_state();  // disables every enabled component
    for (size_t i = 0; i < object->components_.size(); ++i)
        if (object->components_[i]->created_) object->components_[i]->on_destroy();
    if (trace_ && (object->spawned_ || trace_->watches(object->name())))
        trace("destroy", {{"id", object->id()}, {"name", object->name()}});

    object->set_parent(nullptr);
    *object->life_ = nullptr;
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& o) { return o.get() == object; });
    std::unique_ptr<SceneObject> owned = std::move(*it);
    objects_.erase(it);
    owned.reset();
}

SceneObject& Engine::spawn(const ObjectTemplate& source, Vec3 position) {
    SceneObject& copy = SceneLoader::instantiate_template(*this, source, position);
    if (trace_)
        trace("spawn", {{"id", copy.id()},
                        {"name", copy.name()},
                        {"x", trace_number(position.x)},
                        {"y", trace_number(position.y)},
                        {"z", trace_number(position.z)}});
    return copy;
}

void Engine::load_scene(std::string_view name) {
    if (!scenes_->index_of(name)) {
        log(LogLevel::Error, "no scene named \"" + std::string(name) + "\" in the scene list");
        return;
    }
    pending_scene_ = PendingScene{std::string(name), std::nullopt};
}

void Engine::load_scene(int build_index) {
    if (!scenes_->name_at(build_index)) {
        log(LogLevel::Error,
            "no scene at build index " + std::to_string(build_index) + " in the scene list");
        return;
    }
    pending_scene_ = PendingScene{std::nullopt, build_index};
}

void Engine::switch_scene_if_pending() {
    if (!pending_scene_) return;
    PendingScene pending = *std::exchange(pending_scene_, std::nullopt);
    int index = pending.index ? *pending.index : *scenes_->index_of(*pending.name);
    std::string name = *scenes_->name_at(index);
    std::string error;
    const SceneFile* file = scenes_->scene(name, error);
    if (!file) {
        log(LogLevel::Error, error);
        return;
    }
    std::vector<ObjectRef> leaving;
    for (const auto& object : objects_)
        if (!object->parent() && !object->survives_) leaving.emplace_back(object.get());
    for (const ObjectRef& ref : leaving)
        if (ref) remove_now(ref.get());
    active_scene_index_ = index;
    active_scene_name_ = name;
    ++scenes_loaded_;
    if (trace_) trace("scene", {{"name", name}, {"index", index}});
    SceneLoader::instantiate_scene(*this, *file);
}

std::string Engine::load_scene_file(const std::string& path) {
    std::string error;
    std::unique_ptr<SceneFile> file = SceneLoader::read_scene(*this, path, error);
    if (!file) return error;
    active_scene_index_ = scenes_->index_of_file(path).value_or(-1);
    active_scene_name_ = file->name;
    ++scenes_loaded_;
    if (trace_) trace("scene", {{"name", file->name}, {"index", active_scene_index_}});
    SceneLoader::instantiate_scene(*this, *file);
    scenes_->keep(std::move(file));
    return {};
}

void Engine::report_focus(bool focused) {
    for (size_t i = 0; i < objects_.size(); ++i)
        for (size_t j = 0; j < objects_[i]->components().size(); ++j) {
            Component& c = *objects_[i]->components()[j];
            if (c.enabled()) c.on_focus(focused);
        }
}

void Engine::collect_drawing(DrawList& out) const {
    out.items.clear();
    for (const auto& object : objects_)
        if (object->active_in_hierarchy())
            for (const auto& c : object->components())
                if (auto* visual = dynamic_cast<const Visual*>(c.get()); visual && c->enabled())
                    visual->draw(out);
    std::stable_sort(out.items.begin(), out.items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        return a.depth > b.depth;  // farther (larger z) first
    });
}

void Engine::log(LogLevel level, std::string_view message) {
    std::cerr << "[" << log_level_name(level) << "] " << message << '\n';
    if (trace_) trace("log", {{"level", log_level_name(level)}, {"text", message}});
}

void Engine::trace(std::string_view event, const TraceFields& fields) {
    if (trace_) trace_->record(time_, frame_, event, fields);
}

}  // namespace zibble
