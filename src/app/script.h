#pragma once

#include <string>
#include <vector>

namespace zibble {

/// One line of a play script, already checked.
struct ScriptCommand {
    int line = 0;
    std::string name;
    std::vector<std::string> args;  // words after the command, quotes removed
    double number(size_t i) const { return std::stod(args.at(i)); }
};

struct ScriptParse {
    std::vector<ScriptCommand> commands;
    std::string error;  // "script:LINE: message"; empty when the whole script is good
};

/// Reads a whole script. Words are split on blanks; "double quotes" keep a name with blanks.
ScriptParse parse_script(const std::string& text);

}  // namespace zibble
