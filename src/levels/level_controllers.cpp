/*
 * Supplies the data that turns the one LevelController into seven classes: a route table and a
 * LevelKind each, followed by their registration. When a level ends, the controller looks up the
 * active scene's build index in its own class's table and calls the loader found there. A level's
 * build index therefore has to stand in the table of the class its scene uses.
 */
#include "levels/level_controllers.h"

#include "levels/win_decorations.h"
#include "menus/levelmanger.h"
#include "pieces/letter_family.h"

namespace zibble {

namespace {

using L = Levelmanger;

// Each controller's routing: the build index of the level played, and the level that follows.
// The last level of a category leads back to its first, so a category plays in a cycle.
constexpr Route kFirstRoutes[] = {{1, &L::loadlevelTwo},   {9, &L::loadlevelten},
                                  {16, &L::Loadlevel__17}, {23, &L::Loadlevel__24},
                                  {30, &L::Loadlevel__31}, {34, &L::Loadlevel__35}};
constexpr Route kSecondRoutes[] = {{2, &L::loadlevethree},  {10, &L::loadleveleleven},
                                   {17, &L::Loadlevel__18}, {24, &L::Loadlevel__25},
                                   {31, &L::Loadlevel__32}, {35, &L::Loadleve__36}};
constexpr Route kThirdRoutes[] = {{3, &L::loadleveFour},   {11, &L::LoadLevel__12},
                                  {18, &L::Loadlevel__19}, {25, &L::Loadlevel__26},
                                  {32, &L::Loadlevel__33}, {36, &L::Loadlevel__37}};
// Build index 33 closes a category of four levels, 30 to 33, so its entry calls Loadlevel__30. The
// other five indexes move on to the fifth controller's levels.
constexpr Route kFourthRoutes[] = {{4, &L::loadlevelfive},  {12, &L::LoadLevel__13},
                                   {19, &L::Loadlevel_20},  {26, &L::Loadlevel__27},
                                   {33, &L::Loadlevel__30}, {37, &L::Loadlevel__38}};
constexpr Route kFifthRoutes[] = {{5, &L::loadlevelsix},
                                  {13, &L::LoadLevel__14},
                                  {20, &L::Loadlevel__21},
                                  {27, &L::LoadLevel__28},
                                  {38, &L::Loadlevel__39}};
// Build index 39 ends the six levels that begin at 34, hence Loadlevel__34.
constexpr Route kSixthRoutes[] = {{6, &L::LoadLevel__7},
                                  {14, &L::LoadLevel__15},
                                  {21, &L::Loadlevel__22},
                                  {28, &L::Loadlevel__29},
                                  {39, &L::Loadlevel__34}};
// Every entry here leads back to the start of a seven-level category: 22, for example, closes 16
// to 22.
constexpr Route kSeventhRoutes[] = {{7, &L::loadlevelone},
                                    {15, &L::LoadLevel__9},
                                    {22, &L::Loadlevel__16},
                                    {29, &L::Loadlevel__23}};

}  // namespace

// The two arrays run in parallel: entry i names a letter's scene field and points to that letter's
// lock flag. Here Locked_A being set reveals the D letter, so reordering one array alone would
// reveal letters on the wrong placement. The build index field is "levelnow" in this class and
// "levelindex" in the other six.
const LevelKind firstlevelinvoke::kKind{
    {"A_middleletter", "D_middleletter", "Z_middleletter", "J_middleletter"},
    {&Aletter::Locked_A, &D_lettereyes::Locked_D, &Z__letter::Z_locked, &J_letter::J_Locked},
    "levelnow",
    0.1,
    2,
    kFirstRoutes};
const LevelKind Secondlevelinvoke::kKind{
    {"O_middleletter", "Q_middleletter", "F_middleletter", "H_middleletter"},
    {&O_letter::Locked_o, &Q_letter::Locked_Q, &F_letter::Locked_f, &H_letter::Locked_H},
    "levelindex",
    0.1,
    2,
    kSecondRoutes};
const LevelKind threelevelinvoke::kKind{
    {"S_middleletter", "M_middleletter", "P_middleletter", "R_middleletter"},
    {&S_letter::S_Locked, &M_letter::Locked_M, &P_letter::Locked_P, &R_letter::R_Locked},
    "levelindex",
    0.1,
    2,
    kThirdRoutes};
const LevelKind levelFourinvokee::kKind{
    {"B_middleletter", "N_middleletter", "C_middleletter", "T_middleletter"},
    {&B_letter::B_LOcked, &N_letter::Locked_N, &C_letter::Locked_C, &T_letter::Locked_T},
    "levelindex",
    0.1,
    2,
    kFourthRoutes};
const LevelKind fivelevelinvoke::kKind{
    {"L_middleletter", "Y_middleletter", "E_middleletter", "G_middleletter"},
    {&L_letter::Locked_L, &Y_letter::Locked_Y, &E_letter::LOcked_E, &G_letter::LOcked_G},
    "levelindex",
    0.1,
    2,
    kFifthRoutes};
const LevelKind levelsexinvoke::kKind{
    {"I_middleletter", "V_middleletter", "U_middleletter", "X_middleletter"},
    {&I_letter::I_Locked, &V_letter::V_Locked, &U_letter::U_Locked, &X_letter::X_Locked},
    "levelindex",
    0.1,
    1,
    kSixthRoutes};
// The letters A and C also appear in the first and fourth controllers and share their static lock
// flags, so this level relies on those having been cleared. Its wait and burst lifetime are the
// shortest of the seven.
const LevelKind Levelseveninvole::kKind{
    {"w_middleletter", "K_middleletter", "A_middleletter", "C_middleletter"},
    {&W_letter::W_Locked, &K_letter::K_Locked, &Aletter::Locked_A, &C_letter::Locked_C},
    "levelindex",
    0.01,
    0.5,
    kSeventhRoutes};

// The class name itself becomes the registered name, so renaming a class renames its component
// too.
#define ZIBBLE_REGISTER_LEVEL_CONTROLLER(Class)                    \
    ZIBBLE_COMPONENT(Class) {                                      \
        return level_controller_type<Class>(#Class, Class::kKind); \
    }
// The list in the header drives both declaration and registration; a class added there also needs
// a kKind defined here.
ZIBBLE_LEVEL_CONTROLLERS(ZIBBLE_REGISTER_LEVEL_CONTROLLER)
#undef ZIBBLE_REGISTER_LEVEL_CONTROLLER

}  // namespace zibble
