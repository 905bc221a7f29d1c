// What the window hands the game besides touches: focus from the start, arrow keys and the wheel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/scene/registry.h"
#include "platform/sdk_standins/grown_up_gate.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/link_opener.h"
#include "poll_open.h"

namespace zibble::sdl {
namespace {

/// Notes every focus report it hears.
struct FocusProbe : Component {
    // Holds the whole history, oldest first, so a repeated report shows up as an extra entry
    // instead of being lost in a single flag.
    std::vector<bool> heard;
    void on_focus(bool focused) override { heard.push_back(focused); }
};

// Each test gets a fresh fixture and so a fresh engine. The helpers build zero-filled events and
// put them on SDL's own queue, where the window's next poll picks them up as if a person had
// caused them.
class GameWindowInput : public ::testing::Test {
  protected:
    // These must be set before a test constructs its GameWindow, because SDL looks up the driver
    // names when it starts its subsystems. The last argument, 1, replaces whatever the environment
    // already had.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // SDL copies the event into its queue, so passing a local is fine. A return of 1 means queued;
    // 0 means filtered out. A failed ASSERT here leaves only this helper, and the calling test
    // runs on.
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
        // SDL's y is positive away from the user. With FLIPPED the values come in with the
        // opposite sign, so the direction must be set along with y for the receiver to know it has
        // to negate.
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        return e;
    }
    // A member, so it outlives the GameWindow that each test makes as a local on top of it.
    Engine engine_;
};

TEST_F(GameWindowInput, FocusIsReportedAsTheWindowHasItAtStartThenAtEveryRealChange) {
    FocusProbe& probe = engine_.create_object("probe").add<FocusProbe>();
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    EXPECT_TRUE(probe.heard.empty()) << "nothing before the first poll";
    // An offscreen window never has the input focus of its own.
    struct Step {
        std::vector<SDL_Event> events;
        // Everything heard since the start, not just this step's share. Its last entry is also the
        // state the engine must be in, so it may not be empty.
        std::vector<bool> heard_after;
    };
    // The steps run in order on one window and build on each other. Only a real change adds an
    // entry: the second gain in a row leaves {false, true}, and two gains within one poll add a
    // single true.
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
        // All of a step's events are queued before the one poll, so the last step checks two gains
        // handled together.
        for (const SDL_Event& e : steps[i].events) push(e);
        ASSERT_TRUE(poll_open(window, engine_));
        EXPECT_EQ(probe.heard, steps[i].heard_after);
        EXPECT_EQ(engine_.focused(), steps[i].heard_after.back());
    }
}

TEST_F(GameWindowInput, ArrowKeysAndTheWheelReachTheNextFrame) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        bool left, right;
        int wheel;
    };
    // The rows share one window, so each also checks that nothing lingers from the row before. No
    // key-up is ever pushed, yet "arrow left" expects right to be false: a press counts for one
    // frame only. Likewise the 3 notches must be gone before the flipped wheel gives exactly -2.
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
        ASSERT_TRUE(poll_open(window, engine_));
        engine_.run_frame(Engine::kDefaultFrameTime);
        const Input& input = engine_.input();
        EXPECT_EQ(input.key_down(Key::Left), c.left);
        EXPECT_EQ(input.key_down(Key::Right), c.right);
        EXPECT_FALSE(input.key_down(Key::Back));
        EXPECT_EQ(input.wheel(), c.wheel);
    }
}

TEST_F(GameWindowInput, TheHighlightsKeysReachTheNextFrame) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    struct Case {
        const char* what;
        SDL_Event event;
        std::optional<Key> down;  // the one key the frame sees, if any
    };
    const std::vector<Case> cases{
        {"arrow up", key(SDLK_UP, false), Key::Up},
        {"arrow down", key(SDLK_DOWN, false), Key::Down},
        {"tab", key(SDLK_TAB, false), Key::Tab},
        {"space", key(SDLK_SPACE, false), Key::Space},
        {"return", key(SDLK_RETURN, false), Key::Enter},
        {"the keypad's enter", key(SDLK_KP_ENTER, false), Key::Enter},
        {"a held space repeating is no new press", key(SDLK_SPACE, true), std::nullopt},
        {"a letter is no key of the game", key(SDLK_a, false), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        push(c.event);
        ASSERT_TRUE(poll_open(window, engine_));
        engine_.run_frame(Engine::kDefaultFrameTime);
        // An empty optional equals no key, so the rows with nullopt demand that every key is up.
        // For "tab" the comparison is true for Key::Tab alone, which also catches a press reported
        // as two keys.
        for (Key k : kAllKeys)
            EXPECT_EQ(engine_.input().key_down(k), c.down == k) << static_cast<int>(k);
    }
}

/// Notes the links it is given instead of opening them; `works` false: each fails at once.
struct NotingOpener : LinkOpener {
    // The opener is moved into the window, out of the test's reach, so it writes to a vector that
    // the test keeps.
    NotingOpener(std::vector<std::string>& noted, bool works) : noted_(noted), works_(works) {}
    bool start(const std::string& url) override {
        // Noted before the result is returned, so a failed attempt is recorded too.
        noted_.push_back(url);
        return works_;
    }
    std::vector<std::string>& noted_;
    bool works_;
};

/// A finger event at a canvas point of a 320x180 window (a sixth of the canvas).
SDL_Event finger(Uint32 type, Vec2 canvas) {
    SDL_Event e{};
    e.type = type;
    // One fixed id, so a later up event belongs to the same finger as the down before it.
    e.tfinger.fingerId = 1;
    // SDL gives finger positions as fractions of the window. A 320x180 window has the canvas's
    // 16:9 shape and therefore no bars, so dividing by the canvas size is enough: canvas (960,
    // 270) becomes (0.5, 0.25). A window of another shape would need the bars added in.
    e.tfinger.x = canvas.x / 1920;
    e.tfinger.y = canvas.y / 1080;
    return e;
}

const std::string kStoreLink = "https://store.example.invalid/store/apps/details?id=x";

TEST_F(GameWindowInput, ALinkWaitsBehindTheGateUntilAGrownUpHoldsTheButton) {
    GameWindow window(engine_, engine_.system<AssetStore>(),
                      {false, 320, 180, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    std::vector<std::string> opened;
    window.set_link_opener(std::make_unique<NotingOpener>(opened, true));
    // Routes the engine's open_url calls to this window. It has to be undone before the test ends.
    engine_.set_backend(&window);
    // One round is a whole game frame: the window's time moves on, events are polled, then the
    // game runs. With the manual clock the time passed is counted in frames, not in real seconds,
    // so long holds cost the test little.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            window.next_frame(Engine::kDefaultFrameTime, 0);
            ASSERT_TRUE(poll_open(window, engine_));
            engine_.run_frame(Engine::kDefaultFrameTime);
        }
    };
    const Vec2 hold = GrownUpGate::hold_button().center();

    engine_.system<Services>().open_url(kStoreLink);
    // The gate is up as soon as the link is asked for, before any frame has run.
    EXPECT_TRUE(window.grown_up_gate().showing());
    EXPECT_EQ(window.grown_up_gate().waiting(), kStoreLink);
    // A quick tap on the button, and a long wait: nothing opens.
    push(finger(SDL_FINGERDOWN, hold));
    frames(3);
    push(finger(SDL_FINGERUP, hold));
    // About 5 s at 60 frames a second, well past the holding time: time with the finger lifted
    // must not count towards it.
    frames(300);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(window.grown_up_gate().showing());
    // The game heard none of those touches.
    EXPECT_EQ(engine_.input().touch_count(), 0);

    // Held for 3 s of frames, it opens, once.
    push(finger(SDL_FINGERDOWN, hold));
    // 170 frames are about 2.8 s, just short of the 3 s; the 15 that follow bring it to 185, about
    // 3.1 s. The two checks bracket the limit without depending on the exact frame.
    frames(170);
    EXPECT_TRUE(opened.empty());
    frames(15);
    EXPECT_EQ(opened, std::vector<std::string>{kStoreLink});
    EXPECT_FALSE(window.grown_up_gate().showing());
    // The finger is still down when the gate closes, so it is lifted here to start the next part
    // with no touch left over.
    push(finger(SDL_FINGERUP, hold));
    frames(2);

    // The back key closes the gate; the game does not take it for its own back key.
    engine_.system<Services>().open_url(kStoreLink);
    push(key(SDLK_ESCAPE, false));
    ASSERT_TRUE(poll_open(window, engine_));
    engine_.run_frame(Engine::kDefaultFrameTime);
    EXPECT_FALSE(window.grown_up_gate().showing());
    EXPECT_FALSE(engine_.input().key_down(Key::Back));
    // So does its Back button.
    engine_.system<Services>().open_url(kStoreLink);
    push(finger(SDL_FINGERDOWN, GrownUpGate::back_button().center()));
    // Down and up arrive in the same poll: the Back button needs only a tap, not a hold.
    push(finger(SDL_FINGERUP, GrownUpGate::back_button().center()));
    frames(1);
    EXPECT_FALSE(window.grown_up_gate().showing());
    // Long enough for a full hold, to show that a closed gate does not open its link later. The
    // single entry is the one from the hold above.
    frames(300);
    EXPECT_EQ(opened.size(), 1u);
    // With no gate showing, the back key is the game's again.
    push(key(SDLK_ESCAPE, false));
    ASSERT_TRUE(poll_open(window, engine_));
    engine_.run_frame(Engine::kDefaultFrameTime);
    EXPECT_TRUE(engine_.input().key_down(Key::Back));
    // The window is a local and is destroyed before the fixture's engine, which would otherwise
    // keep a pointer to a dead window.
    engine_.set_backend(nullptr);
}

TEST_F(GameWindowInput, WithTheGateOffALinkOpensAtOnce) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180, true});
    ASSERT_TRUE(window.ok()) << window.error();
    std::vector<std::string> opened;
    window.set_link_opener(std::make_unique<NotingOpener>(opened, true));
    window.set_grown_up_gate(false);
    // Asks the window directly, so no backend has to be set on the engine.
    window.open_link(kStoreLink);
    EXPECT_FALSE(window.grown_up_gate().showing());
    EXPECT_EQ(opened, std::vector<std::string>{kStoreLink});
    EXPECT_EQ(window.notice(), "");
}

TEST_F(GameWindowInput, ALinkThatDoesNotOpenSaysSoAndAShareLeavesItsTextOnTheClipboard) {
    const std::string text = "Get ZIBBLE game from this link: " + kStoreLink;
    const std::string mail = share_mail_link("Play ZIBBLE on your phone", text);
    struct Case {
        const char* what;
        const char* opener;  // ZIBBLE_LINK_OPENER; null: one that fails at once
        std::string url;
        const char* notice;
    };
    const std::vector<Case> cases{
        {"no browser", nullptr, kStoreLink, "No browser opened the link."},
        {"no mail program", nullptr, mail,
         "No mail program opened. The message is on the clipboard."},
        {"an opener program that is not there", "/nonexistent/zibble-opener", kStoreLink,
         "No browser opened the link."},
        {"an opener program that gives up", "false", mail,
         "No mail program opened. The message is on the clipboard."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set only around the window's construction, which is when it has to be seen. Unsetting it
        // straight after keeps it from leaking into later cases and tests.
        if (c.opener) setenv("ZIBBLE_LINK_OPENER", c.opener, 1);
        GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180, true});
        unsetenv("ZIBBLE_LINK_OPENER");
        ASSERT_TRUE(window.ok()) << window.error();
        std::vector<std::string> tried;
        if (!c.opener) window.set_link_opener(std::make_unique<NotingOpener>(tried, false));
        window.set_grown_up_gate(false);
        // The clipboard outlasts a case, so it is emptied for the web link cases, which expect
        // nothing on it. SDL's clipboard needs the video subsystem, hence after the window is
        // made.
        SDL_SetClipboardText("");
        window.open_link(c.url);
        // A program that gives up is heard of when it has ended.
        for (int i = 0; i < 1000 && window.notice().empty(); ++i) {
            ASSERT_TRUE(poll_open(window, engine_));
            // At most 1000 rounds of 10 ms, about 10 s, for the started program to end. The loop
            // stops at the first notice.
            SDL_Delay(10);
        }
        EXPECT_EQ(window.notice(), c.notice);
        char* clipboard = SDL_GetClipboardText();
        // For a mail link the clipboard must hold the readable message, not the encoded link.
        EXPECT_EQ(clipboard, c.url == mail ? text : "");
        // SDL hands over a copy that the caller must free. The check above is an EXPECT, so a
        // mismatch still reaches this line.
        SDL_free(clipboard);
        // The message goes after a few seconds of frames.
        for (int i = 0; i < 60 * 6; ++i) window.next_frame(Engine::kDefaultFrameTime, 0);
        // 360 frames, 6 s at 60 a second, with no polling: next_frame alone must run the notice
        // out.
        EXPECT_EQ(window.notice(), "");
    }
}

TEST(MailLinkBody, IsTheDecodedBodyOfAMailLinkOnly) {
    // The body holds characters that would end or split a link's query if left bare, a lone
    // percent sign and a two-byte UTF-8 letter. The & in the subject must not be taken for the
    // start of a new field.
    EXPECT_EQ(mail_link_body(share_mail_link("Hi & bye", "a?b#c 100% caf\xc3\xa9")),
              "a?b#c 100% caf\xc3\xa9");
    EXPECT_EQ(mail_link_body("mailto:?subject=x"), "");
    EXPECT_EQ(mail_link_body("https://a.example/?body=x"), "");
    // An escape cut short, with one digit instead of two, is kept as it stands.
    EXPECT_EQ(mail_link_body("mailto:?body=%4"), "%4");
}

}  // namespace
}  // namespace zibble::sdl
