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
/// moved aside under a name of its own (never overwritten, nor over one moved aside before)
/// before the first save. Something that is not a regular file at the path (a folder, a named
/// pipe) is reported and left alone: the store starts empty and does not save there. A symbolic
/// link is followed: its target is replaced and the link stays. Nothing here throws: a key or
/// value the file could not hold (not UTF-8, not a finite number) is refused and reported.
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
    /// The stored number; `fallback` when there is none.
    double get_double(std::string_view key, double fallback = 0) const;
    std::string get_string(std::string_view key, std::string fallback = {}) const;
    /// Each setter returns false, reports why and changes nothing when the key or value could
    /// not be written to the file.
    bool set_int(std::string_view key, int value) { return set(key, value); }
    bool set_float(std::string_view key, float value);
    /// Kept exactly: the file holds as many digits as the double needs to read back the same.
    bool set_double(std::string_view key, double value);
    bool set_string(std::string_view key, std::string value);
    void remove(std::string_view key);
    /// Writes the file if anything differs from it: a temporary file beside it is written,
    /// flushed to the disk and renamed over the old one, so a failed save (or a crash in the
    /// middle of one) leaves the old file as it was. A failed save reports the reason and the
    /// path, leaves no temporary file behind and returns false.
    bool save();
    /// Saves when something changed since the last save or try: cheap when nothing did, so the
    /// engine calls it after every frame. A failed save is tried again at the next change.
    bool save_changes() { return !changed_since_try_ || save(); }
    const std::string& file() const { return file_; }
    /// How many saves have written the file so far: a backend that must also copy it to
    /// storage of its own (a browser's) watches this.
    int saves_written() const { return saves_written_; }

    /// Reads preferences as `file` would hold them: a JSON object. On failure returns none and
    /// sets `error` ("FILE:LINE:COLUMN: message" for a syntax error).
    static std::optional<nlohmann::json> parse(std::string_view text, const std::string& file,
                                               std::string& error);

  private:
    /// What stands at the path, as the first look found it.
    enum class Spot {
        Free,        // nothing, or a file read well: a save may replace it
        Unreadable,  // a regular file that did not read: moved aside before the first save
        Taken,       // no regular file (a folder, a pipe, a link loop): never written
    };

    bool set(std::string_view key, nlohmann::json value);
    bool usable_key(std::string_view key) const;
    void load();
    bool make_room();
    bool write_file();

    std::string file_;
    /// `file_` with its symbolic links followed: the file that is read and replaced.
    std::string target_;
    Reporter report_;
    nlohmann::json values_ = nlohmann::json::object();
    Spot spot_ = Spot::Free;
    std::string taken_why_;
    bool dirty_ = false;
    bool changed_since_try_ = false;
    int saves_written_ = 0;
};

/// The preferences file under the user's data folder: $XDG_DATA_HOME/zibble/preferences.json
/// when that is an absolute path, else under HOME/.local/share, else under the account's home
/// folder (`account_home`, "" when it has none). Relative folders are passed over, as the
/// base-directory rules say: they would put the file wherever the game was started. With no
/// folder left, returns "" (preferences live in memory only) and sets `why`.
std::string preferences_file_under(const char* xdg_data_home, const char* home,
                                   const std::string& account_home, std::string& why);

/// preferences_file_under() with this process's environment and account.
std::string default_preferences_file(std::string& why);

}  // namespace zibble
