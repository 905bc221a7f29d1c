// A small reader for the game's sound files, for tests that check what is shipped and heard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace wave_testing {

struct Wave {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;  // 16-bit PCM only, channels interleaved

    double seconds() const {
        return channels && rate ? static_cast<double>(samples.size()) / channels / rate : 0;
    }
};

inline std::uint32_t little_endian(const std::string& s, size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

/// Reads a RIFF WAVE file's "fmt " and "data" chunks; nullopt when it is not one.
inline std::optional<Wave> read_wave(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b(std::istreambuf_iterator<char>(in), {});
    Wave w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    bool have_format = false, have_data = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        std::string id = b.substr(at, 4);
        size_t size = little_endian(b, at + 4, 4), body = at + 8;
        if (body + size > b.size()) return std::nullopt;
        if (id == "fmt " && size >= 16) {
            w.format = static_cast<int>(little_endian(b, body, 2));
            w.channels = static_cast<int>(little_endian(b, body + 2, 2));
            w.rate = static_cast<int>(little_endian(b, body + 4, 4));
            w.bits = static_cast<int>(little_endian(b, body + 14, 2));
            have_format = true;
        } else if (id == "data" && have_format && w.bits == 16) {
            w.samples.resize(size / 2);
            for (size_t i = 0; i < w.samples.size(); ++i)
                w.samples[i] = static_cast<std::int16_t>(little_endian(b, body + 2 * i, 2));
            have_data = true;
        }
        at = body + size + (size & 1);  // chunks are padded to an even size
    }
    if (!have_format || !have_data) return std::nullopt;
    return w;
}

}  // namespace wave_testing
