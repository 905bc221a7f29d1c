#pragma once

#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/input.h"

namespace zibble {

/// Where a new platform starts: every call of the Backend contract, each with what the engine
/// expects of it and what a real platform puts there. As it stands it runs the game on a manual
/// clock, takes the events its platform queued, and counts what it was asked to do; copy it
/// into the new platform's folder, rename it, and fill each call in. It is built with the rest
/// so that it follows every change of the contract, and no run mode uses it.
class TemplateBackend final : public Backend {
  public:
    // --- The frame: a session calls these, in this order, once a frame.

    /// Waits for the next frame and returns its length in seconds. On a manual clock (headless
    /// runs, --dt) return `manual`. A wall clock returns the time since the last frame, and may
    /// sleep up to `idle_for` seconds when the game has nothing due, waking for input.
    double next_frame(double manual, double idle_for) override;
    /// Hands `sink` what arrived since the last call: touches and clicks as TouchEvents in
    /// canvas pixels (sink.touch), the back and arrow keys (sink.key(Key::Back)), the wheel
    /// (sink.wheel), the app losing or gaining focus (sink.focus), and sink.quit() once the app
    /// should end (the window was closed). The backend never sees the engine itself.
    void poll(InputSink& sink) override;
    /// Shows the frame just run: fill with drawing.background, then draw drawing.items back to
    /// front (pictures and solid rectangles between their corners, text centred on corners[0]).
    void present(const DrawList& drawing) override;
    /// Whether take_shot can work here at all; false where nothing is drawn.
    bool takes_shots() const override { return false; }
    /// Writes a PNG of what is on screen now; false when that failed or cannot be done.
    bool take_shot(const std::string& path) override;

    // --- What the game asks of the platform, routed through Audio and Services, which have
    // already traced it: the trace is the same whatever the backend does here.

    /// Plays `clip` once at `volume` (0..1) as one of the sounds of `group`.
    void play(const AudioClip& clip, float volume, SoundGroup group) override;
    /// Stops the sounds of `group` still playing (the scene that played them was replaced).
    void stop_sounds(SoundGroup group) override;
    /// Holds every sound, playing and new, or lets them go on (the game lost or got focus).
    void set_audio_paused(bool paused) override { audio_paused_ = paused; }
    /// Opens a link in the platform's browser or store; the grown-up gate has already passed.
    void open_link(const std::string& url) override;
    /// The display's sleep timeout in seconds; Services::kNeverSleep keeps the display awake.
    void set_sleep_timeout(int timeout) override { sleep_timeout_ = timeout; }
    /// The preferences were saved this frame: keep the files where the platform keeps them for
    /// good (a browser's storage, a synced folder). Where files are written straight to disk,
    /// there is nothing to do. How the ad stand-ins fill is not the backend's choice: the run
    /// mode sets it on the services (player_ad_fill); they draw their pages into the drawing
    /// like the game's.
    void sync_storage() override {}
    /// How many textures the platform holds for drawing now (0 for one that draws nothing);
    /// tests read it to see that textures are let go when scenes change.
    int textures_held() const override { return 0; }
    /// False where the app cannot end itself (a page in a browser): the quit button hides.
    bool app_can_end() const override { return true; }

    // --- The platform side: here a real platform's event callbacks feed poll().

    /// Queues a touch for the next poll(), as an event callback of the platform would.
    void queue_touch(const TouchEvent& event) { touches_.push_back(event); }
    /// Asks the app to end at the next poll(), as closing the window would.
    void queue_quit() { quit_ = true; }

    int frames_presented() const { return frames_presented_; }
    int sounds_playing() const { return sounds_playing_; }
    bool audio_paused() const { return audio_paused_; }
    const std::vector<std::string>& links() const { return links_; }
    int sleep_timeout() const { return sleep_timeout_; }

  private:
    std::vector<TouchEvent> touches_;
    bool quit_ = false;
    int frames_presented_ = 0;
    int sounds_playing_ = 0;
    bool audio_paused_ = false;
    std::vector<std::string> links_;
    int sleep_timeout_ = 0;
};

}  // namespace zibble
