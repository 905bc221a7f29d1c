#include "app/run_modes.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/monkey.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "app/trace_writer.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/key_highlight.h"
#include "platform/scene/scene_library.h"
#include "shared/game_settings.h"

namespace zibble {

namespace {

std::string list_path(Engine& engine) {
    return engine.assets().full_path("scenes/scenes.json");
}

}  // namespace

std::string use_settings_options(Engine& engine, const Options& options) {
    if (options.store_host)
        if (std::string e = GameSettings::use_store_host(engine.assets(), *options.store_host);
            !e.empty())
            return e;
    // Settings that cannot be read leave switch play off; --validate names their problem.
    std::string error;
    const GameSettings* settings = engine.assets().load<GameSettings>(GameSettings::kPath, error);
    engine.highlight().set_switch_step(
        options.switch_step.value_or(settings ? settings->switchStep : 0));
    return {};
}

std::string load_start_scene(Engine& engine, const Options& options) {
    if (std::string error = use_settings_options(engine, options); !error.empty()) return error;
    if (std::string error = engine.scenes().read_list(list_path(engine)); !error.empty())
        return error;
    if (options.scene_file) return engine.load_scene_file(*options.scene_file);
    if (options.scene && !engine.scenes().index_of(*options.scene))
        return "no scene named \"" + *options.scene + "\" in the scene list";
    int index =
        options.scene ? *engine.scenes().index_of(*options.scene) : options.index.value_or(0);
    if (!engine.scenes().name_at(index))
        return "no scene at build index " + std::to_string(index) + " in the scene list";
    std::string error;
    if (!engine.scenes().scene(*engine.scenes().name_at(index), error)) return error;
    engine.load_scene(index);
    return {};
}

std::optional<ScriptParse> read_script(const Options& options, std::string& error) {
    if (!options.script) return ScriptParse{};
    std::string text;
    if (*options.script == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        text = s.str();
    } else {
        std::ifstream in(*options.script);
        if (!in) {
            error = *options.script + ": cannot open the script";
            return std::nullopt;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    ScriptParse parsed = parse_script(text, options.dt.value_or(kDefaultFrameTime));
    if (!parsed.error.empty()) {
        error = parsed.error;
        return std::nullopt;
    }
    return parsed;
}

bool open_trace(const Options& options, std::ofstream& file, std::ostream*& out) {
    out = nullptr;
    if (options.trace && *options.trace == "-") {
        out = &std::cout;
    } else if (options.trace) {
        file.open(*options.trace);
        if (!file) {
            std::cerr << *options.trace << ": cannot write the trace\n";
            return false;
        }
        out = &file;
    }
    return true;
}

int open_run(const Options& options, RunStart& run) {
    std::string error;
    std::optional<ScriptParse> script = read_script(options, error);
    if (!script) {
        std::cerr << error << '\n';
        return 2;
    }
    run.script = std::move(*script);
    std::ostream* trace_out = nullptr;
    if (!open_trace(options, run.trace_file, trace_out)) return 2;
    if (trace_out) run.trace.emplace(*trace_out);
    return 0;
}

int start_run(const Options& options, const std::string& preferences_file, RunStart& run) {
    if (int code = open_run(options, run); code != 0) return code;
    Engine& engine = run.engine.emplace(engine_config(options, preferences_file));
    if (run.trace) {
        for (const std::string& name : names_in_script(run.script.commands)) run.trace->watch(name);
        engine.set_trace(&*run.trace);
    }
    if (std::string e = load_start_scene(engine, options); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    return 0;
}

int run_headless(const Options& options) {
    if (options.monkey) {
        RunStart monkey_run;  // the monkey makes engines of its own
        if (int code = open_run(options, monkey_run); code != 0) return code;
        return play_monkey(options, monkey_run.script, monkey_run.trace_writer());
    }
    // The backend outlives the engine, which points to it.
    HeadlessBackend backend;
    RunStart run;
    if (int code = start_run(options, "", run); code != 0) return code;
    Engine& engine = *run.engine;
    TraceWriter* trace = run.trace_writer();
    return play_session(engine, backend, options, run.script, /*until_quit=*/false,
                        [&](const Session&) {
                            if (trace) trace->after_frame(engine.time(), engine.frame());
                        });
}

int run_validate(const Options& options) {
    Engine engine(engine_config(options, ""));
    int problems = 0;
    if (std::string e = engine.scenes().read_list(list_path(engine)); !e.empty()) {
        std::cout << e << '\n';
        return 1;
    }
    for (const std::string& name : engine.scenes().names()) {
        std::string error;
        if (!engine.scenes().scene(name, error)) {
            std::cout << error << '\n';
            ++problems;
        }
    }
    std::filesystem::path templates = std::filesystem::path(engine.assets().root()) / "templates";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(templates, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        if (!engine.scenes().template_named(entry.path().stem().string(), error)) {
            std::cout << error << '\n';
            ++problems;
        }
    }
    // The settings, as the options leave them.
    if (std::string e = use_settings_options(engine, options); !e.empty()) {
        std::cout << e << '\n';
        ++problems;
    } else if (std::string error; !engine.assets().load<GameSettings>(GameSettings::kPath, error)) {
        std::cout << error << '\n';
        ++problems;
    }
    std::cout << (problems ? std::to_string(problems) + " problem(s)"
                           : "all scenes and templates are valid")
              << '\n';
    return problems ? 1 : 0;
}

int run_list_scenes(const Options& options) {
    Engine engine(engine_config(options, ""));
    if (std::string e = engine.scenes().read_list(list_path(engine)); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    const auto& names = engine.scenes().names();
    for (size_t i = 0; i < names.size(); ++i) std::cout << i << ' ' << names[i] << '\n';
    return 0;
}

}  // namespace zibble
