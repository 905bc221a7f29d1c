/*
 * Builds a sound set from a JSON file by opening it, parsing it and resolving six named clips
 * through the asset store. The result is all or nothing: the first failure fills `error` and
 * returns null, so a set that is returned has six non-null clips.
 */
#include "shared/scritableobject.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

namespace zibble {

std::unique_ptr<scritableobject> scritableobject::load(AssetStore& store, const std::string& path,
                                                       std::string& error) {
    std::ifstream in(store.full_path(path));
    if (!in) {
        error = "no such sound set: \"" + path + "\"";
        return nullptr;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        error = path + ": " + e.what();
        return nullptr;
    }
    auto set = std::make_unique<scritableobject>(path);
    std::pair<const char*, const AudioClip**> slots[] = {
        {"whenplayertouchletter", &set->whenplayertouchletter},
        {"whenplayermathletter", &set->whenplayermathletter},
        {"notmatch", &set->notmatch},
        {"levelstart", &set->levelstart},
        {"winsound1", &set->winsound1},
        {"winsound2", &set->winsound2}};
    for (auto [name, slot] : slots) {
        // `contains` has to come before `j[name]`, because indexing a non-const JSON object with a
        // missing key inserts a null entry.
        if (!j.is_object() || !j.contains(name) || !j[name].is_string()) {
            error = path + ": the sound set needs a sound file for \"" + name + "\"";
            return nullptr;
        }
        std::string clip_error;
        *slot = store.load<AudioClip>(j[name].get<std::string>(), clip_error);
        if (!*slot) {
            error = path + ": \"" + name + "\": " + clip_error;
            return nullptr;
        }
    }
    return set;
}

}  // namespace zibble
