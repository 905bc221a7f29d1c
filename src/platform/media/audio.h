#pragma once

#include <string_view>

#include "platform/core/backend.h"
#include "platform/core/component.h"
#include "platform/core/engine_system.h"
#include "platform/scene/assets.h"

namespace zibble {

class Journal;

/// The game's sound: one-shot clips at a point, audio sources and the global pause. Every sound
/// is traced, then played by the engine's backend. A sound belongs to the scene of the object
/// that plays it and ends with that scene; one of an object kept across scene loads goes on.
/// The pause belongs to the app, not to a scene, so it survives scene loads.
class Audio : public EngineSystem {
  public:
    /// Starts with no backend: sounds are traced and dropped.
    explicit Audio(Journal& journal);
    /// Plays through `backend` from now on and hands it the current pause; any time.
    void set_backend(Backend& backend);
    /// The engine's backend changed: set_backend().
    void backend_changed(Backend& backend) override { set_backend(backend); }
    /// The engine replaced `scene`: end_scene_sounds().
    void scene_left(std::string_view scene) override { end_scene_sounds(scene); }
    /// Plays a clip once at a point for `player`, traced as `sound` with its point; null does
    /// nothing.
    void play_at(const AudioClip* clip, Vec3 position, const SceneObject& player, float volume = 1);
    /// Plays a clip once for an audio source, traced as `play` with its object; null does nothing.
    void play_from(const AudioClip* clip, const SceneObject& source, float volume);
    /// The scene `scene` is being replaced: stops the sounds its objects played (traced as
    /// `stop` when there were any); later sounds belong to the next scene.
    void end_scene_sounds(std::string_view scene);
    /// Holds or releases every sound (traced as `pause`); new clips are dropped while held.
    void set_paused(bool paused);
    /// Whether sound is held.
    bool paused() const { return paused_; }

  private:
    void play(const AudioClip& clip, const SceneObject& player, float volume);

    Journal& journal_;
    Backend* backend_;
    bool paused_ = false;
    SoundGroup scene_sounds_ = kAppSounds + 1;
    int played_in_scene_ = 0;
};

/// Plays its clip from its object when asked (or once when it starts, if playOnStart).
class AudioSource : public Component {
  public:
    /// Null: play() does nothing.
    const AudioClip* clip = nullptr;
    /// 0 (silent) to 1 (as recorded).
    float volume = 1;
    /// Plays once when the component starts.
    bool playOnStart = false;

    /// Plays the clip if playOnStart is on.
    void start() override {
        if (playOnStart) play();
    }
    /// Plays the clip once from this object at `volume` (traced as `play`); any time.
    void play();
};

}  // namespace zibble
