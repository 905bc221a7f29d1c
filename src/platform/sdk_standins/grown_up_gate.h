#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/core/math.h"

namespace zibble {

struct DrawList;
struct TouchEvent;

/// A rectangle of the gate's page, in canvas pixels.
struct GateBox {
    float left = 0, top = 0, width = 0, height = 0;
    bool contains(Vec2 p) const {
        return p.x >= left && p.x <= left + width && p.y >= top && p.y <= top + height;
    }
    Vec2 center() const { return {left + width / 2, top + height / 2}; }
};

/// The page a grown-up passes before a link takes the player out of the game: hold its button
/// for kHoldSeconds, or tap the three numbers it spells out as words, in order. A small child
/// who taps about gets neither; "Back" (or the back key) closes it. It runs on the clock it is
/// given and knows nothing of windows: the window backend shows it, hands it the fingers that
/// go down on it, and opens the link once it is passed.
class GrownUpGate {
  public:
    static constexpr double kHoldSeconds = 3;
    using Numbers = std::array<int, 3>;  // each 1 to 9

    /// Shows the gate for `url`; a gate already showing gives way to it.
    void open(std::string url, Numbers numbers);
    bool showing() const { return url_.has_value(); }
    /// The link waiting behind the gate, empty when none.
    std::string waiting() const { return url_.value_or(""); }
    Numbers numbers() const { return numbers_; }
    /// Closes the gate; nothing opens.
    void back();
    /// A touch on the page (canvas pixels).
    void touch(const TouchEvent& event);
    /// Game time goes on by `seconds`: a button held long enough lets the grown-up through.
    void advance(double seconds);
    /// The link whose gate was passed since the last call, once.
    std::optional<std::string> take_passed();
    /// Whether a finger holds the button now (the gate's time matters then).
    bool holding() const { return hold_finger_ >= 0; }
    /// How far the hold has come, 0 to 1.
    double hold_progress() const;
    /// How many of the numbers have been tapped in order.
    int numbers_tapped() const { return tapped_; }
    /// Adds the page to `out`, above everything.
    void draw(DrawList& out) const;

    /// The page's buttons, for the window and the tests.
    static GateBox hold_button();
    static GateBox number_button(int number);
    static GateBox back_button();
    /// "one" to "nine".
    static const char* number_word(int number);

  private:
    void pass();
    void reset_fingers();

    std::optional<std::string> url_;
    std::optional<std::string> passed_;
    Numbers numbers_{1, 2, 3};
    int tapped_ = 0;
    int hold_finger_ = -1;  // the finger holding the button, while it stays on it
    double held_for_ = 0;
    int tap_finger_ = -1;  // the finger that went down on a number or on Back
    int tap_target_ = 0;   // 1..9 a number, 0 Back
};

/// A line of text the window shows over the game for a few seconds (a link that would not
/// open).
class ShortNotice {
  public:
    static constexpr double kSeconds = 5;
    void show(std::string text) {
        text_ = std::move(text);
        left_ = kSeconds;
    }
    bool showing() const { return left_ > 0; }
    const std::string& text() const { return text_; }
    void advance(double seconds) { left_ -= seconds; }
    void draw(DrawList& out) const;

  private:
    std::string text_;
    double left_ = 0;
};

}  // namespace zibble
