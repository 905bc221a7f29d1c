// What the window hands the game besides touches: focus from the start, arrow keys and the wheel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"
#include "platform/sdl/game_window.h"

namespace zibble::sdl {
namespace {

/// Notes every focus report it hears.
struct FocusProbe : Component {
    std::vector<bool> heard;
    void on_focus(bool focused) override { heard.push_back(focused); }
};

class GameWindowInput : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static SDL_Event window_event(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(id);
        return e;
    }
    static SDL_Event key(SDL_Keycode sym, bool repeat) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        return e;
    }
    static SDL_Event wheel(int y, bool flipped) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        return e;
    }
    Engine engine_;
};

TEST_F(GameWindowInput, FocusIsReportedAsTheWindowHasItAtStartThenAtEveryRealChange) {
    FocusProbe& probe = engine_.create_object("probe").add<FocusProbe>();
    GameWindow window(engine_, engine_.assets(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    EXPECT_TRUE(probe.heard.empty()) << "nothing before the first poll";
    // An offscreen window never has the input focus of its own.
    struct Step {
        std::vector<SDL_Event> events;
        std::vector<bool> heard_after;
    };
    const Step steps[] = {
        {{}, {false}},
        {{window_event(SDL_WINDOWEVENT_FOCUS_LOST)}, {false}},
        {{window_event(SDL_WINDOWEVENT_FOCUS_GAINED)}, {false, true}},
        {{window_event(SDL_WINDOWEVENT_FOCUS_GAINED)}, {false, true}},
        {{window_event(SDL_WINDOWEVENT_FOCUS_LOST)}, {false, true, false}},
        {{[] {
             SDL_Event e{};
             e.type = SDL_APP_WILLENTERBACKGROUND;
             return e;
         }()},
         {false, true, false}},
        {{}, {false, true, false}},
        {{window_event(SDL_WINDOWEVENT_FOCUS_GAINED), window_event(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {false, true, false, true}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        for (const SDL_Event& e : steps[i].events) push(e);
        ASSERT_TRUE(window.poll(engine_));
        EXPECT_EQ(probe.heard, steps[i].heard_after);
        EXPECT_EQ(engine_.focused(), steps[i].heard_after.back());
    }
}

TEST_F(GameWindowInput, ArrowKeysAndTheWheelReachTheNextFrame) {
    GameWindow window(engine_, engine_.assets(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        bool left, right;
        int wheel;
    };
    const std::vector<Case> cases{
        {"nothing", {}, false, false, 0},
        {"arrow right", {key(SDLK_RIGHT, false)}, false, true, 0},
        {"arrow left", {key(SDLK_LEFT, false)}, true, false, 0},
        {"a held key repeating is no new press", {key(SDLK_RIGHT, true)}, false, false, 0},
        {"a wheel turned towards the user", {wheel(-1, false)}, false, false, -1},
        {"notches add up within a frame", {wheel(2, false), wheel(1, false)}, false, false, 3},
        {"a flipped wheel reports the hand's way", {wheel(2, true)}, false, false, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const SDL_Event& e : c.events) push(e);
        ASSERT_TRUE(window.poll(engine_));
        engine_.run_frame(Engine::kDefaultFrameTime);
        const Input& input = engine_.input();
        EXPECT_EQ(input.key_down(Key::Left), c.left);
        EXPECT_EQ(input.key_down(Key::Right), c.right);
        EXPECT_FALSE(input.key_down(Key::Back));
        EXPECT_EQ(input.wheel(), c.wheel);
    }
}

}  // namespace
}  // namespace zibble::sdl
