/*
 * Turns strings into white SDL surfaces through FreeType. The library object loads a font file's
 * bytes once and opens faces over them, and each face is then fixed at one pixel size. Rendering
 * takes two passes: every line is first laid out to learn its glyphs, pen positions and ink
 * extent, then the surface is sized from those and the glyphs are rasterised into its alpha.
 * Positions are summed in FreeType's 26.6 units and rounded to pixels only when stored or
 * measured.
 */
#include "platform/sdl/text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "platform/scene/json_file.h"

namespace zibble::sdl {

namespace {

// FreeType's own table of what its error codes mean, built as its documentation shows.
struct ErrorText {
    int code;
    const char* text;
};
// clang-format off
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
// The included list supplies the opening brace, the entries and the closing brace with its
// semicolon, so the declaration ends inside the include.
constexpr ErrorText kErrorTexts[] =
#include FT_ERRORS_H

std::string error_text(FT_Error error) {
    for (const ErrorText& known : kErrorTexts)
        if (known.text && known.code == error) return known.text;
    return "FreeType error " + std::to_string(error);
}
// clang-format on

// Whole pixels from FreeType's 26.6 fixed point.
int floor_px(FT_Pos value) {
    // The shift rounds towards minus infinity, where a division would round towards zero: 70 gives
    // 1 and -10 gives -1.
    return static_cast<int>(value >> 6);
}
int ceil_px(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}

// A glyph's coverage into the alpha of an RGBA32 surface (whose bytes are named in order) at
// `x0`, `y0`; where glyphs touch, the denser ink of the two.
void blend_ink(const FT_Bitmap& glyph, int x0, int y0, SDL_Surface& surface) {
    // The loop below reads one byte of coverage per pixel with rows running downwards, so bitmaps
    // in another layout are skipped.
    if (glyph.pixel_mode != FT_PIXEL_MODE_GRAY || glyph.pitch < 0) return;
    for (unsigned gy = 0; gy < glyph.rows; ++gy) {
        const int y = y0 + static_cast<int>(gy);
        if (y < 0 || y >= surface.h) continue;
        Uint8* out =
            static_cast<Uint8*>(surface.pixels) + static_cast<ptrdiff_t>(y) * surface.pitch;
        const unsigned char* in = glyph.buffer + static_cast<ptrdiff_t>(gy) * glyph.pitch;
        for (unsigned gx = 0; gx < glyph.width; ++gx) {
            const int x = x0 + static_cast<int>(gx);
            // Only the alpha byte is written, which leaves the colour white.
            if (x >= 0 && x < surface.w) out[x * 4 + 3] = std::max(out[x * 4 + 3], in[gx]);
        }
    }
}

}  // namespace

FontLibrary::FontLibrary() {
    if (FT_Error error = FT_Init_FreeType(&library_)) {
        library_ = nullptr;
        error_ = error_text(error);
    }
}

FontLibrary::~FontLibrary() {
    if (library_) FT_Done_FreeType(library_);
}

std::unique_ptr<Font> FontLibrary::open(const std::string& path, int pixel_size,
                                        std::string& error) {
    if (!library_) {
        error = "the font rasteriser did not start (" + error_ + ")";
        return nullptr;
    }
    auto file = files_.find(path);
    if (file == files_.end()) {
        std::string bytes = read_text_file(path, error);
        // A failed read is not stored, so a later call tries the file again.
        if (!error.empty()) return nullptr;
        // Map nodes stay put as others are added, so the byte pointers held by open faces remain
        // valid.
        file = files_.emplace(path, std::move(bytes)).first;
    }
    const std::string& bytes = file->second;
    FT_Face face = nullptr;
    if (FT_Error failed =
            FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &face)) {
        error = error_text(failed);
        return nullptr;
    }
    // Owned before the size is set, so the early return below also releases the face.
    std::unique_ptr<Font> font(new Font(face));
    if (FT_Error failed = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size))) {
        error = error_text(failed);
        return nullptr;
    }
    return font;
}

Font::~Font() {
    // Must run while the library is alive, since shutting FreeType down frees its remaining faces.
    FT_Done_Face(face_);
}

bool Font::has_glyph(char32_t code_point) const {
    return FT_Get_Char_Index(face_, code_point) != 0;
}

std::string Font::family() const {
    return face_->family_name ? face_->family_name : "";
}

int Font::line_height() const {
    return ceil_px(face_->size->metrics.height);
}

struct Font::Line {
    struct Placed {
        FT_UInt glyph;
        int pen;  // from the line's start, in pixels
    };
    std::vector<Placed> glyphs;
    int ink_left = 0;  // the pixels the line covers, from its start (ink may hang before it)
    int ink_right = 0;
    int width() const { return ink_right - ink_left; }
};

Font::Line Font::lay_out(std::u32string_view line) const {
    Line laid;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    const bool kerns = FT_HAS_KERNING(face_);
    for (char32_t point : line) {
        const FT_UInt glyph = FT_Get_Char_Index(face_, point);  // 0: the font's missing-glyph box
        // A glyph that will not load is left out without moving the pen.
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT) != 0) continue;
        if (kerns && previous != 0) {
            FT_Vector kerning{};
            FT_Get_Kerning(face_, previous, glyph, FT_KERNING_DEFAULT, &kerning);
            pen += kerning.x;
        }
        const FT_Glyph_Metrics& metrics = face_->glyph->metrics;
        // With the pen at 0 and a bearing of -70 units, left is -2, so ink_left becomes -2 and the
        // line widens to the left.
        const int left = floor_px(pen + metrics.horiBearingX);
        const int right = ceil_px(pen + metrics.horiBearingX + metrics.width);
        laid.ink_left = std::min(laid.ink_left, left);
        laid.ink_right = std::max(laid.ink_right, right);
        laid.glyphs.push_back({glyph, floor_px(pen)});
        pen += face_->glyph->advance.x;
        previous = glyph;
    }
    laid.ink_right = std::max(laid.ink_right, ceil_px(pen));  // trailing spaces count
    return laid;
}

SurfacePtr Font::render(std::string_view text) const {
    std::vector<Line> lines;
    const std::u32string points = decode_utf8(text);
    std::u32string_view rest = points;
    for (;;) {
        const size_t end = rest.find(U'\n');
        // Without a newline, end is npos and substr takes the whole rest; empty text still gives
        // one line, of zero width.
        lines.push_back(lay_out(rest.substr(0, end)));
        if (end == std::u32string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    int width = 0;
    for (const Line& line : lines) width = std::max(width, line.width());
    const int ascent = ceil_px(face_->size->metrics.ascender);
    // The descender is negative below the baseline: -200 units floor to -4, giving 4 pixels.
    const int descent = -floor_px(face_->size->metrics.descender);
    // Three lines with a line height of 20, ascent 15 and descent 5 need 2 * 20 + 15 + 5 = 60
    // pixels.
    const int height = static_cast<int>(lines.size() - 1) * line_height() + ascent + descent;
    if (width <= 0 || height <= 0) return nullptr;
    SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return nullptr;
    // White throughout, so that a filtered edge blends towards white and not towards black.
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    for (size_t row = 0; row < lines.size(); ++row)
        draw(lines[row], (width - lines[row].width()) / 2,
             static_cast<int>(row) * line_height() + ascent, *surface);
    return surface;
}

void Font::draw(const Line& line, int left, int baseline, SDL_Surface& surface) const {
    for (const Line::Placed& placed : line.glyphs) {
        // A face has a single glyph slot, overwritten by each load, so the glyph is loaded again
        // here from its stored index.
        if (FT_Load_Glyph(face_, placed.glyph, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face_->glyph;
        // Subtracting ink_left puts the leftmost ink at left: with ink_left -2, pen 0 and
        // bitmap_left -2, the offsets cancel. bitmap_top counts upwards from the baseline, hence
        // the minus.
        blend_ink(slot->bitmap, left - line.ink_left + placed.pen + slot->bitmap_left,
                  baseline - slot->bitmap_top, surface);
    }
}

}  // namespace zibble::sdl
