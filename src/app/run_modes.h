#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/script.h"

namespace zibble {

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
/// Reads and checks the script the options name (none: an empty script). On a bad or
/// unreadable script returns nullopt and sets `error`; the caller decides how to end.
std::optional<ScriptParse> read_script(const Options& options, std::string& error);
/// Where the trace the options ask for goes: standard output, `file` opened on the named file,
/// or nowhere (null) when none is asked. False, with a message on standard error, when the
/// file cannot be written.
bool open_trace(const Options& options, std::ofstream& file, std::ostream*& out);

}  // namespace zibble
