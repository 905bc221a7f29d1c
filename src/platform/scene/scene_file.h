#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/registry.h"

namespace zibble {

class SceneLibrary;
struct ComponentType;

/// One component of a stored object: its type and the field values the file gives it.
struct StoredComponent {
    const ComponentType* type = nullptr;
    nlohmann::json fields;  // checked against the type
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

/// Reads a scene file: parses it, then checks it whole against the component registry, so that
/// a file that comes back builds without a problem. Templates it names come from the scene's
/// own first, then from `library`, which also gives the assets. Null and `error` set to
/// "FILE: where: what" on a problem.
std::unique_ptr<SceneFile> read_scene_file(SceneLibrary& library, const std::string& path,
                                           std::string& error);
/// Reads and checks templates/NAME.json of the asset folder in the same way.
std::unique_ptr<ObjectTemplate> read_template_file(SceneLibrary& library, const std::string& name,
                                                   std::string& error);

/// What decoding the fields of a file needs, whether the file is being checked or built:
/// templates resolve first among the scene's own, then through the library; so do assets.
class FileDecodeContext : public DecodeContext {
  public:
    FileDecodeContext(SceneLibrary& library, const SceneFile* scene)
        : library_(library), scene_(scene) {}
    const ObjectTemplate* load_template(const std::string& name, std::string& error) override;
    AssetStore& assets() override;
    const ComponentType* component_type(const std::string& name) const override;

  protected:
    SceneLibrary& library_;
    const SceneFile* scene_;
};

/// A field that a file sets wrongly: its name and what is wrong.
struct FieldProblem {
    std::string field;
    std::string message;
};

/// Sets every field of one component from the file; the first problem, if any.
std::optional<FieldProblem> apply_fields(Component& component, const StoredComponent& stored,
                                         DecodeContext& ctx);

}  // namespace zibble
