/*
 * Keeps the lists that own the scene objects in step with two indexes of plain pointers, by name
 * and by component type. An added object can be found by name at once, even while it waits in the
 * queue for commit to list it. Removal runs in the opposite order: the index entries go first,
 * then the objects are freed. Type queries are cached and rebuilt only after generation_ has
 * moved.
 */
#include "platform/core/object_store.h"

#include <algorithm>

#include "platform/core/debug_check.h"

namespace zibble {

SceneObject& ObjectStore::add(std::unique_ptr<SceneObject> object) {
    SceneObject& added = *object;
    // The reference outlives the moves below, which hand over the pointer and leave the object
    // where it is. Slot 0 serves every name entry, as an object has one name.
    by_name_[added.name()].insert(added.id(), 0, &added);
    if (holding_ || walking())
        queue_.push_back(std::move(object));
    else
        listed_.push_back(std::move(object));
    return added;
}

void ObjectStore::commit() {
    if (ZIBBLE_REFUSED(walking(), "internal: objects joined the list during a walk")) return;
    for (auto& object : queue_) listed_.push_back(std::move(object));
    queue_.clear();
}

bool ObjectStore::queued(const SceneObject& object) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const auto& waiting) { return waiting.get() == &object; });
}

void ObjectStore::drop_removed() {
    if (ZIBBLE_REFUSED(walking(), "internal: objects were freed during a walk")) return;
    auto removed = [](const auto& object) { return object->removed(); };
    // The count picks the route: of 100 objects, 12 removed give 96 < 100 and leave by lookup, 13
    // give 104 and take the single pass.
    const size_t count =
        static_cast<size_t>(std::count_if(listed_.begin(), listed_.end(), removed) +
                            std::count_if(queue_.begin(), queue_.end(), removed));
    if (count == 0) return;
    // A few removed objects leave by lookup; many (a scene switch) in one pass.
    if (count * 8 < listed_.size() + queue_.size()) {
        for (auto* list : {&listed_, &queue_})
            for (const auto& object : *list)
                if (object->removed()) unindex(*object);
    } else {
        unindex_all_removed();
    }
    // Freeing comes last because unindexing still reads each object's name and components.
    std::erase_if(listed_, removed);
    std::erase_if(queue_, removed);
}

void ObjectStore::unindex_all_removed() {
    for (auto& [name, list] : by_name_)
        list.sweep([](const SceneObject& o) { return o.removed(); });
    for (auto& [type, bucket] : by_type_)
        bucket.sweep([](const Component& c) { return c.object().removed(); });
}

void ObjectStore::index(Component& component, std::uint32_t slot) {
    Bucket& bucket = by_type_[&typeid(component)];
    // Only a bucket going from empty to filled can change which buckets match, so further
    // components leave cached queries valid.
    if (bucket.live == 0) ++generation_;
    bucket.insert(component.object().id(), slot, &component);
}

void ObjectStore::forget_name(SceneObject& object, std::string_view name) {
    // An emptied list stays for the next object of that name (levels reuse their names).
    if (auto it = by_name_.find(name); it != by_name_.end())
        it->second.erase(object.id(), 0, &object);
}

void ObjectStore::renamed(SceneObject& object, const std::string& old_name) {
    // The object already bears its new name here, so its old entry can be found only through
    // old_name.
    forget_name(object, old_name);
    by_name_[object.name()].insert(object.id(), 0, &object);
}

void ObjectStore::unindex(SceneObject& object) {
    forget_name(object, object.name());
    const auto& components = object.components();
    for (size_t i = 0; i < components.size(); ++i) {
        const Component& component = *components[i];
        auto it = by_type_.find(&typeid(component));
        if (it == by_type_.end()) continue;
        // The position must equal the slot given to index(), since erase looks entries up by
        // object id and slot.
        it->second.erase(object.id(), static_cast<std::uint32_t>(i), &component);
    }
}

const std::vector<const ObjectStore::Bucket*>& ObjectStore::buckets_of(
    const void* key, const InstanceTest& is_instance) const {
    auto [it, fresh] = queries_.try_emplace(key);
    TypeQuery& query = it->second;
    if (fresh) query.is_instance = is_instance;
    // A fresh query starts at the largest 64-bit value, which differs from generation_, so its
    // first use falls through to the build.
    if (query.generation == generation_) return query.matching;
    // A concrete type is tested once, on any of its components; empty ones wait until they
    // have one again (which moves the generation on).
    query.matching.clear();
    for (const auto& [type, bucket] : by_type_) {
        if (bucket.live == 0) continue;
        auto [answer, unknown] = query.known.try_emplace(&bucket, false);
        if (unknown) {
            // With live above 0 some entry is not blank, so the search finds a sample.
            auto sample = std::find_if(bucket.entries.begin(), bucket.entries.end(),
                                       [](const Bucket::Entry& e) { return e.item; });
            answer->second = query.is_instance(sample->item);
        }
        if (answer->second) query.matching.push_back(&bucket);
    }
    query.generation = generation_;
    return query.matching;
}

}  // namespace zibble
