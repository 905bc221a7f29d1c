#include "platform/sdl/voice_mix.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zibble::sdl {

namespace {
// A shift, not a division: it rounds negative sums down as it does positive ones, so that the
// full gain gives back every sample as it was.
constexpr int kGainBits = 8;
static_assert(VoiceMix::kFullGain == 1 << kGainBits);
}  // namespace

bool VoiceMix::start(std::span<const std::int16_t> sound, float volume, SoundGroup group) {
    for (Voice& voice : voices_) {
        if (voice.samples) continue;
        if (sound.empty()) return true;
        // NaN clamps to nothing: a volume that is no number plays silent rather than at full.
        const float level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
        voice = Voice{sound.data(), sound.size(), 0,
                      static_cast<int>(std::lround(level * kFullGain)), group};
        return true;
    }
    return false;
}

void VoiceMix::stop(SoundGroup group) {
    for (Voice& voice : voices_)
        if (voice.samples && voice.group == group) voice = Voice{};
}

int VoiceMix::sounding() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(),
                                          [](const Voice& voice) { return voice.samples; }));
}

bool VoiceMix::sounding(const std::int16_t* samples) const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [samples](const Voice& voice) { return voice.samples == samples; }) &&
           samples != nullptr;
}

void VoiceMix::mix(std::span<std::int16_t> out) {
    // Summed a slice at a time on the stack: the callback allocates nothing. 32 voices of full
    // samples at full volume stay far inside 32 bits.
    constexpr std::size_t kSlice = 256;
    std::array<std::int32_t, kSlice> sum;
    for (std::size_t begin = 0; begin < out.size(); begin += kSlice) {
        const std::size_t n = std::min(kSlice, out.size() - begin);
        std::fill_n(sum.begin(), n, 0);
        if (!paused_) {
            for (Voice& voice : voices_) {
                if (!voice.samples) continue;
                const std::size_t take = std::min(n, voice.length - voice.at);
                const std::int16_t* from = voice.samples + voice.at;
                for (std::size_t i = 0; i < take; ++i) sum[i] += from[i] * voice.gain;
                voice.at += take;
                if (voice.at == voice.length) voice = Voice{};
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            out[begin + i] = static_cast<std::int16_t>(
                std::clamp((sum[i] + kFullGain / 2) >> kGainBits,
                           std::int32_t{std::numeric_limits<std::int16_t>::min()},
                           std::int32_t{std::numeric_limits<std::int16_t>::max()}));
    }
}

}  // namespace zibble::sdl
