/*
 * Turns the events that arrive between frames into one phase per finger per frame, split between
 * the game's view and the captured one. Pushed events gather in pending_; the divert functions can
 * take some out, and advance_frame then sorts the rest into per-finger queues and plays one event
 * from each. A diversion therefore has to run before advance_frame to affect the coming frame.
 */
#include "platform/core/input.h"

#include <algorithm>
#include <utility>

namespace zibble {

bool InputFrame::pointer_held() const {
    return std::any_of(touches_.begin(), touches_.end(), [](const Touch& t) {
        return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Cancelled;
    });
}

// A lifted finger stays in fingers_ until the next advance_frame, so its phase is checked too. One
// that shows Ended but has events queued still counts as held.
bool Input::holds(int finger) const {
    return std::any_of(fingers_.begin(), fingers_.end(), [finger](const Finger& f) {
        bool lifted = f.queue.empty() && (f.touch.phase == TouchPhase::Ended ||
                                          f.touch.phase == TouchPhase::Cancelled);
        return f.touch.id == finger && !lifted;
    });
}

void Input::divert_fingers(const std::function<bool(const TouchEvent&)>& claims,
                           const std::function<void(const TouchEvent&)>& take) {
    std::erase_if(pending_, [&](const TouchEvent& event) {
        auto diverted = std::find(diverted_.begin(), diverted_.end(), event.finger);
        if (diverted == diverted_.end()) {
            if (event.kind != TouchEvent::Kind::Down || holds(event.finger) || !claims(event))
                return false;
            // The new entry's iterator lets a claimed Down go on through the code for fingers
            // already diverted.
            diverted = diverted_.insert(diverted_.end(), event.finger);
        }
        if (event.kind == TouchEvent::Kind::Up || event.kind == TouchEvent::Kind::Cancel)
            diverted_.erase(diverted);
        take(event);
        return true;
    });
}

void Input::cancel_game_fingers() {
    for (Finger& finger : fingers_) {
        if (!holds(finger.touch.id)) continue;
        // Queued moves and lifts give way to one Cancel at the position last shown, so the next
        // advance_frame reports Cancelled.
        finger.queue.assign(1, {TouchEvent::Kind::Cancel, finger.touch.id, finger.touch.position});
        if (std::find(diverted_.begin(), diverted_.end(), finger.touch.id) == diverted_.end())
            diverted_.push_back(finger.touch.id);
    }
}

void Input::divert_keys(const std::function<void(Key)>& take) {
    for (Key key : kAllKeys)
        if (keys_pending_ & bit(key)) take(key);
    keys_pending_ = 0;
    wheel_pending_ = 0;
}

void Input::advance_frame(bool capture) {
    InputFrame& keyed = capture ? static_cast<InputFrame&>(captured_) : *this;
    InputFrame& unkeyed = capture ? *this : static_cast<InputFrame&>(captured_);
    keyed.keys_down_ = std::exchange(keys_pending_, 0u);
    keyed.wheel_ = std::exchange(wheel_pending_, 0);
    unkeyed.keys_down_ = 0;
    unkeyed.wheel_ = 0;

    // Fingers that lifted last frame are gone now.
    std::erase_if(fingers_, [](const Finger& f) {
        // This must come before queue_pending: a Down with the same id then makes a new entry with
        // this frame's capture flag, instead of joining the lifted one.
        return f.queue.empty() &&
               (f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Cancelled);
    });
    queue_pending(capture);

    touches_.clear();
    captured_.touches_.clear();
    for (Finger& finger : fingers_) {
        // A Down queued just above is played in the same call, so a Down and an Up from one gap
        // show as Began now and Ended in the next frame.
        take_next_event(finger);
        if (capture && !finger.captured) {
            // The game loses the fingers it held: each ends for it, once, as taken away by
            // the system, and what that finger does later reaches nobody.
            finger.touch.phase = TouchPhase::Cancelled;
            // With its queue empty, the next advance_frame removes the finger, and its later moves
            // find no entry in queue_pending.
            finger.queue.clear();
        }
        (finger.captured ? captured_.touches_ : touches_).push_back(finger.touch);
    }
}

void Input::queue_pending(bool capture) {
    for (const TouchEvent& event : pending_) {
        auto it = std::find_if(fingers_.begin(), fingers_.end(),
                               [&](const Finger& f) { return f.touch.id == event.finger; });
        if (it == fingers_.end()) {
            if (event.kind != TouchEvent::Kind::Down) continue;  // nothing to move or lift
            fingers_.push_back({{event.finger, event.position, TouchPhase::Began}, {}, capture});
            it = std::prev(fingers_.end());
        }
        it->queue.push_back(event);
    }
    pending_.clear();
}

void Input::take_next_event(Finger& finger) {
    Touch& t = finger.touch;
    if (finger.queue.empty()) {
        t.phase = TouchPhase::Stationary;
        return;
    }
    TouchEvent event = finger.queue.front();
    finger.queue.pop_front();
    switch (event.kind) {
        case TouchEvent::Kind::Down:
            t.phase = TouchPhase::Began;
            break;
        case TouchEvent::Kind::Move:
            // The comparison needs the old position, which is replaced only after the switch.
            t.phase = event.position == t.position ? TouchPhase::Stationary : TouchPhase::Moved;
            break;
        case TouchEvent::Kind::Up:
            t.phase = TouchPhase::Ended;
            break;
        case TouchEvent::Kind::Cancel:
            t.phase = TouchPhase::Cancelled;
            break;
    }
    t.position = event.position;
}

}  // namespace zibble
