#pragma once

#include <cstddef>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/script.h"
#include "app/trace_writer.h"
#include "platform/core/engine.h"
#include "platform/scene/json_file.h"

namespace zibble {

/// Applies what the options change in the settings (--store-host), then sets switch play from
/// --switch or the settings' "switchStep". Returns an error message or "".
std::string use_settings_options(Engine& engine, const Options& options);

/// Reads the scene list and loads the start scene the options name (default: index 0).
/// Returns an error message or "".
std::string load_start_scene(Engine& engine, const Options& options);

/// Plays the options' run on the headless backend, with a trace if asked. Returns the exit
/// code: 0; 1 when the start scene or a command failed; 2 for a bad script or trace file.
int run_headless(const Options& options);
/// Checks every listed scene and every template; prints the problems. 0 when there are none.
int run_validate(const Options& options);
/// Prints the scene list, one "INDEX NAME" a line.
int run_list_scenes(const Options& options);
/// The most a script may hold: as much as any of the game's JSON files.
inline constexpr std::size_t kMaxScriptBytes = kMaxJsonFileBytes;
/// Reads all of `in` (a script called `name` in messages) into `text`. False, with `error` set,
/// for more than kMaxScriptBytes or a read that fails.
bool read_script_text(std::istream& in, const std::string& name, std::string& text,
                      std::string& error);
/// Reads and checks the script the options name (none: an empty script). On a bad or
/// unreadable script returns nullopt and sets `error`; the caller decides how to end.
std::optional<ScriptParse> read_script(const Options& options, std::string& error);
/// Where the trace the options ask for goes: standard output, `file` opened on the named file,
/// or nowhere (null) when none is asked. False, with a message on standard error, when the
/// file cannot be written.
bool open_trace(const Options& options, std::ofstream& file, std::ostream*& out);

/// What a run sets up before its first frame. Members are torn down in reverse: the engine
/// first, then the trace it points to, then the trace's file.
struct RunStart {
    RunStart() = default;
    RunStart(const RunStart&) = delete;  // the trace writes to trace_file, in place
    RunStart& operator=(const RunStart&) = delete;

    ScriptParse script;
    std::ofstream trace_file;
    std::optional<TraceWriter> trace;
    std::optional<Engine> engine;

    TraceWriter* trace_writer() { return trace ? &*trace : nullptr; }
};

/// Reads the script and opens the trace the options ask for. Returns 0, or 2 for a bad script
/// or trace file (the message is on standard error).
int open_run(const Options& options, RunStart& run);
/// Ends the run's trace: writes out what is buffered. Returns `code`, or 1 (with a message on
/// standard error naming the file and the reason) when any of it could not be written.
int finish_trace(const Options& options, RunStart& run, int code);
/// The prologue of a played run: open_run(), then the engine (keeping its preferences in
/// `preferences_file`, "" for none), tracing the objects the script names, with the start scene
/// loaded. Returns 0, or the exit code when the run cannot start (the message is printed).
int start_run(const Options& options, const std::string& preferences_file, RunStart& run);

}  // namespace zibble
