#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace zibble {

/// Which components a walk visits.
enum class ComponentFilter {
    OnActiveObject,  ///< every component of an object active in the hierarchy
    Enabled,         ///< the enabled ones: own switch on, on an object active in the hierarchy
    Started,         ///< the enabled ones that have started
};

/// The engine's scene objects. Passes walk the listed objects in creation order. While new
/// objects are held (inside a frame, or while a walk runs) an object that is made waits in a
/// queue and joins the list at the next commit, so the list never changes under a walk.
/// Indexes by name and by component type, kept from the moment an object or component is
/// made, serve the finders.
class ObjectStore {
  public:
    /// A test for instances of the type a finder asks for.
    using InstanceTest = std::function<bool(const Component*)>;

    ObjectStore() = default;
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    /// The listed objects, in creation order.
    const std::vector<std::unique_ptr<SceneObject>>& listed() const { return listed_; }
    /// Takes a new object: onto the list, or into the queue while new objects are held.
    SceneObject& add(std::unique_ptr<SceneObject> object);
    void hold_new_objects(bool hold) { holding_ = hold; }
    /// The queued objects join the list. Not while a walk runs.
    void commit();
    /// Whether the object waits in the queue.
    bool queued(const SceneObject& object) const;
    /// Takes the removed objects out of the indexes and frees them. Not while a walk runs.
    /// (Until then the finders' own tests pass over them: a removed object is not active.)
    void drop_removed();

    /// Calls fn(Component&) for each component that passes `filter`, object by object in
    /// creation order, each object's components in the order they were added. Objects made
    /// meanwhile are not visited.
    template <class Fn>
    void for_each_component(ComponentFilter filter, Fn&& fn) const;
    bool walking() const { return walking_ > 0; }

    /// Index upkeep: a component added to its object (at index `slot`), an object renamed.
    void index(Component& component, std::uint32_t slot);
    void renamed(SceneObject& object, const std::string& old_name);

    /// The first object in creation order with this name for which counts(object) holds.
    template <class Counts>
    SceneObject* first_named(std::string_view name, Counts&& counts) const;
    /// The first component in walk order that `is_instance` accepts and counts(c) holds.
    /// `key` names the type asked for (its answers per concrete type are remembered).
    template <class Counts>
    Component* first_of(const void* key, const InstanceTest& is_instance, Counts&& counts) const;
    /// How many such components there are.
    template <class Counts>
    int count_of(const void* key, const InstanceTest& is_instance, Counts&& counts) const;

  private:
    /// Objects or components in walk order: by their object's creation order, then by their
    /// place on it. Taking one out blanks its entry; the blanks are swept out once they make
    /// half of the list, so removing many costs no more than adding them.
    template <class T>
    struct IndexList {
        struct Entry {
            std::uint64_t object_id;
            std::uint32_t slot;
            T* item;  // null: taken out
            friend bool operator<(const Entry& a, const Entry& b) {
                return a.object_id != b.object_id ? a.object_id < b.object_id : a.slot < b.slot;
            }
        };
        std::vector<Entry> entries;
        size_t live = 0;

        void insert(std::uint64_t object_id, std::uint32_t slot, T* item) {
            Entry entry{object_id, slot, item};
            entries.insert(std::upper_bound(entries.begin(), entries.end(), entry), entry);
            ++live;
        }
        void erase(std::uint64_t object_id, std::uint32_t slot, const T* item) {
            auto at =
                std::lower_bound(entries.begin(), entries.end(), Entry{object_id, slot, nullptr});
            if (at == entries.end() || at->item != item) return;
            at->item = nullptr;
            --live;
            if (live * 2 < entries.size()) sweep([](const T&) { return false; });
        }
        /// Takes out every entry that `gone` accepts, and the blanks.
        template <class Gone>
        void sweep(Gone&& gone) {
            std::erase_if(entries, [&](const Entry& e) { return !e.item || gone(*e.item); });
            live = entries.size();
        }
    };
    using Bucket = IndexList<Component>;  // one concrete type
    /// What a finder's type has been found to be among the concrete types.
    struct TypeQuery {
        InstanceTest is_instance;
        std::unordered_map<const Bucket*, bool> known;
        std::vector<const Bucket*> matching;
        std::uint64_t generation = ~std::uint64_t{0};
    };
    struct WalkScope {
        explicit WalkScope(const ObjectStore& store) : store_(store) { ++store_.walking_; }
        ~WalkScope() { --store_.walking_; }
        WalkScope(const WalkScope&) = delete;
        WalkScope& operator=(const WalkScope&) = delete;
        const ObjectStore& store_;
    };

    const std::vector<const Bucket*>& buckets_of(const void* key,
                                                 const InstanceTest& is_instance) const;
    void forget_name(SceneObject& object, std::string_view name);
    /// One removed object leaves the indexes.
    void unindex(SceneObject& object);
    /// Every removed object leaves the indexes, in one pass over them.
    void unindex_all_removed();

    std::vector<std::unique_ptr<SceneObject>> listed_;
    std::vector<std::unique_ptr<SceneObject>> queue_;
    bool holding_ = false;
    mutable int walking_ = 0;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, IndexList<SceneObject>, NameHash, std::equal_to<>> by_name_;
    /// By the concrete type's type_info. Should one type have two of them (which a single
    /// binary does not), its components would sit in two buckets, which the finders merge.
    std::unordered_map<const std::type_info*, Bucket> by_type_;
    /// Goes up whenever a concrete type gets its first component, or its first again.
    std::uint64_t generation_ = 0;
    mutable std::unordered_map<const void*, TypeQuery> queries_;
};

template <class Fn>
void ObjectStore::for_each_component(ComponentFilter filter, Fn&& fn) const {
    WalkScope scope(*this);
    for (const auto& object : listed_) {
        if (filter == ComponentFilter::OnActiveObject && !object->active_in_hierarchy()) continue;
        // By index: a release build lets a hook add a component here (a debug build refuses).
        const auto& components = object->components();
        for (size_t i = 0; i < components.size(); ++i) {
            Component& c = *components[i];
            if (filter != ComponentFilter::OnActiveObject && !c.enabled()) continue;
            if (filter == ComponentFilter::Started && !c.started()) continue;
            fn(c);
        }
    }
}

template <class Counts>
SceneObject* ObjectStore::first_named(std::string_view name, Counts&& counts) const {
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return nullptr;
    for (const auto& entry : it->second.entries)
        if (entry.item && counts(*entry.item)) return entry.item;
    return nullptr;
}

template <class Counts>
Component* ObjectStore::first_of(const void* key, const InstanceTest& is_instance,
                                 Counts&& counts) const {
    const Bucket::Entry* first = nullptr;
    for (const Bucket* bucket : buckets_of(key, is_instance))
        for (const Bucket::Entry& entry : bucket->entries) {
            if (first && *first < entry) break;
            if (entry.item && counts(*entry.item)) {
                first = &entry;
                break;
            }
        }
    return first ? first->item : nullptr;
}

template <class Counts>
int ObjectStore::count_of(const void* key, const InstanceTest& is_instance, Counts&& counts) const {
    int count = 0;
    for (const Bucket* bucket : buckets_of(key, is_instance))
        for (const Bucket::Entry& entry : bucket->entries)
            count += entry.item && counts(*entry.item) ? 1 : 0;
    return count;
}

}  // namespace zibble
