#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zibble::sdl {

/// The one format the game's sounds are made and played in: mono, 44.1 kHz.
inline constexpr int kSoundRate = 44100;

/// A whole Ogg Vorbis file decoded: its 16-bit samples, held at their own size; or why it
/// could not be.
struct DecodedSound {
    std::vector<std::int16_t> samples;
    /// Empty when decoded; else the reason, for a warning that names the file.
    std::string error;
};

/// Decodes the whole mono 44.1 kHz Ogg Vorbis file at `path`. Any other file, format or rate
/// is refused with its reason rather than converted: every sound the game ships is made so.
DecodedSound decode_ogg_sound(const std::string& path);

}  // namespace zibble::sdl
