#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"

namespace zibble {
class AssetStore;
class GrownUpGate;
class Journal;
}  // namespace zibble

namespace zibble::sdl {

class LinkOpener;

/// Where the window's frames take their time from, and how they wait for it.
class FrameClock {
  public:
    virtual ~FrameClock() = default;
    /// Seconds since some fixed moment.
    virtual double now() = 0;
    /// Lets `seconds` pass.
    virtual void sleep(double seconds) = 0;
    /// Lets up to `seconds` pass, ending early when a window event arrives; the event stays
    /// queued for poll().
    virtual void wait_for_event(double seconds) = 0;
};

/// The wall clock, with SDL's own sleep and event wait.
class SystemFrameClock final : public FrameClock {
  public:
    double now() override;
    void sleep(double seconds) override;
    void wait_for_event(double seconds) override;
};

struct WindowOptions {
    bool fullscreen = false;
    int width = 1280;
    int height = 720;
    /// Every frame lasts what the driver asks (--dt), with no pacing and no waiting.
    bool manual_clock = false;
    /// The clock frames are paced by; null for the wall clock. Must outlive the window.
    FrameClock* clock = nullptr;
    /// The sound opens at the first call of GameWindow::finish_opening rather than with the
    /// window: a page runs each step of its start-up as a task of its own.
    bool sound_in_a_step = false;
};

/// The SDL backend: the game in a desktop window. Draws what it is given, hands the engine
/// touches (the mouse acts as a finger), the back and arrow keys, the wheel and focus, plays sound,
/// opens links and paces the frames at 60 a second; while the game has nothing due and the picture
/// stands still, it sleeps until the next event or deadline instead. One window at a time.
class GameWindow final : public Backend {
  public:
    /// Reads pictures, fonts and sounds from `assets` and says in `journal` what went wrong.
    /// `first_pictures`: full paths of PNGs the first frame will show, decoded while the
    /// window opens.
    GameWindow(Journal& journal, const AssetStore& assets, WindowOptions options,
               std::vector<std::string> first_pictures = {});
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// False when the window could not be made; error() says why.
    bool ok() const;
    const std::string& error() const;

    /// A manual clock returns `manual` at once. Else: waits for the next 60th of a second, or
    /// (when `idle_for` > 0 and the last frame changed nothing on screen) for the next event
    /// or up to `idle_for`; returns the wall seconds since the last frame, a stall counting
    /// at most 0.1 s beyond the wait.
    /// In a page the page's animation frames keep the pace: it neither waits nor sleeps.
    double next_frame(double manual, double idle_for) override;
    /// Hands `sink` the pending window events: touches, the back and arrow keys, the wheel and
    /// focus changes; the first call reports the focus the window has before them. Says quit
    /// once the window has been closed (at every call from then on).
    void poll(InputSink& sink) override;
    /// Keeps the files written since where the platform keeps them (a browser's storage).
    void sync_storage() override;
    /// For a loop that the platform runs (a page's animation frames): how much longer the next
    /// frame may wait for input, given the game's `idle_for` after the last frame; 0 when it is
    /// due now (input is queued, the screen is changing, or the wait has run out).
    double idle_wait_left(double idle_for) const;
    /// For a loop that the platform runs, before the first frame: one step of what opening
    /// the window left to do. Opens the sound (WindowOptions::sound_in_a_step), else decodes
    /// first pictures that no thread has started for up to `seconds` of the window's clock (at
    /// least one). True while something is left; then false from now on, the first frame's
    /// time counting from that call, so the steps are no game time. A page without threads
    /// calls it at each animation frame until it is false, so that no single frame does it all.
    bool finish_opening(double seconds);
    /// Draws the drawing and presents it. Skips both when nothing on screen changed and the
    /// window kept its size.
    void present(const DrawList& drawing) override;
    bool takes_shots() const override { return true; }
    /// Writes a window-sized PNG of the drawing last presented. False on failure.
    bool take_shot(const std::string& path) override;
    void play(const AudioClip& clip, float volume, SoundGroup group) override;
    void stop_sounds(SoundGroup group) override;
    void set_audio_paused(bool paused) override;
    /// Shows the grown-up gate for the link, and opens it in the desktop's browser (the page's,
    /// on the web) once the gate is passed; with the gate off, at once. A link that does not
    /// open is a warning and a short message over the game; a share mail's text then goes on
    /// the clipboard.
    void open_link(const std::string& url) override;
    /// Whether links wait behind the grown-up gate (the "grownUpGate" setting); on by default.
    void set_grown_up_gate(bool on);
    /// Hands links to `opener` from now on instead of the system's (tests).
    void set_link_opener(std::unique_ptr<LinkOpener> opener);
    const GrownUpGate& grown_up_gate() const;
    /// The message shown over the game now, empty when none.
    std::string notice() const;
    /// Keeps the display awake for kNeverSleep, else lets it sleep as the desktop decides.
    void set_sleep_timeout(int timeout) override;

    /// How many frames were actually presented.
    int frames_presented() const;
    int textures_held() const override;
    /// How many sounds are decoded and held now (none without a sound device).
    int sounds_held() const;
    /// The bytes of decoded sound held now (none without a sound device).
    long sound_bytes_held() const;
    /// Whether the sound device is open (not yet while its opening waits for a step).
    bool sound_open() const;
    /// How many sounds are playing now, held ones included while paused.
    int sounds_playing() const;
    /// The bytes of the picture textures held now.
    long picture_bytes_held() const;

    /// False in a browser: a page cannot close its tab.
    bool app_can_end() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zibble::sdl
