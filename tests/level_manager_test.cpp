// The level manager: one survivor that keeps the display awake, the category draws, the scene
// operations, and the store link with its host setting.
#include "menus/level_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "level_world.h"
#include "levels/level_controllers.h"
#include "platform/device/services.h"
#include "platform/headless/headless_backend.h"
#include "platform/scene/registry.h"
#include "shared/game_settings.h"
#include "shared/store_link.h"

namespace zibble {
namespace {

using level_testing::level_scene;
using level_testing::LevelWorld;
using level_testing::scene_names;
using level_testing::scene_with_level_manager;
using piece_testing::Event;

// Runs an operation by its registered name and without an argument. A failed assertion in here
// returns from this helper only, not from the calling test. An unknown operation name makes at()
// throw.
void call(Component& component, const std::string& operation) {
    const ComponentType* type = component_registry().find("Levelmanger");
    ASSERT_NE(type, nullptr);
    type->operations.at(operation).call(component, std::nullopt);
}

// Counts the engine's objects that carry a manager, which shows a leftover copy that
// find_first_active alone would hide.
int level_managers(const Engine& engine) {
    int count = 0;
    for (const auto& object : engine.objects())
        if (object->get<Levelmanger>()) ++count;
    return count;
}

// Opens a scene with a manager and then a level that brings its own, and follows the first one by
// address through the change.
TEST(Levelmanger, TheFirstSurvivesACopyArrivingWithALevelAndTheControllerFindsTheSurvivor) {
    HeadlessBackend backend;
    LevelWorld w({{0, scene_with_level_manager()}, {1, level_scene("firstlevelinvoke")}});
    // The backend is attached before the first scene opens, so the manager's request for the
    // display reaches it.
    w.engine.set_backend(&backend);
    // If the backend started out in this state, the same check after opening the scene would prove
    // nothing.
    ASSERT_NE(backend.sleep_timeout(), Services::kNeverSleep);
    w.open(0);
    // The display really stays awake: the platform got the setting, not only the trace.
    EXPECT_EQ(backend.sleep_timeout(), Services::kNeverSleep);
    // Kept as a raw pointer on purpose: the comparisons below are about identity, not about equal
    // contents.
    Levelmanger* survivor = w.engine.find_first_active<Levelmanger>();
    ASSERT_NE(survivor, nullptr);
    w.open(1);
    EXPECT_EQ(level_managers(w.engine), 1);
    EXPECT_EQ(w.engine.find_first_active<Levelmanger>(), survivor);
    LevelController* controller = w.find("level controller")->get<LevelController>();
    EXPECT_EQ(controller->mylevelmanger.get(), survivor)
        << "the lookup in the copy's own frame returns the survivor, never the dying copy";

    // Both instances asked for the display to stay on, the copy too.
    std::vector<Event> sleeps = w.trace.of("sleep");
    // One request from each of the two instances. The assertion on the count keeps an empty trace
    // from passing the loop below.
    ASSERT_EQ(sleeps.size(), 2u);
    for (const Event& e : sleeps) EXPECT_EQ(e.fields["timeout"], Services::kNeverSleep);

    // And the survivor serves the level: completing it opens the next one.
    for (bool* flag : controller->kind().lock_flags) *flag = true;
    // Long enough for the win sequence, which asks for the next level a little over 3 s after
    // completion.
    w.run(4);
    EXPECT_EQ(w.scenes_shown().back(), "leveltwo");
    // Detaches the local backend before the locals of this test are destroyed.
    w.engine.set_backend(nullptr);
}

TEST(Levelmanger, EachCategoryDrawsEveryLevelOfItsRangeAndNothingElse) {
    LevelWorld w({{0, scene_with_level_manager()}});
    w.open(0);
    Levelmanger* manager = w.engine.find_first_active<Levelmanger>();
    for (size_t position = 0; position < kCatalogue.categories.size(); ++position) {
        const CatalogueCategory& category = kCatalogue.categories[position];
        SCOPED_TRACE(category.operation);
        std::set<int> drawn;
        // Enough draws to make a chance miss negligible. For a range of ten levels drawn evenly,
        // one given level would stay undrawn with probability 0.9^500, about 1e-23. No frame runs
        // in between, so the manager pointer is not carried across a scene change here.
        for (int i = 0; i < 500; ++i) {
            call(*manager, std::string(category.operation));
            // drawn_index keeps the result by category position, so the operation named by the
            // category must write the slot with that same position.
            drawn.insert(manager->drawn_index(position));
        }
        std::set<int> expected;
        for (int index = category.first; index <= category.last; ++index) expected.insert(index);
        // Comparing sets checks both directions: a level never drawn and a draw outside the range
        // both fail.
        EXPECT_EQ(drawn, expected);
    }
    // A draw loads the level at the drawn index.
    call(*manager, "Load_Panda_leveles");
    // Read before the frame that performs the load, then compared with the scene that arrives.
    // Position 4 is the slot this operation fills.
    int drawn = manager->drawn_index(4);
    w.frame();
    EXPECT_EQ(w.engine.active_scene_index(), drawn);
}

TEST(Levelmanger, SceneOperationsLoadTheirScenesByName) {
    LevelWorld w({{0, scene_with_level_manager()}});
    w.open(0);
    const ComponentType* type = component_registry().find("Levelmanger");
    // The counter starts at 1 and goes up once per scene, so this also checks that the catalogue
    // lists its scenes in build index order, beginning right after scene 0.
    for (int index = 1; const CatalogueScene& scene : kCatalogue.scenes) {
        SCOPED_TRACE(scene.operation);
        // The manager is looked up again in each pass instead of being held across the scene
        // changes.
        type->operations.at(std::string(scene.operation))
            .call(*w.engine.find_first_active<Levelmanger>(), std::nullopt);
        w.frame();
        EXPECT_EQ(w.engine.active_scene_name(), scene.name);
        EXPECT_EQ(w.engine.active_scene_index(), index++);
    }
}

TEST(StoreLink, BothStoreButtonsOpenThisGamesPageOnTheConfiguredHost) {
    HeadlessBackend backend;
    LevelWorld w({{0, scene_with_level_manager()}});
    // The host has to be set before a button is pressed, because the link is built from it. The
    // assertion stops the test if the setting is refused.
    ASSERT_EQ(GameSettings::use_store_host(w.engine.system<AssetStore>(), "store.example.invalid"),
              "");
    w.engine.set_backend(&backend);
    w.open(0);
    Levelmanger* manager = w.engine.find_first_active<Levelmanger>();
    manager->pressRatebutton();
    manager->moregames();
    std::vector<Event> urls = w.trace.of("url");
    // One link for each button, both the same: the two operations lead to one page.
    ASSERT_EQ(urls.size(), 2u);
    const char* link = "https://store.example.invalid/store/apps/details?id=com.Pellovar.tallykite";
    EXPECT_EQ(urls[0].fields["url"], link);
    EXPECT_EQ(urls[1].fields["url"], link);
    // And the platform was really asked to open them.
    EXPECT_EQ(backend.links(), (std::vector<std::string>{link, link}));
    w.engine.set_backend(nullptr);
}

TEST(StoreLink, OnlyBareHostNamesAndEncodedQueryTextMakeALink) {
    struct Case {
        const char* host;
        const char* value;
        bool made;
    };
    // Host cases cover schemes, ports, user parts, paths and misplaced dots or hyphens. Value
    // cases cover escapes: "%E2%9C%93ok" has three complete ones and passes, while "100%", "%4"
    // and "%zz" lack two hex digits after the sign. "a&b=c" would add a second parameter.
    const Case cases[] = {
        {"store.example.invalid", "com.Pellovar.tallykite", true},
        {"localhost", "a-b_c~d.e", true},
        {"x1.y-2.z", "%E2%9C%93ok", true},
        {"", "id", false},
        {"evil.example/path", "id", false},
        {"https://store.example", "id", false},
        {"store.example:8080", "id", false},
        {"user@store.example", "id", false},
        {"store..example", "id", false},
        {"-store.example", "id", false},
        {"store.example.", "id", false},
        {"store example", "id", false},
        {"store.example", "a&b=c", false},
        {"store.example", "100%", false},
        {"store.example", "%4", false},
        {"store.example", "%zz", false},
        {"store.example", "sp ace", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "host \"" << c.host << "\" value \"" << c.value << "\"");
        std::string error;
        // The value must arrive already encoded. It goes into the link unchanged, as the
        // comparison below shows, and is refused when it holds characters that need escaping.
        auto link = store_details_link(c.host, {{"id", c.value}}, error);
        EXPECT_EQ(link.has_value(), c.made);
        // An error text and a link exclude each other: exactly one of them comes back.
        EXPECT_EQ(error.empty(), c.made);
        if (link) {
            EXPECT_EQ(*link,
                      "https://" + std::string(c.host) + "/store/apps/details?id=" + c.value);
        }
    }
}

TEST(StoreLink, TheSettingsTakeNoStoreHostOrABareHostNameOnly) {
    // 63 characters is the longest label DNS allows and 253 the longest written name, so the cases
    // sit right at both limits and one character beyond each.
    const std::string label63(63, 'a');
    // Four labels of 62 and one of 1: 4 * 63 + 1 = 253 characters.
    const std::string longest = std::string(62, 'b') + "." + std::string(62, 'c') + "." +
                                std::string(62, 'd') + "." + std::string(62, 'e') + ".f";
    struct Case {
        // A std::string and not a char pointer, because several hosts are put together at run
        // time.
        std::string host;
        bool read;
    };
    const std::vector<Case> cases{
        {"", true},  // a build with no store
        {"store.example.invalid", true},
        {"localhost", true},
        {"x1.y-2.Z3", true},
        {label63 + ".example", true},
        {longest, true},
        {label63 + "a.example", false},  // a label of 64
        {longest + "f", false},          // 254 characters
        {"https://store.example", false},
        {"store.example:8080", false},
        {"store.example/details", false},
        {"user@store.example", false},
        {"store example", false},
        {"st%6Fre.example", false},
        {"store..example", false},
        {"-store.example", false},
        {"store-.example", false},
        {"store.example.", false},
        {"st\xc3\xb6re.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        piece_testing::ScratchDir folder;
        // dump() does the JSON escaping, so a refusal comes from the host rule and not from broken
        // JSON. The non-ASCII host is valid UTF-8, which dump() requires.
        folder.write("settings.json", nlohmann::json{{"storeHost", c.host}}.dump());
        AssetStore store(folder.path().string());
        std::string error;
        const GameSettings* settings = store.load<GameSettings>(GameSettings::kPath, error);
        // Compares the outcome with the expected one first, so either branch below runs only when
        // it is the right one.
        ASSERT_EQ(settings != nullptr, c.read) << error;
        if (settings) {
            EXPECT_EQ(settings->storeHost, c.host);
        } else {
            EXPECT_NE(error.find("not a bare host name"), std::string::npos) << error;
        }
    }
}

TEST(StoreLink, ABadSettingOpensNothingAndSaysWhy) {
    struct Case {
        const char* settings;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"storeHost": "evil.example/x?"})", "not a bare host name"},
        {"{\n  \"storeHost\": \"a.example\",\n}", "settings.json:3:1"},
        {R"({"storeHost": 42})", "must be a string"},
        {R"({"storHost": "a.example"})", "unknown setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        piece_testing::ScratchDir folder;  // an asset folder holding only the settings
        // Written as raw text, since one of the cases is not valid JSON and could not be produced
        // by dump().
        folder.write("settings.json", c.settings);
        EngineConfig config;
        config.asset_root = folder.path().string();
        Engine engine(config);
        piece_testing::TraceLog trace;
        engine.set_trace(&trace);
        open_store_details(engine, {{"id", "com.Pellovar.tallykite"}});
        EXPECT_TRUE(trace.of("url").empty());
        std::vector<Event> logs = trace.of("log");
        // Exactly one entry: the reason is given once, with no further log lines beside it.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].fields["level"], "error");
        EXPECT_NE(logs[0].fields["text"].get<std::string>().find(c.reason), std::string::npos)
            << logs[0].fields["text"];
        // `trace` is declared after `engine` and so is destroyed first. Detaching it keeps the
        // engine from holding a pointer to a dead object during its own destruction.
        engine.set_trace(nullptr);
    }
}

}  // namespace
}  // namespace zibble
