/*
 * Runs the command line's modes that need no window: it plays a script on the headless backend,
 * checks the scenes, templates and settings, or lists the scenes. A played run fills one RunStart
 * in steps: open_run reads the script and opens the trace, start_run builds the engine and loads
 * the start scene, play_session runs the frames, and finish_trace writes out the trace and settles
 * the exit code. The helpers that load things hand back an error text, empty for success, and the
 * functions that return an exit code print it.
 */
#include "app/run_modes.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/monkey.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "app/trace_writer.h"
#include "menus/sound_toggle.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/key_highlight.h"
#include "platform/scene/scene_library.h"
#include "shared/game_settings.h"

namespace zibble {

namespace {

std::string list_path(Engine& engine) {
    return engine.system<AssetStore>().full_path("scenes/scenes.json");
}

}  // namespace

bool read_script_text(std::istream& in, const std::string& name, std::string& text,
                      std::string& error) {
    // Read in pieces up to one byte past the limit: a device or a pipe that never ends (or
    // a file too large) is refused before it fills the memory.
    text.clear();
    std::array<char, std::size_t{64} * 1024> piece{};
    // The test is <= so that a text of exactly the limit gets one more read: the end of the stream
    // accepts it, a further byte refuses it. The text can overshoot by at most one piece before
    // the loop ends.
    while (text.size() <= kMaxScriptBytes) {
        in.read(piece.data(), piece.size());
        // A short last piece sets the stream's fail state along with its end, so the bytes are
        // kept before that state is tested.
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (text.size() > kMaxScriptBytes) {
        error = name + ": larger than " +
                std::to_string(kMaxScriptBytes / (std::size_t{1024} * 1024)) +
                " MB, too large to read";
        text.clear();
        return false;
    }
    // Reaching the end leaves the stream failed too, so bad(), a real read error, is what counts
    // here.
    if (in.bad()) {
        error = name + ": cannot read the script";
        text.clear();
        return false;
    }
    return true;
}

// A refused store host returns at once, before switch play is touched.
std::string use_settings_options(Engine& engine, const Options& options) {
    if (options.store_host)
        if (std::string e =
                GameSettings::use_store_host(engine.system<AssetStore>(), *options.store_host);
            !e.empty())
            return e;
    // Settings that cannot be read leave switch play off; --validate names their problem.
    std::string error;
    const GameSettings* settings =
        engine.system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    // The option wins over the file, and with neither the step is 0. An option of 1.5 against a
    // file's 2 gives 1.5.
    engine.system<KeyHighlight>().set_switch_step(
        options.switch_step.value_or(settings ? settings->switchStep : 0));
    return {};
}

// The list has to be read before the lookups by name and index below. A scene file wins over a
// name, a name over an index, and with none of them index 0 is loaded.
std::string load_start_scene(Engine& engine, const Options& options) {
    if (std::string error = use_settings_options(engine, options); !error.empty()) return error;
    if (std::string error = engine.system<SceneLibrary>().read_list(list_path(engine));
        !error.empty())
        return error;
    if (options.scene_file) return engine.load_scene_file(*options.scene_file);
    if (options.scene && !engine.system<SceneLibrary>().index_of(*options.scene))
        return "no scene named \"" + *options.scene + "\" in the scene list";
    // The name was found just above, so the lookup can be dereferenced here.
    int index = options.scene ? *engine.system<SceneLibrary>().index_of(*options.scene)
                              : options.index.value_or(0);
    if (!engine.system<SceneLibrary>().name_at(index))
        return "no scene at build index " + std::to_string(index) + " in the scene list";
    std::string error;
    // Reads the scene for its error text first: the outcome of load_scene is not looked at here,
    // so a scene that cannot be read has to be caught before that call.
    if (!engine.system<SceneLibrary>().scene(*engine.system<SceneLibrary>().name_at(index), error))
        return error;
    engine.load_scene(index);
    return {};
}

std::optional<ScriptParse> read_script(const Options& options, std::string& error) {
    if (!options.script) return ScriptParse{};
    std::string text;
    if (*options.script == "-") {
        if (!read_script_text(std::cin, "standard input", text, error)) return std::nullopt;
    } else {
        const std::string& path = *options.script;
        // With `ec` a path that cannot be examined does not throw. It counts as no folder and
        // falls through to the open below, which reports it.
        std::error_code ec;
        // A folder opens as a stream that reads as empty, which would play as an empty script.
        if (std::filesystem::is_directory(path, ec)) {
            error = path + ": is a folder, not a file";
            return std::nullopt;
        }
        // Binary mode hands the parser the bytes as stored, without the line-end translation of
        // Windows text streams.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = path + ": cannot open the script";
            return std::nullopt;
        }
        if (!read_script_text(in, path, text, error)) return std::nullopt;
    }
    ScriptParse parsed = parse_script(text, options.dt.value_or(kDefaultFrameTime));
    if (!parsed.error.empty()) {
        error = parsed.error;
        return std::nullopt;
    }
    return parsed;
}

// `out` may point at the caller's `file`, so that stream has to outlive whatever writes to `out`.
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
    // Opened after the script has parsed: opening empties the named file, so a bad script leaves
    // an earlier trace as it was.
    if (!open_trace(options, run.trace_file, trace_out)) return 2;
    if (trace_out) run.trace.emplace(*trace_out);
    return 0;
}

namespace {

/// Why the settings file cannot be used, naming it; "" when it can.
std::string settings_problem(Engine& engine) {
    std::string error;
    if (engine.system<AssetStore>().load<GameSettings>(GameSettings::kPath, error)) return {};
    const std::string file = engine.system<AssetStore>().full_path(GameSettings::kPath);
    // The loader's message may already begin with the full path; the path is put in front just
    // when it is missing, so it is not named twice.
    return error.starts_with(file) ? error : file + ": " + error;
}

/// Says at start when the settings file is there but cannot be used. No file at all is a build
/// without settings: the defaults hold, and nothing is said.
void warn_of_broken_settings(Engine& engine) {
    std::error_code ec;
    const std::string file = engine.system<AssetStore>().full_path(GameSettings::kPath);
    // symlink_status looks at the link itself, so a link to a missing file counts as a file that
    // is there and gets the warning. Following the link would report no file and say nothing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return;
    if (std::string problem = settings_problem(engine); !problem.empty())
        engine.log(LogLevel::Warning, problem + " (the game goes on with the default settings)");
}

}  // namespace

int finish_trace(const Options& options, RunStart& run, int code) {
    if (!run.trace) return code;
    const std::string failure = run.trace->finish();
    if (failure.empty()) return code;
    // run.trace exists just when open_run found options.trace set, so the option can be
    // dereferenced.
    const std::string name = *options.trace == "-" ? "standard output" : *options.trace;
    std::cerr << name << ": cannot write the trace (" << failure << ")\n";
    // An earlier failure keeps its own code: 2 stays 2, while 0 becomes 1.
    return code != 0 ? code : 1;
}

int start_run(const Options& options, const std::string& preferences_file, RunStart& run) {
    if (int code = open_run(options, run); code != 0) return code;
    Engine& engine = run.engine.emplace(engine_config(options, preferences_file));
    if (run.trace) {
        // Names are watched and the trace attached before the start scene loads, so that what
        // happens during loading can be traced as well.
        for (const std::string& name : names_in_script(run.script.commands)) run.trace->watch(name);
        engine.set_trace(&*run.trace);
    }
    apply_saved_sound_choice(engine);
    if (std::string e = load_start_scene(engine, options); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    // A broken settings file is worth a warning but does not stop the run, so the result is still
    // 0.
    warn_of_broken_settings(engine);
    return 0;
}

int run_headless(const Options& options) {
    if (options.monkey) {
        RunStart monkey_run;  // the monkey makes engines of its own
        if (int code = open_run(options, monkey_run); code != 0) return code;
        // monkey_run lends its script and trace here; its own engine stays empty.
        const int code = play_monkey(options, monkey_run.script, monkey_run.trace_writer());
        return finish_trace(options, monkey_run, code);
    }
    // The backend outlives the engine, which points to it.
    HeadlessBackend backend;
    RunStart run;
    if (int code = start_run(options, "", run); code != 0) return code;
    Engine& engine = *run.engine;
    TraceWriter* trace = run.trace_writer();
    const int code = play_session(engine, backend, options, run.script, /*until_quit=*/false,
                                  [&](const Session&) {
                                      if (trace) trace->after_frame(engine.time(), engine.frame());
                                  });
    return finish_trace(options, run, code);
}

// Goes on after a problem, so that one run prints them all. An unreadable scene list does end it
// at once, since it supplies the names to check.
int run_validate(const Options& options) {
    Engine engine(engine_config(options, ""));
    int problems = 0;
    if (std::string e = engine.system<SceneLibrary>().read_list(list_path(engine)); !e.empty()) {
        std::cout << e << '\n';
        return 1;
    }
    for (const std::string& name : engine.system<SceneLibrary>().names()) {
        std::string error;
        if (!engine.system<SceneLibrary>().scene(name, error)) {
            std::cout << error << '\n';
            ++problems;
        }
    }
    std::filesystem::path templates =
        std::filesystem::path(engine.system<AssetStore>().root()) / "templates";
    std::error_code ec;
    // With `ec`, a missing templates folder gives an empty range instead of an exception, so
    // having no templates is no problem.
    for (const auto& entry : std::filesystem::directory_iterator(templates, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        // Templates are looked up by file name without the extension: templates/coin.json is
        // checked as "coin".
        if (!engine.system<SceneLibrary>().template_named(entry.path().stem().string(), error)) {
            std::cout << error << '\n';
            ++problems;
        }
    }
    // The settings, as the options leave them.
    if (std::string e = use_settings_options(engine, options); !e.empty()) {
        std::cout << e << '\n';
        ++problems;
    } else if (std::string problem = settings_problem(engine); !problem.empty()) {
        // Looked at when the options were accepted, so a refused store host counts as one problem
        // and the settings file adds no second.
        std::cout << problem << '\n';
        ++problems;
    }
    std::cout << (problems ? std::to_string(problems) + " problem(s)"
                           : "all scenes and templates are valid")
              << '\n';
    // The count is not used as the exit code: POSIX keeps eight bits of it, so 256 problems would
    // read as success.
    return problems ? 1 : 0;
}

int run_list_scenes(const Options& options) {
    Engine engine(engine_config(options, ""));
    if (std::string e = engine.system<SceneLibrary>().read_list(list_path(engine)); !e.empty()) {
        // Goes to standard error, so standard output carries nothing but list lines.
        std::cerr << e << '\n';
        return 1;
    }
    const auto& names = engine.system<SceneLibrary>().names();
    for (size_t i = 0; i < names.size(); ++i) std::cout << i << ' ' << names[i] << '\n';
    return 0;
}

}  // namespace zibble
