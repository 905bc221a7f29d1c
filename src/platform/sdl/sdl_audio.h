#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>

#include "platform/media/audio.h"

namespace zibble {
class Engine;
}

namespace zibble::sdl {

/// Plays clips through SDL_mixer. When no audio device can be opened it says so once and
/// stays silent, so the game runs the same with or without sound.
class SdlAudioOutput : public AudioOutput {
  public:
    explicit SdlAudioOutput(Engine& engine);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    bool has_device() const { return open_; }
    void play(const AudioClip& clip, float volume) override;
    /// While paused, playing clips hold and new clips are dropped rather than queued, so
    /// nothing stale bursts out on resume.
    void set_paused(bool paused) override;

  private:
    bool open_device();
    Mix_Chunk* chunk_for(const AudioClip& clip);

    Engine& engine_;
    bool open_ = false;
    bool paused_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;  // null: the file would not load
};

}  // namespace zibble::sdl
