// Reading scene files: what a good file builds, and how a broken one is refused whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_library.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;

// The counter is a function-local static, so the tests of one process share it, and SetUp puts it
// back to 0 before each of them. Since only the gauge's creation hook raises it, a count of 0
// after a load proves that no gauge was woken.
int& gauges_woken() {
    static int count = 0;
    return count;
}

/// One field of every kind the loader decodes.
class ProbeGauge : public Component {
  public:
    int level = 0;
    float weight = 0;
    std::string label;
    Vec3 offset;
    ObjectRef partner;
    // Both pointers are plain observers: the gauge has no destructor and frees neither the
    // template nor the image.
    const ObjectTemplate* effect = nullptr;
    const Image* picture = nullptr;
    std::vector<int> steps;

    void on_create() override { ++gauges_woken(); }
};

// The quoted names are the keys a scene file uses, and they come back in the expected error texts,
// so renaming one means changing the JSON and the messages too. The member's type picks the
// decoding: `level` is an int, so 2.5 and true are refused, while `weight` takes 2.5.
ZIBBLE_COMPONENT(ProbeGauge) {
    return TypeBuilder<ProbeGauge>("ProbeGauge")
        .field("level", &ProbeGauge::level)
        .field("weight", &ProbeGauge::weight)
        .field("label", &ProbeGauge::label)
        .field("offset", &ProbeGauge::offset)
        .field("partner", &ProbeGauge::partner)
        .field("effect", &ProbeGauge::effect)
        .field("picture", &ProbeGauge::picture)
        .field("steps", &ProbeGauge::steps);
}

/// Relies on a body of its own and on a gauge elsewhere in the file.
class ProbeTether : public Component {
  public:
    // In the file this is the name of an object, and it resolves to the gauge on that object.
    // Naming "crate" gives the crate's ProbeGauge; naming "lid", which has none, is an error.
    ComponentRef<ProbeGauge> gauge;
};

// A missing `gauge` is refused with "must be set". The string given to `needs` is the name shown
// in "needs a Body component on the same object".
ZIBBLE_COMPONENT(ProbeTether) {
    return TypeBuilder<ProbeTether>("ProbeTether")
        .required("gauge", &ProbeTether::gauge)
        .needs<Body>("Body");
}

/// Keeps its object across scene loads, so it belongs on a top-level object.
class ProbeKeeper : public Component {};

// This mark makes the loader refuse the component on any child, whether the child sits in a scene,
// in a scene's own template or in a template file.
ZIBBLE_COMPONENT(ProbeKeeper) {
    return TypeBuilder<ProbeKeeper>("ProbeKeeper").kept_across_scene_loads();
}

// Each test gets a new fixture and so a new engine with nothing loaded. The engine is a member: it
// is built before SetUp makes the folder and destroyed after TearDown has removed it.
class SceneLoaderFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the folder's name, so tests of this fixture that run at the
        // same time in separate processes do not write over or delete each other's files.
        dir =
            fs::temp_directory_path() /
            ("zibble-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An existing folder is no error here, so one left behind by a run that was stopped midway
        // does not block the next.
        fs::create_directories(dir);
        gauges_woken() = 0;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the full path, which is what load_scene_file takes and what its errors start with.
    // The stream is a temporary, so it is flushed and closed before the return and the loader can
    // read the text at once. Writing a name a second time replaces the old contents.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }

    // Static, so it can feed the initializer of `engine` below and also build further engines
    // inside a test. Relative asset paths such as "sprites/dot.svg" are looked up under this root,
    // and the fixed seed keeps runs alike.
    static EngineConfig config() {
        EngineConfig c;
        c.asset_root = std::string(ZIBBLE_TEST_DATA) + "/engine";
        c.seed = 3;
        return c;
    }

    fs::path dir;
    Engine engine{config()};
};

TEST_F(SceneLoaderFiles, GoodFileSetsEveryFieldAndResolvesReferences) {
    // "partner" names the lid, which comes later in the file as a child of the same crate, so
    // references can only be resolved once all objects are known. "gauge" points back at the
    // tether's own object, and the Body is there because ProbeTether needs one.
    const std::string path = write("yard.json", R"({
      "objects": [
        {"name": "crate", "position": [1, 2], "components": [
          {"type": "ProbeGauge", "level": 4, "weight": 2.5, "label": "heavy",
           "offset": [1, 2, 3], "partner": "lid", "effect": "spark",
           "picture": "sprites/dot.svg", "steps": [3, 1]},
          {"type": "Body", "bodyType": "static"},
          {"type": "ProbeTether", "gauge": "crate"}
        ],
         "children": [{"name": "lid", "active": false}]}
      ]
    })");
    // The loader returns its error as text, and an empty string means success.
    ASSERT_EQ(engine.load_scene_file(path), "");
    // The scene takes its name from the file, without folder or extension: yard.json becomes
    // "yard".
    EXPECT_EQ(engine.active_scene_name(), "yard");
    // The list is flat and holds children as well, each after its parent, so the crate is at 0 and
    // the lid at 1. The inactive lid is counted too.
    ASSERT_EQ(engine.objects().size(), 2u);
    SceneObject& crate = *engine.objects()[0];
    SceneObject& lid = *engine.objects()[1];
    EXPECT_EQ(lid.parent(), &crate);
    EXPECT_FALSE(lid.active_self());
    EXPECT_EQ(crate.position().x, 1);
    EXPECT_EQ(crate.position().y, 2);

    auto* gauge = crate.get<ProbeGauge>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->level, 4);
    // 2.5 has an exact float value, so comparing for equality is sound here.
    EXPECT_EQ(gauge->weight, 2.5f);
    EXPECT_EQ(gauge->label, "heavy");
    EXPECT_EQ(gauge->offset.z, 3);
    EXPECT_EQ(gauge->partner.get(), &lid);
    ASSERT_NE(gauge->effect, nullptr);
    EXPECT_EQ(gauge->effect->name, "spark");
    ASSERT_NE(gauge->picture, nullptr);
    // The size comes from the image itself, which shows that the file was read and not merely that
    // its path was accepted.
    EXPECT_EQ(gauge->picture->width_px(), 8);
    EXPECT_EQ(gauge->picture->height_px(), 4);
    EXPECT_EQ(gauge->steps, (std::vector<int>{3, 1}));
    EXPECT_EQ(crate.get<ProbeTether>()->gauge.get(), gauge);
    // One hook ran, the crate's. Reading the "spark" template for the `effect` field woke no
    // gauge.
    EXPECT_EQ(gauges_woken(), 1);
}

// One scene is loaded first and stays for the whole test. Each broken file is then loaded on top
// of it, and after each the object list, the scene name and the wake count must be what they were
// before.
TEST_F(SceneLoaderFiles, BrokenFilesAreRefusedWholeWithWhereAndWhat) {
    // Something already runs; no broken file may add to it or wake anything.
    ASSERT_EQ(
        engine.load_scene_file(write("resident.json", R"({"objects": [{"name": "resident"}]})")),
        "");
    // Puts the given components on "crate", which has a bare child "lid" for references that
    // should find an object but no component. The argument goes inside the brackets of the list,
    // so several components are passed separated by commas.
    const auto wrap = [](const std::string& components) {
        return R"({"objects": [{"name": "crate", "children": [{"name": "lid"}], "components": [)" +
               components + "]}]}";
    };
    struct Case {
        const char* what;
        std::string text;
        // Only a part of the message needs to match, so some cases leave out the leading object or
        // component.
        std::string expected;  // found after the leading file path
    };
    const std::vector<Case> cases{
        {"syntax error", "{\"objects\": [\n  {\"name\": \"a\",}\n]}", ":2:16: syntax error"},
        {"syntax error on the first character", "x", ":1:1: syntax error"},
        {"not a scene", R"({"things": []})",
         ": a scene file is an object with an \"objects\" list"},
        {"object without a name", R"({"objects": [{"active": true}]})",
         ": every object needs a \"name\" string"},
        {"unknown key on an object", R"({"objects": [{"name": "a", "colour": 1}]})",
         ": object \"a\": unknown key \"colour\""},
        {"unknown component type", wrap(R"({"type": "ProbeNoSuchType"})"),
         ": object \"crate\": unknown component type \"ProbeNoSuchType\""},
        {"unknown field", wrap(R"({"type": "ProbeGauge", "levle": 3})"),
         ": object \"crate\": component \"ProbeGauge\": field \"levle\": unknown field"},
        {"fraction for a whole number", wrap(R"({"type": "ProbeGauge", "level": 2.5})"),
         ": object \"crate\": component \"ProbeGauge\": field \"level\": expected a whole number"},
        {"number for a string", wrap(R"({"type": "ProbeGauge", "label": 7})"),
         ": component \"ProbeGauge\": field \"label\": expected a string"},
        {"string for a number", wrap(R"({"type": "ProbeGauge", "weight": "much"})"),
         ": field \"weight\": expected a number"},
        {"short vector", wrap(R"({"type": "ProbeGauge", "offset": [1]})"),
         ": field \"offset\": expected a list of 2 to 3 numbers"},
        {"bad list item", wrap(R"({"type": "ProbeGauge", "steps": [1, "two"]})"),
         ": field \"steps\": item 1: expected a whole number"},
        {"bad object position", R"({"objects": [{"name": "a", "position": [1, "x"]}]})",
         ": object \"a\": \"position\": expected a list of 2 to 3 numbers"},
        {"reference to a missing object", wrap(R"({"type": "ProbeGauge", "partner": "ghost"})"),
         ": field \"partner\": no single object named \"ghost\" in this file"},
        {"missing required field", wrap(R"({"type": "Body"}, {"type": "ProbeTether"})"),
         ": object \"crate\": component \"ProbeTether\": field \"gauge\": must be set"},
        {"reference to an object without the needed component",
         wrap(R"({"type": "Body"}, {"type": "ProbeTether", "gauge": "lid"})"),
         ": field \"gauge\": object \"lid\" has no component of the needed kind"},
        {"missing sibling component", wrap(R"({"type": "ProbeTether", "gauge": "crate"})"),
         ": object \"crate\": component \"ProbeTether\": needs a Body component on the same "
         "object"},
        {"missing template", wrap(R"({"type": "ProbeGauge", "effect": "ghost"})"),
         ": field \"effect\": no template named \"ghost\" (templates/ghost.json)"},
        {"broken template", wrap(R"({"type": "ProbeGauge", "effect": "cracked"})"),
         "cracked.json: object \"cracked\": unknown component type \"ProbeNoSuchType\""},
        {"template naming itself", wrap(R"({"type": "ProbeGauge", "effect": "loop"})"),
         "loop.json: object \"loop\": component \"ProbeGauge\": field \"effect\": template "
         "\"loop\" contains itself"},
        {"missing asset file", wrap(R"({"type": "ProbeGauge", "picture": "sprites/none.png"})"),
         ": field \"picture\": no such image file: \"sprites/none.png\""},
        {"asset path climbing out", wrap(R"({"type": "ProbeGauge", "picture": "../x.svg"})"),
         ": field \"picture\": asset path must be relative and stay inside the asset folder"},
        {"asset path climbing out midway",
         wrap(R"({"type": "ProbeGauge", "picture": "sprites/../../engine/sprites/dot.svg"})"),
         "asset path must be relative and stay inside the asset folder"},
        {"absolute asset path", wrap(R"({"type": "ProbeGauge", "picture": "/etc/hostname"})"),
         "asset path must be relative and stay inside the asset folder"},
        {"problem in a child",
         R"({"objects": [{"name": "crate", "children": [{"name": "lid", "components": [
             {"type": "ProbeGauge", "level": true}]}]}]})",
         ": object \"crate/lid\": component \"ProbeGauge\": field \"level\": expected a whole "
         "number"},
        {"component kept across scene loads on a child",
         R"({"objects": [{"name": "crate", "children": [{"name": "lid", "components": [
             {"type": "ProbeKeeper"}]}]}]})",
         ": object \"crate/lid\": component \"ProbeKeeper\": is kept across scene loads and must "
         "sit on a top-level object"},
        {"component kept across scene loads on a child of a kept template",
         R"({"objects": [], "templates": [{"name": "pebble", "children": [{"name": "moss",
             "components": [{"type": "ProbeKeeper"}]}]}]})",
         ": object \"pebble/moss\": component \"ProbeKeeper\": is kept across scene loads"},
        {"component kept across scene loads on a child in a template file",
         wrap(R"({"type": "ProbeGauge", "effect": "tucked"})"),
         "tucked.json: object \"tucked/inner\": component \"ProbeKeeper\": is "
         "kept across scene loads and must sit on a top-level object"},
        {"problem in a kept template",
         R"({"objects": [], "templates": [{"name": "pebble", "components": [
             {"type": "ProbeGauge", "partner": "nobody"}]}]})",
         ": object \"pebble\": component \"ProbeGauge\": field \"partner\": no single object "
         "named \"nobody\""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case has a file name of its own, so the path at the head of an error belongs to
        // this case alone.
        const std::string path = write("broken" + std::to_string(i) + ".json", c.text);
        const std::string error = engine.load_scene_file(path);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // With a start position of 0, rfind can match only at the very beginning, so this asks
        // whether the error starts with the path. It holds for faults inside template files too:
        // the scene's path still comes first.
        EXPECT_EQ(error.rfind(path, 0), 0u) << error;
        // An ASSERT, because the next line reads element 0 and must not do so on an empty list.
        ASSERT_EQ(engine.objects().size(), 1u);
        EXPECT_EQ(engine.objects()[0]->name(), "resident");
        EXPECT_EQ(engine.active_scene_name(), "resident");
        // The count is not reset between cases, so it must stay 0 over all of them together.
        EXPECT_EQ(gauges_woken(), 0);
    }
}

// The counterpart of the refusals above: the component is accepted on a top-level object and on
// the top object of a template. A kept object may also have children, as long as the component is
// not on one of them.
TEST_F(SceneLoaderFiles, ComponentsKeptAcrossSceneLoadsMaySitOnTopLevelObjects) {
    const std::string path = write("keepers.json", R"({
      "objects": [{"name": "manager", "components": [{"type": "ProbeKeeper"}],
                   "children": [{"name": "helper"}]}],
      "templates": [{"name": "spare", "components": [{"type": "ProbeKeeper"}]}]
    })");
    ASSERT_EQ(engine.load_scene_file(path), "");
    ASSERT_EQ(engine.objects().size(), 2u);
    EXPECT_NE(engine.objects()[0]->get<ProbeKeeper>(), nullptr);
    EXPECT_EQ(engine.objects()[1]->parent(), engine.objects()[0].get());
}

// A reference needs exactly one match. Two objects named "twin" fail with the same "no single
// object" message as a name that is not there, and the error is reported at the object that
// refers, not at the twins.
TEST_F(SceneLoaderFiles, DuplicateNamesCannotBeReferenced) {
    const std::string path = write("twins.json", R"({"objects": [
        {"name": "twin"}, {"name": "twin"},
        {"name": "pointer", "components": [{"type": "ProbeGauge", "partner": "twin"}]}]})");
    const std::string error = engine.load_scene_file(path);
    EXPECT_NE(error.find("object \"pointer\": component \"ProbeGauge\": field \"partner\": no "
                         "single object named \"twin\""),
              std::string::npos)
        << error;
    // Nothing was loaded before, so a file refused whole leaves the list empty, without even the
    // two valid twins.
    EXPECT_TRUE(engine.objects().empty());
}

TEST_F(SceneLoaderFiles, SpawnedTemplateCopiesReachTheirScenesObjects) {
    const std::string path = write("pond.json", R"({
      "objects": [{"name": "pond"}],
      "templates": [{"name": "frog", "position": [9, 9], "rotation": [0, 0, 30],
                     "components": [{"type": "ProbeGauge", "partner": "pond"}]}]
    })");
    ASSERT_EQ(engine.load_scene_file(path), "");
    // Templates are not part of the scene until they are copied, so "frog" is not in the list.
    ASSERT_EQ(engine.objects().size(), 1u);
    SceneObject* pond = engine.objects()[0].get();
    std::string error;
    // The file is read a second time to get hold of the template. The copy's "partner" must still
    // lead to the pond already in the running scene, which is compared by address below.
    std::unique_ptr<SceneFile> file = read_scene_file(engine.system<SceneLibrary>(), path, error);
    ASSERT_NE(file, nullptr) << error;
    const ObjectTemplate* frog = file->local_template("frog");
    ASSERT_NE(frog, nullptr);

    // The position passed here replaces the template's [9, 9], and its 30 degree turn is dropped
    // as well.
    SceneObject& copy = spawn(engine, *frog, {1, 2, 0});
    EXPECT_TRUE(copy.spawned());
    EXPECT_EQ(copy.position().x, 1);
    EXPECT_EQ(copy.position().y, 2);
    EXPECT_EQ(copy.rotation().z, 0);  // copies are placed unrotated
    EXPECT_EQ(copy.get<ProbeGauge>()->partner.get(), pond);
    // Only the copy's gauge has woken; neither loading the scene nor reading the file again ran
    // the template's hook.
    EXPECT_EQ(gauges_woken(), 1);
}

// A listed scene left is let go and read again when it comes back, so a tour does not hold every
// level read; one with templates of its own is kept, as objects may outlive its scene.
TEST_F(SceneLoaderFiles, AListedSceneLeftIsReadAgainUnlessItHasTemplates) {
    write("plain.json", R"({"objects": [{"name": "first"}]})");
    // The "frog" template is never copied here; its presence alone is what keeps this file held.
    write("pond.json", R"({"objects": [{"name": "pond"}], "templates": [{"name": "frog"}]})");
    write("other.json", R"({"objects": [{"name": "other"}]})");
    SceneLibrary& library = engine.system<SceneLibrary>();
    ASSERT_EQ(library.read_list(write("list.json", R"({"scenes": ["plain", "pond", "other"]})")),
              "");
    // Switches to a listed scene by name, runs one frame and returns the name of the first object.
    // An empty scene gives an empty string, so the comparison fails instead of reading past the
    // end of the list.
    auto shown = [&](const char* scene) {
        engine.load_scene(std::string_view(scene));
        engine.run_frame(1.0 / 60);
        return engine.objects().empty() ? std::string() : engine.objects()[0]->name();
    };
    EXPECT_EQ(shown("plain"), "first");
    EXPECT_EQ(library.scene_files_held(), 1u);
    EXPECT_EQ(shown("pond"), "pond");
    EXPECT_EQ(library.scene_files_held(), 1u) << "the plain scene left is let go";
    EXPECT_EQ(shown("other"), "other");
    // Held now are "pond", kept for its template, and "other", the scene being shown.
    EXPECT_EQ(library.scene_files_held(), 2u) << "the scene with templates stays";
    // The file changes while its scene is not held, so the name "second" can only come from a new
    // read.
    write("plain.json", R"({"objects": [{"name": "second"}]})");
    EXPECT_EQ(shown("plain"), "second") << "read again on its return";
    EXPECT_EQ(shown("pond"), "pond");
    // "plain" has been let go again, and "pond" is held once although it was shown twice.
    EXPECT_EQ(library.scene_files_held(), 1u);
}

// ---- Creation sees the whole file ----

/// One key of a board; `letter` is set by the file.
class ProbeKey : public Component {
  public:
    std::string letter;
    // Turns true in the key's own hook, so other components can tell whether that hook has already
    // run.
    bool woken = false;
    void on_create() override { woken = true; }
};

ZIBBLE_COMPONENT(ProbeKey) {
    return TypeBuilder<ProbeKey>("ProbeKey").field("letter", &ProbeKey::letter);
}

/// What a board saw of the keys when its creation hook ran.
struct BoardSight {
    int keys = -1;
    std::string first_letter;
    bool first_woken = true;
    std::string last_letter;  // of the key its `last` field names
    bool last_woken = true;
    bool last_has_parent = false;
};

BoardSight& board_sight() {
    static BoardSight sight;
    return sight;
}

/// Looks its keys up when it is made, as a board of letter buttons does.
class ProbeBoard : public Component {
  public:
    ObjectRef last;
    // Only records what it sees; the test judges it afterwards. The counts and searches go through
    // the engine and so find active keys only, while `last` goes through the reference set by the
    // file.
    void on_create() override {
        BoardSight& sight = board_sight();
        sight.keys = engine().count_active<ProbeKey>();
        if (ProbeKey* first = engine().find_first_active<ProbeKey>()) {
            sight.first_letter = first->letter;
            sight.first_woken = first->woken;
        }
        // The reference is tested before use, and an object without a ProbeKey gives null as well.
        // In both cases the starting values stay and the test fails on them.
        if (ProbeKey* key = last ? last->get<ProbeKey>() : nullptr) {
            sight.last_letter = key->letter;
            sight.last_woken = key->woken;
            sight.last_has_parent = last->parent() != nullptr;
        }
    }
};

ZIBBLE_COMPONENT(ProbeBoard) {
    return TypeBuilder<ProbeBoard>("ProbeBoard").field("last", &ProbeBoard::last);
}

/// 26 keys "A".."Z" as objects; the key "Q" is switched off, which keeps it out of the count.
std::string keys_json() {
    std::string out;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!out.empty()) out += ",";
        // Made a string first, because adding a bare char to a string literal would move the
        // pointer instead of joining text.
        std::string l(1, letter);
        out += R"({"name": "key )" + l + R"(", "components": [{"type": "ProbeKey", "letter": ")" +
               l + "\"}]}";
    }
    // A 27th object besides the 26 active letters. It has a name of its own and no letter, and a
    // count that took in inactive keys would give 27.
    out += R"(, {"name": "key Q hidden", "active": false, "components": [{"type": "ProbeKey"}]})";
    return out;
}

// The board comes before its keys in both texts. Were objects built and woken one at a time, its
// hook would find no keys; the expected sight needs every object to be made and filled in before
// the first hook runs.
TEST_F(SceneLoaderFiles, ACreationHookSeesEveryObjectOfItsFileWithItsFieldsSet) {
    struct Case {
        const char* what;
        std::string text;
        bool copy;  // the board comes from a copy of the scene's template "keyboard"
        // The expected `last_has_parent`: the scene's keys are top-level objects, while those of
        // the copy hang below the board.
        bool keys_are_children;
    };
    const std::vector<Case> cases{
        {"a scene whose board comes before its keys",
         R"({"objects": [{"name": "board", "components": [{"type": "ProbeBoard",
             "last": "key Z"}]}, )" +
             keys_json() + "]}",
         false, false},
        {"a template copy whose board holds its keys",
         R"({"objects": [], "templates": [{"name": "keyboard", "components": [
             {"type": "ProbeBoard", "last": "key Z"}], "children": [)" +
             keys_json() + "]}]}",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so that keys of the case before cannot add to the count of
        // 26.
        Engine fresh(config());
        // The sight is shared by the whole process and would otherwise still hold what the last
        // board saw.
        board_sight() = {};
        const std::string path = write("board.json", c.text);
        ASSERT_EQ(fresh.load_scene_file(path), "");
        if (c.copy) {
            std::string error;
            std::unique_ptr<SceneFile> file =
                read_scene_file(fresh.system<SceneLibrary>(), path, error);
            ASSERT_NE(file, nullptr) << error;
            // Loading the scene has only stored the template, so the board's hook has not run and
            // the count is still the starting -1.
            EXPECT_EQ(board_sight().keys, -1) << "no board yet";
            // The copy's hooks run inside this call, as the sight is read straight after it.
            spawn(fresh, *file->local_template("keyboard"), {0, 0, 0});
        }
        const BoardSight& sight = board_sight();
        EXPECT_EQ(sight.keys, 26);
        EXPECT_EQ(sight.first_letter, "A");
        EXPECT_FALSE(sight.first_woken) << "found before its own creation hook ran";
        EXPECT_EQ(sight.last_letter, "Z");
        EXPECT_FALSE(sight.last_woken);
        EXPECT_EQ(sight.last_has_parent, c.keys_are_children);
        // The board saw this key unwoken, yet its hook has run by now: waking comes later, but it
        // is not left out.
        EXPECT_TRUE(fresh.find_first_active<ProbeKey>()->woken);
    }
}

// Engine and game types register the same way; a second type under a taken name (engine or
// game) stops the program rather than one of the two silently winning by link order.
TEST(ComponentRegistryDeathTest, ASecondTypeUnderATakenNameStopsTheProgram) {
    // In this style the child process starts the test program afresh and runs it up to the death
    // statement, rather than going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* taken : {"Body", "Text", "Camera", "Levelmanger"}) {
        SCOPED_TRACE(taken);
        // Makes sure the name really is taken beforehand; otherwise the registration below would
        // have nothing to clash with.
        ASSERT_NE(component_registry().find(taken), nullptr);
        // The registration happens in a child process, so this process's registry stays as it was
        // for the next name. The text is matched as a pattern against what the child writes to
        // stderr, so stopping for some other reason does not pass. The same type is used for each
        // name, which shows that the name decides.
        EXPECT_DEATH(register_component(TypeBuilder<Modal>(taken)),
                     std::string("two component types are named \"") + taken + "\"");
    }
}

}  // namespace
}  // namespace zibble
