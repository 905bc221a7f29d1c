#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace zibble {

class ScriptRunner;
struct ScriptCommand;

/// What one argument of a script command may be. Numbers are read once, when the script is
/// checked, so nothing is parsed while it runs.
enum class ScriptArg {
    Number,      // a finite number a float can hold
    Coordinate,  // world units, within ±kScriptCoordinateLimit
    Seconds,     // a finite number >= 0
    FrameTime,   // kShortestFrameTime..kLongestFrameTime, as --dt
    Count,       // a whole number >= 0, at most 8 digits
    Finger,      // 0..9
    Int,         // a whole number, at most 8 digits, may be negative
    Word,        // a name or a value: not empty
    OnOff,       // "on" or "off"
};

/// Script coordinates beyond this many world units are refused: nothing in a scene is that far.
inline constexpr double kScriptCoordinateLimit = 1000;
/// A script that would run more frames than this is refused before it starts.
inline constexpr double kScriptFrameLimit = 1e7;

/// One row of the command table: adding a script command is adding a row (script_runner.cpp)
/// and a line in docs/headless.md.
struct ScriptCommandRule {
    /// Carries the command out; false when it failed (already logged).
    using Handler = bool (*)(ScriptRunner& runner, const ScriptCommand& command);
    /// A check beyond the argument kinds; returns the problem, or "".
    using Check = std::string (*)(const ScriptCommand& command);
    /// At most how many frames the command runs at frame time `dt`; may change `dt`.
    using Frames = double (*)(const ScriptCommand& command, double& dt);
    /// The object name the command mentions, whose removal the trace reports; nullptr for none.
    using Mention = const std::string* (*)(const ScriptCommand& command);

    std::string_view name = {};
    std::vector<ScriptArg> required = {};
    std::vector<ScriptArg> optional = {};
    Handler run = nullptr;
    Check check = nullptr;    // none: the argument kinds say it all
    Frames frames = nullptr;  // none: the command runs no frame
    Mention mentions = nullptr;
};

/// The command table, in the order docs/headless.md lists it.
const std::vector<ScriptCommandRule>& script_commands();
/// The row for a command name, or nullptr.
const ScriptCommandRule* find_script_command(std::string_view name);

/// One line of a play script, already checked.
struct ScriptCommand {
    int line = 0;
    std::string name;
    std::vector<std::string> args;  // words after the command, quotes removed
    std::vector<double> numbers;    // each word read as a number; NaN for one that is not
    const ScriptCommandRule* rule = nullptr;

    bool has(size_t i) const { return i < args.size(); }
    /// The value of a number argument, as checked.
    double number(size_t i) const { return numbers.at(i); }
    /// The value of a whole-number argument (Count, Finger, Int), or `fallback` when left out.
    int integer(size_t i, int fallback = 0) const {
        return has(i) ? static_cast<int>(numbers[i]) : fallback;
    }
};

struct ScriptParse {
    std::vector<ScriptCommand> commands;
    std::string error;  // "script:LINE: message"; empty when the whole script is good
};

/// Reads and checks a whole script: words are split on blanks, "double quotes" keep a name with
/// blanks, every word must be valid UTF-8 (is_valid_utf8), and the frames the script would run
/// at frame time `dt` (the `dt` command changes it) must stay within kScriptFrameLimit. Pure: no
/// side effects.
ScriptParse parse_script(std::string_view text, double dt = kDefaultFrameTime);

}  // namespace zibble
