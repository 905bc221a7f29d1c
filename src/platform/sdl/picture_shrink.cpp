#include "platform/sdl/picture_shrink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sdl/svg_raster.h"

namespace zibble::sdl {

// The height a PNG of `natural` rows is uploaded at to be drawn `drawn` rows tall: a little
// taller than drawn, so that a small growth needs no new upload, and never enlarged.
int png_raster_height(int natural, float drawn) {
    const float wanted = std::ceil(std::max(drawn, 1.0f) * kSvgHeadroom);
    return std::min(natural, static_cast<int>(wanted));
}

namespace {

// Along one axis of `in` pixels shrunk to `out`: output pixel i covers the source span
// [i * in / out, (i + 1) * in / out), and each source pixel it touches weighs as much of it as
// lies inside. Pixel i's weights are weights[begin[i]] up to weights[begin[i + 1]], for the
// source pixels from first[i] on.
struct Coverage {
    std::vector<int> first;
    std::vector<size_t> begin;
    std::vector<float> weights;
};

Coverage coverage(int in, int out) {
    Coverage axis;
    const double step = static_cast<double>(in) / out;
    for (int i = 0; i < out; ++i) {
        const double low = i * step, high = std::min<double>(in, (i + 1) * step);
        axis.first.push_back(static_cast<int>(low));
        axis.begin.push_back(axis.weights.size());
        for (int j = axis.first.back(); j < in && j < high; ++j)
            axis.weights.push_back(
                static_cast<float>(std::min<double>(high, j + 1) - std::max<double>(low, j)));
    }
    axis.begin.push_back(axis.weights.size());
    return axis;
}

// `from` shrunk across to `width`: premultiplied red, green, blue and alpha, four floats a pixel,
// `from`'s rows kept.
std::vector<float> shrunk_across(const SDL_Surface* from, int width) {
    const Coverage across = coverage(from->w, width);
    std::vector<float> rows(static_cast<size_t>(width) * static_cast<size_t>(from->h) * 4);
    float* sum = rows.data();
    for (int y = 0; y < from->h; ++y) {
        const auto* in = static_cast<const std::uint8_t*>(from->pixels) +
                         static_cast<std::ptrdiff_t>(y) * from->pitch;
        for (size_t i = 0; i < static_cast<size_t>(width); ++i, sum += 4) {
            const std::uint8_t* p = in + static_cast<std::ptrdiff_t>(across.first[i]) * 4;
            for (size_t k = across.begin[i]; k < across.begin[i + 1]; ++k, p += 4) {
                const float alpha = across.weights[k] * p[3];
                for (int c = 0; c < 3; ++c) sum[c] += alpha * p[c];
                sum[3] += alpha;
            }
        }
    }
    return rows;
}

// One pixel from premultiplied sums over `area` source pixels.
void store(const std::array<float, 4>& sum, float area, std::uint8_t* pixel) {
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>(sum[3] > 0 ? std::lround(sum[c] / sum[3]) : 0);
    pixel[3] = static_cast<std::uint8_t>(std::lround(std::min(255.0f, sum[3] / area)));
}

// `from` shrunk to `width` x `height`, each pixel the mean of the area it covers with colours
// weighted by their alpha, so that the colour of see-through pixels does not bleed into the
// edges. Takes and gives RGBA32.
SurfacePtr shrunk(const SDL_Surface* from, int width, int height) {
    SurfacePtr to(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!to) return nullptr;
    const std::vector<float> rows = shrunk_across(from, width);
    const Coverage down = coverage(from->h, height);
    const auto row_floats = static_cast<size_t>(width) * 4;
    const float area = static_cast<float>(from->w) * static_cast<float>(from->h) /
                       (static_cast<float>(width) * static_cast<float>(height));
    for (size_t i = 0; i < static_cast<size_t>(height); ++i) {
        auto* out =
            static_cast<std::uint8_t*>(to->pixels) + static_cast<std::ptrdiff_t>(i) * to->pitch;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            std::array<float, 4> sum{};
            const float* row = &rows[static_cast<size_t>(down.first[i]) * row_floats + x * 4];
            for (size_t k = down.begin[i]; k < down.begin[i + 1]; ++k, row += row_floats)
                for (int c = 0; c < 4; ++c) sum[c] += down.weights[k] * row[c];
            store(sum, area, out + x * 4);
        }
    }
    return to;
}

}  // namespace

// `surface` shrunk to `height` rows, its width in proportion; as it is when not taller.
SurfacePtr shrunk_to(SurfacePtr surface, int height) {
    if (!surface || surface->h <= height) return surface;
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return surface;
    const int width = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(surface->w) * height / surface->h)));
    SurfacePtr small = shrunk(rgba.get(), width, height);
    return small ? std::move(small) : std::move(surface);
}

}  // namespace zibble::sdl
