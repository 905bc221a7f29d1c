/*
 * Merges a component's own switch with its object's active state into one enabled state, and hands
 * input and routine requests on to the engine.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"

namespace zibble {

const InputFrame& Component::input() const {
    return engine().input_seen_by(*this);
}

void Component::set_enabled(bool enabled) {
    if (enabled == enabled_self_) return;
    enabled_self_ = enabled;
    refresh_enabled(object_->active_in_hierarchy());
}

void Component::refresh_enabled(bool object_active) {
    // Queued before any hook runs, so components start in the order they woke.
    if (enabled_self_ && object_active && !enabled_now_ && !started_) engine().queue_start(*this);
    // The flag is set before the hook, so a refresh caused inside on_create() cannot run it twice.
    if (object_active && !created_) {
        created_ = true;
        on_create();
    }
    // Read only now, as on_create() may have flipped the switch.
    bool now = enabled_self_ && object_active;
    if (now == enabled_now_) return;
    enabled_now_ = now;
    if (now)
        on_enable();
    else
        on_disable();
}

void Component::start_routine(Routine routine) {
    engine().start_routine(*this, std::move(routine));
}

}  // namespace zibble
