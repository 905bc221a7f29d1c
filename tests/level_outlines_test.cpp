// The outlines of a shipped level: a child tells them apart by their shape, so no two outlines of
// one level may be the same picture or nearly the same silhouette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene/scene_library.h"
#include "platform/sdl/picture_file.h"

namespace zibble {
namespace {

using sdl::Picture;

// The comparison is strict, so a pixel with alpha exactly 128 counts as outside. Faint edge pixels
// therefore do not add to a shape.
constexpr std::uint8_t kInsideAlpha = 128;  // alpha above this is part of the silhouette
constexpr double kLeastDifference = 0.05;   // share of the two silhouettes' union

// The share of the union of two silhouettes that only one of them covers, with the pictures
// centred on each other as the game draws an outline around its object's position.
double silhouette_difference(const Picture& a, const Picture& b) {
    // The larger width and height give a canvas that holds both pictures once they are centred.
    const int width = std::max(a.width, b.width), height = std::max(a.height, b.height);
    // Turns canvas coordinates into picture coordinates. On a canvas 140 wide, a picture 100 wide
    // is offset by 20, so canvas x = 30 reads its column 10. An odd difference rounds down to a
    // whole pixel.
    auto inside = [&](const Picture& p, int x, int y) {
        x -= (width - p.width) / 2;
        y -= (height - p.height) / 2;
        // The range checks come first, so pixel() is not called outside the picture. Canvas beyond
        // the picture's edge counts as not covered.
        return x >= 0 && y >= 0 && x < p.width && y < p.height && p.pixel(x, y)[3] > kInsideAlpha;
    };
    long either = 0, only_one = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool in_a = inside(a, x, y), in_b = inside(b, x, y);
            either += in_a || in_b;
            only_one += in_a != in_b;
        }
    // Two pictures with nothing inside would divide by zero. They give 0 and so count as alike.
    return either == 0 ? 0.0 : static_cast<double>(only_one) / static_cast<double>(either);
}

// A square picture with a filled square from `filled_from` to `filled_to` on both axes.
Picture square_picture(int side, int filled_from, int filled_to, std::uint8_t red) {
    // Starts fully transparent: four zero bytes for each pixel.
    Picture p{side, side, std::vector<std::uint8_t>(static_cast<size_t>(side * side) * 4, 0)};
    // `filled_to` is exclusive, so 10 to 90 fills 80 pixels a side, and equal bounds fill nothing.
    for (int y = filled_from; y < filled_to; ++y)
        for (int x = filled_from; x < filled_to; ++x) {
            const size_t at =
                (static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)) * 4;
            p.rgba[at] = red;
            p.rgba[at + 3] = 255;
        }
    return p;
}

TEST(LevelOutlines, SilhouetteDifferenceLooksAtShapesOnly) {
    const Picture square = square_picture(100, 10, 90, 255);
    struct Case {
        const char* what;
        Picture other;
        bool alike;
    };
    // The base square covers 80 x 80 = 6400 pixels. Against 81 x 81 = 6561 the difference is 161 /
    // 6561, about 0.025, which is alike. Against 76 x 76 = 5776 it is 624 / 6400, about 0.098,
    // which is not. The half-size square gives 4800 / 6400 = 0.75 and the blank picture gives 1.
    const Case cases[] = {
        {"the same square in another colour", square_picture(100, 10, 90, 0), true},
        {"the same square on a wider canvas", square_picture(140, 30, 110, 255), true},
        {"a square one pixel wider and taller", square_picture(100, 10, 91, 255), true},
        {"a square four pixels narrower and shorter", square_picture(100, 12, 88, 255), false},
        {"a square half as wide", square_picture(100, 30, 70, 255), false},
        {"nothing at all", square_picture(100, 0, 0, 255), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(silhouette_difference(square, c.other) < kLeastDifference, c.alike) << c.what;
}

// Searches depth first, testing an object before its children, and returns the first match or
// null. The pointer refers into the given tree, so it is valid only while that tree stays
// unchanged.
const StoredObject* find_object(const std::vector<StoredObject>& objects, const std::string& name) {
    for (const StoredObject& object : objects) {
        if (object.name == name) return &object;
        if (const StoredObject* found = find_object(object.children, name)) return found;
    }
    return nullptr;
}

// Names of the outline objects that the pieces of a stored object tree are dropped onto.
void collect_outline_names(const StoredObject& object, std::vector<std::string>& names) {
    // A piece is recognised by having this field, whatever its component type. Names are not made
    // unique: two pieces sharing one outline add it twice, and the pair comparison then finds
    // identical pictures.
    for (const StoredComponent& component : object.components)
        if (component.fields.contains("A_whiteLetter"))
            names.push_back(component.fields["A_whiteLetter"].get<std::string>());
    for (const StoredObject& child : object.children) collect_outline_names(child, names);
}

// Takes the first component with an image. The caller treats an empty result as an outline that
// shows nothing.
std::string picture_of(const StoredObject& object) {
    for (const StoredComponent& component : object.components)
        if (component.fields.contains("image")) return component.fields["image"].get<std::string>();
    return "";
}

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as empty, so the
// caller first makes sure each picture decodes.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LevelOutlines, NoTwoOutlinesOfAShippedLevelLookAlike) {
    Engine engine;
    ASSERT_EQ(engine.system<SceneLibrary>().read_list(
                  engine.system<AssetStore>().full_path("scenes/scenes.json")),
              "");
    // Decoded pictures by path, kept across scenes, so an image used in several levels is read
    // once.
    std::map<std::string, Picture> pictures;
    int levels = 0;
    for (const std::string& scene : engine.system<SceneLibrary>().names()) {
        std::string error;
        const SceneFile* file = engine.system<SceneLibrary>().scene(scene, error);
        ASSERT_NE(file, nullptr) << error;
        std::vector<std::string> outline_names;
        for (const auto& stored : file->templates)
            collect_outline_names(stored->root, outline_names);
        // Scenes whose templates name no outline are not levels for this test and are left out of
        // the count.
        if (outline_names.empty()) continue;
        ++levels;
        std::vector<std::string> images;
        for (const std::string& name : outline_names) {
            // The names come from the scene's templates, but the outlines themselves are looked
            // for among its placed objects.
            const StoredObject* outline = find_object(file->objects, name);
            ASSERT_NE(outline, nullptr) << scene << ": no outline \"" << name << "\"";
            images.push_back(picture_of(*outline));
            ASSERT_NE(images.back(), "") << scene << ": outline \"" << name << "\" shows nothing";
            // The image is already in `images` at this point, so skipping the decoding does not
            // take it out of the comparison.
            if (pictures.count(images.back())) continue;
            auto picture = sdl::read_picture(engine.system<AssetStore>().full_path(images.back()));
            ASSERT_TRUE(picture) << images.back();
            pictures[images.back()] = *picture;
        }
        // Visits each unordered pair once: four outlines give six comparisons.
        for (size_t i = 0; i < images.size(); ++i)
            for (size_t j = i + 1; j < images.size(); ++j) {
                SCOPED_TRACE(scene + ": " + images[i] + " and " + images[j]);
                // Equal bytes mean the same picture under two names. The silhouette check after it
                // also catches pictures that differ in colour or canvas size but not in shape.
                EXPECT_NE(file_bytes(engine.system<AssetStore>().full_path(images[i])),
                          file_bytes(engine.system<AssetStore>().full_path(images[j])));
                EXPECT_GE(silhouette_difference(pictures[images[i]], pictures[images[j]]),
                          kLeastDifference);
            }
    }
    // Keeps the test from passing because few or no levels were recognised. The number has to
    // change when levels are added or removed.
    EXPECT_EQ(levels, 38);
}

}  // namespace
}  // namespace zibble
