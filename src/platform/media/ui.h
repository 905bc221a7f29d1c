#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/media/graphics.h"
#include "platform/scene/registry.h"

namespace zibble {

class Engine;

/// A widget laid out in canvas pixels: `offset` from an anchor point of the canvas (0..1 on
/// each axis, y down), `size` wide and high, scaled by its object's scale. The position of a
/// widget's object (and its parents) counts in canvas pixels too, so moving a parent moves
/// every widget below it. It draws at layer `sortingOrder`, among the sprites' sorting orders.
class Widget : public Visual {
  public:
    static constexpr int kLayer = 1000;  ///< the default: above sprites of ordinary orders
    /// The canvas point it hangs from, 0..1 on each axis from the top left.
    Vec2 anchor{0.5f, 0.5f};
    /// Canvas pixels from the anchor to the widget's centre.
    Vec2 offset;
    /// Width and height in canvas pixels, before the object's scale.
    Vec2 size{200, 200};
    /// The layer it draws in, shared with the sprites' orders; also decides which takes a touch.
    int sortingOrder = kLayer;

    /// The centre on the canvas, in pixels, with the object's position added.
    Vec2 center_px() const;
    /// Width and height on the canvas, in pixels, scaled by the object.
    Vec2 size_px() const;
    /// Whether canvas point `p` lies on the widget, edges included.
    bool contains(Vec2 p) const;

  protected:
    /// Adds the widget's rectangle, shrunk about its centre by `inset`.
    void draw_quad(DrawList& out, const Image* image, Color color, float inset = 1) const;
};

/// A pressable picture. A press is a touch that begins on it while it takes the touch (see
/// widget_taking_press) and is interactable, and ends on it.
class Button : public Widget {
  public:
    /// Null: a solid rectangle of `color`.
    const Image* image = nullptr;
    /// Multiplies the picture's colours; drawn darker while not interactable.
    Color color;
    /// Off: touches are still taken, but nothing clicks.
    bool interactable = true;
    /// Operations run on a click, in order, each on the first active component of its type.
    std::vector<Binding> onClick;

    /// Runs the listeners as if pressed, when interactable.
    void click();
    /// A listener run on every click, after the onClick bindings.
    void add_listener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    /// Follows the first touch: a press that ends on the button, still its own, clicks it.
    void update() override;
    /// Its picture, a little smaller while pressed.
    void draw(DrawList& out) const override;
    /// A press has begun on it and has neither ended nor been taken over.
    bool pressed() const { return pressed_; }

  private:
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

/// A picture on the canvas; what lies beneath it gets no touch there (see widget_taking_press).
class UiImage : public Widget {
  public:
    /// Null: a solid rectangle of `color`.
    const Image* image = nullptr;
    /// Multiplies the picture's colours.
    Color color;
    /// Its picture, filling the widget.
    void draw(DrawList& out) const override { draw_quad(out, image, color); }
};

/// A horizontal bar whose value (0..1) places its handle.
class ScrollBar : public Widget {
  public:
    /// 0: handle at the left end; 1: at the right.
    float value = 0;
    /// The handle's colour.
    Color color{0.557f, 0.357f, 0.847f, 1};
    /// The colour of the track the handle runs in.
    Color trackColor{1, 1, 1, 0.9f};
    /// Sets the value, kept within 0..1.
    void set_value(float v) { value = v < 0 ? 0 : (v > 1 ? 1 : v); }
    /// A rounded track over the whole bar, edged a little darker, and in it a rounded handle a
    /// quarter of the bar wide with a shine on its upper half.
    void draw(DrawList& out) const override;
};

/// A horizontal scroll view: a drag that starts inside it, where it takes the touch (see
/// widget_taking_press), moves its content object sideways, and its value (0 at the left end,
/// 1 at the right) follows the drag; setting the value, or its scroll bar's, moves the content.
class ScrollView : public Widget {
  public:
    ObjectRef content;                  ///< its widgets are what scrolls
    ComponentRef<ScrollBar> scrollBar;  ///< optional
    float contentWidth = 0;             ///< canvas pixels

    /// 0 at the left end, 1 at the right.
    float value() const { return value_; }
    /// Moves the content (and the scroll bar) to `value`, kept within 0..1.
    void set_value(float value);
    /// A drag that began on it is under way.
    bool dragging() const { return dragging_; }
    /// While dragging.
    bool animating() const override { return dragging_; }
    /// How far (canvas pixels) a touch that began on one of its buttons moves sideways before
    /// the view takes it over as a drag; the button then lets go without a click. Short of
    /// that the button keeps the press, so a tap that wobbles a little still clicks.
    static constexpr float kDragSlop = 24;

    /// Follows the first touch: a drag that began on it, or on one of its buttons, scrolls the
    /// content from its first pixel of movement.
    void update() override;
    /// Draws nothing; its content does.
    void draw(DrawList&) const override {}

  private:
    float travel() const;
    void apply();

    bool began_on_own_button() const;

    float value_ = 0;
    bool dragging_ = false;
    bool may_take_over_ = false;  // the touch began on a button of its content
    float start_x_ = 0;
    float last_x_ = 0;
};

/// Which widget a touch belongs to: the one the child sees on top where the touch begins. Only
/// buttons, images and scroll views are seen there (text and scroll bars let touches through),
/// when enabled on an active object. On top is the highest sortingOrder; within one order the
/// widget drawn later (made later in the scene) is on top, except that a scroll view lies
/// beneath the widgets of its content. The touch goes to that widget if it is a button or a
/// scroll view. An image passes it on to the first button under the point on its own object or
/// up its parents, or, on the way, to the scroll view whose content one of them is; with none,
/// the image keeps it and nothing beneath sees it. So a panel covers what lies under it, and a
/// button that is not interactable still takes the touch and lets nothing beneath click. With
/// `within`, only the widgets on that object or below it count. The engine asks once, when
/// the first touch (index 0) begins: Engine::press_owner(). Null: nobody takes it.
Widget* widget_taking_press(const Engine& engine, Vec2 canvas_point,
                            const SceneObject* within = nullptr);

/// Makes its object modal: while the object is active, the input of each frame is captured for
/// it (Engine::modal()). Only widgets on it or below it take touches, and only components on it,
/// below it or above it see touches, keys and the wheel; the game beneath sees none. With
/// several, the first one made counts.
class Modal : public Component {};

/// Text draws one layer above its sortingOrder, over the pictures of the same order.
class TextLabel : public Widget {
  public:
    /// Drawn centred on the widget.
    std::string text;
    /// Font path relative to the asset folder.
    std::string font = "fonts/andika-bold.ttf";
    /// In canvas pixels, before the object's y scale.
    float fontSize = 64;
    /// The letters' colour.
    Color color;
    /// One text item.
    void draw(DrawList& out) const override;
};

}  // namespace zibble
