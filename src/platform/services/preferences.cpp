/*
 * Loads one JSON object into memory at construction, answers typed reads from it and writes it
 * back only in save(). Numeric reads pass through as_int and as_float, which yield nothing for a
 * value the target type cannot hold, so the getter falls back. The setters check that key and
 * value can be written as JSON, then set() stores them and marks the store dirty. save() moves an
 * unreadable file aside if load() found one, then lets write_file() replace the file.
 */
#include "platform/services/preferences.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/scene/json_file.h"

namespace zibble {

namespace fs = std::filesystem;

namespace {

std::optional<int> as_int(const nlohmann::json& value) {
    constexpr auto least = std::numeric_limits<int>::min();
    constexpr auto most = std::numeric_limits<int>::max();
    // This test comes first because is_number_integer() is true for unsigned values too. Read as
    // int64, 18446744073709551615 would turn into -1 and pass the range check.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v <= std::uint64_t{most} ? std::optional(static_cast<int>(v)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return v >= least && v <= most ? std::optional(static_cast<int>(v)) : std::nullopt;
    }
    if (value.is_number_float()) {
        // The range is checked before the cast, since casting a double beyond int is undefined.
        // 2.9 gives 2 and -2.9 gives -2.
        double v = value.get<double>();
        // The cut-off value must fit: -2147483648.9 still gives least, 2147483648 is too large.
        return v > double{least} - 1 && v < double{most} + 1 ? std::optional(static_cast<int>(v))
                                                             : std::nullopt;
    }
    return std::nullopt;
}

std::optional<float> as_float(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    double v = value.get<double>();
    // Compared as a double, before narrowing: 1e39 is finite here but too large for a float, so it
    // gives none.
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

}  // namespace

Preferences::Preferences(std::string file, Reporter report)
    : file_(std::move(file)), report_(std::move(report)) {
    // Runs after the member initialisers, so values_ is already an empty object and report_ can be
    // called.
    load();
}

std::optional<nlohmann::json> Preferences::parse(std::string_view text, const std::string& file,
                                                 std::string& error) {
    std::optional<nlohmann::json> parsed = parse_json_text(text, file, error);
    // Text such as [1] is valid JSON but is refused: lookups and set() work by key and need
    // values_ to be an object.
    if (parsed && !parsed->is_object()) {
        error = printable_utf8(file) + ": the preferences file must hold a JSON object";
        return std::nullopt;
    }
    return parsed;
}

void Preferences::load() {
    if (file_.empty()) return;
    std::error_code ec;
    // Only the type is looked at, not ec: a missing file is normal and returns quietly, while
    // other trouble goes on to the read.
    const fs::file_status status = fs::status(file_, ec);
    if (status.type() == fs::file_type::not_found) return;  // none saved yet
    std::string error;
    std::string text = read_text_file(file_, error);
    std::optional<nlohmann::json> parsed;
    if (error.empty()) parsed = parse(text, file_, error);
    if (parsed) {
        values_ = std::move(*parsed);
        return;
    }
    report_(error + " (preferences unreadable, starting with none)");
    // A file is moved aside before the first save; a folder or the like there stays, and
    // saving fails instead.
    corrupt_file_present_ = fs::is_regular_file(status);
}

int Preferences::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it != values_.end() ? as_int(*it).value_or(fallback) : fallback;
}

float Preferences::get_float(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() ? as_float(*it).value_or(fallback) : fallback;
}

std::string Preferences::get_string(std::string_view key, std::string fallback) const {
    auto it = values_.find(key);
    // Nothing is converted: a stored number 7 gives the fallback. The type is tested first because
    // get would throw on a mismatch.
    return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool Preferences::usable_key(std::string_view key) const {
    // dump() throws on text that is not UTF-8, so one such key in values_ would make every save
    // fail until it was removed.
    if (is_valid_utf8(key)) return true;
    report_("preference \"" + printable_utf8(key) + "\": the name is not UTF-8 text, not kept");
    return false;
}

bool Preferences::set_float(std::string_view key, float value) {
    // JSON has no NaN or infinity; dump() would write null, and the value would be lost on the
    // next load.
    if (std::isfinite(value)) return set(key, value);
    report_("preference \"" + printable_utf8(key) + "\": a number must be finite, not kept");
    return false;
}

bool Preferences::set_string(std::string_view key, std::string value) {
    if (is_valid_utf8(value)) return set(key, std::move(value));
    report_("preference \"" + printable_utf8(key) + "\": the value \"" + printable_utf8(value) +
            "\" is not UTF-8 text, not kept");
    return false;
}

bool Preferences::set(std::string_view key, nlohmann::json value) {
    if (!usable_key(key)) return false;
    values_[std::string(key)] = std::move(value);
    dirty_ = true;
    return true;
}

void Preferences::remove(std::string_view key) {
    // erase returns how many entries went, so removing an absent key does not cause a write.
    if (values_.erase(std::string(key))) dirty_ = true;
}

bool Preferences::save() {
    // Having nothing to write counts as success. An unreadable file therefore stays where it is
    // until something changes.
    if (!dirty_ || file_.empty()) return true;
    std::error_code ec;
    // ec is not read here: if the folder cannot be made, opening the temporary file fails and
    // write_file() reports that.
    fs::create_directories(fs::path(file_).parent_path(), ec);
    if (corrupt_file_present_) {
        std::string aside = file_ + ".unreadable";
        fs::rename(file_, aside, ec);
        if (ec) {
            report_(printable_utf8(file_) +
                    ": cannot move the unreadable preferences aside, not saving");
            return false;
        }
        report_(printable_utf8(file_) + ": unreadable preferences kept as " +
                printable_utf8(aside));
        // Cleared even if the write below fails; otherwise the next save would try to move a file
        // that is already gone.
        corrupt_file_present_ = false;
    }
    if (!write_file()) return false;
    dirty_ = false;
    return true;
}

bool Preferences::write_file() {
    std::string text;
    try {
        text = values_.dump(2) + '\n';
    } catch (const std::exception& e) {  // the setters keep this from happening
        report_(printable_utf8(file_) + ": cannot write preferences: " + e.what());
        return false;
    }
    // In the same folder as the target, so that the rename does not cross file systems, where it
    // would fail.
    const std::string temp = file_ + ".tmp";
    std::error_code ec;
    bool written = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        written =
            out && out.write(text.data(), static_cast<std::streamsize>(text.size())) && out.flush();
        // Closed by hand because closing can fail too, and the destructor would hide that. It must
        // happen before the rename puts the file in place.
        out.close();
        written = written && !out.fail();
    }
    if (written) fs::rename(temp, file_, ec);
    if (!written || ec) {
        // ec holds a reason only when the rename failed. The message is built before remove()
        // reuses ec.
        report_(printable_utf8(file_) + ": cannot write preferences" +
                (ec ? ": " + ec.message() : "") + "; the old file stays");
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string default_preferences_file() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_DATA_HOME counts as unset. With neither variable set, the path is relative to
    // the working directory.
    fs::path base = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : ".") / ".local/share";
    return (base / "zibble" / "preferences.json").string();
}

}  // namespace zibble
