#include "platform/media/key_highlight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"

namespace zibble {

// Below the ad stand-ins (45), so that the ring is drawn before their pages.
ZIBBLE_ENGINE_SYSTEM(KeyHighlight, 42) {
    return std::make_unique<KeyHighlight>(engine);
}

namespace {

/// Choices whose centres lie closer in height than this count as one row, read left to right.
constexpr float kRowHeight = 90;
/// A thing without a picture to measure gets a ring this many world units wide.
constexpr float kBareSize = 1.2f;
constexpr float kRingWidth = 10;
constexpr float kRingGap = 6;
/// Above every layer the scenes use.
constexpr int kRingLayer = 1 << 20;

bool on_canvas(Vec2 p) {
    return p.x >= 0 && p.x <= Camera::kCanvasWidth && p.y >= 0 && p.y <= Camera::kCanvasHeight;
}

struct Box {
    Vec2 center;
    Vec2 size;
};

const Sprite* sprite_of(const SceneObject& object) {
    if (const Sprite* sprite = object.get<Sprite>()) return sprite;
    for (const SceneObject* child : object.children())
        if (const Sprite* sprite = child->get<Sprite>()) return sprite;
    return nullptr;
}

/// Where a choice lies on the canvas, in pixels.
Box box_of(const Engine& engine, const SceneObject& object) {
    if (const auto* widget = object.get<Button>()) return {widget->center_px(), widget->size_px()};
    const Camera& camera = engine.camera();
    Vec2 size{kBareSize, kBareSize};
    if (const Sprite* sprite = sprite_of(object)) {
        Vec3 scale = sprite->object().scale();
        Vec2 extent = sprite->world_size();
        size = {std::abs(extent.x * scale.x), std::abs(extent.y * scale.y)};
    }
    return {camera.world_to_screen(object.position().xy()), size * camera.pixels_per_unit()};
}

DrawItem bar(Vec2 top_left, Vec2 bottom_right, Color color) {
    DrawItem item;
    item.color = color;
    item.layer = kRingLayer;
    item.corners = {top_left, Vec2{bottom_right.x, top_left.y}, bottom_right,
                    Vec2{top_left.x, bottom_right.y}};
    return item;
}

/// A square ring of `width` just outside `box`, grown by `grow`.
void ring(DrawList& out, const Box& box, float grow, float width, Color color) {
    Vec2 half = box.size * 0.5f + Vec2{grow, grow};
    Vec2 lo = box.center - half, hi = box.center + half;
    out.items.push_back(bar(lo - Vec2{width, width}, Vec2{hi.x + width, lo.y}, color));
    out.items.push_back(bar(Vec2{lo.x - width, hi.y}, hi + Vec2{width, width}, color));
    out.items.push_back(bar(Vec2{lo.x - width, lo.y}, Vec2{lo.x, hi.y}, color));
    out.items.push_back(bar(Vec2{hi.x, lo.y}, Vec2{hi.x + width, hi.y}, color));
}

}  // namespace

const SceneObject* KeyHighlight::Choice::object() const {
    Component* c = owner.get();
    if (!c) return nullptr;
    if (!spot) return &c->object();
    const auto* piece = dynamic_cast<const KeyCarriable*>(c);
    return piece ? piece->carry_spot() : nullptr;
}

void KeyHighlight::set_switch_step(double seconds) {
    switch_step_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    shown_ = shown_ || switch_step_ > 0;
}

const SceneObject* KeyHighlight::chosen() const {
    return shown_ ? chosen_.object() : nullptr;
}

std::vector<KeyHighlight::Choice> KeyHighlight::choices(const Engine& engine) const {
    const SceneObject* modal = engine.modal();
    const auto* carried = dynamic_cast<const KeyCarriable*>(carried_.get());
    std::vector<Choice> list;
    engine.for_each_component(ComponentFilter::Started, [&](Component& c) {
        if (auto* button = dynamic_cast<Button*>(&c)) {
            if (carried || !button->interactable) return;
            // A button under a panel cannot be pressed; one scrolled off the canvas can.
            Vec2 center = button->center_px();
            if (on_canvas(center) ? widget_taking_press(engine, center, modal) != button
                                  : modal && !c.object().lies_in(modal))
                return;
            list.push_back({ComponentRef<Component>(&c), false});
        } else if (auto* piece = dynamic_cast<KeyCarriable*>(&c)) {
            if (modal || !piece->can_carry() || !piece->carry_spot()) return;
            list.push_back({ComponentRef<Component>(&c), carried != nullptr});
        }
    });
    // Reading order: rows from the top, each from the left.
    std::vector<Vec2> centers;
    centers.reserve(list.size());
    for (const Choice& choice : list) centers.push_back(box_of(engine, *choice.object()).center);
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        float row_a = std::floor(centers[a].y / kRowHeight),
              row_b = std::floor(centers[b].y / kRowHeight);
        if (row_a != row_b) return row_a < row_b;
        return centers[a].x < centers[b].x;
    });
    std::vector<Choice> sorted;
    sorted.reserve(list.size());
    for (size_t i : order) sorted.push_back(list[i]);
    return sorted;
}

int KeyHighlight::index_of_chosen(const std::vector<Choice>& list) const {
    auto found = std::find(list.begin(), list.end(), chosen_);
    return chosen_.owner && found != list.end() ? static_cast<int>(found - list.begin()) : -1;
}

int KeyHighlight::start_index(const Engine& engine, const std::vector<Choice>& list) const {
    const SceneObject* start = nullptr;
    engine.for_each_component(ComponentFilter::Started, [&](Component& c) {
        if (const auto* follower = dynamic_cast<const HighlightFollower*>(&c); follower && !start)
            start = follower->highlight_start();
    });
    for (size_t i = 0; start && i < list.size(); ++i)
        if (list[i].object() == start) return static_cast<int>(i);
    return -1;
}

void KeyHighlight::land(Engine& engine, const Choice& choice) {
    chosen_ = choice;
    if (switch_step_ > 0) next_step_at_ = engine.time() + switch_step_;
    const SceneObject* object = choice.object();
    if (!object) return;
    if (choice.spot)
        if (auto* piece = dynamic_cast<KeyCarriable*>(carried_.get()))
            piece->key_carry_to(object->position().xy());
    engine.for_each_component(ComponentFilter::Started, [&](Component& c) {
        if (auto* follower = dynamic_cast<HighlightFollower*>(&c))
            follower->highlight_moved_to(*object);
    });
}

void KeyHighlight::choose(Engine& engine, const std::vector<Choice>& list, int index) {
    const Choice& choice = list[static_cast<size_t>(index)];
    if (choice.spot) {
        auto* piece = dynamic_cast<KeyCarriable*>(carried_.get());
        carried_ = {};
        if (piece && choice.object()) piece->key_drop_at(choice.object()->position().xy());
    } else if (auto* piece = dynamic_cast<KeyCarriable*>(choice.owner.get())) {
        piece->key_pick_up();
        carried_ = choice.owner;
    } else if (auto* button = dynamic_cast<Button*>(choice.owner.get())) {
        button->click();
    }
    // The ring goes on to the first of what can be chosen now.
    std::vector<Choice> after = choices(engine);
    if (index_of_chosen(after) < 0 && !after.empty()) land(engine, after.front());
}

const HighlightFollower* KeyHighlight::follower_showing(const Engine& engine,
                                                        const SceneObject* object) {
    const HighlightFollower* found = nullptr;
    if (!object) return found;
    engine.for_each_component(ComponentFilter::Started, [&](Component& c) {
        const auto* follower = dynamic_cast<const HighlightFollower*>(&c);
        if (follower && !found && follower->shows(*object)) found = follower;
    });
    return found;
}

void KeyHighlight::step(Engine& engine, int direction, bool round) {
    std::vector<Choice> list = choices(engine);
    if (list.empty()) {
        next_step_at_ = engine.time() + switch_step_;  // nothing to step to: try again later
        return;
    }
    const int count = static_cast<int>(list.size());
    int at = index_of_chosen(list);
    const bool fresh = at < 0;  // a ring that turns on stays where it starts if it cannot move
    if (fresh) at = start_index(engine, list);
    if (at < 0) return land(engine, list[direction > 0 ? 0 : static_cast<size_t>(count - 1)]);
    int next = at + direction;
    if (round) {
        next = (next + count) % count;
    } else if (const HighlightFollower* strip =
                   follower_showing(engine, list[static_cast<size_t>(at)].object());
               next < 0 || next >= count ||
               (strip && !strip->shows(*list[static_cast<size_t>(next)].object()))) {
        // The arrows stop at the ends, and at the ends of a row of pages as the pages did.
        next = at;
    }
    if (next != at || fresh) land(engine, list[static_cast<size_t>(next)]);
}

void KeyHighlight::move_to(Engine& engine, const SceneObject& object) {
    if (!shown_) return;
    for (const Choice& choice : choices(engine))
        if (choice.object() == &object && !(choice == chosen_)) return land(engine, choice);
}

void KeyHighlight::frame(Engine& engine) {
    // While a modal object is shown the keys are its own.
    const InputFrame& keys = engine.modal() ? engine.input().captured() : engine.input();
    if (carried_) {
        const auto* piece = dynamic_cast<const KeyCarriable*>(carried_.get());
        if (!piece || !piece->can_carry() || !carried_->enabled()) carried_ = {};
    }
    // Tab and Down go forward and Up back, round the list; the side arrows stop at its ends.
    const int round =
        (keys.key_down(Key::Tab) || keys.key_down(Key::Down)) - keys.key_down(Key::Up);
    const int side = keys.key_down(Key::Right) - keys.key_down(Key::Left);
    const bool pick = keys.key_down(Key::Space) || keys.key_down(Key::Enter);
    if (round != 0 || side != 0 || pick) shown_ = true;
    if (!shown_) return;
    if (round != 0) return step(engine, round, true);
    if (side != 0) return step(engine, side, false);
    std::vector<Choice> list = choices(engine);
    const int at = index_of_chosen(list);
    if (pick) {
        if (at >= 0) return choose(engine, list, at);
        if (!list.empty()) land(engine, list.front());  // first show what a press would choose
        return;
    }
    if (switch_step_ > 0 && engine.time() + 1e-9 >= next_step_at_) return step(engine, 1, true);
    if (at >= 0 || list.empty()) return;
    // What was chosen went away. A prompt that covers it takes the ring, so that Enter answers
    // it; otherwise the next key starts again where a new ring would.
    if (engine.modal() || switch_step_ > 0)
        land(engine, list.front());
    else
        chosen_ = {};
}

double KeyHighlight::due_in(double now) const {
    if (switch_step_ <= 0) return std::numeric_limits<double>::infinity();
    return std::max(0.0, next_step_at_ - now);
}

double KeyHighlight::next_due() const {
    if (switch_step_ <= 0) return std::numeric_limits<double>::infinity();
    return next_step_at_;
}

void KeyHighlight::draw(const Engine& engine, DrawList& out) const {
    const SceneObject* object = chosen();
    if (!object || !object->active_in_hierarchy()) return;
    Box box = box_of(engine, *object);
    // Dark under light, so the ring shows on pale and dark pictures alike.
    ring(out, box, kRingGap, kRingWidth + 6, Color{0.1f, 0.05f, 0.3f, 1});
    ring(out, box, kRingGap + 3, kRingWidth, Color{1, 0.82f, 0.1f, 1});
}

}  // namespace zibble
