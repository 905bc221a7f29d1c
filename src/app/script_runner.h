#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/script.h"
#include "platform/core/engine.h"

namespace zibble {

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

}  // namespace zibble
