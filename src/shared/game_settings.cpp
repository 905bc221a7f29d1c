#include "shared/game_settings.h"

#include "platform/scene/json_file.h"

namespace zibble {

std::unique_ptr<GameSettings> GameSettings::load(AssetStore& store, const std::string& path,
                                                 std::string& error) {
    std::string file = store.full_path(path);
    std::optional<nlohmann::json> j = parse_json_file(file, error);
    if (!j) return nullptr;
    if (!j->is_object()) {
        error = file + ": the settings are a JSON object";
        return nullptr;
    }
    auto settings = std::make_unique<GameSettings>(path);
    for (const auto& [key, value] : j->items()) {
        if (key != "storeHost") {
            error = file + ": unknown setting \"" + key + "\"";
            return nullptr;
        }
        if (!value.is_string()) {
            error = file + ": \"" + key + "\" must be a string";
            return nullptr;
        }
        settings->storeHost = value.get<std::string>();
    }
    return settings;
}

}  // namespace zibble
