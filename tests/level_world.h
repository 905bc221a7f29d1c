// A headless engine on a scene list written on the spot: small level scenes built in code at the
// build indices a test names, empty scenes everywhere else. Shared by the level-flow tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "menus/level_manager.h"
#include "piece_world.h"
#include "platform/scene/scene_library.h"

namespace zibble::level_testing {

using piece_testing::json;
using piece_testing::TraceLog;

/// A controller class and its four letter classes, in reveal order, with the fields naming them.
struct ControllerCase {
    const char* controller;
    int letters_level;  // the build index it serves among the letters
    std::array<const char*, 4> letter_classes;
    std::array<const char*, 4> fields;
};

inline const std::array<ControllerCase, 7> kControllers{{
    {"firstlevelinvoke",
     1,
     {"Aletter", "D_lettereyes", "Z__letter", "J_letter"},
     {"A_middleletter", "D_middleletter", "Z_middleletter", "J_middleletter"}},
    {"Secondlevelinvoke",
     2,
     {"O_letter", "Q_letter", "F_letter", "H_letter"},
     {"O_middleletter", "Q_middleletter", "F_middleletter", "H_middleletter"}},
    {"threelevelinvoke",
     3,
     {"S_letter", "M_letter", "P_letter", "R_letter"},
     {"S_middleletter", "M_middleletter", "P_middleletter", "R_middleletter"}},
    {"levelFourinvokee",
     4,
     {"B_letter", "N_letter", "C_letter", "T_letter"},
     {"B_middleletter", "N_middleletter", "C_middleletter", "T_middleletter"}},
    {"fivelevelinvoke",
     5,
     {"L_letter", "Y_letter", "E_letter", "G_letter"},
     {"L_middleletter", "Y_middleletter", "E_middleletter", "G_middleletter"}},
    {"levelsexinvoke",
     6,
     {"I_letter", "V_letter", "U_letter", "X_letter"},
     {"I_middleletter", "V_middleletter", "U_middleletter", "X_middleletter"}},
    {"Levelseveninvole",
     7,
     {"W_letter", "K_letter", "Aletter", "C_letter"},
     {"w_middleletter", "K_middleletter", "A_middleletter", "C_middleletter"}},
}};

inline const ControllerCase& controller_case(std::string_view name) {
    for (const ControllerCase& c : kControllers)
        if (c.controller == name) return c;
    throw std::invalid_argument("no controller " + std::string(name));
}

/// What a level scene holds; parts can be left out to see the controller cope.
struct LevelParts {
    bool cup = true;
    bool background = true;
    bool level_manager = true;
    bool sprites = true;
};

constexpr Vec2 kRevealPoint{-5, 0};
inline Vec2 outline_position(int position) {
    return {2.0f + 3.5f * static_cast<float>(position % 2), position < 2 ? 2.5f : -2.5f};
}

/// The piece template of one position: "<class> piece", placed on "<class> outline".
inline json piece_template(const std::string& letter_class, bool sprite) {
    json t = piece_testing::piece(letter_class, letter_class + " piece", {0, 0},
                                  letter_class + " outline");
    t.erase("position");
    if (sprite) t["components"].push_back({{"type", "Sprite"}, {"color", {0.2, 0.4, 0.9, 1}}});
    return t;
}

/// A level scene for a controller class.
inline json level_scene(std::string_view controller, LevelParts parts = {}) {
    const ControllerCase& kind = controller_case(controller);
    json objects = json::array();
    json templates = json::array();
    json component = {{"type", kind.controller},
                      {"wintext", "win message"},
                      {"particaleffect1", "win burst"},
                      {"particaleffect3", "cup burst"},
                      {"MYSOUNDSCRIPT", "sounds/letters.soundset.json"}};
    for (int i = 0; i < 4; ++i) {
        std::string letter = kind.letter_classes[static_cast<size_t>(i)];
        component[kind.fields[static_cast<size_t>(i)]] = letter + " piece";
        objects.push_back(piece_testing::plain(letter + " outline", outline_position(i)));
        templates.push_back(piece_template(letter, parts.sprites));
    }
    objects.push_back({{"name", "level controller"},
                       {"position", piece_testing::at(kRevealPoint, -1)},
                       {"components", {component}}});
    objects.push_back({{"name", "win message"}, {"active", false}});
    if (parts.cup)
        objects.push_back({{"name", "cup"},
                           {"components",
                            {{{"type", "Animator"},
                              {"clips", {{{"trigger", "cupdown"}, {"keys", {{{"time", 0}}}}}}}},
                             {{"type", "mycupwin"}}}}});
    if (parts.background)
        objects.push_back(
            {{"name", "background"},
             {"components",
              {{{"type", "UiImage"}, {"color", {0.5, 0.8, 0.3, 1}}}, {{"type", "transparency"}}}}});
    if (parts.level_manager)
        objects.push_back({{"name", "level manager"}, {"components", {{{"type", "Levelmanger"}}}}});
    for (const char* burst : {"win burst", "cup burst"}) templates.push_back({{"name", burst}});
    return {{"objects", objects}, {"templates", templates}};
}

inline json scene_with_level_manager() {
    return {
        {"objects", {{{"name", "level manager"}, {"components", {{{"type", "Levelmanger"}}}}}}}};
}

/// The game's scene names: the main menu at build index 0, the catalogue's, then one scene that no
/// routing knows, then the category menu.
inline const std::vector<std::string>& scene_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out{"main nemu"};
        for (const CatalogueScene& scene : kCatalogue.scenes) out.emplace_back(scene.name);
        out.push_back("outside the catalogue");
        out.push_back("scroller main menu");
        return out;
    }();
    return names;
}
constexpr int kOutsideIndex = static_cast<int>(kCatalogue.scenes.size()) + 1;
constexpr int kCategoryMenuIndex = kOutsideIndex + 1;

/// A scene file that does not read: its one object has a component of no known type.
inline json unreadable_scene() {
    return {{"objects", {{{"name", "broken"}, {"components", {{{"type", "no such type"}}}}}}}};
}

inline EngineConfig seeded(std::uint64_t seed) {
    EngineConfig config;
    config.seed = seed;
    return config;
}

/// The game's scene list; the given build indices hold the given scenes, the rest are empty.
/// The list names the scenes at the `unlisted` indices otherwise, so that loading them by
/// their own names fails while every build index stays.
class LevelWorld {
  public:
    explicit LevelWorld(const std::map<int, json>& scenes, const std::set<int>& unlisted = {}) {
        json names = json::array();
        for (int i = 0; i < static_cast<int>(scene_names().size()); ++i) {
            const std::string& name = scene_names()[static_cast<size_t>(i)];
            names.push_back(unlisted.count(i) ? name + " (unlisted)" : name);
            auto it = scenes.find(i);
            json scene = it == scenes.end() ? json{{"objects", json::array()}} : it->second;
            dir_.write(name + ".json", scene.dump(2));
        }
        std::filesystem::path list = dir_.write("scenes.json", json{{"scenes", names}}.dump(2));
        piece_testing::clear_lock_flags();
        engine.set_trace(&trace);
        list_error = engine.system<SceneLibrary>().read_list(list.string());
    }
    ~LevelWorld() {
        engine.set_trace(nullptr);
        piece_testing::clear_lock_flags();
    }
    LevelWorld(const LevelWorld&) = delete;
    LevelWorld& operator=(const LevelWorld&) = delete;

    /// Loads build index `index` and runs the frame in which it arrives.
    void open(int index) {
        engine.load_scene(index);
        frame();
    }
    /// Loads a scene file that is not in the scene list and runs a frame.
    void open_unlisted_file(const std::string& name, const json& scene) {
        std::filesystem::path file = dir_.write(name + ".json", scene.dump(2));
        ASSERT_EQ(engine.load_scene_file(file.string()), "");
        frame();
    }
    void frame() {
        engine.run_frame(dt);
        trace.after_frame(engine);
    }
    void run(double seconds) {
        double end = engine.time() + seconds;
        while (engine.time() + 1e-9 < end) frame();
    }
    SceneObject* find(std::string_view name) const { return engine.find_active(name); }
    /// Scene names that became active, in order.
    std::vector<std::string> scenes_shown() const {
        std::vector<std::string> out;
        for (const auto& e : trace.of("scene")) out.push_back(e.fields["name"]);
        return out;
    }

    Engine engine{seeded(7)};
    TraceLog trace;
    std::string list_error;
    double dt = 1.0 / 60;

  private:
    piece_testing::ScratchDir dir_;
};

}  // namespace zibble::level_testing
