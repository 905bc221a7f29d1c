#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zibble {

/// A small key-value store kept as a JSON object in one file (or only in memory when the file
/// name is empty). A file that cannot be read as such is reported once, treated as empty, and
/// moved aside (never overwritten) before the first save. Nothing here throws: a key or value
/// the file could not hold (not UTF-8, not a finite number) is refused and reported.
class Preferences {
  public:
    using Reporter = std::function<void(const std::string& message)>;
    Preferences(std::string file, Reporter report);

    bool has_key(std::string_view key) const { return values_.contains(key); }
    /// The stored number as an int (a fraction is cut off); `fallback` when there is none or it
    /// lies beyond the range of int.
    int get_int(std::string_view key, int fallback = 0) const;
    /// The stored number; `fallback` when there is none or it lies beyond the range of float.
    float get_float(std::string_view key, float fallback = 0) const;
    std::string get_string(std::string_view key, std::string fallback = {}) const;
    /// Each setter returns false, reports why and changes nothing when the key or value could
    /// not be written to the file.
    bool set_int(std::string_view key, int value) { return set(key, value); }
    bool set_float(std::string_view key, float value);
    bool set_string(std::string_view key, std::string value);
    void remove(std::string_view key);
    /// Writes the file if anything changed: a temporary file is written, flushed and renamed
    /// over the old one, so a failed save leaves the old file as it was and no temporary file
    /// behind. Returns false when it could not.
    bool save();
    const std::string& file() const { return file_; }

    /// Reads preferences as `file` would hold them: a JSON object. On failure returns none and
    /// sets `error` ("FILE:LINE:COLUMN: message" for a syntax error).
    static std::optional<nlohmann::json> parse(std::string_view text, const std::string& file,
                                               std::string& error);

  private:
    bool set(std::string_view key, nlohmann::json value);
    bool usable_key(std::string_view key) const;
    void load();
    bool write_file();

    std::string file_;
    Reporter report_;
    nlohmann::json values_ = nlohmann::json::object();
    bool dirty_ = false;
    bool corrupt_file_present_ = false;
};

/// The user's data folder for ZIBBLE: $XDG_DATA_HOME/zibble or ~/.local/share/zibble.
std::string default_preferences_file();

}  // namespace zibble
