/*
 * Reads the settings file into a fresh GameSettings and refuses the whole file at the first
 * problem. Each key is tried as a switch or number, then as text, and a key that is neither is an
 * error. The link settings are checked together once all keys are read. use_store_host() builds on
 * the same load, replaces the host, checks again and hands the result to the store.
 */
#include "shared/game_settings.h"

#include <optional>

#include "platform/media/key_highlight.h"
#include "platform/scene/json_file.h"
#include "shared/store_link.h"

namespace zibble {

namespace {

/// Reads a setting that is a switch or a number into `settings`. Returns the problem with its
/// value, "" when it read, or nullopt when `key` is a text setting or none.
std::optional<std::string> read_switch_or_number(const std::string& key,
                                                 const nlohmann::json& value,
                                                 GameSettings& settings) {
    // Points at the field the key names; null means the key is no switch.
    bool* flag = key == "adsNoFill"     ? &settings.adsNoFill
                 : key == "grownUpGate" ? &settings.grownUpGate
                                        : nullptr;
    if (flag) {
        if (!value.is_boolean()) return "\"" + key + "\" must be true or false";
        *flag = value.get<bool>();
        return "";
    }
    if (key != "switchStep") return std::nullopt;
    // The type is tested first, because get<double>() throws on a string.
    if (!value.is_number() || !KeyHighlight::valid_switch_step(value.get<double>()))
        return "\"switchStep\" must be 0 (off) or 0.25 to 600 seconds";
    settings.switchStep = value.get<double>();
    return "";
}

}  // namespace

std::unique_ptr<GameSettings> GameSettings::load(AssetStore& store, const std::string& path,
                                                 std::string& error) {
    std::string file = store.regular_file(path, "settings file", error);
    if (file.empty()) return nullptr;
    std::optional<nlohmann::json> j = parse_json_file(file, error);
    if (!j) return nullptr;
    if (!j->is_object()) {
        error = file + ": the settings are a JSON object";
        return nullptr;
    }
    // Keys absent from the file keep the defaults of this new object. The caller gets it only on
    // success, so half-read settings never get out.
    auto settings = std::make_unique<GameSettings>(path);
    for (const auto& [key, value] : j->items()) {
        if (std::optional<std::string> problem = read_switch_or_number(key, value, *settings)) {
            // An empty problem means the value is stored already; nullopt, as for "storeHost",
            // skips this block and goes on to the text settings.
            if (problem->empty()) continue;
            error = file + ": " + *problem;
            return nullptr;
        }
        std::string* setting = key == "storeHost"  ? &settings->storeHost
                               : key == "reviewId" ? &settings->reviewId
                                                   : nullptr;
        // A misspelt key is refused rather than ignored; case counts, so "storehost" ends here.
        if (!setting) {
            error = file + ": unknown setting \"" + key + "\"";
            return nullptr;
        }
        if (!value.is_string()) {
            error = file + ": \"" + key + "\" must be a string";
            return nullptr;
        }
        *setting = value.get<std::string>();
    }
    // Done after the loop, so the order of keys in the file does not matter.
    if (std::string problem = link_settings_problem(*settings); !problem.empty()) {
        error = file + ": " + problem;
        return nullptr;
    }
    return settings;
}

std::string GameSettings::use_store_host(AssetStore& store, const std::string& host) {
    std::string error;
    std::unique_ptr<GameSettings> settings = load(store, kPath, error);
    if (!settings) return error;
    settings->storeHost = host;
    // load() has checked only the host from the file, so the new one needs its own check.
    if (std::string problem = link_settings_problem(*settings); !problem.empty())
        return "--store-host: " + problem;
    // Must come before the settings are first used; after that the store refuses them and the
    // override has no effect.
    if (!store.provide(std::move(settings))) return "--store-host: the settings are in use already";
    return {};
}

}  // namespace zibble
