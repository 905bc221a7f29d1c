#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/component.h"
#include "platform/media/key_highlight.h"

namespace zibble {

class ScrollBar;

/// The snapping category menu. Its pages are the direct children of its own object, spread
/// evenly over the scroll bar's 0..1. While a finger is down it follows the bar; once lifted it
/// pulls the bar a tenth of the way towards the page the bar was left on, at every fixed step.
/// That page grows towards 1.2 and the others shrink towards 0.8. A wheel notch or an arrow key
/// steps one page: right or towards the user goes to the next page, left or away from the user
/// to the one before, never past the first or the last; the bar then slides there as after a
/// lift. While the key highlight is on, the arrow keys are its own: the menu shows the page it
/// moves to, and the wheel takes it along to the page it turns to.
class Scrollernew : public Component, public HighlightFollower {
  public:
    /// The object carrying the menu's scroll bar.
    ObjectRef scrollbar;

    void fixed_update() override;
    /// Steps pages for the wheel and the arrow keys, once a frame.
    void update() override;

    float scroll_position() const { return scroll_pos; }

    /// Turns to the page `chosen` is on, when it is one of its pages.
    void highlight_moved_to(const SceneObject& chosen) override;
    /// The page shown now.
    const SceneObject* highlight_start() const override;
    /// Its pages and what lies on them.
    bool shows(const SceneObject& object) const override { return page_of(object) >= 0; }

  private:
    /// Spreads `pages` positions evenly over 0..1 and sets the half width of a page's band.
    void rebuild_positions(size_t pages);
    bool in_band(size_t page) const;
    /// Moves the chosen position `pages` pages on from the page nearest to it.
    void step_pages(int pages);
    /// The page nearest to the chosen position; -1 with fewer than two pages.
    int nearest_page() const;
    /// The index of the page `object` lies on, or -1.
    int page_of(const SceneObject& object) const;
    void highlight(const std::vector<SceneObject*>& pages, size_t chosen) const;
    ScrollBar* bar();

    float scroll_pos = 0;
    std::vector<float> pos;
    float half_ = 0;
    bool missing_bar_reported_ = false;
};

}  // namespace zibble
