/*
 * Stands between the game and a link: the address is released only after a long press or after
 * three numbers, given as words, are tapped in order. open() stores the address and clears earlier
 * progress, touch() and advance() follow the two ways through, and either one ends in pass(). That
 * moves the address to passed_, where the caller collects it with take_passed(). The box functions
 * serve both drawing and hit tests, so what is seen and what is touched stay the same. A plain
 * text notice is drawn here as well.
 */
#include "platform/sdk_standins/grown_up_gate.h"

#include <algorithm>

#include "platform/core/camera.h"
#include "platform/core/input.h"
#include "platform/media/graphics.h"
#include "platform/sdk_standins/overlay_page.h"

namespace zibble {

namespace {

constexpr float kNumberSide = 140;
constexpr float kNumberGap = 30;
constexpr float kNumbersTop = 700;
constexpr Color kText{1, 1, 1, 1};
constexpr Color kButton{0.3f, 0.3f, 0.38f, 1};
constexpr Color kFill{0.35f, 0.7f, 0.4f, 1};
// A little slack, so that a hold of exactly kHoldSeconds in 1/60 s frames passes.
constexpr double kTolerance = 1e-9;

void add_box(DrawList& out, const GateBox& box, Color color) {
    out.items.push_back(overlay_rectangle(box.left, box.top, box.width, box.height, color));
}

}  // namespace

GateBox GrownUpGate::hold_button() {
    return {Camera::kCanvasWidth / 2 - 300, 330, 600, 160};
}

GateBox GrownUpGate::number_button(int number) {
    // Nine buttons and eight gaps: 9 * 140 + 8 * 30 = 1500, centred on the canvas. Button 5 starts
    // 4 * 170 = 680 into the row, so its middle is at 750, half of it.
    float row = 9 * kNumberSide + 8 * kNumberGap;
    float left = (Camera::kCanvasWidth - row) / 2 +
                 static_cast<float>(number - 1) * (kNumberSide + kNumberGap);
    return {left, kNumbersTop, kNumberSide, kNumberSide};
}

GateBox GrownUpGate::back_button() {
    return {40, 40, 280, 130};
}

const char* GrownUpGate::number_word(int number) {
    // The empty first entry lets a number serve as its own index.
    static constexpr std::array<const char*, 10> kWords{"",     "one", "two",   "three", "four",
                                                        "five", "six", "seven", "eight", "nine"};
    return number >= 1 && number <= 9 ? kWords[static_cast<size_t>(number)] : "";
}

void GrownUpGate::open(std::string url, Numbers numbers) {
    url_ = std::move(url);
    numbers_ = numbers;
    tapped_ = 0;
    reset_fingers();
}

void GrownUpGate::back() {
    url_.reset();
    reset_fingers();
}

// -1 means no finger, so real finger ids must be zero or more.
void GrownUpGate::reset_fingers() {
    hold_finger_ = -1;
    held_for_ = 0;
    tap_finger_ = -1;
}

void GrownUpGate::pass() {
    // Copied before back(), which clears url_.
    passed_ = url_;
    back();
}

std::optional<std::string> GrownUpGate::take_passed() {
    std::optional<std::string> passed = std::move(passed_);
    // A moved-from optional still counts as set; without the reset the next call would return a
    // value again.
    passed_.reset();
    return passed;
}

double GrownUpGate::hold_progress() const {
    return std::clamp(held_for_ / kHoldSeconds, 0.0, 1.0);
}

void GrownUpGate::touch(const TouchEvent& event) {
    if (!showing()) return;
    const Vec2 at = event.position;
    switch (event.kind) {
        case TouchEvent::Kind::Down:
            // One finger holds at a time; a second one on the button neither takes over nor
            // restarts the time.
            if (hold_button().contains(at) && hold_finger_ < 0) {
                hold_finger_ = event.finger;
                held_for_ = 0;
                return;
            }
            // Target 0 stands for the back button, 1 to 9 for the numbers. The latest finger down
            // on one of them replaces the earlier one.
            for (int n = 0; n <= 9; ++n) {
                if ((n == 0 ? back_button() : number_button(n)).contains(at)) {
                    tap_finger_ = event.finger;
                    tap_target_ = n;
                }
            }
            return;
        // Only the holding finger matters here: sliding back on does not resume the hold, it needs
        // a new press. A tapping finger may wander, since only the place where it lifts counts.
        case TouchEvent::Kind::Move:
            // Sliding off the button lets go of it.
            if (event.finger == hold_finger_ && !hold_button().contains(at)) {
                hold_finger_ = -1;
                held_for_ = 0;
            }
            return;
        case TouchEvent::Kind::Up:
        case TouchEvent::Kind::Cancel:
            break;
    }
    if (event.finger == hold_finger_) {
        hold_finger_ = -1;
        held_for_ = 0;
    }
    if (event.finger != tap_finger_) return;
    tap_finger_ = -1;
    // A tap must lift inside the button it went down on; a cancelled touch never counts.
    bool tapped = event.kind == TouchEvent::Kind::Up &&
                  (tap_target_ == 0 ? back_button() : number_button(tap_target_)).contains(at);
    if (!tapped) return;
    if (tap_target_ == 0) {
        back();
        return;
    }
    // A wrong number starts the row again.
    tapped_ = tap_target_ == numbers_[static_cast<size_t>(tapped_)] ? tapped_ + 1 : 0;
    // With the numbers 4, 7, 2, tapping 4 gives 1 and then 7 gives 2, while a second 4 instead of
    // the 7 gives 0, not 1. Closing at the full count keeps tapped_ a valid index for the next
    // tap.
    if (tapped_ == static_cast<int>(numbers_.size())) pass();
}

void GrownUpGate::advance(double seconds) {
    if (!showing() || hold_finger_ < 0) return;
    held_for_ += seconds;
    // Passes while the finger is still down; pass() clears the hold, so it happens once.
    if (held_for_ + kTolerance >= kHoldSeconds) pass();
}

void GrownUpGate::draw(DrawList& out) const {
    if (!showing()) return;
    const float middle = Camera::kCanvasWidth / 2;
    out.items.push_back(overlay_rectangle(0, 0, Camera::kCanvasWidth, Camera::kCanvasHeight,
                                          Color{0.08f, 0.08f, 0.12f, 0.94f}));
    out.items.push_back(overlay_label("Ask a grown-up", {middle, 130}, 90, kText));
    out.items.push_back(overlay_label("This leaves the game. Hold the button for 3 seconds,",
                                      {middle, 240}, 48, kText));
    GateBox hold = hold_button();
    add_box(out, hold, kButton);
    // The fill grows from the left edge: half the time held gives 300 of the button's 600.
    float filled = static_cast<float>(hold_progress()) * hold.width;
    if (filled > 0) add_box(out, {hold.left, hold.top, filled, hold.height}, kFill);
    out.items.push_back(overlay_label("Hold", hold.center(), 80, kText));
    // Spelled out, so the player must read the words to find the digits; 4, 7, 2 gives "or tap
    // four, seven, two:".
    std::string words = std::string("or tap ") + number_word(numbers_[0]) + ", " +
                        number_word(numbers_[1]) + ", " + number_word(numbers_[2]) + ":";
    out.items.push_back(overlay_label(words, {middle, 610}, 56, kText));
    for (int n = 1; n <= 9; ++n) {
        GateBox box = number_button(n);
        add_box(out, box, kButton);
        out.items.push_back(overlay_label(std::to_string(n), box.center(), 80, kText));
    }
    // One star for each right tap so far; a wrong tap empties the row.
    std::string row(static_cast<size_t>(tapped_), '*');
    if (!row.empty()) out.items.push_back(overlay_label(row, {middle, 930}, 80, kFill));
    add_box(out, back_button(), kButton);
    out.items.push_back(overlay_label("Back", back_button().center(), 64, kText));
}

void ShortNotice::draw(DrawList& out) const {
    if (!showing()) return;
    const float width = 1500, height = 130;
    // Starts 220 above the bottom edge and is 130 high, which leaves 90 free below.
    const float left = (Camera::kCanvasWidth - width) / 2, top = Camera::kCanvasHeight - 220;
    out.items.push_back(
        overlay_rectangle(left, top, width, height, Color{0.15f, 0.12f, 0.2f, 0.92f}));
    out.items.push_back(
        overlay_label(text_, {left + width / 2, top + height / 2}, 46, Color{1, 1, 1, 1}));
}

}  // namespace zibble
