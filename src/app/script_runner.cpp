/*
 * Plays a checked script against a live engine. run() takes the commands in order, and each
 * carries a pointer to its row in command_table(), whose handler calls back into the runner to
 * push input, run frames, load scenes or write dumps. The same row describes the command before
 * anything runs: `check` refuses bad words, `frames` estimates the frames it takes, and `mentions`
 * names an object for the trace. Handlers rely on that check and use its lookups without testing
 * them again. A quit, from the script or from the services, ends the waiting loops and then the
 * script.
 */
#include "app/script_runner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/autoplay_tour.h"
#include "platform/device/services.h"
#include "platform/media/audio.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"
#include "platform/physics/drop_target.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_library.h"
#include "platform/sdk_standins/ad_stand_ins.h"

namespace zibble {

namespace {

nlohmann::json vec3(Vec3 v) {
    return nlohmann::json::array({trace_number(v.x), trace_number(v.y), trace_number(v.z)});
}

// Searches depth first: the object's own components in their order, then each child with its whole
// subtree before the next child. A parent without a colour therefore reports that of its first
// coloured descendant.
std::optional<Color> first_color(const SceneObject& object) {
    for (const auto& c : object.components()) {
        if (const auto* s = dynamic_cast<const Sprite*>(c.get())) return s->color;
        if (const auto* i = dynamic_cast<const UiImage*>(c.get())) return i->color;
        if (const auto* b = dynamic_cast<const Button*>(c.get())) return b->color;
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
    // Reached just for a value outside the enum. The switch has no default label, so compilers can
    // warn when a new body type is left out.
    return "static";
}

}  // namespace

// The keys are the same for every object: "body", "spring" and "color" are null where the object
// has none, so a reader of the trace need not test whether a key is there.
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

// `from` is left out, since the finger is already down there, and `to` is added as given rather
// than computed, so rounding cannot shift the end. From (0,0) to (4,0) in 4 steps gives x = 1, 2,
// 3 and 4; with 1 step or 0 just `to` remains.
std::vector<Vec2> drag_points(Vec2 from, Vec2 to, std::optional<int> steps) {
    // Without a step count the distance decides, rounded up: 2.5 times kDragStep makes 3 moves.
    // The max keeps one move for a drag of no length.
    int moves =
        steps.value_or(std::max(1, static_cast<int>(std::ceil(length(to - from) / kDragStep))));
    std::vector<Vec2> points;
    for (int i = 1; i < moves; ++i)
        points.push_back(from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
    points.push_back(to);
    return points;
}

// Calls `settle` after each move, the last one included, so the finger has come to rest at `to`
// before the caller lifts it. How a move is delivered and what settling means is left to the two
// callbacks.
void drag_finger(Vec2 from, Vec2 to, std::optional<int> steps,
                 const std::function<void(Vec2)>& move, const std::function<void()>& settle) {
    for (Vec2 point : drag_points(from, to, steps)) {
        move(point);
        settle();
    }
}

ScriptRunner::ScriptRunner(Engine& engine, FrameRunner run_frame, double dt)
    : engine_(engine), run_frame_(std::move(run_frame)), dt_(dt) {}

bool ScriptRunner::quit_requested() const {
    // Two sources: the script's own `quit` command sets quit_, and the game can ask through the
    // services.
    return quit_ || engine_.system<Services>().quit_requested();
}

bool ScriptRunner::run(const std::vector<ScriptCommand>& commands) {
    bool ok = true;
    for (const ScriptCommand& command : commands) {
        // Asked before each command, so those after a quit are skipped and do not count as
        // failures.
        if (quit_requested()) break;
        // execute() stands first so that it still runs once `ok` is false: a failed command is
        // remembered but does not stop the script.
        ok = execute(command) && ok;
    }
    return ok;
}

bool ScriptRunner::execute(const ScriptCommand& command) {
    // A command that did not get its row from the script check cannot be run.
    if (!command.rule) return fail(command, "\"" + command.name + "\" was not checked");
    return command.rule->run(*this, command);
}

void ScriptRunner::run_seconds(double seconds) {
    // The end is fixed once, from the engine's clock. The 1e-9 of slack below absorbs rounding:
    // ten frames of 0.1 s add up to 0.9999999999999999, which without it would cost an eleventh
    // frame for a wait of 1 s.
    double end = engine_.time() + seconds;
    while (engine_.time() + 1e-9 < end && !quit_requested()) frame();
}

// The result is false in every case, so a handler can log and fail in one return, also as the
// right side of an ||.
bool ScriptRunner::fail(const ScriptCommand& command, const std::string& message) {
    engine_.log(LogLevel::Error, "script:" + std::to_string(command.line) + ": " + message);
    return false;
}

// Takes exactly one frame: the event is queued first, so that frame can handle it. The world point
// is turned into a screen point with the camera as it stands now, so a camera that moves later
// does not shift this touch.
void ScriptRunner::touch(TouchEvent::Kind kind, Vec2 world, int finger) {
    engine_.input().push({kind, finger, engine_.camera().world_to_screen(world)});
    frame();
}

void ScriptRunner::wait_for_physics() {
    // A frame shorter than the physics step may pass without one, so frames are run until the step
    // counter changes. A quit ends the wait, as the counter might not move again.
    std::uint64_t steps = engine_.system<PhysicsScene>().world().step_count();
    while (engine_.system<PhysicsScene>().world().step_count() == steps && !quit_requested())
        frame();
}

// Uses finger 0 throughout. The finger is lifted where the last move left it, so the release adds
// no movement of its own.
void ScriptRunner::drag(Vec2 from, Vec2 to, std::optional<int> steps) {
    touch(TouchEvent::Kind::Down, from, 0);
    drag_finger(
        from, to, steps, [this](Vec2 p) { touch(TouchEvent::Kind::Move, p, 0); },
        [this] { wait_for_physics(); });
    touch(TouchEvent::Kind::Up, to, 0);
}

bool ScriptRunner::place(const ScriptCommand& c) {
    const ComponentType* type = component_registry().find(c.args[0]);
    if (!type) return fail(c, "no component type \"" + c.args[0] + "\"");
    Component* piece = find_first_active(engine_, *type);
    // The cast gives null for a null piece as well, so this one test covers both nothing active
    // and a type that is no DropTarget. place_piece relies on it.
    if (!dynamic_cast<DropTarget*>(piece))
        return fail(c, "no active piece of type \"" + c.args[0] + "\"");
    Vec2 offset{c.has(1) ? static_cast<float>(c.number(1)) : 0.0f,
                c.has(2) ? static_cast<float>(c.number(2)) : 0.0f};
    std::string problem = place_piece(*piece, offset);
    // An empty problem is success; otherwise fail() logs it and supplies the false.
    return problem.empty() || fail(c, problem);
}

namespace {

// A NaN coordinate fails the comparison and so counts as outside.
bool in_world(Vec2 p) {
    return std::abs(p.x) <= kScriptCoordinateLimit && std::abs(p.y) <= kScriptCoordinateLimit;
}

}  // namespace

// The piece has to be a DropTarget, as the cast below is used without a test. Returns the problem,
// or "" once the drag is done.
std::string ScriptRunner::place_piece(Component& piece, Vec2 offset) {
    auto* target = dynamic_cast<DropTarget*>(&piece);
    Vec2 from = piece.object().position().xy();
    // The offset shifts the goal, not the start: with the outline at (2,1), an offset of (0.5,0)
    // drops the piece at (2.5,1).
    Vec2 to = target->drop_target_position() + offset;
    // A piece that far away would take a drag without end.
    if (!in_world(from) || !in_world(to))
        return "\"" + piece.object().name() + "\" or its outline lies beyond " +
               std::to_string(static_cast<int>(kScriptCoordinateLimit)) + " world units";
    // No step count: the number of moves follows from the distance, unlike the `drag` command,
    // which defaults to 10.
    drag(from, to, std::nullopt);
    return {};
}

bool ScriptRunner::autoplay(int levels) {
    return AutoplayTour(*this).play(levels);
}

void ScriptRunner::report_levels_every(int every, LevelReport report) {
    report_every_ = every;
    report_ = std::move(report);
}

bool ScriptRunner::call(const ScriptCommand& c) {
    // The row's check has made sure there is a dot. "Lid.open" splits at the first one into the
    // type "Lid" and the operation "open".
    auto dot = c.args[0].find('.');
    const ComponentType* type = component_registry().find(c.args[0].substr(0, dot));
    if (!type) return fail(c, "no component type \"" + c.args[0].substr(0, dot) + "\"");
    auto op = type->operations.find(c.args[0].substr(dot + 1));
    if (op == type->operations.end()) return fail(c, "no operation \"" + c.args[0] + "\"");
    // The number has to match the operation both ways: missing where one is taken, or given where
    // none is, fails the command.
    if (op->second.takes_int != c.has(1))
        return fail(c, "\"" + c.args[0] +
                           (op->second.takes_int ? "\" needs a number" : "\" takes no number"));
    Component* target = find_first_active(engine_, *type);
    if (!target) return fail(c, "no active \"" + type->name + "\"");
    op->second.call(*target, c.has(1) ? std::optional(c.integer(1)) : std::nullopt);
    return true;
}

// The stored type follows from how the value reads: 3 and 3.0 become an int, 0.5 a float, and a
// word that is no number a string. Such a word has the number NaN, which equals nothing, so it
// fails the whole-number test and reaches the last branch.
void ScriptRunner::set_preference(const ScriptCommand& c) {
    Preferences& prefs = engine_.system<Services>().preferences();
    if (c.args[0] == "del") {
        prefs.remove(c.args[1]);
    } else if (double v = c.number(2); v == std::floor(v) && std::abs(v) < 2e9) {
        // The 2e9 bound keeps this cast within a 32-bit int, whose largest value is 2147483647. A
        // whole number such as 3e9 is stored as a float instead.
        prefs.set_int(c.args[1], static_cast<int>(v));
    } else if (!std::isnan(v)) {
        prefs.set_float(c.args[1], static_cast<float>(v));  // the check keeps it in float range
    } else {
        prefs.set_string(c.args[1], c.args[2]);
    }
    prefs.save();
}

// "@TYPE" picks the first active component of that type, other words an active object by name. An
// unknown type and an object that is not there both return false, and the `dump` row logs one
// message for either.
bool ScriptRunner::dump(const std::string& what) {
    SceneObject* object = nullptr;
    if (what.starts_with('@')) {
        if (const ComponentType* type = component_registry().find(what.substr(1)))
            if (Component* c = find_first_active(engine_, *type)) object = &c->object();
    } else {
        object = engine_.find_active(what);
    }
    if (!object) return false;
    engine_.trace("dump", dump_fields(*object));
    return true;
}

namespace {

// Frame estimates for the script's frame budget: upper bounds, not exact counts.
double one_frame(const ScriptCommand&, double&) {
    // For commands whose handler runs a single frame().
    return 1;
}
/// Frames until a physics step has passed.
double physics_wait(double dt) {
    // The frames that span one fixed step, rounded up, and one spare. With a frame time of a
    // quarter step that is 4 + 1 = 5.
    return std::ceil(Engine::kFixedStep / dt) + 1;
}
/// Down, `moves` moves that each wait for a physics step, up.
double drag_frames(double moves, double dt) {
    // With frames as long as the physics step the wait is 2, so 10 moves come to 2 + 10 * 3 = 32
    // frames.
    return 2 + moves * (1 + physics_wait(dt));
}
const std::string* first_word(const ScriptCommand& c) {
    // Points into the command itself, so it lasts as long as the command does. The rows that use
    // it require a first word, so there is one to point at.
    return c.args.data();
}
// Reads two numbers starting at `i`, so a drag takes its start from 0 and its end from 2.
Vec2 point(const ScriptCommand& c, size_t i) {
    return {static_cast<float>(c.number(i)), static_cast<float>(c.number(i + 1))};
}
/// The finger a touch command names, default 0.
int finger(const ScriptCommand& c, size_t i) {
    return c.integer(i, 0);
}
/// The key a `key` command names.
std::optional<Key> script_key(const std::string& word) {
    static const std::pair<const char*, Key> names[] = {
        {"back", Key::Back}, {"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up},
        {"down", Key::Down}, {"tab", Key::Tab},   {"space", Key::Space}, {"enter", Key::Enter}};
    for (const auto& [name, key] : names)
        if (word == name) return key;
    return std::nullopt;
}
/// The problem with the words of a `video` command, or "".
std::string check_video_command(const ScriptCommand& c) {
    const std::string& callback = c.args[0];
    // Leaves out the callback itself: `video finish main skipped` counts 2.
    const size_t words = c.args.size() - 1;
    if (callback == "ready")
        return words <= 1 ? std::string() : "\"video ready\" takes at most a placement";
    if (callback == "error" || callback == "start")
        return words == 1 ? std::string() : "\"video " + callback + "\" takes one argument";
    if (callback != "finish") return "expected the video callback ready, error, start or finish";
    if (words != 2) return "\"video finish\" takes a placement and a result";
    return show_result_named(c.args[2]) ? std::string()
                                        : "expected the result failed, skipped or finished";
}
// Relies on check_video_command for the number of words and a known result, so the last branch can
// be nothing but "finish". A bare `video ready` stands for the default placement.
void raise_video_callback(VideoAds& ads, const ScriptCommand& c) {
    const std::string& callback = c.args[0];
    if (callback == "ready")
        ads.ready_for_script(c.has(1) ? c.args[1] : std::string(kDefaultVideoPlacement));
    else if (callback == "error")
        ads.error_for_script(c.args[1]);
    else if (callback == "start")
        ads.start_for_script(c.args[1]);
    else
        ads.finish_for_script(c.args[1], *show_result_named(c.args[2]));
}

}  // namespace

// The check adds up the branches of every handler in the table, each of which is small on its own.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
const std::vector<ScriptCommandRule>& ScriptRunner::command_table() {
    using A = ScriptArg;
    using R = ScriptRunner;
    using C = ScriptCommand;
    // Built on the first call and not changed afterwards, so pointers to its rows, such as
    // ScriptCommand::rule, stay valid while scripts run. Because the lambdas sit inside a member
    // function, they may use the runner's non-public members.
    static const std::vector<ScriptCommandRule> table{
        {.name = "wait",
         .required = {A::Seconds},
         .run =
             [](R& r, const C& c) {
                 // The estimate has one frame to spare: a wait of 1 s at a frame time of 0.25
                 // counts 4 + 1 = 5.
                 r.run_seconds(c.number(0));
                 return true;
             },
         .frames = [](const C& c, double& dt) { return std::ceil(c.number(0) / dt) + 1; }},
        {.name = "frames",
         .required = {A::Count},
         .run =
             [](R& r, const C& c) {
                 // The quit request is looked at before each frame, so a long count ends early.
                 for (int i = c.integer(0); i > 0 && !r.quit_requested(); --i) r.frame();
                 return true;
             },
         .frames = [](const C& c, double&) { return c.number(0); }},
        {.name = "dt",
         .required = {A::FrameTime},
         .run =
             [](R& r, const C& c) {
                 r.dt_ = c.number(0);
                 return true;
             },
         .frames =
             [](const C& c, double& dt) {
                 // Writes through the reference, so later commands are estimated at the new frame
                 // time: after `dt 0.5`, `wait 2` counts 4 + 1 = 5 frames.
                 dt = c.number(0);
                 return 0.0;
             }},
        {.name = "down",
         .required = {A::Coordinate, A::Coordinate},
         .optional = {A::Finger},
         .run =
             [](R& r, const C& c) {
                 r.touch(TouchEvent::Kind::Down, point(c, 0), finger(c, 2));
                 return true;
             },
         .frames = one_frame},
        {.name = "move",
         .required = {A::Coordinate, A::Coordinate},
         .optional = {A::Finger},
         .run =
             [](R& r, const C& c) {
                 r.touch(TouchEvent::Kind::Move, point(c, 0), finger(c, 2));
                 return true;
             },
         .frames = one_frame},
        {.name = "up",
         .required = {A::Coordinate, A::Coordinate},
         .optional = {A::Finger},
         .run =
             [](R& r, const C& c) {
                 r.touch(TouchEvent::Kind::Up, point(c, 0), finger(c, 2));
                 return true;
             },
         .frames = one_frame},
        {.name = "stay",
         .optional = {A::Finger},
         .run =
             [](R& r, const C&) {
                 // Pushes no event: the fingers stay as they are for one frame, whichever finger
                 // the command names.
                 r.frame();
                 return true;
             },
         .frames = one_frame},
        {.name = "cancel",
         .optional = {A::Finger},
         .run =
             [](R& r, const C& c) {
                 // The command takes no coordinates, so the world origin is passed as the point.
                 r.touch(TouchEvent::Kind::Cancel, {}, finger(c, 0));
                 return true;
             },
         .frames = one_frame},
        {.name = "drag",
         .required = {A::Coordinate, A::Coordinate, A::Coordinate, A::Coordinate},
         .optional = {A::Count},
         .run =
             [](R& r, const C& c) {
                 // The default of 10 moves appears again in this row's frame estimate; the two
                 // have to agree, or the frame budget would be wrong.
                 r.drag(point(c, 0), point(c, 2), c.integer(4, 10));
                 return true;
             },
         .check =
             [](const C& c) {
                 // A Count may be 0, so the argument kinds alone would let a drag without steps
                 // through.
                 return c.has(4) && c.integer(4) == 0 ? "a drag needs at least one step"
                                                      : std::string();
             },
         .frames = [](const C& c, double& dt) { return drag_frames(c.integer(4, 10), dt); }},
        {.name = "place",
         .required = {A::Word},
         .optional = {A::Coordinate, A::Coordinate},
         .run = [](R& r, const C& c) { return r.place(c); },
         // The piece's own way to its outline is the scene's; the script adds its offset.
         .frames =
             [](const C& c, double& dt) {
                 // The straight length of the offset, with a part left out as 0: an offset of 3
                 // and 4 is 5 units long.
                 double offset = std::hypot(c.has(1) ? c.number(1) : 0, c.has(2) ? c.number(2) : 0);
                 return drag_frames(std::ceil(offset / kDragStep) + 1, dt);
             }},
        {.name = "key",
         .required = {A::Word},
         .run =
             [](R& r, const C& c) {
                 // The check below has refused unknown words, so the key can be dereferenced. The
                 // press is queued before the frame that handles it.
                 r.engine_.input().press(*script_key(c.args[0]));
                 r.frame();
                 return true;
             },
         .check =
             [](const C& c) {
                 return script_key(c.args[0]) ? std::string()
                                              : "expected the key back, left, right, up, "
                                                "down, tab, space or enter";
             },
         .frames = one_frame},
        {.name = "wheel",
         .required = {A::Int},
         .run =
             [](R& r, const C& c) {
                 r.engine_.input().turn_wheel(c.integer(0));
                 r.frame();
                 return true;
             },
         .frames = one_frame},
        {.name = "click",
         .required = {A::Word},
         .run =
             [](R& r, const C& c) {
                 SceneObject* object = r.engine_.find_active(c.args[0]);
                 Button* button = object ? object->get<Button>() : nullptr;
                 if (!button) return r.fail(c, "no active button named \"" + c.args[0] + "\"");
                 // Clicks the button directly, with no touch event and no frame, which is why this
                 // row has no frame estimate.
                 button->click();
                 return true;
             },
         .mentions = first_word},
        {.name = "call",
         .required = {A::Word},
         .optional = {A::Int},
         .run = [](R& r, const C& c) { return r.call(c); },
         .check =
             [](const C& c) {
                 // Just the dot is tested before the script runs; whether the type and the
                 // operation exist is found out in call().
                 return c.args[0].find('.') != std::string::npos ? std::string()
                                                                 : "expected TYPE.OPERATION";
             }},
        {.name = "scroll",
         .required = {A::Word, A::Number},
         .run =
             [](R& r, const C& c) {
                 SceneObject* object = r.engine_.find_active(c.args[0]);
                 ScrollBar* bar = object ? object->get<ScrollBar>() : nullptr;
                 if (!bar) return r.fail(c, "no active scroll bar named \"" + c.args[0] + "\"");
                 bar->set_value(static_cast<float>(c.number(1)));
                 return true;
             },
         .mentions = first_word},
        {.name = "focus",
         .required = {A::OnOff},
         .run =
             [](R& r, const C& c) {
                 r.engine_.report_focus(c.args[0] == "on");
                 return true;
             }},
        {.name = "ads",
         .required = {A::Word, A::Word},
         .run =
             [](R& r, const C& c) {
                 r.engine_.system<AdStandIns>().mobile_ads().raise_for_script(
                     *ad_kind_named(c.args[1]), *ad_event_named(c.args[0]));
                 r.frame();  // the event arrives between frames, as the stand-in's always do
                 return true;
             },
         .check = [](const C& c) -> std::string {
             if (!ad_event_named(c.args[0]))
                 return "expected the ad event loaded, failed, opened or closed";
             if (!ad_kind_named(c.args[1])) return "expected the ad kind banner or interstitial";
             return {};
         },
         .frames = one_frame},
        {.name = "video",
         .required = {A::Word},
         .optional = {A::Word, A::Word},
         .run =
             [](R& r, const C& c) {
                 raise_video_callback(r.engine_.system<AdStandIns>().video_ads(), c);
                 r.frame();  // the callback arrives between frames, as the stand-in's always do
                 return true;
             },
         .check = check_video_command,
         .frames = one_frame},
        {.name = "analytics",
         .required = {A::Word, A::Word},
         .run =
             [](R& r, const C& c) {
                 // Returns once the check's callbacks have run on the worker thread; what they
                 // traced lands in the frame.
                 r.engine_.system<AdStandIns>().analytics().complete_for_script(
                     *dependency_status_named(c.args[1]));
                 r.frame();
                 return true;
             },
         .check = [](const C& c) -> std::string {
             // The first word is fixed and the handler does not read it; the status in the second
             // decides what is reported.
             if (c.args[0] != "done") return "expected \"analytics done STATUS\"";
             if (!dependency_status_named(c.args[1]))
                 return "expected the status available, unavailable or faulted";
             return {};
         },
         .frames = one_frame},
        {.name = "load",
         .required = {A::Word},
         .run =
             [](R& r, const C& c) {
                 const std::string& name = c.args[0];
                 if (!r.engine_.system<SceneLibrary>().index_of(name))
                     return r.fail(c, "no scene named \"" + name + "\" in the scene list");
                 std::string error;
                 // Reads the scene before asking for the load, so that a broken one fails this
                 // command with its script line and reason, and the current scene is left in
                 // place.
                 if (!r.engine_.system<SceneLibrary>().scene(name, error)) return r.fail(c, error);
                 r.engine_.load_scene(name);
                 return true;
             }},
        {.name = "pref",
         .required = {A::Word, A::Word},
         .optional = {A::Word},
         .run =
             [](R& r, const C& c) {
                 r.set_preference(c);
                 return true;
             },
         .check = [](const C& c) -> std::string {
             // The count includes the word `set` or `del` itself, so `pref set KEY VALUE` has 3.
             if (c.args[0] == "set" && c.args.size() != 3) return "expected pref set KEY VALUE";
             if (c.args[0] == "del" && c.args.size() != 2) return "expected pref del KEY";
             if (c.args[0] != "set" && c.args[0] != "del") return "expected pref set or pref del";
             // A word that is no number is NaN here, compares false and passes, to be stored as a
             // string. A number like 1e39, beyond a float's roughly 3.4e38, is refused, which
             // keeps the cast in set_preference() in range.
             if (c.has(2) && std::abs(c.number(2)) > std::numeric_limits<float>::max())
                 return "\"" + c.args[2] + "\" is too large for a preference";
             return {};
         }},
        {.name = "dump",
         .required = {A::Word},
         .run =
             [](R& r, const C& c) {
                 // A word such as "@TYPE" names a component type and not an object, so for it the
                 // row mentions nothing to the trace.
                 return r.dump(c.args[0]) ||
                        r.fail(c, "nothing active to dump for \"" + c.args[0] + "\"");
             },
         .mentions =
             [](const C& c) { return c.args[0].starts_with('@') ? nullptr : first_word(c); }},
        // Only widens what the trace reports; see names_in_script.
        {.name = "watch",
         .required = {A::Word},
         .run = [](R&, const C&) { return true; },
         .mentions = first_word},
        {.name = "shot",
         .required = {A::Word},
         .run =
             [](R& r, const C& c) {
                 // shot_ can be unset, as in a headless run. The command then fails, but the rest
                 // of the script still plays.
                 if (!r.shot_) return r.fail(c, "shot needs the window (run without --headless)");
                 return r.shot_(c.args[0]) || r.fail(c, "could not write \"" + c.args[0] + "\"");
             }},
        {.name = "quit",
         .run =
             [](R& r, const C&) {
                 // Just sets the flag: run() sees it before the next command and stops there.
                 r.quit_ = true;
                 return true;
             }},
    };
    return table;
}

const std::vector<ScriptCommandRule>& script_commands() {
    return ScriptRunner::command_table();
}

const ScriptCommandRule* find_script_command(std::string_view name) {
    // The first match wins, so a second row with the same name would not be reached.
    for (const ScriptCommandRule& rule : script_commands())
        if (rule.name == name) return &rule;
    return nullptr;
}

// Collects over the whole script, before it plays when called from start_run(), so the trace can
// report the removal of an object even if that comes before the command naming it. Commands
// without a row or a mention are passed over, and the set folds repeated names.
std::set<std::string> names_in_script(const std::vector<ScriptCommand>& commands) {
    std::set<std::string> names;
    for (const ScriptCommand& c : commands)
        if (const std::string* name = c.rule && c.rule->mentions ? c.rule->mentions(c) : nullptr)
            names.insert(*name);
    return names;
}

}  // namespace zibble
