#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace zibble {

class Engine;

/// What the invariant checks read of an engine between frames: plain values, so that a check
/// can be tried on a state the engine itself would never let anyone build.
struct EngineFacts {
    struct Transform {
        const char* what;  // "position", "local scale", ...
        Vec3 value;
    };
    struct Object {
        std::uint64_t id = 0;
        std::string name;
        bool removed = false;
        /// Whether it has a parent, whether that parent is still among the engine's objects
        /// (read without touching the parent), and whether it is removed.
        bool has_parent = false;
        bool parent_listed = true;
        bool parent_removed = false;
        std::vector<Transform> transforms;
        /// The types of one-instance components (kSingleInstanceTypes) on it.
        std::vector<std::string> single_types;
    };
    /// A reference the engine keeps (the widget holding the first touch, ...).
    struct Reference {
        std::string what;
        bool empty = true;
        /// When not empty: whether what it points at is still a live object.
        bool target_alive = true;
    };
    std::vector<Object> objects;
    std::vector<Reference> references;
    std::size_t routines_on_removed_objects = 0;
};

/// Component types of which at most one instance may be alive at a time.
inline const std::vector<std::string> kSingleInstanceTypes{"Levelmanger", "backandroidbutton"};

/// Reads the facts off an engine. Between frames only.
EngineFacts gather_facts(const Engine& engine);
/// The first invariant the facts break, described; nullopt when all hold.
std::optional<std::string> check_facts(const EngineFacts& facts);
/// check_facts(gather_facts(engine)).
std::optional<std::string> check_invariants(const Engine& engine);

}  // namespace zibble
