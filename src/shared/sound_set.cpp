/*
 * Loads the six-clip sound set from JSON, leaving the file lookup and the parsing to helpers that
 * report through `error`. The clips are then resolved one by one through the asset store, and the
 * first failure discards the whole set.
 */
#include "shared/sound_set.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/scene/json_file.h"

namespace zibble {

std::unique_ptr<scritableobject> scritableobject::load(AssetStore& store, const std::string& path,
                                                       std::string& error) {
    std::string file = store.regular_file(path, "sound set", error);
    if (file.empty()) return nullptr;
    std::optional<nlohmann::json> j = parse_json_file(file, error);
    if (!j) return nullptr;
    auto set = std::make_unique<scritableobject>(path);
    std::pair<const char*, const AudioClip**> slots[] = {
        {"whenplayertouchletter", &set->whenplayertouchletter},
        {"whenplayermathletter", &set->whenplayermathletter},
        {"notmatch", &set->notmatch},
        {"levelstart", &set->levelstart},
        {"winsound1", &set->winsound1},
        {"winsound2", &set->winsound2}};
    for (auto [name, slot] : slots) {
        if (!j->is_object() || !j->contains(name) || !(*j)[name].is_string()) {
            error = file + ": the sound set needs a sound file for \"" + name + "\"";
            return nullptr;
        }
        std::string clip_error;
        *slot = store.load<AudioClip>((*j)[name].get<std::string>(), clip_error);
        // `clip_error` is kept apart from `error` so that the final message can put the file and
        // the key in front of the store's reason.
        if (!*slot) {
            error = file + ": \"" + name + "\": " + clip_error;
            return nullptr;
        }
    }
    return set;
}

}  // namespace zibble
