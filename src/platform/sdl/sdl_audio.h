#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/sdl/voice_mix.h"

namespace zibble {
class AssetStore;
class AudioClip;
class Journal;
}  // namespace zibble

namespace zibble::sdl {

/// Plays clips on SDL's sound device through the game's own mixing (VoiceMix), each file
/// decoded whole once (decode_ogg_sound). When no audio device can be opened it says so once
/// and stays silent, so the game runs the same with or without sound.
class SdlAudio {
  public:
    /// Reads sound files from `assets`; says in `journal` what it cannot play.
    SdlAudio(const AssetStore& assets, Journal& journal);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool has_device() const { return device_ != 0; }
    /// Mixer channels: how many one-shots can sound at once.
    static constexpr int kMixChannels = VoiceMix::kVoices;

    /// Plays a clip once on a free channel at `volume` (0..1), as one of the sounds of `group`;
    /// dropped when every channel is busy.
    void play(const AudioClip& clip, float volume, SoundGroup group);
    /// Halts the channels that still play a sound of `group`.
    void stop_sounds(SoundGroup group);
    /// While paused, playing clips hold and new clips are dropped rather than queued, so
    /// nothing stale bursts out on resume.
    void set_paused(bool paused);
    /// Told the scene shown now. When it changes, the sounds decoded for scenes before the one
    /// left are freed (unless still sounding); they are decoded again if played again.
    void enter_scene(std::uint64_t scene);
    /// How many sounds are decoded and held now.
    int sounds_held() const;
    /// The bytes of decoded sound held now, as the device plays them.
    long sound_bytes_held() const;
    /// How many channels are sounding now (held ones too, while paused).
    int sounds_playing() const;

  private:
    bool open_device();
    /// The decoded samples of `clip`, null when the file would not decode.
    const std::vector<std::int16_t>* sound_for(const AudioClip& clip);
    static void fill(void* self, Uint8* stream, int bytes);

    const AssetStore& assets_;
    Journal& journal_;
    SDL_AudioDeviceID device_ = 0;
    bool paused_ = false;
    struct Held {
        std::vector<std::int16_t> samples;
        bool decoded = false;         // false: the file would not decode (reported once)
        std::uint64_t played_in = 0;  // the switch count when it was last played
    };
    // Map nodes never move, so a voice may point into a held sound until it is erased.
    std::map<std::string, Held> sounds_;
    std::uint64_t scene_ = 0;
    std::uint64_t switches_ = 0;
    /// Read by the device's callback thread: changed only with the device locked.
    VoiceMix mix_;
};

}  // namespace zibble::sdl
