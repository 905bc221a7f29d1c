#pragma once

#include <array>
#include <string_view>

#include "platform/core/component.h"

namespace zibble {

// The scene catalogue: one scene operation per scene, each loading its scene by name.
#define ZIBBLE_SCENE_OPERATIONS(X)     \
    X(loadlevelone, "levelone")        \
    X(loadlevelTwo, "leveltwo")        \
    X(loadlevethree, "Level_three")    \
    X(loadleveFour, "levelfour")       \
    X(loadlevelfive, "levelfive")      \
    X(loadlevelsix, "levelsix")        \
    X(LoadLevel__7, "levelseven")      \
    X(LOAD_level_voice, "voiceletter") \
    X(LoadLevel__9, "levelnight")      \
    X(loadlevelten, "level_ten")       \
    X(loadleveleleven, "LEVEL__11")    \
    X(LoadLevel__12, "level____12")    \
    X(LoadLevel__13, "level__13")      \
    X(LoadLevel__14, "Level__14")      \
    X(LoadLevel__15, "Level__15")      \
    X(Loadlevel__16, "Level__16")      \
    X(Loadlevel__17, "LEVEL__17")      \
    X(Loadlevel__18, "Level__18")      \
    X(Loadlevel__19, "Level__19")      \
    X(Loadlevel_20, "level__20")       \
    X(Loadlevel__21, "level__21")      \
    X(Loadlevel__22, "level__22")      \
    X(Loadlevel__23, "level_23")       \
    X(Loadlevel__24, "level_24")       \
    X(Loadlevel__25, "Level__25")      \
    X(Loadlevel__26, "Level__26")      \
    X(Loadlevel__27, "level_27")       \
    X(LoadLevel__28, "level_28")       \
    X(Loadlevel__29, "Level__29")      \
    X(Loadlevel__30, "level_30")       \
    X(Loadlevel__31, "Level___31")     \
    X(Loadlevel__32, "Level__32")      \
    X(Loadlevel__33, "level__33")      \
    X(Loadlevel__34, "Level_34")       \
    X(Loadlevel__35, "level__35")      \
    X(Loadleve__36, "level__36")       \
    X(Loadlevel__37, "level__37")      \
    X(Loadlevel__38, "level__38")      \
    X(Loadlevel__39, "level_39")       \
    X(Loadlevel__40, "Level_40")

/// The one component through which the game moves between its scenes. One instance lives for
/// the whole run; copies that arrive with later scenes remove themselves at creation. It also
/// keeps the display awake.
class Levelmanger : public Component {
  public:
    /// Class-wide; the sound state itself belongs to the sound toggle.
    static inline bool ismulted = false;

    /// A category: its operation, the half-open build-index range it draws from, and the field
    /// that keeps the index drawn last.
    struct Category {
        std::string_view operation;
        int low;
        int high;  // never drawn
        int Levelmanger::*drawn;
    };
    static const std::array<Category, 6> kCategories;

    void on_create() override;

#define ZIBBLE_DECLARE_SCENE_OPERATION(Operation, Scene) \
    void Operation() {                                   \
        load(Scene);                                     \
    }
    ZIBBLE_SCENE_OPERATIONS(ZIBBLE_DECLARE_SCENE_OPERATION)
#undef ZIBBLE_DECLARE_SCENE_OPERATION

    void Load_Letters_level_Random() {
        open_category(kCategories[0]);
    }
    void Load_Numbers_level() {
        open_category(kCategories[1]);
    }
    void Load_Cartoon_animales_level() {
        open_category(kCategories[2]);
    }
    void Load_drogan_leveles() {
        open_category(kCategories[3]);
    }
    void Load_Panda_leveles() {
        open_category(kCategories[4]);
    }
    void Load_cake_leveles() {
        open_category(kCategories[5]);
    }

    /// Both open this game's page in the app store.
    void pressRatebutton();
    void moregames();

    /// The build index that a category last drew (0 before its first draw).
    int drawn_index(const Category& category) const {
        return this->*category.drawn;
    }

  private:
    void load(std::string_view scene);
    void open_category(const Category& category);

    bool leveltwo = false;  // nothing reads or writes it
    int Randem_Index_letters = 0;
    int Randon_index_Numbers = 0;
    int Randon_index_cartoon_animales = 0;
    int Randon_index_Drogan = 0;
    int Randon_panada_leveles = 0;
    int Randon_cakes_leveles = 0;
};

}  // namespace zibble
