/*
 * Plays levels unattended by giving a script runner frames, piece placements and button clicks.
 * The main loop places a piece whenever one is off its outline, counts a level when the engine has
 * loaded another scene, and otherwise runs single frames until its patience, measured on the
 * engine's clock, runs out. Started on a menu, it also walks through the menus to a category,
 * first at the start and again whenever the level index drops.
 */
#include "app/autoplay_tour.h"

#include "app/script_runner.h"
#include "menus/menu_buttons.h"
#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/media/ui.h"
#include "platform/physics/drop_target.h"
#include "platform/scene/scene_library.h"

namespace zibble {

std::string_view tour_page(const Catalogue& catalogue, size_t played) {
    // With three categories, played = 4 gives 4 % 3 = 1, the second page. The catalogue must hold
    // at least one category, or the remainder divides by zero.
    return catalogue.categories[played % catalogue.categories.size()].page;
}

AutoplayTour::AutoplayTour(ScriptRunner& runner, const Catalogue& catalogue)
    : runner_(runner), engine_(runner.engine_), catalogue_(catalogue) {}

namespace {

/// The first active piece that is not on its outline yet.
Component* unplaced_piece(const Engine& engine) {
    for (const auto& object : engine.objects()) {
        if (!object->active_in_hierarchy()) continue;
        for (const auto& c : object->components())
            if (auto* target = dynamic_cast<DropTarget*>(c.get()); target && c->enabled()) {
                Vec2 gap = target->drop_target_position() - object->position().xy();
                // The small tolerance lets a piece count as placed despite rounding; an exact
                // comparison could pick the same piece again and again.
                if (length(gap) > 1e-3f) return c.get();
            }
    }
    return nullptr;
}

constexpr double kAutoplayPatience = 10;  // seconds with nothing to do before giving up
constexpr std::string_view kMainMenu = "main nemu";

bool on_menu(const Engine& engine) {
    return engine.active_scene_name() == kMainMenu ||
           engine.active_scene_name() == kCategoryMenuScene;
}

}  // namespace

std::optional<int> AutoplayTour::active_index() const {
    return engine_.system<SceneLibrary>().index_of(engine_.active_scene_name());
}

bool AutoplayTour::press_button(const std::string& name) {
    if (runner_.quit_requested()) return true;  // the tour ends quietly with the run
    SceneObject* object = engine_.find_active(name);
    Button* button = object ? object->get<Button>() : nullptr;
    if (!button) {
        engine_.log(LogLevel::Error, "autoplay: no active button \"" + name + "\" in \"" +
                                         engine_.active_scene_name() + "\"");
        return false;
    }
    button->click();
    return true;
}

bool AutoplayTour::leave_scene() {
    const std::uint64_t loads = engine_.scenes_loaded();
    const double start = engine_.time();
    // Compares the count of loads and not the scene's name, so that loading the same scene again
    // also counts as leaving it.
    while (engine_.scenes_loaded() == loads && !runner_.quit_requested()) {
        if (engine_.time() - start > kAutoplayPatience) {
            engine_.log(LogLevel::Error,
                        "autoplay: \"" + engine_.active_scene_name() + "\" did not move on");
            return false;
        }
        runner_.frame();
    }
    runner_.run_seconds(1);  // a moment on the new scene, as a player would spend
    return true;
}

// Steps that the current scene is already past are skipped: from a level all three run, from the
// main menu the last two, and from the category menu only the press on the page's button.
bool AutoplayTour::enter_category(size_t played) {
    if (!on_menu(engine_)) {  // the back key's prompt, then its yes, lead to the main menu
        engine_.input().press(Key::Back);
        runner_.frame();
        if (!press_button("yes button") || !leave_scene()) return false;
    }
    if (engine_.active_scene_name() == kMainMenu &&
        (!press_button("category menu button") || !leave_scene()))
        return false;
    return press_button(std::string(tour_page(catalogue_, played))) && leave_scene();
}

bool AutoplayTour::play(int levels) {
    constexpr double kPatience = kAutoplayPatience;
    // Waiting here also makes sure that on_menu and the load count below read the scene the run
    // really starts on.
    while (engine_.scene_switch_pending() && !runner_.quit_requested())
        runner_.frame();  // not a completion
    // Started on a menu, autoplay tours the categories: one through to its last level, then
    // back through the menus to the next one.
    const bool tour = levels > 0 && on_menu(engine_);
    size_t category = 0;
    if (tour && !enter_category(category)) return false;
    std::uint64_t loads = engine_.scenes_loaded();
    std::optional<int> level = active_index();
    double last_progress = engine_.time();
    for (int completed = 0; completed < levels && !runner_.quit_requested();) {
        if (engine_.scenes_loaded() != loads) {
            // Any scene load counts as a completed level. Going from index 12 to index 4 means the
            // category is over; a scene without an index also compares as lower, since an empty
            // optional is less than any value.
            ++completed;
            if (runner_.report_ && completed % runner_.report_every_ == 0)
                runner_.report_(completed);
            // Back to a lower level: the category's last one has been played.
            if (tour && completed < levels && active_index() < level && !enter_category(++category))
                return false;
            // Read only after enter_category, whose own loads of menus and of the first level
            // would otherwise count as completed levels.
            loads = engine_.scenes_loaded();
            level = active_index();
            last_progress = engine_.time();
        } else if (Component* piece = unplaced_piece(engine_)) {
            if (std::string problem = runner_.place_piece(*piece, {}); !problem.empty()) {
                engine_.log(LogLevel::Error, "autoplay: " + problem);
                return false;
            }
            // Each placement starts the patience afresh, so it measures only time with nothing to
            // place.
            last_progress = engine_.time();
        } else if (engine_.time() - last_progress > kPatience) {
            engine_.log(LogLevel::Error, "autoplay: nothing to place in \"" +
                                             engine_.active_scene_name() + "\" for " +
                                             std::to_string(static_cast<int>(kPatience)) + " s");
            return false;
        } else {
            // Nothing to place yet: one more frame lets the game reveal a piece or change the
            // scene.
            runner_.frame();
        }
    }
    return true;
}

}  // namespace zibble
