#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace {

using namespace zibble;

class UiWidgets : public ::testing::Test {
  protected:
    void frame() { engine.run_frame(1.0 / 60); }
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
    EXPECT_FLOAT_EQ(view.value(), 0.25f);
    EXPECT_FLOAT_EQ(bar.value, 0.25f);
    EXPECT_FLOAT_EQ(content.position().x, -960);
    EXPECT_FLOAT_EQ(page.get<UiImage>()->center_px().x, 960 + 1920 - 960);
    touch(TouchEvent::Kind::Move, 4000, 500);  // far past the left end
    EXPECT_FLOAT_EQ(view.value(), 0);
    touch(TouchEvent::Kind::Up, 4000, 500);

    bar.set_value(1);  // as a menu or a script would
    frame();
    EXPECT_FLOAT_EQ(view.value(), 1);
    EXPECT_FLOAT_EQ(content.position().x, -3840);
}

TEST_F(UiWidgets, ADragThatStartsOutsideTheViewScrollsNothing) {
    SceneObject& content = engine.create_object("pages");
    auto& view = engine.create_object("view").add<ScrollView>();
    view.size = {400, 200};
    view.content = ObjectRef(&content);
    view.contentWidth = 1200;
    frame();
    touch(TouchEvent::Kind::Down, 100, 100);
    touch(TouchEvent::Kind::Move, 50, 100);
    EXPECT_EQ(view.value(), 0);
    EXPECT_EQ(content.position().x, 0);
}

struct ClickCounter : Component {
    int clicks = 0;
    int last_argument = 0;
    void Count() { ++clicks; }
    void CountBy(int n) { last_argument = n; }
};
ZIBBLE_COMPONENT(ClickCounter) {
    return TypeBuilder<ClickCounter>("ProbeClickCounter")
        .op("Count", &ClickCounter::Count)
        .op("CountBy", &ClickCounter::CountBy);
}

TEST_F(UiWidgets, AButtonPressRunsItsBindingsOnTheFirstActiveInstanceOnly) {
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
    touch(TouchEvent::Kind::Up, 965, 545);
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(counter.last_argument, 7);
    EXPECT_EQ(hidden_counter.clicks, 0);

    touch(TouchEvent::Kind::Down, 960, 540);
    touch(TouchEvent::Kind::Up, 100, 100);  // lifted off the button: no press
    button.interactable = false;
    touch(TouchEvent::Kind::Down, 960, 540);
    touch(TouchEvent::Kind::Up, 960, 540);
    button.click();
    EXPECT_EQ(counter.clicks, 1);
}

}  // namespace
