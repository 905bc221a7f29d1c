// The menus: the snapping category menu, the back key with its exit prompt, the sound toggle,
// the quit and switch-off buttons, and the two store buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_modes.h"
#include "app/script_runner.h"
#include "level_world.h"
#include "menus/back_key.h"
#include "menus/menu_buttons.h"
#include "menus/page_scroller.h"
#include "menus/sound_toggle.h"
#include "menus/store_buttons.h"
#include "platform/device/preferences.h"
#include "platform/device/services.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/audio.h"
#include "platform/media/ui.h"
#include "platform/scene/scene_library.h"
#include "shared/game_settings.h"

namespace zibble {
namespace {

using level_testing::json;
using level_testing::LevelWorld;
using piece_testing::Event;
using piece_testing::TraceLog;

constexpr int kMainMenu = 0;
constexpr int kVoiceBoard = 8;  // "voiceletter"

// The button names its target by component type and operation. The component need not sit on the
// button's own object: the prompt's Yes and No buttons reach the handler two levels above them.
json button_to(const char* type, const char* operation) {
    return {{"type", "Button"}, {"onClick", {{{"type", type}, {"op", operation}}}}};
}

// Collects the texts of the error lines in the order they were logged. Tests compare the count
// too, so that an error repeated every frame is noticed.
std::vector<std::string> error_logs(const LevelWorld& w) {
    std::vector<std::string> out;
    for (const Event& e : w.trace.of("log"))
        if (e.fields["level"] == "error") out.push_back(e.fields["text"]);
    return out;
}

// --- The category menu -------------------------------------------------------------------

/// A scroll bar at `bar_value` and a scroller with `pages` pages.
json scroller_menu(int pages, float bar_value) {
    // Starting from an array keeps `children` a list for a menu without pages.
    json children = json::array();
    for (int i = 0; i < pages; ++i) children.push_back({{"name", "page " + std::to_string(i)}});
    return {
        {"objects",
         {{{"name", "scroll bar"}, {"components", {{{"type", "ScrollBar"}, {"value", bar_value}}}}},
          {{"name", "pages"},
           {"components", {{{"type", "Scrollernew"}, {"scrollbar", "scroll bar"}}}},
           {"children", children}}}}};
}

// Pages lie 1 / (pages - 1) apart and each band reaches half that distance to either side. With
// seven pages, page 2 holds the values between 0.25 and about 0.417, so 0.3 belongs to it. The
// cases cover both ends, the edge between two bands, and menus too small to have a spacing.
TEST(Scrollernew, TheBandThatHoldsTheLastHeldValueGrowsItsPageAndPullsTheBarOnceLifted) {
    // Computed in float so that the value can hit the edge exactly. Neither band includes its
    // edge, so there no page is chosen and nothing moves, while the nearest float on either side
    // belongs to page 0 or page 1.
    const float half_of_seven = (1.0f / 6.0f) * 0.5f;  // where the bands of pages 0 and 1 meet
    struct Case {
        const char* what;
        int pages;
        float bar;     // the bar's value, left there by the finger
        bool touched;  // false: no finger has touched the screen yet
        int page;      // the page whose band holds the value; -1: none
    };
    // Before any touch the held value counts as 0, so page 0 is chosen even though the bar shows
    // 0.5.
    const Case cases[] = {
        {"seven pages, lifted at 0.3: page 2", 7, 0.3f, true, 2},
        {"seven pages, lifted at 0.95: the last page", 7, 0.95f, true, 6},
        {"seven pages, lifted at 0: the first page", 7, 0, true, 0},
        {"before the first touch: page 0, whatever the bar shows", 7, 0.5f, false, 0},
        {"exactly where two bands meet: no page", 7, half_of_seven, true, -1},
        {"just below that: page 0", 7, std::nextafter(half_of_seven, 0.0f), true, 0},
        {"just above that: page 1", 7, std::nextafter(half_of_seven, 1.0f), true, 1},
        {"two pages, lifted at 0.6: the second", 2, 0.6f, true, 1},
        {"one page: nothing moves", 1, 0.5f, true, -1},
        {"one page, untouched: nothing moves", 1, 0, false, -1},
        {"no pages: nothing happens", 0, 0.4f, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWorld w({{kMainMenu, scroller_menu(c.pages, c.bar)}});
        w.dt = Engine::kFixedStep;  // one fixed step a frame
        // The touch is queued before the scene opens, so the very first step already sees the
        // finger down.
        if (c.touched) w.engine.input().push({TouchEvent::Kind::Down, 0, {100, 100}});
        w.open(kMainMenu);
        ASSERT_EQ(w.list_error, "");
        ScrollBar* bar = w.find("scroll bar")->get<ScrollBar>();
        const std::vector<SceneObject*>& pages = w.find("pages")->children();
        ASSERT_EQ(pages.size(), static_cast<size_t>(c.pages));
        // A case without a chosen page expects the untouched scale of 1 on every axis. Otherwise x
        // and y follow the easing, and the depth of 0 shows that the scale was written.
        auto expect_scales = [&](float chosen, float other) {
            for (int i = 0; i < c.pages; ++i) {
                SCOPED_TRACE("page " + std::to_string(i));
                Vec3 s = pages[static_cast<size_t>(i)]->local_scale();
                float expected = c.page < 0 ? 1 : (i == c.page ? chosen : other);
                EXPECT_NEAR(s.x, expected, 1e-6);
                EXPECT_NEAR(s.y, expected, 1e-6);
                EXPECT_EQ(s.z, c.page < 0 ? 1 : 0) << "a written scale has no depth";
            }
        };
        // One step covers a tenth of the distance to the page: from 0.3 towards 2 / 6 the bar
        // moves to about 0.3033. The target is not worked out for fewer than two pages, where the
        // divisor would be 0 or negative.
        auto bar_pulled_from = [&](double value) {
            double target = c.pages > 1 ? static_cast<double>(c.page) / (c.pages - 1) : 0;
            return c.page < 0 ? value : value + (target - value) * 0.1;
        };

        if (c.touched) {
            // Held: the page grows, the bar stays with the finger.
            EXPECT_EQ(bar->value, c.bar);
            // Scales ease by a tenth of the remaining distance as well. From 1 towards 1.2 the
            // first step gives 1.02, and from 1 towards 0.8 it gives 0.98.
            expect_scales(1.02f, 0.98f);
            w.engine.input().push({TouchEvent::Kind::Up, 0, {100, 100}});
            w.frame();
            EXPECT_NEAR(bar->value, bar_pulled_from(c.bar), 1e-6);
            // This is the second step: 1.02 + 0.18 * 0.1 = 1.038 for the chosen page and 0.98 -
            // 0.18 * 0.1 = 0.962 for the others.
            expect_scales(1.038f, 0.962f);
        } else {
            // With no finger down the bar is pulled in the first step already, here from 0.5 to
            // 0.45, so there is one step to check instead of two.
            EXPECT_NEAR(bar->value, bar_pulled_from(c.bar), 1e-6);
            expect_scales(1.02f, 0.98f);
        }
        // A spacing of 1 / (pages - 1) has no finite value for one page, and one infinity or NaN
        // would spread through the bar and the scales.
        EXPECT_TRUE(std::isfinite(bar->value));
        for (SceneObject* page : pages) {
            Vec3 s = page->local_scale();
            EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
        }
    }
}

// Follows the easing to its end, then checks that a new touch stops the pull. The bar goes from
// 0.3 to page 2 at 1 / 3 and must let go of that target as soon as a finger is down again.
TEST(Scrollernew, AfterLiftingTheBarSettlesOnThePageAndAFingerTakesItOverAgain) {
    LevelWorld w({{kMainMenu, scroller_menu(7, 0.3f)}});
    w.dt = Engine::kFixedStep;
    w.engine.input().push({TouchEvent::Kind::Down, 0, {100, 100}});
    w.open(kMainMenu);
    w.engine.input().push({TouchEvent::Kind::Up, 0, {100, 100}});
    w.run(3);
    ScrollBar* bar = w.find("scroll bar")->get<ScrollBar>();
    EXPECT_NEAR(bar->value, 1.0 / 3, 1e-4);
    EXPECT_NEAR(w.find("page 2")->local_scale().x, 1.2, 1e-4);
    EXPECT_NEAR(w.find("page 5")->local_scale().x, 0.8, 1e-4);

    // A finger drags the bar to the last page: while it is down the bar is left alone.
    w.engine.input().push({TouchEvent::Kind::Down, 0, {100, 100}});
    // This frame lets the touch arrive before the bar is moved. With the finger not yet down, the
    // pull towards page 2 would still be acting on the bar.
    w.frame();
    // The value is set directly in place of a real drag, so the test does not depend on where the
    // bar is laid out. The finger itself stays at one point.
    bar->set_value(0.95f);
    w.run(0.5);
    EXPECT_EQ(bar->value, 0.95f);
    // While the finger is down the position is the raw value 0.95, not the 1.0 of the page that
    // holds it.
    EXPECT_FLOAT_EQ(w.find("pages")->get<Scrollernew>()->scroll_position(), 0.95f);
    // The page grows during the drag, not just after it. It starts near 0.8 and passes 1.1 after
    // 14 steps, when 0.4 * 0.9^14 has fallen below 0.1.
    EXPECT_GT(w.find("page 6")->local_scale().x, 1.1f);
}

// The scroller finds the named object but no ScrollBar on it. It must say so once, not in each of
// the many frames that follow, and must not write any scale: the depth stays 1 too.
TEST(Scrollernew, ABarObjectWithoutAScrollBarIsReportedOnceAndMovesNothing) {
    json menu = scroller_menu(3, 0);
    // Relies on scroller_menu putting the bar first in its object list.
    menu["objects"][0]["components"] = json::array();
    LevelWorld w({{kMainMenu, menu}});
    w.dt = Engine::kFixedStep;
    w.open(kMainMenu);
    w.run(0.5);
    EXPECT_EQ(error_logs(w).size(), 1u);
    EXPECT_EQ(w.find("page 0")->local_scale(), (Vec3{1, 1, 1}));
}

// --- The back key ------------------------------------------------------------------------

/// The back-key handler on a top-level object of its own, its prompt inside it.
json back_key_handler() {
    // The prompt is a child so that it survives a scene load together with its handler; a prompt
    // elsewhere in the scene is removed with that scene. It starts inactive, which is how
    // prompt_shown can tell hidden from shown.
    return {
        {"name", "back key"},
        {"components", {{{"type", "backandroidbutton"}, {"Panel", "exit prompt"}}}},
        {"children",
         {{{"name", "exit prompt"},
           {"active", false},
           {"children",
            {{{"name", "yes"},
              {"components", {button_to("backandroidbutton", "exitthegamewhenbuttonyes")}}},
             {{"name", "no"},
              {"components", {button_to("backandroidbutton", "makepanelfalsewhennobutton")}}}}}}}}};
}

// The vector turns into a JSON array of top-level objects, also when it holds just one.
json scene_with(std::vector<json> objects) {
    return {{"objects", objects}};
}

// Both scenes bring a handler of their own, so opening the second one puts a copy beside the
// handler that survived from the first. The title is in the main menu alone and shows that this
// scene really arrived.
struct BackKeyWorld : LevelWorld {
    BackKeyWorld()
        : LevelWorld({{kMainMenu, scene_with({back_key_handler(), {{"name", "title"}}})},
                      {kVoiceBoard, scene_with({back_key_handler()})}}) {}
    void back() {
        engine.input().press_back();
        frame();
    }
    // The search covers active objects, so a prompt that exists but is hidden counts as not shown.
    bool prompt_shown() const { return find("exit prompt") != nullptr; }
    // Clicks the button directly, without a touch or a hit test, then runs the frame in which the
    // result shows. A failed ASSERT_NE leaves this method but not the test that called it.
    void press(const char* button) {
        SceneObject* object = find(button);
        ASSERT_NE(object, nullptr) << button << " is not on screen";
        object->get<Button>()->click();
        frame();
    }
    // Walks the engine's objects instead of asking for the first handler, because a leftover
    // duplicate would go unnoticed there.
    int handlers() const {
        int count = 0;
        for (const auto& object : engine.objects())
            if (object->get<backandroidbutton>()) ++count;
        return count;
    }
};

// The prompt opens on the press, not on a key that is still held. Dismissing it with No must
// therefore be final until a new press comes.
TEST(BackKey, OnlyTheFrameTheKeyGoesDownShowsThePrompt) {
    BackKeyWorld w;
    w.open(kMainMenu);
    ASSERT_EQ(w.list_error, "");
    EXPECT_FALSE(w.prompt_shown());

    w.back();
    EXPECT_TRUE(w.prompt_shown());
    w.run(1);  // the key stays down
    w.press("no");
    EXPECT_FALSE(w.prompt_shown());
    w.run(1);
    EXPECT_FALSE(w.prompt_shown()) << "holding the key does not show the prompt again";

    w.back();  // pressed again after No
    EXPECT_TRUE(w.prompt_shown());
    // A second press neither closes the prompt nor quits; the player has to answer it.
    w.back();  // and once more while it is shown
    EXPECT_TRUE(w.prompt_shown());
    EXPECT_EQ(w.engine.active_scene_name(), "main nemu");
    EXPECT_FALSE(w.engine.system<Services>().quit_requested());
}

// Yes leads to the start screen and does not end the app. The handler created first must stay the
// one in charge, whichever scene the key was pressed in, and its prompt must still work after the
// load.
TEST(BackKey, YesHidesThePromptAndOpensTheStartScreenFromAnyScene) {
    for (int from : {kMainMenu, kVoiceBoard}) {
        SCOPED_TRACE(from);
        BackKeyWorld w;
        w.open(kMainMenu);
        // Kept to compare identity later: a count of one handler would also fit if the survivor
        // had been replaced by the newcomer.
        backandroidbutton* first = w.engine.find_first_active<backandroidbutton>();
        if (from != kMainMenu) w.open(from);
        // Counted after the optional second load, so that the one extra scene below can come from
        // Yes alone. From the main menu this also proves a reload, since the name of the active
        // scene does not change there.
        size_t scenes_before = w.scenes_shown().size();

        w.back();
        w.press("yes");
        EXPECT_EQ(w.engine.active_scene_name(), "main nemu");
        EXPECT_EQ(w.scenes_shown().size(), scenes_before + 1) << "main nemu is loaded anew";
        EXPECT_NE(w.find("title"), nullptr);
        EXPECT_FALSE(w.prompt_shown()) << "the prompt does not stay over the new scene";
        EXPECT_EQ(w.handlers(), 1) << "the copy that came with the scene is gone";
        EXPECT_EQ(w.engine.find_first_active<backandroidbutton>(), first);
        EXPECT_FALSE(w.engine.system<Services>().quit_requested());

        w.back();  // the survivor's prompt came along and still answers
        EXPECT_TRUE(w.prompt_shown());
        EXPECT_EQ(error_logs(w), std::vector<std::string>{});
    }
}

// Here the prompt stands beside the handler at the top level. The handler survives a scene load
// and the prompt does not, so the mismatch is reported as soon as the scene opens, before any key
// is pressed.
TEST(BackKey, APromptThatCannotTravelWithTheHandlerIsReported) {
    json handler = back_key_handler();
    // The prompt is copied out before the children are erased; afterwards there would be nothing
    // left to copy.
    json prompt = handler["children"][0];
    handler.erase("children");
    LevelWorld w({{kMainMenu, scene_with({handler, prompt})}});
    w.open(kMainMenu);
    std::vector<std::string> errors = error_logs(w);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("outside"), std::string::npos) << errors[0];

    // Gone with the next scene: the key then reports it instead of touching a removed object.
    w.open(kVoiceBoard);
    // The second scene is empty, so the handler answering here is the survivor from the first. Its
    // prompt is gone, and the press must end in a second error line.
    w.engine.input().press_back();
    w.frame();
    errors = error_logs(w);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("no exit prompt"), std::string::npos) << errors[1];
}

// --- The sound toggle --------------------------------------------------------------------

json sound_toggle() {
    // Both images start enabled and the toggle switches the images, not their objects. The objects
    // stay active, so find still returns the one whose image is off.
    return {{"name", "sound button"},
            {"components",
             {button_to("Soundmanger", "OnButtonpress"),
              {{"type", "Soundmanger"}, {"Sound_On", "sound on"}, {"Sound_Off", "sound off"}}}},
            {"children",
             {{{"name", "sound on"}, {"components", {{{"type", "UiImage"}}}}},
              {{"name", "sound off"}, {"components", {{{"type", "UiImage"}}}}}}}};
}

// The pause belongs to the engine's audio and outlives a scene, while each scene brings a new
// toggle. A new toggle must take its state from the audio; one that started from a default would
// show sound on while muted, and its first press would do the wrong thing.
TEST(Soundmanger, TheToggleShowsTheGlobalPauseAcrossSceneLoads) {
    LevelWorld w(
        {{kMainMenu, scene_with({sound_toggle()})}, {kVoiceBoard, scene_with({sound_toggle()})}});
    // The audio, the toggle and both images have to agree, with exactly one image showing.
    auto expect_showing = [&](bool muted) {
        EXPECT_EQ(w.engine.system<Audio>().paused(), muted);
        EXPECT_EQ(w.find("sound button")->get<Soundmanger>()->muted(), muted);
        EXPECT_EQ(w.find("sound on")->get<UiImage>()->enabled(), !muted);
        EXPECT_EQ(w.find("sound off")->get<UiImage>()->enabled(), muted);
    };
    auto press = [&] {
        w.find("sound button")->get<Button>()->click();
        w.frame();
    };
    w.open(kMainMenu);
    ASSERT_EQ(w.list_error, "");
    expect_showing(false);
    press();
    expect_showing(true);

    w.open(kVoiceBoard);  // a new toggle, made while muted
    expect_showing(true);
    press();  // its first press brings sound back
    expect_showing(false);
    press();
    expect_showing(true);

    w.open(kMainMenu);
    expect_showing(true);
    // Three presses give three pause events. A fourth would mean that a toggle sets the pause when
    // it is created.
    std::vector<Event> pauses = w.trace.of("pause");
    EXPECT_EQ(pauses.size(), 3u) << "only presses touch the pause, loads do not";
}

// The preference holds 1 for sound off and 0 for sound on, and may be missing altogether. Missing
// and 0 both start with sound, and a press then stores the new state.
TEST(Soundmanger, ThePlayersChoiceIsKeptAndAppliedAtTheNextStart) {
    struct Case {
        const char* what;
        std::optional<int> kept;  // the preference as an earlier run left it
        bool muted;               // at start
    };
    const std::vector<Case> cases{
        {"no choice kept", std::nullopt, false},
        {"sound left off", 1, true},
        {"sound switched back on", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWorld w({{kMainMenu, scene_with({sound_toggle()})}});
        Preferences& preferences = w.engine.system<Services>().preferences();
        // The order matters: the preference is written first, then applied to the audio, and the
        // scene opens last so that its toggle finds the pause already set.
        if (c.kept) preferences.set_int(kSoundOffKey, *c.kept);
        apply_saved_sound_choice(w.engine);
        w.open(kMainMenu);
        EXPECT_EQ(w.engine.system<Audio>().paused(), c.muted);
        EXPECT_EQ(w.find("sound button")->get<Soundmanger>()->muted(), c.muted);
        // Nothing kept: the start does not touch the pause at all.
        EXPECT_EQ(w.trace.of("pause").size(), c.muted ? 1u : 0u);
        w.find("sound button")->get<Button>()->click();
        w.frame();
        EXPECT_EQ(w.engine.system<Audio>().paused(), !c.muted);
        // The fallback of -1 tells a missing value from a stored 0. Switching the sound back on
        // must store 0, not remove the key.
        EXPECT_EQ(preferences.get_int(kSoundOffKey, -1), c.muted ? 0 : 1);
        EXPECT_FALSE(preferences.has_key("Consent")) << "the ads' rule is not the toggle's";
    }
}

// --- Quit and switch-off buttons ---------------------------------------------------------

TEST(MenuButtons, QuitEndsTheAppAndASwitchedOffButtonIgnoresPressesUntilSwitchedOn) {
    LevelWorld w({{kMainMenu, scene_with({{{"name", "quit"},
                                           {"components",
                                            {button_to("exitbutton", "Exitgame"),
                                             {{"type", "exitbutton"}},
                                             {{"type", "hidebutton"}}}}}})}});
    w.open(kMainMenu);
    ASSERT_EQ(w.list_error, "");
    SceneObject* quit = w.find("quit");
    auto* switcher = quit->get<hidebutton>();
    Button* button = quit->get<Button>();

    // Switching off is a state, not a count: after two calls a single enablebutton is enough.
    switcher->disbale_Button();
    switcher->disbale_Button();  // already off: no change
    EXPECT_FALSE(button->interactable);
    // click itself respects the switch, so even a press made from code does nothing while the
    // button is off.
    button->click();
    EXPECT_FALSE(w.engine.system<Services>().quit_requested());

    switcher->enablebutton();
    EXPECT_TRUE(button->interactable);
    button->click();
    EXPECT_TRUE(w.engine.system<Services>().quit_requested());
    // One event for two clicks confirms that the ignored one never reached the quit operation.
    EXPECT_EQ(w.trace.of("quit").size(), 1u);
}

/// A platform where the app may or may not end itself.
class EndingBackend : public NullBackend {
  public:
    // Answers app_can_end as the test wishes and leaves everything else to NullBackend.
    explicit EndingBackend(bool can_end) : can_end_(can_end) {}
    bool app_can_end() const override { return can_end_; }

  private:
    bool can_end_;
};

// A quit button is of no use where the app cannot end itself, so it must disappear there. The
// button asks the backend; the scene is the same in both cases.
TEST(MenuButtons, TheQuitButtonShowsOnlyWhereTheAppCanEndItself) {
    struct Case {
        const char* what;
        bool can_end;
    };
    const Case cases[] = {{"a window", true}, {"a browser tab", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWorld w(
            {{kMainMenu,
              scene_with({{{"name", "quit"},
                           {"components",
                            {button_to("exitbutton", "Exitgame"), {{"type", "exitbutton"}}}}}})}});
        EndingBackend backend(c.can_end);
        // Set before the scene opens, so that the button meets this backend from its first frame.
        w.engine.set_backend(&backend);
        w.open(kMainMenu);
        ASSERT_EQ(w.list_error, "");
        w.frame();
        EXPECT_EQ(w.find("quit") != nullptr, c.can_end);
        // The backend is declared after the world and destroyed before it. Without this line the
        // engine would hold a dangling pointer while it shuts down.
        w.engine.set_backend(nullptr);
    }
}

// A hidebutton without a Button beside it makes the whole scene fail to load, so not even the
// object itself appears. The single error names what is needed.
TEST(MenuButtons, AHideButtonNeedsAButtonOnItsObject) {
    LevelWorld w({{kMainMenu,
                   scene_with({{{"name", "bare"}, {"components", {{{"type", "hidebutton"}}}}}})}});
    w.open(kMainMenu);
    EXPECT_EQ(w.find("bare"), nullptr) << "the scene is refused";
    std::vector<std::string> errors = error_logs(w);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("needs a Button"), std::string::npos) << errors[0];
}

// --- Store buttons -----------------------------------------------------------------------

TEST(StoreButtons, TheRateButtonCarriesTheReviewIdAndTheOtherOpensTheSiblingApp) {
    // Declared before the engine so that it outlives it.
    HeadlessBackend backend;
    Engine engine;
    // Sets a known host before either button is used, because the expected addresses below are
    // compared as whole strings.
    ASSERT_EQ(GameSettings::use_store_host(engine.system<AssetStore>(), "store.example.invalid"),
              "");
    engine.set_backend(&backend);
    piece_testing::TraceLog trace;
    engine.set_trace(&trace);
    SceneObject& buttons = engine.create_object("store buttons");
    buttons.add<normalreviewscript>().openreviewscript();
    buttons.add<openarabicgame>().openarabicgamesbutton();
    const std::vector<std::string> expected{
        "https://store.example.invalid/store/apps/details?id=com.Pellovar.tallykite"
        "&reviewId=zibble%2Dreview%2D01",
        "https://store.example.invalid/store/apps/details?id=com.Pellovar.reedmoth"};
    std::vector<Event> urls = trace.of("url");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].fields["url"], expected[0]);
    EXPECT_EQ(urls[1].fields["url"], expected[1]);
    // The trace records that an address was asked for, the backend that it was handed over.
    // Checking one alone would miss a failure in the other.
    EXPECT_EQ(backend.links(), expected) << "traced, but not opened";
    // The trace is declared after the engine and so is destroyed first; the engine must not keep a
    // pointer to it.
    engine.set_trace(nullptr);
    engine.set_backend(nullptr);
}

// The review id goes into the address as it stands, so it has to be percent-encoded already.
// "a%2Fb~c" passes unchanged and is not encoded twice. A space, a % without two hex digits after
// it, or an & that would start another parameter is refused, as are a missing id and a number.
TEST(StoreButtons, AReviewIdThatIsNotEncodedTextOpensNothingAndSaysWhy) {
    struct Case {
        const char* settings;
        const char* url;     // empty: nothing opens
        const char* reason;  // in the error line
    };
    const Case cases[] = {
        {R"({"storeHost": "a.example", "reviewId": "a%2Fb~c"})",
         "https://a.example/store/apps/details?id=com.Pellovar.tallykite&reviewId=a%2Fb~c", ""},
        {R"({"storeHost": "a.example", "reviewId": "my review"})", "", "not percent-encoded"},
        {R"({"storeHost": "a.example", "reviewId": "100%"})", "", "not percent-encoded"},
        {R"({"storeHost": "a.example", "reviewId": "a&id=x"})", "", "not percent-encoded"},
        {R"({"storeHost": "a.example"})", "", "no reviewId"},
        {R"({"storeHost": "a.example", "reviewId": 7})", "", "must be a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Each case gets an asset folder of its own holding nothing but its settings, and a new
        // engine to read them.
        piece_testing::ScratchDir folder;
        folder.write("settings.json", c.settings);
        EngineConfig config;
        config.asset_root = folder.path().string();
        Engine engine(config);
        piece_testing::TraceLog trace;
        engine.set_trace(&trace);
        engine.create_object("rate").add<normalreviewscript>().openreviewscript();
        std::vector<Event> urls = trace.of("url");
        std::vector<Event> logs = trace.of("log");
        // An empty url marks a case that must fail. Success has to be silent, and a failure must
        // leave exactly one error line and open nothing.
        if (*c.url) {
            ASSERT_EQ(urls.size(), 1u);
            EXPECT_EQ(urls[0].fields["url"], c.url);
            EXPECT_TRUE(logs.empty());
        } else {
            EXPECT_TRUE(urls.empty());
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].fields["level"], "error");
            EXPECT_NE(logs[0].fields["text"].get<std::string>().find(c.reason), std::string::npos)
                << logs[0].fields["text"];
        }
        engine.set_trace(nullptr);
    }
}

// --- The shipped menus, played through real touches ----------------------------------------

/// The shipped game from a start scene, driven by harness script lines, with its trace.
class ShippedGame {
  public:
    // The trace is attached before the scene loads, so the start is recorded as well. A
    // constructor cannot use ASSERT, so a failed start is kept in start_error for the test to
    // check first.
    explicit ShippedGame(const std::string& scene) {
        piece_testing::clear_lock_flags();
        engine.set_trace(&trace);
        Options options;
        options.scene = scene;
        start_error = load_start_scene(engine, options);
    }
    // Needed because the trace is declared after the engine and is therefore destroyed before it.
    ~ShippedGame() { engine.set_trace(nullptr); }
    /// Runs the lines; false when one failed.
    bool play(const std::string& lines) {
        // ASSERT cannot be used in a function that returns a value. A line that does not parse
        // fails the test through EXPECT, and whatever was parsed still runs.
        ScriptParse script = parse_script(lines);
        EXPECT_EQ(script.error, "") << lines;
        return runner.run(script.commands);
    }
    /// A tap at a canvas point, given in canvas pixels.
    bool tap(Vec2 canvas) {
        // Script touches are given in world coordinates, so the canvas point is converted through
        // the camera as it is at this moment. Down and up share one point, which makes the touch a
        // tap and not a drag.
        Vec2 at = engine.camera().screen_to_world(canvas);
        std::string where = std::to_string(at.x) + " " + std::to_string(at.y);
        return play("down " + where + "\nup " + where + "\n");
    }
    bool prompt_shown() const { return engine.find_active("exit prompt") != nullptr; }
    /// Lock flags set from trace event `from` on.
    std::vector<std::string> flags_set(size_t from = 0) const {
        // Flags that are cleared are traced too, hence the check for true. A flag set twice is
        // listed twice.
        std::vector<std::string> out;
        for (const Event& e : trace.of("flag", from))
            if (e.fields["value"] == true) out.push_back(e.fields["name"]);
        return out;
    }
    // -1 lies outside the bar's range of 0 to 1, so a missing bar fails the comparison instead of
    // being read through a null pointer.
    float bar() {
        SceneObject* bar = engine.find_active("scroll bar");
        return bar ? bar->get<ScrollBar>()->value : -1;
    }

    Engine engine;
    TraceLog trace;
    std::string start_error;
    // Declared last because it is built from the engine above it, and its callback uses both the
    // engine and the trace through `this`.
    ScriptRunner runner{engine,
                        [this](double dt) {
                            engine.run_frame(dt);
                            trace.after_frame(engine);
                        },
                        Engine::kDefaultFrameTime};
};

// Canvas points of the shipped buttons (tools/make-levels lays them out).
const Vec2 kHouseButton{100, 100};
const Vec2 kCategoryMenuButton{1820, 330};
const Vec2 kPromptNo{1160, 280};

// Two ways of moving a letter are tried under the prompt, the place command and a plain drag. The
// same place command sets a flag once No is tapped, which shows that the prompt was what held it
// back before.
TEST(ExitPrompt, WhileItShowsTheLevelBeneathTakesNoTouchAndThenPlaysOn) {
    ShippedGame game("levelone");
    ASSERT_EQ(game.start_error, "");
    ASSERT_TRUE(game.play("frames 1\nkey back\n"));
    ASSERT_TRUE(game.prompt_shown());
    ASSERT_TRUE(game.play("place Aletter\nwait 1\ndrag -4.6 -0.6 0.9 1.45 12\nwait 1\n"));
    EXPECT_EQ(game.flags_set(), std::vector<std::string>{}) << "nothing placed under the prompt";
    // No touch sound either: the touch never reached a letter, as opposed to reaching it and being
    // turned down later.
    EXPECT_EQ(game.trace.sounds("whenplayertouchletter").size(), 0u);
    ASSERT_TRUE(game.play("key back\n"));
    EXPECT_TRUE(game.prompt_shown()) << "the back key again leaves it shown";

    ASSERT_TRUE(game.tap(kPromptNo));
    EXPECT_FALSE(game.prompt_shown());
    ASSERT_TRUE(game.play("place Aletter\nwait 0.5\n"));
    EXPECT_EQ(game.flags_set().size(), 1u) << "the level plays on once the prompt is gone";
}

// The input under the prompt adds up to four pages forward, plus a swipe. It must be dropped, not
// saved up: one press after No leads to page 1 at 1 / 6, not further.
TEST(ExitPrompt, WhileItShowsTheMenuBeneathIgnoresArrowsTheWheelAndSwipes) {
    ShippedGame game("scroller main menu");
    ASSERT_EQ(game.start_error, "");
    ASSERT_TRUE(game.play("frames 1\nkey back\n"));
    ASSERT_TRUE(game.prompt_shown());
    ASSERT_TRUE(game.play("key right\nwheel -2\nkey right\ndrag 3 0 -3 0 10\nwait 3\n"));
    EXPECT_NEAR(game.bar(), 0, 1e-3) << "the first page stays";
    EXPECT_TRUE(game.prompt_shown());

    ASSERT_TRUE(game.tap(kPromptNo));
    EXPECT_FALSE(game.prompt_shown());
    ASSERT_TRUE(game.play("key right\nwait 3\n"));
    EXPECT_NEAR(game.bar(), 1.0f / 6, 1e-3) << "the arrows move the pages again";
}

// The prompt blocks input but does not stop what is already running. The win goes on to load the
// next level, and the prompt crosses that load with its handler and keeps blocking there.
TEST(ExitPrompt, AWinUnderWayOpensTheNextLevelUnderThePromptWhichStillTakesTheInput) {
    ShippedGame game("levelone");
    ASSERT_EQ(game.start_error, "");
    // Only one frame follows the last letter, so the win is still under way when the back key is
    // pressed.
    ASSERT_TRUE(
        game.play("frames 1\nplace Aletter\nframes 2\nplace D_lettereyes\nframes 2\n"
                  "place Z__letter\nframes 2\nplace J_letter\nframes 1\n"));
    ASSERT_EQ(game.flags_set().size(), 4u);
    ASSERT_TRUE(game.play("key back\nwait 5\n"));
    EXPECT_EQ(game.engine.active_scene_name(), "leveltwo") << "the win ran to its end";
    EXPECT_TRUE(game.prompt_shown()) << "the prompt stays until answered";

    // Both checks below count from this mark, which leaves out the four flags of the first level.
    size_t before = game.trace.mark();
    ASSERT_TRUE(game.play("place O_letter\nwait 1\n"));
    EXPECT_EQ(game.flags_set(before), std::vector<std::string>{});
    ASSERT_TRUE(game.tap(kPromptNo));
    ASSERT_TRUE(game.play("place O_letter\nwait 0.5\n"));
    EXPECT_EQ(game.flags_set(before).size(), 1u);
}

// The second case starts on the start screen, goes to the category menu and comes back. The start
// scene is then loaded a second time, so exactly one handler shows that its new copy was dropped.
TEST(HomeButton, TheCategoryMenusHouseOpensTheStartScreen) {
    struct Case {
        const char* start;
        std::vector<Vec2> taps;  // the last one on the category menu's house
    };
    const Case cases[] = {
        {"scroller main menu", {kHouseButton}},
        {"main nemu", {kCategoryMenuButton, kHouseButton}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ShippedGame game(c.start);
        ASSERT_EQ(game.start_error, "");
        ASSERT_TRUE(game.play("frames 1\n"));
        // The frame after each tap lets the opened scene arrive; the next tap is meant for a
        // button in that scene.
        for (Vec2 at : c.taps) ASSERT_TRUE(game.tap(at) && game.play("frames 1\n"));
        EXPECT_EQ(game.engine.active_scene_name(), "main nemu");
        EXPECT_NE(game.engine.find_active("quit button"), nullptr);
        EXPECT_EQ(game.engine.count_active<backandroidbutton>(), 1);
        EXPECT_FALSE(game.prompt_shown());
    }
}

TEST(Soundmanger, EveryShippedSceneThatSoundsHasAToggleATapSwitches) {
    // This first game is there to supply the scene names. Each scene is then started in a game of
    // its own, so a mute from one cannot reach the next.
    ShippedGame list("main nemu");
    ASSERT_EQ(list.start_error, "");
    for (const std::string& scene : list.engine.system<SceneLibrary>().names()) {
        // The placeholder shows a caption only; the playground is a developer's scene.
        if (scene == "Level_40" || scene == "piece playground") continue;
        SCOPED_TRACE(scene);
        ShippedGame game(scene);
        ASSERT_EQ(game.start_error, "");
        ASSERT_TRUE(game.play("frames 1\n"));
        auto* toggle = game.engine.find_first_active<Soundmanger>();
        ASSERT_NE(toggle, nullptr) << "no sound toggle";
        const Button* button = toggle->object().get<Button>();
        ASSERT_NE(button, nullptr);
        // Asks which widget would take a press at the button's centre. A toggle covered by another
        // widget would exist and yet never get the tap.
        EXPECT_EQ(widget_taking_press(game.engine, button->center_px()), button);
        ASSERT_TRUE(game.tap(button->center_px()));
        std::vector<Event> pauses = game.trace.of("pause");
        // Each game starts with sound, so one tap gives one pause event, and that event switches
        // the pause on.
        ASSERT_EQ(pauses.size(), 1u);
        EXPECT_EQ(pauses[0].fields["on"], true);
    }
}

}  // namespace
}  // namespace zibble
