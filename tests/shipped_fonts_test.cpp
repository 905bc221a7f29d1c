// The shipped fonts hold only some characters: every text the scenes write must be among them,
// or it would show as boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/scene/json_file.h"
#include "platform/sdl/text_raster.h"

namespace {

namespace fs = std::filesystem;

// One text paired with the font that has to draw it; the place serves only the failure message.
struct Writing {
    std::string where;  // scene file and object
    std::string font;   // relative to the asset folder
    std::string text;
};

// Walks the whole JSON tree and records each object that has both a string "text" and a string
// "font", at whatever depth. Names met on the way down build the place: a component inside the
// object "title" of a.json is reported as "a.json / title". Plain values end the descent.
void collect_texts(const nlohmann::json& node, const std::string& where,
                   std::vector<Writing>& found) {
    if (node.is_object()) {
        if (node.contains("text") && node["text"].is_string() && node.contains("font") &&
            node["font"].is_string())
            found.push_back(
                {where, node["font"].get<std::string>(), node["text"].get<std::string>()});
        // Extended only after the object itself is recorded, so a name applies to what lies below
        // it.
        std::string here = where;
        if (node.contains("name") && node["name"].is_string())
            here += " / " + node["name"].get<std::string>();
        for (const auto& [key, value] : node.items()) collect_texts(value, here, found);
    } else if (node.is_array()) {
        for (const auto& value : node) collect_texts(value, where, found);
    }
}

// Looks at the scenes folder itself, not at folders inside it. A missing folder or malformed JSON
// throws, which fails the test.
std::vector<Writing> scene_texts() {
    std::vector<Writing> found;
    for (const auto& entry : fs::directory_iterator(fs::path(ZIBBLE_ASSET_DIR) / "scenes")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        collect_texts(nlohmann::json::parse(in), entry.path().filename().string(), found);
    }
    return found;
}

class ShippedFonts : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(library_.ok()) << library_.error(); }
    // Opens each font once and keeps it; the fixture owns the result, so the pointer is good until
    // the test ends. A font that fails to open stays in the map as null, and later calls return
    // null without trying again.
    const zibble::sdl::Font* font(const std::string& relative) {
        auto [at, added] = fonts_.try_emplace(relative);
        if (added)
            at->second =
                library_.open((fs::path(ZIBBLE_ASSET_DIR) / relative).string(), 24, error_);
        return at->second.get();
    }
    std::string error_;

  private:
    zibble::sdl::FontLibrary library_;
    // Declared after the library, so the fonts are closed before it is.
    std::map<std::string, std::unique_ptr<zibble::sdl::Font>> fonts_;
};

TEST_F(ShippedFonts, HoldEveryCharacterTheScenesWrite) {
    std::vector<Writing> texts = scene_texts();
    ASSERT_FALSE(texts.empty()) << "no text with a font in the shipped scenes";
    for (const Writing& w : texts) {
        SCOPED_TRACE(w.where + ": \"" + w.text + "\" in " + w.font);
        const zibble::sdl::Font* face = font(w.font);
        // A font that cannot be opened ends the test, while a missing glyph is only noted, so one
        // run lists all the gaps up to there.
        ASSERT_NE(face, nullptr) << error_;
        for (char32_t point : zibble::decode_utf8(w.text)) {
            // A line break is never drawn and needs no glyph.
            if (point == '\n') continue;
            EXPECT_TRUE(face->has_glyph(point))
                << "no glyph for U+" << std::hex << static_cast<std::uint32_t>(point);
        }
    }
}

TEST_F(ShippedFonts, HoldPrintableAsciiAndLatin1ForTextsToCome) {
    struct Case {
        const char* font;
        char32_t first, last;
    };
    // Both ends of a range are included, so 0x2026 to 0x2026 checks one character. The gap from
    // 0x7F to 0x9F holds control characters, which have no shape.
    const std::vector<Case> cases = {
        {"fonts/andika.ttf", 0x20, 0x7E},      {"fonts/andika.ttf", 0xA0, 0xFF},
        {"fonts/andika-bold.ttf", 0x20, 0x7E}, {"fonts/andika-bold.ttf", 0xA0, 0xFF},
        {"fonts/andika.ttf", 0x2026, 0x2026},  {"fonts/andika-bold.ttf", 0x2018, 0x2019},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const zibble::sdl::Font* face = font(c.font);
        ASSERT_NE(face, nullptr) << error_;
        for (char32_t point = c.first; point <= c.last; ++point)
            EXPECT_TRUE(face->has_glyph(point))
                << "no glyph for U+" << std::hex << static_cast<std::uint32_t>(point);
    }
}

// The cut copies are modified fonts: their licence keeps the original's name for the original.
TEST_F(ShippedFonts, GoUnderANameOfTheirOwn) {
    for (const char* file : {"fonts/andika.ttf", "fonts/andika-bold.ttf"}) {
        SCOPED_TRACE(file);
        const zibble::sdl::Font* face = font(file);
        ASSERT_NE(face, nullptr) << error_;
        // The regular and the bold file share one family name.
        EXPECT_EQ(face->family(), "Zibble Letters");
    }
}

}  // namespace
