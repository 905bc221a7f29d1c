/*
 * Turns stored objects, from a scene file or a template, into live engine objects. Both entry
 * paths meet in build, which works in passes: make the whole tree, set the fields, then wake the
 * roots. BuildContext collects the new objects by name in the first pass and answers the fields'
 * lookups in the second. For a scene, that table then goes to the SceneLibrary, where later copies
 * of the scene's own templates find their targets.
 */
#include "platform/scene/scene_builder.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_library.h"

namespace zibble {

namespace {

/// Decoding while objects are made: names resolve to the new objects of the same file.
class BuildContext : public FileDecodeContext {
  public:
    BuildContext(Engine& engine, const SceneFile* scene)
        : FileDecodeContext(engine.system<SceneLibrary>(), scene) {}
    void add(const std::string& name, SceneObject* object) { objects_.emplace(name, object); }
    /// The new objects by name, for copies of the scene's own templates later on.
    std::multimap<std::string, ObjectRef> take_objects() { return std::move(objects_); }
    bool object_exists(const std::string& name) const override {
        return object_named(name) != nullptr;
    }
    // New objects come first, so a copy's inner references point into the copy itself and not at a
    // scene object of the same name.
    SceneObject* object_named(const std::string& name) const override {
        auto it = objects_.find(name);
        if (it != objects_.end()) return it->second.get();
        // A copy of a scene's own template reaches the scene's objects that still exist.
        return scene_ ? library_.live_object(name) : nullptr;
    }
    Component* component_of(const std::string& name,
                            const std::function<bool(Component*)>& matches) override {
        if (SceneObject* object = object_named(name))
            for (const auto& c : object->components())
                if (matches(c.get())) return c.get();
        return nullptr;
    }

  private:
    std::multimap<std::string, ObjectRef> objects_;
};

using MadeComponents = std::vector<std::pair<Component*, const StoredComponent*>>;

// Works depth first, parent before children, and leaves fields unset. Each new component is noted
// with a pointer to its stored form, so the stored tree must outlive the field pass in build.
SceneObject& make_objects(Engine& engine, const StoredObject& stored, SceneObject* parent,
                          BuildContext& ctx, MadeComponents& made) {
    SceneObject& object = engine.create_object(stored.name, parent);
    SceneObject::Builder builder(object);
    object.set_local_position(stored.position);
    object.set_local_rotation(stored.rotation);
    object.set_local_scale(stored.scale);
    builder.set_initial_active(stored.active);
    ctx.add(stored.name, &object);
    for (const StoredComponent& c : stored.components) {
        builder.attach_quietly(c.type->make());
        // Relies on the component just attached being the last in the object's list.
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
    MadeComponents made;
    std::vector<SceneObject*> created;
    created.reserve(roots.size());
    for (const StoredObject* root : roots)
        created.push_back(&make_objects(engine, *root, nullptr, ctx, made));
    // Needs the complete name table: a field of the first object may name the last one.
    for (auto& [component, stored] : made)
        apply_fields(*component, *stored, ctx);  // checked before
    if (spawned)
        for (SceneObject* root : created) SceneObject::Builder(*root).mark_spawned();
    // Moves the name table out of the context, so it must follow the field pass. It comes before
    // waking, so a creation hook that copies one of the scene's templates already finds the
    // scene's objects. Spawned copies leave the library's table alone.
    if (!spawned && scene) engine.system<SceneLibrary>().set_live_objects(ctx.take_objects());
    for (SceneObject* root : created) SceneObject::Builder(*root).wake();
    return created;
}

}  // namespace

void build_scene(Engine& engine, const SceneFile& file) {
    std::vector<const StoredObject*> roots;
    for (const StoredObject& stored : file.objects) roots.push_back(&stored);
    build(engine, roots, false, &file);
}

SceneObject& build_copy(Engine& engine, const ObjectTemplate& source, Vec3 position) {
    // Works on a copy of the stored root, as the template is const and shared by later copies.
    // Scale and the active flag stay as stored. The local lives until build returns, which the
    // noted pointers need.
    StoredObject placed = source.root;
    placed.position = position;
    placed.rotation = {};
    return *build(engine, {&placed}, true, source.scene).front();
}

SceneObject& spawn(Engine& engine, const ObjectTemplate& source, Vec3 position) {
    SceneObject& copy = build_copy(engine, source, position);
    // Trace values are built only when a sink is there. The event follows the creation hooks, so
    // copies spawned inside them are traced first, and it gives the requested position even if a
    // hook moved the object.
    if (engine.trace_sink())
        engine.trace("spawn", {{"id", copy.id()},
                               {"name", copy.name()},
                               {"x", trace_number(position.x)},
                               {"y", trace_number(position.y)},
                               {"z", trace_number(position.z)}});
    return copy;
}

}  // namespace zibble
