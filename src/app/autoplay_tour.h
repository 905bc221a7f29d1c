#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace zibble {

class Engine;
class ScriptRunner;

/// The category menu's page that a tour opens for the `played`-th category it plays (from 0):
/// the catalogue's categories in order, and round again.
std::string_view tour_page(const Catalogue& catalogue, size_t played);

/// Plays levels on a script runner as a player would: places the running level's revealed
/// piece again and again. Started on the main menu or the category menu it tours: each
/// category in turn, from the level its page opens through to its last, then home through the
/// back key's prompt, the main menu and the category menu to the next category's page.
class AutoplayTour {
  public:
    explicit AutoplayTour(ScriptRunner& runner, const Catalogue& catalogue = kCatalogue);

    /// Plays until `levels` levels have been completed (the game moving on to another scene).
    /// False when nothing is left to place for a while, a piece cannot be placed, or the way
    /// through the menus is lost (each logged).
    bool play(int levels);

  private:
    // The way through the menus; each logs why it failed.
    bool press_button(const std::string& name);
    /// Runs frames until another scene is active, then a second on it.
    bool leave_scene();
    /// From a level or a menu to the first level that the `played`-th category's page opens.
    bool enter_category(size_t played);
    std::optional<int> active_index() const;

    ScriptRunner& runner_;
    Engine& engine_;
    const Catalogue& catalogue_;
};

}  // namespace zibble
