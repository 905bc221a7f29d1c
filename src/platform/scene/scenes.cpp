/*
 * Reads scene and template files, checks them and makes running objects from them. Reading parses
 * the JSON into StoredObject trees and then tries every field on throwaway components, with a
 * CheckContext resolving names in the stored trees. Building makes all objects, sets all fields
 * through a BuildContext that resolves names to the new objects, and only then wakes them, so it
 * relies on the earlier check and does not look at field errors again. SceneLibrary holds the
 * scene list, caches files and templates, and remembers the last scene's objects, so that later
 * copies of the scene's own templates can refer to them.
 */
#include "platform/scene/scenes.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/engine.h"
#include "platform/scene/json_file.h"
#include "platform/scene/registry.h"

namespace zibble {

namespace {

using nlohmann::json;

/// Where in a file a problem lies: "file: object "A/B": component "X": field "y"".
struct Place {
    std::string file;
    std::string object;
    std::string component;
    std::string field;
    // Labels appear only for the parts that are set. File "s.json", object "Door", component "X"
    // and field "y" with "must be set" give `s.json: object "Door": component "X": field "y": must
    // be set`.
    std::string describe(const std::string& message) const {
        std::string out = file;
        if (!object.empty()) out += ": object \"" + object + "\"";
        if (!component.empty()) out += ": component \"" + component + "\"";
        if (!field.empty()) out += ": field \"" + field + "\"";
        return out + ": " + message;
    }
};

// Walks the tree parent first and files each object under its own name without the path. A
// multimap keeps duplicates, which lets object_exists tell one match from several. The entries
// point into the tree and hold only while it stays unchanged.
void collect_names(const StoredObject& stored,
                   std::multimap<std::string, const StoredObject*>& out) {
    out.emplace(stored.name, &stored);
    for (const StoredObject& child : stored.children) collect_names(child, out);
}

/// What checking and building a file share: templates resolve first among the scene's own,
/// assets and types through the engine.
class FileContext : public DecodeContext {
  public:
    FileContext(Engine& engine, const SceneFile* scene) : engine_(engine), scene_(scene) {}
    const ObjectTemplate* load_template(const std::string& name, std::string& error) override {
        // The scene's own template is preferred to a library one of the same name. Without a
        // scene, as for a template file, only the library is asked.
        if (scene_)
            if (const ObjectTemplate* local = scene_->local_template(name)) return local;
        return engine_.scenes().template_named(name, error);
    }
    AssetStore& assets() override { return engine_.assets(); }
    const ComponentType* component_type(const std::string& name) const override {
        return component_registry().find(name);
    }

  protected:
    Engine& engine_;
    // Null when the file being handled belongs to no scene.
    const SceneFile* scene_;
};

/// Decoding while a file is checked: names are looked up in the file itself (and, for a
/// template kept in a scene, in that scene).
class CheckContext : public FileContext {
  public:
    CheckContext(Engine& engine, const std::vector<const StoredObject*>& roots,
                 const SceneFile* scene)
        : FileContext(engine, scene) {
        for (const StoredObject* root : roots) collect_names(*root, names_);
        // These names are the fallback that lets a scene's template refer to the scene's objects.
        if (scene_)
            for (const StoredObject& root : scene_->objects) collect_names(root, outer_names_);
    }
    bool object_exists(const std::string& name) const override {
        // Exactly one match is required. The scene's names are asked only when the tree has none:
        // counts of 0 and 1 give true, while 2 and 1 give false.
        return names_.count(name) == 1 || (!names_.count(name) && outer_names_.count(name) == 1);
    }
    // There are no objects yet while a file is checked, so a null from here is normal and not a
    // sign of a missing name.
    SceneObject* object_named(const std::string&) const override { return nullptr; }
    // Makes the named object's components one after another until one matches. The result carries
    // no field values from the file and serves only to show that a suitable component is there.
    Component* component_of(const std::string& name,
                            const std::function<bool(Component*)>& matches) override {
        const StoredObject* stored = find_stored(name);
        if (!stored) return nullptr;
        for (const StoredComponent& c : stored->components) {
            // The context keeps ownership, because the caller gets a bare pointer that must
            // outlast this call.
            scratch_.push_back(c.type->make());
            if (matches(scratch_.back().get())) return scratch_.back().get();
        }
        return nullptr;
    }

  private:
    // Searches the tree before the scene, like object_exists, and settles for one entry if the
    // name occurs more than once.
    const StoredObject* find_stored(const std::string& name) const {
        if (auto it = names_.find(name); it != names_.end()) return it->second;
        if (auto it = outer_names_.find(name); it != outer_names_.end()) return it->second;
        return nullptr;
    }

    std::multimap<std::string, const StoredObject*> names_;
    std::multimap<std::string, const StoredObject*> outer_names_;
    std::vector<std::unique_ptr<Component>> scratch_;
};

/// Decoding while objects are made: names resolve to the new objects of the same file.
class BuildContext : public FileContext {
  public:
    using FileContext::FileContext;
    // Called by make_objects for every object before any field is set, which is what lets a field
    // refer to an object further down the file.
    void add(const std::string& name, SceneObject* object) { objects_.emplace(name, object); }
    bool object_exists(const std::string& name) const override {
        return object_named(name) != nullptr;
    }
    SceneObject* object_named(const std::string& name) const override {
        auto it = objects_.find(name);
        // Objects made in this build come first, so a copy of a template refers to its own parts
        // and not to a scene object of the same name.
        if (it != objects_.end()) return it->second;
        // A copy of a scene's own template reaches the scene's objects that still exist.
        return scene_ ? engine_.scenes().live_object(name) : nullptr;
    }
    const std::multimap<std::string, SceneObject*>& objects() const { return objects_; }
    // Returns the real component on the new or live object, so a reference set from it leads to
    // the running scene.
    Component* component_of(const std::string& name,
                            const std::function<bool(Component*)>& matches) override {
        if (SceneObject* object = object_named(name))
            for (const auto& c : object->components())
                if (matches(c.get())) return c.get();
        return nullptr;
    }

  private:
    // Plain pointers are enough here, as the context lasts only for one build; build wraps them in
    // ObjectRef for the longer-lived list.
    std::multimap<std::string, SceneObject*> objects_;
};

std::string read_vector(const json& j, const char* key, Vec3& out) {
    // An absent key keeps the value already in `out`, for instance a scale of 1, 1, 1.
    if (!j.contains(key)) return {};
    // The three parts are written as a run of floats starting at x, so the layout of Vec3 matters
    // here.
    std::string error = decode_floats(j[key], &out.x, 2, 3);
    return error.empty() ? error : std::string("\"") + key + "\": " + error;
}

// Reads one object and, through itself, the tree below it. Component types are resolved here, but
// field values are only stored; check_fields judges them once the whole file is parsed.
bool parse_object(const json& j, const std::string& parent_path, const std::string& file,
                  StoredObject& out, std::string& error) {
    // Starts at the parent's path, because an object without a usable name can only be located by
    // its parent.
    Place place{file, parent_path, "", ""};
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
        error = place.describe("every object needs a \"name\" string");
        return false;
    }
    out.name = j["name"].get<std::string>();
    // From here on problems carry the object's full path, such as "Room/Door" for "Door" under
    // "Room".
    place.object = parent_path.empty() ? out.name : parent_path + "/" + out.name;
    static const std::set<std::string> known{"name",  "active",     "position", "rotation",
                                             "scale", "components", "children"};
    // Any key outside the list is an error, so a typing mistake cannot pass as a missing optional
    // key.
    for (const auto& [key, value] : j.items())
        if (!known.count(key)) {
            error = place.describe("unknown key \"" + key + "\"");
            return false;
        }
    if (j.contains("active")) {
        if (!j["active"].is_boolean()) {
            error = place.describe("\"active\" must be true or false");
            return false;
        }
        out.active = j["active"].get<bool>();
    }
    // The three vectors share one loop, which pairs each key with the member it fills.
    for (auto [key, target] :
         {std::pair{"position", &out.position}, std::pair{"rotation", &out.rotation},
          std::pair{"scale", &out.scale}}) {
        if (std::string e = read_vector(j, key, *target); !e.empty()) {
            error = place.describe(e);
            return false;
        }
    }
    if (j.contains("components")) {
        if (!j["components"].is_array()) {
            error = place.describe("\"components\" must be a list");
            return false;
        }
        for (const json& c : j["components"]) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                error = place.describe("every component needs a \"type\" string");
                return false;
            }
            std::string type_name = c["type"].get<std::string>();
            const ComponentType* type = component_registry().find(type_name);
            if (!type) {
                error = place.describe("unknown component type \"" + type_name + "\"");
                return false;
            }
            // A copy, because `j` is const. Without the erase, "type" would reach apply_fields as
            // if it were one of the component's fields.
            json fields = c;
            fields.erase("type");
            out.components.push_back({type, std::move(fields)});
        }
    }
    if (j.contains("children")) {
        if (!j["children"].is_array()) {
            error = place.describe("\"children\" must be a list");
            return false;
        }
        for (const json& child : j["children"]) {
            // Parsing goes straight into the new last element. Deeper calls extend only that
            // element's own lists, so the reference passed on is not disturbed.
            out.children.emplace_back();
            if (!parse_object(child, place.object, file, out.children.back(), error)) return false;
        }
    }
    return true;
}

struct FieldProblem {
    std::string field;
    std::string message;
};

/// Sets every field of one component from the file; the first problem, if any.
std::optional<FieldProblem> apply_fields(Component& component, const StoredComponent& stored,
                                         DecodeContext& ctx) {
    // The keys come in sorted order, since that is how the json type stores them. With bad fields
    // "b" and "a", "a" is reported.
    for (const auto& [key, value] : stored.fields.items()) {
        const ComponentType::Decoder* decode = stored.type->field(key);
        if (!decode) return FieldProblem{key, "unknown field"};
        // An empty string from the decoder means success. On an error the fields already handled
        // keep their new values, which does no harm on a throwaway component.
        std::string error = (*decode)(component, value, ctx);
        if (!error.empty()) return FieldProblem{key, error};
    }
    return std::nullopt;
}

// Applies the rules that need the whole file: where a component may sit, which fields it must
// have, which neighbours it needs and whether its values decode. The path is rebuilt on the way
// down for the messages.
bool check_fields(const StoredObject& stored, const std::string& parent_path,
                  const std::string& file, CheckContext& ctx, std::string& error) {
    std::string path = parent_path.empty() ? stored.name : parent_path + "/" + stored.name;
    std::vector<std::unique_ptr<Component>> siblings;
    // Made up front for the whole object, so the order of components in the file does not matter
    // to the "needs" test.
    for (const StoredComponent& c : stored.components) siblings.push_back(c.type->make());
    for (size_t i = 0; i < stored.components.size(); ++i) {
        const StoredComponent& c = stored.components[i];
        // Only the roots are called with an empty parent path, so this refuses such a component on
        // any child.
        if (c.type->kept_across_scene_loads && !parent_path.empty()) {
            error = Place{file, path, c.type->name, ""}.describe(
                "is kept across scene loads and must sit on a top-level object");
            return false;
        }
        // A null value is treated like a missing one. The contains test has to come first, because
        // [] on a const json requires the key to exist.
        for (const std::string& field : c.type->required)
            if (!c.fields.contains(field) || c.fields[field].is_null()) {
                error = Place{file, path, c.type->name, field}.describe("must be set");
                return false;
            }
        // Each need pairs a description for the message with a test; one sibling passing the test
        // is enough.
        for (const auto& [what, matches] : c.type->needs) {
            bool found = std::any_of(siblings.begin(), siblings.end(),
                                     [&](const auto& other) { return matches(other.get()); });
            if (!found) {
                error = Place{file, path, c.type->name, ""}.describe(
                    "needs a " + what + " component on the same object");
                return false;
            }
        }
        // Sets the values on the sibling made from this same entry, which works because siblings
        // and stored.components share their indices.
        if (auto problem = apply_fields(*siblings[i], c, ctx)) {
            error = Place{file, path, c.type->name, problem->field}.describe(problem->message);
            return false;
        }
    }
    for (const StoredObject& child : stored.children)
        if (!check_fields(child, path, file, ctx, error)) return false;
    return true;
}

// All roots share a context, so names resolve across the whole list. `scene` is given for a
// scene's objects and its own templates, and left null for a template file.
bool check_tree(Engine& engine, const std::vector<const StoredObject*>& roots,
                const std::string& file, std::string& error, const SceneFile* scene = nullptr) {
    CheckContext ctx(engine, roots, scene);
    for (const StoredObject* root : roots)
        if (!check_fields(*root, "", file, ctx, error)) return false;
    return true;
}

// Makes one object with its components and then its children, and records each component with its
// stored fields in `made`. No field is set here, because objects that it may name do not exist
// yet. Root A with components 1 and 2 and a child with 3 gives `made` the order 1, 2, 3.
SceneObject& make_objects(Engine& engine, const StoredObject& stored, SceneObject* parent,
                          BuildContext& ctx,
                          std::vector<std::pair<Component*, const StoredComponent*>>& made) {
    SceneObject& object = engine.create_object(stored.name, parent);
    object.set_local_position(stored.position);
    object.set_local_rotation(stored.rotation);
    object.set_local_scale(stored.scale);
    // Set before any component is attached, and without waking anything; wake reads it later.
    SceneLoader::set_initial_active(object, stored.active);
    ctx.add(stored.name, &object);
    for (const StoredComponent& c : stored.components) {
        object.attach_quietly(c.type->make());
        // Takes the last component as the one just attached, so attach_quietly must append. The
        // address of the stored entry is kept as well, so the stored tree must outlive the build.
        made.emplace_back(object.components().back().get(), &c);
    }
    for (const StoredObject& child : stored.children)
        make_objects(engine, child, &object, ctx, made);
    return object;
}

/// Makes the objects, then sets every field (so references reach any object of the file), then
/// wakes the objects in file order.
std::vector<SceneObject*> build(Engine& engine, const std::vector<const StoredObject*>& roots,
                                bool spawned, const SceneFile* scene) {
    BuildContext ctx(engine, scene);
    std::vector<std::pair<Component*, const StoredComponent*>> made;
    std::vector<SceneObject*> created;
    for (const StoredObject* root : roots)
        created.push_back(&make_objects(engine, *root, nullptr, ctx, made));
    // Runs when every root is complete, so a field in the first root can refer to an object in the
    // last. The result is dropped because the same fields have already been decoded once while
    // reading.
    for (auto& [component, stored] : made)
        apply_fields(*component, *stored, ctx);  // checked before
    // Marks only the roots of a copy, and before waking, so the mark is in place when the
    // components are first refreshed.
    if (spawned)
        for (SceneObject* root : created) SceneLoader::mark_spawned(*root);
    // Only a scene build replaces the live list; copies leave it alone. It must be in place before
    // wake, since a component that copies one of the scene's templates while waking looks objects
    // up there.
    if (!spawned && scene) {
        std::multimap<std::string, ObjectRef> live;
        for (const auto& [name, object] : ctx.objects()) live.emplace(name, ObjectRef(object));
        engine.scenes().set_live_objects(std::move(live));
    }
    for (SceneObject* root : created) SceneLoader::wake(*root);
    return created;
}

}  // namespace

void SceneLoader::mark_spawned(SceneObject& object) {
    object.spawned_ = true;
}

// Writes the flag directly, with no refresh of the components; that waits until wake.
void SceneLoader::set_initial_active(SceneObject& object, bool active) {
    object.active_self_ = active;
}

// Refreshes an object's components first and then its children, so a parent wakes before what
// hangs below it. Each child works out its own state from the hierarchy, so one under an inactive
// parent is refreshed as inactive.
void SceneLoader::wake(SceneObject& object) {
    bool active = object.active_in_hierarchy();
    // Goes by index and reads the size anew each round, so components or children added during a
    // refresh do not break the loops and are visited too.
    for (size_t i = 0; i < object.components_.size(); ++i)
        object.components_[i]->refresh_enabled(active);
    for (size_t i = 0; i < object.children_.size(); ++i) wake(*object.children_[i]);
}

// Parses everything before checking anything, because objects may name templates and templates may
// name objects of the same file. Returns null with `error` set at the first problem, so a caller
// gets a whole checked scene or none.
std::unique_ptr<SceneFile> SceneLoader::read_scene(Engine& engine, const std::string& path,
                                                   std::string& error) {
    std::optional<json> j = parse_json_file(path, error);
    if (!j) return nullptr;
    auto file = std::make_unique<SceneFile>();
    file->path = path;
    // The name is the file name without folder and extension; SceneLibrary::scene puts the listed
    // name in its place.
    file->name = std::filesystem::path(path).stem().string();
    if (!j->is_object() || !j->contains("objects") || !(*j)["objects"].is_array()) {
        error = path + ": a scene file is an object with an \"objects\" list";
        return nullptr;
    }
    for (const json& object : (*j)["objects"]) {
        file->objects.emplace_back();
        if (!parse_object(object, "", path, file->objects.back(), error)) return nullptr;
    }
    if (j->contains("templates")) {
        const json& list = (*j)["templates"];
        if (!list.is_array()) {
            error = path + ": \"templates\" must be a list of objects";
            return nullptr;
        }
        for (const json& t : list) {
            auto local = std::make_unique<ObjectTemplate>();
            local->path = path;
            // Lets later copies find the scene's other templates and live objects. The SceneFile
            // must therefore live at least as long as its templates are used, which holds while it
            // owns them.
            local->scene = file.get();
            if (!parse_object(t, "", path, local->root, error)) return nullptr;
            // Templates in a scene file have no separate name; they go by that of their root
            // object.
            local->name = local->root.name;
            file->templates.push_back(std::move(local));
        }
    }
    std::vector<const StoredObject*> roots;
    for (const StoredObject& stored : file->objects) roots.push_back(&stored);
    if (!check_tree(engine, roots, path, error, file.get())) return nullptr;
    // Each template is checked on its own, so names inside one template do not clash with those in
    // another.
    for (const auto& local : file->templates)
        if (!check_tree(engine, {&local->root}, path, error, file.get())) return nullptr;
    return file;
}

// Turns a template name into a path in the asset folder, then parses and checks the file as a tree
// with no scene around it.
std::unique_ptr<ObjectTemplate> SceneLoader::read_template(Engine& engine, const std::string& name,
                                                           std::string& error) {
    std::string relative = "templates/" + name + ".json";
    // A slash would reach into a subfolder, so "a/b" is turned down before the disk is touched.
    if (name.find('/') != std::string::npos || !AssetStore::is_safe_relative_path(relative)) {
        error = "bad template name \"" + name + "\"";
        return nullptr;
    }
    std::string path = engine.assets().full_path(relative);
    // A folder of that name is refused with the same message as a missing file.
    if (!std::filesystem::is_regular_file(path)) {
        error = "no template named \"" + name + "\" (" + relative + ")";
        return nullptr;
    }
    std::optional<json> j = parse_json_file(path, error);
    if (!j) return nullptr;
    auto result = std::make_unique<ObjectTemplate>();
    // The name asked for is kept, so the root object in the file may be called something else.
    result->name = name;
    result->path = path;
    if (!parse_object(*j, "", path, result->root, error)) return nullptr;
    if (!check_tree(engine, {&result->root}, path, error)) return nullptr;
    return result;
}

// Builds the stored roots directly, without copying them; `file` must stay alive until the call
// returns.
void SceneLoader::instantiate_scene(Engine& engine, const SceneFile& file) {
    std::vector<const StoredObject*> roots;
    for (const StoredObject& stored : file.objects) roots.push_back(&stored);
    build(engine, roots, false, &file);
}

SceneObject& SceneLoader::instantiate_template(Engine& engine, const ObjectTemplate& source,
                                               Vec3 position) {
    // Works on a copy of the whole tree, so the cached template keeps its own position and
    // rotation for the next copy. `placed` lasts until build has returned, as the recorded
    // components need.
    StoredObject placed = source.root;
    // Only the root is moved and its rotation cleared. Its scale and the children's local
    // placement stay as stored.
    placed.position = position;
    placed.rotation = {};
    // One root goes in, so exactly one object comes back and front() is valid.
    return *build(engine, {&placed}, true, source.scene).front();
}

// Searches in file order and returns the first match, or null so that the caller can turn to the
// library.
const ObjectTemplate* SceneFile::local_template(const std::string& template_name) const {
    for (const auto& t : templates)
        if (t->name == template_name) return t.get();
    return nullptr;
}

SceneObject* SceneLibrary::live_object(const std::string& name) const {
    auto [first, last] = live_objects_.equal_range(name);
    // Skips references whose object is gone. Of three objects "Coin" with the first destroyed, the
    // next one that still exists is returned.
    for (auto it = first; it != last; ++it)
        if (it->second) return it->second.get();
    return nullptr;
}

// Stores only a reference, so the engine must outlive the library.
SceneLibrary::SceneLibrary(Engine& engine) : engine_(engine) {}

// Returns "" on success. The names are gathered apart and put in place at the end, so a bad entry
// leaves the earlier list and folder untouched.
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
        // file_of joins the name to the list's folder, so parts that could lead out of that folder
        // are refused, as is an empty name.
        if (n.empty() || n.find('/') != n.npos || n.find("..") != n.npos)
            return list_path + ": bad scene name \"" + n + "\"";
        names.push_back(std::move(n));
    }
    names_ = std::move(names);
    list_dir_ = std::filesystem::path(list_path).parent_path().string();
    return {};
}

// The position in the list is the index. If a name is listed twice, the first place is given.
std::optional<int> SceneLibrary::index_of(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> SceneLibrary::index_of_file(const std::string& path) const {
    // With an error code, equivalent returns false for a file that does not exist instead of
    // throwing, so one missing scene does not end the search.
    std::error_code ec;
    for (size_t i = 0; i < names_.size(); ++i)
        if (std::filesystem::equivalent(file_of(names_[i]), path, ec)) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<std::string> SceneLibrary::name_at(int index) const {
    // The sign is tested before the cast to an unsigned index; with 3 names, 0 to 2 are valid and
    // -1 or 3 give nothing.
    if (index < 0 || index >= static_cast<int>(names_.size())) return std::nullopt;
    return names_[static_cast<size_t>(index)];
}

std::string SceneLibrary::file_of(const std::string& name) const {
    return (std::filesystem::path(list_dir_) / (name + ".json")).string();
}

// Reads a scene on first use and hands out the cached one afterwards. Failures are not stored, so
// a corrected file can load on a later call. The cache owns the scene, and the pointer stays good
// as more are added.
const SceneFile* SceneLibrary::scene(const std::string& name, std::string& error) {
    auto it = scene_cache_.find(name);
    if (it != scene_cache_.end()) return it->second.get();
    std::unique_ptr<SceneFile> file = SceneLoader::read_scene(engine_, file_of(name), error);
    if (!file) return nullptr;
    file->name = name;
    return scene_cache_.emplace(name, std::move(file)).first->second.get();
}

const ObjectTemplate* SceneLibrary::template_named(const std::string& name, std::string& error) {
    auto it = template_cache_.find(name);
    if (it != template_cache_.end()) return it->second.get();
    // The template being read is not yet in the cache, so a request for it now comes from its own
    // check. If A names B and B names A, reading A starts B, and B's request for A ends here.
    if (templates_loading_.count(name)) {
        error = "template \"" + name + "\" contains itself";
        return nullptr;
    }
    templates_loading_.insert(name);
    std::unique_ptr<ObjectTemplate> loaded = SceneLoader::read_template(engine_, name, error);
    // Erased before the result is looked at, so a failed template can be tried again without being
    // taken for a loop.
    templates_loading_.erase(name);
    if (!loaded) return nullptr;
    return template_cache_.emplace(name, std::move(loaded)).first->second.get();
}

}  // namespace zibble
