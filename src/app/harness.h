#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/script.h"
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

/// Writes trace events as JSON Lines.
class TraceWriter : public Trace {
  public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    void record(double time, std::uint64_t frame, std::string_view event,
                const TraceFields& fields) override;
    bool watches(std::string_view name) const override { return watched_.count(std::string(name)); }
    void watch(const std::string& name) { watched_.insert(name); }

  private:
    std::ostream& out_;
    std::set<std::string> watched_;
};

/// Plays a checked script on an engine. `run_frame` runs one frame of the given length: the
/// headless loop just runs the engine, the window also draws.
class ScriptRunner {
  public:
    using FrameRunner = std::function<void(double dt)>;
    using ShotTaker = std::function<bool(const std::string& path)>;
    ScriptRunner(Engine& engine, FrameRunner run_frame, double dt);
    void set_shot_taker(ShotTaker shot) { shot_ = std::move(shot); }

    /// Runs every command; returns false when a command failed (already logged).
    bool run(const std::vector<ScriptCommand>& commands);
    void run_seconds(double seconds);
    /// Keeps placing the running level's revealed piece until `levels` levels have been
    /// completed (the game moving on to another scene). False when nothing is left to place
    /// for a while (already logged).
    bool autoplay(int levels);
    bool quit_requested() const;
    double dt() const { return dt_; }

  private:
    bool execute(const ScriptCommand& command);
    void frame() { run_frame_(dt_); }
    void touch(TouchEvent::Kind kind, Vec2 world, int finger);
    void wait_for_physics();
    bool drag(Vec2 from, Vec2 to, int steps);
    bool place(const ScriptCommand& command);
    bool place_piece(Component& piece, Vec2 offset);
    bool dump(const std::string& what);
    bool fail(const ScriptCommand& command, const std::string& message);

    Engine& engine_;
    FrameRunner run_frame_;
    ShotTaker shot_;
    double dt_;
    bool quit_ = false;
};

/// Names that script commands mention, whose removal the trace reports.
std::set<std::string> names_in_script(const std::vector<ScriptCommand>& commands);

/// The JSON of a `dump` line for an object.
TraceFields dump_fields(SceneObject& object);

/// Reads the scene list and loads the start scene the options name (default: index 0).
/// Returns an error message or "".
std::string load_start_scene(Engine& engine, const Options& options);

/// The engine settings the options ask for; preferences go to `default_preferences` unless
/// --prefs names a file (an empty name keeps them in memory).
EngineConfig engine_config(const Options& options, const std::string& default_preferences);

int run_headless(const Options& options);
int run_validate(const Options& options);
int run_list_scenes(const Options& options);
/// Reads the script the options name; exits the program with code 2 on a bad script.
std::optional<ScriptParse> read_script(const Options& options, std::string& error);

}  // namespace zibble
