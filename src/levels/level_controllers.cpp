/*
 * Supplies the data that turns the shared level controller design into concrete classes, and
 * registers them. At compile time the catalogue's categories become one routing table per
 * controller place, with static assertions tying controller classes and scene operations to the
 * catalogue. Each kKind then joins the letter fields, lock flags, timings and routing table that
 * LevelController reads while it runs.
 */
#include "levels/level_controllers.h"

#include <array>
#include <iterator>

#include "levels/win_decorations.h"
#include "menus/level_manager.h"
#include "pieces/letter_family.h"

namespace zibble {

namespace {

using SceneOperation = void (Levelmanger::*)();

/// The level manager's scene operations, by build index.
constexpr SceneOperation kSceneOperations[] = {
#define ZIBBLE_SCENE_OPERATION_POINTER(Operation, BuildIndex) &Levelmanger::Operation,
    ZIBBLE_SCENE_OPERATIONS(ZIBBLE_SCENE_OPERATION_POINTER)
#undef ZIBBLE_SCENE_OPERATION_POINTER
};

/// The routing table of the controller class that serves `place` in every category, from the
/// catalogue: that level of each category leads to the next, the last back to the first.
template <size_t Place>
constexpr auto derive_routes() {
    // Sized by the same step_of_place() test that the loop uses, so every entry is filled and a
    // category too short for Place adds none.
    std::array<Route, steps_of_place_count(kCatalogue, Place)> routes{};
    size_t filled = 0;
    // Build indices count from 1 and the array from 0, hence the - 1. For a category of 8 to 10
    // and Place 2, the step goes from 10 to 8, whose operation is entry 7.
    for (const CatalogueCategory& category : kCatalogue.categories)
        if (auto step = step_of_place(category, Place))
            routes[filled++] = {step->from, kSceneOperations[step->to - 1]};
    return routes;
}

// Static storage matters here: LevelKind::routes is a span that only points at this array.
template <size_t Place>
constexpr auto kRoutes = derive_routes<Place>();

/// The routing table of a controller class, by the place the catalogue gives it.
#define ZIBBLE_ROUTES_OF(Class) kRoutes<kCatalogue.controller_place(#Class)>

// Compares the counts only; the pointers are looked up by position, so ZIBBLE_SCENE_OPERATIONS
// must list the scenes in build-index order.
static_assert(std::size(kSceneOperations) == kCatalogue.scenes.size());

// Every controller class has its place in the catalogue, and every place its class.
#define ZIBBLE_CHECK_CONTROLLER_PLACE(Class)                                           \
    static_assert(kCatalogue.controller_place(#Class) < kCatalogue.controllers.size(), \
                  #Class " has no place in the catalogue's controllers");
ZIBBLE_LEVEL_CONTROLLERS(ZIBBLE_CHECK_CONTROLLER_PLACE)
#undef ZIBBLE_CHECK_CONTROLLER_PLACE
#define ZIBBLE_COUNT_CONTROLLER(Class) +1
static_assert(0 ZIBBLE_LEVEL_CONTROLLERS(ZIBBLE_COUNT_CONTROLLER) == kCatalogue.controllers.size(),
              "the catalogue lists a controller class that does not exist");
#undef ZIBBLE_COUNT_CONTROLLER

}  // namespace

// Letter fields and lock flags pair up by position: flag 0 belongs to the letter of field 0 and
// triggers the reveal of field 1. Reordering one list alone would reveal letters on the wrong
// placement.
const LevelKind firstlevelinvoke::kKind{
    {"A_middleletter", "D_middleletter", "Z_middleletter", "J_middleletter"},
    {&Aletter::Locked_A, &D_lettereyes::Locked_D, &Z__letter::Z_locked, &J_letter::J_Locked},
    "levelnow",
    0.1,
    2,
    ZIBBLE_ROUTES_OF(firstlevelinvoke)};
const LevelKind Secondlevelinvoke::kKind{
    {"O_middleletter", "Q_middleletter", "F_middleletter", "H_middleletter"},
    {&O_letter::Locked_o, &Q_letter::Locked_Q, &F_letter::Locked_f, &H_letter::Locked_H},
    "levelindex",
    0.1,
    2,
    ZIBBLE_ROUTES_OF(Secondlevelinvoke)};
const LevelKind threelevelinvoke::kKind{
    {"S_middleletter", "M_middleletter", "P_middleletter", "R_middleletter"},
    {&S_letter::S_Locked, &M_letter::Locked_M, &P_letter::Locked_P, &R_letter::R_Locked},
    "levelindex",
    0.1,
    2,
    ZIBBLE_ROUTES_OF(threelevelinvoke)};
const LevelKind levelFourinvokee::kKind{
    {"B_middleletter", "N_middleletter", "C_middleletter", "T_middleletter"},
    {&B_letter::B_LOcked, &N_letter::Locked_N, &C_letter::Locked_C, &T_letter::Locked_T},
    "levelindex",
    0.1,
    2,
    ZIBBLE_ROUTES_OF(levelFourinvokee)};
const LevelKind fivelevelinvoke::kKind{
    {"L_middleletter", "Y_middleletter", "E_middleletter", "G_middleletter"},
    {&L_letter::Locked_L, &Y_letter::Locked_Y, &E_letter::LOcked_E, &G_letter::LOcked_G},
    "levelindex",
    0.1,
    2,
    ZIBBLE_ROUTES_OF(fivelevelinvoke)};
const LevelKind levelsexinvoke::kKind{
    {"I_middleletter", "V_middleletter", "U_middleletter", "X_middleletter"},
    {&I_letter::I_Locked, &V_letter::V_Locked, &U_letter::U_Locked, &X_letter::X_Locked},
    "levelindex",
    0.1,
    1,
    ZIBBLE_ROUTES_OF(levelsexinvoke)};
// Locked_A and Locked_C are the same variables that firstlevelinvoke and levelFourinvokee watch,
// so they must be cleared between levels. With the 0.01 wait the first win sequence takes about
// 0.1 + 0.01 + 2.5 + 0.5 = 3.11 seconds, against 3.2 for the other classes.
const LevelKind Levelseveninvole::kKind{
    {"w_middleletter", "K_middleletter", "A_middleletter", "C_middleletter"},
    {&W_letter::W_Locked, &K_letter::K_Locked, &Aletter::Locked_A, &C_letter::Locked_C},
    "levelindex",
    0.01,
    0.5,
    ZIBBLE_ROUTES_OF(Levelseveninvole)};

#define ZIBBLE_REGISTER_LEVEL_CONTROLLER(Class)                    \
    ZIBBLE_COMPONENT(Class) {                                      \
        return level_controller_type<Class>(#Class, Class::kKind); \
    }
ZIBBLE_LEVEL_CONTROLLERS(ZIBBLE_REGISTER_LEVEL_CONTROLLER)
#undef ZIBBLE_REGISTER_LEVEL_CONTROLLER

}  // namespace zibble
