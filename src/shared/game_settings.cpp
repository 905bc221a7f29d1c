/*
 * Loads the game settings from a JSON file and checks them strictly: an unknown key or a value of
 * the wrong type fails the whole load with a message in `error`.
 */
#include "shared/game_settings.h"

#include "platform/scene/json_file.h"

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
    // Filled apart from the caller, so a bad entry halfway drops the whole object. Keys absent
    // from the file keep the values GameSettings starts with.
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
        // Picks the field to fill, so both strings share one type check; null marks an unknown
        // key. Names match exactly: "storehost" is refused.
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
    return settings;
}

}  // namespace zibble
