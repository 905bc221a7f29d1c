// The shipped scenes played through: every category from every level it can be entered at, and
// the scene list's placement of the level controllers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/run_modes.h"
#include "app/script_runner.h"
#include "catalogue/catalogue.h"
#include "levels/level_controllers.h"
#include "piece_world.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_library.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::TraceLog;

// Starts a fresh engine for each entry level and plays one level more than the category has, so
// the run has to wrap from the last level to the first and come past its entry again.
TEST(ShippedLevels, EveryCategoryCyclesFromAnyEntryLevelCelebratingEachLevelOnce) {
    for (const CatalogueCategory& category : kCatalogue.categories)
        for (int entry = category.first; entry <= category.last; ++entry) {
            SCOPED_TRACE(::testing::Message() << category.name << " entered at " << entry);
            // The lock flags are not part of the engine, so a new engine alone would still see
            // those left by the run before.
            piece_testing::clear_lock_flags();
            Engine engine;
            TraceLog trace;
            engine.set_trace(&trace);
            Options options;
            options.index = entry;
            ASSERT_EQ(load_start_scene(engine, options), "");
            ScriptRunner runner(
                engine, [&](double dt) { engine.run_frame(dt); }, 1.0 / 60);
            const int levels = category.last - category.first + 2;  // round and one more
            ASSERT_TRUE(runner.autoplay(levels));

            // The start scene is traced as well, since the trace is attached before loading; hence
            // one scene more than levels played.
            std::vector<Event> scenes = trace.of("scene");
            ASSERT_EQ(scenes.size(), static_cast<size_t>(levels + 1));
            for (size_t i = 0; i < scenes.size(); ++i) {
                // In a category from 30 to 33 entered at 32, scene 2 is 30 + (2 + 2) % 4 = 30:
                // past the last level comes the first.
                int expected = category.first + (entry - category.first + static_cast<int>(i)) %
                                                    (category.last - category.first + 1);
                EXPECT_EQ(scenes[i].fields["index"], expected) << "scene " << i;
            }
            // Between two scenes, the level played its two win sounds once each.
            for (size_t i = 0; i + 1 < scenes.size(); ++i) {
                // Counts from a scene's frame up to, but not including, the next scene's frame, so
                // no sound counts for two levels. The last scene is left out, as its level is not
                // played.
                auto in_level = [&](const char* clip) {
                    return std::count_if(
                        trace.events.begin(), trace.events.end(), [&](const Event& e) {
                            return e.name == "sound" && e.fields["clip"] == clip &&
                                   e.frame >= scenes[i].frame && e.frame < scenes[i + 1].frame;
                        });
                };
                EXPECT_EQ(in_level("winsound1"), 1) << "level at scene " << i;
                EXPECT_EQ(in_level("winsound2"), 1) << "level at scene " << i;
            }
            // Anything logged during the run counts as a failure, reported with its content.
            for (const Event& e : trace.of("log")) ADD_FAILURE() << e.fields.dump();
            // The trace is declared after the engine and goes first, so the engine has to let go
            // of it here.
            engine.set_trace(nullptr);
        }
    piece_testing::clear_lock_flags();
}

// Plays nothing: it reads the stored scenes and checks both ways, that each level controller has a
// route for the scene it sits in, and that there are as many controllers as catalogue levels.
TEST(ShippedLevels, LevelControllersSitOnlyInScenesTheirRoutingKnows) {
    Engine engine;
    ASSERT_EQ(engine.system<SceneLibrary>().read_list(
                  engine.system<AssetStore>().full_path("scenes/scenes.json")),
              "");
    int levels = 0;
    const auto& names = engine.system<SceneLibrary>().names();
    // A scene's position in the list is its build index, the number the routes are compared with.
    for (int index = 0; index < static_cast<int>(names.size()); ++index) {
        std::string error;
        const SceneFile* file =
            engine.system<SceneLibrary>().scene(names[static_cast<size_t>(index)], error);
        ASSERT_NE(file, nullptr) << error;
        for (const StoredObject& object : file->objects)
            for (const StoredComponent& component : object.components) {
                // The stored component holds only its type, so a throwaway instance is made to see
                // whether it is a level controller; the cast gives null for the others.
                auto made = component.type->make();
                auto* controller = dynamic_cast<LevelController*>(made.get());
                if (!controller) continue;
                ++levels;
                const auto& routes = controller->kind().routes;
                EXPECT_TRUE(std::any_of(routes.begin(), routes.end(),
                                        [&](const Route& r) { return r.build_index == index; }))
                    << component.type->name << " in \"" << names[static_cast<size_t>(index)]
                    << "\" at build index " << index;
            }
    }
    // The route check passes over a scene that lacks its controller; comparing the totals catches
    // that.
    int catalogue_levels = 0;
    for (const CatalogueCategory& category : kCatalogue.categories)
        catalogue_levels += category.levels();
    EXPECT_EQ(levels, catalogue_levels);
}

}  // namespace
}  // namespace zibble
