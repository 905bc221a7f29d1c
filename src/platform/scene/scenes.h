#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace zibble {

class Engine;
class SceneObject;
struct ComponentType;

/// One component of a stored object: its type and the field values the file gives it.
struct StoredComponent {
    const ComponentType* type = nullptr;
    nlohmann::json fields;  // validated against the type
};

/// A stored object tree, as read from a scene or template file and checked.
struct StoredObject {
    std::string name;
    bool active = true;
    Vec3 position;
    Vec3 rotation;
    Vec3 scale{1, 1, 1};
    std::vector<StoredComponent> components;
    std::vector<StoredObject> children;
};

class ObjectTemplate;

struct SceneFile {
    std::string path;
    std::string name;
    std::vector<StoredObject> objects;
    /// Templates kept in the scene file itself; their fields may also name the scene's objects.
    std::vector<std::unique_ptr<ObjectTemplate>> templates;
    const ObjectTemplate* local_template(const std::string& name) const;
};

/// A stored object tree that can be copied into the running scene.
class ObjectTemplate {
  public:
    std::string name;
    std::string path;
    StoredObject root;
    const SceneFile* scene = nullptr;  // set for templates kept in a scene file
};

/// Reads, checks and instantiates scene and template files. A file is checked whole before
/// anything is created, so a bad file leaves the running scene as it was.
class SceneLoader {
  public:
    static std::unique_ptr<SceneFile> read_scene(Engine& engine, const std::string& path,
                                                 std::string& error);
    static std::unique_ptr<ObjectTemplate> read_template(Engine& engine, const std::string& name,
                                                         std::string& error);
    static void instantiate_scene(Engine& engine, const SceneFile& file);
    static SceneObject& instantiate_template(Engine& engine, const ObjectTemplate& source,
                                             Vec3 position);
    static void mark_spawned(SceneObject& object);
    /// Sets the own active flag of an object that has no awake component yet.
    static void set_initial_active(SceneObject& object, bool active);
    /// Runs the creation and enabling hooks of every component of the tree, in file order.
    static void wake(SceneObject& object);
};

/// The ordered scene list (its order gives the build indices), the scene files it names and the
/// templates, each read once.
class SceneLibrary {
  public:
    explicit SceneLibrary(Engine& engine);
    /// Reads the scene list; returns an error message or "".
    std::string read_list(const std::string& list_path);
    const std::vector<std::string>& names() const { return names_; }
    std::optional<int> index_of(std::string_view name) const;
    std::optional<int> index_of_file(const std::string& path) const;
    std::optional<std::string> name_at(int index) const;
    std::string file_of(const std::string& name) const;

    const SceneFile* scene(const std::string& name, std::string& error);
    const ObjectTemplate* template_named(const std::string& name, std::string& error);
    void keep(std::unique_ptr<SceneFile> file) { extra_files_.push_back(std::move(file)); }
    /// The objects of the scene loaded last, by name, for copies of its own templates.
    SceneObject* live_object(const std::string& name) const;
    void set_live_objects(std::multimap<std::string, ObjectRef> objects) {
        live_objects_ = std::move(objects);
    }

  private:
    Engine& engine_;
    std::vector<std::string> names_;
    std::string list_dir_;
    std::map<std::string, std::unique_ptr<SceneFile>> scene_cache_;
    std::map<std::string, std::unique_ptr<ObjectTemplate>> template_cache_;
    std::set<std::string> templates_loading_;
    std::vector<std::unique_ptr<SceneFile>> extra_files_;
    std::multimap<std::string, ObjectRef> live_objects_;
};

}  // namespace zibble
