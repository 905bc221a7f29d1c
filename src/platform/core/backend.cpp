#include "platform/core/backend.h"

namespace zibble {

namespace {

class NoBackend final : public Backend {
  public:
    double next_frame(double manual, double) override { return manual; }
    bool poll(Engine&) override { return true; }
    void present(const DrawList&) override {}
    bool takes_shots() const override { return false; }
    bool take_shot(const std::string&) override { return false; }
    void play(const AudioClip&, float) override {}
    void set_audio_paused(bool) override {}
    void open_link(const std::string&) override {}
    void set_sleep_timeout(int) override {}
};

}  // namespace

Backend& no_backend() {
    // Holds no state, so every engine may share it.
    static NoBackend none;
    return none;
}

}  // namespace zibble
