/*
 * Keeps one entry for each finger that is down, from a down on the canvas until its up or
 * cancel_all. Moves and ups find their entry by device id and yield nothing without one. The
 * stored last point serves cancel_all, which is given no positions.
 */
#include "platform/sdl/finger_tracker.h"

#include <algorithm>

#include "platform/sdl/letterbox.h"

namespace zibble::sdl {

FingerTracker::Finger* FingerTracker::find(std::int64_t device_finger) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(),
                           [&](const Finger& f) { return f.device_finger == device_finger; });
    // The pointer goes into the vector, so it holds only until an entry is added or erased.
    return it == fingers_.end() ? nullptr : &*it;
}

int FingerTracker::first_free_number() const {
    // Lowest number not in use: with 0 and 2 down it gives 1, so lifted fingers' numbers come
    // round again.
    for (int number = 0;; ++number)
        if (std::none_of(fingers_.begin(), fingers_.end(),
                         [&](const Finger& f) { return f.number == number; }))
            return number;
}

std::optional<TouchEvent> FingerTracker::down(std::int64_t device_finger, Vec2 canvas) {
    if (!Letterbox::inside_canvas(canvas)) return std::nullopt;
    // A second down without an up means the up got lost; reuse the same number.
    if (Finger* known = find(device_finger)) {
        known->last = canvas;
        return TouchEvent{TouchEvent::Kind::Down, known->number, canvas};
    }
    fingers_.push_back({device_finger, first_free_number(), canvas});
    return TouchEvent{TouchEvent::Kind::Down, fingers_.back().number, canvas};
}

std::optional<TouchEvent> FingerTracker::move(std::int64_t device_finger, Vec2 canvas) {
    Finger* finger = find(device_finger);
    if (!finger) return std::nullopt;
    // Clamped before it is stored, so a later cancel also lies on the canvas.
    finger->last = Letterbox::clamp_to_canvas(canvas);
    return TouchEvent{TouchEvent::Kind::Move, finger->number, finger->last};
}

std::optional<TouchEvent> FingerTracker::up(std::int64_t device_finger, Vec2 canvas) {
    Finger* finger = find(device_finger);
    if (!finger) return std::nullopt;
    // Built before the erase, which leaves `finger` dangling.
    TouchEvent event{TouchEvent::Kind::Up, finger->number, Letterbox::clamp_to_canvas(canvas)};
    std::erase_if(fingers_, [&](const Finger& f) { return f.device_finger == device_finger; });
    return event;
}

std::vector<TouchEvent> FingerTracker::cancel_all() {
    std::vector<TouchEvent> events;
    for (const Finger& f : fingers_) events.push_back({TouchEvent::Kind::Cancel, f.number, f.last});
    fingers_.clear();
    return events;
}

}  // namespace zibble::sdl
