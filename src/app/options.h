#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"

namespace zibble {

/// A frame of game time when nothing sets one (--dt, the script's `dt`): the engine's.
inline constexpr double kDefaultFrameTime = Engine::kDefaultFrameTime;
/// Frame times outside these bounds are refused, on the command line and in scripts alike.
inline constexpr double kShortestFrameTime = 1e-4;
inline constexpr double kLongestFrameTime = 1;

/// What the command line asked for.
struct Options {
    enum class Mode { Window, Headless, Validate, ListScenes, Help, Version } mode = Mode::Window;
    std::optional<std::string> scene;
    std::optional<int> index;
    std::optional<std::string> scene_file;
    std::optional<std::string> script;  // a file, or "-" for standard input
    std::optional<std::string> trace;   // a file, or "-" for standard output
    std::optional<std::uint64_t> seed;
    std::optional<double> dt;  // windowed: a manual clock
    double run = 0;
    int autoplay = 0;     // levels to play through after the script
    int soak_report = 0;  // with autoplay: a `stats` trace line every this many levels
    std::optional<std::uint64_t> monkey;    // random events after the script (needs --seed)
    std::optional<std::string> monkey_out;  // the monkey's commands, as a script that replays them
    std::optional<std::string> prefs;
    std::optional<std::string> store_host;  // instead of the settings' "storeHost"
    std::optional<double> switch_step;      // instead of the settings' "switchStep"
    bool editor = false;
    std::optional<std::string> assets;  // the asset folder; none: the engine's own default
    bool fullscreen = false;
    bool no_ads = false;      // windowed: no ad ever fills (the default; wins over test_ads)
    bool test_ads = false;    // windowed: the ad stand-ins fill with test ads
    int window_width = 1280;  // windowed: --size WxH
    int window_height = 720;
};

/// Parses argv; on a bad option returns nullopt and sets `error`. --help and --version come back
/// as their modes, for the caller to print help() or version() and exit 0.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
/// The short form of the command line, printed after an error.
std::string usage();
/// The usage and every option of every mode, described (--help).
std::string help();
/// "zibble VERSION" (--version).
std::string version();

/// The engine settings the options ask for; preferences go to `default_preferences` unless
/// --prefs names a file (an empty name keeps them in memory).
EngineConfig engine_config(const Options& options, const std::string& default_preferences);

/// Reads a whole word as a finite number; nullopt for anything else, including numbers beyond
/// the range of a double ("1e400") or below its smallest ("1e-400").
std::optional<double> read_number(std::string_view text);
/// True for a frame time the game runs with: kShortestFrameTime..kLongestFrameTime seconds.
bool is_frame_time(double seconds);

}  // namespace zibble
