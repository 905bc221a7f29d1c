/*
 * Plays random but repeatable input on the game and checks the engine's invariants after each
 * command. Each event is made as a line of script text from what the scene offers at that moment,
 * then parsed, run and kept, so that the lines can be written out and replayed. When the game
 * quits with events left, a fresh engine is started and the same monkey goes on. One seed must
 * give the same draws everywhere; since operands of + may be evaluated in either order, draws
 * stand in separate statements or inside braces, which go left to right.
 */
#include "app/monkey.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>

#include "app/invariants.h"
#include "app/run_modes.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "app/trace_writer.h"
#include "platform/core/flags.h"
#include "platform/core/portable_random.h"
#include "platform/device/services.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/ui.h"
#include "platform/physics/drop_target.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_library.h"

namespace zibble {

namespace {

// Fingers are numbered 0 to 9. The last range in pick_finger starts at 3, so this must stay at 4
// or more.
constexpr int kFingers = 10;
/// A wait runs at most this many frames, so that a tiny frame time cannot stall the run.
constexpr double kLongestWaitFrames = 2000;
/// Points off the screen still lie within this many world units of its centre.
constexpr float kOffScreenReach = 30;

std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    // Text longer than 63 characters would be cut, not written past the end of the buffer.
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

std::string coordinate(float value) {
    // Clamped to one unit inside the script's limit, so that rounding to three decimals cannot
    // carry the text over it.
    return fixed(std::clamp(static_cast<double>(value), -kScriptCoordinateLimit + 1,
                            kScriptCoordinateLimit - 1),
                 3);
}

std::string at(Vec2 p) {
    // Gives two script words: (1.5, -2) becomes "1.500 -2.000".
    return coordinate(p.x) + " " + coordinate(p.y);
}

/// A name as one script word: quoted, since names may hold blanks. Names the script cannot
/// carry (empty, or holding a quote) are left out by the callers.
bool fits_a_word(const std::string& name) {
    return !name.empty() && name.find('"') == std::string::npos;
}

std::string in_quotes(const std::string& name) {
    return "\"" + name + "\"";
}

template <class T>
const T& one_of(std::mt19937_64& random, const std::vector<T>& items) {
    // The list must not be empty; callers with lists that depend on the scene test for that first.
    return items[draw_below(random, items.size())];
}

/// An index drawn with chances in proportion to `weights` (not empty).
size_t pick_weighted(std::mt19937_64& random, const std::vector<double>& weights) {
    // With weights 18, 18 and 3 the roll is a share of 39. A roll of 20 passes the first weight,
    // leaves 2, and 2 < 18 picks index 1.
    double roll = draw_unit(random) * std::accumulate(weights.begin(), weights.end(), 0.0);
    for (size_t i = 0; i + 1 < weights.size(); ++i) {
        if (roll < weights[i]) return i;
        roll -= weights[i];
    }
    // The last weight is not compared, so a remainder left by rounding still gives a valid index.
    return weights.size() - 1;
}

}  // namespace

/// What the monkey can aim at in the scene as it is now.
struct Monkey::Targets {
    std::vector<Vec2> points;  // pieces, their outlines, colliders, buttons
    std::vector<std::string> buttons;
    std::vector<std::string> scroll_bars;
    std::vector<std::string> piece_types;
};

double Monkey::uniform(double low, double high) {
    return low + (high - low) * draw_unit(random_);
}

int Monkey::whole(int low, int high) {
    // Both ends can be drawn: whole(0, 6) has a span of 7. The sum is done in 64 bits so that a
    // wide range cannot overflow an int, and low must not be above high.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
    return static_cast<int>(low + static_cast<std::int64_t>(draw_below(random_, span)));
}

bool Monkey::chance(double p) {
    return uniform(0, 1) < p;
}

int Monkey::pick_finger() {
    // Finger 0 gets 60% of the draws, fingers 1 and 2 share 25%, and 3 to 9 share 15%, so
    // one-finger play is usual but several fingers still meet.
    double roll = uniform(0, 1);
    if (roll < 0.6) return 0;
    if (roll < 0.85) return whole(1, 2);
    return whole(3, kFingers - 1);
}

const std::string& Monkey::piece_type_name(const Component& piece) {
    // The registry is searched once for each concrete type. A type without a usable name keeps its
    // empty entry, so it is not searched for again either.
    auto [known, inserted] = piece_types_.try_emplace(std::type_index(typeid(piece)));
    if (inserted)
        for (const std::string& name : component_registry().names())
            if (const ComponentType* type = component_registry().find(name);
                type->is_instance(&piece) && fits_a_word(name)) {
                known->second = name;
                break;
            }
    return known->second;
}

Monkey::Targets Monkey::find_targets(Engine& engine) {
    Targets targets;
    Camera& camera = engine.camera();
    for (const auto& object : engine.objects()) {
        if (!object->active_in_hierarchy()) continue;
        for (const auto& c : object->components()) {
            if (!c->enabled()) continue;
            // The tests form a chain, so a component that is a piece is not also taken as a
            // collider or a button.
            if (const auto* piece = dynamic_cast<const DropTarget*>(c.get())) {
                // A piece gives two points, where it is and where it belongs, so an aimed drag can
                // happen to run from one to the other.
                targets.points.push_back(object->position().xy());
                targets.points.push_back(piece->drop_target_position());
                // A piece whose type has no usable name can still be touched and dragged, but not
                // named in a place command.
                if (const std::string& type = piece_type_name(*c); !type.empty())
                    targets.piece_types.push_back(type);
            } else if (dynamic_cast<const Collider*>(c.get())) {
                targets.points.push_back(object->position().xy());
            } else if (const auto* button = dynamic_cast<const Button*>(c.get())) {
                // A button's centre is in screen pixels, while script touches are in world units.
                targets.points.push_back(camera.screen_to_world(button->center_px()));
                if (fits_a_word(object->name())) targets.buttons.push_back(object->name());
            } else if (dynamic_cast<const ScrollBar*>(c.get()) && fits_a_word(object->name())) {
                targets.scroll_bars.push_back(object->name());
            }
        }
    }
    return targets;
}

Vec2 Monkey::random_point(Engine& engine) {
    const Camera& camera = engine.camera();
    // 85% of the points fall on the canvas; the rest lie in a square around the camera's centre
    // that reaches beyond it.
    if (chance(0.85))
        return camera.screen_to_world({static_cast<float>(uniform(0, Camera::kCanvasWidth)),
                                       static_cast<float>(uniform(0, Camera::kCanvasHeight))});
    return camera.center + Vec2{static_cast<float>(uniform(-kOffScreenReach, kOffScreenReach)),
                                static_cast<float>(uniform(-kOffScreenReach, kOffScreenReach))};
}

Vec2 Monkey::point_near(const Targets& targets, Engine& engine) {
    // Aiming needs a target; with one, 30% of the points are still drawn at random.
    if (targets.points.empty() || chance(0.3)) return random_point(engine);
    // Drawn even when the coin below leaves it out, so that both outcomes use up the same number
    // of draws.
    Vec2 jitter{static_cast<float>(uniform(-0.3, 0.3)), static_cast<float>(uniform(-0.3, 0.3))};
    Vec2 target = one_of(random_, targets.points);  // drawn before the coin, on every compiler
    return target + (chance(0.5) ? Vec2{} : jitter);
}

std::string Monkey::touch(Vec2 point) {
    int finger = pick_finger();
    std::string kind;
    // The monkey keeps its own record of the fingers it has put down. A finger that is up can only
    // go down; one that is down moves six times in ten and lifts otherwise.
    if (!fingers_down_[finger]) {
        kind = "down";
        fingers_down_[finger] = true;
    } else if (chance(0.6)) {
        kind = "move";
    } else {
        kind = "up";
        fingers_down_[finger] = false;
    }
    return kind + " " + at(point) + " " + std::to_string(finger);
}

std::string Monkey::drag(Engine& engine, const Targets& targets) {
    Vec2 from = point_near(targets, engine);
    Vec2 to = point_near(targets, engine);
    fingers_down_[0] = false;  // a drag ends with its finger lifted
    return "drag " + at(from) + " " + at(to) + " " + std::to_string(whole(1, 12));
}

std::string Monkey::frame_time(double dt) {
    static const std::vector<double> extremes{1e-4, 1e-3, 0.05, 0.25, 0.5, 1};
    // In 75% of the draws the frame time stays near the default, in 15% it lies between 1/240 s
    // and 0.1 s, and in 10% it is an extreme. Of the extremes, 0.0001 and 0.001 fall under the
    // 0.004 limit, so the next draw after them returns to near the default.
    double roll = uniform(0, 1);
    // A short frame time is let go of again soon: each wait and drag costs many frames in it.
    if (dt < 0.004 || roll < 0.75)
        dt = Engine::kDefaultFrameTime * uniform(0.8, 1.25);
    else if (roll < 0.9)
        dt = uniform(1.0 / 240, 0.1);
    else
        dt = one_of(random_, extremes);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.6g", dt);
    return std::string("dt ") + text.data();
}

std::string Monkey::wait(double dt) {
    // At a frame time of 0.0001 s the cap is 2000 x 0.0001 = 0.2 s; at 1/60 s it is over 33 s, so
    // the drawn wait of up to 5 s stands.
    return "wait " + fixed(std::min(uniform(0, 5), kLongestWaitFrames * dt), 4);
}

std::string Monkey::load(Engine& engine) {
    const std::vector<std::string>& names = engine.system<SceneLibrary>().names();
    // An empty list must be caught here, since both ways of drawing a name below need at least
    // one.
    if (names.empty()) return "stay";
    // By build index or by name: the same command, drawn two ways.
    std::string name =
        chance(0.5)
            ? *engine.system<SceneLibrary>().name_at(whole(0, static_cast<int>(names.size()) - 1))
            : one_of(random_, names);
    return fits_a_word(name) ? "load " + in_quotes(name) : "stay";
}

std::string Monkey::sdk_event() {
    static const std::vector<std::string> ad_events{"loaded", "failed", "opened", "closed"};
    static const std::vector<std::string> ad_kinds{"banner", "interstitial"};
    static const std::vector<std::string> placements{"default", "rewardedVideo", "video"};
    static const std::vector<std::string> results{"failed", "skipped", "finished"};
    static const std::vector<std::string> statuses{"available", "unavailable", "faulted"};
    // Ads take two of the seven numbers and so come up twice as often as each other kind.
    switch (whole(0, 6)) {
        case 0:
        case 1: {
            // Drawn in a statement of its own, ahead of the ad kind, to fix the order of the two
            // draws.
            const std::string& event = one_of(random_, ad_events);
            return "ads " + event + " " + one_of(random_, ad_kinds);
        }
        case 2:
            return "video ready " + one_of(random_, placements);
        case 3:
            return "video error \"no fill\"";
        case 4:
            return "video start " + one_of(random_, placements);
        case 5: {
            const std::string& placement = one_of(random_, placements);
            return "video finish " + placement + " " + one_of(random_, results);
        }
        default:
            return "analytics done " + one_of(random_, statuses);
    }
}

std::string Monkey::next_line(Engine& engine, double dt) {
    enum Event {
        RandomTouch,
        AimedTouch,
        Stay,
        Drag,
        Place,
        Cancel,
        Key,
        Wheel,
        Click,
        Scroll,
        Focus,
        Load,
        Sdk,
        Wait,
        Frames,
        FrameTime
    };
    struct Share {
        Event event;
        double weight;  // how often, against the others
    };
    // The weights add up to 88, so a drag, with 6, is about one event in fifteen. Changing a
    // weight or the order changes what a given seed plays.
    static const std::vector<Share> shares{
        {RandomTouch, 18}, {AimedTouch, 18}, {Stay, 3},   {Drag, 6},     {Place, 2}, {Cancel, 4},
        {Key, 5},          {Wheel, 1},       {Click, 7},  {Scroll, 1},   {Focus, 3}, {Load, 2},
        {Sdk, 8},          {Wait, 3},        {Frames, 4}, {FrameTime, 3}};
    std::vector<double> weights;
    weights.reserve(shares.size());
    for (const Share& share : shares) weights.push_back(share.weight);
    // Gathered anew for every event, because the last command may have moved, removed or loaded
    // objects.
    Targets targets = find_targets(engine);
    switch (shares[pick_weighted(random_, weights)].event) {
        case RandomTouch:
            return touch(random_point(engine));
        case AimedTouch:
            return touch(point_near(targets, engine));
        case Stay:
            return "stay " + std::to_string(pick_finger());
        case Drag:
            return drag(engine, targets);
        case Place:
            // Without a piece to name, the event becomes a drag, so it still gives a valid line.
            if (targets.piece_types.empty()) return drag(engine, targets);
            fingers_down_[0] = false;
            {
                const std::string& type = one_of(random_, targets.piece_types);
                if (chance(0.5)) return "place " + type;
                return "place " + type + " " +
                       at({static_cast<float>(uniform(-1, 1)), static_cast<float>(uniform(-1, 1))});
            }
        case Cancel: {
            int finger = pick_finger();
            // Recorded as up, so the next touch with this finger starts with a down.
            fingers_down_[finger] = false;
            return "cancel " + std::to_string(finger);
        }
        case Key: {
            // The back key half the time; else one that moves or presses the highlight.
            static const std::vector<std::string> keys{"left", "right", "up",   "down",
                                                       "tab",  "space", "enter"};
            return chance(0.5) ? "key back" : "key " + one_of(random_, keys);
        }
        case Wheel:
            return "wheel " + std::to_string(whole(-3, 3));
        case Click:
            // With no button to name, the event turns into an aimed touch.
            if (targets.buttons.empty()) return touch(point_near(targets, engine));
            return "click " + in_quotes(one_of(random_, targets.buttons));
        case Scroll:
            if (targets.scroll_bars.empty()) return "key back";
            {
                const std::string& bar = one_of(random_, targets.scroll_bars);
                // The range goes half a unit past 0 and 1 on both sides, to try values beyond the
                // ends too.
                return "scroll " + in_quotes(bar) + " " + fixed(uniform(-0.5, 1.5), 3);
            }
        case Focus:
            // Mostly a change; now and then the same state again.
            if (chance(0.85)) focused_ = !focused_;
            return focused_ ? "focus on" : "focus off";
        case Load:
            return load(engine);
        case Sdk:
            return sdk_event();
        case Wait:
            return wait(dt);
        case Frames:
            return "frames " + std::to_string(whole(0, 30));
        case FrameTime:
            return frame_time(dt);
    }
    // Every listed event returns inside the switch; this serves only a value that has no case
    // there.
    return "stay";
}

std::string script_line(const ScriptCommand& command) {
    std::string line = command.name;
    for (const std::string& word : command.args) {
        // An empty word, or one with a blank or a #, has to be quoted to be read back as one word:
        // the scene main nemu becomes load "main nemu".
        bool plain = !word.empty() && word.find_first_of(" \t\"#") == std::string::npos;
        line += " " + (plain ? word : in_quotes(word));
    }
    return line;
}

namespace {

void tell_mentions(const std::vector<ScriptCommand>& commands,
                   const std::function<void(const std::string&)>& mentioned) {
    // An empty function means that nobody wants the names.
    if (!mentioned) return;
    for (const std::string& name : names_in_script(commands)) mentioned(name);
}

}  // namespace

MonkeyReport run_monkey(Engine& engine, ScriptRunner& runner,
                        const std::vector<ScriptCommand>& script, Monkey& monkey,
                        std::uint64_t events,
                        const std::function<void(const std::string&)>& mentioned) {
    MonkeyReport report;
    // Runs after each command and also notes how many lines had been run by then, so broken_after
    // points at the last line before the break, or is 0 when the state was broken at the start.
    auto broke = [&] {
        report.broken = check_invariants(engine);
        report.broken_after = report.lines.size();
        return report.broken.has_value();
    };
    if (broke()) return report;  // broken before anything ran
    // Told before the commands run, so that a listener already knows a name when a command removes
    // its object.
    tell_mentions(script, mentioned);
    for (const ScriptCommand& command : script) {
        if (runner.quit_requested()) break;
        report.lines.push_back(script_line(command));
        // run() stands first in the ||, because after one failure the other order would skip every
        // later command.
        report.commands_failed = !runner.run({command}) || report.commands_failed;
        if (broke()) return report;
    }
    for (; report.events < events && !runner.quit_requested(); ++report.events) {
        std::string line = monkey.next_line(engine, runner.dt());
        // The monkey's lines pass the same check as a script file, with the frame time now in
        // force, so that what is written out can be read back.
        ScriptParse parsed = parse_script(line, runner.dt());
        // Kept before it runs, so that the line that breaks something is the last one in the
        // report.
        report.lines.push_back(line);
        if (!parsed.error.empty()) {
            report.broken =
                "the monkey made a line the script check refuses (" + parsed.error + "): " + line;
            report.broken_after = report.lines.size();
            return report;
        }
        // Numbered as in the file --monkey-out writes, after its two lines of heading.
        for (ScriptCommand& command : parsed.commands)
            command.line = static_cast<int>(report.lines.size()) + 2;
        tell_mentions(parsed.commands, mentioned);
        runner.run(parsed.commands);  // a command the scene cannot take is part of the game
        if (broke()) {
            // Returning here skips the loop's own increment, so the breaking event is counted by
            // hand.
            ++report.events;
            return report;
        }
    }
    // Set only when events are left: a quit on the very last event, or with none asked for, needs
    // no new start.
    report.quit = runner.quit_requested() && report.events < events;
    return report;
}

namespace {

/// The options that make a replay start where the run did.
std::string replay_options(const Options& options) {
    // The default of 0 has to match the one in play_monkey, or the replay would name another seed.
    std::string text = "--headless --seed " + std::to_string(options.seed.value_or(0));
    if (options.scene) text += " --scene " + in_quotes(*options.scene);
    if (options.index) text += " --index " + std::to_string(*options.index);
    if (options.scene_file) text += " --scene-file " + in_quotes(*options.scene_file);
    if (options.dt) text += " --dt " + fixed(*options.dt, 6);
    if (options.editor) text += " --editor";
    return text;
}

}  // namespace

std::string monkey_script(const Options& options, const MonkeyReport& report) {
    std::string text =
        "# monkey " + std::to_string(report.events) + " events, seed " +
        std::to_string(options.seed.value_or(0)) + ": " +
        (report.broken
             ? "broke after line " + std::to_string(report.broken_after + 2) + ": " + *report.broken
             : std::string("no invariant broke")) +
        "\n# replay: zibble " + replay_options(options) + " --monkey 0 --script THIS_FILE\n";
    for (const std::string& line : report.lines) text += line + "\n";
    return text;
}

namespace {

void write_monkey_script(const Options& options, const MonkeyReport& report, int& code) {
    if (!options.monkey_out) return;
    std::ofstream out(*options.monkey_out);
    out << monkey_script(options, report);
    // Flushing brings out late write errors, and a file that could not be opened also fails here.
    if (!out.flush()) {
        std::cerr << *options.monkey_out << ": cannot write the monkey's script\n";
        code = 2;
    }
}

/// A class-wide flag's value when the run began; each start of the game puts it back, as a new
/// process would. The flags are plain statics that the trace watches through a const pointer.
struct FlagAtStart {
    bool* flag;
    bool value;
};

std::vector<FlagAtStart> flags_at_start() {
    std::vector<FlagAtStart> flags;
    // The pointer is kept for putting the flag back, and the value is copied now, before any game
    // code runs.
    for (const WatchedFlag& watched : watched_flags())
        flags.push_back({const_cast<bool*>(watched.value), *watched.value});
    return flags;
}

/// One start of the game: the start scene, then the commands and up to `events` events.
/// Returns nullopt when the start scene would not load.
std::optional<MonkeyReport> play_one_start(const Options& options,
                                           const std::vector<ScriptCommand>& commands,
                                           Monkey& monkey, std::uint64_t events, TraceWriter* trace,
                                           std::uint64_t& frames) {
    // The backend outlives the engine, which points to it.
    HeadlessBackend backend;
    Engine engine(engine_config(options, ""));
    engine.set_trace(trace);
    if (std::string e = load_start_scene(engine, options); !e.empty()) {
        std::cerr << e << '\n';
        return std::nullopt;
    }
    Session session(engine, backend);
    ScriptRunner runner(
        engine,
        [&](double dt) {
            session.frame(dt);
            // Called once the session's frame is over, so the trace sees the state that the frame
            // left behind.
            if (trace) trace->after_frame(engine.time(), engine.frame());
        },
        options.dt.value_or(kDefaultFrameTime));
    MonkeyReport report =
        run_monkey(engine, runner, commands, monkey, events, [&](const std::string& name) {
            if (trace) trace->watch(name);
        });
    engine.system<Services>().preferences().save();
    // The engine and its frame count end with this function, so the count is added to the caller's
    // total here.
    frames += engine.frame();
    return report;
}

}  // namespace

// Returns 0 when all went well, 1 when a scene would not load or a script command failed, 2 when
// the script could not be written, and 4 when an invariant broke, whatever else went wrong.
int play_monkey(const Options& options, const ScriptParse& script, TraceWriter* trace) {
    const std::uint64_t seed = options.seed.value_or(0);
    const std::vector<FlagAtStart> flags = flags_at_start();
    // One monkey serves all starts, so its random stream goes on after a restart and does not
    // repeat the same events.
    Monkey monkey(seed);
    std::uint64_t events = 0, frames = 0, starts = 0;
    int code = 0;
    for (std::uint64_t left = options.monkey.value_or(0);;) {
        for (const FlagAtStart& f : flags) *f.flag = f.value;
        std::optional<MonkeyReport> report =
            play_one_start(options, starts == 0 ? script.commands : std::vector<ScriptCommand>{},
                           monkey, left, trace, frames);
        if (!report) return 1;
        ++starts;
        events += report->events;
        // Cannot go below zero, as a start plays at most the number it was given. Of 500 events, a
        // quit after 120 leaves 380 for the next start.
        left -= report->events;
        if (report->commands_failed) code = 1;
        if (report->broken) {
            write_monkey_script(options, *report, code);
            // The event number counts over all starts, the command number only within the current
            // one.
            std::cerr << "monkey: seed " << seed << ", event " << events << ", after command "
                      << report->broken_after << " since start " << starts << ": "
                      << *report->broken << '\n';
            return 4;
        }
        // A start that played no event would start again for ever.
        bool stuck = report->events == 0 && (starts > 1 || script.commands.empty());
        if (!report->quit || left == 0 || stuck) {
            write_monkey_script(options, *report, code);
            break;
        }
    }
    std::cerr << "monkey: seed " << seed << ": " << events << " events, " << frames << " frames, "
              << starts << " start(s), no invariant broke\n";
    return code;
}

}  // namespace zibble
