/*
 * Turns an engine into a snapshot of plain facts, then judges the snapshot without going back to
 * the engine. gather_facts collects the addresses of the listed objects first and reads each
 * object against that set, so a parent is looked into only once it is known to be listed.
 * check_facts goes through the snapshot in a fixed order and returns the first problem as text, or
 * nullopt. check_invariants is the two in a row.
 */
#include "app/invariants.h"

#include <cmath>
#include <map>
#include <unordered_set>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace zibble {

namespace {

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string describe(const EngineFacts::Object& object) {
    return "\"" + object.name + "\" (id " + std::to_string(object.id) + ")";
}

std::string show(Vec3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

// The order matters for the message: object_facts leaves parent_removed false for an unlisted
// parent, so the missing parent has to be tested for by itself. Local transforms come before world
// ones in the list, so a bad local value is named ahead of the world value it spoils.
std::optional<std::string> check_object(const EngineFacts::Object& object) {
    if (object.removed) return describe(object) + " is removed but still listed";
    if (object.has_parent && !object.parent_listed)
        return describe(object) + " has a parent that is no longer among the objects";
    if (object.has_parent && object.parent_removed)
        return describe(object) + " has a removed parent";
    for (const EngineFacts::Transform& t : object.transforms)
        if (!finite(t.value))
            return describe(object) + " has a " + t.what + " that is not finite: " + show(t.value);
    return std::nullopt;
}

std::optional<std::string> check_single_instances(const EngineFacts& facts) {
    // Sorted by type name, so the same facts give the same message when two types are in breach.
    // The pointers refer into facts.objects, which does not change here.
    std::map<std::string, std::vector<const EngineFacts::Object*>> holders;
    for (const EngineFacts::Object& object : facts.objects)
        for (const std::string& type : object.single_types) holders[type].push_back(&object);
    // Instances are counted, not objects: two on one object make a breach that names this object
    // twice. With three holders the text says 3 but describes the first two.
    for (const auto& [type, objects] : holders)
        if (objects.size() > 1)
            return std::to_string(objects.size()) + " " + type + " alive, on " +
                   describe(*objects[0]) + " and " + describe(*objects[1]);
    return std::nullopt;
}

std::vector<const ComponentType*> single_instance_types() {
    std::vector<const ComponentType*> types;
    // A name the registry does not know is passed over, and no instance of it is then counted.
    for (const std::string& name : kSingleInstanceTypes)
        if (const ComponentType* type = component_registry().find(name)) types.push_back(type);
    return types;
}

EngineFacts::Object object_facts(const SceneObject& object,
                                 const std::unordered_set<const SceneObject*>& listed,
                                 const std::vector<const ComponentType*>& single_types) {
    EngineFacts::Object facts;
    facts.id = object.id();
    facts.name = object.name();
    facts.removed = object.removed();
    if (const SceneObject* parent = object.parent()) {
        facts.has_parent = true;
        // The address alone is compared here; removed() is called on the parent only if the set
        // holds it.
        facts.parent_listed = listed.contains(parent);
        facts.parent_removed = facts.parent_listed && parent->removed();
    }
    facts.transforms = {{"local position", object.local_position()},
                        {"local rotation", object.local_rotation()},
                        {"local scale", object.local_scale()}};
    // The world transform walks the parents: only when they are sound.
    if (!facts.has_parent || (facts.parent_listed && !facts.parent_removed)) {
        facts.transforms.push_back({"position", object.position()});
        facts.transforms.push_back({"rotation", object.rotation()});
        facts.transforms.push_back({"scale", object.scale()});
    }
    // Adds one entry per matching component, so duplicates on the same object stay visible to
    // check_single_instances.
    for (const auto& component : object.components())
        for (const ComponentType* type : single_types)
            if (type->is_instance(component.get())) facts.single_types.push_back(type->name);
    return facts;
}

}  // namespace

EngineFacts gather_facts(const Engine& engine) {
    // Looked up on the first call and kept for later ones, so the component types must be
    // registered before that.
    static const std::vector<const ComponentType*> single_types = single_instance_types();
    EngineFacts facts;
    std::unordered_set<const SceneObject*> listed;
    // The set must be complete before the first object is read, since a parent may stand later in
    // the list than its child.
    for (const auto& object : engine.objects()) listed.insert(object.get());
    for (const auto& object : engine.objects())
        facts.objects.push_back(object_facts(*object, listed, single_types));
    // With no press owner the reference keeps its defaults, empty and alive, and passes the check.
    EngineFacts::Reference press;
    press.what = "the widget holding the first touch";
    if (const Component* owner = engine.press_owner()) {
        press.empty = false;
        const SceneObject* target = &owner->object();
        press.target_alive = listed.contains(target) && !target->removed();
    }
    facts.references.push_back(press);
    facts.routines_on_removed_objects = engine.routines_on_removed_objects();
    return facts;
}

std::optional<std::string> check_facts(const EngineFacts& facts) {
    for (const EngineFacts::Object& object : facts.objects)
        if (auto problem = check_object(object)) return problem;
    for (const EngineFacts::Reference& ref : facts.references)
        if (!ref.empty && !ref.target_alive)
            return ref.what + " points at a removed object and is not empty";
    if (facts.routines_on_removed_objects > 0)
        return std::to_string(facts.routines_on_removed_objects) +
               " routine(s) still running on a removed object";
    return check_single_instances(facts);
}

std::optional<std::string> check_invariants(const Engine& engine) {
    return check_facts(gather_facts(engine));
}

}  // namespace zibble
