#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sdl/sdl_handles.h"

// FreeType's handles, without its headers.
using FT_Library = struct FT_LibraryRec_*;
using FT_Face = struct FT_FaceRec_*;

namespace zibble::sdl {

class Font;

/// The font rasteriser, started once and shared by the fonts it opens (which it must outlive).
/// The game's labels are short lines of Latin text, which need no shaping beyond kerning.
class FontLibrary {
  public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    /// Whether the rasteriser started; `error()` says why not.
    bool ok() const { return library_ != nullptr; }
    const std::string& error() const { return error_; }

    /// The font file at `path` with its em `pixel_size` pixels tall, or null with `error` set.
    /// The file is read once and shared by every size opened from it.
    std::unique_ptr<Font> open(const std::string& path, int pixel_size, std::string& error);

  private:
    FT_Library library_ = nullptr;
    std::string error_;
    std::map<std::string, std::string> files_;  // path -> its bytes, which faces read in place
};

/// One face of a font file at one size.
class Font {
  public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Whether the font has a glyph of its own for `code_point`.
    bool has_glyph(char32_t code_point) const;
    /// The family name the font file gives.
    std::string family() const;
    /// The distance from one line's top to the next's, in pixels.
    int line_height() const;
    /// `text` as white ink whose alpha is its coverage, on a clear ground: lines (split at
    /// '\n') one under the other, each centred on the widest. RGBA32, as pictures are
    /// uploaded, so that both draw as one kind of texture. Null when there is nothing to draw
    /// (no line has any width) or no memory for it.
    SurfacePtr render(std::string_view text) const;

  private:
    friend class FontLibrary;
    explicit Font(FT_Face face) : face_(face) {}
    struct Line;
    Line lay_out(std::u32string_view line) const;
    void draw(const Line& line, int left, int baseline, SDL_Surface& surface) const;

    FT_Face face_;
};

}  // namespace zibble::sdl
