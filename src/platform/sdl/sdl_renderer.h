#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/media/graphics.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/text_raster.h"

namespace zibble {
class AssetStore;
class Journal;
}  // namespace zibble

namespace zibble::sdl {

class PicturePreloader;

/// Draws a draw list onto the current target of an SDL renderer, letterboxed, and keeps the
/// textures, fonts and rendered strings it needs.
class SdlRenderer {
  public:
    /// Reads pictures and fonts from `assets`; says in `journal` what it cannot draw.
    SdlRenderer(SDL_Renderer* renderer, const AssetStore& assets, Journal& journal);

    /// Clears the whole target to black, fills the canvas with the background and draws every
    /// item. Does not present. The first drawing of another scene lets go of the pictures it
    /// does not draw.
    void render(const DrawList& list, int target_width, int target_height);
    /// Drops every texture (they die with a lost device); they load again when next drawn.
    void forget_textures();
    /// Pictures are taken from `preloader` when it has them, else read from disk; null stops
    /// asking it. The preloader must outlive its use here.
    void take_pictures_from(PicturePreloader* preloader) { preloader_ = preloader; }
    /// The textures held now: pictures and rendered strings.
    int texture_count() const;
    /// The bytes of the picture textures held now.
    long picture_bytes() const;

  private:
    struct ImageTexture {
        TexturePtr texture;
        int raster_height = 0;  // pictures drawn with a larger height are made again (SVG)
        std::uint64_t last_used = 0;
    };
    struct TextTexture {
        TexturePtr texture;
        int width = 0;
        int height = 0;
        std::uint64_t last_used = 0;
    };
    using TextKey = std::tuple<std::string, std::string, int>;  // text, font, pixel size

    void fill_canvas(Color background, const Letterbox& box);
    void draw_quad(const DrawItem& item, const Letterbox& box);
    void draw_text(const DrawItem& item, const Letterbox& box);
    SDL_Texture* image_texture(const Image& image, float drawn_height);
    TexturePtr load_image(const Image& image, int raster_height);
    const Font* font(const std::string& path, int pixel_size);
    const TextTexture* text_texture(const TextKey& key);
    void trim_text_cache();
    void release_what_was_not_drawn();

    SDL_Renderer* renderer_;
    const AssetStore& assets_;
    Journal& journal_;
    PicturePreloader* preloader_ = nullptr;
    std::map<std::string, ImageTexture> images_;  // null texture: the file would not load
    FontLibrary font_library_;                    // before the fonts it opened, which go first
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts_;
    std::map<TextKey, TextTexture> texts_;
    std::uint64_t frame_ = 0;
    std::uint64_t scene_ = 0;  // the scene of the last drawing rendered
};

}  // namespace zibble::sdl
