#include "platform/device/preferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/scene/json_file.h"

namespace zibble {

namespace fs = std::filesystem;

namespace {

std::optional<int> as_int(const nlohmann::json& value) {
    constexpr auto least = std::numeric_limits<int>::min();
    constexpr auto most = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v <= std::uint64_t{most} ? std::optional(static_cast<int>(v)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return v >= least && v <= most ? std::optional(static_cast<int>(v)) : std::nullopt;
    }
    if (value.is_number_float()) {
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
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

std::string printable(const fs::path& path) {
    return printable_utf8(path.string());
}

std::string failure(const fs::path& path, int error) {
    return printable(path) + ": " + std::strerror(error);
}

/// `file` with every symbolic link on its last part followed, also one that points nowhere
/// yet (the file is made there). Sets `error` for a loop or a link that cannot be read.
fs::path follow_links(const fs::path& file, std::string& error) {
    constexpr int kMostLinks = 40;  // as many as the system follows
    fs::path path = file;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        fs::path to = fs::read_symlink(path, ec);
        if (ec) {
            error = printable(path) + ": cannot read the link (" + ec.message() + ")";
            return path;
        }
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    error = printable(file) + ": " + std::strerror(ELOOP);
    return path;
}

/// Why a thing that is not a regular file cannot hold preferences; empty for a regular file or
/// none at all.
std::string not_a_file(const fs::path& path, fs::file_type type) {
    const char* what = nullptr;
    switch (type) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
            return {};
        case fs::file_type::directory:
            what = "is a folder, not a file";
            break;
        case fs::file_type::fifo:
            what = "is a named pipe, not a file";
            break;
        case fs::file_type::socket:
            what = "is a socket, not a file";
            break;
        case fs::file_type::block:
        case fs::file_type::character:
            what = "is a device, not a file";
            break;
        default:
            what = "is not a regular file";
            break;
    }
    return printable(path) + ": " + what;
}

/// Renames `from` to `to` unless `to` exists (EEXIST). ENOSYS where the C library cannot refuse
/// to replace (the web build's).
int rename_unless_taken([[maybe_unused]] const std::string& from,
                        [[maybe_unused]] const std::string& to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

/// Renames `from` to the first free name of FROM.unreadable, FROM.unreadable-2, ...: never
/// over one kept before. Returns the new name, or "" with `error` set.
std::string move_aside(const std::string& from, std::string& error) {
    constexpr int kMostNames = 1000;
    for (int n = 1; n <= kMostNames; ++n) {
        std::string to = from + ".unreadable" + (n > 1 ? "-" + std::to_string(n) : "");
        if (rename_unless_taken(from, to) == 0) return to;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            error = failure(from, errno);
            return {};
        }
        // A filesystem that cannot refuse to replace: look first.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(to, ec))) continue;
        if (std::rename(from.c_str(), to.c_str()) == 0) return to;
        error = failure(from, errno);
        return {};
    }
    error = printable(from) + ": " + std::to_string(kMostNames) + " files kept aside already";
    return {};
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // no progress and no reason given
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

/// Holds the folder of the preferences locked while it lives, so that two games saving at once
/// take turns. The folder, not the file: the file is replaced by every save, and a lock on the
/// one a writer opened would not hold back a writer that opened its successor.
class FolderLock {
  public:
    explicit FolderLock(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Where the system has no such locks (a browser's file system) a save goes on without.
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // and with it the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::string_view kTempPattern = "XXXXXX";

/// Removes the temporary files of saves that never finished (a crash, a full disk): with the
/// folder locked no save is under way, so every one of them is left over.
void remove_left_over_temps(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        if (other.size() == name.size() + kTempMark.size() + kTempPattern.size() &&
            other.starts_with(name) && other.substr(name.size()).starts_with(kTempMark) &&
            it->symlink_status(ec).type() == fs::file_type::regular)
            ::unlink(it->path().c_str());
    }
}

/// Writes `text` to a temporary file of its own beside `target`, flushes it to the disk and
/// renames it over `target`, with the folder locked. Returns "" or why not ("PATH: reason"); on
/// failure `target` is as it was and the temporary file is gone.
std::string replace_file(const fs::path& target, std::string_view text) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const FolderLock lock(folder);
    remove_left_over_temps(folder, target.filename().string());
    const std::string pattern =
        target.string() + std::string(kTempMark) + std::string(kTempPattern);
    std::string temp = pattern;
    // A name of its own, made new (never through a link planted there), readable by the user
    // alone, as the preferences are the user's.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failure(pattern, errno);
    std::string error;
    if (!write_all(fd, text) || ::fsync(fd) != 0) error = failure(temp, errno);
    if (::close(fd) != 0 && error.empty()) error = failure(temp, errno);
    if (error.empty() && std::rename(temp.c_str(), target.c_str()) != 0)
        error = failure(target, errno);
    if (!error.empty()) {
        ::unlink(temp.c_str());
        return error;
    }
    // The rename itself is on the disk once the folder is (best effort: not every filesystem
    // syncs folders).
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

Preferences::Preferences(std::string file, Reporter report)
    : file_(std::move(file)), report_(std::move(report)) {
    load();
}

std::optional<nlohmann::json> Preferences::parse(std::string_view text, const std::string& file,
                                                 std::string& error) {
    std::optional<nlohmann::json> parsed = parse_json_text(text, file, error);
    if (parsed && !parsed->is_object()) {
        error = printable_utf8(file) + ": the preferences file must hold a JSON object";
        return std::nullopt;
    }
    return parsed;
}

void Preferences::load() {
    if (file_.empty()) return;
    target_ = follow_links(file_, taken_why_).string();
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(target_, ec).type();
    if (taken_why_.empty() && type == fs::file_type::none)
        taken_why_ = printable(target_) + ": cannot look at the file (" + ec.message() + ")";
    if (taken_why_.empty()) taken_why_ = not_a_file(target_, type);
    if (!taken_why_.empty()) {
        // Looked at only by its status: opening a pipe would wait for a writer.
        spot_ = Spot::Taken;
        report_(taken_why_ + " (preferences start with none and are not saved there)");
        return;
    }
    if (type == fs::file_type::not_found) return;  // none saved yet
    std::string error;
    std::string text = read_text_file(target_, error);
    std::optional<nlohmann::json> parsed;
    if (error.empty()) parsed = parse(text, target_, error);
    if (parsed) {
        values_ = std::move(*parsed);
        return;
    }
    spot_ = Spot::Unreadable;
    report_(error + " (preferences unreadable, starting with none)");
}

int Preferences::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it != values_.end() ? as_int(*it).value_or(fallback) : fallback;
}

float Preferences::get_float(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() ? as_float(*it).value_or(fallback) : fallback;
}

double Preferences::get_double(std::string_view key, double fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string Preferences::get_string(std::string_view key, std::string fallback) const {
    auto it = values_.find(key);
    if (it != values_.end() && it->is_string()) return it->get<std::string>();
    return fallback;
}

bool Preferences::usable_key(std::string_view key) const {
    if (is_valid_utf8(key)) return true;
    report_("preference \"" + printable_utf8(key) + "\": the name is not UTF-8 text, not kept");
    return false;
}

bool Preferences::set_float(std::string_view key, float value) {
    return set_double(key, value);  // a float is a double exactly
}

bool Preferences::set_double(std::string_view key, double value) {
    // The JSON writer would write null for these.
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
    dirty_ = changed_since_try_ = true;
    return true;
}

void Preferences::remove(std::string_view key) {
    if (values_.erase(std::string(key))) dirty_ = changed_since_try_ = true;
}

bool Preferences::save() {
    changed_since_try_ = false;
    if (!dirty_ || file_.empty()) return true;
    if (!make_room() || !write_file()) return false;
    dirty_ = false;
    return true;
}

bool Preferences::make_room() {
    if (spot_ == Spot::Taken) {
        report_(taken_why_ + " (preferences not saved)");
        return false;
    }
    std::error_code ec;
    const fs::path folder = fs::path(target_).parent_path();
    if (!folder.empty() && !fs::create_directories(folder, ec) && ec) {
        report_(printable(folder) + ": cannot make the folder for preferences (" + ec.message() +
                ")");
        return false;
    }
    if (spot_ != Spot::Unreadable) return true;
    std::string error;
    const std::string aside = move_aside(target_, error);
    if (aside.empty()) {
        report_(error + " (cannot move the unreadable preferences aside, not saving)");
        return false;
    }
    report_(printable_utf8(file_) + ": unreadable preferences kept as " + printable_utf8(aside));
    spot_ = Spot::Free;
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
    if (std::string error = replace_file(target_, text); !error.empty()) {
        report_(printable_utf8(file_) + ": cannot write preferences; the old file stays (" + error +
                ")");
        return false;
    }
    ++saves_written_;
    return true;
}

std::string preferences_file_under(const char* xdg_data_home, const char* home,
                                   const std::string& account_home, std::string& why) {
    const auto absolute = [](const char* path) { return path && path[0] == '/'; };
    fs::path base;
    if (absolute(xdg_data_home))
        base = xdg_data_home;
    else if (absolute(home))
        base = fs::path(home) / ".local/share";
    else if (absolute(account_home.c_str()))
        base = fs::path(account_home) / ".local/share";
    if (!base.empty()) return (base / "zibble" / "preferences.json").string();
    why =
        "no home folder (HOME is unset or relative, and the account names none): preferences "
        "are kept only while the game runs";
    return {};
}

namespace {

/// The home folder the system's account records for this user; "" when there is none.
std::string account_home_folder() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < size_t{1} << 20)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string default_preferences_file(std::string& why) {
    return preferences_file_under(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                  account_home_folder(), why);
}

}  // namespace zibble
