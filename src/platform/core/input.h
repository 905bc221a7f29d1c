#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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

/// Keys the game listens to: Back is Escape or the Android back key; Left, Right, Up and Down
/// are the arrow keys; Tab, Space and Enter move and press the highlight (KeyHighlight).
enum class Key { Back, Left, Right, Up, Down, Tab, Space, Enter };
/// Every key, in the order of the enum.
inline constexpr Key kAllKeys[] = {Key::Back, Key::Left, Key::Right, Key::Up,
                                   Key::Down, Key::Tab,  Key::Space, Key::Enter};

/// What a backend reports between two frames: a finger going down, moving, lifting or being
/// taken away by the system, in canvas pixels.
struct TouchEvent {
    enum class Kind { Down, Move, Up, Cancel } kind = Kind::Down;
    int finger = 0;
    Vec2 position;
};

/// What one part of the game sees of the current frame's input: its touches, the keys that
/// went down and the wheel.
class InputFrame {
  public:
    int touch_count() const { return static_cast<int>(touches_.size()); }
    /// Index 0 is the touch that went down first among those still on the screen.
    const Touch& touch(int index) const { return touches_.at(static_cast<size_t>(index)); }
    /// Whether the key went down in this frame (a key held down counts once).
    bool key_down(Key key) const { return (keys_down_ & bit(key)) != 0; }
    /// Mouse wheel notches turned in this frame: positive away from the user (up), negative
    /// towards the user (down).
    int wheel() const { return wheel_; }
    /// Whether any finger (or the mouse acting as one) is on the screen.
    bool pointer_held() const;

  private:
    friend class Input;
    static unsigned bit(Key key) { return 1u << static_cast<unsigned>(key); }
    std::vector<Touch> touches_;
    unsigned keys_down_ = 0;
    int wheel_ = 0;
};

/// The input state of the current frame. Each finger shows one phase per frame: events that
/// arrive faster than frames wait in a per-finger queue, so no began or ended is ever lost.
///
/// Input can be captured (Engine::modal()): while it is, the fingers that go down, the keys and
/// the wheel go to captured() alone, and the fingers the game held end for it as cancelled.
/// A finger that went down while captured stays captured until it lifts. The InputFrame
/// accessors of Input itself show what the game sees.
class Input : public InputFrame {
  public:
    /// What a capture sees of this frame.
    const InputFrame& captured() const { return captured_; }
    /// Whether a finger is on the screen, or lifted in this frame, in either view.
    bool any_finger() const { return !fingers_.empty(); }
    /// Whether events wait for the next frame (touches, keys or the wheel).
    bool events_pending() const {
        return !pending_.empty() || keys_pending_ != 0 || wheel_pending_ != 0;
    }

    // Called by backends and the harness.
    void push(const TouchEvent& event) { pending_.push_back(event); }
    /// The key goes down; the next frame sees it.
    void press(Key key) { keys_pending_ |= bit(key); }
    void press_back() { press(Key::Back); }
    /// Adds wheel notches (sign as for wheel()) to what the next frame sees.
    void turn_wheel(int notches) { wheel_pending_ += notches; }
    /// Takes fingers away from the game for something shown above it (an ad). `claims` sees
    /// the down of each finger the game does not hold; a claimed finger's events go to `take`
    /// instead of the game until it lifts.
    void divert_fingers(const std::function<bool(const TouchEvent&)>& claims,
                        const std::function<void(const TouchEvent&)>& take);
    /// The fingers the game holds are cancelled for it, and their later events diverted (a page
    /// now covers the game).
    void cancel_game_fingers();
    /// Hands `take` the keys waiting for the next frame instead of the game; the wheel's
    /// notches are dropped.
    void divert_keys(const std::function<void(Key)>& take);
    /// Moves the state on by one frame; with `capture`, this frame's input is captured.
    void advance_frame(bool capture = false);

  private:
    struct Finger {
        Touch touch;
        std::deque<TouchEvent> queue;
        bool captured = false;  // went down while input was captured
    };
    void queue_pending(bool capture);
    static void take_next_event(Finger& finger);
    bool holds(int finger) const;

    std::vector<Finger> fingers_;
    std::deque<TouchEvent> pending_;
    InputFrame captured_;
    std::vector<int> diverted_;  // fingers whose events go past the game until they lift
    unsigned keys_pending_ = 0;
    int wheel_pending_ = 0;
};

}  // namespace zibble
