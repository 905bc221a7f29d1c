#include "platform/backend_template/template_backend.h"

namespace zibble {

double TemplateBackend::next_frame(double manual, double /*idle_for*/) {
    // A wall clock: measure the time since the last frame, sleep while the game is idle.
    return manual;
}

void TemplateBackend::poll(InputSink& sink) {
    // A real platform drains its event queue here and turns each event into the engine's terms.
    for (const TouchEvent& touch : touches_) sink.touch(touch);
    touches_.clear();
    if (quit_) sink.quit();
}

void TemplateBackend::present(const DrawList& /*drawing*/) {
    // A real platform draws the list here and shows it (swaps buffers, hands the frame over).
    ++frames_presented_;
}

bool TemplateBackend::take_shot(const std::string& /*path*/) {
    // Read back what present() showed and write it as a PNG.
    return false;
}

void TemplateBackend::play(const AudioClip& /*clip*/, float /*volume*/, SoundGroup /*group*/) {
    // Start the clip on a free channel and remember its group for stop_sounds().
    ++sounds_playing_;
}

void TemplateBackend::stop_sounds(SoundGroup /*group*/) {
    // Stop only the channels of that group; here every sound counts as one of it.
    sounds_playing_ = 0;
}

void TemplateBackend::open_link(const std::string& url) {
    // Hand the link to the platform's browser or store.
    links_.push_back(url);
}

}  // namespace zibble
