#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zibble::sdl {

/// A decoded picture, 8-bit RGBA rows top to bottom; for tools and tests that look at
/// captured frames.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    std::array<std::uint8_t, 4> pixel(int x, int y) const {
        size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }
};

/// Reads a PNG (or any picture SDL_image knows); empty when it cannot.
std::optional<Picture> read_picture(const std::string& path);

}  // namespace zibble::sdl
