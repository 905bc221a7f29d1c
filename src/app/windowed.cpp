#include "app/windowed.h"

#include <iostream>

#include "platform/sdl/game_window.h"
#include "platform/services.h"

namespace zibble {

int run_windowed(const Options& options) {
    std::string error;
    std::optional<ScriptParse> script = read_script(options, error);
    if (!script) {
        std::cerr << error << '\n';
        return 2;
    }
    EngineConfig config;
    config.seed = options.seed;
    config.editor = options.editor;
    config.preferences_file = options.prefs.value_or(default_preferences_file());
    Engine engine(config);
    sdl::GameWindow window(engine, {options.fullscreen, 1280, 720});
    if (!window.ok()) {
        std::cerr << "zibble: " << window.error() << '\n';
        return 1;
    }
    if (std::string e = load_start_scene(engine, options); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    bool open = true;
    // With --dt every frame advances the game by the same time, whatever the wall clock says.
    auto frame = [&](double dt) {
        open = window.poll() && open;
        engine.run_frame(options.dt ? dt : window.pace());
        window.draw();
    };
    ScriptRunner runner(engine, frame, options.dt.value_or(1.0 / 60));
    runner.set_shot_taker([&](const std::string& path) { return window.save_png(path); });
    bool ok = true;
    if (options.script) {
        ok = runner.run(script->commands);
        runner.run_seconds(options.run);
    } else {
        while (open && !engine.services().quit_requested()) frame(runner.dt());
    }
    engine.services().preferences().save();
    return ok ? 0 : 1;
}

}  // namespace zibble
