#pragma once

#include <string>
#include <vector>

#include "platform/core/backend.h"

namespace zibble {

/// The backend with no window and no clock of its own: every frame lasts what its driver asks
/// (the same run gives the same trace every time), no events come in, and what the game asks
/// of the platform is recorded here instead of done. Links and the sleep timeout also appear in
/// the trace (`url`, `sleep`), written by Services whatever the backend. No shots.
class HeadlessBackend final : public Backend {
  public:
    /// One clip played, by file name without extension, at its volume, with its group and
    /// whether a stop of that group has reached it since (the recorder has no clock, so every
    /// clip counts as playing until stopped).
    struct Played {
        std::string clip;
        float volume;
        SoundGroup group = kAppSounds;
        bool stopped = false;
    };

    /// The records keep at most this many of the latest clips and links, so that a long run
    /// does not grow without end.
    static constexpr size_t kKeptRecords = 1000;

    double next_frame(double manual, double idle_for) override;
    void poll(InputSink& sink) override;
    void present(const DrawList& drawing) override;
    bool takes_shots() const override { return false; }
    bool take_shot(const std::string& path) override;
    void play(const AudioClip& clip, float volume, SoundGroup group) override;
    void stop_sounds(SoundGroup group) override;
    void set_audio_paused(bool paused) override { audio_paused_ = paused; }
    void open_link(const std::string& url) override;
    void set_sleep_timeout(int timeout) override { sleep_timeout_ = timeout; }

    /// Clips played while sound was not held, in order (the latest kKeptRecords).
    const std::vector<Played>& played() const { return played_; }
    bool audio_paused() const { return audio_paused_; }
    /// Links opened, in order (the latest kKeptRecords).
    const std::vector<std::string>& links() const { return links_; }
    /// The sleep timeout last set; 0 before any.
    int sleep_timeout() const { return sleep_timeout_; }
    /// Frames presented so far.
    int frames_presented() const { return frames_presented_; }

  private:
    std::vector<Played> played_;
    bool audio_paused_ = false;
    std::vector<std::string> links_;
    int sleep_timeout_ = 0;
    int frames_presented_ = 0;
};

}  // namespace zibble
