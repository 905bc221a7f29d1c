#pragma once

#include <cstdint>
#include <string>

#include "platform/sdk_standins/sdk_events.h"

namespace zibble {

class AudioClip;
class Engine;
struct DrawList;

/// The one-shot sounds that end together: those played by the objects of one scene, stopped
/// when the scene is replaced, or kAppSounds, those of objects kept across scene loads, which
/// nothing stops.
using SoundGroup = std::uint64_t;
inline constexpr SoundGroup kAppSounds = 0;

/// The one seam between the engine and the world outside it. A session (src/app/session.h)
/// drives an engine over a backend, frame after frame: next_frame, poll, the engine's frame,
/// present. The headless backend (src/platform/headless/) runs on a manual clock and records
/// what it is asked to do; the SDL backend (src/platform/sdl/) is the desktop window. A new
/// platform is one more folder, started from src/platform/backend_template/; a new platform
/// service (an ad, an analytics event) is one more member here with its headless and its SDL
/// side (and its line in the template).
class Backend {
  public:
    virtual ~Backend() = default;

    /// Waits for the next frame and returns its length in seconds: `manual` on a manual clock,
    /// else the wall time since the last frame. `idle_for`: how long the game has nothing due
    /// (infinity: nothing until an event); a wall clock may sleep that long, waking for input.
    virtual double next_frame(double manual, double idle_for) = 0;
    /// Hands the events that arrived since the last call (touches, the back key, focus) to the
    /// engine. False once the app should end (the window was closed).
    virtual bool poll(Engine& engine) = 0;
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
    /// How the ad and analytics stand-ins behave here: driven by the script unless a backend
    /// says otherwise.
    virtual AdFill ad_fill() const { return AdFill::Scripted; }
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
    bool poll(Engine&) override { return true; }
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
