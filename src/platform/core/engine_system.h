#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/math.h"

namespace zibble {

class Backend;
class Component;
class Engine;
class Input;
class SceneObject;
struct EngineConfig;

/// A part of the engine that lives outside the core (sound, physics, widgets, scenes, the
/// platform's services) and takes part in the engine's moments. Each one registers itself with
/// ZIBBLE_ENGINE_SYSTEM; every engine makes its own set when it is made, in the order of their
/// ranks, and destroys them in reverse after its last object is gone (the shutdown moment). The
/// core calls the hooks below at the fixed points of a frame (docs/architecture.md, "One
/// frame"), each system in rank order; every hook has an empty default, so a system overrides
/// only the moments it needs. Components reach a system with Engine::system<T>().
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    EngineSystem() = default;
    EngineSystem(const EngineSystem&) = delete;
    EngineSystem& operator=(const EngineSystem&) = delete;

    /// A backend was set for the engine (a quiet one when cleared): what the system hands the
    /// platform goes there from now on.
    virtual void backend_changed(Backend& /*backend*/) {}
    /// Step 0 of a frame, before any pass: callbacks that fell due by game time `now` run now,
    /// and the system may take from `input` what is not the game's.
    virtual void deliver_events(double /*now*/, Input& /*input*/) {}
    /// Game time at which the system has something to do (in deliver_events or before_update);
    /// infinity when nothing is due.
    virtual double next_due() const { return std::numeric_limits<double>::infinity(); }
    /// Step 2: the object whose tree the frame's input is captured for, or null; the first
    /// system that names one wins.
    virtual SceneObject* input_capturer() const { return nullptr; }
    /// Step 2: the component that takes a first touch beginning at `point` (canvas pixels),
    /// keeping to the tree of `capturer` when there is one; null when the system has none. The
    /// first system that names one wins.
    virtual Component* press_taker(Vec2 /*point*/, const SceneObject* /*capturer*/) const {
        return nullptr;
    }
    /// Step 4, after the components' fixed_update: advances the system by `seconds`. True when
    /// something it simulates is still moving.
    virtual bool fixed_step(double /*seconds*/) { return false; }
    /// Whether the system has parts that may move by themselves: while it has, the engine stays
    /// awake for Engine::kPhysicsSettleTime after anything happened.
    virtual bool may_move() const { return false; }
    /// Step 5, just before the components' update: takes what the frame gives the system
    /// ahead of the game (the keys that move the highlight).
    virtual void before_update() {}
    /// An object's transform changed (called from inside any pass).
    virtual void object_moved() {}
    /// A scene switch has removed the objects of `scene`, before the next is built.
    virtual void scene_left(std::string_view /*scene*/) {}
};

/// Where the engine gets its scenes: one registered system also implements this. The engine
/// keeps the switching (when, which objects go, the trace); the source reads and builds.
class SceneSource {
  public:
    virtual ~SceneSource() = default;
    /// The build index of the scene of this name in the scene list.
    virtual std::optional<int> scene_index(std::string_view name) const = 0;
    /// The name of the scene at this build index of the scene list.
    virtual std::optional<std::string> scene_name(int index) const = 0;
    /// Reads the listed scene `name` (or takes it as read before) so that build_prepared can
    /// make it; false with `error` set when it cannot be read.
    virtual bool prepare_listed(const std::string& name, std::string& error) = 0;
    /// Reads a scene file outside or inside the list; false with `error` set when it cannot be
    /// read. Sets the scene's `name` and its build `index` (-1 outside the list).
    virtual bool prepare_file(const std::string& path, std::string& name, int& index,
                              std::string& error) = 0;
    /// Makes the objects of the scene prepared last in `engine`.
    virtual void build_prepared(Engine& engine) = 0;
};

/// How a system is made, for ZIBBLE_ENGINE_SYSTEM.
struct EngineSystemType {
    /// The type Engine::system<T>() finds it by.
    const std::type_info* type = nullptr;
    /// Lower ranks are made first and hear each moment first.
    int rank = 0;
    std::function<std::unique_ptr<EngineSystem>(Engine&, const EngineConfig&)> make;
};

/// Adds a system type to those every engine made from now on gets. Returns true, for the macro.
bool register_engine_system(EngineSystemType type);
/// The registered system types, by rank (equal ranks in the order they registered).
std::vector<const EngineSystemType*> engine_system_types();

}  // namespace zibble

/// Registers a system type from its .cpp file, with the body that makes one for an engine:
///   ZIBBLE_ENGINE_SYSTEM(Audio, 30) { return std::make_unique<Audio>(engine); }
/// `engine` and `config` (the EngineConfig) are in scope; Engine::system<Audio>() finds it.
#define ZIBBLE_ENGINE_SYSTEM(Class, rank)                                                      \
    static std::unique_ptr<::zibble::EngineSystem> zibble_make_system_##Class(                 \
        ::zibble::Engine& engine, const ::zibble::EngineConfig& config);                       \
    [[maybe_unused]] static const bool zibble_system_registered_##Class =                      \
        ::zibble::register_engine_system({&typeid(Class), rank, &zibble_make_system_##Class}); \
    static std::unique_ptr<::zibble::EngineSystem> zibble_make_system_##Class(                 \
        [[maybe_unused]] ::zibble::Engine& engine,                                             \
        [[maybe_unused]] const ::zibble::EngineConfig& config)
