#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zibble {

/// The one reader of the game's JSON files: scenes, templates, sound sets, preferences and
/// settings. Problems come back as text, never as an exception:
///   "PATH: why" for the file itself (missing, a folder, too large, unreadable), and
///   "PATH:LINE:COLUMN: message" for its content.
/// Besides plain JSON syntax the reader refuses numbers beyond the range of a double, a key
/// given twice in one object and nesting deeper than kMaxJsonDepth, so that no later step has to
/// cope with them.
inline constexpr std::uintmax_t kMaxJsonFileBytes = std::uintmax_t{16} * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 64;

/// Reads a whole regular file of at most kMaxJsonFileBytes; on failure returns "" and sets
/// `error` to "PATH: why".
std::string read_text_file(const std::string& path, std::string& error);

/// Parses `text`, which was read from `path` (named in messages only).
std::optional<nlohmann::json> parse_json_text(std::string_view text, const std::string& path,
                                              std::string& error);

/// Reads and parses a JSON file.
std::optional<nlohmann::json> parse_json_file(const std::string& path, std::string& error);

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF): the only text the JSON writer takes.
bool is_valid_utf8(std::string_view text);
/// The code points of UTF-8 text, each byte that is not part of a well-formed sequence read as
/// U+FFFD, so that damaged text shows where it is damaged.
std::u32string decode_utf8(std::string_view text);
/// `text` with every byte that is not part of well-formed UTF-8 replaced by '?', for messages
/// that quote what a file or a user gave.
std::string printable_utf8(std::string_view text);

}  // namespace zibble
