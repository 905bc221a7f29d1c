/*
 * Drives the engine frame by frame through a backend, either until the game quits or through a
 * script, autoplay and a timed run. In each frame the backend supplies the time step and the
 * input, the engine runs, changed preferences are saved, and the drawing is presented. Both ways
 * of playing share the same session frame and end by saving the preferences.
 */
#include "app/session.h"

#include <chrono>

#include "app/script_runner.h"
#include "app/soak_report.h"
#include "platform/core/backend.h"
#include "platform/device/services.h"

namespace zibble {

Session::Session(Engine& engine, Backend& backend)
    : engine_(engine), backend_(backend), input_(engine) {
    engine_.set_backend(&backend_);
}

Session::~Session() {
    // The engine is only borrowed and may outlive the session, so it must not keep a pointer to
    // this backend.
    engine_.set_backend(nullptr);
}

void Session::frame(double manual) {
    // Waiting comes before polling, so that the touch that ends a wait is in the frame it wakes.
    double dt = backend_.next_frame(manual, engine_.idle_for());
    // Once the backend has ended it is not polled again, though a running script may still ask for
    // frames.
    if (!backend_ended_) {
        backend_.poll(input_);
        if (input_.quit_asked()) {
            backend_ended_ = true;
            // Closing the window ends the app, and with it any script still running.
            if (!engine_.system<Services>().quit_requested()) engine_.system<Services>().quit();
        }
    }
    // The clock starts after the wait and the polling, so the figure covers the engine, the
    // storage sync, the collecting of the drawing and its presenting.
    auto work_started = std::chrono::steady_clock::now();
    engine_.run_frame(dt);
    sync_storage();
    collect_drawing(engine_, drawing_);
    backend_.present(drawing_);
    last_work_seconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - work_started).count();
}

void Session::save_preferences() {
    engine_.system<Services>().preferences().save();
    sync_storage();
}

void Session::sync_storage() {
    // On the disk by the frame's end, not at exit only, and then where the platform keeps it.
    // Saves made outside a frame (a script's) are kept with it too.
    Preferences& preferences = engine_.system<Services>().preferences();
    preferences.save_changes();
    // The counter tells whether files were written since the last sync: with 3 saves written and 2
    // synced the backend is called, with 3 and 3 it is not.
    if (preferences.saves_written() == saves_synced_) return;
    saves_synced_ = preferences.saves_written();
    backend_.sync_storage();
}

bool Session::quit_requested() const {
    return backend_ended_ || engine_.system<Services>().quit_requested();
}

PlayUntilQuit::PlayUntilQuit(Engine& engine, Backend& backend, const Options& options,
                             std::function<void(const Session&)> after_frame)
    : engine_(engine),
      session_(engine, backend),
      dt_(options.dt.value_or(kDefaultFrameTime)),
      after_frame_(std::move(after_frame)) {}

bool PlayUntilQuit::frame() {
    if (done_) return false;
    // Checked before the frame, so the frame in which the quit was asked is still presented and
    // reported; the next call saves and stops.
    if (session_.quit_requested()) {
        done_ = true;
        session_.save_preferences();
        return false;
    }
    session_.frame(dt_);
    if (after_frame_) after_frame_(session_);
    return true;
}

int play_session(Engine& engine, Backend& backend, const Options& options,
                 const ScriptParse& script, bool until_quit,
                 const std::function<void(const Session&)>& after_frame) {
    if (until_quit) {
        PlayUntilQuit play(engine, backend, options, after_frame);
        while (play.frame()) {
        }
        return 0;
    }
    Session session(engine, backend);
    SoakReport soak;
    // Script, autoplay and timed frames all pass through here, so each one is counted for the soak
    // report.
    auto frame = [&](double dt) {
        session.frame(dt);
        soak.frame_done(session.last_work_seconds());
        if (after_frame) after_frame(session);
    };
    ScriptRunner runner(engine, frame, options.dt.value_or(kDefaultFrameTime));
    if (options.soak_report > 0)
        runner.report_levels_every(options.soak_report, [&](int levels) {
            engine.trace("stats", soak.take(levels, backend.textures_held()));
        });
    if (backend.takes_shots())
        runner.set_shot_taker([&](const std::string& path) { return backend.take_shot(path); });
    bool ok = runner.run(script.commands);
    // Autoplay stands left of && so that it runs even after a failed script; the failure still
    // gives exit code 1.
    ok = runner.autoplay(options.autoplay) && ok;
    runner.run_seconds(options.run);
    session.save_preferences();
    return ok ? 0 : 1;
}

}  // namespace zibble
