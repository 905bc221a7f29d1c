#include "menus/page_scroller.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/core/engine.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"

namespace zibble {

namespace {

constexpr float kPull = 0.1f;  // of the remaining way, per fixed step
constexpr float kChosenScale = 1.2f;
constexpr float kOtherScale = 0.8f;

void scale_towards(SceneObject& page, float target) {
    Vec3 s = page.local_scale();
    page.set_local_scale({s.x + (target - s.x) * kPull, s.y + (target - s.y) * kPull, 0});
}

}  // namespace

void Scrollernew::fixed_update() {
    const std::vector<SceneObject*>& pages = object().children();
    rebuild_positions(pages.size());
    ScrollBar* scroll_bar = bar();
    if (!scroll_bar) return;
    bool held = input().pointer_held();
    if (held) scroll_pos = scroll_bar->value;
    for (size_t i = 0; i < pos.size(); ++i) {
        if (!in_band(i)) continue;
        if (!held) scroll_bar->set_value(scroll_bar->value + (pos[i] - scroll_bar->value) * kPull);
        highlight(pages, i);
        // A finger that turned the pages takes the key ring along.
        KeyHighlight& ring = engine().system<KeyHighlight>();
        if (const SceneObject* chosen = ring.chosen();
            chosen && shows(*chosen) && page_of(*chosen) != static_cast<int>(i))
            ring.move_to(engine(), *pages[i]);
    }
}

void Scrollernew::update() {
    const InputFrame& input = this->input();
    KeyHighlight& ring = engine().system<KeyHighlight>();
    // The highlight has already moved for the arrows, and this menu with it.
    const bool arrows = ring.chosen() == nullptr;
    int pages = -input.wheel();
    if (arrows) pages += input.key_down(Key::Right) - input.key_down(Key::Left);
    if (pages == 0) return;
    step_pages(pages);
    if (int page = nearest_page(); page >= 0 && !arrows)
        ring.move_to(engine(), *object().children()[static_cast<size_t>(page)]);
}

int Scrollernew::nearest_page() const {
    // One page has no other to go to, and its position is NaN.
    if (pos.size() < 2) return -1;
    const int last = static_cast<int>(pos.size()) - 1;
    return static_cast<int>(
        std::lround(std::clamp(scroll_pos / pos[1], 0.0f, static_cast<float>(last))));
}

void Scrollernew::step_pages(int pages) {
    rebuild_positions(object().children().size());
    const int nearest = nearest_page();
    if (nearest < 0) return;
    const int last = static_cast<int>(pos.size()) - 1;
    // A page position exactly, so the band of that page holds it and the pull ends there.
    scroll_pos = pos[static_cast<size_t>(std::clamp(nearest + pages, 0, last))];
}

int Scrollernew::page_of(const SceneObject& object) const {
    const std::vector<SceneObject*>& pages = this->object().children();
    for (const SceneObject* o = &object; o; o = o->parent()) {
        auto page = std::find(pages.begin(), pages.end(), o);
        if (page != pages.end()) return static_cast<int>(page - pages.begin());
    }
    return -1;
}

void Scrollernew::highlight_moved_to(const SceneObject& chosen) {
    rebuild_positions(object().children().size());
    const int page = page_of(chosen);
    if (pos.size() >= 2 && page >= 0) scroll_pos = pos[static_cast<size_t>(page)];
}

const SceneObject* Scrollernew::highlight_start() const {
    const int page = nearest_page();
    return page < 0 ? nullptr : object().children()[static_cast<size_t>(page)];
}

void Scrollernew::rebuild_positions(size_t pages) {
    // A single page gets an infinite step and the position inf * 0, which is NaN: no band
    // holds anything then, so nothing moves.
    float step =
        pages > 1 ? 1.0f / static_cast<float>(pages - 1) : std::numeric_limits<float>::infinity();
    pos.resize(pages);
    for (size_t i = 0; i < pages; ++i) pos[i] = step * static_cast<float>(i);
    half_ = step * 0.5f;
}

bool Scrollernew::in_band(size_t page) const {
    return pos[page] - half_ < scroll_pos && scroll_pos < pos[page] + half_;
}

void Scrollernew::highlight(const std::vector<SceneObject*>& pages, size_t chosen) const {
    scale_towards(*pages[chosen], kChosenScale);
    for (size_t j = 0; j < pages.size(); ++j)
        if (j != chosen) scale_towards(*pages[j], kOtherScale);
}

ScrollBar* Scrollernew::bar() {
    ScrollBar* found = scrollbar ? scrollbar->get<ScrollBar>() : nullptr;
    if (!found && !std::exchange(missing_bar_reported_, true))
        engine().log(LogLevel::Error,
                     "category menu: \"scrollbar\" names no object with a scroll bar, so the "
                     "pages stay where they are");
    return found;
}

ZIBBLE_COMPONENT(Scrollernew) {
    return TypeBuilder<Scrollernew>("Scrollernew").required("scrollbar", &Scrollernew::scrollbar);
}

}  // namespace zibble
