#pragma once

#include <string>
#include <vector>

#include "platform/scene/assets.h"
#include "platform/core/component.h"

namespace zibble {

class Engine;

/// Where sound goes: SDL_mixer in the window, a recorder when headless.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    virtual void play(const AudioClip& clip, float volume) = 0;
    virtual void set_paused(bool paused) = 0;
};

/// Keeps a list of what played, when and where; the headless output.
class AudioRecorder : public AudioOutput {
  public:
    struct Played {
        std::string clip;
        float volume;
    };
    void play(const AudioClip& clip, float volume) override {
        played.push_back({clip.name(), volume});
    }
    void set_paused(bool) override {}
    std::vector<Played> played;
};

/// The game's sound: one-shot clips at a point, audio sources and the global pause. The pause
/// belongs to the app, not to a scene, so it survives scene loads.
class Audio {
  public:
    explicit Audio(Engine& engine) : engine_(engine) {}
    void set_output(AudioOutput* output);
    void play_at(const AudioClip* clip, Vec3 position, float volume = 1);
    void play_from(const AudioClip* clip, const SceneObject& source, float volume);
    void set_paused(bool paused);
    bool paused() const { return paused_; }

  private:
    Engine& engine_;
    AudioRecorder fallback_;
    AudioOutput* output_ = &fallback_;
    bool paused_ = false;
};

/// Plays its clip from its object when asked (or once when it starts, if playOnStart).
class AudioSource : public Component {
  public:
    const AudioClip* clip = nullptr;
    float volume = 1;
    bool playOnStart = false;

    void start() override {
        if (playOnStart) play();
    }
    void play();
};

}  // namespace zibble
