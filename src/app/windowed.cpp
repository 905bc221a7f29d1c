#include "app/windowed.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/script_runner.h"
#include "platform/sdl/game_window.h"
#include "platform/services/services.h"

namespace zibble {

namespace {

// The PNGs the start scene uses, as files. SVGs are left out: they are drawn at the size
// they appear on screen, which is only known once the window is open.
std::vector<std::string> start_scene_pictures(Engine& engine) {
    std::vector<std::string> files;
    for (const Image* image : engine.assets().images())
        if (std::filesystem::path(image->path()).extension() == ".png")
            files.push_back(engine.assets().full_path(image->path()));
    return files;
}

}  // namespace

int run_windowed(const Options& options) {
    std::string error;
    std::optional<ScriptParse> script = read_script(options, error);
    if (!script) {
        std::cerr << error << '\n';
        return 2;
    }
    Engine engine(engine_config(options, default_preferences_file()));
    // The scene is read first so that its pictures can be decoded while the window opens; its
    // components only start in the first frame, once the window and its sound are there.
    if (std::string e = load_start_scene(engine, options); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    sdl::GameWindow window(engine,
                           {options.fullscreen, options.window_width, options.window_height},
                           start_scene_pictures(engine));
    if (!window.ok()) {
        std::cerr << "zibble: " << window.error() << '\n';
        return 1;
    }
    // For bench/startup: the moment the first frame of the start scene is on screen.
    bool report_first_frame = std::getenv("ZIBBLE_REPORT_FIRST_FRAME") != nullptr;
    // For bench/scene-switch: how long each frame's work and drawing took, with its scene.
    bool report_frame_times = std::getenv("ZIBBLE_REPORT_FRAME_TIMES") != nullptr;
    bool open = true;
    // With --dt every frame advances the game by the same time, whatever the wall clock says.
    auto frame = [&](double dt) {
        if (open && !window.poll()) {
            open = false;
            // Closing the window ends the app, and with it any script still running.
            if (!engine.services().quit_requested()) engine.services().quit();
        }
        double frame_dt = options.dt ? dt : window.pace();
        auto work_started = std::chrono::steady_clock::now();
        engine.run_frame(frame_dt);
        window.draw();
        if (report_frame_times) {
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - work_started;
            std::cout << "frame-time " << engine.scenes_loaded() << ' ' << took.count() << ' '
                      << engine.active_scene_name() << '\n';
        }
        if (report_first_frame && window.frames_presented() > 0) {
            report_first_frame = false;
            auto now = std::chrono::system_clock::now().time_since_epoch();
            std::cout << std::fixed << "first-frame " << std::chrono::duration<double>(now).count()
                      << std::endl;
        }
    };
    ScriptRunner runner(engine, frame, options.dt.value_or(1.0 / 60));
    runner.set_shot_taker([&](const std::string& path) { return window.save_png(path); });
    bool ok = true;
    if (options.script || options.autoplay) {
        ok = runner.run(script->commands);
        ok = runner.autoplay(options.autoplay) && ok;
        runner.run_seconds(options.run);
    } else {
        while (!runner.quit_requested()) frame(runner.dt());
    }
    engine.services().preferences().save();
    return ok ? 0 : 1;
}

}  // namespace zibble
