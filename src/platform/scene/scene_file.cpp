/*
 * Turns scene and template files into StoredObject trees that are checked before anyone builds
 * from them. A read has two passes: parse_object turns the JSON into trees and finds each
 * component type in the registry, then check_tree decodes the fields into throwaway components
 * while a CheckContext answers lookups by name. A scene's own templates are all parsed before the
 * first check, because fields may name them, and are searched afterwards for templates that copy
 * each other in a loop. The first problem ends the read with its place in `error` and a null
 * result. apply_fields takes any DecodeContext, so setting fields does not depend on the check.
 */
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "platform/scene/assets.h"
#include "platform/scene/json_file.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_library.h"

namespace zibble {

namespace {

using nlohmann::json;

/// Where in a file a problem lies: "file: object "A/B": component "X": field "y"".
struct Place {
    std::string file;
    std::string object;
    std::string component;
    std::string field;
    // An empty part is left out together with its label, so one Place serves problems at every
    // depth. With file "a.json", object "A/B" and the other two empty, the message `unknown key
    // "x"` becomes `a.json: object "A/B": unknown key "x"`.
    std::string describe(const std::string& message) const {
        std::string out = file;
        if (!object.empty()) out += ": object \"" + object + "\"";
        if (!component.empty()) out += ": component \"" + component + "\"";
        if (!field.empty()) out += ": field \"" + field + "\"";
        return out + ": " + message;
    }
};

// Enters objects under their bare names, not their paths: "A/B" goes in as "B". Equal names are
// all kept, because object_exists counts them. The pointers lead into the stored tree, so its
// lists must not grow while `out` is in use.
void collect_names(const StoredObject& stored,
                   std::multimap<std::string, const StoredObject*>& out) {
    out.emplace(stored.name, &stored);
    for (const StoredObject& child : stored.children) collect_names(child, out);
}

/// Decoding while a file is checked: names are looked up in the file itself (and, for a
/// template kept in a scene, in that scene).
class CheckContext : public FileDecodeContext {
  public:
    CheckContext(SceneLibrary& library, const std::vector<const StoredObject*>& roots,
                 const SceneFile* scene)
        : FileDecodeContext(library, scene) {
        for (const StoredObject* root : roots) collect_names(*root, names_);
        // When the scene's own objects are checked, both maps hold the same names; they differ
        // only when one of its templates is checked.
        if (scene_)
            for (const StoredObject& root : scene_->objects) collect_names(root, outer_names_);
    }
    bool object_exists(const std::string& name) const override {
        // A name counts only when it is unambiguous. Two objects "Door" in the checked tree give a
        // count of 2 and so false, and the scene is not asked because the tree does have the name.
        // With none in the tree and one in the scene the answer is true.
        return names_.count(name) == 1 || (!names_.contains(name) && outer_names_.count(name) == 1);
    }
    // Nothing has been made during a check, so null here says nothing about the name;
    // object_exists answers that.
    SceneObject* object_named(const std::string&) const override { return nullptr; }
    const ObjectTemplate* load_template(const std::string& name, std::string& error) override {
        // Noted at each mention, so a name can stand in the list more than once; self_copying_loop
        // copes with that.
        if (scene_ && scene_->local_template(name)) local_templates_named_.push_back(name);
        return FileDecodeContext::load_template(name, error);
    }
    /// The scene's own templates that the checked fields name, in the order met.
    const std::vector<std::string>& local_templates_named() const { return local_templates_named_; }
    // The component handed back is a fresh one of the stored type with none of the file's fields
    // set. It proves that a match exists and shows its type, but its values mean nothing.
    Component* component_of(const std::string& name,
                            const std::function<bool(Component*)>& matches) override {
        const StoredObject* stored = find_stored(name);
        if (!stored) return nullptr;
        for (const StoredComponent& c : stored->components) {
            // scratch_ owns the component, so the returned pointer holds for as long as the
            // context does.
            scratch_.push_back(c.type->make());
            if (matches(scratch_.back().get())) return scratch_.back().get();
        }
        return nullptr;
    }

  private:
    // Looks in the same order as object_exists, but does not insist on a single match.
    const StoredObject* find_stored(const std::string& name) const {
        if (auto it = names_.find(name); it != names_.end()) return it->second;
        if (auto it = outer_names_.find(name); it != outer_names_.end()) return it->second;
        return nullptr;
    }

    std::multimap<std::string, const StoredObject*> names_;
    std::multimap<std::string, const StoredObject*> outer_names_;
    std::vector<std::unique_ptr<Component>> scratch_;
    std::vector<std::string> local_templates_named_;
};

std::string read_vector(const json& j, const char* key, Vec3& out) {
    // A missing key is no problem and leaves the default that `out` already holds.
    if (!j.contains(key)) return {};
    // Decoding writes through the address of x, so y and z must follow it directly in Vec3.
    std::string error = decode_floats(j[key], &out.x, 2, 3);
    return error.empty() ? error : std::string("\"") + key + "\": " + error;
}

/// Checks an object's keys and reads "active", "position", "rotation" and "scale": the problem
/// with the first bad one, or "".
std::string parse_object_fields(const json& j, StoredObject& out) {
    static const std::set<std::string, std::less<>> known{
        "name", "active", "position", "rotation", "scale", "components", "children"};
    // Refusing unknown keys turns a misspelt "postion" into an error instead of an object left at
    // its default place.
    for (const auto& [key, value] : j.items())
        if (!known.contains(key)) return "unknown key \"" + key + "\"";
    if (j.contains("active")) {
        if (!j["active"].is_boolean()) return "\"active\" must be true or false";
        out.active = j["active"].get<bool>();
    }
    for (auto [key, target] :
         {std::pair{"position", &out.position}, std::pair{"rotation", &out.rotation},
          std::pair{"scale", &out.scale}}) {
        if (std::string e = read_vector(j, key, *target); !e.empty()) return e;
    }
    // Tested after reading, so it covers the default too: a file without "scale" keeps 1, 1, 1 and
    // passes, while 2, 0, 1 is refused.
    if (out.scale.x == 0 || out.scale.y == 0 || out.scale.z == 0)
        return "\"scale\": no part may be zero (an object scaled to nothing)";
    return {};
}

/// Reads an object's "components" list: the problem with the first bad entry, or "".
std::string parse_components(const json& list, std::vector<StoredComponent>& out) {
    if (!list.is_array()) return "\"components\" must be a list";
    for (const json& c : list) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            return "every component needs a \"type\" string";
        std::string type_name = c["type"].get<std::string>();
        const ComponentType* type = component_registry().find(type_name);
        if (!type) return "unknown component type \"" + type_name + "\"";
        // "type" is taken out of the copy because apply_fields looks up every remaining key as a
        // field of the component.
        json fields = c;
        fields.erase("type");
        out.push_back({type, std::move(fields)});
    }
    return {};
}

// Fills `out` from one JSON object and calls itself for the children. On false `out` is left half
// filled, and the callers drop the whole file.
bool parse_object(const json& j, const std::string& parent_path, const std::string& file,
                  StoredObject& out, std::string& error) {
    // Until the object's own name is known, a problem is reported at its parent, or at the file
    // alone for a top-level object.
    Place place{file, parent_path, "", ""};
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
        error = place.describe("every object needs a \"name\" string");
        return false;
    }
    out.name = j["name"].get<std::string>();
    if (out.name.empty()) {
        error = place.describe("every object needs a non-empty \"name\"");
        return false;
    }
    // Child "B" of "A" gives "A/B", and its own child "C" gets "A/B/C".
    place.object = parent_path.empty() ? out.name : parent_path + "/" + out.name;
    std::string problem = parse_object_fields(j, out);
    if (problem.empty() && j.contains("components"))
        problem = parse_components(j["components"], out.components);
    if (!problem.empty()) {
        error = place.describe(problem);
        return false;
    }
    if (j.contains("children")) {
        if (!j["children"].is_array()) {
            error = place.describe("\"children\" must be a list");
            return false;
        }
        for (const json& child : j["children"]) {
            // The child is added first and parsed in place. The reference to it stays good, since
            // the nested call adds only to the child's own lists.
            out.children.emplace_back();
            if (!parse_object(child, place.object, file, out.children.back(), error)) return false;
        }
    }
    return true;
}

// Checks one object and then its children, depth first, stopping at the first problem. Nothing
// made here outlives the call.
bool check_fields(const StoredObject& stored, const std::string& parent_path,
                  const std::string& file, CheckContext& ctx, std::string& error) {
    std::string path = parent_path.empty() ? stored.name : parent_path + "/" + stored.name;
    std::vector<std::unique_ptr<Component>> siblings;
    // All components are made before the first is checked, so one may need another that stands
    // later in the list.
    for (const StoredComponent& c : stored.components) siblings.push_back(c.type->make());
    for (size_t i = 0; i < stored.components.size(); ++i) {
        const StoredComponent& c = stored.components[i];
        // Names are never empty here, so an empty parent path marks exactly the top-level objects.
        if (c.type->kept_across_scene_loads && !parent_path.empty()) {
            error = Place{file, path, c.type->name, ""}.describe(
                "is kept across scene loads and must sit on a top-level object");
            return false;
        }
        // contains must come first: reading a missing key of a const json with [] is not allowed.
        // A field given as null counts as not set.
        for (const std::string& field : c.type->required)
            if (!c.fields.contains(field) || c.fields[field].is_null()) {
                error = Place{file, path, c.type->name, field}.describe("must be set");
                return false;
            }
        for (const auto& [what, matches] : c.type->needs) {
            // The component itself is among the siblings, so it is tested as well.
            bool found = std::any_of(siblings.begin(), siblings.end(),
                                     [&m = matches](const auto& other) { return m(other.get()); });
            if (!found) {
                error = Place{file, path, c.type->name, ""}.describe(
                    "needs a " + what + " component on the same object");
                return false;
            }
        }
        // This is the same decoding that fills a real component, run on the throwaway one.
        if (auto problem = apply_fields(*siblings[i], c, ctx)) {
            error = Place{file, path, c.type->name, problem->field}.describe(problem->message);
            return false;
        }
    }
    for (const StoredObject& child : stored.children)
        if (!check_fields(child, path, file, ctx, error)) return false;
    return true;
}

// One context serves all roots, so a field under one root can name an object under another. The
// list of named templates is handed over only when the whole tree passes.
bool check_tree(SceneLibrary& library, const std::vector<const StoredObject*>& roots,
                const std::string& file, std::string& error, const SceneFile* scene = nullptr,
                std::vector<std::string>* local_templates_named = nullptr) {
    CheckContext ctx(library, roots, scene);
    for (const StoredObject* root : roots)
        if (!check_fields(*root, "", file, ctx, error)) return false;
    if (local_templates_named) *local_templates_named = ctx.local_templates_named();
    return true;
}

/// A template of the scene that names itself, directly or through others of the scene's own
/// templates: its copies would make copies of their own, without end. The loop's names, or
/// none.
std::vector<std::string> self_copying_loop(
    const std::map<std::string, std::vector<std::string>>& names_of,
    const std::vector<std::string>& order) {
    std::set<std::string> cleared;  // leads to no loop
    // The names from the start of the walk down to the current one.
    std::vector<std::string> trail;
    std::function<bool(const std::string&)> walk = [&](const std::string& name) {
        // Meeting a name already on the trail closes a loop. With C naming A, A naming B and B
        // naming A, the trail C, A, B is cut to A, B and ends as A, B, A.
        if (std::find(trail.begin(), trail.end(), name) != trail.end()) {
            trail.erase(trail.begin(), std::find(trail.begin(), trail.end(), name));
            trail.push_back(name);
            return true;
        }
        if (cleared.contains(name)) return false;
        trail.push_back(name);
        // A name without an entry leads nowhere and is cleared.
        if (auto it = names_of.find(name); it != names_of.end())
            for (const std::string& next : it->second)
                if (walk(next)) return true;
        trail.pop_back();
        // Clearing finished names means each is explored once, however many templates name it.
        cleared.insert(name);
        return false;
    };
    for (const std::string& name : order)
        if (walk(name)) return trail;
    return {};
}

}  // namespace

// A template of the scene hides one of the same name in the library, and then `error` is left
// alone.
const ObjectTemplate* FileDecodeContext::load_template(const std::string& name,
                                                       std::string& error) {
    if (scene_)
        if (const ObjectTemplate* local = scene_->local_template(name)) return local;
    return library_.template_named(name, error);
}

AssetStore& FileDecodeContext::assets() {
    return library_.assets();
}

// Null for a name that is not registered, the same lookup that parse_components uses.
const ComponentType* FileDecodeContext::component_type(const std::string& name) const {
    return component_registry().find(name);
}

std::optional<FieldProblem> apply_fields(Component& component, const StoredComponent& stored,
                                         DecodeContext& ctx) {
    // items() goes through the keys in sorted order, not file order, so the first problem is the
    // first by name. Fields before it stay set.
    for (const auto& [key, value] : stored.fields.items()) {
        const ComponentType::Decoder* decode = stored.type->field(key);
        if (!decode) return FieldProblem{key, "unknown field"};
        std::string error = (*decode)(component, value, ctx);
        if (!error.empty()) return FieldProblem{key, error};
    }
    return std::nullopt;
}

std::unique_ptr<SceneFile> read_scene_file(SceneLibrary& library, const std::string& path,
                                           std::string& error) {
    // Lives until the function returns, so the checks below and any library templates they read
    // happen within this scope.
    const AssetStore::FolderCheckScope one_reading(library.assets());
    std::optional<json> j = parse_json_file(path, error);
    if (!j) return nullptr;
    auto file = std::make_unique<SceneFile>();
    file->path = path;
    // "levels/one.json" gives "one".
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
            // The SceneFile sits on the heap, so this pointer stays right when the unique_ptr is
            // moved to its later owner.
            local->scene = file.get();
            if (!parse_object(t, "", path, local->root, error)) return nullptr;
            local->name = local->root.name;
            file->templates.push_back(std::move(local));
        }
    }
    std::vector<const StoredObject*> roots;
    for (const StoredObject& stored : file->objects) roots.push_back(&stored);
    // Comes after the templates are parsed, since load_template must already find them in the
    // file.
    if (!check_tree(library, roots, path, error, file.get())) return nullptr;
    std::map<std::string, std::vector<std::string>> names_of;
    std::vector<std::string> order;
    for (const auto& local : file->templates) {
        // A reference into a std::map stays valid while later templates add their entries.
        std::vector<std::string>& named = names_of[local->name];
        if (!check_tree(library, {&local->root}, path, error, file.get(), &named)) return nullptr;
        order.push_back(local->name);
    }
    // Decoding cannot find such a loop: load_template returns a scene's own template without going
    // into it.
    if (std::vector<std::string> loop = self_copying_loop(names_of, order); !loop.empty()) {
        std::string through;
        // The loop's first and last names are equal, so only those between are listed. A, B, A
        // gives `through "B"`; A, A gives nothing.
        for (size_t i = 1; i + 1 < loop.size(); ++i)
            through += (i == 1 ? " through \"" : ", \"") + loop[i] + "\"";
        error = path + ": template \"" + loop.front() + "\" copies itself" + through +
                ", so its copies would never stop making copies";
        return nullptr;
    }
    return file;
}

std::unique_ptr<ObjectTemplate> read_template_file(SceneLibrary& library, const std::string& name,
                                                   std::string& error) {
    std::string relative = "templates/" + name + ".json";
    // The name becomes a single file name in the templates folder: "Ball" leads to
    // "templates/Ball.json", while "a/b" is refused.
    if (name.find('/') != std::string::npos || !AssetStore::is_safe_relative_path(relative)) {
        error = "bad template name \"" + name + "\"";
        return nullptr;
    }
    std::string path = library.assets().regular_file(relative, "template", error);
    if (path.empty()) {
        std::error_code ec;  // only a failed look needs to know whether the file is missing
        // Given an error code, status reports a missing file as not_found instead of throwing. In
        // other cases `error` stays as regular_file left it.
        if (std::filesystem::status(library.assets().full_path(relative), ec).type() ==
            std::filesystem::file_type::not_found)
            error = "no template named \"" + name + "\" (" + relative + ")";
        return nullptr;
    }
    std::optional<json> j = parse_json_file(path, error);
    if (!j) return nullptr;
    auto result = std::make_unique<ObjectTemplate>();
    // The template goes by its file name here, whatever its root object is called.
    result->name = name;
    result->path = path;
    if (!parse_object(*j, "", path, result->root, error)) return nullptr;
    // No scene is passed, so its fields can name only objects of its own tree and templates of the
    // library.
    if (!check_tree(library, {&result->root}, path, error)) return nullptr;
    return result;
}

// The first wins if two templates share a name; null if there is none.
const ObjectTemplate* SceneFile::local_template(const std::string& template_name) const {
    for (const auto& t : templates)
        if (t->name == template_name) return t.get();
    return nullptr;
}

}  // namespace zibble
