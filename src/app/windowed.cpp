#include "app/windowed.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "app/script_runner.h"
#include "app/session.h"
#include "app/trace_writer.h"
#include "platform/device/preferences.h"
#include "platform/device/services.h"
#include "platform/sdk_standins/ad_stand_ins.h"
#include "platform/sdl/browser.h"
#include "platform/sdl/game_window.h"
#include "shared/game_settings.h"

namespace zibble {

namespace {

// The PNGs loaded so far (the start scene's), as files. SVGs are left out: the renderer draws
// them at a size that follows their height on screen, which is only known once they are drawn.
std::vector<std::string> start_scene_pictures(Engine& engine) {
    std::vector<std::string> files;
    for (const Image* image : engine.system<AssetStore>().images())
        if (std::filesystem::path(image->path()).extension() == ".png")
            files.push_back(engine.system<AssetStore>().full_path(image->path()));
    return files;
}

/// --test-ads asks for test ads; --no-ads or the "adsNoFill" setting refuses them.
AdFill window_ad_fill(Engine& engine, const Options& options) {
    std::string error;
    const GameSettings* settings =
        engine.system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    return player_ad_fill(options.test_ads, options.no_ads || (settings && settings->adsNoFill));
}

/// Links wait behind the grown-up gate unless the settings turn it off; settings that cannot
/// be read keep it on.
bool window_gate_on(Engine& engine) {
    std::string error;
    const GameSettings* settings =
        engine.system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    return !settings || settings->grownUpGate;
}

}  // namespace

namespace {

/// What a window run holds. In a page it outlives run_windowed, which returns while the
/// page's animation frames go on; members are torn down in reverse, the window before the
/// engine it reports to.
struct WindowRun {
    Options options;  // a page's frames outlive the caller's
    RunStart run;
    std::unique_ptr<sdl::GameWindow> window;
    std::optional<PlayUntilQuit> play;
};

#ifdef __EMSCRIPTEN__
// How long one of a page's animation frames may spend decoding the start scene's pictures
// before the first frame: a frame that decoded them all would hold the page for a long while
// on a slow phone.
constexpr double kDecodeSlice = 0.04;
#endif

/// Opens the window for the run, its start scene's pictures decoding meanwhile; `in_steps`
/// leaves its sound and the pictures not decoded yet to GameWindow::finish_opening. 0, or 1
/// when it cannot (the message is on standard error).
int open_window(WindowRun& r, bool in_steps) {
    Engine& engine = *r.run.engine;
    const Options& options = r.options;
    // With --dt every frame advances the game by the same time, whatever the wall clock says.
    r.window = std::make_unique<sdl::GameWindow>(
        engine, engine.system<AssetStore>(),
        sdl::WindowOptions{options.fullscreen, options.window_width, options.window_height,
                           options.dt.has_value(), nullptr, in_steps},
        start_scene_pictures(engine));
    if (!r.window->ok()) {
        std::cerr << "zibble: " << r.window->error() << '\n';
        return 1;
    }
    engine.system<AdStandIns>().set_ad_fill(window_ad_fill(engine, options));
    r.window->set_grown_up_gate(window_gate_on(engine));
    return 0;
}

/// What runs after each frame of the run: the trace, and the figures the benches ask for.
std::function<void(const Session&)> frame_report(WindowRun& r) {
    Engine& engine = *r.run.engine;
    sdl::GameWindow& window = *r.window;
    TraceWriter* trace = r.run.trace_writer();
    // For bench/startup: the moment the first frame of the start scene is on screen.
    bool report_first_frame = std::getenv("ZIBBLE_REPORT_FIRST_FRAME") != nullptr;
    // For bench/scene-switch: how long each frame's work and drawing took, with its scene.
    bool report_frame_times = std::getenv("ZIBBLE_REPORT_FRAME_TIMES") != nullptr;
    return [&engine, &window, trace, report_first_frame,
            report_frame_times](const Session& session) mutable {
        if (trace) trace->after_frame(engine.time(), engine.frame());
        if (report_frame_times)
            std::cout << "frame-time " << engine.scenes_loaded() << ' '
                      << session.last_work_seconds() * 1000 << ' ' << engine.active_scene_name()
                      << '\n';
        if (report_first_frame && window.frames_presented() > 0) {
            report_first_frame = false;
            auto now = std::chrono::system_clock::now().time_since_epoch();
            std::cout << std::fixed << "first-frame " << std::chrono::duration<double>(now).count()
                      << std::endl;
        }
    };
}

/// Reads the run's script and start scene and makes its engine. 0, or the exit code when the
/// run cannot start (the message is printed).
int start_window_run(WindowRun& r) {
    std::string no_preferences_file;
    const std::string preferences_file = default_preferences_file(no_preferences_file);
    if (int code = start_run(r.options, preferences_file, r.run); code != 0) return code;
    if (!no_preferences_file.empty() && !r.options.prefs)
        r.run.engine->log(LogLevel::Warning, no_preferences_file);
    return 0;
}

}  // namespace

int run_windowed(const Options& options) {
    // The scene is read first so that its pictures can be decoded while the window opens; its
    // components only start in the first frame, once the window and its sound are there.
    auto owned = std::make_unique<WindowRun>();
    WindowRun& r = *owned;
    r.options = options;
    // With nothing scripted (no script, --autoplay or --run) the window plays until it is closed
    // or the game quits.
    bool until_quit = !options.script && !options.autoplay && options.run == 0;
#ifdef __EMSCRIPTEN__
    if (until_quit) {
        // Each step of the start-up is a task of its own, so that none holds the page for
        // long: at the first animation frame the scene is read, at the next the window opens,
        // then its sound, then the scene's pictures decode a slice a frame, and then the
        // game's first frame runs.
        sdl::run_on_animation_frames([run = owned.release()] {
            int code = 0;
            if (!run->run.engine) {
                code = start_window_run(*run);
            } else if (!run->window) {
                code = open_window(*run, true);
                if (code == 0)
                    run->play.emplace(*run->run.engine, *run->window, run->options,
                                      frame_report(*run));
            } else if (run->window->finish_opening(kDecodeSlice)) {
                return 0.0;
            } else {
                double wait = run->window->idle_wait_left(run->run.engine->idle_for());
                if (wait > 0) return wait;
                if (run->play->frame()) return 0.0;
                delete run;
                return -1.0;
            }
            if (code == 0) return 0.0;
            delete run;
            return -1.0 - code;
        });
    }
#endif
    if (int code = start_window_run(r); code != 0) return code;
    if (int code = open_window(r, false); code != 0) return code;
    if (!until_quit) {
        const int code =
            play_session(*r.run.engine, *r.window, options, r.run.script, false, frame_report(r));
        return finish_trace(options, r.run, code);
    }
    r.play.emplace(*r.run.engine, *r.window, options, frame_report(r));
    while (r.play->frame()) {
    }
    return finish_trace(options, r.run, 0);
}

}  // namespace zibble
