/*
 * Carries out the game's scene changes, by name for a fixed scene and by build index for a random
 * level of a category. The scene and category macros generate the operations and their
 * registrations from the same lists, so an entry added there reaches both.
 */
#include "menus/level_manager.h"

#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/scene/registry.h"
#include "shared/single_survivor.h"
#include "shared/store_link.h"

namespace zibble {

void Levelmanger::on_create() {
    // Every instance keeps the display awake, also a copy that is about to remove itself.
    engine().system<Services>().set_sleep_timeout(Services::kNeverSleep);
    keep_single_survivor(*this);
}

void Levelmanger::load_catalogue_scene(int build_index) {
    // scene_at() gives nullptr outside the catalogue, so build_index must lie between 1 and the
    // number of scenes.
    engine().load_scene(kCatalogue.scene_at(build_index)->name);
}

int Levelmanger::*Levelmanger::drawn_field(size_t position) {
#define ZIBBLE_DRAWN_FIELD(Operation, Field, Position) &Levelmanger::Field,
    // One member pointer per category, in macro order; position indexes both this table and
    // kCatalogue.categories, so the two orders must agree.
    static constexpr int Levelmanger::*kFields[] = {ZIBBLE_CATEGORY_OPERATIONS(ZIBBLE_DRAWN_FIELD)};
#undef ZIBBLE_DRAWN_FIELD
    return kFields[position];
}

int Levelmanger::drawn_index(size_t position) const {
    return this->*drawn_field(position);
}

void Levelmanger::open_category(size_t position) {
    const CatalogueCategory& category = kCatalogue.categories[position];
    // A half-open draw: the index after the category's last level is never drawn.
    int index = engine().system<Services>().random_range(category.first, category.last + 1);
    // For a category of 8 to 10 the call is random_range(8, 11), so index is 8, 9 or 10. The same
    // level can come up twice running, as the last draw is recorded here but not excluded.
    this->*drawn_field(position) = index;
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
#define ZIBBLE_REGISTER_SCENE_OPERATION(Operation, BuildIndex) \
    type.op(#Operation, &Levelmanger::Operation);
    ZIBBLE_SCENE_OPERATIONS(ZIBBLE_REGISTER_SCENE_OPERATION)
#undef ZIBBLE_REGISTER_SCENE_OPERATION
#define ZIBBLE_REGISTER_CATEGORY_OPERATION(Operation, Field, Position) \
    type.op(#Operation, &Levelmanger::Operation);
    ZIBBLE_CATEGORY_OPERATIONS(ZIBBLE_REGISTER_CATEGORY_OPERATION)
#undef ZIBBLE_REGISTER_CATEGORY_OPERATION
    return type.op("pressRatebutton", &Levelmanger::pressRatebutton)
        .op("moregames", &Levelmanger::moregames);
}

}  // namespace zibble
