#include "app/script_runner.h"

#include <cmath>
#include <cstdlib>

#include "platform/media/audio.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"
#include "platform/physics/drop_target.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/services/services.h"

namespace zibble {

namespace {

std::optional<double> to_double(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::set<std::string> names_in_script(const std::vector<ScriptCommand>& commands) {
    std::set<std::string> names;
    for (const ScriptCommand& c : commands)
        if ((c.name == "click" || c.name == "scroll" || c.name == "watch" ||
             (c.name == "dump" && !c.args[0].starts_with('@'))))
            names.insert(c.args[0]);
    return names;
}

namespace {

nlohmann::json vec3(Vec3 v) {
    return nlohmann::json::array({trace_number(v.x), trace_number(v.y), trace_number(v.z)});
}

std::optional<Color> first_color(const SceneObject& object) {
    for (const auto& c : object.components()) {
        if (auto* s = dynamic_cast<const Sprite*>(c.get())) return s->color;
        if (auto* i = dynamic_cast<const UiImage*>(c.get())) return i->color;
        if (auto* b = dynamic_cast<const Button*>(c.get())) return b->color;
    }
    for (const SceneObject* child : object.children())
        if (auto color = first_color(*child)) return color;
    return std::nullopt;
}

const char* type_name(BodyType type) {
    switch (type) {
        case BodyType::Static:
            return "static";
        case BodyType::Kinematic:
            return "kinematic";
        case BodyType::Dynamic:
            return "dynamic";
    }
    return "static";
}

}  // namespace

TraceFields dump_fields(SceneObject& object) {
    Vec3 p = object.position();
    TraceFields f{{"name", object.name()},
                  {"x", trace_number(p.x)},
                  {"y", trace_number(p.y)},
                  {"z", trace_number(p.z)},
                  {"rot", vec3(object.rotation())},
                  {"scale", vec3(object.scale())},
                  {"active", object.active_in_hierarchy()}};
    if (Body* body = object.get<Body>())
        f["body"] = {{"type", type_name(body->type())}, {"kinematic", body->is_kinematic()}};
    else
        f["body"] = nullptr;
    if (SpringJoint* spring = object.get<SpringJoint>())
        f["spring"] = spring->spring_enabled();
    else
        f["spring"] = nullptr;
    if (auto c = first_color(object))
        f["color"] = {trace_number(c->r), trace_number(c->g), trace_number(c->b),
                      trace_number(c->a)};
    else
        f["color"] = nullptr;
    return f;
}

bool ScriptRunner::quit_requested() const {
    return quit_ || engine_.services().quit_requested();
}

ScriptRunner::ScriptRunner(Engine& engine, FrameRunner run_frame, double dt)
    : engine_(engine), run_frame_(std::move(run_frame)), dt_(dt) {}

bool ScriptRunner::run(const std::vector<ScriptCommand>& commands) {
    bool ok = true;
    for (const ScriptCommand& command : commands) {
        if (quit_requested()) break;
        ok = execute(command) && ok;
    }
    return ok;
}

void ScriptRunner::run_seconds(double seconds) {
    double end = engine_.time() + seconds;
    while (engine_.time() + 1e-9 < end && !quit_requested()) frame();
}

bool ScriptRunner::fail(const ScriptCommand& command, const std::string& message) {
    engine_.log(LogLevel::Error, "script:" + std::to_string(command.line) + ": " + message);
    return false;
}

void ScriptRunner::touch(TouchEvent::Kind kind, Vec2 world, int finger) {
    engine_.input().push({kind, finger, engine_.camera().world_to_screen(world)});
    frame();
}

void ScriptRunner::wait_for_physics() {
    std::uint64_t steps = engine_.physics().world().step_count();
    while (engine_.physics().world().step_count() == steps && !quit_requested()) frame();
}

bool ScriptRunner::drag(Vec2 from, Vec2 to, int steps) {
    touch(TouchEvent::Kind::Down, from, 0);
    for (int i = 1; i <= steps; ++i) {
        float f = static_cast<float>(i) / static_cast<float>(steps);
        touch(TouchEvent::Kind::Move, from + (to - from) * f, 0);
        wait_for_physics();
    }
    touch(TouchEvent::Kind::Up, to, 0);
    return true;
}

bool ScriptRunner::place(const ScriptCommand& c) {
    const ComponentType* type = component_registry().find(c.args[0]);
    if (!type) return fail(c, "no component type \"" + c.args[0] + "\"");
    Component* piece = engine_.find_first_active(*type);
    auto* target = dynamic_cast<DropTarget*>(piece);
    if (!target) return fail(c, "no active piece of type \"" + c.args[0] + "\"");
    Vec2 offset{c.args.size() > 1 ? static_cast<float>(c.number(1)) : 0.0f,
                c.args.size() > 2 ? static_cast<float>(c.number(2)) : 0.0f};
    return place_piece(*piece, offset);
}

bool ScriptRunner::place_piece(Component& piece, Vec2 offset) {
    auto* target = dynamic_cast<DropTarget*>(&piece);
    Vec2 from = piece.object().position().xy();
    Vec2 to = target->drop_target_position() + offset;
    // Small steps keep the finger on the piece between two physics steps.
    constexpr float kStep = 0.2f;
    int steps = std::max(1, static_cast<int>(std::ceil(length(to - from) / kStep)));
    return drag(from, to, steps);
}

namespace {

/// The first active piece that is not on its outline yet.
Component* unplaced_piece(const Engine& engine) {
    for (const auto& object : engine.objects()) {
        if (!object->active_in_hierarchy()) continue;
        for (const auto& c : object->components())
            if (auto* target = dynamic_cast<DropTarget*>(c.get()); target && c->enabled()) {
                Vec2 gap = target->drop_target_position() - object->position().xy();
                if (length(gap) > 1e-3f) return c.get();
            }
    }
    return nullptr;
}

}  // namespace

bool ScriptRunner::autoplay(int levels) {
    constexpr double kPatience = 10;  // seconds with nothing to place before giving up
    while (engine_.scene_switch_pending() && !quit_requested()) frame();  // not a completion
    std::uint64_t loads = engine_.scenes_loaded();
    double last_progress = engine_.time();
    for (int completed = 0; completed < levels && !quit_requested();) {
        if (engine_.scenes_loaded() != loads) {
            loads = engine_.scenes_loaded();
            ++completed;
            last_progress = engine_.time();
        } else if (Component* piece = unplaced_piece(engine_)) {
            place_piece(*piece, {});
            last_progress = engine_.time();
        } else if (engine_.time() - last_progress > kPatience) {
            engine_.log(LogLevel::Error, "autoplay: nothing to place in \"" +
                                             engine_.active_scene_name() + "\" for " +
                                             std::to_string(static_cast<int>(kPatience)) + " s");
            return false;
        } else {
            frame();
        }
    }
    return true;
}

bool ScriptRunner::dump(const std::string& what) {
    SceneObject* object = nullptr;
    if (what.starts_with('@')) {
        if (const ComponentType* type = component_registry().find(what.substr(1)))
            if (Component* c = engine_.find_first_active(*type)) object = &c->object();
    } else {
        object = engine_.find_active(what);
    }
    if (!object) return false;
    engine_.trace("dump", dump_fields(*object));
    return true;
}

bool ScriptRunner::execute(const ScriptCommand& c) {
    const std::string& n = c.name;
    auto num = [&](size_t i) { return static_cast<float>(c.number(i)); };
    auto finger = [&](size_t i) { return c.args.size() > i ? std::stoi(c.args[i]) : 0; };
    if (n == "wait")
        run_seconds(c.number(0));
    else if (n == "frames")
        for (int i = std::stoi(c.args[0]); i > 0 && !quit_requested(); --i) frame();
    else if (n == "dt")
        dt_ = c.number(0);
    else if (n == "down")
        touch(TouchEvent::Kind::Down, {num(0), num(1)}, finger(2));
    else if (n == "move")
        touch(TouchEvent::Kind::Move, {num(0), num(1)}, finger(2));
    else if (n == "up")
        touch(TouchEvent::Kind::Up, {num(0), num(1)}, finger(2));
    else if (n == "stay")
        frame();
    else if (n == "cancel")
        touch(TouchEvent::Kind::Cancel, {}, finger(0));
    else if (n == "drag")
        drag({num(0), num(1)}, {num(2), num(3)}, c.args.size() > 4 ? std::stoi(c.args[4]) : 10);
    else if (n == "place")
        return place(c);
    else if (n == "key") {
        engine_.input().press_back();
        frame();
    } else if (n == "click") {
        SceneObject* object = engine_.find_active(c.args[0]);
        Button* button = object ? object->get<Button>() : nullptr;
        if (!button) return fail(c, "no active button named \"" + c.args[0] + "\"");
        button->click();
    } else if (n == "call") {
        auto dot = c.args[0].find('.');
        const ComponentType* type = component_registry().find(c.args[0].substr(0, dot));
        std::string op_name = c.args[0].substr(dot + 1);
        if (!type) return fail(c, "no component type \"" + c.args[0].substr(0, dot) + "\"");
        auto op = type->operations.find(op_name);
        if (op == type->operations.end()) return fail(c, "no operation \"" + c.args[0] + "\"");
        if (op->second.takes_int != (c.args.size() > 1))
            return fail(c, "\"" + c.args[0] +
                               (op->second.takes_int ? "\" needs a number" : "\" takes no number"));
        Component* target = engine_.find_first_active(*type);
        if (!target) return fail(c, "no active \"" + type->name + "\"");
        op->second.call(*target,
                        c.args.size() > 1 ? std::optional(std::stoi(c.args[1])) : std::nullopt);
    } else if (n == "scroll") {
        SceneObject* object = engine_.find_active(c.args[0]);
        ScrollBar* bar = object ? object->get<ScrollBar>() : nullptr;
        if (!bar) return fail(c, "no active scroll bar named \"" + c.args[0] + "\"");
        bar->set_value(num(1));
    } else if (n == "focus")
        engine_.report_focus(c.args[0] == "on");
    else if (n == "load")
        engine_.load_scene(c.args[0]);
    else if (n == "pref") {
        Preferences& prefs = engine_.services().preferences();
        if (c.args[0] == "del")
            prefs.remove(c.args[1]);
        else if (auto v = to_double(c.args[2]); v && *v == std::floor(*v) && std::abs(*v) < 2e9)
            prefs.set_int(c.args[1], static_cast<int>(*v));
        else if (v)
            prefs.set_float(c.args[1], static_cast<float>(*v));
        else
            prefs.set_string(c.args[1], c.args[2]);
        prefs.save();
    } else if (n == "dump") {
        if (!dump(c.args[0])) return fail(c, "nothing active to dump for \"" + c.args[0] + "\"");
    } else if (n == "watch") {
        // Only widens what the trace reports; see names_in_script.
    } else if (n == "shot") {
        if (!shot_) return fail(c, "shot needs the window (run without --headless)");
        if (!shot_(c.args[0])) return fail(c, "could not write \"" + c.args[0] + "\"");
    } else if (n == "quit")
        quit_ = true;
    return true;
}

}  // namespace zibble
