#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zibble {

/// Reads a whole file; on failure returns "" and sets `error` to "PATH: cannot open the file".
std::string read_text_file(const std::string& path, std::string& error);

/// Reads and parses a JSON file. A syntax error comes back as "PATH:LINE:COLUMN: message".
std::optional<nlohmann::json> parse_json_file(const std::string& path, std::string& error);

}  // namespace zibble
