#pragma once

#include <cstdint>
#include <string>

#include "platform/core/input.h"

namespace zibble {

class AudioClip;
class Engine;
struct DrawList;

/// Where a backend hands what happened outside since the last frame. A session gives one to
/// Backend::poll: the engine's input (EngineInput) and the end of the run.
class InputSink {
  public:
    virtual ~InputSink() = default;
    /// A touch, or a mouse button held as one, in canvas pixels.
    virtual void touch(const TouchEvent& event) = 0;
    /// A key went down (the back key is Key::Back).
    virtual void key(Key key) = 0;
    /// The wheel turned by `notches` (positive: away from the player).
    virtual void wheel(int notches) = 0;
    /// The app gained or lost the input focus.
    virtual void focus(bool focused) = 0;
    /// The app should end (the window was closed).
    virtual void quit() = 0;
};

/// The sink that feeds an engine: touches, keys and the wheel go to Engine::input(), focus to
/// Engine::report_focus; a quit is remembered for the session to read.
class EngineInput : public InputSink {
  public:
    explicit EngineInput(Engine& engine) : engine_(engine) {}
    void touch(const TouchEvent& event) override;
    void key(Key key) override;
    void wheel(int notches) override;
    void focus(bool focused) override;
    void quit() override { quit_ = true; }
    /// Whether the backend said the app should end.
    bool quit_asked() const { return quit_; }

  private:
    Engine& engine_;
    bool quit_ = false;
};

/// The one-shot sounds that end together: those played by the objects of one scene, stopped
/// when the scene is replaced, or kAppSounds, those of objects kept across scene loads, which
/// nothing stops.
using SoundGroup = std::uint64_t;
inline constexpr SoundGroup kAppSounds = 0;

/// The one seam between the engine and the world outside it. A session (src/app/session.h)
/// drives an engine over a backend, frame after frame: next_frame, poll (into an InputSink),
/// the engine's frame, the storage sync when the preferences were saved, present. The headless
/// backend (src/platform/headless/) runs on a manual clock and records what it is asked to do; the
/// SDL backend (src/platform/sdl/) is the desktop window. A new platform is one more folder,
/// started from src/platform/backend_template/; a new platform service (an ad, an analytics event)
/// is one more member here with its headless and its SDL side (and its line in the template).
class Backend {
  public:
    virtual ~Backend() = default;

    /// Waits for the next frame and returns its length in seconds: `manual` on a manual clock,
    /// else the wall time since the last frame. `idle_for`: how long the game has nothing due
    /// (infinity: nothing until an event); a wall clock may sleep that long, waking for input.
    virtual double next_frame(double manual, double idle_for) = 0;
    /// Hands the events that arrived since the last call (touches, keys, the wheel, focus) to
    /// `sink`, and sink.quit() once the app should end (the window was closed).
    virtual void poll(InputSink& sink) = 0;
    /// Shows the drawing of the frame just run.
    virtual void present(const DrawList& drawing) = 0;
    /// Whether this backend can take shots at all (a window can, headless cannot).
    virtual bool takes_shots() const = 0;
    /// Writes a PNG of what is shown now; false when the write failed.
    virtual bool take_shot(const std::string& path) = 0;

    // What the game asks of the platform; Audio and Services route it here.
    /// Plays a clip once at the given volume (0..1), as one of the sounds of `group`.
    virtual void play(const AudioClip& clip, float volume, SoundGroup group) = 0;
    /// Stops the sounds of `group` that still play; sounds of other groups go on.
    virtual void stop_sounds(SoundGroup group) = 0;
    /// Holds or releases every sound, playing and new.
    virtual void set_audio_paused(bool paused) = 0;
    /// Opens a link in the platform's browser or store.
    virtual void open_link(const std::string& url) = 0;
    /// The display's sleep timeout; Services::kNeverSleep (-1) keeps it awake.
    virtual void set_sleep_timeout(int timeout) = 0;
    /// Files the app wrote (the preferences) have changed: keep them where the platform keeps
    /// files for good (a browser's storage). Nothing to do where files are written straight.
    virtual void sync_storage() {}
    /// How many textures the backend holds for drawing now; one that draws nothing holds none.
    virtual int textures_held() const { return 0; }
    /// Whether the app may end itself here: a browser tab cannot close itself.
    virtual bool app_can_end() const { return true; }
};

/// A backend that drops everything: frames of the manual length, no events, nothing shown, every
/// sound and link dropped. Tests derive from it to watch or change one thing.
class NullBackend : public Backend {
  public:
    double next_frame(double manual, double) override { return manual; }
    void poll(InputSink&) override {}
    void present(const DrawList&) override {}
    bool takes_shots() const override { return false; }
    bool take_shot(const std::string&) override { return false; }
    void play(const AudioClip&, float, SoundGroup) override {}
    void stop_sounds(SoundGroup) override {}
    void set_audio_paused(bool) override {}
    void open_link(const std::string&) override {}
    void set_sleep_timeout(int) override {}
};

/// The backend of an engine that has none (a bare engine in a unit test): a NullBackend.
Backend& no_backend();

}  // namespace zibble
