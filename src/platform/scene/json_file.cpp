#include "platform/scene/json_file.h"

#include <fstream>
#include <sstream>

namespace zibble {

using nlohmann::json;

std::string read_text_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the file";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<json> parse_json_file(const std::string& path, std::string& error) {
    std::string text = read_text_file(path, error);
    if (!error.empty()) return std::nullopt;
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        size_t line = 1, column = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string message = e.what();
        if (auto at = message.find("syntax error"); at != std::string::npos)
            message = message.substr(at);
        error = path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
        return std::nullopt;
    }
}

}  // namespace zibble
