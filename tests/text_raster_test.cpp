/*
 * Renders short texts with a real font and measures the resulting pixels, so no stored pictures
 * are needed. The fixture opens the font afresh for each test; the tests then look at where the
 * ink lies, how lines stack, what empty or damaged text gives, and which message a font that fails
 * to open leaves in the error string.
 */
#include "platform/sdl/text_raster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zibble::sdl::Font;
using zibble::sdl::FontLibrary;

class TextRaster : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use font_ without
    // checking it for null.
    void SetUp() override {
        ASSERT_TRUE(library_.ok()) << library_.error();
        std::string error;
        font_ = library_.open((fs::path(ZIBBLE_ASSET_DIR) / "fonts/andika-bold.ttf").string(), 40,
                              error);
        ASSERT_NE(font_, nullptr) << error;
    }

    // RGBA32: red, green, blue and alpha bytes in that order.
    static const Uint8* pixel(const SDL_Surface& s, int x, int y) {
        return static_cast<const Uint8*>(s.pixels) + y * s.pitch + x * 4;
    }

    // The columns and rows that hold any ink.
    struct Ink {
        // The bounds start inside out so that the first ink pixel replaces all four; with no ink,
        // right stays -1, which a test can check.
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        bool all_white = true;
    };
    static Ink ink_of(const SDL_Surface& s) {
        Ink ink;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                // The pitch counts bytes, hence the division by 4 for a Uint32 index. On a
                // little-endian machine alpha is the top byte of the value and the low three bytes
                // are the colour.
                const Uint32 p = static_cast<const Uint32*>(s.pixels)[y * (s.pitch / 4) + x];
                // This runs before the alpha test, so even fully clear pixels have to be white.
                if ((p & 0x00FFFFFF) != 0x00FFFFFF) ink.all_white = false;
                if ((p >> 24) < 128) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }

    // Declared before font_ because members are destroyed in reverse order: the font goes while
    // its library still exists.
    FontLibrary library_;
    std::unique_ptr<Font> font_;
};

TEST_F(TextRaster, DrawsWhiteInkOnAClearGround) {
    zibble::sdl::SurfacePtr word = font_->render("HOH");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->format->format, SDL_PIXELFORMAT_RGBA32);
    Ink ink = ink_of(*word);
    EXPECT_TRUE(ink.all_white);
    ASSERT_GE(ink.right, 0) << "no ink";
    // The word fills its width, and its capitals sit above the baseline, clear of the bottom.
    EXPECT_LE(ink.left, 4);
    // The last column is w - 1, so this allows four clear columns on the right, as the check above
    // does on the left.
    EXPECT_GE(ink.right, word->w - 5);
    EXPECT_LT(ink.bottom, word->h - 4);
    EXPECT_GT(word->w, font_->render("H")->w * 2);
}

TEST_F(TextRaster, StacksLinesEachCentredOnTheWidest) {
    zibble::sdl::SurfacePtr one = font_->render("WWWWWW");
    zibble::sdl::SurfacePtr two = font_->render("WWWWWW\nI");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->w, one->w);
    EXPECT_EQ(two->h, one->h + font_->line_height());
    // The short line's ink is in the middle of the lower band.
    SDL_Surface& s = *two;
    long count = 0, sum_x = 0;
    for (int y = font_->line_height() + 2; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (pixel(s, x, y)[3] >= 128) {
                ++count;
                sum_x += x;
            }
    ASSERT_GT(count, 0);
    EXPECT_NEAR(static_cast<double>(sum_x) / count, s.w / 2.0, 3);
}

TEST_F(TextRaster, NothingToDrawGivesNoSurface) {
    EXPECT_EQ(font_->render(""), nullptr);
    EXPECT_EQ(font_->render("\n"), nullptr);
    // A damaged text still shows: the font's box stands where the bad byte was.
    zibble::sdl::SurfacePtr damaged = font_->render("A\xFF");
    ASSERT_NE(damaged, nullptr);
    EXPECT_GT(damaged->w, font_->render("A")->w);
}

TEST_F(TextRaster, AFontThatCannotBeOpenedSaysWhy) {
    struct Case {
        std::string path;
        const char* reason;
    };
    const fs::path folder = fs::temp_directory_path() / "zibble-text-raster";
    fs::create_directories(folder);
    // The name ends like a font's, so only the content can give the file away.
    const fs::path not_a_font = folder / "notes.ttf";
    {
        std::FILE* f = std::fopen(not_a_font.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 200; ++i) std::fputs("these are not glyphs\n", f);
        std::fclose(f);
    }
    const std::vector<Case> cases = {
        {(folder / "missing.ttf").string(), "no such file"},
        {folder.string(), "is a folder"},
        {not_a_font.string(), "unknown file format"},
    };
    // The checks in this loop are not fatal, so a failing case still lets the folder be removed
    // below.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(library_.open(c.path, 20, error), nullptr) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
    fs::remove_all(folder);
}

}  // namespace
