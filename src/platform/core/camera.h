#pragma once

#include "platform/core/math.h"

namespace zibble {

/// The most pixels a side a window is drawn at (eight times the canvas's width, more than any
/// screen): --size takes no more, and a window stretched past it is brought back.
inline constexpr int kLargestWindowSide = 8192;

/// The orthographic main camera over a fixed 1920 x 1080 canvas (pixels, y down). Backends
/// letterbox the canvas into the window; everything else works in canvas pixels.
struct Camera {
    static constexpr float kCanvasWidth = 1920;
    static constexpr float kCanvasHeight = 1080;

    Vec2 center;
    float view_height = 10;  // world units from the bottom of the canvas to the top

    float pixels_per_unit() const { return kCanvasHeight / view_height; }
    /// A canvas point to the world plane at depth 0.
    Vec2 screen_to_world(Vec2 px) const {
        return {center.x + (px.x - kCanvasWidth / 2) / pixels_per_unit(),
                center.y + (kCanvasHeight / 2 - px.y) / pixels_per_unit()};
    }
    Vec2 world_to_screen(Vec2 world) const {
        return {kCanvasWidth / 2 + (world.x - center.x) * pixels_per_unit(),
                kCanvasHeight / 2 - (world.y - center.y) * pixels_per_unit()};
    }
};

}  // namespace zibble
