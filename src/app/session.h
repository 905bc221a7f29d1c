#pragma once

#include <functional>

#include "app/options.h"
#include "app/script.h"
#include "platform/core/backend.h"
#include "platform/media/graphics.h"

namespace zibble {

/// One run of the game: an engine driven by a backend, one frame at a time. While the session
/// lasts, the backend is the engine's (sound, links and the sleep timeout go to it).
class Session {
  public:
    Session(Engine& engine, Backend& backend);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// One frame: waits for it, hands the engine the events that came in, runs the engine,
    /// syncs the storage (sync_storage) and presents its drawing. `manual`: the frame's length on a
    /// manual clock (headless, --dt). Once the backend ends (the window closed) the game is asked
    /// to quit.
    void frame(double manual);
    /// Whether the game asked to quit, or the backend ended.
    bool quit_requested() const;
    /// The end of a run: saves the preferences whole, changed or not, and has the backend keep
    /// them, as after a frame.
    void save_preferences();
    /// Wall seconds the last frame's running and presenting took (not its wait).
    double last_work_seconds() const { return last_work_seconds_; }

  private:
    /// Saves the preferences that changed in the frame and, when any save was written since the
    /// last sync, has the backend keep the files (Backend::sync_storage).
    void sync_storage();

    Engine& engine_;
    Backend& backend_;
    EngineInput input_;
    DrawList drawing_;
    bool backend_ended_ = false;
    int saves_synced_ = 0;
    double last_work_seconds_ = 0;
};

/// Play until the game quits, one frame a call, from whatever loop the platform runs: a
/// window's, or a page's animation frames. It keeps no loop of its own.
class PlayUntilQuit {
  public:
    /// `after_frame` (may be empty) runs after every frame.
    PlayUntilQuit(Engine& engine, Backend& backend, const Options& options,
                  std::function<void(const Session&)> after_frame = {});
    /// Runs one frame. False once the game has quit or the backend ended: the preferences are
    /// saved then (Session::save_preferences), and no frame runs after it.
    bool frame();
    /// The session the frames run on (a page asks it when a frame is due).
    const Session& session() const { return session_; }

  private:
    Engine& engine_;
    Session session_;
    double dt_;
    std::function<void(const Session&)> after_frame_;
    bool done_ = false;
};

/// Plays a run on a session of `engine` over `backend`: the script, then --autoplay, then --run
/// seconds; or, with `until_quit`, frames until the game quits. `after_frame` (may be empty)
/// runs after every frame. Saves the preferences at the end. Returns the exit code: 0, or 1
/// when a command failed. With `until_quit` the frames come from a plain loop over
/// PlayUntilQuit.
int play_session(Engine& engine, Backend& backend, const Options& options,
                 const ScriptParse& script, bool until_quit,
                 const std::function<void(const Session&)>& after_frame = {});

}  // namespace zibble
