// Hostile input, as a child's tablet or a careless edit may give it: every file is refused with a
// message that says where and what, every value the physics cannot take is refused and logged,
// and nothing crashes, hangs or passes unnoticed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "piece_world.h"
#include "plain_user.h"
#include "platform/core/engine.h"
#include "platform/device/preferences.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/json_file.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "shared/game_settings.h"
#include "shared/sound_set.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;
using piece_testing::Event;
using piece_testing::ScratchDir;
using piece_testing::TraceLog;
using testing_support::as_a_plain_user;

// Counts the probes whose `on_create` ran, in the whole process. The static sits inside a function
// so that it exists at the first call, and the reference lets the fixture set it back to 0. A
// refused scene must leave it unchanged, which shows that no part of the scene came to life.
int& probes_made() {
    static int count = 0;
    return count;
}

/// A field of each kind a hostile file may spoil.
class BrokenProbe : public Component {
  public:
    // The member's type decides what the file may hold: `level` takes whole numbers in the range
    // of int, `weight` what fits a float, `tint` a colour with parts in 0..1, and the three
    // pointers name a template, a picture and a sound set.
    int level = 0;
    float weight = 0;
    Color tint;
    const ObjectTemplate* effect = nullptr;
    const Image* picture = nullptr;
    const scritableobject* sounds = nullptr;
    // Does nothing when called. It gives a Button's `onClick` an operation with an int argument to
    // name, so that an argument beyond int can be tried.
    void jump(int) {}
    void on_create() override { ++probes_made(); }
};

// Ties the names used in the JSON texts to the members. The messages quote these names, so
// renaming one here breaks the expected fragments in the table of broken inputs.
ZIBBLE_COMPONENT(BrokenProbe) {
    return TypeBuilder<BrokenProbe>("BrokenProbe")
        .field("level", &BrokenProbe::level)
        .field("weight", &BrokenProbe::weight)
        .field("tint", &BrokenProbe::tint)
        .field("effect", &BrokenProbe::effect)
        .field("picture", &BrokenProbe::picture)
        .field("sounds", &BrokenProbe::sounds)
        .op("Jump", &BrokenProbe::jump);
}

/// References a file must set, one of each kind a scene can name.
class RequiredProbe : public Component {
  public:
    ObjectRef target;
    const ObjectTemplate* effect = nullptr;
    const scritableobject* sounds = nullptr;
    // One array, but each element is registered under a name of its own, so a message says "left"
    // or "right" and not an index.
    std::array<ObjectRef, 2> pair;
    void on_create() override { ++probes_made(); }
};

// Unlike `field`, which lets a probe leave a value at its default, `required` refuses a scene that
// leaves the name out or sets it to null.
ZIBBLE_COMPONENT(RequiredProbe) {
    return TypeBuilder<RequiredProbe>("RequiredProbe")
        .required("target", &RequiredProbe::target)
        .required("effect", &RequiredProbe::effect)
        .required("sounds", &RequiredProbe::sounds)
        .required_element("left", &RequiredProbe::pair, 0)
        .required_element("right", &RequiredProbe::pair, 1);
}

/// A scene whose object "holder" carries a RequiredProbe with every reference set, then with
/// `changes` over them (a field set to null is written as null; "-" drops the field).
std::string required_probe(const std::map<std::string, std::string>& changes) {
    // The values are raw JSON text, so a string carries its own quotes and `null` goes in bare. As
    // a whole this set makes a scene that loads, so a refusal comes from the one change a case
    // makes.
    std::map<std::string, std::string> fields{{"target", R"("holder")"},
                                              {"effect", R"("plain")"},
                                              {"sounds", R"("sounds/good.soundset.json")"},
                                              {"left", R"("holder")"},
                                              {"right", R"("holder")"}};
    for (const auto& [field, value] : changes) fields[field] = value;
    std::string text = R"({"objects": [{"name": "holder", "components": [{"type": "RequiredProbe")";
    // Each kept field brings its comma in front, which works because "type" is already written.
    // For `{{"target", "null"}}` the text ends in `"target": null`, and for `{{"target", "-"}}`
    // the name does not appear at all.
    for (const auto& [field, value] : fields)
        if (value != "-") text += ", \"" + field + "\": " + value;
    return text + "}]}]}";
}

const std::string kLongName(300, 'a');  // file systems allow 255 bytes for one name

/// A scene of one object carrying a probe with these fields.
std::string probe(const std::string& fields) {
    // `fields` follows a comma, so it must hold at least one `"name": value` pair; an empty string
    // would leave a comma before the brace and make every use a syntax error.
    return R"({"objects": [{"name": "prober", "components": [{"type": "BrokenProbe", )" + fields +
           "}]}]}";
}

/// A scene of one object carrying these components.
std::string piece_with(const std::string& components) {
    // Takes one or more component objects parted by commas. The object's name, "piece", is what
    // the messages of these cases quote.
    return R"({"objects": [{"name": "piece", "components": [)" + components + "]}]}";
}

/// `depth` objects, each the only child of the one before.
std::string nested_objects(int depth) {
    // Each object adds two levels, itself and its list of children, on top of the two of the scene
    // and its list. So 31 objects reach 2 + 62 = 64 levels and still load. The opening text is 13
    // characters and each object 27, so the 32nd object, at level 65, starts at column 13 + 31 *
    // 27 + 1 = 851, the place its message names.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
}

// One level for each bracket. Alone, the 65th bracket stands at column 65. After `{"a": `, which
// is 6 characters and already one level, the 64th bracket is the one too deep, at column 70.
std::string nested_lists(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

std::string six_sounds() {
    std::string text = "{";
    // Every slot names the same sound file. The text is longer than its opening brace from the
    // second slot on, which is when a comma is needed.
    for (const char* slot : {"whenplayertouchletter", "whenplayermathletter", "notmatch",
                             "levelstart", "winsound1", "winsound2"})
        text += std::string(text.size() > 1 ? ", " : "") + "\"" + slot + "\": \"sounds/a.ogg\"";
    return text + "}";
}

/// The first bytes of a PNG file: its signature and a header chunk that claims this size and
/// colour type (6: RGBA, 3: palette). The pixels are not there; only the header decides what a
/// picture would cost to decode.
std::string png_header(std::uint32_t width, std::uint32_t height, char colour_type = 6) {
    // The length is given because the text holds zero bytes, and a string made from the bare
    // literal would end at the first. It is 8 bytes of signature, 4 of chunk length and 4 of chunk
    // name.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores its numbers with the highest byte first: 16384 is 0x4000 and goes out as 00 00 40
    // 00.
    for (std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((side >> shift) & 0xff);
    // 8 bits, the colour type, no interlacing; no CRC
    return bytes + '\x08' + colour_type + std::string("\0\0\0\0\0\0\0", 7);
}

/// An asset folder of its own with a picture, a sound, a sound set and links, some of which
/// lead out of the folder.
class BrokenInputs : public ::testing::Test {
  protected:
    BrokenInputs() {
        // The engine member was built before this body ran, from the folder's path alone. The
        // files are written now, before a test loads its first scene.
        for (const char* folder : {"scenes", "templates", "sounds", "sprites"})
            fs::create_directories(assets.path() / folder);
        const std::string dot =
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 4"><rect/></svg>)";
        assets.write("sprites/dot.svg", dot);
        // Decoded at 4 bytes a pixel, 16384 x 16384 takes 1024 MB, over both limits. The 64 x 4097
        // picture needs only about 1 MB, so its side alone is refused. At 4096 x 4096 a picture
        // takes exactly 64 MB and touches both limits without crossing them.
        assets.write("sprites/bomb.png", png_header(16384, 16384));
        assets.write("sprites/tall.png", png_header(64, 4097));
        assets.write("sprites/edge.png", png_header(4096, 4096));
        // A palette picture is one byte a pixel in the file and four once it is drawn.
        assets.write("sprites/palette_bomb.png", png_header(8192, 8192, 3));
        // Counted at 4 bytes a pixel this is exactly 64 MB, the most allowed, while the 8192 x
        // 8192 one comes to 256 MB.
        assets.write("sprites/palette_edge.png", png_header(4096, 4096, 3));
        assets.write("sprites/wide.svg",
                     R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20000 10"/>)");
        // Four bytes and no sound behind them. Scenes that name a set built on this file still
        // load, so reading a sound set does not decode its sounds.
        assets.write("sounds/a.ogg", "OggS");
        assets.write("sounds/good.soundset.json", six_sounds());
        assets.write("templates/plain.json", R"({"name": "plain"})");
        // Both outside files are good copies of ones that load from inside, so a refusal can only
        // be about where they lie.
        outside.write("dot.svg", dot);
        outside.write("stolen.soundset.json", six_sounds());
        // A relative target is looked up from the link's own folder, so `alias.svg` stays inside
        // and must load. The next three lead out: a linked picture, a linked folder in the middle
        // of a path, and a linked sound set.
        fs::create_symlink("dot.svg", assets.path() / "sprites/alias.svg");
        fs::create_symlink(outside.path() / "dot.svg", assets.path() / "sprites/outside.svg");
        fs::create_symlink(outside.path(), assets.path() / "sprites/elsewhere");
        fs::create_symlink(outside.path() / "stolen.soundset.json",
                           assets.path() / "sounds/stolen.soundset.json");
        // The count belongs to the process and not to the fixture, so what an earlier test made
        // has to be cleared.
        probes_made() = 0;
    }

    // Points the engine at the scratch folder instead of the game's own assets. It is called while
    // the members are being initialised, so it may use `assets` but not `engine`.
    EngineConfig config() const {
        EngineConfig c;
        c.asset_root = assets.path().string();
        c.seed = 8;
        return c;
    }

    // Writes the text under `scenes/` and loads it by its full path, the path a message then
    // starts with. Returns the engine's message, which is empty when the scene loaded. A second
    // call with the same name overwrites the first file.
    std::string load_scene(const std::string& name, const std::string& text) {
        return engine.load_scene_file(assets.write("scenes/" + name + ".json", text).string());
    }

    ScratchDir assets;
    ScratchDir outside;
    // Members are initialised in the order they are declared and `config()` reads `assets`, so the
    // engine must stay below it.
    Engine engine{config()};
};

// Decides where the text of a case is written and who reads it. A template or sound set is reached
// through a scene with a probe, so its message starts with the scene's path and carries the inner
// file's line and column further on.
enum class Kind {
    Scene,        // the text is a scene file
    Template,     // a template file that a probe names
    SoundSet,     // a sound set that a probe names
    Settings,     // the game's settings.json
    Preferences,  // the preferences file
};

// One file that must be refused. `expected` is searched for anywhere in the message; fragments
// such as ":1:41: " start with a colon so that the line number cannot match the tail of a longer
// one.
struct BrokenInput {
    const char* what;
    Kind kind;
    std::string text;
    std::string expected;  // a fragment of the message
};

// Built at the first call, from inside a test, so the constants it uses are ready by then. To add
// a case, append a row: the test numbers its files by position, and the rows do not depend on one
// another.
const std::vector<BrokenInput>& broken_inputs() {
    // Columns count from 1 and name the first character of what is wrong. In `{"objects": [],
    // "objects": []}` the second key opens at column 17. The whole numbers are picked to be missed
    // by a careless cast: 4294967297 is 2^32 + 1 and would wrap to 1 in an int. In the longer
    // template loop, "frog" names "toad", a child inside "toad" names "newt", and "newt" names
    // "frog", so children have to be followed too.
    static const std::vector<BrokenInput> cases{
        // Numbers beyond the range of a double.
        {"a number beyond a double in a scene", Kind::Scene,
         R"({"objects": [{"name": "a", "position": [1e400, 0]}]})",
         ":1:41: the number 1e400 is beyond the range of a double"},
        {"a negative one in a template", Kind::Template,
         "{\"name\": \"t\",\n \"scale\": [1, -1e400]}",
         ":2:15: the number -1e400 is beyond the range of a double"},
        {"one in a sound set", Kind::SoundSet, R"({"winsound1": 1e400})",
         ":1:15: the number 1e400 is beyond the range of a double"},
        {"one in the settings", Kind::Settings, R"({"storeHost": 1e400})",
         "settings.json:1:15: the number 1e400 is beyond the range of a double"},
        {"one in the preferences", Kind::Preferences, R"({"volume": 1e400})",
         "preferences.json:1:12: the number 1e400 is beyond the range of a double"},
        // Names over 255 bytes.
        {"an asset path with a long name", Kind::Scene,
         probe("\"picture\": \"sprites/" + kLongName + ".svg\""),
         "field \"picture\": image file path has a name over 255 bytes"},
        {"a template with a long name", Kind::Scene, probe("\"effect\": \"" + kLongName + "\""),
         "field \"effect\": template path has a name over 255 bytes"},
        {"a sound set with a long name", Kind::Scene,
         probe("\"sounds\": \"sounds/" + kLongName + ".json\""),
         "field \"sounds\": sound set path has a name over 255 bytes"},
        {"a sound with a long name", Kind::SoundSet,
         "{\"whenplayertouchletter\": \"sounds/" + kLongName + ".ogg\"}",
         "\"whenplayertouchletter\": sound file path has a name over 255 bytes"},
        // Folders where files belong.
        {"a sound set that names a folder", Kind::Scene, probe(R"("sounds": "sounds")"),
         "field \"sounds\": sound set \"sounds\" is a folder, not a file"},
        {"a sound set whose sound is a folder", Kind::SoundSet,
         R"({"whenplayertouchletter": "sounds"})",
         "\"whenplayertouchletter\": sound file \"sounds\" is a folder, not a file"},
        {"a picture that is a folder", Kind::Scene, probe(R"("picture": "sprites")"),
         "field \"picture\": image file \"sprites\" is a folder, not a file"},
        // Links out of the asset folder.
        {"a picture linked from outside", Kind::Scene, probe(R"("picture": "sprites/outside.svg")"),
         "image file \"sprites/outside.svg\" leads out of the asset folder"},
        {"a picture in a folder linked from outside", Kind::Scene,
         probe(R"("picture": "sprites/elsewhere/dot.svg")"),
         "image file \"sprites/elsewhere/dot.svg\" leads out of the asset folder"},
        {"a sound set linked from outside", Kind::Scene,
         probe(R"("sounds": "sounds/stolen.soundset.json")"),
         "sound set \"sounds/stolen.soundset.json\" leads out of the asset folder"},
        // Pictures whose header claims more than decoding one may take.
        {"a PNG header claiming 16384 x 16384", Kind::Scene,
         probe(R"("picture": "sprites/bomb.png")"),
         "field \"picture\": image file \"sprites/bomb.png\" is 16384 x 16384 pixels (1024 MB "
         "decoded), over the 4096 pixels a side and 64 MB a picture may take"},
        {"a palette PNG header claiming 8192 x 8192", Kind::Scene,
         probe(R"("picture": "sprites/palette_bomb.png")"),
         "image file \"sprites/palette_bomb.png\" is 8192 x 8192 pixels (256 MB decoded)"},
        {"a PNG one pixel taller than allowed", Kind::Scene,
         probe(R"("picture": "sprites/tall.png")"), "image file \"sprites/tall.png\" is 64 x 4097"},
        {"an SVG drawn 20000 wide", Kind::Scene, probe(R"("picture": "sprites/wide.svg")"),
         "image file \"sprites/wide.svg\" is 20000 x 10 pixels"},
        // Nesting beyond the limit: the reader stops at level 65, long before the stack would.
        {"objects nested 20,000 deep", Kind::Scene, nested_objects(20000),
         ":1:851: nested deeper than 64 levels"},
        {"lists nested 20,000 deep in a field", Kind::Scene,
         probe("\"level\": " + nested_lists(20000)), ": nested deeper than 64 levels"},
        {"lists nested 3,000 deep in a template", Kind::Template,
         "{\"name\": \"t\", \"position\": " + nested_lists(3000) + "}",
         ":1:90: nested deeper than 64 levels"},
        {"lists nested deep in a sound set", Kind::SoundSet, nested_lists(3000),
         ":1:65: nested deeper than 64 levels"},
        {"lists nested deep in the preferences", Kind::Preferences,
         "{\"a\": " + nested_lists(3000) + "}", ":1:70: nested deeper than 64 levels"},
        // Templates kept in a scene whose copies would copy themselves without end.
        {"a scene's template that copies itself", Kind::Scene,
         R"({"objects": [], "templates": [
             {"name": "frog", "components": [{"type": "BrokenProbe", "effect": "frog"}]}]})",
         ": template \"frog\" copies itself, so its copies would never stop"},
        {"one that copies itself through two others", Kind::Scene,
         R"({"objects": [], "templates": [
             {"name": "pond"},
             {"name": "frog", "components": [{"type": "BrokenProbe", "effect": "toad"}]},
             {"name": "toad", "children": [{"name": "tadpole",
                 "components": [{"type": "BrokenProbe", "effect": "newt"}]}]},
             {"name": "newt", "components": [{"type": "BrokenProbe", "effect": "frog"}]}]})",
         ": template \"frog\" copies itself through \"toad\", \"newt\", so"},
        // Sizes and counts the engine cannot use.
        {"a box collider of 1e20", Kind::Scene,
         piece_with(R"({"type": "BoxCollider", "size": [1e20, 1]})"),
         "object \"piece\": component \"BoxCollider\": field \"size\": each part must be above 0 "
         "and at most 1000, not 1e+20"},
        {"a box collider of zero width", Kind::Scene,
         piece_with(R"({"type": "BoxCollider", "size": [0, 1]})"),
         "field \"size\": each part must be above 0 and at most 1000, not 0"},
        {"a box collider of negative height", Kind::Scene,
         piece_with(R"({"type": "BoxCollider", "size": [1, -2]})"),
         "field \"size\": each part must be above 0 and at most 1000, not -2"},
        {"a circle collider of radius zero", Kind::Scene,
         piece_with(R"({"type": "CircleCollider", "radius": 0})"),
         "component \"CircleCollider\": field \"radius\": must be above 0 and at most 500, not 0"},
        {"a circle collider of negative radius", Kind::Scene,
         piece_with(R"({"type": "CircleCollider", "radius": -0.5})"),
         "field \"radius\": must be above 0 and at most 500, not -0.5"},
        {"a collider denser than the physics takes", Kind::Scene,
         piece_with(R"({"type": "CircleCollider", "density": 1e38})"),
         "component \"CircleCollider\": field \"density\": must lie in 0..1e+06, not 1e+38"},
        {"a negative density", Kind::Scene, piece_with(R"({"type": "BoxCollider", "density": -1})"),
         "field \"density\": must lie in 0..1e+06, not -1"},
        {"a particle burst of 2e9 particles", Kind::Scene,
         piece_with(R"({"type": "ParticleBurst", "count": 2000000000})"),
         "component \"ParticleBurst\": field \"count\": must lie in 0..10000, not 2000000000"},
        {"a negative particle count", Kind::Scene,
         piece_with(R"({"type": "ParticleBurst", "count": -1})"),
         "field \"count\": must lie in 0..10000, not -1"},
        {"a zero scale", Kind::Scene, R"({"objects": [{"name": "flat", "scale": [1, 0]}]})",
         "object \"flat\": \"scale\": no part may be zero"},
        {"a zero scale in depth", Kind::Template, R"({"name": "t", "scale": [1, 1, 0]})",
         "object \"t\": \"scale\": no part may be zero"},
        {"a zero camera size", Kind::Scene, piece_with(R"({"type": "Camera", "size": 0})"),
         "component \"Camera\": field \"size\": must be above 0, not 0"},
        {"a negative camera size", Kind::Scene, piece_with(R"({"type": "Camera", "size": -5})"),
         "field \"size\": must be above 0, not -5"},
        {"zero pixels per unit", Kind::Scene,
         piece_with(R"({"type": "Sprite", "pixelsPerUnit": 0})"),
         "component \"Sprite\": field \"pixelsPerUnit\": must be above 0, not 0"},
        // Colours outside 0..1.
        {"a colour part above 1", Kind::Scene,
         piece_with(R"({"type": "Sprite", "color": [2, 0, 0]})"),
         "field \"color\": every part of a colour lies in 0..1"},
        {"a negative alpha", Kind::Scene, probe(R"("tint": [0, 0, 0, -1])"),
         "field \"tint\": every part of a colour lies in 0..1"},
        {"a hex colour with a sign", Kind::Scene, probe(R"("tint": "#-1ffff")"),
         "field \"tint\": expected a colour \"#RRGGBB\" or \"#RRGGBBAA\""},
        // Whole numbers that would wrap.
        {"a whole number above int", Kind::Scene, probe(R"("level": 4294967297)"),
         "field \"level\": expected a whole number from -2147483648 to 2147483647"},
        {"a whole number below int", Kind::Scene, probe(R"("level": -2147483649)"),
         "field \"level\": expected a whole number from -2147483648 to 2147483647"},
        {"a whole number above 64 bits", Kind::Scene, probe(R"("level": 18446744073709551616)"),
         "field \"level\": expected a whole number"},
        {"1e10 for a whole number", Kind::Scene, probe(R"("level": 1e10)"),
         "field \"level\": expected a whole number"},
        {"a button argument above int", Kind::Scene, piece_with(R"({"type": "Button", "onClick": [
             {"type": "BrokenProbe", "op": "Jump", "arg": 4294967297}]})"),
         "field \"onClick\": item 0: \"arg\": expected a whole number from -2147483648"},
        {"a number beyond a float", Kind::Scene, probe(R"("weight": 1e39)"),
         "field \"weight\": the number 1e+39 is beyond the range of a float"},
        {"a position beyond a float", Kind::Scene,
         R"({"objects": [{"name": "far", "position": [0, -1e39]}]})",
         "object \"far\": \"position\": item 1: the number -1e+39 is beyond the range of a float"},
        // Keys given twice.
        {"a key twice in a scene", Kind::Scene, R"({"objects": [], "objects": []})",
         ":1:17: the key \"objects\" appears twice in one object"},
        {"a name twice on an object", Kind::Scene,
         "{\"objects\": [\n  {\"name\": \"a\", \"name\": \"b\"}]}",
         ":2:17: the key \"name\" appears twice in one object"},
        {"a field twice on a component", Kind::Template,
         R"({"name": "t", "components": [{"type": "BrokenProbe", "level": 1, "level": 2}]})",
         ": the key \"level\" appears twice in one object"},
        {"a sound twice in a sound set", Kind::SoundSet,
         R"({"winsound1": "sounds/a.ogg", "winsound1": "sounds/a.ogg"})",
         ":1:31: the key \"winsound1\" appears twice in one object"},
        {"a store host with a scheme and a path", Kind::Settings,
         R"({"storeHost": "https://a.example/x"})",
         "settings.json: \"storeHost\" \"https://a.example/x\" is not a bare host name"},
        {"a store host with a port", Kind::Settings, R"({"storeHost": "a.example:443"})",
         "is not a bare host name"},
        {"a review id that is not encoded", Kind::Settings,
         R"({"storeHost": "a.example", "reviewId": "a b"})",
         "settings.json: \"reviewId\" \"a b\" is not percent-encoded text"},
        {"a gate switch that is no boolean", Kind::Settings, R"({"grownUpGate": "no"})",
         "settings.json: \"grownUpGate\" must be true or false"},
        {"a switch step that is no number", Kind::Settings, R"({"switchStep": "2"})",
         "settings.json: \"switchStep\" must be 0 (off) or 0.25 to 600 seconds"},
        {"a switch step too short to answer", Kind::Settings, R"({"switchStep": 0.1})",
         "settings.json: \"switchStep\" must be 0 (off) or 0.25 to 600 seconds"},
        {"a switch step below zero", Kind::Settings, R"({"switchStep": -1})",
         "settings.json: \"switchStep\" must be 0 (off) or 0.25 to 600 seconds"},
        {"a setting twice", Kind::Settings, R"({"storeHost": "a.example", "storeHost": "b"})",
         "settings.json:1:28: the key \"storeHost\" appears twice"},
        {"a quoted name twice", Kind::Preferences, R"({"say \"hi\"": 1, "say \"hi\"": 2})",
         "preferences.json:1:19: the key \"say \"hi\"\" appears twice"},
        {"a preference twice", Kind::Preferences, R"({"volume": 1, "volume": 2})",
         "preferences.json:1:15: the key \"volume\" appears twice"},
        // Required references: null is refused as a missing one is, naming the same field.
        {"a required object reference left out", Kind::Scene, required_probe({{"target", "-"}}),
         "object \"holder\": component \"RequiredProbe\": field \"target\": must be set"},
        {"a required object reference set to null", Kind::Scene,
         required_probe({{"target", "null"}}),
         "object \"holder\": component \"RequiredProbe\": field \"target\": must be set"},
        {"a required template set to null", Kind::Scene, required_probe({{"effect", "null"}}),
         "object \"holder\": component \"RequiredProbe\": field \"effect\": must be set"},
        {"a required sound set set to null", Kind::Scene, required_probe({{"sounds", "null"}}),
         "object \"holder\": component \"RequiredProbe\": field \"sounds\": must be set"},
        {"a required element set to null", Kind::Scene, required_probe({{"right", "null"}}),
         "object \"holder\": component \"RequiredProbe\": field \"right\": must be set"},
        {"a required element left out", Kind::Scene, required_probe({{"left", "-"}}),
         "object \"holder\": component \"RequiredProbe\": field \"left\": must be set"},
        {"a required reference set to null on a child", Kind::Scene,
         R"({"objects": [{"name": "parent", "children": [{"name": "kid", "components": [
             {"type": "RequiredProbe", "target": null, "effect": "plain",
              "sounds": "sounds/good.soundset.json", "left": "kid", "right": "kid"}]}]}]})",
         "object \"parent/kid\": component \"RequiredProbe\": field \"target\": must be set"},
        {"a required reference set to null in a template", Kind::Template,
         R"({"name": "t", "components": [{"type": "RequiredProbe", "target": "t",
             "effect": "plain", "sounds": null, "left": "t", "right": "t"}]})",
         "object \"t\": component \"RequiredProbe\": field \"sounds\": must be set"},
        {"a level piece whose outline is null", Kind::Scene,
         piece_with(R"({"type": "B_letter", "A_whiteLetter": null, "matchingletterPF": "plain",
             "MYSOUNDSCRIPT": "sounds/good.soundset.json"})"),
         "object \"piece\": component \"B_letter\": field \"A_whiteLetter\": must be set"},
        // Names.
        {"an empty object name", Kind::Scene, R"({"objects": [{"name": ""}]})",
         ": every object needs a non-empty \"name\""},
        {"an empty child name", Kind::Scene,
         R"({"objects": [{"name": "a", "children": [{"name": ""}]}]})",
         ": object \"a\": every object needs a non-empty \"name\""},
        // Text that is not UTF-8: the message quotes it, so it must not carry the bad byte on.
        {"a scene string that is not UTF-8", Kind::Scene, "{\"objects\": [{\"name\": \"\xff\"}]}",
         ":1:24: syntax error"},
        {"preferences that are not UTF-8", Kind::Preferences, "{\"\xc3\": 1}",
         "preferences.json:1:4: syntax error"},
        {"preferences that are no object", Kind::Preferences, "[1, 2]",
         "preferences.json: the preferences file must hold a JSON object"},
    };
    return cases;
}

TEST_F(BrokenInputs, EveryBrokenFileIsRefusedWithWhereAndWhat) {
    // Loaded first so that each refusal can be seen to leave the running scene as it was: after
    // every case the engine must still hold this one object.
    ASSERT_EQ(load_scene("resident", R"({"objects": [{"name": "resident"}]})"), "");
    const auto& cases = broken_inputs();
    for (size_t i = 0; i < cases.size(); ++i) {
        const BrokenInput& c = cases[i];
        SCOPED_TRACE(c.what);
        // Scenes, templates and sound sets get a number of their own, so no case can be answered
        // from a file that an earlier one wrote or the engine already read.
        const std::string id = std::to_string(i);
        std::string error;
        std::string file;  // the file the message must start with
        // Each branch sets `file`, the path a message must begin with, and `error`, the message.
        // The checks below the switch are then the same for all kinds.
        switch (c.kind) {
            case Kind::Scene:
                file = (assets.path() / "scenes" / ("broken" + id + ".json")).string();
                error = load_scene("broken" + id, c.text);
                break;
            case Kind::Template:
                assets.write("templates/t" + id + ".json", c.text);
                // The scene around the template is good. Its path still leads the message, because
                // the scene is the file that was asked for.
                file = (assets.path() / "scenes" / ("broken" + id + ".json")).string();
                error = load_scene("broken" + id, probe("\"effect\": \"t" + id + "\""));
                break;
            case Kind::SoundSet:
                assets.write("sounds/set" + id + ".json", c.text);
                file = (assets.path() / "scenes" / ("broken" + id + ".json")).string();
                error =
                    load_scene("broken" + id, probe("\"sounds\": \"sounds/set" + id + ".json\""));
                break;
            case Kind::Settings: {
                file = assets.write("settings.json", c.text).string();
                AssetStore store(assets.path().string());  // a fresh one reads the file anew
                // A refused settings file gives a null pointer, with the reason in `error`.
                EXPECT_EQ(store.load<GameSettings>(GameSettings::kPath, error), nullptr);
                break;
            }
            case Kind::Preferences: {
                ScratchDir home;
                file = home.write("preferences.json", c.text).string();
                std::vector<std::string> reports;
                // Preferences read their file while being constructed and hand trouble to the
                // callback instead of returning it. The reports are therefore complete on the next
                // line.
                Preferences prefs(file, [&](const std::string& m) { reports.push_back(m); });
                // Must stop the test when no report came, since `reports[0]` is read next.
                ASSERT_EQ(reports.size(), 1u);
                error = reports[0];
                // A refused file gives no values at all, not even ones that come before the
                // trouble: `{"volume": 1, "volume": 2}` leaves no volume.
                EXPECT_FALSE(prefs.has_key("volume"));
                break;
            }
        }
        // Only the start of a message is printed on failure, as one that quoted its whole input
        // could be very long.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error.substr(0, 2000);
        // With 0 as the last place to look, `rfind` tests only the front of the text, so this asks
        // whether the message starts with the path.
        EXPECT_EQ(error.rfind(file, 0), 0u) << error.substr(0, 2000);
        // Messages reach the log and the trace, which only take UTF-8.
        EXPECT_TRUE(is_valid_utf8(error));
        // Keeps a message from quoting its input at length: the scene with 20,000 nested objects
        // is about 580,000 characters long.
        EXPECT_LT(error.size(), 2000u);
        ASSERT_EQ(engine.objects().size(), 1u);
        EXPECT_EQ(engine.objects()[0]->name(), "resident");
        // No `on_create` ran for any refused file, although many of them hold a well-formed probe.
        EXPECT_EQ(probes_made(), 0);
    }
}

// The other side of the limits, so that a check made too strict is noticed too. 3.4e38 lies just
// under the largest float, 1e-400 is too small for a double and is taken rather than refused, and
// 31 nested objects fill all 64 levels. A scale may be negative, as only zero is refused.
TEST_F(BrokenInputs, InputsAtTheLimitsStillLoad) {
    // Each of these sits just inside a limit the broken inputs cross.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"objects nested as deep as the reader allows", nested_objects(31)},
        {"a picture linked from inside the folder", probe(R"("picture": "sprites/alias.svg")")},
        {"a good sound set", probe(R"("sounds": "sounds/good.soundset.json")")},
        {"the largest picture", probe(R"("picture": "sprites/edge.png")")},
        {"the largest palette picture", probe(R"("picture": "sprites/palette_edge.png")")},
        {"every required reference set", required_probe({})},
        {"the extreme whole numbers", probe(R"("level": -2147483648, "weight": 3.4e38)")},
        {"the largest int", probe(R"("level": 2147483647, "tint": [0, 0, 0, 0])")},
        {"the brightest colour", probe(R"("tint": [1, 1, 1, 1], "weight": 1e-400)")},
        {"a hex colour", probe(R"("tint": "#FFaa0080")")},
        {"the largest box and burst", piece_with(R"({"type": "BoxCollider", "size": [1000, 0.01]},
                       {"type": "ParticleBurst", "count": 10000, "lifetime": 0.1})")},
        {"templates of a scene that name each other without a loop",
         R"({"objects": [{"name": "pond", "components": [{"type": "BrokenProbe", "effect": "frog"}]}],
             "templates": [
             {"name": "frog", "components": [{"type": "BrokenProbe", "effect": "toad"}]},
             {"name": "toad", "components": [{"type": "BrokenProbe", "effect": "spawn"}]},
             {"name": "spawn"}]})"},
        {"a negative scale mirrors", R"({"objects": [{"name": "mirror", "scale": [-1, 1]}]})"},
    };
    // All cases go through the same engine, so each scene also has to load after the ones before
    // it.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(load_scene("good" + std::to_string(i), cases[i].second), "");
    }
}

// First a picture is read through a real folder, then the folder is moved out and a link with the
// same name put in its place. A check that trusted its first answer for `sprites/pics` would let
// the second scene read from outside.
TEST_F(BrokenInputs, AFolderSwappedForALinkOutIsRefusedAtTheNextLoad) {
    // A reading remembers the folders it found to be no link; the next reading looks again.
    const std::string dot = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 4"/>)";
    fs::create_directories(assets.path() / "sprites/pics");
    assets.write("sprites/pics/dot.svg", dot);
    ASSERT_EQ(load_scene("before", probe(R"("picture": "sprites/pics/dot.svg")")), "");
    fs::rename(assets.path() / "sprites/pics", outside.path() / "pics");
    // A new name, because `dot.svg` has already been loaded and might be answered without looking
    // at the path again.
    outside.write("pics/other.svg", dot);
    fs::create_symlink(outside.path() / "pics", assets.path() / "sprites/pics");
    const std::string error = load_scene("after", probe(R"("picture": "sprites/pics/other.svg")"));
    EXPECT_NE(error.find("image file \"sprites/pics/other.svg\" leads out of the asset folder"),
              std::string::npos)
        << error;
    EXPECT_EQ(probes_made(), 1);  // only the scene read before the swap was made
}

TEST_F(BrokenInputs, AFileThatCannotBeReadSaysTheSystemsReason) {
    // The header is a good one of 8 x 8 pixels, so the permissions taken away on the next line are
    // the only reason to refuse this picture.
    assets.write("sprites/locked.png", png_header(8, 8));
    fs::permissions(assets.path() / "sprites/locked.png", fs::perms::none);
    // The link names itself, so following it never ends and the system gives up with its own
    // error. The scene link below is made the same way.
    fs::create_symlink("loop.svg", assets.path() / "sprites/loop.svg");
    const fs::path locked_scene = assets.write("scenes/locked.json", R"({"objects": []})");
    fs::permissions(locked_scene, fs::perms::none);
    fs::create_symlink("looped.json", assets.path() / "scenes/looped.json");
    struct Case {
        const char* what;
        // A function and not a result: the load has to happen inside `as_a_plain_user`, after the
        // table has been built.
        std::function<std::string()> load;
        std::string expected;  // a fragment of the message
    };
    const std::vector<Case> cases{
        {"a picture no one may read",
         [&] { return load_scene("a", probe(R"("picture": "sprites/locked.png")")); },
         "field \"picture\": cannot read image file \"sprites/locked.png\": Permission denied"},
        {"a picture that is a link to itself",
         [&] { return load_scene("b", probe(R"("picture": "sprites/loop.svg")")); },
         "image file \"sprites/loop.svg\": Too many levels of symbolic links"},
        {"a scene no one may read", [&] { return engine.load_scene_file(locked_scene.string()); },
         locked_scene.string() + ": cannot read the file (Permission denied)"},
        {"a scene that is a link to itself",
         [&] { return engine.load_scene_file((assets.path() / "scenes/looped.json").string()); },
         "looped.json: cannot open the file (Too many levels of symbolic links)"},
    };
    // Root may read a file whatever its permission bits say, so under root the two "Permission
    // denied" cases would load.
    as_a_plain_user([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string error = c.load();
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        }
    });
    EXPECT_EQ(probes_made(), 0);
}

// --- the physics layer: what it refuses is said, once, and nothing asserts --------------------

template <class T, class Setup>
T& attach(SceneObject& object, Setup&& setup) {
    // `setup` runs before the object receives the component, so the values it sets are in place
    // when the object first deals with it.
    auto component = std::make_unique<T>();
    setup(*component);
    // Taken before the move, since the pointer is empty afterwards. The component stays at the
    // same address, so the reference holds for as long as the object keeps it.
    T& ref = *component;
    object.attach(std::move(component));
    return ref;
}

// A Body with its settings untouched. The cases put it on before the collider or joint that goes
// with it.
void dynamic_body(SceneObject& object) {
    attach<Body>(object, [](Body&) {});
}

// A piece set up in a way the physics cannot take, and a fragment of the single warning it must
// cause.
struct Refusal {
    const char* what;
    std::function<void(SceneObject&)> setup;
    std::string expected;  // a fragment of the one warning
};

// Builds each piece in code, so the range checks on scene files do not get to see the values and
// the physics layer has to refuse them by itself. Every case must end with exactly one warning.
TEST(PhysicsRefusals, EveryRefusalIsLoggedOnceAndTheWorldKeepsStepping) {
    const std::vector<Refusal> cases{
        {"a box of zero width",
         [](SceneObject& o) {
             dynamic_body(o);
             attach<BoxCollider>(o, [](BoxCollider& c) { c.size = {0, 1}; });
         },
         "object \"piece\": the physics refused its collider, a box of 0 x 1"},
        {"a circle of negative radius",
         [](SceneObject& o) {
             dynamic_body(o);
             attach<CircleCollider>(o, [](CircleCollider& c) { c.radius = -1; });
         },
         "its collider, a circle of radius -1"},
        {"a negative density",
         [](SceneObject& o) {
             dynamic_body(o);
             attach<BoxCollider>(o, [](BoxCollider& c) { c.density = -1; });
         },
         "its collider, a box of 1 x 1 at offset (0, 0) at density -1"},
        {"a box scaled to 1e20",
         [](SceneObject& o) {
             // The collider keeps its default size of 1 x 1, and the scale makes it 1e20 on each
             // side. The message gives the size after scaling, which is the one the physics was
             // offered.
             o.set_local_scale({1e20f, 1e20f, 1});
             dynamic_body(o);
             attach<BoxCollider>(o, [](BoxCollider&) {});
         },
         "its collider, a box of 1e+20 x 1e+20"},
        {"a tiny box far from its body",
         [](SceneObject& o) {
             dynamic_body(o);
             attach<BoxCollider>(o, [](BoxCollider& c) {
                 c.size = {0.01f, 0.01f};
                 // The size alone and the distance alone are both acceptable; it is the two
                 // together that a float cannot hold.
                 c.offset = {10000, 0};
             });
         },
         "a box of 0.01 x 0.01 at offset (10000, 0)"},
        {"a static collider of its own far away",
         [](SceneObject& o) {
             // This piece has no Body, so the collider needs one of its own, and the refusal is
             // about that body's place and not about the shape.
             o.set_position({0, 1e30f, 0});
             attach<BoxCollider>(o, [](BoxCollider&) {});
         },
         "the physics refused the body of its collider at (0, 1e+30)"},
        {"a polygon of two points",
         [](SceneObject& o) {
             // Two points enclose no area; a polygon needs three or more.
             dynamic_body(o);
             attach<PolygonCollider>(o, [](PolygonCollider& c) { c.points = {{0, 0}, {1, 1}}; });
         },
         "its collider, a polygon of 2 points"},
        {"a body far away",
         [](SceneObject& o) {
             o.set_position({1e30f, 0, 0});
             dynamic_body(o);
         },
         "the physics refused its body at (1e+30, 0)"},
        {"a body with negative damping",
         [](SceneObject& o) { attach<Body>(o, [](Body& b) { b.linearDamping = -1; }); },
         "the physics refused its body"},
        {"a spring of negative frequency",
         [](SceneObject& o) {
             // The body and the collider are both good, so the one warning can only be about the
             // spring.
             dynamic_body(o);
             attach<BoxCollider>(o, [](BoxCollider&) {});
             attach<SpringJoint>(o, [](SpringJoint& s) { s.frequency = -1; });
         },
         "the physics refused its spring"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so that the count of warnings starts from nothing.
        Engine engine;
        TraceLog trace;
        // Set before the piece exists, so that a refusal made during setup is recorded as well as
        // one made while stepping.
        engine.set_trace(&trace);
        SceneObject& piece = engine.create_object("piece");
        c.setup(piece);
        // Twenty frames are a third of a second. A refusal tried and reported again at each step
        // would leave more than one warning.
        for (int frame = 0; frame < 20; ++frame) engine.run_frame(1.0 / 60);
        const std::vector<Event> logs = trace.of("log");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].fields["level"], "warning");
        const std::string text = logs[0].fields["text"].get<std::string>();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // The static collider case has no Body, so there may be none to ask. Where there is one,
        // its position must not have become infinite or NaN.
        if (Body* body = piece.get<Body>()) {
            EXPECT_TRUE(std::isfinite(body->position().x) && std::isfinite(body->position().y));
        }
        // The trace is declared after the engine and so is destroyed first; the engine must let go
        // of it before that.
        engine.set_trace(nullptr);
    }
}

// Two ways to send a body too far: moving the object it belongs to, and asking the body itself to
// move. Each is refused with one warning and leaves the body where it was.
TEST(PhysicsRefusals, AMoveOutOfTheWorldIsLoggedAndTheBodyStays) {
    Engine engine;
    TraceLog trace;
    engine.set_trace(&trace);
    SceneObject& piece = engine.create_object("piece");
    Body& body = attach<Body>(piece, [](Body& b) { b.bodyType = BodyType::Kinematic; });
    attach<BoxCollider>(piece, [](BoxCollider&) {});
    // Puts the piece in the world at the origin first, so that what follows is a move and not a
    // start in a bad place.
    engine.run_frame(1.0 / 60);
    // 3e38 is still a finite float, the largest being about 3.4e38, so a check for infinity alone
    // would let it through.
    piece.set_position({3e38f, 0, 0});
    // The object stays at the bad position for all ten frames, yet only one warning may come of
    // it.
    for (int frame = 0; frame < 10; ++frame) engine.run_frame(1.0 / 60);
    body.move_position({0, -3e38f});
    engine.run_frame(1.0 / 60);
    const std::vector<Event> logs = trace.of("log");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].fields["text"].get<std::string>().find(
                  "object \"piece\": the physics refused a move to (3e+38, 0); its body stays"),
              std::string::npos)
        << logs[0].fields.dump();
    EXPECT_NE(logs[1].fields["text"].get<std::string>().find("a move to (0, -3e+38)"),
              std::string::npos)
        << logs[1].fields.dump();
    // The body is still at its start, so the refused move did not take hold in part either.
    EXPECT_EQ(body.position().x, 0);
    engine.set_trace(nullptr);
}

// Works on the physics world directly, without an engine or components. The body is static when
// the shape is offered, and a static body has no use for mass, so a bad shape would show only
// after the change to dynamic. It must therefore be refused when it is added.
TEST(PhysicsRefusals, ShapesThatWouldBreakBox2DOnceDynamicAreRefusedWhateverTheBodyIsNow) {
    // Each of these made Box2D assert, or its answers NaN, once the body turned dynamic.
    struct Case {
        const char* what;
        Vec2 size;
        Vec2 offset;
        float density;
    };
    // Near 90000 floats are about 0.008 apart, so corners 0.003 to either side all round to 90000.
    // At 10000 the corners stay apart, but a box of mass 0.0001 has an inertia of 10000 about the
    // body's origin and under 0.00000001 about its own centre, which is lost when one is taken
    // from the other. The lightest density gives a mass whose inverse is beyond a float.
    const Case cases[] = {
        {"huge", {1e20f, 1}, {0, 0}, 1},
        {"small and far: its corners round together", {0.006f, 0.006f}, {90000, 0}, 1},
        {"small and far: no inertia about its centre", {0.01f, 0.01f}, {10000, 0}, 1},
        {"small and far, at a lower density", {0.006f, 0.006f}, {1000, 0}, 1},
        {"too dense", {1, 1}, {0, 0}, 1e38f},
        {"too light", {1, 1}, {0, 0}, 1e-45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsWorld world;
        BodySettings settings;
        settings.type = BodyType::Static;
        const BodyId body = world.create_body(settings);
        // -1 stands for a refused shape; an accepted one gives 0 or more, as the good boxes below
        // do.
        EXPECT_EQ(world.add_box(body, c.size, c.offset, c.density), -1);
        // Now the mass counts. If the shape had been added after all, these steps are where Box2D
        // would assert or the position turn into NaN.
        world.set_type(body, BodyType::Dynamic);
        for (int i = 0; i < 10; ++i) world.step(0.02f);
        EXPECT_TRUE(std::isfinite(world.position(body).y));
    }
    // A piece of the game's size, off-centre and dense, still turns dynamic and falls.
    PhysicsWorld world;
    const BodyId body = world.create_body({});
    // The density is 1e6, the most a scene file may give, so the mass is 1.74 * 2.1 * 1e6, about
    // 3.65 million, set 100 units off-centre. The next box is as small as a refused one but only
    // 10 units away, which a float can still hold.
    EXPECT_GE(world.add_box(body, {1.74f, 2.1f}, {100, 0}, 1e6f), 0);
    EXPECT_GE(world.add_box(body, {0.01f, 0.01f}, {10, 0}, 1), 0);
    for (int i = 0; i < 10; ++i) world.step(0.02f);
    // The body starts at 0 and gravity pulls towards negative y, so a height below 0 shows that it
    // really moves and was not merely left alone.
    EXPECT_LT(world.position(body).y, 0);
}

// --- preferences: refused with a report, never an exception, and never a broken file --------

struct PrefsFile {
    ScratchDir home;
    // Built from `home`, so it has to stay declared after it.
    std::string file = (home.path() / "preferences.json").string();
    std::vector<std::string> reports;
    // Each call reads the file anew, as a fresh start of the game would. All the objects opened
    // here report into the one list, so a test clears it before counting again. The callback holds
    // `this`, so the PrefsFile must stay in place for as long as an opened object is in use.
    Preferences open() {
        return Preferences(file, [this](const std::string& m) { reports.push_back(m); });
    }
    // The whole file as it is on disk. A file that is not there gives an empty string.
    std::string text() const {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST(BrokenPreferences, NamesAndValuesThatAreNotUtf8AreRefusedAndTheFileStaysGood) {
    PrefsFile f;
    Preferences prefs = f.open();
    struct Case {
        const char* what;
        std::function<bool(Preferences&)> set;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a stray byte in a name", [](Preferences& p) { return p.set_int("vol\xffume", 3); },
         "preference \"vol?ume\": the name is not UTF-8 text"},
        {"a cut sequence in a value", [](Preferences& p) { return p.set_string("name", "Zo\xc3"); },
         "preference \"name\": the value \"Zo?\" is not UTF-8 text"},
        {"a surrogate in a name", [](Preferences& p) { return p.set_string("\xed\xa0\x80", "x"); },
         "preference \"???\": the name is not UTF-8 text"},
        {"an overlong form in a float's name",
         [](Preferences& p) { return p.set_float("\xc0\xaf", 1); }, "the name is not UTF-8 text"},
        {"a number that is not finite",
         [](Preferences& p) { return p.set_float("speed", std::nanf("")); },
         "preference \"speed\": a number must be finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.reports.clear();
        // Starts as true so that a call that throws, and so never sets it, also fails the next
        // check.
        bool taken = true;
        EXPECT_NO_THROW(taken = c.set(prefs));
        EXPECT_FALSE(taken);
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_NE(f.reports[0].find(c.expected), std::string::npos) << f.reports[0];
        EXPECT_TRUE(is_valid_utf8(f.reports[0]));
    }
    // Letters beyond ASCII are fine when they are well encoded. The save that follows also shows
    // that the refused names and values left nothing behind that could spoil the file.
    EXPECT_TRUE(prefs.set_string("name", "Zoë"));
    EXPECT_TRUE(prefs.save());
    EXPECT_FALSE(fs::exists(f.file + ".tmp"));
    // Read back through a second object, so the answers come from the file and not from the memory
    // of the first. No report means that the file is well formed.
    f.reports.clear();
    Preferences again = f.open();
    EXPECT_TRUE(f.reports.empty());
    EXPECT_EQ(again.get_string("name"), "Zoë");
    EXPECT_FALSE(again.has_key("speed"));
}

// Saves once, makes the folder refuse new files, and saves again. The old file must come through
// unchanged, and the change must still be waiting when the folder can be written again.
TEST(BrokenPreferences, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    PrefsFile f;
    {
        Preferences prefs = f.open();
        prefs.set_int("volume", 3);
        ASSERT_TRUE(prefs.save());
    }
    const std::string saved = f.text();
    const fs::path folder = fs::path(f.file).parent_path();
    // Lists the whole folder instead of asking for one name, so a leftover under any name would be
    // seen.
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    };
    // Root can create files in a folder without write permission, so under root the save meant to
    // fail would succeed.
    as_a_plain_user([&] {
        Preferences prefs = f.open();
        prefs.set_int("volume", 4);
        // The folder takes no new file, so no temporary file can be made there.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(prefs.save());
        // Write permission comes back before the checks, because the second save needs it and so
        // does clearing the scratch folder away.
        fs::permissions(folder, fs::perms::owner_all);
        // Only the failed save has reported; opening the good file added nothing.
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_NE(f.reports[0].find("cannot write preferences; the old file stays"),
                  std::string::npos)
            << f.reports[0];
        EXPECT_EQ(f.text(), saved);
        EXPECT_EQ(names(), std::set<std::string>{"preferences.json"});

        // No value is set in between, so this shows that a failed save does not mark the change as
        // written.
        EXPECT_TRUE(prefs.save());  // still to be saved
        EXPECT_EQ(names(), std::set<std::string>{"preferences.json"});
        EXPECT_EQ(f.open().get_int("volume"), 4);
    });
}

// A stored number that does not fit the type asked for is not cut down to fit; the caller gets its
// fallback. 1e10 is too large for an int but not for a float, so "big" gives 7 from one call and
// its own value from the other.
TEST(BrokenPreferences, NumbersBeyondTheAskedTypeGiveTheFallback) {
    PrefsFile f;
    f.home.write("preferences.json", R"({"wraps": 4294967297, "big": 1e10, "low": -2147483649,
        "huge": 1e39, "fraction": -2.7, "whole": 12, "top": 2147483647, "word": "x"})");
    Preferences prefs = f.open();
    // Every number here fits a double, so the file itself is good. The limits apply when a value
    // is asked for, by the type of the call.
    EXPECT_TRUE(f.reports.empty());
    EXPECT_EQ(prefs.get_int("wraps", 7), 7);
    EXPECT_EQ(prefs.get_int("big", 7), 7);
    EXPECT_EQ(prefs.get_int("low", 7), 7);
    EXPECT_EQ(prefs.get_int("word", 7), 7);
    // Parts after the point are dropped towards zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(prefs.get_int("fraction", 7), -2);
    EXPECT_EQ(prefs.get_int("top", 7), 2147483647);
    EXPECT_EQ(prefs.get_float("huge", 0.5f), 0.5f);
    EXPECT_EQ(prefs.get_float("big", 0.5f), 1e10f);
    EXPECT_EQ(prefs.get_float("whole", 0.5f), 12);
}

TEST(BrokenPreferences, AnUnreadableFileStaysUntilSomethingIsSavedAndIsThenKeptAside) {
    PrefsFile f;
    // Ends after 13 characters, in the middle of an object, so the error is placed at column 14,
    // just past the end.
    const std::string broken = "{\"volume\": 3,";
    f.home.write("preferences.json", broken);
    Preferences prefs = f.open();
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_NE(f.reports[0].find("preferences.json:1:14: syntax error"), std::string::npos)
        << f.reports[0];
    EXPECT_NE(f.reports[0].find("preferences unreadable, starting with none"), std::string::npos);
    // The 3 that could be read before the break is not used; the name counts as missing and the
    // fallback comes back.
    EXPECT_EQ(prefs.get_int("volume", -1), -1);
    // A save with no change succeeds without touching the disk, so just opening and closing the
    // game does not replace a file that someone may still want to repair.
    EXPECT_TRUE(prefs.save());  // nothing changed: nothing written, nothing moved
    EXPECT_EQ(f.text(), broken);
    EXPECT_FALSE(fs::exists(f.file + ".unreadable"));

    // With a value to write the save goes ahead: the broken text moves to the name ending in
    // ".unreadable", byte for byte, and a good file takes its place.
    prefs.set_int("volume", 5);
    EXPECT_TRUE(prefs.save());
    std::ifstream aside(f.file + ".unreadable");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), broken);
    f.reports.clear();
    EXPECT_EQ(f.open().get_int("volume"), 5);
    EXPECT_TRUE(f.reports.empty());
}

TEST(BrokenPreferences, AFolderWhereTheFileBelongsIsReportedAndLeftAlone) {
    PrefsFile f;
    // Makes `preferences.json` itself a folder, with another inside it, so that removing or
    // replacing it would lose something a test can see.
    fs::create_directories(f.file + "/inside");
    Preferences prefs = f.open();
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_NE(f.reports[0].find("preferences.json: is a folder, not a file"), std::string::npos)
        << f.reports[0];
    prefs.set_int("volume", 1);
    // With a change waiting the save has to be tried, and it must fail without clearing the folder
    // away or leaving a temporary file beside it.
    EXPECT_FALSE(prefs.save());
    EXPECT_TRUE(fs::exists(f.file + "/inside"));
    EXPECT_FALSE(fs::exists(f.file + ".tmp"));
}

}  // namespace
}  // namespace zibble
