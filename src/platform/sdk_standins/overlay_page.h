#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/media/graphics.h"

namespace zibble {

struct TouchEvent;

/// The pieces of the stand-ins' test pages, on the overlay layer, in canvas pixels.
DrawItem overlay_rectangle(float left, float top, float width, float height, Color color);
DrawItem overlay_label(std::string text, Vec2 center, float size, Color color);

/// The close button of a full-screen test page: a square in the top-right corner, big enough
/// for a small finger.
struct OverlayCloseButton {
    static constexpr float kSize = 120;
    static constexpr float kMargin = 40;
    static Vec2 corner();
    static bool contains(Vec2 point);
    /// Adds the button to `out`.
    static void draw(DrawList& out);
};

/// Follows the fingers on a page: a tap on its close button is a finger that goes down on the
/// button and comes up on it.
class CloseButtonTap {
  public:
    /// True when `event` completes a tap on the close button.
    bool touch(const TouchEvent& event);
    void reset() { finger_ = -1; }

  private:
    int finger_ = -1;  // the finger that went down on the button, while it stays down
};

}  // namespace zibble
