/*
 * Traces each sound the game asks for and passes it to the current backend under a group number.
 * One fixed group holds sounds of objects kept across scene loads; the others are numbered
 * upwards, one per scene, so a scene change can stop its own sounds and leave the rest playing.
 */
#include "platform/media/audio.h"

#include "platform/core/backend.h"
#include "platform/core/engine.h"
#include "platform/core/journal.h"
#include "platform/scene/registry.h"

namespace zibble {

ZIBBLE_ENGINE_SYSTEM(Audio, 30) {
    return std::make_unique<Audio>(engine);
}

Audio::Audio(Journal& journal) : journal_(journal), backend_(&no_backend()) {}

void Audio::set_backend(Backend& backend) {
    backend_ = &backend;
    // A new backend knows nothing of an earlier pause, so it is told at once.
    backend_->set_audio_paused(paused_);
}

void Audio::play_at(const AudioClip* clip, Vec3 position, const SceneObject& player, float volume) {
    if (!clip) return;
    journal_.trace(
        "sound",
        {{"clip", clip->name()}, {"x", trace_number(position.x)}, {"y", trace_number(position.y)}});
    play(*clip, player, volume);
}

void Audio::play_from(const AudioClip* clip, const SceneObject& source, float volume) {
    if (!clip) return;
    journal_.trace("play", {{"obj", source.name()}, {"clip", clip->name()}});
    play(*clip, source, volume);
}

void Audio::play(const AudioClip& clip, const SceneObject& player, float volume) {
    if (player.kept_across_scene_loads()) return backend_->play(clip, volume, kAppSounds);
    // Counts sounds asked for in this scene, including ones that have since finished or were
    // dropped during a pause.
    ++played_in_scene_;
    backend_->play(clip, volume, scene_sounds_);
}

void Audio::end_scene_sounds(std::string_view scene) {
    if (played_in_scene_ > 0) {
        journal_.trace("stop", {{"scene", scene}, {"sounds", played_in_scene_}});
        backend_->stop_sounds(scene_sounds_);
    }
    // Moves on even when nothing played. The number starts above kAppSounds and only grows, so
    // stopping a scene's group does not reach kept objects.
    ++scene_sounds_;
    played_in_scene_ = 0;
}

void Audio::set_paused(bool paused) {
    paused_ = paused;
    journal_.trace("pause", {{"on", paused}});
    backend_->set_audio_paused(paused);
}

void AudioSource::play() {
    engine().system<Audio>().play_from(clip, object(), volume);
}

ZIBBLE_COMPONENT(AudioSource) {
    return TypeBuilder<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("playOnStart", &AudioSource::playOnStart)
        .op("Play", &AudioSource::play);
}

}  // namespace zibble
