#pragma once

#include <optional>
#include <string>

#include "app/options.h"
#include "app/script.h"

namespace zibble {

/// Reads the scene list and loads the start scene the options name (default: index 0).
/// Returns an error message or "".
std::string load_start_scene(Engine& engine, const Options& options);

int run_headless(const Options& options);
int run_validate(const Options& options);
int run_list_scenes(const Options& options);
/// Reads the script the options name; exits the program with code 2 on a bad script.
std::optional<ScriptParse> read_script(const Options& options, std::string& error);

}  // namespace zibble
