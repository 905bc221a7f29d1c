/*
 * Runs the game frame by frame over a set of registered systems and a store of scene objects.
 * run_frame() fixes the order: platform events, scene switch, input, starts, fixed steps, updates,
 * routines, removals. Requests made by game code, such as destroy() and load_scene(), are only
 * noted and carried out at their own place in that order, so a running hook does not lose the
 * objects around it. Routines live in two lists, so that one may start another while the first
 * list is being walked. The due times kept along the way also tell a backend how long it may
 * sleep.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "platform/core/backend.h"
#include "platform/core/debug_check.h"
#include "platform/core/input.h"

namespace zibble {

namespace {
/// Game times this close count as the same moment, so that summed frame times that should
/// reach a deadline exactly do.
constexpr double kTimeTolerance = 1e-9;

/// Runs `end` when it goes out of scope, so that a hook that throws leaves no pass half open.
template <class End>
class ScopeEnd {
  public:
    explicit ScopeEnd(End end) : end_(std::move(end)) {}
    // A destructor is noexcept by default, so `end_` must not throw: that would terminate the
    // program.
    ~ScopeEnd() { end_(); }
    ScopeEnd(const ScopeEnd&) = delete;
    ScopeEnd& operator=(const ScopeEnd&) = delete;

  private:
    End end_;
};
}  // namespace

// A started routine and the object it runs for. The entry owns the coroutine: whoever destroys it
// must also null the handle, which marks the entry as finished until a sweep drops it.
struct Engine::RoutineEntry {
    ObjectRef object;
    Routine::Handle handle;
    // The frame in which the routine last paused; it is not resumed again in that same frame.
    std::uint64_t suspended_frame = 0;
    // The game time from which it may go on; for a condition, the time it began to wait.
    double deadline = 0;
};

namespace {
std::vector<EngineSystemType>& system_types() {
    // A static inside the function is built on first use, so registrations that run during static
    // initialisation find it ready whatever the order of the source files.
    static std::vector<EngineSystemType> types;
    return types;
}
}  // namespace

bool register_engine_system(EngineSystemType type) {
    system_types().push_back(std::move(type));
    return true;
}

std::vector<const EngineSystemType*> engine_system_types() {
    std::vector<const EngineSystemType*> types;
    for (const EngineSystemType& type : system_types()) types.push_back(&type);
    // Stable, so systems of equal rank keep the order in which they registered.
    std::stable_sort(types.begin(), types.end(),
                     [](const auto* a, const auto* b) { return a->rank < b->rank; });
    return types;
}

Engine::Engine(EngineConfig config) : config_(std::move(config)), backend_(&no_backend()) {
    // One after the other, so that a system's maker finds those of lower rank.
    for (const EngineSystemType* type : engine_system_types()) {
        systems_.push_back({type->type, type->make(*this, config_)});
        if (auto* source = dynamic_cast<SceneSource*>(systems_.back().system.get()))
            scene_source_ = source;
    }
    // Nothing safe to go on with: every scene operation needs it.
    if (!scene_source_) stop_refused("no engine system reads scenes: link the scene library");
}

EngineSystem& Engine::system_of(const std::type_info& type) const {
    // Matches the exact type a system was registered under; asking by a base class finds nothing
    // and stops the program.
    for (const SystemEntry& entry : systems_)
        if (*entry.type == type) return *entry.system;
    stop_refused(std::string("no engine system of type ") + type.name() +
                 " is registered: register it with ZIBBLE_ENGINE_SYSTEM");
}

Engine::~Engine() {
    trace_ = nullptr;  // shutting down is not part of the game's story
    end_every_routine();
    // Remove roots last-created first; each removal takes its children along, and objects that
    // removal hooks make go as well.
    store_.hold_new_objects(false);
    // Repeats until a whole pass finds nothing left to remove, because a removal hook may make new
    // objects, which the next commit() brings into the list.
    for (bool removed_any = true; removed_any;) {
        store_.commit();
        removed_any = false;
        const auto& objects = store_.listed();
        // The test comes before the decrement, so with three objects `i` takes the values 2, 1, 0
        // and an empty list is skipped.
        for (size_t i = objects.size(); i-- > 0;)
            if (!objects[i]->removed()) {
                remove_now(&objects[i]->root());
                removed_any = true;
            }
    }
    end_every_routine();  // any that a removal hook started
    store_.drop_removed();
    // The shutdown moment: the systems go last made first, once nothing uses them.
    while (!systems_.empty()) systems_.pop_back();
}

void Engine::end_every_routine() {
    // Both lists, as a routine started while others were being resumed may still sit in the
    // incoming one.
    for (auto* list : {&routines_, &incoming_routines_}) {
        for (auto& entry : *list)
            if (entry->handle) entry->handle.destroy();
        list->clear();
    }
}

void Engine::run_frame(double dt) {
    if (ZIBBLE_REFUSED(in_frame_,
                       "run_frame() was called from inside a frame: let this frame "
                       "finish; a routine that waits with co_await seconds(0) goes "
                       "on in the next one"))
        return;
    in_frame_ = true;
    store_.hold_new_objects(true);
    ScopeEnd frame_ends([this] {
        store_.hold_new_objects(false);
        in_frame_ = false;
    });
    ++frame_;
    time_ += dt;
    frame_time_ = dt;
    // Anything due this frame counts as a stir, which gives the systems a fresh kPhysicsSettleTime
    // in which systems_moving() believes them. It must follow the time step, since due times are
    // compared with the new time_.
    if (until_due_besides_motion() <= 0) stirred_at_ = time_;
    store_.commit();
    deliver_platform_events();
    // Before input and starts, so that components enabled by the new scene start within this same
    // frame.
    switch_scene_if_pending();
    advance_input();
    find_press_owner();
    start_pending_components();
    run_fixed_steps(dt);
    run_updates();
    resume_routines();
    // Last, so an object destroyed during this frame stays valid for every hook and routine that
    // still runs in it.
    remove_due_objects();
}

void Engine::deliver_platform_events() {
    // Before any pass, so that no component sees an ad or analytics callback mid-frame.
    for (const SystemEntry& entry : systems_) entry.system->deliver_events(time_, input_);
    store_.commit();
}

void Engine::advance_input() {
    SceneObject* modal = nullptr;
    // The first system in rank order that names a modal object wins; the rest are not asked.
    for (const SystemEntry& entry : systems_)
        if (!modal) modal = entry.system->input_capturer();
    modal_ = ObjectRef(modal);
    input_.advance_frame(modal != nullptr);
}

namespace {

// An object counts as within itself.
bool within(const SceneObject& object, const SceneObject& tree) {
    for (const SceneObject* o = &object; o; o = o->parent())
        if (o == &tree) return true;
    return false;
}

}  // namespace

const InputFrame& Engine::input_seen_by(const Component& component) const {
    const SceneObject* modal = modal_.get();
    if (!modal) return input_;
    const SceneObject& object = component.object();
    // Both directions count: the modal object's descendants and its ancestors see the captured
    // input, while a sibling branch gets the ordinary frame.
    bool in_line = within(object, *modal) || within(*modal, object);
    return in_line ? input_.captured() : input_;
}

// Settles who owns a press only in the frame where the first touch begins. While that touch moves
// or rests the owner stays as it is, and a frame without touches clears it.
void Engine::find_press_owner() {
    const InputFrame& seen = modal_ ? input_.captured() : input_;
    if (seen.touch_count() == 0)
        press_owner_ = {};
    else if (seen.touch(0).phase == TouchPhase::Began) {
        Component* taker = nullptr;
        for (const SystemEntry& entry : systems_)
            if (!taker) taker = entry.system->press_taker(seen.touch(0).position, modal_.get());
        press_owner_ = ComponentRef<Component>(taker);
    }
}

void Engine::start_pending_components() {
    // In the order the components became enabled. One that becomes enabled meanwhile, on an
    // object that a start() makes, starts in this same pass, before its first frame.
    while (!start_queue_.empty()) {
        // Popped before start() runs, because start() may add to the queue. The reference is null
        // when the component has gone in the meantime.
        Component* c = start_queue_.front().get();
        start_queue_.pop_front();
        // One that was disabled again is simply dropped here; refresh_enabled() queues it anew
        // when it is next enabled. The started_ test covers a component queued twice.
        if (!c || !c->enabled() || c->started_) continue;
        c->started_ = true;
        // A component made after the last focus change has not heard how things stand.
        if (!std::exchange(c->heard_focus_, true)) c->on_focus(focused_);
        c->start();
    }
    store_.commit();
}

bool Engine::start_pending() const {
    return std::any_of(start_queue_.begin(), start_queue_.end(), [](const auto& ref) {
        const Component* c = ref.get();
        return c && c->enabled() && !c->started();
    });
}

// Cuts the frame time into equal steps and carries the rest over. If the step were 0.02, a dt of
// 0.05 would run two steps and leave 0.01 for the next frame; a short frame may run none.
void Engine::run_fixed_steps(double dt) {
    fixed_accumulator_ += dt;
    while (fixed_accumulator_ + kTimeTolerance >= kFixedStep) {
        fixed_accumulator_ -= kFixedStep;
        store_.for_each_component(ComponentFilter::Started, [](Component& c) { c.fixed_update(); });
        store_.commit();
        bool moving = false;
        // The call stands left of the `||`, so every system is stepped even after one has reported
        // movement.
        for (const SystemEntry& entry : systems_)
            moving = entry.system->fixed_step(kFixedStep) || moving;
        if (moving) stirred_at_ = time_;
    }
}

void Engine::run_updates() {
    // A key's choice (the highlight) comes before the components see the frame.
    for (const SystemEntry& entry : systems_) entry.system->before_update();
    store_.commit();
    store_.for_each_component(ComponentFilter::Started, [](Component& c) { c.update(); });
    store_.commit();
}

// Zero means run the next frame at once; infinity means nothing is due until an event comes.
double Engine::idle_for() const {
    if (systems_moving()) return 0;
    return until_due_besides_motion();
}

// Tells the seconds until something falls due, leaving movement in the systems aside. The quick
// tests come first and the walk over all enabled components last, since it is needed only when
// nothing else is due.
double Engine::until_due_besides_motion() const {
    if (pending_scene_ || input_.events_pending() || input_.any_finger() || start_pending())
        return 0;
    // An absolute game time up to the subtraction below, a span after it. At time 10, a routine
    // due at 12.5 and a system due at 11 give 1 second; an object to be removed at 10.4 cuts that
    // to 0.4.
    double due = routines_due_at_;
    for (const SystemEntry& entry : systems_) due = std::min(due, entry.system->next_due());
    due -= time_;
    if (due <= kTimeTolerance) return 0;
    for (const ObjectRef& object : doomed_)
        if (object) due = std::min(due, object->destroy_due_ - time_);
    if (due <= kTimeTolerance) return 0;
    bool animating = false;
    store_.for_each_component(ComponentFilter::Enabled,
                              [&](Component& c) { animating = animating || c.animating(); });
    return animating ? 0 : due;
}

// Past the settle time a system's may_move() no longer counts, so it cannot keep the engine awake
// by itself; a fixed step that reports movement, or anything falling due, opens the time again.
bool Engine::systems_moving() const {
    if (time_ >= stirred_at_ + kPhysicsSettleTime) return false;
    return std::any_of(systems_.begin(), systems_.end(),
                       [](const SystemEntry& entry) { return entry.system->may_move(); });
}

void Engine::start_routine(Component& owner, Routine routine) {
    if (!routine.valid()) return;
    auto entry = std::make_unique<RoutineEntry>();
    entry->object = ObjectRef(&owner.object());
    // From here the entry, not the Routine, must destroy the coroutine.
    entry->handle = routine.release();
    // Refers to the entry on the heap, so it stays valid if the list grows when the first step
    // starts further routines.
    RoutineEntry& ref = *entry;
    (resuming_routines_ ? incoming_routines_ : routines_).push_back(std::move(entry));
    resume(ref);
}

size_t Engine::routines_running() const {
    size_t count = 0;
    for (const auto* list : {&routines_, &incoming_routines_})
        for (const auto& entry : *list) count += entry->handle != nullptr;
    return count;
}

// Counts coroutines still held for an object that is gone or marked as removed.
size_t Engine::routines_on_removed_objects() const {
    size_t count = 0;
    for (const auto* list : {&routines_, &incoming_routines_})
        for (const auto& entry : *list)
            count += entry->handle && (!entry->object || entry->object->removed());
    return count;
}

// Runs the routine up to its next wait. If it finishes, the coroutine is destroyed here and the
// emptied entry stays in its list, because the caller may be walking that list.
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
    // A condition is tested every frame: due from now on.
    entry.deadline = wait.kind == Routine::Wait::Kind::Seconds ? time_ + wait.seconds : time_;
    // Can only bring the time forward; resume_routines() works it out afresh each frame.
    routines_due_at_ = std::min(routines_due_at_, entry.deadline);
}

void Engine::resume_routines() {
    double next_due = std::numeric_limits<double>::infinity();
    // While this is set, start_routine() puts new entries in incoming_routines_: growing routines_
    // would invalidate the loop below.
    resuming_routines_ = true;
    ScopeEnd resumed([this] { resuming_routines_ = false; });
    for (auto& entry : routines_) {
        if (!entry->handle) continue;
        if (!entry->object) {  // started on an object while it was being removed
            entry->handle.destroy();
            entry->handle = {};
            continue;
        }
        // Each routine takes at most one step here per frame. One that paused with seconds(0) in
        // frame 7 fails this test in frame 7 and goes on in frame 8.
        if (entry->suspended_frame < frame_) {
            const Routine::Wait& wait = entry->handle.promise().wait;
            bool ready = wait.kind == Routine::Wait::Kind::Until
                             ? wait.condition()
                             : time_ + kTimeTolerance >= entry->deadline;
            if (ready) resume(*entry);
        }
        // Read after the possible resume, so it is the deadline of the new wait that counts.
        if (entry->handle) next_due = std::min(next_due, entry->deadline);
    }
    std::erase_if(routines_, [](const auto& e) { return !e->handle; });
    // Routines started during the loop have already run their first step; they join the main list
    // now and are looked at from the next frame on.
    for (auto& entry : incoming_routines_) {
        if (entry->handle) next_due = std::min(next_due, entry->deadline);
        routines_.push_back(std::move(entry));
    }
    incoming_routines_.clear();
    routines_due_at_ = next_due;
    store_.commit();
}

// Ids rise with each object made, and remove_due_objects() relies on that for its order. In a
// release build a parent that is being removed is ignored and the object becomes top-level.
SceneObject& Engine::create_object(std::string name, SceneObject* parent) {
    if (ZIBBLE_REFUSED(parent && parent->removed(),
                       "cannot make \"" + name + "\" a child of \"" + parent->name() +
                           "\", which is being removed: make it a top-level object or give it "
                           "another parent"))
        parent = nullptr;
    SceneObject& object =
        store_.add(std::make_unique<SceneObject>(*this, next_object_id_++, std::move(name)));
    if (parent) object.set_parent(parent);
    return object;
}

void Engine::destroy(SceneObject* object, double delay) {
    if (!object || object->removed_) return;
    const bool asked_before = std::isfinite(object->destroy_due_);
    // The earliest request wins and a negative delay counts as zero. At time 10, delays of 3 and
    // then 1 give 11, and a later delay of 5 leaves it at 11.
    object->destroy_due_ = std::min(object->destroy_due_, time_ + std::max(0.0, delay));
    // A finite due time shows the object is already listed, so repeated calls add no second entry.
    if (!asked_before) doomed_.emplace_back(object);
}

// States two rules for adding a component: the object must not be under removal, and during a
// component walk it must be one the store still has queued.
void Engine::check_attach(const SceneObject& object) const {
    ZIBBLE_REFUSED(object.removed(), "cannot add a component to \"" + object.name() +
                                         "\", which is being removed: put it on another object");
    ZIBBLE_REFUSED(store_.walking() && !store_.queued(object),
                   "a component was added to \"" + object.name() +
                       "\" while the engine walks the components (fixed_update, update, "
                       "on_focus or drawing): add it in start() or from a routine, or put it "
                       "on a new object");
}

void Engine::keep_across_scene_loads(SceneObject& object) {
    // The mark goes on the root because a scene switch looks only at roots, so the whole tree
    // around the object is kept.
    object.root().survives_ = true;
}

bool Engine::destruction_due(const SceneObject& object) const {
    return object.destroy_due_ <= time_ + kTimeTolerance;
}

// An object whose own or whose ancestor's removal is due no longer takes part, even though it
// exists until the end of the frame: a parent takes its children along.
bool Engine::takes_part(const SceneObject& object) const {
    if (!object.active_in_hierarchy()) return false;
    for (const SceneObject* o = &object; o; o = o->parent())
        if (destruction_due(*o)) return false;
    return true;
}

SceneObject* Engine::find_active(std::string_view name) const {
    return store_.first_named(name, [this](const SceneObject& o) { return takes_part(o); });
}

Component* Engine::find_first_active(const void* type_key,
                                     const ObjectStore::InstanceTest& is_instance) const {
    return store_.first_of(type_key, is_instance, [this](const Component& c) { return found(c); });
}

void Engine::object_moved() {
    for (const SystemEntry& entry : systems_) entry.system->object_moved();
}

void Engine::remove_due_objects() {
    store_.commit();
    // Collected first, as the hooks run by a removal may call destroy() and so change doomed_
    // during a loop over it.
    std::vector<ObjectRef> due;
    for (const ObjectRef& object : doomed_)
        if (object && destruction_due(*object)) due.push_back(object);
    if (!due.empty()) {
        std::sort(due.begin(), due.end(), [](const ObjectRef& a, const ObjectRef& b) {
            return a->id() < b->id();  // in creation order
        });
        for (const ObjectRef& ref : due)
            if (ref) remove_now(ref.get());  // a parent's removal may have taken it already
        store_.drop_removed();
    }
    // Drops the references emptied by removal; objects due later, or doomed by a hook just now,
    // stay for a later frame.
    std::erase_if(doomed_, [](const ObjectRef& object) { return !object; });
    store_.commit();
}

void Engine::remove_now(SceneObject* object) {
    if (object->removed_) return;
    // Children first, last first, so that the hierarchy unwinds in reverse.
    while (!object->children_.empty()) remove_now(object->children_.back());

    // Routines end before any hook of this object runs, as on_destroy() promises. Entries are only
    // emptied, not erased; the sweep in resume_routines() drops them.
    for (auto* list : {&routines_, &incoming_routines_})
        for (auto& entry : *list)
            if (entry->handle && entry->object.get() == object) {
                entry->handle.destroy();
                entry->handle = {};
            }
    // Set before the hooks, so that a destroy() or a second removal of this object from inside
    // them returns at once.
    object->removed_ = true;
    object->refresh_enabled_state();  // disables every enabled component
    // Only components that had their on_create() get on_destroy(); those of an object that was
    // never active get neither.
    for (size_t i = 0; i < object->components_.size(); ++i)
        if (object->components_[i]->created_) object->components_[i]->on_destroy();
    if (trace_ && (object->spawned_ || trace_->watches(object->name())))
        trace("destroy", {{"id", object->id()}, {"name", object->name()}});

    // After the hooks, which can therefore still reach the parent and resolve references to this
    // object.
    object->set_parent(nullptr);
    *object->life_ = nullptr;  // it leaves the indexes and is freed when the pass ends
}

void Engine::load_scene(std::string_view name) {
    if (!scene_source_->scene_index(name)) {
        log(LogLevel::Error, "no scene named \"" + std::string(name) + "\" in the scene list");
        return;
    }
    // Only noted here; a later valid request before the switch replaces it, while an unknown name
    // leaves an earlier one standing.
    pending_scene_ = PendingScene{std::string(name), std::nullopt};
}

void Engine::load_scene(int build_index) {
    if (!scene_source_->scene_name(build_index)) {
        log(LogLevel::Error,
            "no scene at build index " + std::to_string(build_index) + " in the scene list");
        return;
    }
    pending_scene_ = PendingScene{std::nullopt, build_index};
}

void Engine::switch_scene_if_pending() {
    if (!pending_scene_) return;
    // The request is cleared before any hook runs, so one made by a removal hook during the switch
    // is kept for the next frame.
    PendingScene pending = *std::exchange(pending_scene_, std::nullopt);
    int index = pending.index ? *pending.index : *scene_source_->scene_index(*pending.name);
    std::string name = *scene_source_->scene_name(index);
    std::string error;
    // Prepared before anything is removed: if that fails, the current scene goes on untouched.
    if (!scene_source_->prepare_listed(name, error)) {
        log(LogLevel::Error, error);
        return;
    }
    // References rather than pointers, since one root's removal hooks may affect another root on
    // the list.
    std::vector<ObjectRef> leaving;
    for (const auto& object : store_.listed())
        if (!object->parent() && !object->survives_) leaving.emplace_back(object.get());
    for (const ObjectRef& ref : leaving)
        if (ref) remove_now(ref.get());
    store_.drop_removed();
    // After the removal hooks, so that what they started (their sounds) goes with the scene.
    for (const SystemEntry& entry : systems_) entry.system->scene_left(active_scene_name_);
    active_scene_index_ = index;
    active_scene_name_ = name;
    ++scenes_loaded_;
    if (trace_) trace("scene", {{"name", name}, {"index", index}});
    scene_source_->build_prepared(*this);
    store_.commit();
}

// Returns an empty string on success, otherwise the reason. It builds at once and, unlike a scene
// switch, removes no objects first.
std::string Engine::load_scene_file(const std::string& path) {
    if (ZIBBLE_REFUSED(in_frame_ || store_.walking(),
                       "load_scene_file() loads at once, so only between frames: from the "
                       "game, call load_scene(), which switches at the start of the next frame"))
        return path + ": not loaded: load_scene_file() is for between frames";
    std::string error;
    std::string name;
    int index = -1;
    if (!scene_source_->prepare_file(path, name, index, error)) return error;
    active_scene_index_ = index;
    active_scene_name_ = name;
    ++scenes_loaded_;
    if (trace_) trace("scene", {{"name", name}, {"index", active_scene_index_}});
    scene_source_->build_prepared(*this);
    return {};
}

void Engine::set_backend(Backend* backend) {
    // Null stands for the shared backend that drops everything, so backend_ always points to
    // something.
    backend_ = backend ? backend : &no_backend();
    for (const SystemEntry& entry : systems_) entry.system->backend_changed(*backend_);
}

void Engine::report_focus(bool focused) {
    focused_ = focused;
    store_.for_each_component(ComponentFilter::Enabled, [focused](Component& c) {
        // Noted so that start_pending_components() does not tell a component its first focus
        // twice.
        c.heard_focus_ = true;
        c.on_focus(focused);
    });
    // Inside a frame or a walk the commit is left to the frame's own steps.
    if (!in_frame_ && !store_.walking()) store_.commit();
}

void Engine::log(LogLevel level, std::string_view message) {
    // Goes to standard error even when no trace is attached.
    std::cerr << "[" << log_level_name(level) << "] " << message << '\n';
    if (trace_) trace("log", {{"level", log_level_name(level)}, {"text", message}});
}

void Engine::trace(std::string_view event, const TraceFields& fields) {
    if (trace_) trace_->record(time_, frame_, event, fields);
}

}  // namespace zibble
