#pragma once

#include <cstddef>

#include "catalogue/catalogue.h"
#include "platform/core/component.h"

namespace zibble {

/// The one component through which the game moves between its scenes. One instance lives for
/// the whole run; copies that arrive with later scenes remove themselves at creation. It also
/// keeps the display awake.
class Levelmanger : public Component {
  public:
    /// Class-wide; the sound state itself belongs to the sound toggle.
    static inline bool ismulted = false;

    void on_create() override;

    // One scene operation per scene of the catalogue, each loading its scene by name.
#define ZIBBLE_DECLARE_SCENE_OPERATION(Operation, BuildIndex) \
    void Operation() {                                        \
        load_catalogue_scene(BuildIndex);                     \
    }
    ZIBBLE_SCENE_OPERATIONS(ZIBBLE_DECLARE_SCENE_OPERATION)
#undef ZIBBLE_DECLARE_SCENE_OPERATION

    // One category operation per category, each opening a level of it drawn at random.
#define ZIBBLE_DECLARE_CATEGORY_OPERATION(Operation, Field, Position) \
    void Operation() {                                                \
        open_category(Position);                                      \
    }
    ZIBBLE_CATEGORY_OPERATIONS(ZIBBLE_DECLARE_CATEGORY_OPERATION)
#undef ZIBBLE_DECLARE_CATEGORY_OPERATION

    /// Both open this game's page in the app store.
    void pressRatebutton();
    void moregames();

    /// The build index that the category at `position` of the catalogue last drew (0 before
    /// its first draw).
    int drawn_index(size_t position) const;

  private:
    void load_catalogue_scene(int build_index);
    void open_category(size_t position);
    /// The field that keeps the build index the category at `position` drew last.
    static int Levelmanger::*drawn_field(size_t position);

    bool leveltwo = false;  // nothing reads or writes it
#define ZIBBLE_DECLARE_DRAWN_INDEX(Operation, Field, Position) int Field = 0;
    ZIBBLE_CATEGORY_OPERATIONS(ZIBBLE_DECLARE_DRAWN_INDEX)
#undef ZIBBLE_DECLARE_DRAWN_INDEX
};

}  // namespace zibble
