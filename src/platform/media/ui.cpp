#include "platform/media/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace zibble {

Vec2 Widget::center_px() const {
    Vec3 shift = object().position();
    return {anchor.x * Camera::kCanvasWidth + offset.x + shift.x,
            anchor.y * Camera::kCanvasHeight + offset.y + shift.y};
}

Vec2 Widget::size_px() const {
    Vec3 scale = object().scale();
    return {size.x * std::abs(scale.x), size.y * std::abs(scale.y)};
}

bool Widget::contains(Vec2 p) const {
    Vec2 c = center_px(), s = size_px();
    return std::abs(p.x - c.x) <= s.x / 2 && std::abs(p.y - c.y) <= s.y / 2;
}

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

void Button::click() {
    if (!interactable) return;
    engine().trace("click", {{"obj", object().name()}});
    for (const Binding& binding : onClick) {
        const ComponentType* type = component_registry().find(binding.type);
        if (!type) continue;
        Component* target = engine().find_first_active(*type);
        if (!target) continue;
        auto op = type->operations.find(binding.operation);
        if (op != type->operations.end()) op->second.call(*target, binding.argument);
    }
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]();
}

void Button::update() {
    const Input& input = engine().input();
    if (input.touch_count() == 0) return;
    const Touch& touch = input.touch(0);
    switch (touch.phase) {
        case TouchPhase::Began:
            pressed_ = interactable && contains(touch.position);
            break;
        case TouchPhase::Ended:
            if (std::exchange(pressed_, false) && contains(touch.position)) click();
            break;
        case TouchPhase::Cancelled:
            pressed_ = false;
            break;
        default:
            break;
    }
}

void Button::draw(DrawList& out) const {
    Color shown =
        interactable ? color : Color{color.r * 0.6f, color.g * 0.6f, color.b * 0.6f, color.a};
    draw_quad(out, image, shown, pressed_ ? 0.92f : 1.0f);
}

void ScrollBar::draw(DrawList& out) const {
    Vec2 c = center_px(), s = size_px();
    float handle = s.x * 0.25f;
    float x = c.x - s.x / 2 + handle / 2 + (s.x - handle) * value;
    DrawItem item;
    item.color = color;
    item.layer = sortingOrder;
    item.corners = {Vec2{x - handle / 2, c.y - s.y / 2}, Vec2{x + handle / 2, c.y - s.y / 2},
                    Vec2{x + handle / 2, c.y + s.y / 2}, Vec2{x - handle / 2, c.y + s.y / 2}};
    out.items.push_back(std::move(item));
}

void TextLabel::draw(DrawList& out) const {
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.corners[0] = center_px();
    item.text = text;
    item.font = font;
    item.text_size = fontSize * std::abs(object().scale().y);
    item.color = color;
    item.layer = sortingOrder + 1;
    out.items.push_back(std::move(item));
}

}  // namespace zibble

namespace zibble {

float ScrollView::travel() const {
    return std::max(0.0f, contentWidth - size_px().x);
}

void ScrollView::set_value(float value) {
    value_ = std::clamp(value, 0.0f, 1.0f);
    if (scrollBar) scrollBar->set_value(value_);
    apply();
}

void ScrollView::apply() {
    if (!content) return;
    Vec3 p = content->local_position();
    content->set_local_position({-value_ * travel(), p.y, p.z});
}

void ScrollView::update() {
    const Input& input = engine().input();
    if (input.touch_count() > 0) {
        const Touch& touch = input.touch(0);
        switch (touch.phase) {
            case TouchPhase::Began:
                dragging_ = contains(touch.position);
                last_x_ = touch.position.x;
                break;
            case TouchPhase::Moved:
                if (dragging_ && travel() > 0)
                    set_value(value_ - (touch.position.x - last_x_) / travel());
                last_x_ = touch.position.x;
                break;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled:
                dragging_ = false;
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
