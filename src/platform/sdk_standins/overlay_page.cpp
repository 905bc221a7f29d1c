/*
 * Builds the drawing items for full-screen test pages and recognises taps on their close button.
 * The button's drawing and its hit test both start from the same corner, so what is seen and what
 * can be touched stay aligned.
 */
#include "platform/sdk_standins/overlay_page.h"

#include "platform/core/camera.h"
#include "platform/core/input.h"
#include "platform/sdk_standins/sdk_events.h"

namespace zibble {

namespace {
constexpr const char* kPageFont = "fonts/andika-bold.ttf";
}  // namespace

DrawItem overlay_rectangle(float left, float top, float width, float height, Color color) {
    DrawItem item;
    // Corners run top-left, top-right, bottom-right, bottom-left, around the edge and not row by
    // row.
    item.corners = {Vec2{left, top}, Vec2{left + width, top}, Vec2{left + width, top + height},
                    Vec2{left, top + height}};
    item.color = color;
    item.layer = kSdkOverlayLayer;
    return item;
}

DrawItem overlay_label(std::string text, Vec2 center, float size, Color color) {
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    // Text uses just the first corner, as its centre point; the others keep their defaults.
    item.corners[0] = center;
    item.text = std::move(text);
    item.font = kPageFont;
    item.text_size = size;
    item.color = color;
    item.layer = kSdkOverlayLayer;
    return item;
}

Vec2 OverlayCloseButton::corner() {
    // With a size of 120 and a margin of 40, the left edge lies 160 pixels in from the canvas's
    // right side.
    return {Camera::kCanvasWidth - kMargin - kSize, kMargin};
}

bool OverlayCloseButton::contains(Vec2 point) {
    Vec2 c = corner();
    return point.x >= c.x && point.x <= c.x + kSize && point.y >= c.y && point.y <= c.y + kSize;
}

void OverlayCloseButton::draw(DrawList& out) {
    Vec2 c = corner();
    out.items.push_back(overlay_rectangle(c.x, c.y, kSize, kSize, Color{0.3f, 0.3f, 0.35f, 1}));
    out.items.push_back(
        overlay_label("X", {c.x + kSize / 2, c.y + kSize / 2}, 80, Color{1, 1, 1, 1}));
}

bool CloseButtonTap::touch(const TouchEvent& event) {
    switch (event.kind) {
        case TouchEvent::Kind::Down:
            if (OverlayCloseButton::contains(event.position)) finger_ = event.finger;
            return false;
        case TouchEvent::Kind::Move:
            return false;
        case TouchEvent::Kind::Up: {
            // Decided before the reset below, which would erase the finger being compared.
            bool tapped = finger_ == event.finger && OverlayCloseButton::contains(event.position);
            if (finger_ == event.finger) reset();
            return tapped;
        }
        case TouchEvent::Kind::Cancel:
            if (finger_ == event.finger) reset();
            return false;
    }
    return false;
}

}  // namespace zibble
