#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/media/graphics.h"
#include "platform/scene/registry.h"

namespace zibble {

/// A widget laid out in canvas pixels: `offset` from an anchor point of the canvas (0..1 on
/// each axis, y down), `size` wide and high, scaled by its object's scale. The position of a
/// widget's object (and its parents) counts in canvas pixels too, so moving a parent moves
/// every widget below it. It draws at layer `sortingOrder`, among the sprites' sorting orders.
class Widget : public Visual {
  public:
    static constexpr int kLayer = 1000;  // the default: above sprites of ordinary orders
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset;
    Vec2 size{200, 200};
    int sortingOrder = kLayer;

    Vec2 center_px() const;
    Vec2 size_px() const;
    bool contains(Vec2 canvas_point) const;

  protected:
    void draw_quad(DrawList& out, const Image* image, Color color, float inset = 1) const;
};

/// A pressable picture. A press is a touch that begins and ends on it while it is interactable.
class Button : public Widget {
  public:
    const Image* image = nullptr;
    Color color;
    bool interactable = true;
    std::vector<Binding> onClick;

    /// Runs the listeners as if pressed, when interactable.
    void click();
    void add_listener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void update() override;
    void draw(DrawList& out) const override;
    bool pressed() const { return pressed_; }

  private:
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

class UiImage : public Widget {
  public:
    const Image* image = nullptr;
    Color color;
    void draw(DrawList& out) const override { draw_quad(out, image, color); }
};

/// A horizontal bar whose value (0..1) places its handle.
class ScrollBar : public Widget {
  public:
    float value = 0;
    Color color{1, 1, 1, 0.6f};
    void set_value(float v) { value = v < 0 ? 0 : (v > 1 ? 1 : v); }
    void draw(DrawList& out) const override;
};

/// A horizontal scroll view: a drag that starts inside it moves its content object sideways, and
/// its value (0 at the left end, 1 at the right) follows the drag; setting the value, or its
/// scroll bar's, moves the content.
class ScrollView : public Widget {
  public:
    ObjectRef content;                  // its widgets are what scrolls
    ComponentRef<ScrollBar> scrollBar;  // optional
    float contentWidth = 0;             // canvas pixels

    float value() const { return value_; }
    void set_value(float value);
    bool dragging() const { return dragging_; }
    bool animating() const override { return dragging_; }
    void update() override;
    void draw(DrawList&) const override {}

  private:
    float travel() const;
    void apply();

    float value_ = 0;
    bool dragging_ = false;
    float last_x_ = 0;
};

/// Text draws one layer above its sortingOrder, over the pictures of the same order.
class TextLabel : public Widget {
  public:
    std::string text;
    std::string font = "fonts/andika-bold.ttf";
    float fontSize = 64;
    Color color;
    void draw(DrawList& out) const override;
};

}  // namespace zibble
