// Which widget a touch belongs to: only the one the child sees on top where it begins reacts,
// and whatever lies beneath it neither clicks nor scrolls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_modes.h"
#include "piece_world.h"
#include "platform/core/engine.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using piece_testing::TraceLog;

/// A bare engine whose buttons note their clicks by name.
class PressWorld {
  public:
    void frame() { engine.run_frame(Engine::kDefaultFrameTime); }
    // Queues one event and runs a frame at once, so each event is handled in a frame of its own
    // and its effects can be checked as soon as this returns.
    void touch(TouchEvent::Kind kind, Vec2 p) {
        engine.input().push({kind, 0, p});
        frame();
    }
    // Down and Up take a frame each. No idle frame follows, so press_owner() still names the
    // touched widget after the tap.
    void tap(Vec2 p) {
        touch(TouchEvent::Kind::Down, p);
        touch(TouchEvent::Kind::Up, p);
    }
    /// A button `size` wide and high centred on canvas point `at`, that notes its clicks.
    Button& button(const std::string& name, Vec2 at, int order = Widget::kLayer,
                   SceneObject* parent = nullptr, Vec2 size = {200, 200}) {
        Button& b = engine.create_object(name, parent).add<Button>();
        place(b, at, size, order);
        // The name is captured by copy but `this` by pointer, so a PressWorld must stay where it
        // was built once it has buttons.
        b.add_listener([this, name] { clicked.push_back(name); });
        return b;
    }
    UiImage& image(const std::string& name, Vec2 at, Vec2 size, int order = Widget::kLayer,
                   SceneObject* parent = nullptr) {
        UiImage& i = engine.create_object(name, parent).add<UiImage>();
        place(i, at, size, order);
        return i;
    }
    static void place(Widget& w, Vec2 at, Vec2 size, int order) {
        w.anchor = {0, 0};
        w.offset = at;
        w.size = size;
        w.sortingOrder = order;
    }

    Engine engine;
    std::vector<std::string> clicked;
};

using Names = std::vector<std::string>;

TEST(WidgetPress, OnlyTheButtonOnTopUnderTheTouchClicks) {
    struct Case {
        const char* what;
        std::function<void(PressWorld&)> build;
        Names clicked;  // by a tap at (500, 500)
    };
    // Both points put a 200 px wide button under the tap: one at `spot` spans x 400 to 600, one at
    // `beside` 460 to 660, and 500 is inside both. A button at x 800 starts at 700 and is missed.
    const Vec2 spot{500, 500}, beside{560, 500};
    const std::vector<Case> cases{
        {"a higher order wins though made first",
         [&](PressWorld& t) {
             t.button("top", spot, 1500);
             t.button("bottom", beside, 1000);
         },
         {"top"}},
        {"a higher order wins though made last",
         [&](PressWorld& t) {
             t.button("bottom", spot, 1000);
             t.button("top", beside, 1500);
         },
         {"top"}},
        {"the same order: the one made later is drawn later, on top",
         [&](PressWorld& t) {
             // No order is given, so both get Widget::kLayer and creation order breaks the tie.
             t.button("earlier", spot);
             t.button("later", beside);
         },
         {"later"}},
        {"a disabled button on top takes nothing",
         [&](PressWorld& t) {
             t.button("bottom", spot, 1000);
             t.button("top", beside, 1500).set_enabled(false);
         },
         {"bottom"}},
        {"a button on an inactive object takes nothing",
         [&](PressWorld& t) {
             t.button("bottom", spot, 1000);
             t.button("top", beside, 1500).object().set_active(false);
         },
         {"bottom"}},
        {"a button that is not interactable still covers the one beneath",
         [&](PressWorld& t) {
             t.button("bottom", spot, 1000);
             // Unlike set_enabled(false) above, which lets the touch fall through, this leaves the
             // button in the way: it takes the touch and does nothing with it.
             t.button("top", beside, 1500).interactable = false;
         },
         {}},
        {"a button that is not under the point does not cover",
         [&](PressWorld& t) {
             t.button("bottom", spot, 1000);
             t.button("top", {800, 500}, 1500);
         },
         {"bottom"}},
        {"a picture on a child of the button hands the touch to it",
         [&](PressWorld& t) {
             // The picture lies over the button but is a child of its object, so the click goes to
             // that button. The next row lays a picture without such a parent over a button, and
             // there nothing clicks.
             Button& b = t.button("toggle", spot);
             t.image("toggle picture", spot, {200, 200}, Widget::kLayer, &b.object());
         },
         {"toggle"}},
        {"a picture on top with no button of its own covers the button",
         [&](PressWorld& t) {
             t.button("button", spot);
             t.image("cover", spot, {400, 400});
         },
         {}},
        {"text on top lets the touch through",
         [&](PressWorld& t) {
             t.button("button", spot);
             auto& label = t.engine.create_object("label").add<TextLabel>();
             PressWorld::place(label, spot, {400, 400}, 1500);
         },
         {"button"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressWorld t;
        c.build(t);
        t.frame();
        t.tap(spot);
        EXPECT_EQ(t.clicked, c.clicked);
    }
}

TEST(WidgetPress, APromptOverTheMenuTakesEveryTouchUntilItIsHidden) {
    PressWorld w;
    w.button("menu button", {960, 540});
    // Fills the 1920 x 1080 canvas at order 2000, above the menu button; its own buttons, at 2001,
    // lie above it in turn.
    SceneObject& prompt = w.image("prompt", {960, 540}, {1920, 1080}, 2000).object();
    // At 160 px wide, Yes spans x 820 to 980 and No 1080 to 1240. The menu button spans 860 to
    // 1060, so x 920 is on both it and Yes, while 1040 is on it but in the gap.
    w.button("yes", {900, 540}, 2001, &prompt, {160, 160});
    w.button("no", {1160, 540}, 2001, &prompt, {160, 160});
    w.frame();

    w.tap({920, 540});  // on Yes, which lies over the menu button
    EXPECT_EQ(w.clicked, Names{"yes"});
    w.tap({1040, 540});  // on the panel between Yes and No, still over the menu button
    EXPECT_EQ(w.clicked, Names{"yes"});
    EXPECT_EQ(w.engine.press_owner(), prompt.get<UiImage>()) << "the panel keeps the touch";

    // Deactivating the panel's object takes its child buttons out as well: the same point that hit
    // Yes now reaches the menu button.
    prompt.set_active(false);
    w.tap({920, 540});
    EXPECT_EQ(w.clicked, (Names{"yes", "menu button"}));
}

TEST(WidgetPress, ATouchIsTheOwnersUntilTheNextOneBegins) {
    PressWorld w;
    Button& low = w.button("low", {500, 500}, 1000);
    Button& high = w.button("high", {560, 500}, 1500);
    w.frame();
    w.touch(TouchEvent::Kind::Down, {500, 500});
    EXPECT_EQ(w.engine.press_owner(), &high);
    EXPECT_TRUE(high.pressed());
    EXPECT_FALSE(low.pressed());
    // The cover goes while the finger is down: the touch stays the one it began on.
    high.object().set_active(false);
    w.touch(TouchEvent::Kind::Up, {500, 500});
    // Neither clicks: `high` is inactive by now, and `low`, though uncovered, is not where the
    // touch began.
    EXPECT_EQ(w.clicked, Names{});
    // Ownership outlasts the frame that handles the Up and is dropped by the next frame without a
    // touch.
    EXPECT_EQ(w.engine.press_owner(), &high);
    w.frame();
    EXPECT_EQ(w.engine.press_owner(), nullptr) << "no touch is down";
    w.tap({500, 500});
    EXPECT_EQ(w.clicked, Names{"low"});
}

/// A scroll view over its content of two page buttons, made after the content as in the menu.
class ScrollingPages : public ::testing::Test {
  protected:
    void SetUp() override {
        content = &w.engine.create_object("pages");
        w.button("page 0", {960, 540}, Widget::kLayer, content, {400, 400});
        w.button("page 1", {960 + 1920, 540}, Widget::kLayer, content, {400, 400});
        bar = &w.engine.create_object("bar").add<ScrollBar>();
        // Although it is made after the pages, a touch on a page still goes to the page; the view
        // covers them once its order is raised, as a test below shows.
        view = &w.engine.create_object("view").add<ScrollView>();
        view->size = {1920, 1080};
        view->content = ObjectRef(content);
        view->scrollBar = ComponentRef<ScrollBar>(bar);
        // Content twice the view's width leaves 3840 - 1920 = 1920 px of travel, so dragging n px
        // to the left from the start brings value() to n / 1920.
        view->contentWidth = 1920 * 2;
        w.frame();
    }
    PressWorld w;
    SceneObject* content = nullptr;
    ScrollBar* bar = nullptr;
    ScrollView* view = nullptr;
};

TEST_F(ScrollingPages, ATouchOnAPageClicksItUnlessItMovesFarEnoughToBeADrag) {
    struct Case {
        const char* what;
        std::vector<float> moves;  // x of each move, one a frame, from a touch down at 1000
        Names clicked;
        float value;  // of the view after the moves
    };
    // Taken from the view, so the rows test the limit itself: exactly kDragSlop pixels is still a
    // click, one pixel more is a drag. The row of small moves needs the slop to be under 45, the
    // distance from 1000 to 955.
    const float slop = ScrollView::kDragSlop;
    const Case cases[] = {
        {"held still", {1000}, {"page 0"}, 0},
        {"a wobble within the slop, rightwards (the view is at its left end)",
         {1000 + slop},
         {"page 0"},
         0},
        {"a wobble within the slop, leftwards: the pages follow it",
         {1000 - slop},
         {"page 0"},
         slop / 1920},
        {"past the slop in one move: a drag", {1000 - slop - 1}, {}, (slop + 1) / 1920},
        {"past the slop in small moves: the pages followed from the first pixel",
         {997, 994, 990, 985, 979, 972, 964, 955},
         {},
         45.0f / 1920},
        {"a long drag from a page, as a child swipes", {520}, {}, 480.0f / 1920.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one view, so its value and the click list are put back first; the frame
        // in between also ends the last row's touch.
        view->set_value(0);
        w.frame();
        w.clicked.clear();
        w.touch(TouchEvent::Kind::Down, {1000, 540});
        EXPECT_FALSE(view->dragging());
        for (float x : c.moves) w.touch(TouchEvent::Kind::Move, {x, 540});
        // A row expects a click exactly when it expects no drag, so an empty list doubles as the
        // flag for dragging.
        EXPECT_EQ(view->dragging(), c.clicked.empty());
        // The distance counts from the touch down, not from where the slop was passed: ending at
        // 955 gives 45 / 1920, about 0.023.
        EXPECT_FLOAT_EQ(view->value(), c.value);
        EXPECT_FLOAT_EQ(bar->value, c.value);
        // Lifts where the last move ended, so the release adds no travel of its own; this needs at
        // least one move in each row.
        w.touch(TouchEvent::Kind::Up, {c.moves.back(), 540});
        EXPECT_EQ(w.clicked, c.clicked);
        EXPECT_FALSE(view->dragging());
    }
}

TEST_F(ScrollingPages, ADragBesideThePagesScrollsAndClicksNothing) {
    // Page 0 spans x 760 to 1160, so 1500 is on the bare view, which drags from the touch down
    // without waiting for any slop.
    w.touch(TouchEvent::Kind::Down, {1500, 540});
    EXPECT_TRUE(view->dragging());
    w.touch(TouchEvent::Kind::Move, {1020, 540});  // 480 px of the 1920 px of travel
    // 480 / 1920 = 0.25. Page 0's centre moves from 960 to 480, so it then spans 280 to 680 and
    // has x 500 inside.
    EXPECT_FLOAT_EQ(view->value(), 0.25f);
    EXPECT_FLOAT_EQ(bar->value, 0.25f);
    // Page 0 has slid under the finger; lifting on it is no press of it.
    ASSERT_TRUE(content->children()[0]->get<Button>()->contains({500, 540}));
    w.touch(TouchEvent::Kind::Up, {500, 540});
    EXPECT_EQ(w.clicked, Names{});
}

TEST_F(ScrollingPages, AScrollViewOfAHigherOrderCoversItsContent) {
    view->sortingOrder = Widget::kLayer + 1;
    w.touch(TouchEvent::Kind::Down, {1000, 540});
    EXPECT_TRUE(view->dragging());
    w.touch(TouchEvent::Kind::Up, {1000, 540});
    EXPECT_EQ(w.clicked, Names{});
}

TEST(WidgetPressScene, TheCategoryMenusPagesClickAndTheGapsBetweenThemScroll) {
    piece_testing::clear_lock_flags();
    Engine engine;
    TraceLog trace;
    engine.set_trace(&trace);
    Options options;
    options.scene = "scroller main menu";
    ASSERT_EQ(load_start_scene(engine, options), "");
    engine.run_frame(Engine::kDefaultFrameTime);
    auto touch = [&](TouchEvent::Kind kind, Vec2 p) {
        engine.input().push({kind, 0, p});
        engine.run_frame(Engine::kDefaultFrameTime);
    };
    SceneObject* first = engine.find_active("letters page");
    SceneObject* second = engine.find_active("numbers page");
    SceneObject* view_object = engine.find_active("scroll view");
    ASSERT_TRUE(first && second && view_object);
    const Vec2 on_page = first->get<Button>()->center_px();
    const Vec2 next = second->get<Button>()->center_px();
    ScrollView* view = view_object->get<ScrollView>();
    ASSERT_NE(view, nullptr);

    // Halfway between the first two pages, inside the view.
    const Vec2 gap{(on_page.x + next.x) / 2, on_page.y};
    // Asks who would take a press at a point without sending one, so the clicks counted below come
    // from the tap alone.
    EXPECT_EQ(widget_taking_press(engine, gap), view);
    EXPECT_EQ(widget_taking_press(engine, on_page), first->get<Button>());

    touch(TouchEvent::Kind::Down, on_page);
    touch(TouchEvent::Kind::Up, on_page);
    std::vector<std::string> clicks;
    for (const auto& e : trace.of("click")) clicks.push_back(e.fields["obj"]);
    EXPECT_EQ(clicks, std::vector<std::string>{"letters page"});
    // `trace` is declared after `engine` and so destroyed first; detaching it leaves the engine no
    // pointer to a dead log.
    engine.set_trace(nullptr);
}

}  // namespace
}  // namespace zibble
