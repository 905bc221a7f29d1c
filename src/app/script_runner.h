#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/script.h"
#include "platform/core/engine.h"

namespace zibble {

/// The longest move, in world units, of `place` and of a drag without a count of steps.
inline constexpr float kDragStep = 0.2f;

/// The finger positions of a drag from `from` to `to`: `steps` even moves, or with no count
/// moves of at most kDragStep units. The last is exactly `to`.
std::vector<Vec2> drag_points(Vec2 from, Vec2 to, std::optional<int> steps = std::nullopt);

/// Moves a finger that is down at `from` through drag_points; after each `move` (one frame),
/// `settle` runs frames until a physics step has passed. A held piece moves kinematically,
/// which lands only at a physics step, so after each settle it lies under the finger.
void drag_finger(Vec2 from, Vec2 to, std::optional<int> steps,
                 const std::function<void(Vec2)>& move, const std::function<void()>& settle);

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
    /// for a while, or a piece cannot be placed (already logged).
    /// Started on the main menu or the category menu, it tours the catalogue's categories
    /// (see AutoplayTour).
    bool autoplay(int levels);
    using LevelReport = std::function<void(int completed_levels)>;
    /// While autoplaying, calls `report` after every `every` completed levels.
    void report_levels_every(int every, LevelReport report);
    bool quit_requested() const;
    double dt() const { return dt_; }

  private:
    friend const std::vector<ScriptCommandRule>& script_commands();
    friend class AutoplayTour;
    /// Every script command: its arguments, its checks, its frames, its handler. A member, so
    /// that the handlers reach the runner's insides.
    static const std::vector<ScriptCommandRule>& command_table();

    bool execute(const ScriptCommand& command);
    void frame() { run_frame_(dt_); }
    void touch(TouchEvent::Kind kind, Vec2 world, int finger);
    void wait_for_physics();
    void drag(Vec2 from, Vec2 to, std::optional<int> steps);
    bool place(const ScriptCommand& command);
    /// Drags the piece onto its outline plus `offset`; returns the problem, or "".
    std::string place_piece(Component& piece, Vec2 offset);
    bool call(const ScriptCommand& command);
    void set_preference(const ScriptCommand& command);
    bool dump(const std::string& what);
    bool fail(const ScriptCommand& command, const std::string& message);

    Engine& engine_;
    FrameRunner run_frame_;
    ShotTaker shot_;
    double dt_;
    bool quit_ = false;
    int report_every_ = 0;
    LevelReport report_;
};

/// Names that script commands mention, whose removal the trace reports.
std::set<std::string> names_in_script(const std::vector<ScriptCommand>& commands);

/// The JSON of a `dump` line for an object.
TraceFields dump_fields(SceneObject& object);

}  // namespace zibble
