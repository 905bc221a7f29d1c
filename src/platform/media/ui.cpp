/*
 * Places widgets on the canvas, adds them to a frame's DrawList, and turns the first touch into
 * clicks and scrolling. widget_taking_press() picks the one widget that gets a press, and
 * WidgetInput hands that answer to the engine. Button and ScrollView then compare themselves with
 * engine().press_owner() in their updates, so that one finger does not both click and scroll. A
 * ScrollView may take the press over from a button in its content, and the button lets go when it
 * sees that the owner changed. The registrations at the end name the fields of each widget type.
 */
#include "platform/media/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace zibble {

// The anchor is a fraction of the canvas, while the offset and the object's position add pixels:
// anchor.x 0.5, offset.x 20 and position 5 give half the canvas width plus 25.
Vec2 Widget::center_px() const {
    Vec3 shift = object().position();
    return {anchor.x * Camera::kCanvasWidth + offset.x + shift.x,
            anchor.y * Camera::kCanvasHeight + offset.y + shift.y};
}

// The scale's sign is dropped, so a mirrored object keeps a positive size: 200 at scale -0.5 is
// 100. With a negative size contains() would never be true.
Vec2 Widget::size_px() const {
    Vec3 scale = object().scale();
    return {size.x * std::abs(scale.x), size.y * std::abs(scale.y)};
}

bool Widget::contains(Vec2 p) const {
    Vec2 c = center_px(), s = size_px();
    // The edges count as inside, so two widgets that touch both contain a point on their shared
    // edge.
    return std::abs(p.x - c.x) <= s.x / 2 && std::abs(p.y - c.y) <= s.y / 2;
}

// `inset` shrinks the picture about its centre and leaves contains() alone: at 0.92 a 200 pixel
// wide button draws 184 wide but still takes touches over all 200.
void Widget::draw_quad(DrawList& out, const Image* image, Color color, float inset) const {
    Vec2 c = center_px(), s = size_px() * inset;
    DrawItem item;
    item.image = image;
    item.color = color;
    item.layer = sortingOrder;
    item.corners = {Vec2{c.x - s.x / 2, c.y - s.y / 2}, Vec2{c.x + s.x / 2, c.y - s.y / 2},
                    Vec2{c.x + s.x / 2, c.y + s.y / 2}, Vec2{c.x - s.x / 2, c.y + s.y / 2}};
    out.items.push_back(std::move(item));
}

// Both a finger and KeyHighlight::choose() end up here. The bindings run first, in their order,
// then the listeners.
void Button::click() {
    if (!interactable) return;
    engine().trace("click", {{"obj", object().name()}});
    for (const Binding& binding : onClick) {
        const ComponentType* type = component_registry().find(binding.type);
        // A binding whose type, target or operation isn't found is passed over without a word, and
        // the ones after it still run.
        if (!type) continue;
        Component* target = find_first_active(engine(), *type);
        if (!target) continue;
        auto op = type->operations.find(binding.operation);
        if (op != type->operations.end()) op->second.call(*target, binding.argument);
    }
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]();
}

void Button::update() {
    const InputFrame& input = this->input();
    if (input.touch_count() == 0) return;
    const Touch& touch = input.touch(0);
    switch (touch.phase) {
        case TouchPhase::Began:
            pressed_ = interactable && engine().press_owner() == this;
            break;
        // pressed_ is cleared before click() runs and also when the finger lifts outside, which
        // gives no click.
        case TouchPhase::Ended:
            // A scroll view may have taken the touch over as a drag: no click then.
            if (std::exchange(pressed_, false) && engine().press_owner() == this &&
                contains(touch.position))
                click();
            break;
        case TouchPhase::Cancelled:
            pressed_ = false;
            break;
        // Moving or resting: losing the press clears pressed_ until a new touch begins. Sliding
        // off the button does not clear it, as the position is tested only at the lift.
        default:
            pressed_ = pressed_ && engine().press_owner() == this;
            break;
    }
}

void Button::draw(DrawList& out) const {
    Color shown =
        interactable ? color : Color{color.r * 0.6f, color.g * 0.6f, color.b * 0.6f, color.a};
    draw_quad(out, image, shown, pressed_ ? 0.92f : 1.0f);
}

namespace {

// A solid pill: a rectangle centred on `center`, its ends rounded to half its height.
DrawItem pill(Vec2 center, Vec2 size, Color color, int layer) {
    DrawItem item;
    item.color = color;
    item.layer = layer;
    // A DrawItem's radius may be at most half its shorter side, so a pill should be no higher than
    // it is wide.
    item.corner_radius = size.y / 2;
    Vec2 half = size * 0.5f;
    item.corners = {
        Vec2{center.x - half.x, center.y - half.y}, Vec2{center.x + half.x, center.y - half.y},
        Vec2{center.x + half.x, center.y + half.y}, Vec2{center.x - half.x, center.y + half.y}};
    return item;
}

// The colour darkened by `shade` and made see-through by `opacity`.
Color tinted(Color c, float shade, float opacity) {
    return {c.r * shade, c.g * shade, c.b * shade, c.a * opacity};
}

}  // namespace

// The pills share one layer and depth, so only the order they are added in puts the handle over
// the track and the shine over the handle.
void ScrollBar::draw(DrawList& out) const {
    Vec2 c = center_px(), s = size_px();
    const float edge = s.y * 0.1f;  // the track's rim, and the gap around the handle
    out.items.push_back(pill(c, s, tinted(color, 0.55f, 0.35f), sortingOrder));
    out.items.push_back(pill(c, s - Vec2{edge, edge} * 2.0f, trackColor, sortingOrder));
    // For a 400 x 40 bar the edge is 4, the handle 88 x 28 and the travel 300. The handle's centre
    // then runs from 150 left of the middle at value 0 to 150 right of it at value 1, which leaves
    // 6 pixels to the bar's end, as above and below.
    Vec2 handle{s.x * 0.25f - edge * 3, s.y - edge * 3};
    float travel = s.x - edge * 3 - handle.x;
    Vec2 at{c.x - travel / 2 + travel * value, c.y};
    out.items.push_back(pill(at, handle, color, sortingOrder));
    Vec2 shine{handle.x - handle.y * 0.6f, handle.y * 0.4f};
    out.items.push_back(
        pill(at - Vec2{0, handle.y * 0.2f}, shine, Color{1, 1, 1, 0.35f}, sortingOrder));
}

void TextLabel::draw(DrawList& out) const {
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.corners[0] = center_px();
    item.text = text;
    item.font = font;
    item.text_size = fontSize * std::abs(object().scale().y);
    item.color = color;
    // One layer up, so a label with the same sortingOrder as its button is drawn over the button's
    // picture.
    item.layer = sortingOrder + 1;
    out.items.push_back(std::move(item));
}

}  // namespace zibble

namespace zibble {

// How far the content can move: 3000 wide in a 1000 wide view gives 2000. It is zero when
// everything fits, so check before dividing by it.
float ScrollView::travel() const {
    return std::max(0.0f, contentWidth - size_px().x);
}

// The bar gets the new value too; otherwise update() would take the bar's old value for a change
// made by someone else and move the content back.
void ScrollView::set_value(float value) {
    value_ = std::clamp(value, 0.0f, 1.0f);
    if (scrollBar) scrollBar->set_value(value_);
    apply();
}

void ScrollView::apply() {
    if (!content) return;
    Vec3 p = content->local_position();
    // x is replaced, not added to: with a travel of 2000, value 0.25 puts the content at -500,
    // whatever x it had before.
    content->set_local_position({-value_ * travel(), p.y, p.z});
}

// Only a button somewhere under the content can lose its press to a drag; a button beside the
// content keeps it.
bool ScrollView::began_on_own_button() const {
    const auto* button = dynamic_cast<const Button*>(engine().press_owner());
    if (!button || !content) return false;
    for (const SceneObject* o = &button->object(); o; o = o->parent())
        if (o == content.get()) return true;
    return false;
}

void ScrollView::update() {
    const InputFrame& input = this->input();
    if (input.touch_count() > 0) {
        const Touch& touch = input.touch(0);
        switch (touch.phase) {
            case TouchPhase::Began:
                // When the press belongs neither to this view nor to a button in its content, both
                // flags stay false and the moves scroll nothing.
                dragging_ = engine().press_owner() == this;
                may_take_over_ = began_on_own_button();
                start_x_ = last_x_ = touch.position.x;
                break;
            case TouchPhase::Moved:
                // Measured from where the touch began, not from the last move, so a slow drag in
                // small steps adds up to the slop too. Only sideways movement counts.
                if (may_take_over_ && std::abs(touch.position.x - start_x_) > kDragSlop) {
                    engine().take_over_press(*this);
                    dragging_ = true;
                    may_take_over_ = false;
                }
                // The pages follow a finger on one of their buttons before the view takes the
                // press over, so that none of the drag is lost.
                if ((dragging_ || may_take_over_) && travel() > 0)
                    set_value(value_ - (touch.position.x - last_x_) / travel());
                // Kept up to date even when the value is held at an end, so a finger that
                // overshoots and turns back moves the content at once.
                last_x_ = touch.position.x;
                break;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled:
                dragging_ = false;
                may_take_over_ = false;
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
    // Whoever set the scroll bar last (a script, a menu) moves the content.
    if (!dragging_ && scrollBar && scrollBar->value != value_) {
        value_ = scrollBar->value;
        apply();
    }
}

}  // namespace zibble

namespace zibble {

namespace {

/// A widget the child sees where a touch begins, and where it stands among them.
struct Hit {
    Widget* widget;
    int layer;
    size_t order;  // in drawing order within a layer
};

/// Whether `widget` is inside the content of `view`, when `view` is a scroll view.
bool shown_by(const Widget& widget, const Widget& view) {
    const auto* scroll_view = dynamic_cast<const ScrollView*>(&view);
    return scroll_view && scroll_view->content &&
           widget.object().lies_in(scroll_view->content.get());
}

// The layer decides first. Within a layer, content beats the scroll view that shows it even if the
// view comes later in the order; otherwise the later widget is on top.
bool above(const Hit& a, const Hit& b) {
    if (a.layer != b.layer) return a.layer > b.layer;
    if (shown_by(*a.widget, *b.widget)) return true;
    if (shown_by(*b.widget, *a.widget)) return false;
    return a.order > b.order;
}

// `interactable` is not asked: a disabled button on top still takes the press and keeps it from
// what lies below, though Button::update() won't mark it pressed.
bool takes_touches(const Widget& widget) {
    return dynamic_cast<const Button*>(&widget) || dynamic_cast<const ScrollView*>(&widget);
}

/// The widget an image on top passes a touch on to, or the image itself when none takes it.
Widget* receiver_of(Widget& image, const std::vector<Hit>& hits, Vec2 point) {
    for (SceneObject* o = &image.object(); o; o = o->parent()) {
        for (const auto& c : o->components())
            if (auto* button = dynamic_cast<Button*>(c.get());
                button && button->enabled() && button->contains(point))
                return button;
        // Views are looked for among the hits, so they are known to be enabled and under the
        // point.
        for (const Hit& hit : hits)
            if (auto* view = dynamic_cast<ScrollView*>(hit.widget);
                view && view->content.get() == o)
                return view;
    }
    // Returning the image, not null, makes a plain picture block the widgets beneath it.
    return &image;
}

}  // namespace

namespace {

/// The widgets' part in a frame: a Modal captures the input, and the widget on top takes the
/// first touch.
class WidgetInput : public EngineSystem {
  public:
    explicit WidgetInput(const Engine& engine) : engine_(engine) {}
    SceneObject* input_capturer() const override {
        Modal* modal = engine_.find_first_active<Modal>();
        return modal ? &modal->object() : nullptr;
    }
    Component* press_taker(Vec2 point, const SceneObject* capturer) const override {
        return widget_taking_press(engine_, point, capturer);
    }

  private:
    const Engine& engine_;
};

}  // namespace

ZIBBLE_ENGINE_SYSTEM(WidgetInput, 50) {
    return std::make_unique<WidgetInput>(engine);
}

// A null `within` means the whole scene. KeyHighlight::choices() also calls this, to leave out
// buttons that something covers.
Widget* widget_taking_press(const Engine& engine, Vec2 point, const SceneObject* within) {
    std::vector<Hit> hits;
    size_t order = 0;
    engine.for_each_component(ComponentFilter::Enabled, [&](Component& c) {
        auto* widget = dynamic_cast<Widget*>(&c);
        if (!widget || !widget->contains(point)) return;
        if (within && !widget->object().lies_in(within)) return;
        // Widgets of other kinds are skipped, so a press goes through them to what lies below.
        if (takes_touches(*widget) || dynamic_cast<UiImage*>(widget))
            hits.push_back({widget, widget->sortingOrder, order++});
    });
    if (hits.empty()) return nullptr;
    const Hit* top = &hits.front();
    for (const Hit& hit : hits)
        if (above(hit, *top)) top = &hit;
    return takes_touches(*top->widget) ? top->widget : receiver_of(*top->widget, hits, point);
}

// The builder is the caller's temporary, so the returned reference lasts only to the end of that
// expression: chain further fields there and don't store it.
template <class T>
TypeBuilder<T>& widget_fields(TypeBuilder<T>&& builder) {
    return builder.field("anchor", &T::anchor)
        .field("offset", &T::offset)
        .field("size", &T::size)
        .field("sortingOrder", &T::sortingOrder);
}

ZIBBLE_COMPONENT(Button) {
    return widget_fields(TypeBuilder<Button>("Button"))
        .field("image", &Button::image)
        .field("color", &Button::color)
        .field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick);
}

ZIBBLE_COMPONENT(UiImage) {
    return widget_fields(TypeBuilder<UiImage>("UiImage"))
        .field("image", &UiImage::image)
        .field("color", &UiImage::color);
}

ZIBBLE_COMPONENT(ScrollBar) {
    return widget_fields(TypeBuilder<ScrollBar>("ScrollBar"))
        .field("value", &ScrollBar::value)
        .field("color", &ScrollBar::color)
        .field("trackColor", &ScrollBar::trackColor);
}

// The scroll position itself is not a field; a starting position comes from the bar's `value`,
// which update() copies.
ZIBBLE_COMPONENT(ScrollView) {
    return widget_fields(TypeBuilder<ScrollView>("ScrollView"))
        .field("content", &ScrollView::content)
        .field("scrollBar", &ScrollView::scrollBar)
        .field("contentWidth", &ScrollView::contentWidth);
}

// It has no fields, as its presence is enough: WidgetInput looks for an active one and lets its
// object capture the input.
ZIBBLE_COMPONENT(Modal) {
    return TypeBuilder<Modal>("Modal");
}

// Registered as "Text", which differs from the class name.
ZIBBLE_COMPONENT(TextLabel) {
    return widget_fields(TypeBuilder<TextLabel>("Text"))
        .field("text", &TextLabel::text)
        .field("font", &TextLabel::font)
        .field("fontSize", &TextLabel::fontSize)
        .field("color", &TextLabel::color);
}

}  // namespace zibble
