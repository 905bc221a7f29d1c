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
/// moved aside (never overwritten) before the first save.
class Preferences {
  public:
    using Reporter = std::function<void(const std::string& message)>;
    Preferences(std::string file, Reporter report);

    bool has_key(std::string_view key) const { return values_.contains(key); }
    int get_int(std::string_view key, int fallback = 0) const;
    float get_float(std::string_view key, float fallback = 0) const;
    std::string get_string(std::string_view key, std::string fallback = {}) const;
    void set_int(std::string_view key, int value) { set(key, value); }
    void set_float(std::string_view key, float value) { set(key, value); }
    void set_string(std::string_view key, std::string value) { set(key, std::move(value)); }
    void remove(std::string_view key);
    /// Writes the file (atomically) if anything changed. Returns false when it could not.
    bool save();
    const std::string& file() const { return file_; }

  private:
    void set(std::string_view key, nlohmann::json value);
    void load();

    std::string file_;
    Reporter report_;
    nlohmann::json values_ = nlohmann::json::object();
    bool dirty_ = false;
    bool corrupt_file_present_ = false;
};

/// The user's data folder for ZIBBLE: $XDG_DATA_HOME/zibble or ~/.local/share/zibble.
std::string default_preferences_file();

}  // namespace zibble
