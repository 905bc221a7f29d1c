/*
 * Turns a script's text into checked commands before any of them runs. parse_script cuts the text
 * into lines; split_words makes words of each, and make_command pairs them with a row of the
 * command table and checks the arguments against it. The frame total and the current frame time
 * carry over from line to line. The first problem ends the parse, with its line number and no
 * commands.
 */
#include "app/script.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "platform/scene/json_file.h"

namespace zibble {

namespace {

std::optional<std::vector<std::string>> split_words(std::string_view line, std::string& error) {
    // An empty result means a blank or comment line; nullopt means an error. The line `a "b c" 2 #
    // d` gives three words: a, b c and 2.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        // The cast matters: bytes of UTF-8 text can be negative as char, which isspace must not be
        // given. A '\r' counts as a blank, so CRLF files work.
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // Only a '#' at the start of a word begins a comment; "a#b" is one word.
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) {
                error = "unclosed quote";
                return std::nullopt;
            }
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        if (!is_valid_utf8(word)) {
            error = "a word that is not valid UTF-8";
            return std::nullopt;
        }
        words.push_back(std::move(word));
    }
    return words;
}

/// Digits only, at most 8 of them: an int holds it.
bool is_count(std::string_view s) {
    // Stricter than whole numbers on the command line: "1e3" is refused here.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos &&
           s.size() < 9;
}

std::string got(const std::string& expected, const std::string& word) {
    return "expected " + expected + ", got \"" + word + "\"";
}

/// The problem with an argument read as a number, or "". `value` is NaN if the word is not one.
std::string check_number_arg(ScriptArg kind, const std::string& word, double value) {
    // NaN can stand for "not a number" because read_number returns only finite values.
    bool number = !std::isnan(value);
    switch (kind) {
        case ScriptArg::Number:
            // "1e39" is a valid double but too large for a float, so it is refused.
            return number && std::abs(value) <= std::numeric_limits<float>::max()
                       ? ""
                       : got("a number", word);
        case ScriptArg::Coordinate:
            if (!number) return got("a number", word);
            return std::abs(value) <= kScriptCoordinateLimit
                       ? ""
                       : got("a coordinate from -1000 to 1000", word);
        case ScriptArg::Seconds:
            return number && value >= 0 ? "" : got("a number of seconds", word);
        case ScriptArg::FrameTime:
            return number && is_frame_time(value)
                       ? ""
                       : got("a frame time of 0.0001 to 1 seconds", word);
        default:
            return {};
    }
}

/// The problem with one argument, or "". `value` is the word read as a number (NaN if not).
std::string check_arg(ScriptArg kind, const std::string& word, double value) {
    switch (kind) {
        case ScriptArg::Number:
        case ScriptArg::Coordinate:
        case ScriptArg::Seconds:
        case ScriptArg::FrameTime:
            return check_number_arg(kind, word, value);
        case ScriptArg::Count:
            return is_count(word) ? "" : got("a whole number", word);
        case ScriptArg::Finger:
            // is_count runs first, so `value` is a real number when compared.
            return is_count(word) && value < 10 ? "" : got("a finger number 0..9", word);
        case ScriptArg::Int:
            // Drops one sign at most: "--5" leaves "-5", which is no count.
            return is_count(word.starts_with('-') ? word.substr(1) : word)
                       ? ""
                       : got("a whole number", word);
        case ScriptArg::OnOff:
            return word == "on" || word == "off" ? "" : "expected on or off";
        case ScriptArg::Word:
            return word.empty() ? "expected a name" : "";
    }
    return {};
}

std::string check_command(const ScriptCommand& c) {
    // Must come first, as everything below uses the rule.
    if (!c.rule) return "unknown command \"" + c.name + "\"";
    const ScriptCommandRule& r = *c.rule;
    size_t most = r.required.size() + r.optional.size();
    if (c.args.size() < r.required.size() || c.args.size() > most)
        return "\"" + c.name + "\" takes " + std::to_string(r.required.size()) +
               (r.optional.empty() ? "" : " to " + std::to_string(most)) + " arguments";
    for (size_t i = 0; i < c.args.size(); ++i) {
        // Optional kinds follow the required ones: with two required, argument 2 uses optional[0].
        ScriptArg kind = i < r.required.size() ? r.required[i] : r.optional[i - r.required.size()];
        if (std::string e = check_arg(kind, c.args[i], c.numbers[i]); !e.empty()) return e;
    }
    // Runs last, so a rule's own check can rely on the number and kinds of arguments.
    return r.check ? r.check(c) : std::string();
}

/// Reads one line into a checked command; `words` are the line's words.
std::string make_command(int line, std::vector<std::string> words, ScriptCommand& command) {
    command.line = line;
    // Needs at least one word; parse_script skips empty lines before calling.
    command.name = std::move(words.front());
    command.args.assign(std::make_move_iterator(words.begin() + 1),
                        std::make_move_iterator(words.end()));
    // Adds one entry per argument, so `numbers` and `args` share their indexes.
    for (const std::string& word : command.args)
        command.numbers.push_back(read_number(word).value_or(std::nan("")));
    command.rule = find_script_command(command.name);
    return check_command(command);
}

}  // namespace

ScriptParse parse_script(std::string_view text, double dt) {
    ScriptParse result;
    double frames = 0;
    int number = 0;
    for (size_t begin = 0; begin < text.size();) {
        // Without a final newline, find gives npos and min turns it into the end of the text.
        size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        ++number;
        std::string error;
        auto words = split_words(line, error);
        // The line is already counted, so error messages match the file's own numbering.
        if (words && words->empty()) continue;
        ScriptCommand command;
        if (words) error = make_command(number, std::move(*words), command);
        // An empty error guarantees a non-null rule. `dt` goes by reference, so a command that
        // changes it affects the count for later lines.
        if (error.empty() && command.rule->frames) frames += command.rule->frames(command, dt);
        // Written as a negation so that a NaN total is refused as well.
        if (error.empty() && !(frames <= kScriptFrameLimit))
            error = "the script would run more than " +
                    std::to_string(static_cast<long long>(kScriptFrameLimit)) + " frames";
        if (!error.empty()) {
            result.error = "script:" + std::to_string(number) + ": " + error;
            // Leaves no half script that a caller could run by mistake.
            result.commands.clear();
            return result;
        }
        result.commands.push_back(std::move(command));
    }
    return result;
}

}  // namespace zibble
