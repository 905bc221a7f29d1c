/*
 * Turns the command line into engine runs and plays scripts on them. run_headless reads the whole
 * script first, then opens the trace, builds the engine, loads the start scene and hands the
 * commands to a ScriptRunner, followed by autoplay and the extra run time. The runner moves time
 * on only through the frame callback it was given, so touches, waits and autoplay share one step
 * length. Helpers report errors as text or log them, and the run_ functions turn them into exit
 * codes: 2 for a bad script or trace file, 1 for a later failure.
 */
#include "app/harness.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/media/audio.h"
#include "platform/physics/drop_target.h"
#include "platform/media/graphics.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scenes.h"
#include "platform/services/services.h"
#include "platform/media/ui.h"

namespace zibble {

namespace {

// Accepts a string only when strtod uses all of it and the result is finite: "1.5" passes, while
// "1.5s", "", "inf" and "nan" give nullopt.
std::optional<double> to_double(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string list_path(Engine& engine) {
    return engine.assets().full_path("scenes/scenes.json");
}

}  // namespace

std::string usage() {
    return "usage: zibble [--scene NAME | --index N | --scene-file PATH] [--fullscreen]\n"
           "              [--size WxH] [--script FILE|-] [--dt S] [--run S] [--seed N]\n"
           "              [--autoplay LEVELS]\n"
           "       zibble --headless [--scene NAME | --index N | --scene-file PATH]\n"
           "              [--script FILE|-] [--trace FILE|-] [--seed N] [--dt SECONDS]\n"
           "              [--run SECONDS] [--autoplay LEVELS] [--prefs FILE] [--editor]\n"
           "       zibble --validate\n"
           "       zibble --list-scenes\n";
}

// Reads the arguments from left to right, so a repeated option takes its last value. `error` must
// be empty on entry, because several branches write their own message only when none is there yet.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves `i` past it, so the main loop does not read it as an
        // option. `a` still refers to the option itself, which is why the messages built later
        // name the option and not its value.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        auto number = [&](double min) -> std::optional<double> {
            auto v = value();
            if (!v) return std::nullopt;
            auto d = to_double(*v);
            if (!d || *d < min) {
                error = a + ": bad number \"" + *v + "\"";
                return std::nullopt;
            }
            return d;
        };
        if (a == "--headless")
            o.mode = Options::Mode::Headless;
        else if (a == "--validate")
            o.mode = Options::Mode::Validate;
        else if (a == "--list-scenes")
            o.mode = Options::Mode::ListScenes;
        else if (a == "--editor")
            o.editor = true;
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--scene") {
            // The assignment stores the value and tests it at once; on a missing value the message
            // is already set by value().
            if (!(o.scene = value())) return std::nullopt;
        } else if (a == "--size") {
            auto v = value();
            if (!v) return std::nullopt;
            int w = 0, h = 0;
            char tail = 0;
            // Exactly two conversions means nothing follows the height: "1280x720" gives 2,
            // "1280x720p" also fills `tail` and gives 3, and "1280" gives 1. Each side must lie in
            // 64 to 16384.
            if (std::sscanf(v->c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 ||
                w > 16384 || h > 16384) {
                error = "--size: expected WIDTHxHEIGHT, got \"" + *v + "\"";
                return std::nullopt;
            }
            o.window_width = w;
            o.window_height = h;
        } else if (a == "--scene-file") {
            if (!(o.scene_file = value())) return std::nullopt;
        } else if (a == "--script") {
            if (!(o.script = value())) return std::nullopt;
        } else if (a == "--trace") {
            if (!(o.trace = value())) return std::nullopt;
        } else if (a == "--prefs") {
            if (!(o.prefs = value())) return std::nullopt;
        } else if (a == "--index") {
            auto d = number(0);
            // A negative or malformed value already has its message from number(), which is kept;
            // 2.5 gets through number() and is refused here for not being whole.
            if (!d || *d != std::floor(*d)) {
                if (error.empty()) error = "--index: bad number";
                return std::nullopt;
            }
            o.index = static_cast<int>(*d);
        } else if (a == "--seed") {
            auto d = number(0);
            if (!d || *d != std::floor(*d)) {
                if (error.empty()) error = "--seed: bad number";
                return std::nullopt;
            }
            o.seed = static_cast<std::uint64_t>(*d);
        } else if (a == "--dt") {
            auto d = number(0);
            // number(0) lets 0 through, so it is refused here: a step of no length would leave
            // loops that wait for engine time with nothing to count.
            if (!d || *d <= 0 || *d > 1) {
                if (error.empty()) error = "--dt: expected seconds in (0, 1]";
                return std::nullopt;
            }
            o.dt = *d;
        } else if (a == "--autoplay") {
            auto d = number(1);
            // The upper bound keeps the value well inside the range of int for the cast below.
            if (!d || *d != std::floor(*d) || *d > 1e6) {
                if (error.empty()) error = "--autoplay: expected a number of levels";
                return std::nullopt;
            }
            o.autoplay = static_cast<int>(*d);
        } else if (a == "--run") {
            auto d = number(0);
            if (!d) return std::nullopt;
            o.run = *d;
        } else {
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    // Counted after all arguments are read, so the conflict is found whatever order the options
    // come in.
    int starts = o.scene.has_value() + o.index.has_value() + o.scene_file.has_value();
    if (starts > 1) {
        error = "give at most one of --scene, --index and --scene-file";
        return std::nullopt;
    }
    return o;
}

// Builds one object per line: the time, frame and event name first, then the event's own fields.
// An event field called "t", "frame" or "ev" would replace the common one. Lines are not flushed
// one by one.
void TraceWriter::record(double time, std::uint64_t frame, std::string_view event,
                         const TraceFields& fields) {
    TraceFields line{{"t", trace_number(time)}, {"frame", frame}, {"ev", event}};
    for (const auto& [key, value] : fields.items()) line[key] = value;
    out_ << line.dump() << '\n';
}

// Collects the first argument of the commands that name an object; "dump @Type" names a component
// type and is left out. The arguments are read without a size check, so the commands must have
// been checked already.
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

// Searches depth first: the object's own components in their order, then each child's subtree. The
// first Sprite, UiImage or Button met decides, so a parent's colour wins over those of its
// children.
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

// The body, spring and color keys are written even when the object has none, with null as the
// value, so that dump lines all have the same keys.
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

// A run can be ended by the script's own quit command or by the game through its services. The
// loops below ask between frames, so either one stops a long wait early.
bool ScriptRunner::quit_requested() const {
    return quit_ || engine_.services().quit_requested();
}

// Keeps a reference to the engine, which must outlive the runner.
ScriptRunner::ScriptRunner(Engine& engine, FrameRunner run_frame, double dt)
    : engine_(engine), run_frame_(std::move(run_frame)), dt_(dt) {}

bool ScriptRunner::run(const std::vector<ScriptCommand>& commands) {
    bool ok = true;
    for (const ScriptCommand& command : commands) {
        if (quit_requested()) break;
        // execute stands on the left of && so that the commands after a failed one still run; the
        // other way round, the first failure would skip the rest.
        ok = execute(command) && ok;
    }
    return ok;
}

void ScriptRunner::run_seconds(double seconds) {
    // The end is fixed before the first frame, and whole frames run until it is reached: 0.04 s at
    // a step of 1/60 takes three frames. The small margin allows for rounding, since sixty steps
    // of 1/60 may add up to slightly under one second and would otherwise cost an extra frame.
    // Zero seconds runs no frame.
    double end = engine_.time() + seconds;
    while (engine_.time() + 1e-9 < end && !quit_requested()) frame();
}

bool ScriptRunner::fail(const ScriptCommand& command, const std::string& message) {
    engine_.log(LogLevel::Error, "script:" + std::to_string(command.line) + ": " + message);
    return false;
}

// Converts the world point with the camera as it is now, then runs a frame, so that two touches in
// a row never share one frame.
void ScriptRunner::touch(TouchEvent::Kind kind, Vec2 world, int finger) {
    engine_.input().push({kind, finger, engine_.camera().world_to_screen(world)});
    frame();
}

// A frame shorter than the physics step may bring no step at all, so frames run until the counter
// changes. Unless a quit is requested, that takes at least one frame.
void ScriptRunner::wait_for_physics() {
    std::uint64_t steps = engine_.physics().world().step_count();
    while (engine_.physics().world().step_count() == steps && !quit_requested()) frame();
}

// Presses at `from`, moves in equal parts and lets go at `to`. The last move has f = 1 and so
// lands on `to` itself: four steps from x = 0 to x = 2 touch 0.5, 1, 1.5 and 2. Waiting for
// physics after each move lets the simulation react before the finger goes on, so a move costs at
// least two frames.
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
    // The cast gives null both when no active component was found and when the one found is not a
    // DropTarget, so the single check below covers both cases.
    auto* target = dynamic_cast<DropTarget*>(piece);
    if (!target) return fail(c, "no active piece of type \"" + c.args[0] + "\"");
    Vec2 offset{c.args.size() > 1 ? static_cast<float>(c.number(1)) : 0.0f,
                c.args.size() > 2 ? static_cast<float>(c.number(2)) : 0.0f};
    return place_piece(*piece, offset);
}

// `piece` must be a DropTarget, since the cast below is used unchecked; place and unplaced_piece
// both test for that before handing one over.
bool ScriptRunner::place_piece(Component& piece, Vec2 offset) {
    auto* target = dynamic_cast<DropTarget*>(&piece);
    Vec2 from = piece.object().position().xy();
    Vec2 to = target->drop_target_position() + offset;
    // Small steps keep the finger on the piece between two physics steps.
    constexpr float kStep = 0.2f;
    // A distance of 0.5 gives 2.5, rounded up to 3 steps. The minimum of 1 keeps one move in the
    // drag when the piece is already at the end point, and keeps the division in drag away from
    // zero.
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
                // The gap counts x and y only. Pieces within 0.001 of the target are taken as
                // placed, so a small rounding difference does not make autoplay pick them again.
                if (length(gap) > 1e-3f) return c.get();
            }
    }
    return nullptr;
}

}  // namespace

// Each pass does one thing: counts a scene change, places a piece, gives up, or lets a frame go
// by. A change in the engine's load counter is what marks a level as completed, and it is tested
// first so that the count is up to date before another piece is touched. Zero levels still lets a
// pending scene switch finish, and a quit request ends the loop without counting as a failure.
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
            // The patience runs from the last placement or scene change, so the sequence between
            // two levels may take up to ten seconds before autoplay gives up.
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

// "@Type" picks the object of the first active component of that type; other text is an object
// name. An unknown type and a missing object both end as false, which execute reports with one
// message.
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

// Picks the action by command name and returns false only through fail or place. Arguments are
// used as they come, relying on the script having been checked. click, call, scroll, focus, load
// and pref run no frame themselves, so a script that needs one before its next command must ask
// for it with wait or frames.
bool ScriptRunner::execute(const ScriptCommand& c) {
    const std::string& n = c.name;
    auto num = [&](size_t i) { return static_cast<float>(c.number(i)); };
    // The finger is optional and defaults to 0, the one drag and place use, so a script can hold
    // another finger down while dragging.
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
        // Splits "Door.open" at the first dot into type and operation. With no dot both parts are
        // the whole text, because npos + 1 wraps round to 0.
        auto dot = c.args[0].find('.');
        const ComponentType* type = component_registry().find(c.args[0].substr(0, dot));
        std::string op_name = c.args[0].substr(dot + 1);
        if (!type) return fail(c, "no component type \"" + c.args[0].substr(0, dot) + "\"");
        auto op = type->operations.find(op_name);
        if (op == type->operations.end()) return fail(c, "no operation \"" + c.args[0] + "\"");
        // The number must be given exactly when the operation takes one. This is tested before a
        // target is looked up, so a mistake in the script is reported as such even when nothing
        // active matches.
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
        // Anything but "del" stores a value, and its text decides the type: "3" and "3.0" become
        // an int, "0.5" a float, "abc" a string. The limit of 2e9 keeps the cast within int;
        // larger whole numbers are stored as floats.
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

// The scene list is read first because names and indices are looked up in it. A scene file wins
// over a name, and a name over an index.
std::string load_start_scene(Engine& engine, const Options& options) {
    if (std::string error = engine.scenes().read_list(list_path(engine)); !error.empty())
        return error;
    if (options.scene_file) return engine.load_scene_file(*options.scene_file);
    if (options.scene && !engine.scenes().index_of(*options.scene))
        return "no scene named \"" + *options.scene + "\" in the scene list";
    // The name is known to be in the list by now, as an unknown one has returned above.
    int index =
        options.scene ? *engine.scenes().index_of(*options.scene) : options.index.value_or(0);
    if (!engine.scenes().name_at(index))
        return "no scene at build index " + std::to_string(index) + " in the scene list";
    std::string error;
    // Asks for the scene just for its error text: load_scene reports nothing back here, so a scene
    // that cannot be read has to be caught before it.
    if (!engine.scenes().scene(*engine.scenes().name_at(index), error)) return error;
    engine.load_scene(index);
    return {};
}

// nullopt means an error, with the reason in `error`; the caller chooses the exit code. Without a
// script option the result is an empty parse, so callers run zero commands and need no special
// case. The text is parsed as a whole, so a mistake in its last line stops the run before the
// first command.
std::optional<ScriptParse> read_script(const Options& options, std::string& error) {
    if (!options.script) return ScriptParse{};
    std::string text;
    if (*options.script == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        text = s.str();
    } else {
        std::ifstream in(*options.script);
        if (!in) {
            error = *options.script + ": cannot open the script";
            return std::nullopt;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    ScriptParse parsed = parse_script(text);
    if (!parsed.error.empty()) {
        error = parsed.error;
        return std::nullopt;
    }
    return parsed;
}

EngineConfig engine_config(const Options& options, const std::string& default_preferences) {
    EngineConfig config;
    config.seed = options.seed;
    config.editor = options.editor;
    config.preferences_file = options.prefs.value_or(default_preferences);
    return config;
}

int run_headless(const Options& options) {
    std::string error;
    std::optional<ScriptParse> script = read_script(options, error);
    if (!script) {
        std::cerr << error << '\n';
        return 2;
    }
    std::ofstream trace_file;
    std::ostream* trace_out = nullptr;
    if (options.trace && *options.trace == "-") {
        trace_out = &std::cout;
    } else if (options.trace) {
        trace_file.open(*options.trace);
        if (!trace_file) {
            std::cerr << *options.trace << ": cannot write the trace\n";
            return 2;
        }
        trace_out = &trace_file;
    }
    // The trace and the recorder outlive the engine: its last removals are still reported.
    std::optional<TraceWriter> trace;
    AudioRecorder recorder;
    // The empty default name keeps preferences in memory, so a headless run leaves no file behind
    // unless --prefs names one.
    Engine engine(engine_config(options, ""));
    engine.audio().set_output(&recorder);
    if (trace_out) {
        trace.emplace(*trace_out);
        // The names are registered and the trace attached before the start scene loads, so that
        // events from loading are recorded too.
        for (const std::string& name : names_in_script(script->commands)) trace->watch(name);
        engine.set_trace(&*trace);
    }
    if (std::string e = load_start_scene(engine, options); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    ScriptRunner runner(
        engine, [&](double dt) { engine.run_frame(dt); }, options.dt.value_or(1.0 / 60));
    bool ok = runner.run(script->commands);
    // autoplay is on the left of && so that it plays even after a failed script command; the
    // failure still shows in the exit code.
    ok = runner.autoplay(options.autoplay) && ok;
    runner.run_seconds(options.run);
    engine.services().preferences().save();
    return ok ? 0 : 1;
}

// Goes on after a problem, so one run lists each broken scene and template. Only an unreadable
// scene list ends it early, as there would be no names to check.
int run_validate(const Options&) {
    Engine engine;
    int problems = 0;
    if (std::string e = engine.scenes().read_list(list_path(engine)); !e.empty()) {
        std::cout << e << '\n';
        return 1;
    }
    for (const std::string& name : engine.scenes().names()) {
        std::string error;
        if (!engine.scenes().scene(name, error)) {
            std::cout << error << '\n';
            ++problems;
        }
    }
    std::filesystem::path templates = std::filesystem::path(engine.assets().root()) / "templates";
    std::error_code ec;
    // Passing `ec` makes a missing templates folder an empty loop instead of an exception, so
    // having no templates is no problem. A file door.json is looked up as "door".
    for (const auto& entry : std::filesystem::directory_iterator(templates, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        if (!engine.scenes().template_named(entry.path().stem().string(), error)) {
            std::cout << error << '\n';
            ++problems;
        }
    }
    std::cout << (problems ? std::to_string(problems) + " problem(s)"
                           : "all scenes and templates are valid")
              << '\n';
    return problems ? 1 : 0;
}

// Errors go to standard error, which leaves standard output with nothing but the list, numbered
// from 0.
int run_list_scenes(const Options&) {
    Engine engine;
    if (std::string e = engine.scenes().read_list(list_path(engine)); !e.empty()) {
        std::cerr << e << '\n';
        return 1;
    }
    const auto& names = engine.scenes().names();
    for (size_t i = 0; i < names.size(); ++i) std::cout << i << ' ' << names[i] << '\n';
    return 0;
}

}  // namespace zibble
