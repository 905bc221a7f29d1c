// Play without a pointer: Tab and the arrows move the highlight, Space and Enter choose, and
// switch play steps the highlight by itself so that one key does everything. Every game here
// is the shipped one, driven by script lines on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/monkey.h"
#include "app/options.h"
#include "app/run_modes.h"
#include "app/script_runner.h"
#include "level_world.h"
#include "pieces/letter_piece.h"
#include "platform/media/graphics.h"
#include "platform/media/key_highlight.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::ScratchDir;
using piece_testing::TraceLog;

/// The shipped game from a start scene, played by script lines, with its trace.
class KeyGame {
  public:
    // The lock flags are static and shared by all games, so they are cleared before the scene
    // loads. The trace is attached before loading too, so that it also gets what loading reports.
    // A constructor cannot use ASSERT, so the error is kept in start_error for the test to check;
    // it is empty on success.
    explicit KeyGame(const std::string& scene, std::optional<double> switch_step = {}) {
        piece_testing::clear_lock_flags();
        engine.set_trace(&trace);
        Options options;
        options.scene = scene;
        options.switch_step = switch_step;
        start_error = load_start_scene(engine, options);
    }
    // Members are destroyed in reverse order, so the trace goes before the engine. Detaching it
    // here keeps the engine from holding a pointer to a dead trace while it is torn down.
    ~KeyGame() { engine.set_trace(nullptr); }
    // The engine points at this object's trace and the runner's lambda holds this, so a copy would
    // still refer to the original.
    KeyGame(const KeyGame&) = delete;
    KeyGame& operator=(const KeyGame&) = delete;

    // A parse error fails the test but does not stop it, and whatever was parsed still runs. The
    // result tells only whether the run went through, so callers wrap it in ASSERT_TRUE where the
    // rest depends on it.
    bool play(const std::string& lines) {
        ScriptParse script = parse_script(lines);
        EXPECT_EQ(script.error, "") << lines;
        return runner.run(script.commands);
    }
    /// The name of what the ring is around; "" for nothing.
    std::string chosen() const {
        const SceneObject* object = engine.system<KeyHighlight>().chosen();
        return object ? object->name() : "";
    }
    /// Presses `key` until the ring is around `name`; false after `most` presses.
    bool press_until(const std::string& key, const std::string& name, int most = 60) {
        // The name is checked before each press, so no key is sent when the ring is already there.
        // It is checked once more at the end, because the last allowed press may be the one that
        // arrives.
        for (int i = 0; i < most && chosen() != name; ++i) play("key " + key + "\n");
        return chosen() == name;
    }
    /// The first piece that can still be carried, or null.
    LetterPiece* loose_piece() const {
        // The walk cannot be stopped early, so the test on found keeps the first match while the
        // rest go by.
        LetterPiece* found = nullptr;
        engine.for_each_component(ComponentFilter::Started, [&](Component& c) {
            auto* piece = dynamic_cast<LetterPiece*>(&c);
            if (!found && piece && piece->can_carry()) found = piece;
        });
        return found;
    }
    // Lists the names of flags set to true, in trace order and with repeats kept. Pass a trace
    // mark as from to leave out earlier ones.
    std::vector<std::string> flags_set(size_t from = 0) const {
        std::vector<std::string> out;
        for (const Event& e : trace.of("flag", from))
            if (e.fields["value"] == true) out.push_back(e.fields["name"]);
        return out;
    }
    bool prompt_shown() const { return engine.find_active("exit prompt") != nullptr; }

    /// Seeded, so that a menu's random choice of level is the same in two games.
    Engine engine{level_testing::seeded(5)};
    TraceLog trace;
    std::string start_error;
    // Every frame a script line asks for goes through this lambda: the engine runs it, then the
    // trace looks at the finished frame. Swapping the two would leave the trace one frame behind.
    ScriptRunner runner{engine,
                        [this](double dt) {
                            engine.run_frame(dt);
                            trace.after_frame(engine);
                        },
                        Engine::kDefaultFrameTime};
};

// The search starts at the object itself, so the root counts as under itself. A null object gives
// false, which makes "no ring at all" fail the checks that use this.
bool under(const SceneObject* object, const std::string& root) {
    for (; object; object = object->parent())
        if (object->name() == root) return true;
    return false;
}

TEST(KeyPlay, TheFirstLevelIsWonWithTabAndEnterOnly) {
    KeyGame game("levelone");
    ASSERT_EQ(game.start_error, "");
    ASSERT_TRUE(game.play("frames 1\n"));
    EXPECT_FALSE(game.engine.system<KeyHighlight>().shown()) << "no ring before a key is used";
    // Rounds that only wait count as well, since continue still runs the increment. Eight rounds
    // leave room for the level's four pieces and four waits of half a second. The bound keeps a
    // piece that never gets placed from looping for ever.
    for (int placed = 0; game.engine.active_scene_name() == "levelone" && placed < 8; ++placed) {
        LetterPiece* piece = game.loose_piece();
        // There can be moments when no piece may be carried. Time then has to pass before the next
        // one is ready.
        if (!piece) {
            game.play("wait 0.5\n");
            continue;
        }
        const std::string name = piece->object().name();
        const std::string outline = piece->carry_spot()->name();
        SCOPED_TRACE(name);
        ASSERT_TRUE(game.press_until("tab", name));
        // The first Enter picks the piece up and the second, further down, sets it on the chosen
        // outline. In between, carried() names the piece.
        ASSERT_TRUE(game.play("key enter\n"));
        EXPECT_EQ(game.engine.system<KeyHighlight>().carried(), piece);
        ASSERT_TRUE(game.press_until("tab", outline)) << "the outlines take the ring";
        ASSERT_TRUE(game.play("key enter\nwait 0.5\n"));
        EXPECT_FALSE(piece->can_carry()) << "placed";
    }
    // The level changes by itself some time after the last piece, so the clock has to run on
    // before the scene is checked.
    ASSERT_TRUE(game.play("wait 6\n"));
    // The whole trace is counted: one flag for each of the four pieces and none set twice.
    EXPECT_EQ(game.flags_set().size(), 4u);
    EXPECT_EQ(game.engine.active_scene_name(), "leveltwo") << "the win ran to its end";
}

// The same wrong drop is made once with keys and once with a finger, and both go through the same
// checks afterwards: one "notmatch" sound, no flag, and the piece loose at its old place.
TEST(KeyPlay, AKeyDropAndAFingerDropOnTheWrongOutlineBothSpringBack) {
    struct Case {
        const char* what;
        bool keys;  // else a finger drags it there
    };
    const Case cases[] = {{"keys", true}, {"a finger", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four loose pieces at once, so that a wrong outline is on offer.
        KeyGame game("piece playground");
        ASSERT_EQ(game.start_error, "");
        ASSERT_TRUE(game.play("frames 1\n"));
        LetterPiece* piece = game.loose_piece();
        ASSERT_NE(piece, nullptr);
        SceneObject* other = nullptr;
        game.engine.for_each_component(ComponentFilter::Started, [&](Component& component) {
            auto* p = dynamic_cast<LetterPiece*>(&component);
            // Comparing the outlines as well as the pieces rules out a second piece that belongs
            // on the same outline, where the drop would not be wrong. The last match wins; any
            // will do.
            if (p && p != piece && p->carry_spot() != piece->carry_spot()) other = p->carry_spot();
        });
        ASSERT_NE(other, nullptr);
        const Vec2 home = piece->object().position().xy();
        // Set before the piece is touched, so that the counts below cover the wrong drop and, with
        // keys, the right one after it.
        const size_t before = game.trace.mark();
        if (c.keys) {
            ASSERT_TRUE(game.press_until("tab", piece->object().name()));
            ASSERT_TRUE(game.play("key space\n"));
            // Only 8 presses are allowed, so the wrong outline has to be among the few things the
            // ring visits during a carry.
            ASSERT_TRUE(game.press_until("tab", other->name(), 8));
            // If the script line fails, the value becomes 1e9 and the check fails too, so a failed
            // run cannot pass for a piece in place.
            EXPECT_NEAR(game.play("frames 3\n") ? piece->object().position().x : 1e9,
                        other->position().x, 1e-3)
                << "the piece goes along with the ring";
            // The wait gives the piece time to travel back, because its position is compared with
            // the start below.
            ASSERT_TRUE(game.play("key space\nwait 1.5\n"));
        } else {
            const Vec2 to = other->position().xy();
            ASSERT_TRUE(game.play("drag " + std::to_string(home.x) + " " + std::to_string(home.y) +
                                  " " + std::to_string(to.x) + " " + std::to_string(to.y) +
                                  " 10\nwait 1.5\n"));
        }
        EXPECT_EQ(game.trace.sounds("notmatch", before).size(), 1u);
        EXPECT_EQ(game.flags_set(before), std::vector<std::string>{});
        EXPECT_TRUE(piece->can_carry());
        EXPECT_NEAR(piece->object().position().x, home.x, 1e-3) << "back where it started";
        EXPECT_NEAR(piece->object().position().y, home.y, 1e-3);
        // And its own outline takes it, as a drag there does.
        if (c.keys) {
            // The ring need not be on the piece after the failed drop, so it is looked for again.
            // This also shows that a piece that sprang back can be picked up a second time.
            ASSERT_TRUE(game.press_until("tab", piece->object().name()));
            ASSERT_TRUE(game.play("key enter\n"));
            ASSERT_TRUE(game.press_until("tab", piece->carry_spot()->name(), 8));
            ASSERT_TRUE(game.play("key enter\nwait 0.5\n"));
            EXPECT_FALSE(piece->can_carry());
            // Still counted from before the wrong drop: exactly one flag for both drops together,
            // so the wrong one added none.
            EXPECT_EQ(game.flags_set(before).size(), 1u);
        }
    }
}

TEST(KeyPlay, TheMenuPagesFollowTheArrowsAndEnterOpensThePageShown) {
    struct Case {
        const char* what;
        const char* keys;  // lines before the enter
        // Counted from 0 in the order of the parent's children; -1 skips the page checks. One
        // right gives page 1, so the first arrow already moves on from page 0. Seven rights stop
        // at 6, the last of seven pages. One right and a wheel turn of -2 give 1 + 2 = 3.
        int page;          // of the category menu's seven
    };
    const Case cases[] = {
        {"the first page", "key tab\n", -1},  // Tab starts the ring on the first thing in order
        {"one right", "key right\n", 1},
        {"two right", "key right\nkey right\n", 2},
        {"past the last page stays on it",
         "key right\nkey right\nkey right\nkey right\nkey right\nkey right\nkey right\n", 6},
        {"right then left", "key right\nkey right\nkey right\nkey left\n", 2},
        {"left at the first page stays", "key left\nkey left\n", 0},
        {"the wheel takes the ring along", "key right\nwheel -2\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string keys = c.keys;
        KeyGame game("scroller main menu");
        ASSERT_EQ(game.start_error, "");
        // The pages need time to slide into place. Without the wait the centre check below would
        // measure a page still moving.
        ASSERT_TRUE(game.play("frames 1\n" + keys + "wait 3\n"));
        const std::string chosen = game.chosen();
        ASSERT_NE(chosen, "");
        SceneObject* shown = game.engine.find_active(chosen);
        if (c.page >= 0) {
            ASSERT_NE(shown->parent(), nullptr) << chosen << " is no page";
            // The pages are found as the siblings of the chosen object, so their order under the
            // parent decides which number each one has.
            const std::vector<SceneObject*>& pages = shown->parent()->children();
            ASSERT_EQ(pages.size(), 7u);
            EXPECT_EQ(shown, pages[static_cast<size_t>(c.page)]);
            // The ring alone could be right while the view stayed behind; this checks that the
            // page was scrolled to as well.
            EXPECT_NEAR(shown->get<Button>()->center_px().x, 960, 2) << "in the middle";
        }
        // Enter does what a click on it does.
        KeyGame clicked("scroller main menu");
        // A second game clicks the same object with the pointer and serves as the expected result.
        // Both engines have the same seed, so a page that picks a level at random picks the same
        // one in both.
        ASSERT_TRUE(clicked.play("frames 1\nclick \"" + chosen + "\"\nframes 2\n"));
        ASSERT_TRUE(game.play("key enter\nframes 2\n"));
        // The last click in the trace must be the one made by Enter, reported under the name of
        // the object the ring was on.
        EXPECT_EQ(game.trace.of("click").back().fields["obj"], chosen);
        EXPECT_EQ(game.engine.active_scene_name(), clicked.engine.active_scene_name());
    }
}

TEST(KeyPlay, TheExitPromptKeepsTheKeysAndEnterAnswersIt) {
    struct Case {
        const char* what;
        const char* keys;  // after the back key, before the enter
    };
    const Case cases[] = {
        {"at once", ""},
        {"one tab on", "key tab\n"},
        {"one right", "key right\n"},
        {"round the prompt and back", "key tab\nkey tab\nkey tab\nkey up\n"},
        {"arrows up and down", "key down\nkey down\nkey down\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyGame game("levelone");
        ASSERT_EQ(game.start_error, "");
        // The ring is put on the level first, so the prompt has to take it over and not merely be
        // the first place it appears.
        ASSERT_TRUE(game.play("frames 1\nkey tab\n"));
        ASSERT_NE(game.engine.system<KeyHighlight>().chosen(), nullptr)
            << "the ring is on the level";
        ASSERT_TRUE(game.play("key back\nframes 1\n"));
        ASSERT_TRUE(game.prompt_shown());
        EXPECT_TRUE(under(game.engine.system<KeyHighlight>().chosen(), "exit prompt"))
            << "the ring moves into the prompt: " << game.chosen();
        // The commands run one by one, so a ring that left the prompt and came back would still be
        // caught. The "at once" case has no commands and skips the loop.
        for (const ScriptCommand& command : parse_script(c.keys).commands) {
            ASSERT_TRUE(game.runner.run({command}));
            EXPECT_TRUE(under(game.engine.system<KeyHighlight>().chosen(), "exit prompt"))
                << "it never leaves the prompt: " << game.chosen();
            EXPECT_EQ(game.engine.system<KeyHighlight>().carried(), nullptr);
        }
        // Where the ring ends up depends on the keys of the case, so either button is accepted
        // here. The expected scene then follows from it: "yes button" leads to "main nemu", "no
        // button" stays in "levelone".
        const std::string answer = game.chosen();
        ASSERT_TRUE(answer == "yes button" || answer == "no button") << answer;
        ASSERT_TRUE(game.play("key enter\nwait 1\n"));
        EXPECT_FALSE(game.prompt_shown());
        EXPECT_EQ(game.engine.active_scene_name(),
                  answer == "yes button" ? "main nemu" : "levelone");
        EXPECT_EQ(game.flags_set(), std::vector<std::string>{}) << "no piece moved under it";
    }
}

TEST(KeyPlay, TheBoardSaysTheLetterTheRingIsOnInReadingOrder) {
    KeyGame game("voiceletter");
    ASSERT_EQ(game.start_error, "");
    ASSERT_TRUE(game.play("frames 1\n"));
    // Tab visits every letter once, A to Z, whatever else the board holds.
    std::string letters;
    // Forty presses are more than the 26 letters, which leaves room for other things the ring
    // visits on the way.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(game.play("key tab\n"));
        const std::string name = game.chosen();
        // A letter button's name has 8 characters, one letter and the 7 of " button", so longer
        // names are passed over. A letter is added on its first visit only, and the string
        // therefore holds the order of first visits.
        if (name.size() == 8 && name.ends_with(" button") && letters.find(name[0]) == letters.npos)
            letters += name[0];
    }
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const char* letter : {"A", "M", "Z"}) {
        SCOPED_TRACE(letter);
        const std::string button = std::string(letter) + " button";
        ASSERT_TRUE(game.press_until("tab", button));
        // Marked after the ring has arrived, so only what Space starts is counted.
        const size_t before = game.trace.mark();
        ASSERT_TRUE(game.play("key space\nframes 1\n"));
        std::vector<Event> plays = game.trace.of("play", before);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].fields["obj"], button);
    }
}

TEST(KeyPlay, SwitchPlayWinsTheFirstLevelWithOneKey) {
    constexpr double kStep = 1.5;
    KeyGame game("levelone", kStep);
    ASSERT_EQ(game.start_error, "");
    ASSERT_TRUE(game.play("frames 1\n"));
    EXPECT_TRUE(game.engine.system<KeyHighlight>().shown())
        << "switch play shows the ring from the start";
    // The ring steps by itself, once a step, on the manual clock.
    std::vector<double> moved_at;
    std::string last = game.chosen();
    // Runs single frames until the ring has moved four times, noting the engine's time at each
    // move. The limit of 30 on that time ends the test if the ring never moves.
    while (moved_at.size() < 4) {
        ASSERT_TRUE(game.play("frames 1\n"));
        if (game.chosen() != last) moved_at.push_back(game.engine.time());
        last = game.chosen();
        ASSERT_LT(game.engine.time(), 30);
    }
    // Only the gaps between neighbouring moves are judged, not the time of the first. A move can
    // fall only on a frame, so a gap may be off by one frame time; the 1e-9 allows for rounding.
    for (size_t i = 1; i < moved_at.size(); ++i)
        EXPECT_NEAR(moved_at[i] - moved_at[i - 1], kStep, Engine::kDefaultFrameTime + 1e-9);
    // Enter when the ring is where the child wants it, and only Enter.
    auto enter_on = [&](const std::string& name) {
        // Only time passes here, and no key moves the ring. After at most 3600 frames the search
        // gives up.
        for (int frames = 0; frames < 60 * 60 && game.chosen() != name; ++frames)
            game.play("frames 1\n");
        // Enter is pressed only if the ring really is on the name, because && stops before play()
        // otherwise.
        return game.chosen() == name && game.play("key enter\n");
    };
    // Waiting rounds count here as well, as in the Tab test.
    for (int placed = 0; game.engine.active_scene_name() == "levelone" && placed < 8; ++placed) {
        LetterPiece* piece = game.loose_piece();
        if (!piece) {
            game.play("wait 0.5\n");
            continue;
        }
        SCOPED_TRACE(piece->object().name());
        // This Enter picks the piece up. The ring then steps over the outlines by itself until the
        // next Enter sets it down.
        ASSERT_TRUE(enter_on(piece->object().name()));
        ASSERT_TRUE(enter_on(piece->carry_spot()->name()));
        ASSERT_TRUE(game.play("wait 0.5\n"));
        EXPECT_FALSE(piece->can_carry());
    }
    ASSERT_TRUE(game.play("wait 6\n"));
    EXPECT_EQ(game.flags_set().size(), 4u);
    EXPECT_EQ(game.engine.active_scene_name(), "leveltwo");
    // The engine must not report a longer idle time than one step, or a window that sleeps for
    // that long would miss the ring's next move.
    EXPECT_LE(game.engine.idle_for(), kStep) << "a sleeping window still wakes for the next step";
}

TEST(KeyPlay, TheRingIsDrawnOnlyOnceAKeyIsUsedAroundWhatItChose) {
    KeyGame game("levelone");
    ASSERT_EQ(game.start_error, "");
    ASSERT_TRUE(game.play("frames 1\n"));
    LetterPiece* piece = game.loose_piece();
    ASSERT_NE(piece, nullptr);
    const Vec2 at = game.engine.camera().world_to_screen(piece->object().position().xy());
    // The drawing before any key is the standard for both later ones: after the tap it must be
    // equal, and with the ring it must have more items.
    DrawList plain;
    collect_drawing(game.engine, plain);
    // A tap and the back key leave the drawing as it was.
    ASSERT_TRUE(game.play("down 9 9\nup 9 9\nkey back\nframes 1\nkey back\n"));
    ASSERT_TRUE(game.prompt_shown());
    // The prompt has to be closed again before drawing, or its own items would make the comparison
    // fail.
    ASSERT_TRUE(game.play("click \"no button\"\nframes 2\n"));
    DrawList tapped;
    collect_drawing(game.engine, tapped);
    EXPECT_EQ(tapped, plain);
    ASSERT_TRUE(game.press_until("tab", piece->object().name()));
    DrawList ringed;
    collect_drawing(game.engine, ringed);
    ASSERT_GT(ringed.items.size(), plain.items.size());
    // Finds the highest layer used without the ring. Whatever lies above it in the second drawing
    // is taken to be the ring, which holds only while the ring is drawn on top of everything else.
    int top = 0;
    for (const DrawItem& item : plain.items) top = std::max(top, item.layer);
    // The box starts inside out, so the first corner sets both ends. If no item lies above the top
    // layer it stays that way, and the checks below fail rather than pass on an empty box.
    Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (const DrawItem& item : ringed.items) {
        if (item.layer <= top) continue;
        for (Vec2 corner : item.corners) {
            lo = {std::min(lo.x, corner.x), std::min(lo.y, corner.y)};
            hi = {std::max(hi.x, corner.x), std::max(hi.y, corner.y)};
        }
    }
    // The four checks together say that the piece's middle lies strictly inside the box of the
    // ring.
    EXPECT_LT(lo.x, at.x);
    EXPECT_GT(hi.x, at.x);
    EXPECT_LT(lo.y, at.y);
    EXPECT_GT(hi.y, at.y);
    EXPECT_LT(hi.x - lo.x, 800) << "around the piece, not the screen";
}

TEST(KeyPlay, SwitchPlayComesFromTheSettingsUnlessTheOptionSaysOtherwise) {
    struct Case {
        const char* what;
        const char* settings;  // nullptr: no settings file
        std::optional<double> option;
        // The value expected in the end; 0 means switch play is off.
        double step;
    };
    // An option of 0.0 is a value that was given, unlike std::nullopt, so it overrides the 2.5 in
    // the settings and turns switch play off. Treating 0 as "not given" would break that case.
    const Case cases[] = {
        {"no file", nullptr, std::nullopt, 0},
        {"settings without it", R"({"grownUpGate": true})", std::nullopt, 0},
        {"from the settings", R"({"switchStep": 2.5})", std::nullopt, 2.5},
        {"the option wins", R"({"switchStep": 2.5})", 4.0, 4},
        {"the option turns it off", R"({"switchStep": 2.5})", 0.0, 0},
        {"the option alone", nullptr, 1.0, 1},
        {"settings that do not read", R"({"switchStep": "x"})", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the engine, so the folder is still there for as long as the engine uses
        // it as its asset root.
        ScratchDir assets;
        if (c.settings) assets.write("settings.json", c.settings);
        EngineConfig config;
        config.asset_root = assets.path().string();
        Engine engine(config);
        Options options;
        options.switch_step = c.option;
        // No error is expected in any case: a missing file, a missing entry or a switchStep that
        // is not a number leaves the step at 0, and the game can still start.
        EXPECT_EQ(use_settings_options(engine, options), "");
        EXPECT_EQ(engine.system<KeyHighlight>().switch_step(), c.step);
        // The ring shows at once when there is a step, with no key pressed and no frame run.
        EXPECT_EQ(engine.system<KeyHighlight>().shown(), c.step > 0);
    }
}

TEST(KeyPlay, ScriptKeysReachTheFrameTheyRun) {
    struct Case {
        const char* word;
        Key key;
    };
    const Case cases[] = {{"back", Key::Back},   {"left", Key::Left},  {"right", Key::Right},
                          {"up", Key::Up},       {"down", Key::Down},  {"tab", Key::Tab},
                          {"space", Key::Space}, {"enter", Key::Enter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Engine engine;
        // One row for each frame run, with one entry for each key in kAllKeys.
        std::vector<std::vector<bool>> frames;
        ScriptRunner runner(
            engine,
            [&](double dt) {
                engine.run_frame(dt);
                std::vector<bool> down;
                for (Key key : kAllKeys) down.push_back(engine.input().key_down(key));
                frames.push_back(down);
            },
            Engine::kDefaultFrameTime);
        // The key line runs a frame of its own and "frames 1" adds another, which gives the two
        // rows checked below.
        ScriptParse script = parse_script(std::string("key ") + c.word + "\nframes 1\n");
        ASSERT_EQ(script.error, "");
        ASSERT_TRUE(runner.run(script.commands));
        ASSERT_EQ(frames.size(), 2u);
        std::vector<bool> expected(std::size(kAllKeys), false);
        // The key's own value is used as the index, so kAllKeys must list the keys in the order of
        // their values. Whole rows are compared, so a word that pressed a second key would fail
        // too.
        expected[static_cast<size_t>(c.key)] = true;
        EXPECT_EQ(frames[0], expected);
        EXPECT_EQ(frames[1], std::vector<bool>(std::size(kAllKeys), false)) << "one frame only";
    }
}

TEST(KeyPlay, TheMonkeyPressesEveryKey) {
    std::set<std::string> pressed;
    // The keys from all four seeds are collected in one set, so one that a run happens to miss can
    // still come from another.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        Engine engine;
        Options options;
        options.scene = "levelone";
        // The monkey may have placed pieces in the run before, and the static flags outlive that
        // engine, so they are cleared before each load.
        piece_testing::clear_lock_flags();
        ASSERT_EQ(load_start_scene(engine, options), "");
        ScriptRunner runner(
            engine, [&](double dt) { engine.run_frame(dt); }, Engine::kDefaultFrameTime);
        Monkey monkey(seed);
        MonkeyReport report = run_monkey(engine, runner, {}, monkey, 1500);
        EXPECT_EQ(report.broken, std::nullopt);
        // Keeps only the key lines and cuts off the first four characters, so "key tab" is stored
        // as "tab".
        for (const std::string& line : report.lines)
            if (line.starts_with("key ")) pressed.insert(line.substr(4));
    }
    // The sets must be equal, so a word outside these eight fails the test as much as a missing
    // one. A new script key has to be added here.
    EXPECT_EQ(pressed, (std::set<std::string>{"back", "down", "enter", "left", "right", "space",
                                              "tab", "up"}));
}

}  // namespace
}  // namespace zibble
