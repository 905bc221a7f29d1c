#pragma once

#include <algorithm>
#include <cmath>

namespace zibble::sdl {

/// The most pixels an SVG is made at on either side: 64 MB of RGBA at most, as for a PNG.
inline constexpr int kSvgMaxRasterSide = 4096;
/// SVGs are made a bit larger than drawn, so a growing picture is not made again each frame.
inline constexpr float kSvgHeadroom = 1.25f;

/// The tallest an SVG of this natural size may be made: its width follows its height, so a long
/// thin picture stops where its width reaches the limit.
inline int svg_raster_limit(int width_px, int height_px) {
    const double aspect = static_cast<double>(std::max(width_px, 1)) / std::max(height_px, 1);
    return std::clamp(static_cast<int>(kSvgMaxRasterSide / std::max(aspect, 1.0)), 1,
                      kSvgMaxRasterSide);
}

/// The height to make an SVG at when it is drawn `drawn_height` pixels high.
inline int svg_raster_height(float drawn_height, int width_px, int height_px) {
    // Not above 0 also takes in NaN, which no comparison would stop.
    const float drawn = drawn_height > 0 ? std::min(drawn_height, 1e6f) : 0.0f;
    const float wanted = std::ceil(drawn * kSvgHeadroom);
    return std::clamp(static_cast<int>(wanted), 1, svg_raster_limit(width_px, height_px));
}

/// The width to make an SVG at for `raster_height`, from the natural size its header gave. Both
/// sides are asked for: the file's own width and height attributes, which its header check does
/// not read, could otherwise make it as wide as they like.
inline int svg_raster_width(int raster_height, int width_px, int height_px) {
    const double aspect = static_cast<double>(std::max(width_px, 1)) / std::max(height_px, 1);
    return std::clamp(static_cast<int>(std::lround(raster_height * aspect)), 1, kSvgMaxRasterSide);
}

}  // namespace zibble::sdl
