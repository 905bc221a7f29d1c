#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/backend.h"

namespace zibble::sdl {

/// The game's own mixing: up to kVoices one-shots of 16-bit mono samples, each at its volume,
/// summed into a device buffer with saturation. Holds no samples of its own (a voice points
/// into a sound its owner keeps while sounding(sound) says so) and knows no device, so the
/// arithmetic is the same in tests as under the sound callback. Not thread-safe: the owner
/// locks the device around every call.
class VoiceMix {
  public:
    /// How many one-shots can sound at once.
    static constexpr int kVoices = 32;
    /// The gain of a voice at volume 1: its samples pass unchanged.
    static constexpr int kFullGain = 256;

    /// Starts `sound` on a free voice at `volume` (0..1) as one of the sounds of `group`.
    /// False when every voice is busy; an empty sound starts and ends at once.
    bool start(std::span<const std::int16_t> sound, float volume, SoundGroup group);
    /// Ends every voice that plays a sound of `group`.
    void stop(SoundGroup group);
    /// While paused, voices hold where they are and the mix is silence.
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    /// How many voices are sounding (a paused one counts).
    int sounding() const;
    /// Whether a voice still plays the sound whose samples start at `samples`.
    bool sounding(const std::int16_t* samples) const;
    /// Fills `out` with the next samples of the voices summed, moving each on; a voice that
    /// reaches its end mid-buffer is free for the rest of it.
    void mix(std::span<std::int16_t> out);

  private:
    struct Voice {
        const std::int16_t* samples = nullptr;  // null: free
        std::size_t length = 0;
        std::size_t at = 0;
        int gain = 0;  // kFullGain at volume 1
        SoundGroup group = kAppSounds;
    };
    std::array<Voice, kVoices> voices_{};
    bool paused_ = false;
};

}  // namespace zibble::sdl
