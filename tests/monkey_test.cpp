// The random monkey and the invariant checks it runs after every event.
#include "app/monkey.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "app/invariants.h"
#include "app/run_modes.h"
#include "app/script_runner.h"
#include "piece_world.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_library.h"

namespace zibble {
namespace {

// NaN needs its own case beside infinity: every ordered comparison with NaN is false, so a check
// built on a range such as x > limit would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Two sound objects, a parent and its child; the parent carries the one Levelmanger.
EngineFacts sound_facts() {
    EngineFacts facts;
    EngineFacts::Object parent;
    parent.id = 1;
    parent.name = "root";
    // The cases below reach into these lists by index: 0 is position and 1 is scale here, while 1
    // is rotation on the child. Reordering them would break a different field from the one the
    // expected message names.
    parent.transforms = {{"position", {1, 2, 0}}, {"scale", {1, 1, 1}}};
    parent.single_types = {"Levelmanger"};
    EngineFacts::Object child;
    child.id = 2;
    child.name = "piece";
    // The parent_listed and parent_removed fields keep their defaults, which must describe a
    // listed, living parent, since the unchanged facts have to pass.
    child.has_parent = true;
    child.transforms = {{"position", {3, 4, 0}}, {"rotation", {0, 0, 90}}};
    child.single_types = {"backandroidbutton"};
    facts.objects = {parent, child};
    EngineFacts::Reference press;
    press.what = "the widget holding the first touch";
    // The reference has to be filled for the removed-target case to count as a fault; an empty one
    // passes whatever target_alive says.
    press.empty = false;
    facts.references = {press};
    return facts;
}

// Every case changes one thing in an otherwise sound set of facts and looks for its message in
// what check_facts returns. The sound set is checked first, so a fault found later can only come
// from the case's own change.
TEST(InvariantChecks, EachBrokenInvariantIsCaughtAndNamed) {
    ASSERT_EQ(check_facts(sound_facts()), std::nullopt);
    struct Case {
        const char* broken;
        std::function<void(EngineFacts&)> breaks;
        // Part of the expected text, not all of it, so a case may leave out the object's name or
        // the list of holders.
        const char* message;
    };
    // The counting cases add a second holder. "piece" gains a Levelmanger beside the one on
    // "root", so the count is 2 and both holders are named in object order.
    const Case cases[] = {
        {"a NaN position", [](EngineFacts& f) { f.objects[1].transforms[0].value.x = kNaN; },
         "\"piece\" (id 2) has a position that is not finite"},
        {"an infinite rotation",
         [](EngineFacts& f) { f.objects[1].transforms[1].value.z = -kInfinity; },
         "has a rotation that is not finite"},
        {"an infinite scale",
         [](EngineFacts& f) { f.objects[0].transforms[1].value.y = kInfinity; },
         "\"root\" (id 1) has a scale that is not finite"},
        {"a removed object still listed", [](EngineFacts& f) { f.objects[0].removed = true; },
         "\"root\" (id 1) is removed but still listed"},
        {"a parent gone from the objects",
         [](EngineFacts& f) { f.objects[1].parent_listed = false; },
         "\"piece\" (id 2) has a parent that is no longer among the objects"},
        {"a removed parent", [](EngineFacts& f) { f.objects[1].parent_removed = true; },
         "\"piece\" (id 2) has a removed parent"},
        {"a reference to a removed object",
         [](EngineFacts& f) { f.references[0].target_alive = false; },
         "the widget holding the first touch points at a removed object and is not empty"},
        {"a routine on a removed object", [](EngineFacts& f) { f.routines_on_removed_objects = 2; },
         "2 routine(s) still running on a removed object"},
        {"two level managers",
         [](EngineFacts& f) { f.objects[1].single_types.push_back("Levelmanger"); },
         "2 Levelmanger alive, on \"root\" (id 1) and \"piece\" (id 2)"},
        {"two back key handlers",
         [](EngineFacts& f) { f.objects[0].single_types.push_back("backandroidbutton"); },
         "2 backandroidbutton alive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        // Built anew for each case, so one case's damage can't reach the next.
        EngineFacts facts = sound_facts();
        c.breaks(facts);
        std::optional<std::string> problem = check_facts(facts);
        // Stops the test before the empty optional would be read below; the remaining cases are
        // then not run.
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.message), std::string::npos) << *problem;
    }
}

TEST(InvariantChecks, EmptyReferencesAndFiniteTransformsPass) {
    EngineFacts facts = sound_facts();
    facts.references[0].empty = true;
    facts.references[0].target_alive = false;  // an empty reference points nowhere
    // Large but finite: 1e30 fits a float, yet its square, 1e60, doesn't. A check that went
    // through the vector's length would wrongly report this position.
    facts.objects[0].transforms[0].value = {-1e30f, 1e30f, 0};
    EXPECT_EQ(check_facts(facts), std::nullopt);
}

/// Starts a routine from its removal hook, which leaves a routine on a removed object.
class RoutineAtRemoval : public Component {
  public:
    void on_destroy() override { start_routine(linger()); }

  private:
    // The wait suspends the routine, so it is still unfinished when the invariants are checked. A
    // body that ran straight to its end would leave nothing to count.
    Routine linger() { co_await seconds(1); }
};

// Builds a component from its registered name. The ASSERT returns from this helper only, so with
// an unknown name nothing is attached and the caller carries on with the test marked failed.
void add_component(SceneObject& object, const char* type) {
    const ComponentType* found = component_registry().find(type);
    ASSERT_NE(found, nullptr) << type;
    object.attach(found->make());
}

// Breaks a real engine through its own calls, then checks it twice: right after the break, and
// again one frame later to see whether the fault lasts.
TEST(InvariantChecks, ReadOffARealEngine) {
    struct Case {
        const char* broken;
        std::function<void(Engine&)> breaks;
        const char* message;
        bool mended_by_a_frame;  // the engine's own rules put it right in the next frame
    };
    // Ids count from 1 in each fresh engine, so the first object created is id 1. In the infinite
    // scale case the message must name the parent, where the bad value was set, and not the child
    // below it.
    const Case cases[] = {
        {"a NaN local position",
         [](Engine& e) {
             e.create_object("lost").set_local_position({kNaN, 0, 0});
         },
         "\"lost\" (id 1) has a local position that is not finite", false},
        {"a child under an infinite scale",
         [](Engine& e) {
             SceneObject& parent = e.create_object("parent");
             e.create_object("child", &parent);
             parent.set_local_scale({kInfinity, 1, 1});
         },
         "\"parent\" (id 1) has a local scale that is not finite", false},
        {"a second level manager, before its first frame",
         [](Engine& e) {
             add_component(e.create_object("first"), "Levelmanger");
             add_component(e.create_object("second"), "Levelmanger");
         },
         "2 Levelmanger alive", true},
        {"a second back key handler, before its first frame",
         [](Engine& e) {
             add_component(e.create_object("first"), "backandroidbutton");
             add_component(e.create_object("second"), "backandroidbutton");
         },
         "2 backandroidbutton alive", true},
        {"a routine started by a removal hook",
         [](Engine& e) {
             SceneObject& doomed = e.create_object("doomed");
             doomed.add<RoutineAtRemoval>();
             e.destroy(&doomed);
             // This frame belongs to the break: the routine is expected to be counted after it,
             // and to be gone after the further frame at the end of the loop.
             e.run_frame(Engine::kDefaultFrameTime);
         },
         "1 routine(s) still running on a removed object", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        Engine engine;
        // An engine without any scene must pass, or the fault found below might not be the case's
        // own.
        ASSERT_EQ(check_invariants(engine), std::nullopt);
        c.breaks(engine);
        std::optional<std::string> problem = check_invariants(engine);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.message), std::string::npos) << *problem;
        engine.run_frame(Engine::kDefaultFrameTime);
        // Works both ways: a fault marked as mended must be gone, and one that isn't marked, such
        // as a NaN position, must still be reported.
        EXPECT_EQ(check_invariants(engine).has_value(), !c.mended_by_a_frame);
    }
}

/// An engine on the shipped scenes, started at a build index, with a runner on its own clock.
struct MonkeyWorld {
    // Declared before the runner because members are built in declaration order and the runner is
    // built from the engine. The fixed engine seed leaves the start index and the monkey's seed as
    // the only differences between runs.
    Engine engine{[] {
        EngineConfig config;
        config.seed = 3;
        return config;
    }()};
    // The callback captures this, so a copied or moved world would go on stepping the old one's
    // engine; keep each world where it was built.
    ScriptRunner runner{engine, [this](double dt) { engine.run_frame(dt); },
                        Engine::kDefaultFrameTime};

    explicit MonkeyWorld(int index) {
        Options options;
        options.index = index;
        // EXPECT is used because ASSERT can't return out of a constructor. A failed load marks the
        // test as failed but the run still goes on.
        EXPECT_EQ(load_start_scene(engine, options), "");
    }
};

// Each call has its own world and monkey, so nothing carries over between runs. The empty command
// list leaves all the events to the monkey.
MonkeyReport monkey_run(int index, std::uint64_t seed, std::uint64_t events) {
    MonkeyWorld world(index);
    Monkey monkey(seed);
    return run_monkey(world.engine, world.runner, {}, monkey, events);
}

TEST(MonkeyRun, TheSameSeedPlaysTheSameEventsAnotherSeedOthers) {
    MonkeyReport first = monkey_run(1, 42, 400);
    MonkeyReport again = monkey_run(1, 42, 400);
    MonkeyReport other = monkey_run(1, 43, 400);
    ASSERT_EQ(first.broken, std::nullopt);
    // One script line per event, so an unbroken run of 400 events gives exactly 400 lines.
    ASSERT_EQ(first.lines.size(), 400u);
    EXPECT_EQ(first.lines, again.lines);
    EXPECT_NE(first.lines, other.lines);
    // Each line is a command the script check takes.
    std::string text;
    for (const std::string& line : first.lines) text += line + "\n";
    EXPECT_EQ(parse_script(text).error, "");
}

TEST(MonkeyRun, AShortRunOverEverySceneBreaksNothing) {
    // This engine only reads the list of scenes; the runs below each make their own.
    Engine list_reader;
    ASSERT_EQ(list_reader.system<SceneLibrary>().read_list(
                  list_reader.system<AssetStore>().full_path("scenes/scenes.json")),
              "");
    const std::vector<std::string> names = list_reader.system<SceneLibrary>().names();
    ASSERT_FALSE(names.empty());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // A name's position in the list serves as the start index, and also shifts the seed: scene
        // 0 runs with 1000, scene 2 with 1002.
        MonkeyReport report = monkey_run(static_cast<int>(i), 1000 + i, 150);
        // The streamed message is evaluated only when the expectation fails, which is just when
        // broken holds a text to read.
        EXPECT_EQ(report.broken, std::nullopt) << *report.broken;
        EXPECT_GT(report.events, 0u);
    }
}

/// Sets its object's scale to NaN once three fingers are down at once: a fault only a chord
/// finds. It survives scene loads, so the monkey cannot load it away.
class BreaksOnAChord : public Component {
  public:
    void on_create() override { engine().keep_across_scene_loads(object()); }
    void update() override {
        // Nothing here sets the scale back, so the fault stays after the fingers lift and doesn't
        // depend on when the check looks.
        if (engine().input().touch_count() >= 3) object().set_local_scale({kNaN, 1, 1});
    }
};

// Lets the monkey run until the planted fault shows, turns the report into a script, parses it and
// plays it in a second world. Both must break with the same text after the same line.
TEST(MonkeyRun, ABrokenRunsScriptReplaysToTheSameFault) {
    constexpr int kStart = 3;
    constexpr std::uint64_t kSeed = 9;
    MonkeyReport broken;
    {
        MonkeyWorld world(kStart);
        world.engine.create_object("chord fault").add<BreaksOnAChord>();
        Monkey monkey(kSeed);
        broken = run_monkey(world.engine, world.runner, {}, monkey, 20000);
    }
    ASSERT_TRUE(broken.broken);
    EXPECT_NE(broken.broken->find("\"chord fault\""), std::string::npos) << *broken.broken;
    EXPECT_NE(broken.broken->find("scale that is not finite"), std::string::npos);
    EXPECT_GT(broken.events, 1u);  // not at once: the monkey had to build the chord
    // The run ends at the line that broke it, so no later lines follow in the script.
    EXPECT_EQ(broken.broken_after, broken.lines.size());

    Options options;
    options.index = kStart;
    options.seed = kSeed;
    ScriptParse replay = parse_script(monkey_script(options, broken));
    ASSERT_EQ(replay.error, "");
    // Whatever else the script text holds, such as its note on the start options, must not parse
    // as a command.
    ASSERT_EQ(replay.commands.size(), broken.lines.size());
    MonkeyWorld world(kStart);
    // Added after the scene load, as in the first world, so that the object gets the same id. The
    // id is part of the fault text compared below.
    world.engine.create_object("chord fault").add<BreaksOnAChord>();
    Monkey unused(kSeed);
    // Zero events keeps the monkey out of it: only the parsed commands drive this run.
    MonkeyReport replayed = run_monkey(world.engine, world.runner, replay.commands, unused, 0);
    EXPECT_EQ(replayed.broken, broken.broken);
    EXPECT_EQ(replayed.broken_after, broken.broken_after);
    EXPECT_EQ(replayed.events, 0u);
}

// The quoted words hold a space and a '#', so "no #fill" must come back as one argument, neither
// split nor cut off as a comment.
TEST(MonkeyRun, ScriptLinesKeepTheirWordsThroughTheCheck) {
    ScriptParse parsed =
        parse_script("click \"quit button\"\nvideo error \"no #fill\"\nwait 2.5\n");
    ASSERT_EQ(parsed.error, "");
    std::string again;
    for (const ScriptCommand& c : parsed.commands) again += script_line(c) + "\n";
    ScriptParse reparsed = parse_script(again);
    ASSERT_EQ(reparsed.error, "");
    ASSERT_EQ(reparsed.commands.size(), parsed.commands.size());
    // Parsed arguments are compared, not text, so script_line is free to quote or space a line
    // differently from the input.
    for (size_t i = 0; i < parsed.commands.size(); ++i)
        EXPECT_EQ(reparsed.commands[i].args, parsed.commands[i].args) << again;
}

TEST(MonkeyOptions, NeedTheirCompanions) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {{"--headless", "--monkey", "10", "--seed", "1", "--monkey-out", "f"}, ""},
        {{"--headless", "--monkey", "10"}, "--monkey needs --headless and --seed"},
        {{"--monkey", "10", "--seed", "1"}, "--monkey needs --headless and --seed"},
        {{"--headless", "--monkey", "10", "--seed", "1", "--autoplay", "2"},
         "--monkey takes no --autoplay or --run"},
        {{"--headless", "--monkey-out", "f"}, "--monkey-out needs --monkey"},
        {{"--headless", "--monkey", "-1", "--seed", "1"}, "--monkey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        std::optional<Options> options = parse_options(c.args, error);
        // This line alone tests the accepted case: its expected error is empty, and an empty
        // string is found in any text, so the next check can't fail for it.
        EXPECT_EQ(options.has_value(), std::string(c.error).empty());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_NE(help().find("--monkey-out"), std::string::npos);
}

/// Runs the game binary; returns its exit code.
int run_game(const std::string& arguments) {
    // The arguments go to the shell as they are, so callers put their own quotes around paths.
    const std::string command =
        std::string("'") + ZIBBLE_BINARY + "' " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. The -1 for an abnormal end can't be
    // mistaken for a real code, which lies between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened reads as an empty string, not as an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The trace's lines but for `destroy`, which a script reports for the names it mentions
/// anywhere while the monkey's run learns them as it goes.
std::vector<std::string> without_destroys(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"ev\":\"destroy\"") == std::string::npos) lines.push_back(line);
    return lines;
}

/// The trace of the run's last start: a monkey that quits the game starts it again, and its
/// script holds the lines of the last start only.
std::string last_start(const std::string& trace) {
    const std::string quit = "\"ev\":\"quit\"";
    // Searches from the end, since a run may quit more than once. For a trace of A, quit, B the
    // result is B; without a quit it is the whole trace, and with nothing after the quit it is
    // empty.
    size_t at = trace.rfind(quit);
    if (at == std::string::npos) return trace;
    size_t next_line = trace.find('\n', at);
    return next_line == std::string::npos ? std::string() : trace.substr(next_line + 1);
}

TEST(MonkeyBinary, RepeatsFromTheSeedAndItsScriptReplaysTheRun) {
    // A folder of this run's own: another run of the suite may be going on beside it.
    const piece_testing::ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // Shared by the monkey runs and the replay, because a script gives the same run only from the
    // same seed and scene.
    const std::string start = " --headless --seed 11 --index 2";
    for (const char* name : {"a", "b"})
        ASSERT_EQ(run_game(start + " --monkey 600 --trace '" + (dir / name).string() +
                           ".jsonl' --monkey-out '" + (dir / name).string() + ".script'"),
                  0);
    const std::string trace = read_file(dir / "a.jsonl");
    // Shows that the run did something, so the comparisons below aren't made between empty traces.
    EXPECT_NE(trace.find("\"ev\":\"click\""), std::string::npos);
    EXPECT_EQ(trace, read_file(dir / "b.jsonl"));
    EXPECT_EQ(read_file(dir / "a.script"), read_file(dir / "b.script"));

    ASSERT_EQ(run_game(start + " --script '" + (dir / "a.script").string() + "' --trace '" +
                       (dir / "replay.jsonl").string() + "'"),
              0);
    EXPECT_EQ(without_destroys(read_file(dir / "replay.jsonl")),
              without_destroys(last_start(trace)));
}

TEST(MonkeyBinary, ABrokenInvariantExitsFourAndItsScriptReplaysToIt) {
    const piece_testing::ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // Each scale is in range; their product is not.
    std::ofstream(dir / "huge.json") << R"({"objects": [
        {"name": "Main Camera", "components": [{"type": "Camera", "size": 10}]},
        {"name": "huge", "scale": [3e38, 1, 1], "children": [{"name": "huger", "scale": [3e38, 1, 1]}]}
    ]})";
    // The stream above was a temporary, closed at the end of its statement, so the scene is fully
    // written before the game reads it.
    const std::string start =
        " --headless --seed 4 --scene-file '" + (dir / "huge.json").string() + "'";
    const std::string script = (dir / "broken.script").string();
    ASSERT_EQ(run_game(start + " --monkey 50 --monkey-out '" + script + "'"), 4);
    const std::string text = read_file(script);
    // Ids follow the order in the scene file: the camera is 1, "huge" 2, "huger" 3. The child's
    // own 3e38 is finite, but under its parent it becomes 9e76, past the float limit of about
    // 3.4e38, so the message says scale and not local scale.
    EXPECT_NE(text.find("broke after line 2: \"huger\" (id 3) has a scale that is not finite"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("--seed 4 --scene-file"), std::string::npos) << text;
    // A count of 0 still turns the invariant checks on while adding no random events, so exit code
    // 4 comes from the script's lines alone.
    EXPECT_EQ(run_game(start + " --monkey 0 --script '" + script + "'"), 4);
}

}  // namespace
}  // namespace zibble
