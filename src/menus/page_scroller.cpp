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
    }
}

void Scrollernew::update() {
    const InputFrame& input = this->input();
    int pages = input.key_down(Key::Right) - input.key_down(Key::Left) - input.wheel();
    if (pages != 0) step_pages(pages);
}

void Scrollernew::step_pages(int pages) {
    rebuild_positions(object().children().size());
    // One page has no other to go to, and its position is NaN.
    if (pos.size() < 2) return;
    const int last = static_cast<int>(pos.size()) - 1;
    const float spacing = pos[1];
    const int nearest = static_cast<int>(
        std::lround(std::clamp(scroll_pos / spacing, 0.0f, static_cast<float>(last))));
    // A page position exactly, so the band of that page holds it and the pull ends there.
    scroll_pos = pos[static_cast<size_t>(std::clamp(nearest + pages, 0, last))];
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
