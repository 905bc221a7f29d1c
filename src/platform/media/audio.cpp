/*
 * Passes sound requests to the current backend, after tracing them in the journal. A null clip
 * leaves neither trace nor sound.
 */
#include "platform/media/audio.h"

#include "platform/core/backend.h"
#include "platform/core/engine.h"
#include "platform/core/journal.h"

namespace zibble {

// Starting on no_backend() lets the other methods use backend_ without a null check.
Audio::Audio(Journal& journal) : journal_(journal), backend_(&no_backend()) {}

void Audio::set_backend(Backend& backend) {
    backend_ = &backend;
    // The new backend has to be told of a pause set earlier, as set_paused reaches only the
    // backend of that moment.
    backend_->set_audio_paused(paused_);
}

void Audio::play_at(const AudioClip* clip, Vec3 position, float volume) {
    if (!clip) return;
    journal_.trace(
        "sound",
        {{"clip", clip->name()}, {"x", trace_number(position.x)}, {"y", trace_number(position.y)}});
    // The position goes into the trace alone; the backend gets just clip and volume.
    backend_->play(*clip, volume);
}

void Audio::play_from(const AudioClip* clip, const SceneObject& source, float volume) {
    if (!clip) return;
    journal_.trace("play", {{"obj", source.name()}, {"clip", clip->name()}});
    backend_->play(*clip, volume);
}

void Audio::set_paused(bool paused) {
    paused_ = paused;
    journal_.trace("pause", {{"on", paused}});
    backend_->set_audio_paused(paused);
}

void AudioSource::play() {
    engine().audio().play_from(clip, object(), volume);
}

}  // namespace zibble
