#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace zibble {

/// What the command line asked for.
struct Options {
    enum class Mode { Window, Headless, Validate, ListScenes } mode = Mode::Window;
    std::optional<std::string> scene;
    std::optional<int> index;
    std::optional<std::string> scene_file;
    std::optional<std::string> script;  // a file, or "-" for standard input
    std::optional<std::string> trace;   // a file, or "-" for standard output
    std::optional<std::uint64_t> seed;
    std::optional<double> dt;  // windowed: a manual clock
    double run = 0;
    int autoplay = 0;  // levels to play through after the script
    std::optional<std::string> prefs;
    bool editor = false;
    bool fullscreen = false;
    int window_width = 1280;  // windowed: --size WxH
    int window_height = 720;
};

/// Parses argv; on a bad option returns nullopt and sets `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage();

/// The engine settings the options ask for; preferences go to `default_preferences` unless
/// --prefs names a file (an empty name keeps them in memory).
EngineConfig engine_config(const Options& options, const std::string& default_preferences);

}  // namespace zibble
