// A headless engine on a scene written on the spot, a trace that keeps every event, and fingers
// that work in world units. Shared by the piece tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_runner.h"
#include "app/trace_writer.h"
#include "pieces/letter_family.h"
#include "platform/core/engine.h"
#include "platform/core/trace.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"

namespace zibble::piece_testing {

using nlohmann::json;

struct Event {
    double time;
    std::uint64_t frame;
    std::string name;
    TraceFields fields;
};

/// Keeps every trace event in order.
class TraceLog : public Trace {
  public:
    /// Call after every frame, as the harness does: records the frame's lock flag changes.
    void after_frame(const Engine& engine) { flags_.report(*this, engine.time(), engine.frame()); }
    void record(double time, std::uint64_t frame, std::string_view event,
                const TraceFields& fields) override {
        events.push_back({time, frame, std::string(event), fields});
    }
    /// Events named `name` from index `from` on.
    std::vector<Event> of(std::string_view name, size_t from = 0) const {
        std::vector<Event> out;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].name == name) out.push_back(events[i]);
        return out;
    }
    std::vector<Event> sounds(std::string_view clip, size_t from = 0) const {
        std::vector<Event> out;
        for (const Event& e : of("sound", from))
            if (e.fields["clip"] == clip) out.push_back(e);
        return out;
    }
    size_t mark() const { return events.size(); }

    std::vector<Event> events;

  private:
    FlagChangeReporter flags_;
};

/// Lock flags are class-wide and outlive engines: every test starts with all of them clear.
inline void clear_lock_flags() {
    Aletter::Locked_A = false;
#define ZIBBLE_CLEAR_FLAG(Class, Flag, Marker) Class::Flag = false;
    ZIBBLE_LETTER_CLASSES(ZIBBLE_CLEAR_FLAG)
#undef ZIBBLE_CLEAR_FLAG
}

inline json at(Vec2 p, float z) {
    return json::array({p.x, p.y, z});
}

/// A piece set up as the playground sets one up, minus the sprite.
inline json piece(const std::string& type, const std::string& name, Vec2 position,
                  const std::string& outline, json spring = json::object()) {
    json spring_joint = {{"type", "SpringJoint"}, {"frequency", 2.5}, {"dampingRatio", 0.4}};
    spring_joint.update(spring);
    return {
        {"name", name},
        {"position", at(position, -1)},
        {"components",
         {{{"type", "Body"}, {"bodyType", "kinematic"}, {"gravityScale", 0}, {"linearDamping", 1}},
          {{"type", "BoxCollider"}, {"size", {1.74, 2.105}}},
          spring_joint,
          {{"type", type},
           {"A_whiteLetter", outline},
           {"matchingletterPF", "match effect"},
           {"MYSOUNDSCRIPT", "sounds/letters.soundset.json"}}}}};
}

/// An object with nothing on it: an outline or a slot marker.
inline json plain(const std::string& name, Vec2 position, float z = 0) {
    return {{"name", name}, {"position", at(position, z)}};
}

/// A directory of its own under the system's temporary folder, removed with its contents.
class ScratchDir {
  public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zibble-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    /// Writes a file in the directory; returns its path.
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        std::filesystem::path file = path_ / name;
        std::ofstream(file) << text;
        return file;
    }

  private:
    std::filesystem::path path_;
};

/// Writes `objects` as a scene file in a directory of its own and loads it.
class PieceWorld {
  public:
    explicit PieceWorld(const json& objects) {
        std::filesystem::path file = dir_.write("pieces.json", json{{"objects", objects}}.dump(2));
        engine.set_trace(&trace);
        load_error = engine.load_scene_file(file.string());
    }
    ~PieceWorld() { engine.set_trace(nullptr); }
    PieceWorld(const PieceWorld&) = delete;
    PieceWorld& operator=(const PieceWorld&) = delete;

    SceneObject* find(std::string_view name) const { return engine.find_active(name); }
    LetterPiece* piece(std::string_view name) const {
        SceneObject* object = find(name);
        return object ? object->get<LetterPiece>() : nullptr;
    }
    Vec2 where(std::string_view name) const { return find(name)->position().xy(); }

    void frame() {
        engine.run_frame(dt);
        trace.after_frame(engine);
    }
    /// Frames until `seconds` more of game time have passed.
    void run(double seconds) {
        double end = engine.time() + seconds;
        while (engine.time() + 1e-9 < end) frame();
    }
    /// Frames until game time reaches `time`.
    void run_until(double time) {
        while (engine.time() + 1e-9 < time) frame();
    }
    /// Frames until one physics step has passed, so that a kinematic move has landed.
    void settle() {
        std::uint64_t steps = engine.system<PhysicsScene>().world().step_count();
        while (engine.system<PhysicsScene>().world().step_count() == steps) frame();
    }

    void touch(TouchEvent::Kind kind, Vec2 world, int finger = 0) {
        engine.input().push({kind, finger, engine.camera().world_to_screen(world)});
        frame();
    }
    void down(Vec2 p, int finger = 0) { touch(TouchEvent::Kind::Down, p, finger); }
    void move(Vec2 p, int finger = 0) { touch(TouchEvent::Kind::Move, p, finger); }
    void up(Vec2 p, int finger = 0) { touch(TouchEvent::Kind::Up, p, finger); }
    void cancel(int finger = 0) { touch(TouchEvent::Kind::Cancel, {}, finger); }
    void tap(Vec2 p) {
        down(p);
        up(p);
    }
    /// Down at `from`, then moves as the script's `place` makes them (or `steps` even ones, as
    /// `drag` with a count makes them), no lift.
    void carry(Vec2 from, Vec2 to, std::optional<int> steps = std::nullopt) {
        down(from);
        drag_finger(
            from, to, steps, [this](Vec2 p) { move(p); }, [this] { settle(); });
    }
    void drag(Vec2 from, Vec2 to, std::optional<int> steps = std::nullopt) {
        carry(from, to, steps);
        up(to);
    }

    Engine engine;
    TraceLog trace;
    std::string load_error;
    double dt = kDefaultFrameTime;

  private:
    ScratchDir dir_;
};

}  // namespace zibble::piece_testing
