/*
 * Drives the UI widgets through an engine without a window. The tests build objects in code or
 * load them from a scene file, feed in touches or set values, run frames, and then read the
 * widgets' fields or the collected draw list. Positions are in canvas pixels, with widgets centred
 * on (960, 540) unless they are offset. Because input is handled during a frame, each touch is
 * followed by one before anything is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"

namespace {

using namespace zibble;

class UiWidgets : public ::testing::Test {
  protected:
    void frame() { engine.run_frame(1.0 / 60); }
    // The finger is always number 0, so successive calls form one gesture, and the frame in
    // between keeps Down, Move and Up from arriving together.
    void touch(TouchEvent::Kind kind, float x, float y) {
        engine.input().push({kind, 0, {x, y}});
        frame();
    }
    Engine engine;
};

TEST_F(UiWidgets, ADragInsideTheScrollViewMovesItsContentAndItsBar) {
    SceneObject& content = engine.create_object("pages");
    SceneObject& page = engine.create_object("page 2", &content);
    page.add<UiImage>().offset = {1920, 0};
    SceneObject& bar_object = engine.create_object("bar");
    ScrollBar& bar = bar_object.add<ScrollBar>();
    auto& view = engine.create_object("view").add<ScrollView>();
    view.size = {1920, 1080};
    view.content = ObjectRef(&content);
    view.scrollBar = ComponentRef<ScrollBar>(&bar);
    view.contentWidth = 1920 * 3;  // three pages: 3840 px of travel
    frame();

    touch(TouchEvent::Kind::Down, 1500, 500);
    touch(TouchEvent::Kind::Move, 540, 500);  // 960 px to the left: a quarter of the travel
    // The finger went from 1500 to 540, and 960 / 3840 is 0.25. The content moves to negative x as
    // the value grows.
    EXPECT_FLOAT_EQ(view.value(), 0.25f);
    EXPECT_FLOAT_EQ(bar.value, 0.25f);
    EXPECT_FLOAT_EQ(content.position().x, -960);
    EXPECT_FLOAT_EQ(page.get<UiImage>()->center_px().x, 960 + 1920 - 960);
    // This is 2500 px to the right of where the finger went down; the value has to stop at 0
    // instead of going negative.
    touch(TouchEvent::Kind::Move, 4000, 500);  // far past the left end
    EXPECT_FLOAT_EQ(view.value(), 0);
    touch(TouchEvent::Kind::Up, 4000, 500);

    // With the finger lifted, the link runs the other way: the view takes the bar's value on the
    // next frame and moves the content by the full 3840 px.
    bar.set_value(1);  // as a menu or a script would
    frame();
    EXPECT_FLOAT_EQ(view.value(), 1);
    EXPECT_FLOAT_EQ(content.position().x, -3840);
}

// The scroll bar is drawn as rounded parts only: a track over the whole bar, and the handle (in
// the bar's colour) a quarter of it wide, from its left end at value 0 to its right end at 1.
TEST_F(UiWidgets, TheScrollBarDrawsARoundedTrackAndARoundedHandleWhereItsValueSays) {
    ScrollBar& bar = engine.create_object("bar").add<ScrollBar>();
    bar.size = {800, 40};
    bar.color = {0.2f, 0.4f, 0.9f, 1};
    // These are the edges of an 800 by 40 bar around the canvas centre: 560 to 1360 across and 520
    // to 560 down.
    const float left = 960 - 400, right = 960 + 400, top = 540 - 20, bottom = 540 + 20;
    struct Case {
        float value;
        float handle_left_at_most, handle_right_at_least;  // where the handle must reach
    };
    // A handle about 200 px wide spans roughly 560 to 760 at value 0, 860 to 1060 at 0.5 and 1160
    // to 1360 at 1. The limits leave some slack inside those spans, so they fix the place without
    // fixing the exact pixels.
    for (const Case& c : {Case{0, left + 10, left + 150}, Case{0.5f, 960 - 80, 960 + 80},
                          Case{1, right - 150, right - 10}}) {
        SCOPED_TRACE(c.value);
        bar.set_value(c.value);
        DrawList list;
        collect_drawing(engine, list);
        ASSERT_FALSE(list.items.empty());
        // The track has to be the first item so that the handle is painted over it. Corners run
        // clockwise from the top left.
        const DrawItem& track = list.items.front();
        EXPECT_EQ(track.corners[0], (Vec2{left, top}));
        EXPECT_EQ(track.corners[2], (Vec2{right, bottom}));
        const DrawItem* handle = nullptr;
        for (const DrawItem& item : list.items) {
            const float height = item.corners[3].y - item.corners[0].y;
            EXPECT_NEAR(item.corner_radius, height / 2, 0.01f) << "a part with square ends";
            EXPECT_GE(item.corners[0].x, left);
            EXPECT_LE(item.corners[2].x, right);
            if (item.color == bar.color) handle = &item;
        }
        ASSERT_NE(handle, nullptr) << "no part in the bar's colour";
        const float width = handle->corners[1].x - handle->corners[0].x;
        // A quarter of 800 is 200, and anything from 160 to 240 passes.
        EXPECT_NEAR(width, 800 * 0.25f, 800 * 0.05f);
        EXPECT_LE(handle->corners[0].x, c.handle_left_at_most);
        EXPECT_GE(handle->corners[1].x, c.handle_right_at_least);
    }
}

TEST_F(UiWidgets, ADragThatStartsOutsideTheViewScrollsNothing) {
    SceneObject& content = engine.create_object("pages");
    auto& view = engine.create_object("view").add<ScrollView>();
    view.size = {400, 200};
    view.content = ObjectRef(&content);
    view.contentWidth = 1200;
    frame();
    // The view covers 760 to 1160 by 440 to 640, so this point is well outside. The content has
    // 800 px of travel, so a drag that was wrongly accepted would show up as a non-zero value.
    touch(TouchEvent::Kind::Down, 100, 100);
    touch(TouchEvent::Kind::Move, 50, 100);
    EXPECT_EQ(view.value(), 0);
    EXPECT_EQ(content.position().x, 0);
}

TEST_F(UiWidgets, SortingOrdersPlaceWidgetsAmongTheSprites) {
    auto sprite = [&](const char* name, int order, Color color) {
        Sprite& s = engine.create_object(name).add<Sprite>();
        s.size = {1, 1};
        s.sortingOrder = order;
        s.color = color;
    };
    const Color piece{1, 0, 0, 1}, effect{0, 1, 0, 1}, background{0, 0, 1, 1}, overlay{1, 1, 0, 1},
        backdrop_text{0, 1, 1, 1};
    // Made in an order that differs from the drawing order.
    engine.create_object("menu button").add<Button>().color = overlay;
    sprite("piece", 0, piece);
    auto& text = engine.create_object("title").add<TextLabel>();
    text.sortingOrder = -100;
    text.color = backdrop_text;
    auto& back = engine.create_object("background").add<UiImage>();
    back.size = {1920, 1080};
    back.sortingOrder = -100;
    back.color = background;
    sprite("sparkle", 10, effect);

    DrawList list;
    collect_drawing(engine, list);
    // The title and the background share the order -100, yet the text is drawn one layer higher,
    // at -99. It therefore stays readable although the background was made after it.
    const std::vector<std::pair<Color, int>> expected{
        {background, -100}, {backdrop_text, -99}, {piece, 0}, {effect, 10}, {overlay, 1000}};
    ASSERT_EQ(list.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.items[i].color, expected[i].first);
        EXPECT_EQ(list.items[i].layer, expected[i].second);
    }
}

TEST_F(UiWidgets, SceneFilesSetTheSortingOrderOfEveryWidgetType) {
    const std::vector<std::string> types{"Button", "UiImage", "ScrollBar", "ScrollView", "Text"};
    // Each type gets its own order, from -100 down to -104, so a value that reached the wrong
    // widget would be noticed.
    nlohmann::json objects = nlohmann::json::array();
    for (size_t i = 0; i < types.size(); ++i)
        objects.push_back(
            {{"name", types[i]},
             {"components", {{{"type", types[i]}, {"sortingOrder", -100 - int(i)}}}}});
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("zibble-widget-orders-" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the engine reads it.
    std::ofstream(file) << nlohmann::json{{"objects", objects}}.dump();
    const std::string error = engine.load_scene_file(file.string());
    std::filesystem::remove(file);
    ASSERT_EQ(error, "");
    ASSERT_EQ(engine.objects().size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(types[i]);
        // Asking for the base type finds whichever widget the object holds, so one check serves
        // all five types.
        const Widget* widget = engine.objects()[i]->get<Widget>();
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->sortingOrder, -100 - int(i));
    }
    EXPECT_EQ(engine.create_object("plain").add<UiImage>().sortingOrder, Widget::kLayer);
}

struct ClickCounter : Component {
    int clicks = 0;
    int last_argument = 0;
    void Count() { ++clicks; }
    void CountBy(int n) { last_argument = n; }
};
// Button bindings look a component up by this registered name, which differs from the C++ one.
ZIBBLE_COMPONENT(ClickCounter) {
    return TypeBuilder<ClickCounter>("ProbeClickCounter")
        .op("Count", &ClickCounter::Count)
        .op("CountBy", &ClickCounter::CountBy);
}

TEST_F(UiWidgets, AButtonPressRunsItsBindingsOnTheFirstActiveInstanceOnly) {
    // The inactive counter is made first, so a lookup that ignored the active state would pick it
    // and be caught.
    SceneObject& hidden = engine.create_object("hidden counter");
    auto& hidden_counter = hidden.add<ClickCounter>();
    hidden.set_active(false);
    auto& counter = engine.create_object("counter").add<ClickCounter>();
    auto& button = engine.create_object("button").add<Button>();
    button.size = {200, 200};  // centred on the canvas
    button.onClick = {{"ProbeClickCounter", "Count", std::nullopt},
                      {"ProbeClickCounter", "CountBy", 7}};
    frame();

    touch(TouchEvent::Kind::Down, 960, 540);
    EXPECT_TRUE(button.pressed());
    // The lift is 5 px away from the press but still inside the button, which covers 860 to 1060
    // by 440 to 640, so it counts as a click.
    touch(TouchEvent::Kind::Up, 965, 545);
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(counter.last_argument, 7);
    EXPECT_EQ(hidden_counter.clicks, 0);

    touch(TouchEvent::Kind::Down, 960, 540);
    touch(TouchEvent::Kind::Up, 100, 100);  // lifted off the button: no press
    // Switching the button off has to stop both a full tap and a direct call of click(), so the
    // count stays at 1.
    button.interactable = false;
    touch(TouchEvent::Kind::Down, 960, 540);
    touch(TouchEvent::Kind::Up, 960, 540);
    button.click();
    EXPECT_EQ(counter.clicks, 1);
}

}  // namespace
