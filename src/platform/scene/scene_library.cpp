/*
 * Turns scene and template names into parsed files held in memory, and brings in the next scene in
 * two steps. A prepare call reads the file and leaves it in prepared_; build_prepared takes it
 * from there, builds it and drops the listed scenes no longer needed. Scenes and templates sit in
 * maps keyed by name, filled on first use, and a failed read leaves no entry, so the next request
 * tries again. Reading a file can call back into the library for the templates it names.
 */
#include "platform/scene/scene_library.h"

#include <filesystem>

#include "platform/core/engine.h"
#include "platform/scene/assets.h"
#include "platform/scene/json_file.h"
#include "platform/scene/scene_builder.h"

namespace zibble {

using nlohmann::json;

// After the asset store it reads through.
ZIBBLE_ENGINE_SYSTEM(SceneLibrary, 60) {
    return std::make_unique<SceneLibrary>(engine.system<AssetStore>());
}

SceneLibrary::SceneLibrary(AssetStore& assets) : assets_(assets) {}

bool SceneLibrary::prepare_listed(const std::string& name, std::string& error) {
    prepared_ = scene(name, error);
    return prepared_ != nullptr;
}

bool SceneLibrary::prepare_file(const std::string& path, std::string& name, int& index,
                                std::string& error) {
    // This file stays out of scene_cache_: prepared_file_ owns it until build_prepared passes it
    // to keep().
    prepared_file_ = read_scene_file(*this, path, error);
    prepared_ = prepared_file_.get();
    if (!prepared_) return false;
    name = prepared_->name;
    // -1 tells the caller that the file is not in the scene list.
    index = index_of_file(path).value_or(-1);
    return true;
}

void SceneLibrary::build_prepared(Engine& engine) {
    // Emptied before the build, so one prepare gives at most one build and a repeated call does
    // nothing.
    const SceneFile* file = std::exchange(prepared_, nullptr);
    if (!file) return;
    build_scene(engine, *file);
    // A file from prepare_file matches no cache entry, so every cached scene without templates
    // goes in that case.
    forget_scenes_left(file);
    if (prepared_file_) keep(std::move(prepared_file_));
}

void SceneLibrary::forget_scenes_left(const SceneFile* shown) {
    // A read scene file is several times its size on disk; one left is read again if it comes
    // back. A file with templates of its own stays: objects that outlive its scene may hold them.
    std::erase_if(scene_cache_, [shown](const auto& entry) {
        return entry.second.get() != shown && entry.second->templates.empty();
    });
}

// Several objects may share a name: the first one whose reference still holds an object is
// returned, null if none does.
SceneObject* SceneLibrary::live_object(const std::string& name) const {
    auto [first, last] = live_objects_.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->second) return it->second.get();
    return nullptr;
}

std::string SceneLibrary::read_list(const std::string& list_path) {
    std::string error;
    std::optional<json> j = parse_json_file(list_path, error);
    if (!j) return error;
    if (!j->is_object() || !j->contains("scenes") || !(*j)["scenes"].is_array())
        return list_path + ": the scene list is an object with a \"scenes\" list of names";
    std::vector<std::string> names;
    for (const json& name : (*j)["scenes"]) {
        if (!name.is_string()) return list_path + ": every scene is named by a string";
        std::string n = name.get<std::string>();
        if (n.empty() || n.find('/') != std::string::npos || n.find("..") != std::string::npos)
            return list_path + ": bad scene name \"" + n + "\"";
        names.push_back(std::move(n));
    }
    // Set only after the whole list has passed, so a bad entry leaves the earlier names and folder
    // in force.
    names_ = std::move(names);
    list_dir_ = std::filesystem::path(list_path).parent_path().string();
    return {};
}

std::optional<int> SceneLibrary::index_of(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> SceneLibrary::index_of_file(const std::string& path) const {
    std::error_code ec;
    // Compares the files themselves, not the spelling of their paths; with `ec` a missing file
    // counts as no match instead of throwing.
    for (size_t i = 0; i < names_.size(); ++i)
        if (std::filesystem::equivalent(file_of(names_[i]), path, ec)) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<std::string> SceneLibrary::name_at(int index) const {
    if (index < 0 || index >= static_cast<int>(names_.size())) return std::nullopt;
    return names_[static_cast<size_t>(index)];
}

// With the list in "data/list.json", the name "intro" gives "data/intro.json".
std::string SceneLibrary::file_of(const std::string& name) const {
    return (std::filesystem::path(list_dir_) / (name + ".json")).string();
}

const SceneFile* SceneLibrary::scene(const std::string& name, std::string& error) {
    auto it = scene_cache_.find(name);
    if (it != scene_cache_.end()) return it->second.get();
    std::unique_ptr<SceneFile> file = read_scene_file(*this, file_of(name), error);
    if (!file) return nullptr;
    file->name = name;
    return scene_cache_.emplace(name, std::move(file)).first->second.get();
}

const ObjectTemplate* SceneLibrary::template_named(const std::string& name, std::string& error) {
    auto it = template_cache_.find(name);
    if (it != template_cache_.end()) return it->second.get();
    // If A holds B and B holds A, the set is {A, B} when A is asked for again, and the error ends
    // the recursion.
    if (templates_loading_.contains(name)) {
        error = "template \"" + name + "\" contains itself";
        return nullptr;
    }
    templates_loading_.insert(name);
    std::unique_ptr<ObjectTemplate> loaded = read_template_file(*this, name, error);
    // Taken out after a failure too, or a later try would be reported as containing itself.
    templates_loading_.erase(name);
    if (!loaded) return nullptr;
    return template_cache_.emplace(name, std::move(loaded)).first->second.get();
}

}  // namespace zibble
