#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/core/math.h"

namespace zibble {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

/// One finger on the screen. Positions are in canvas pixels (1920 x 1080, y down).
struct Touch {
    int id = 0;
    Vec2 position;
    TouchPhase phase = TouchPhase::Began;
};

enum class Key { Back };

/// What a backend reports between two frames: a finger going down, moving, lifting or being
/// taken away by the system, in canvas pixels.
struct TouchEvent {
    enum class Kind { Down, Move, Up, Cancel } kind = Kind::Down;
    int finger = 0;
    Vec2 position;
};

/// The input state of the current frame. Each finger shows one phase per frame: events that
/// arrive faster than frames wait in a per-finger queue, so no began or ended is ever lost.
class Input {
  public:
    int touch_count() const { return static_cast<int>(touches_.size()); }
    /// Index 0 is the touch that went down first among those still on the screen.
    const Touch& touch(int index) const { return touches_.at(static_cast<size_t>(index)); }
    bool key_down(Key key) const { return key == Key::Back && back_down_; }
    /// Whether any finger (or the mouse acting as one) is on the screen.
    bool pointer_held() const;
    /// Whether events wait for the next frame (touches or the back key).
    bool events_pending() const { return !pending_.empty() || back_pending_; }

    // Called by backends and the harness.
    void push(const TouchEvent& event) { pending_.push_back(event); }
    void press_back() { back_pending_ = true; }
    /// Moves the state on by one frame.
    void advance_frame();

  private:
    struct Finger {
        Touch touch;
        std::deque<TouchEvent> queue;
    };
    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    std::deque<TouchEvent> pending_;
    bool back_pending_ = false;
    bool back_down_ = false;
};

}  // namespace zibble
