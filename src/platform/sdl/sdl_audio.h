#pragma once

#include <SDL_mixer.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/core/backend.h"

namespace zibble {
class AssetStore;
class AudioClip;
class Journal;
}  // namespace zibble

namespace zibble::sdl {

/// Plays clips through SDL_mixer. When no audio device can be opened it says so once and
/// stays silent, so the game runs the same with or without sound.
class SdlAudio {
  public:
    /// Reads sound files from `assets`; says in `journal` what it cannot play.
    SdlAudio(const AssetStore& assets, Journal& journal);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool has_device() const { return open_; }
    /// Mixer channels: how many one-shots can sound at once.
    static constexpr int kMixChannels = 32;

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

  private:
    bool open_device();
    Mix_Chunk* chunk_for(const AudioClip& clip);

    const AssetStore& assets_;
    Journal& journal_;
    bool open_ = false;
    bool paused_ = false;
    struct Held {
        Mix_Chunk* chunk = nullptr;   // null: the file would not load
        std::uint64_t played_in = 0;  // the switch count when it was last played
    };
    bool sounding(const Mix_Chunk* chunk) const;

    std::map<std::string, Held> chunks_;
    std::uint64_t scene_ = 0;
    std::uint64_t switches_ = 0;
    /// The group of the sound each channel played last.
    std::array<SoundGroup, kMixChannels> channel_groups_{};
};

}  // namespace zibble::sdl
