// The category menu by mouse wheel and arrow keys: the input they arrive as, the script commands
// that stand in for them, and the menu stepping one page for each.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_modes.h"
#include "app/script_runner.h"
#include "level_world.h"
#include "menus/page_scroller.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using level_testing::json;
using level_testing::LevelWorld;

// Presses and wheel turns wait in a queue until advance_frame publishes them, and the next
// advance_frame drops them again. Turns queued for the same frame add up: -1 and -2 read as -3.
// Without the drop, one press would count in frame after frame.
TEST(InputKeys, AKeyOrAWheelTurnCountsInTheNextFrameOnly) {
    Input input;
    input.press(Key::Right);
    input.turn_wheel(-1);
    input.turn_wheel(-2);
    EXPECT_TRUE(input.events_pending());
    EXPECT_FALSE(input.key_down(Key::Right)) << "not before the frame";
    input.advance_frame();
    EXPECT_TRUE(input.key_down(Key::Right));
    EXPECT_FALSE(input.key_down(Key::Left));
    EXPECT_FALSE(input.key_down(Key::Back));
    EXPECT_EQ(input.wheel(), -3);
    EXPECT_FALSE(input.events_pending());
    input.advance_frame();
    EXPECT_FALSE(input.key_down(Key::Right));
    EXPECT_EQ(input.wheel(), 0);
    // Two keys queued together are both down in the same frame. Right, pressed two frames earlier,
    // must not come back with them.
    input.press_back();
    input.press(Key::Left);
    input.advance_frame();
    EXPECT_TRUE(input.key_down(Key::Back));
    EXPECT_TRUE(input.key_down(Key::Left));
    EXPECT_FALSE(input.key_down(Key::Right));
}

// Five commands must give exactly five frames, so each key or wheel command runs one frame of its
// own. Nothing may leak into the frame after it, which is why whole frames are compared and not
// just the expected key.
TEST(InputKeys, ScriptKeysAndWheelTurnsReachTheFrameTheyRun) {
    struct Seen {
        bool back, left, right;
        int wheel;
        bool operator==(const Seen&) const = default;
    };
    Engine engine;
    std::vector<Seen> frames;
    ScriptRunner runner(
        engine,
        [&](double dt) {
            // The input is read after run_frame, while it still holds what that frame saw. The
            // next frame would replace it.
            engine.run_frame(dt);
            const Input& in = engine.input();
            frames.push_back({in.key_down(Key::Back), in.key_down(Key::Left),
                              in.key_down(Key::Right), in.wheel()});
        },
        Engine::kDefaultFrameTime);
    const ScriptParse script = parse_script("key left\nwheel -2\nkey right\nwheel 3\nkey back\n");
    ASSERT_EQ(script.error, "");
    ASSERT_TRUE(runner.run(script.commands));
    const std::vector<Seen> expected{{false, true, false, 0},
                                     {false, false, false, -2},
                                     {false, false, true, 0},
                                     {false, false, false, 3},
                                     {true, false, false, 0}};
    EXPECT_EQ(frames, expected);
}

/// A scroll bar and a scroller with `pages` pages.
json menu_of(int pages) {
    // An explicit array keeps `children` a list even when there are no pages. A default json would
    // be null.
    json children = json::array();
    for (int i = 0; i < pages; ++i) children.push_back({{"name", "page " + std::to_string(i)}});
    return {{"objects",
             {{{"name", "scroll bar"}, {"components", {{{"type", "ScrollBar"}}}}},
              {{"name", "pages"},
               {"components", {{{"type", "Scrollernew"}, {"scrollbar", "scroll bar"}}}},
               {"children", children}}}}};
}

// The menu steps from the page it is heading for, not from where the bar happens to be. Presses
// come one frame apart, long before the bar arrives, so right, right, left must still count 1, 2,
// 1. A negative notch goes on, a positive one goes back.
TEST(Scrollernew, EachWheelNotchOrArrowPressStepsOnePageWithinTheFirstAndTheLast) {
    struct Press {
        enum { Left, Right, Wheel } what;
        int notches = 0;
    };
    const Press left{Press::Left}, right{Press::Right};
    auto wheel = [](int notches) { return Press{Press::Wheel, notches}; };
    struct Case {
        const char* what;
        int pages;
        std::vector<Press> presses;  // one a frame
        int page;                    // where the menu ends up; -1: nowhere, nothing moves
    };
    // Steps are held at both ends: wheel(-4) reaches page 4, then three presses to the right give
    // 5, 6 and 6 again. An overshoot is not remembered either: after wheel(-6), one step back
    // gives 5.
    const std::vector<Case> cases{
        {"arrow right from the first page", 7, {right}, 1},
        {"arrow left at the first page stays", 7, {left}, 0},
        {"wheel down (towards the user) goes on", 7, {wheel(-1)}, 1},
        {"wheel up at the first page stays", 7, {wheel(1)}, 0},
        {"three notches in one frame", 7, {wheel(-3)}, 3},
        {"right, right, left", 7, {right, right, left}, 1},
        {"to the last page and past it", 7, {wheel(-4), right, right, right}, 6},
        {"wheel down at the last page stays", 7, {wheel(-6), wheel(-1)}, 6},
        {"arrow left from the last page", 7, {wheel(-6), left}, 5},
        {"wheel up from the last page", 7, {wheel(-6), wheel(1)}, 5},
        {"far past the last page in one frame", 7, {wheel(-40)}, 6},
        {"two pages", 2, {right}, 1},
        {"one page: nothing moves", 1, {right, wheel(-1), left}, -1},
        {"no pages: nothing moves", 0, {right, wheel(-1)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWorld w({{0, menu_of(c.pages)}});
        w.dt = Engine::kFixedStep;
        w.open(0);
        ASSERT_EQ(w.list_error, "");
        auto* menu = w.find("pages")->get<Scrollernew>();
        ScrollBar* bar = w.find("scroll bar")->get<ScrollBar>();
        for (const Press& p : c.presses) {
            if (p.what == Press::Wheel) w.engine.input().turn_wheel(p.notches);
            if (p.what != Press::Wheel)
                w.engine.input().press(p.what == Press::Left ? Key::Left : Key::Right);
            w.frame();
        }
        // Pages share the range 0 to 1 evenly, so page 3 of seven lies at 3 / 6 = 0.5. With one
        // page the divisor would be 0; those cases carry page -1 and skip the division.
        const float target =
            c.page < 0 ? 0 : static_cast<float>(c.page) / static_cast<float>(c.pages - 1);
        EXPECT_NEAR(menu->scroll_position(), target, 1e-6) << "a page position";
        w.run(4);  // the bar slides there, a tenth of the way each step
        // Each step leaves nine tenths of the distance, so crossing the whole bar to within 1e-4
        // takes 88 steps.
        EXPECT_NEAR(bar->value, target, 1e-4);
        EXPECT_TRUE(std::isfinite(bar->value));
        const std::vector<SceneObject*>& pages = w.find("pages")->children();
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i));
            const float scale = pages[i]->local_scale().x;
            EXPECT_TRUE(std::isfinite(scale));
            // The scales have settled by now at 1.2 for the chosen page and 0.8 for the others. A
            // menu with nothing to choose leaves its pages at 1.
            const float expected = c.page < 0 ? 1 : (static_cast<int>(i) == c.page ? 1.2f : 0.8f);
            EXPECT_NEAR(scale, expected, 1e-3);
        }
    }
}

// The arrow goes to page 1 and two notches go on to page 3, so the bar must settle at 3 / 6 = 0.5.
// The lock flags are cleared first because they are not tied to one engine and could remain from
// an earlier test.
TEST(Scrollernew, TheShippedMenuFollowsTheArrowsAndTheWheelOnScreen) {
    piece_testing::clear_lock_flags();
    Engine engine;
    Options options;
    options.scene = "scroller main menu";
    ASSERT_EQ(load_start_scene(engine, options), "");
    ScriptRunner runner(
        engine, [&](double dt) { engine.run_frame(dt); }, Engine::kDefaultFrameTime);
    const ScriptParse script = parse_script("frames 1\nkey right\nwheel -2\nwait 4\n");
    ASSERT_EQ(script.error, "");
    ASSERT_TRUE(runner.run(script.commands));
    // Page 3 of 7 sits in the middle of the screen.
    SceneObject* page = engine.find_active("dragons page");
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(engine.find_active("scroll bar")->get<ScrollBar>()->value, 0.5, 1e-3);
    EXPECT_NEAR(page->get<Button>()->center_px().x, 960, 2);
}

}  // namespace
}  // namespace zibble
