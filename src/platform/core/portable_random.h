#pragma once

#include <cstdint>
#include <random>

namespace zibble {

// Draws from a 64-bit generator that come out the same on every C++ library: the standard
// distributions may differ between libraries, and the web build must play as the desktop's.

/// A whole number in [0, n) (0 when n is 0), by multiply-shift.
inline std::uint64_t draw_below(std::mt19937_64& random, std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(random()) * n) >> 64);
}

/// A number in [0, 1), from the top 53 bits of one draw.
inline double draw_unit(std::mt19937_64& random) {
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

}  // namespace zibble
