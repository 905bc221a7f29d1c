#include "platform/media/audio.h"

#include "platform/core/engine.h"

namespace zibble {

void Audio::set_output(AudioOutput* output) {
    output_ = output ? output : &fallback_;
    output_->set_paused(paused_);
}

void Audio::play_at(const AudioClip* clip, Vec3 position, float volume) {
    if (!clip) return;
    engine_.trace(
        "sound",
        {{"clip", clip->name()}, {"x", trace_number(position.x)}, {"y", trace_number(position.y)}});
    output_->play(*clip, volume);
}

void Audio::play_from(const AudioClip* clip, const SceneObject& source, float volume) {
    if (!clip) return;
    engine_.trace("play", {{"obj", source.name()}, {"clip", clip->name()}});
    output_->play(*clip, volume);
}

void Audio::set_paused(bool paused) {
    paused_ = paused;
    engine_.trace("pause", {{"on", paused}});
    output_->set_paused(paused);
}

void AudioSource::play() {
    engine().audio().play_from(clip, object(), volume);
}

}  // namespace zibble
