#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine_system.h"
#include "platform/core/object.h"
#include "platform/scene/scene_file.h"

namespace zibble {

class AssetStore;

/// The ordered scene list (its order gives the build indices), the scene files it names and the
/// templates, each read once. The engine's scene source: it reads and builds what the engine
/// switches to.
class SceneLibrary : public EngineSystem, public SceneSource {
  public:
    explicit SceneLibrary(AssetStore& assets);
    /// Reads the scene list; returns an error message or "".
    std::string read_list(const std::string& list_path);
    const std::vector<std::string>& names() const { return names_; }
    std::optional<int> index_of(std::string_view name) const;
    std::optional<int> index_of_file(const std::string& path) const;
    std::optional<std::string> name_at(int index) const;
    std::string file_of(const std::string& name) const;
    /// The asset folder that the files' asset paths and template names lead into.
    AssetStore& assets() { return assets_; }

    const SceneFile* scene(const std::string& name, std::string& error);
    const ObjectTemplate* template_named(const std::string& name, std::string& error);
    void keep(std::unique_ptr<SceneFile> file) { extra_files_.push_back(std::move(file)); }
    /// The objects of the scene loaded last, by name, for copies of its own templates.
    SceneObject* live_object(const std::string& name) const;
    void set_live_objects(std::multimap<std::string, ObjectRef> objects) {
        live_objects_ = std::move(objects);
    }

    // The engine's side (SceneSource).
    std::optional<int> scene_index(std::string_view name) const override { return index_of(name); }
    std::optional<std::string> scene_name(int index) const override { return name_at(index); }
    bool prepare_listed(const std::string& name, std::string& error) override;
    bool prepare_file(const std::string& path, std::string& name, int& index,
                      std::string& error) override;
    /// Builds the prepared scene; a file read by prepare_file is kept from then on. The listed
    /// scene files read before, but for those with templates of their own, are let go.
    void build_prepared(Engine& engine) override;
    /// How many listed scene files are held read.
    size_t scene_files_held() const { return scene_cache_.size(); }

  private:
    void forget_scenes_left(const SceneFile* shown);

    AssetStore& assets_;
    std::vector<std::string> names_;
    std::string list_dir_;
    std::map<std::string, std::unique_ptr<SceneFile>> scene_cache_;
    std::map<std::string, std::unique_ptr<ObjectTemplate>> template_cache_;
    std::set<std::string> templates_loading_;
    std::vector<std::unique_ptr<SceneFile>> extra_files_;
    std::multimap<std::string, ObjectRef> live_objects_;
    /// What prepare_listed or prepare_file read last, for build_prepared.
    const SceneFile* prepared_ = nullptr;
    std::unique_ptr<SceneFile> prepared_file_;
};

}  // namespace zibble
