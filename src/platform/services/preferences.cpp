#include "platform/services/preferences.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zibble {

namespace fs = std::filesystem;

Preferences::Preferences(std::string file, Reporter report)
    : file_(std::move(file)), report_(std::move(report)) {
    load();
}

void Preferences::load() {
    if (file_.empty() || !fs::exists(file_)) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    try {
        nlohmann::json parsed = nlohmann::json::parse(content);
        if (!parsed.is_object()) throw std::runtime_error("the file must hold a JSON object");
        values_ = std::move(parsed);
    } catch (const std::exception& e) {
        std::string where = file_;
        if (auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
            size_t line = 1;
            for (size_t i = 0; i + 1 < pe->byte && i < content.size(); ++i)
                line += content[i] == '\n';
            where += ":" + std::to_string(line);
        }
        report_(where + ": preferences unreadable, starting with none (" + e.what() + ")");
        values_ = nlohmann::json::object();
        corrupt_file_present_ = true;
    }
}

int Preferences::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<int>() : fallback;
}

float Preferences::get_float(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<float>() : fallback;
}

std::string Preferences::get_string(std::string_view key, std::string fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

void Preferences::set(std::string_view key, nlohmann::json value) {
    values_[std::string(key)] = std::move(value);
    dirty_ = true;
}

void Preferences::remove(std::string_view key) {
    if (values_.erase(std::string(key))) dirty_ = true;
}

bool Preferences::save() {
    if (!dirty_ || file_.empty()) return true;
    std::error_code ec;
    fs::create_directories(fs::path(file_).parent_path(), ec);
    if (corrupt_file_present_) {
        std::string aside = file_ + ".unreadable";
        fs::rename(file_, aside, ec);
        if (ec) {
            report_(file_ + ": cannot move the unreadable preferences aside, not saving");
            return false;
        }
        report_(file_ + ": unreadable preferences kept as " + aside);
        corrupt_file_present_ = false;
    }
    std::string temp = file_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << values_.dump(2) << '\n';
        if (!out.flush()) {
            report_(temp + ": cannot write preferences");
            return false;
        }
    }
    fs::rename(temp, file_, ec);
    if (ec) {
        report_(file_ + ": cannot replace preferences: " + ec.message());
        return false;
    }
    dirty_ = false;
    return true;
}

std::string default_preferences_file() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : ".") / ".local/share";
    return (base / "zibble" / "preferences.json").string();
}

}  // namespace zibble
