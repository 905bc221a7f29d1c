// The catalogue: its scenes and categories as the level manager knows them, the routing tables
// that each controller class derives from it, and a seventh category on a copy of it.
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/autoplay_tour.h"
#include "levels/level_controllers.h"
#include "menus/level_manager.h"
#include "platform/scene/registry.h"

namespace zibble {
namespace {

// Checks the constant kCatalogue, and what is derived from it, against tables written out by hand,
// so a changed scene, range or route shows up as a mismatch. The first two tests compare the
// stored scenes and categories, then the routes in each controller class's kKind. The last test
// builds a larger catalogue from the same data and expects the steps, the next level and the tour
// page to follow from that data alone. The tests share kCatalogue and only read it, so they can
// run in any order.
TEST(Catalogue, HoldsEachSceneAtItsBuildIndexWithItsOperationAndEachCategorysRange) {
    // Each pair is the operation that loads a scene, then the scene's name. Position gives the
    // build index, counted from 1, so inserting or swapping a row shifts what is expected of the
    // rows after it. The irregular spellings, such as Loadleve__36 beside Loadlevel__37, are
    // compared letter for letter and must match the catalogue exactly.
    const std::vector<std::pair<std::string, std::string>> scenes = {
        {"loadlevelone", "levelone"},     {"loadlevelTwo", "leveltwo"},
        {"loadlevethree", "Level_three"}, {"loadleveFour", "levelfour"},
        {"loadlevelfive", "levelfive"},   {"loadlevelsix", "levelsix"},
        {"LoadLevel__7", "levelseven"},   {"LOAD_level_voice", "voiceletter"},
        {"LoadLevel__9", "levelnight"},   {"loadlevelten", "level_ten"},
        {"loadleveleleven", "LEVEL__11"}, {"LoadLevel__12", "level____12"},
        {"LoadLevel__13", "level__13"},   {"LoadLevel__14", "Level__14"},
        {"LoadLevel__15", "Level__15"},   {"Loadlevel__16", "Level__16"},
        {"Loadlevel__17", "LEVEL__17"},   {"Loadlevel__18", "Level__18"},
        {"Loadlevel__19", "Level__19"},   {"Loadlevel_20", "level__20"},
        {"Loadlevel__21", "level__21"},   {"Loadlevel__22", "level__22"},
        {"Loadlevel__23", "level_23"},    {"Loadlevel__24", "level_24"},
        {"Loadlevel__25", "Level__25"},   {"Loadlevel__26", "Level__26"},
        {"Loadlevel__27", "level_27"},    {"LoadLevel__28", "level_28"},
        {"Loadlevel__29", "Level__29"},   {"Loadlevel__30", "level_30"},
        {"Loadlevel__31", "Level___31"},  {"Loadlevel__32", "Level__32"},
        {"Loadlevel__33", "level__33"},   {"Loadlevel__34", "Level_34"},
        {"Loadlevel__35", "level__35"},   {"Loadleve__36", "level__36"},
        {"Loadlevel__37", "level__37"},   {"Loadlevel__38", "level__38"},
        {"Loadlevel__39", "level_39"},    {"Loadlevel__40", "Level_40"}};
    // Stops the test on a size mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(kCatalogue.scenes.size(), scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(kCatalogue.scenes[i].operation, scenes[i].first) << "build index " << i + 1;
        EXPECT_EQ(kCatalogue.scenes[i].name, scenes[i].second) << "build index " << i + 1;
    }
    // Half-open range of build indices: {16, 23} covers levels 16 to 22.
    struct Range {
        const char* operation;
        int low, high;  // high is never drawn
    };
    // Build indices 8 and 40 fall in no range: the letters end at 7 and the numbers start at 9,
    // while the cakes end at 39.
    const Range ranges[] = {
        {"Load_Letters_level_Random", 1, 8},     {"Load_Numbers_level", 9, 16},
        {"Load_Cartoon_animales_level", 16, 23}, {"Load_drogan_leveles", 23, 30},
        {"Load_Panda_leveles", 30, 34},          {"Load_cake_leveles", 34, 40}};
    ASSERT_EQ(kCatalogue.categories.size(), std::size(ranges));
    for (size_t i = 0; i < std::size(ranges); ++i) {
        EXPECT_EQ(kCatalogue.categories[i].operation, ranges[i].operation);
        EXPECT_EQ(kCatalogue.categories[i].first, ranges[i].low);
        // The catalogue stores the last level inclusively, hence the minus one: a high of 23 must
        // appear as 22.
        EXPECT_EQ(kCatalogue.categories[i].last, ranges[i].high - 1);
    }
    // Every operation is the level manager's, under its own name.
    const ComponentType* manager = component_registry().find("Levelmanger");
    // A fatal check, since the loops below dereference the pointer.
    ASSERT_NE(manager, nullptr);
    for (const CatalogueScene& scene : kCatalogue.scenes)
        EXPECT_TRUE(manager->operations.contains(std::string(scene.operation))) << scene.operation;
    for (const Range& range : ranges)
        EXPECT_TRUE(manager->operations.contains(range.operation)) << range.operation;
}

/// The routing table of every controller class, written out once: the build index of the level
/// played and the scene operation that opens the next.
TEST(Catalogue, TheRoutingTablesDerivedForTheSevenControllersAreTheirTables) {
    using L = Levelmanger;
    struct Table {
        const LevelKind& kind;
        const char* controller;
        std::vector<Route> routes;
    };
    // A controller serves the same place in each category, so firstlevelinvoke has the first
    // levels 1, 9, 16, 23, 30 and 34. A category's last level leads back to its first: 7 to
    // loadlevelone, 33 to Loadlevel__30, 39 to Loadlevel__34. Later controllers have fewer rows
    // because the shorter categories have run out: the pandas have four levels, the cakes six.
    const Table tables[] = {
        {firstlevelinvoke::kKind,
         "firstlevelinvoke",
         {{1, &L::loadlevelTwo},
          {9, &L::loadlevelten},
          {16, &L::Loadlevel__17},
          {23, &L::Loadlevel__24},
          {30, &L::Loadlevel__31},
          {34, &L::Loadlevel__35}}},
        {Secondlevelinvoke::kKind,
         "Secondlevelinvoke",
         {{2, &L::loadlevethree},
          {10, &L::loadleveleleven},
          {17, &L::Loadlevel__18},
          {24, &L::Loadlevel__25},
          {31, &L::Loadlevel__32},
          {35, &L::Loadleve__36}}},
        {threelevelinvoke::kKind,
         "threelevelinvoke",
         {{3, &L::loadleveFour},
          {11, &L::LoadLevel__12},
          {18, &L::Loadlevel__19},
          {25, &L::Loadlevel__26},
          {32, &L::Loadlevel__33},
          {36, &L::Loadlevel__37}}},
        {levelFourinvokee::kKind,
         "levelFourinvokee",
         {{4, &L::loadlevelfive},
          {12, &L::LoadLevel__13},
          {19, &L::Loadlevel_20},
          {26, &L::Loadlevel__27},
          {33, &L::Loadlevel__30},
          {37, &L::Loadlevel__38}}},
        {fivelevelinvoke::kKind,
         "fivelevelinvoke",
         {{5, &L::loadlevelsix},
          {13, &L::LoadLevel__14},
          {20, &L::Loadlevel__21},
          {27, &L::LoadLevel__28},
          {38, &L::Loadlevel__39}}},
        {levelsexinvoke::kKind,
         "levelsexinvoke",
         {{6, &L::LoadLevel__7},
          {14, &L::LoadLevel__15},
          {21, &L::Loadlevel__22},
          {28, &L::Loadlevel__29},
          {39, &L::Loadlevel__34}}},
        {Levelseveninvole::kKind,
         "Levelseveninvole",
         {{7, &L::loadlevelone},
          {15, &L::LoadLevel__9},
          {22, &L::Loadlevel__16},
          {29, &L::Loadlevel__23}}},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.controller);
        ASSERT_EQ(table.kind.routes.size(), table.routes.size());
        // Rows are compared position by position, so the routes must also come in category order.
        for (size_t i = 0; i < table.routes.size(); ++i) {
            EXPECT_EQ(table.kind.routes[i].build_index, table.routes[i].build_index) << i;
            EXPECT_TRUE(table.kind.routes[i].load == table.routes[i].load)
                << "the route from " << table.routes[i].build_index;
        }
    }
}

/// A seventh category in a copy of the catalogue: its levels get routes, the last one back to
/// its first, from the controllers of their places, and the tour plays it after the cakes.
TEST(Catalogue, ASeventhCategoryOnACopyGetsItsRoutesAndItsTurnInTheTour) {
    std::vector<CatalogueScene> scenes(kCatalogue.scenes.begin(), kCatalogue.scenes.end());
    // Taken before the new scenes are added: with 40 scenes the robots start at 41.
    const int first = static_cast<int>(scenes.size()) + 1;
    // The five scenes share one name and operation, so only their build indices, 41 to 45, tell
    // them apart.
    for (int i = 0; i < 5; ++i) scenes.push_back({"Loadlevel__robot", "robot"});
    std::vector<CatalogueCategory> categories(kCatalogue.categories.begin(),
                                              kCatalogue.categories.end());
    categories.push_back({"robots", "Load_robot_leveles", "robots page", first, first + 4});
    // Built once both vectors are complete; neither is changed afterwards, and both outlive the
    // copy.
    const Catalogue copy{scenes, categories, kCatalogue.controllers};

    for (size_t place = 0; place < copy.controllers.size(); ++place) {
        SCOPED_TRACE(copy.controllers[place]);
        // The expected steps start from those of the unextended catalogue, which also proves that
        // the new category leaves the existing routes alone.
        std::vector<LevelStep> shipped = steps_of_place(kCatalogue, place);
        std::vector<LevelStep> steps = steps_of_place(copy, place);
        // Five robot levels fill places 0 to 4. Place 0 gains 41 to 42, place 4 gains 45 back to
        // 41, and later places gain nothing. The step goes at the end because the robots are the
        // last category.
        if (place < 5) {
            int from = first + static_cast<int>(place);
            shipped.push_back({from, place == 4 ? first : from + 1});
        }
        EXPECT_EQ(steps, shipped) << "the shipped routes, and one more for the robots";
    }
    EXPECT_EQ(copy.next_level(first + 4), first);
    // Index 46 has no scene, so there is no next level, rather than a wrap to the start.
    EXPECT_EQ(copy.next_level(first + 5), std::nullopt) << "past the last scene";

    std::vector<std::string_view> pages;
    // Eight plays over seven categories go one past a full round, so the play counted as 7 from
    // zero must show the letters again.
    for (size_t played = 0; played < 8; ++played) pages.push_back(tour_page(copy, played));
    EXPECT_EQ(pages, (std::vector<std::string_view>{"letters page", "numbers page", "animals page",
                                                    "dragons page", "pandas page", "cakes page",
                                                    "robots page", "letters page"}));
}

}  // namespace
}  // namespace zibble
