#pragma once

#include <algorithm>

#include "platform/core/camera.h"
#include "platform/core/math.h"

namespace zibble::sdl {

/// Where the 1920 x 1080 canvas lands in a window of any shape: scaled to fit, kept at 16:9,
/// centred, with black bars on the two spare sides. Window points are in output pixels.
struct Letterbox {
    float scale = 1;
    Vec2 offset;  // window position of the canvas's top-left corner

    static Letterbox fit(int window_width, int window_height) {
        float w = static_cast<float>(std::max(window_width, 1));
        float h = static_cast<float>(std::max(window_height, 1));
        float by_width = w / Camera::kCanvasWidth;
        float by_height = h / Camera::kCanvasHeight;
        // The side that fits touches the window edges exactly, with no rounding sliver.
        if (by_width <= by_height)
            return {by_width, {0, (h - Camera::kCanvasHeight * by_width) / 2}};
        return {by_height, {(w - Camera::kCanvasWidth * by_height) / 2, 0}};
    }

    Vec2 to_window(Vec2 canvas) const { return offset + canvas * scale; }
    Vec2 to_canvas(Vec2 window) const { return (window - offset) * (1 / scale); }

    static bool inside_canvas(Vec2 canvas) {
        return canvas.x >= 0 && canvas.x <= Camera::kCanvasWidth && canvas.y >= 0 &&
               canvas.y <= Camera::kCanvasHeight;
    }
    static Vec2 clamp_to_canvas(Vec2 canvas) {
        return {std::clamp(canvas.x, 0.0f, Camera::kCanvasWidth),
                std::clamp(canvas.y, 0.0f, Camera::kCanvasHeight)};
    }
};

}  // namespace zibble::sdl
