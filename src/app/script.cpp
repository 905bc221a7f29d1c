#include "app/script.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace zibble {

namespace {

std::optional<std::vector<std::string>> split_words(const std::string& line, std::string& error) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                error = "unclosed quote";
                return std::nullopt;
            }
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool is_number(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(v);
}

bool is_count(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 9;
}

enum class Arg { Number, Positive, Count, Finger, Word, OnOff, Int };

struct Rule {
    std::vector<Arg> required;
    std::vector<Arg> optional;
};

const std::map<std::string, Rule>& rules() {
    using A = Arg;
    static const std::map<std::string, Rule> table{
        {"wait", {{A::Positive}, {}}},
        {"frames", {{A::Count}, {}}},
        {"dt", {{A::Positive}, {}}},
        {"down", {{A::Number, A::Number}, {A::Finger}}},
        {"move", {{A::Number, A::Number}, {A::Finger}}},
        {"up", {{A::Number, A::Number}, {A::Finger}}},
        {"stay", {{}, {A::Finger}}},
        {"cancel", {{}, {A::Finger}}},
        {"drag", {{A::Number, A::Number, A::Number, A::Number}, {A::Count}}},
        {"place", {{A::Word}, {A::Number, A::Number}}},
        {"key", {{A::Word}, {}}},
        {"click", {{A::Word}, {}}},
        {"call", {{A::Word}, {A::Int}}},
        {"scroll", {{A::Word, A::Number}, {}}},
        {"focus", {{A::OnOff}, {}}},
        {"load", {{A::Word}, {}}},
        {"pref", {{A::Word, A::Word}, {A::Word}}},
        {"dump", {{A::Word}, {}}},
        {"watch", {{A::Word}, {}}},
        {"shot", {{A::Word}, {}}},
        {"quit", {{}, {}}},
    };
    return table;
}

std::string check_arg(Arg kind, const std::string& word) {
    switch (kind) {
        case Arg::Number:
            return is_number(word) ? "" : "expected a number, got \"" + word + "\"";
        case Arg::Positive:
            return is_number(word) && std::stod(word) >= 0
                       ? ""
                       : "expected a number of seconds, got \"" + word + "\"";
        case Arg::Count:
            return is_count(word) ? "" : "expected a whole number, got \"" + word + "\"";
        case Arg::Finger:
            return is_count(word) && std::stoi(word) < 10
                       ? ""
                       : "expected a finger number 0..9, got \"" + word + "\"";
        case Arg::Int: {
            std::string digits = word.starts_with('-') ? word.substr(1) : word;
            return is_count(digits) ? "" : "expected a whole number, got \"" + word + "\"";
        }
        case Arg::OnOff:
            return word == "on" || word == "off" ? "" : "expected on or off";
        case Arg::Word:
            return word.empty() ? "expected a name" : "";
    }
    return {};
}

std::string check_command(const ScriptCommand& c) {
    auto rule = rules().find(c.name);
    if (rule == rules().end()) return "unknown command \"" + c.name + "\"";
    const Rule& r = rule->second;
    if (c.args.size() < r.required.size() || c.args.size() > r.required.size() + r.optional.size())
        return "\"" + c.name + "\" takes " + std::to_string(r.required.size()) +
               (r.optional.empty()
                    ? ""
                    : " to " + std::to_string(r.required.size() + r.optional.size())) +
               " arguments";
    for (size_t i = 0; i < c.args.size(); ++i) {
        Arg kind = i < r.required.size() ? r.required[i] : r.optional[i - r.required.size()];
        if (std::string e = check_arg(kind, c.args[i]); !e.empty()) return e;
    }
    if (c.name == "key" && c.args[0] != "back") return "the only key is \"back\"";
    if (c.name == "call" && c.args[0].find('.') == std::string::npos)
        return "expected TYPE.OPERATION";
    if (c.name == "pref" && c.args[0] == "set" && c.args.size() != 3)
        return "expected pref set KEY VALUE";
    if (c.name == "pref" && c.args[0] == "del" && c.args.size() != 2)
        return "expected pref del KEY";
    if (c.name == "pref" && c.args[0] != "set" && c.args[0] != "del")
        return "expected pref set or pref del";
    if (c.name == "drag" && c.args.size() == 5 && std::stoi(c.args[4]) == 0)
        return "a drag needs at least one step";
    return {};
}

}  // namespace

ScriptParse parse_script(const std::string& text) {
    ScriptParse result;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string error;
        auto words = split_words(line, error);
        if (words && words->empty()) continue;
        ScriptCommand command;
        command.line = number;
        if (words) {
            command.name = words->front();
            command.args.assign(words->begin() + 1, words->end());
            error = check_command(command);
        }
        if (!error.empty()) {
            result.error = "script:" + std::to_string(number) + ": " + error;
            result.commands.clear();
            return result;
        }
        result.commands.push_back(std::move(command));
    }
    return result;
}

}  // namespace zibble
