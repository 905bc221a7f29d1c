/*
 * Runs a level from its first middle letter to the request for the next scene. start() finds the
 * helper components and reveals the first letter; update() polls the lock flags, reveals the
 * following letters, and once all four are placed starts a win sequence on every frame. These
 * overlapping sequences share one-shot flags, so sounds and bursts happen once, while each
 * sequence that gets far enough adds a step to the fade. The first to finish calls end_level(),
 * which follows the active scene's route or falls back to the category menu.
 */
#include "levels/level_controller.h"

#include <algorithm>

#include "levels/win_decorations.h"
#include "menus/level_manager.h"
#include "menus/menu_buttons.h"
#include "platform/core/engine.h"
#include "platform/media/audio.h"
#include "platform/media/graphics.h"
#include "platform/scene/scene_builder.h"

namespace zibble {

void LevelController::start() {
    mylevelmanger = engine().find_first_active<Levelmanger>();
    reveal(0);
    cupwin = engine().find_first_active<mycupwin>();
    mybackground = engine().find_first_active<transparency>();
}

void LevelController::update() {
    if (next_level_requested_) return check_next_level_arrived();
    // The flag at index i records that letter i + 1 has been revealed: iscreatedD covers the
    // second letter, due when the first is placed. The first letter has no flag because start()
    // reveals it.
    bool* reveal_flags[] = {&iscreatedD, &iscreatedP, &iscreatedJ};
    for (int position = 1; position < 4; ++position) {
        bool& revealed = *reveal_flags[position - 1];
        if (placed(position - 1) && !revealed) {
            reveal(position);
            revealed = true;
        }
    }
    // No guard of its own: while all four are placed, every frame starts one more sequence.
    if (placed(0) && placed(1) && placed(2) && placed(3))
        start_routine(PlayParticaleffectLoadnextlevel());
}

void LevelController::on_destroy() {
    // The lock flags belong to the letter classes, not to this object, so they outlast the scene;
    // left set, a later level with the same letters would count them as placed.
    clear_level_flags();
}

void LevelController::reveal(int position) {
    MiddleLetter& letter = middle_letters[static_cast<size_t>(position)];
    letter.created = &spawn(engine(), *letter.source, object().position());
}

Routine LevelController::PlayParticaleffectLoadnextlevel() {
    if (!winfirstsoundplayed) {
        play(MYSOUNDSCRIPT->winsound1);
        winfirstsoundplayed = true;
    }
    if (!playeffectonce1) {
        spawn_burst(particaleffect1, 3);
        playeffectonce1 = true;
    }
    co_await seconds(0.1);
    // Checked after every wait, since another sequence may have ended the level meanwhile and
    // reset the one-shot flags; going on would replay sounds and bursts.
    if (next_level_requested_) co_return;

    co_await seconds(kind_.second_wait);
    if (next_level_requested_) co_return;

    if (!playeffectonce3) {
        if (cupwin)
            cupwin->mycupmovedown();
        else
            report_missing(Missing::Cup, "mycupwin");
        spawn_burst(particaleffect3, kind_.cup_burst_lifetime);
        playeffectonce3 = true;
    }
    if (!winsecondsoundplayed) {
        play(MYSOUNDSCRIPT->winsound2);
        winsecondsoundplayed = true;
    }
    if (wintext) wintext->set_active(true);
    co_await seconds(2.5);
    if (next_level_requested_) co_return;

    winsecondsoundplayed = true;
    // Sequences start one per frame, so in the half second between the first one's fade step and
    // its end, about one step runs per frame; at 0.3 per second the letters lose about 0.15 of
    // alpha.
    fade_step();
    co_await seconds(0.5);
    if (next_level_requested_) co_return;

    end_level();
}

void LevelController::spawn_burst(const ObjectTemplate* burst, double lifetime) {
    SceneObject& copy = spawn(engine(), *burst, object().position());
    engine().destroy(&copy, lifetime);
}

void LevelController::play(const AudioClip* clip) {
    engine().system<Audio>().play_at(clip, object().position(), object());
}

void LevelController::fade_step() {
    if (mybackground)
        mybackground->changecolor();
    else
        report_missing(Missing::Background, "transparency");
    transparencetime -= 0.3f * static_cast<float>(engine().frame_time());
    for (MiddleLetter& letter : middle_letters) {
        Sprite* sprite = letter.created ? letter.created->get_in_children<Sprite>() : nullptr;
        if (sprite)
            sprite->color = {1, 1, 1, transparencetime};
        else
            report_missing(Missing::Sprite, "Sprite on a middle letter");
    }
}

void LevelController::clear_level_flags() {
    iscreatedD = iscreatedP = iscreatedJ = false;
    for (bool* flag : kind_.lock_flags) *flag = false;
}

void LevelController::end_level() {
    clear_level_flags();
    winsecondsoundplayed = playeffectonce1 = playeffectonce3 = winfirstsoundplayed = false;
    build_index = engine().active_scene_index();
    // Set before the route is looked up, so the other sequences stop and update() only watches the
    // switch, whichever way the lookup ends.
    next_level_requested_ = true;
    auto route = std::find_if(kind_.routes.begin(), kind_.routes.end(),
                              [&](const Route& r) { return r.build_index == build_index; });
    if (route == kind_.routes.end())
        return leave_for_category_menu("no next level for build index " +
                                       std::to_string(build_index));
    if (!mylevelmanger) return leave_for_category_menu("no Levelmanger found");
    (mylevelmanger.get()->*route->load)();
    // Catches a load that left no switch pending; one that is pending now and fails later is left
    // to check_next_level_arrived().
    if (!engine().scene_switch_pending())
        leave_for_category_menu("the next level is not in the scene list");
}

void LevelController::check_next_level_arrived() {
    if (!engine().scene_switch_pending()) leave_for_category_menu("the next level did not load");
}

void LevelController::leave_for_category_menu(const std::string& reason) {
    if (left_for_category_menu_) return;
    left_for_category_menu_ = true;
    engine().log(LogLevel::Error,
                 engine().active_scene_name() + ": " + reason + "; going to the category menu");
    engine().load_scene(kCategoryMenuScene);
}

void LevelController::report_missing(Missing what, const char* type) {
    // Once per controller: a missing piece of the scene is one problem, not one per frame.
    auto bit = static_cast<size_t>(what);
    if (reported_.test(bit)) return;
    reported_.set(bit);
    engine().log(LogLevel::Error,
                 engine().active_scene_name() + ": no " + type + " found; that step is skipped");
}

}  // namespace zibble
