#include "shared/game_settings.h"

#include "platform/media/key_highlight.h"
#include "platform/scene/json_file.h"
#include "shared/store_link.h"

namespace zibble {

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
    auto settings = std::make_unique<GameSettings>(path);
    for (const auto& [key, value] : j->items()) {
        if (key == "adsNoFill") {
            if (!value.is_boolean()) {
                error = file + ": \"adsNoFill\" must be true or false";
                return nullptr;
            }
            settings->adsNoFill = value.get<bool>();
            continue;
        }
        if (key == "grownUpGate") {
            if (!value.is_boolean()) {
                error = file + ": \"grownUpGate\" must be true or false";
                return nullptr;
            }
            settings->grownUpGate = value.get<bool>();
            continue;
        }
        if (key == "switchStep") {
            if (!value.is_number() || !KeyHighlight::valid_switch_step(value.get<double>())) {
                error = file + ": \"switchStep\" must be 0 (off) or 0.25 to 600 seconds";
                return nullptr;
            }
            settings->switchStep = value.get<double>();
            continue;
        }
        std::string* setting = key == "storeHost"  ? &settings->storeHost
                               : key == "reviewId" ? &settings->reviewId
                                                   : nullptr;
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
    if (std::string problem = link_settings_problem(*settings); !problem.empty())
        return "--store-host: " + problem;
    if (!store.provide(std::move(settings))) return "--store-host: the settings are in use already";
    return {};
}

}  // namespace zibble
