// The shipped fonts hold only some characters: every text the scenes write must be among them,
// or it would show as boxes.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The code points of a UTF-8 text (the scene files are UTF-8; the reader checked them).
std::vector<std::uint32_t> code_points(const std::string& text) {
    std::vector<std::uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

struct Writing {
    std::string where;  // scene file and object
    std::string font;   // relative to the asset folder
    std::string text;
};

void collect_texts(const nlohmann::json& node, const std::string& where,
                   std::vector<Writing>& found) {
    if (node.is_object()) {
        if (node.contains("text") && node["text"].is_string() && node.contains("font") &&
            node["font"].is_string())
            found.push_back(
                {where, node["font"].get<std::string>(), node["text"].get<std::string>()});
        std::string here = where;
        if (node.contains("name") && node["name"].is_string())
            here += " / " + node["name"].get<std::string>();
        for (const auto& [key, value] : node.items()) collect_texts(value, here, found);
    } else if (node.is_array()) {
        for (const auto& value : node) collect_texts(value, where, found);
    }
}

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
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    void TearDown() override {
        for (auto& [path, font] : fonts_) TTF_CloseFont(font);
        TTF_Quit();
    }
    TTF_Font* font(const std::string& relative) {
        auto [at, added] = fonts_.try_emplace(relative, nullptr);
        if (added) at->second = TTF_OpenFont((fs::path(ZIBBLE_ASSET_DIR) / relative).c_str(), 24);
        return at->second;
    }

  private:
    std::map<std::string, TTF_Font*> fonts_;
};

TEST_F(ShippedFonts, HoldEveryCharacterTheScenesWrite) {
    std::vector<Writing> texts = scene_texts();
    ASSERT_FALSE(texts.empty()) << "no text with a font in the shipped scenes";
    for (const Writing& w : texts) {
        SCOPED_TRACE(w.where + ": \"" + w.text + "\" in " + w.font);
        TTF_Font* face = font(w.font);
        ASSERT_NE(face, nullptr) << TTF_GetError();
        for (std::uint32_t point : code_points(w.text)) {
            if (point == '\n') continue;
            EXPECT_TRUE(TTF_GlyphIsProvided32(face, point))
                << "no glyph for U+" << std::hex << point;
        }
    }
}

TEST_F(ShippedFonts, HoldPrintableAsciiAndLatin1ForTextsToCome) {
    struct Case {
        const char* font;
        std::uint32_t first, last;
    };
    const std::vector<Case> cases = {
        {"fonts/andika.ttf", 0x20, 0x7E},      {"fonts/andika.ttf", 0xA0, 0xFF},
        {"fonts/andika-bold.ttf", 0x20, 0x7E}, {"fonts/andika-bold.ttf", 0xA0, 0xFF},
        {"fonts/andika.ttf", 0x2026, 0x2026},  {"fonts/andika-bold.ttf", 0x2018, 0x2019},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        TTF_Font* face = font(c.font);
        ASSERT_NE(face, nullptr) << TTF_GetError();
        for (std::uint32_t point = c.first; point <= c.last; ++point)
            EXPECT_TRUE(TTF_GlyphIsProvided32(face, point))
                << "no glyph for U+" << std::hex << point;
    }
}

// The cut copies are modified fonts: their licence keeps the original's name for the original.
TEST_F(ShippedFonts, GoUnderANameOfTheirOwn) {
    for (const char* file : {"fonts/andika.ttf", "fonts/andika-bold.ttf"}) {
        SCOPED_TRACE(file);
        TTF_Font* face = font(file);
        ASSERT_NE(face, nullptr) << TTF_GetError();
        const char* family = TTF_FontFaceFamilyName(face);
        ASSERT_NE(family, nullptr);
        EXPECT_STREQ(family, "Zibble Letters");
    }
}

}  // namespace
