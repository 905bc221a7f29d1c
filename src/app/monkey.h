#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "app/options.h"
#include "app/script.h"
#include "platform/core/math.h"

namespace zibble {

class Component;
class Engine;
class ScriptRunner;
class TraceWriter;

/// Makes random script lines for an engine as it stands between frames, the same ones for the
/// same seed and the same game: touches, moves and lifts of up to ten fingers at random points
/// and on pieces, outlines and buttons (found afresh each time), drags, placements, cancels,
/// keys, clicks, focus changes, scene loads, the ad and analytics stand-ins' events, waits and
/// uneven frame times.
class Monkey {
  public:
    explicit Monkey(std::uint64_t seed) : random_(seed) {}
    /// The next event as one script line; `dt` is the frame time in force.
    std::string next_line(Engine& engine, double dt);

  private:
    struct Targets;
    Targets find_targets(Engine& engine);
    /// The name `place` takes for a piece's component type; empty when none fits.
    const std::string& piece_type_name(const Component& piece);

    double uniform(double low, double high);
    int whole(int low, int high);  // low..high, both included
    bool chance(double p);
    int pick_finger();
    Vec2 random_point(Engine& engine);
    Vec2 point_near(const Targets& targets, Engine& engine);

    std::string touch(Vec2 point);
    std::string drag(Engine& engine, const Targets& targets);
    std::string frame_time(double dt);
    std::string wait(double dt);
    std::string load(Engine& engine);
    std::string sdk_event();

    std::mt19937_64 random_;
    std::vector<bool> fingers_down_ = std::vector<bool>(10, false);
    bool focused_ = true;
    std::unordered_map<std::type_index, std::string> piece_types_;
};

/// How a monkey run went.
struct MonkeyReport {
    /// Every command run, the script's first, one script line each.
    std::vector<std::string> lines;
    std::uint64_t events = 0;      // monkey events run
    bool commands_failed = false;  // a command of the script could not be carried out
    bool quit = false;             // the game asked to end before the last event
    /// The invariant that broke, and the position in `lines` (from 1) of the command after
    /// which it did.
    std::optional<std::string> broken;
    std::size_t broken_after = 0;
};

/// Runs the script's commands, then `events` of the monkey's events, checking the engine's
/// invariants after each; stops at the first that breaks, or when the game quits.
/// `mentioned` (may be empty) hears each object name a command names, for the trace to watch.
MonkeyReport run_monkey(Engine& engine, ScriptRunner& runner,
                        const std::vector<ScriptCommand>& script, Monkey& monkey,
                        std::uint64_t events,
                        const std::function<void(const std::string&)>& mentioned = {});

/// A checked command written back as a script line.
std::string script_line(const ScriptCommand& command);
/// What --monkey-out writes: how to replay, then the lines.
std::string monkey_script(const Options& options, const MonkeyReport& report);

/// The headless run with --monkey: plays the script, then the events, on engines of its own
/// over the headless backend. When the game quits, it starts again from the start scene as a
/// player would, and plays on. Reports a broken invariant on standard error (seed, event,
/// invariant) and writes --monkey-out: the commands since the last start. `trace` may be null.
/// Returns the exit code: 0; 1 when the start scene would not load or a command of the script
/// failed; 2 when --monkey-out cannot be written; 4 when an invariant broke.
int play_monkey(const Options& options, const ScriptParse& script, TraceWriter* trace);

}  // namespace zibble
