/*
 * Sends the game to another scene, either by a fixed name or by a build index drawn at random from
 * a category's range. The operations defined in the header end in load or open_category, which
 * pass the choice to the engine, while the two store operations open a page instead. The
 * registration at the end binds each operation to the text name it is called by.
 */
#include "menus/levelmanger.h"

#include "platform/core/engine.h"
#include "platform/scene/registry.h"
#include "platform/services/services.h"
#include "shared/single_survivor.h"
#include "shared/store_link.h"

namespace zibble {

// The header's operations pick their row by position, so the order here must match the indexes 0
// to 5 used there.
const std::array<Levelmanger::Category, 6> Levelmanger::kCategories{{
    {"Load_Letters_level_Random", 1, 8, &Levelmanger::Randem_Index_letters},
    {"Load_Numbers_level", 9, 16, &Levelmanger::Randon_index_Numbers},
    {"Load_Cartoon_animales_level", 16, 23, &Levelmanger::Randon_index_cartoon_animales},
    {"Load_drogan_leveles", 23, 30, &Levelmanger::Randon_index_Drogan},
    {"Load_Panda_leveles", 30, 34, &Levelmanger::Randon_panada_leveles},
    {"Load_cake_leveles", 34, 40, &Levelmanger::Randon_cakes_leveles},
}};

void Levelmanger::on_create() {
    // Every instance keeps the display awake, also a copy that is about to remove itself.
    engine().services().set_sleep_timeout(Services::kNeverSleep);
    keep_single_survivor(*this);
}

void Levelmanger::load(std::string_view scene) {
    engine().load_scene(scene);
}

// The Panda row (30, 34) can give 30, 31, 32 or 33. The index is stored through the row's member
// pointer, the same one drawn_index reads. The previous draw is not excluded, so an index may
// repeat.
void Levelmanger::open_category(const Category& category) {
    int index = engine().services().random_range(category.low, category.high);
    this->*category.drawn = index;
    engine().load_scene(index);
}

void Levelmanger::pressRatebutton() {
    open_store_details(engine(), {{"id", std::string(kGamePackageId)}});
}

void Levelmanger::moregames() {
    open_store_details(engine(), {{"id", std::string(kGamePackageId)}});
}

ZIBBLE_COMPONENT(Levelmanger) {
    TypeBuilder<Levelmanger> type("Levelmanger");
    type.kept_across_scene_loads();
// Expands once per catalogue row, so a scene added to the list gets its method and its
// registration together. The Scene argument goes unused here because the method already holds it.
#define ZIBBLE_REGISTER_SCENE_OPERATION(Operation, Scene) \
    type.op(#Operation, &Levelmanger::Operation);
    ZIBBLE_SCENE_OPERATIONS(ZIBBLE_REGISTER_SCENE_OPERATION)
#undef ZIBBLE_REGISTER_SCENE_OPERATION
    return type.op("Load_Letters_level_Random", &Levelmanger::Load_Letters_level_Random)
        .op("Load_Numbers_level", &Levelmanger::Load_Numbers_level)
        .op("Load_Cartoon_animales_level", &Levelmanger::Load_Cartoon_animales_level)
        .op("Load_drogan_leveles", &Levelmanger::Load_drogan_leveles)
        .op("Load_Panda_leveles", &Levelmanger::Load_Panda_leveles)
        .op("Load_cake_leveles", &Levelmanger::Load_cake_leveles)
        .op("pressRatebutton", &Levelmanger::pressRatebutton)
        .op("moregames", &Levelmanger::moregames);
}

}  // namespace zibble
