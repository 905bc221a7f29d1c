#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/core/journal.h"
#include "platform/scene/assets.h"
#include "platform/sdl/picture_preloader.h"
#include "platform/sdl/picture_shrink.h"
#include "platform/sdl/svg_raster.h"

namespace zibble::sdl {

namespace {

constexpr size_t kTextCacheLimit = 64;
// A font is opened per pixel size; resizing or a pulsing label would otherwise pile them up.
constexpr size_t kFontCacheLimit = 16;

// Clamping comes first, so a channel outside 0..1 saturates instead of wrapping round; 0.5 gives
// 127.5, which rounds to 128.
Uint8 to_byte(float channel) {
    return static_cast<Uint8>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255));
}

SDL_Color to_sdl(Color c) {
    return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)};
}

bool is_opaque(const SDL_Surface* rgba) {
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row =
            static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x)
            if (row[x * 4 + 3] != 255) return false;
    }
    return true;
}

// An opaque picture (a backdrop) goes up as YUV with its colour at half resolution: 1.5 bytes a
// pixel instead of 4, and on soft painted art the eye does not see the difference.
TexturePtr as_yuv(SDL_Renderer* renderer, const SDL_Surface* rgba) {
    if (rgba->w % 2 != 0 || rgba->h % 2 != 0 || !is_opaque(rgba)) return nullptr;
    TexturePtr yuv(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STATIC,
                                     rgba->w, rgba->h));
    if (!yuv) return nullptr;
    std::vector<Uint8> planes(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 3 / 2);
    if (SDL_ConvertPixels(rgba->w, rgba->h, SDL_PIXELFORMAT_RGBA32, rgba->pixels, rgba->pitch,
                          SDL_PIXELFORMAT_IYUV, planes.data(), rgba->w) != 0 ||
        SDL_UpdateTexture(yuv.get(), nullptr, planes.data(), rgba->w) != 0)
        return nullptr;
    return yuv;
}

TexturePtr upload(SDL_Renderer* renderer, SDL_Surface* surface) {
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return TexturePtr(SDL_CreateTextureFromSurface(renderer, surface));
    if (TexturePtr yuv = as_yuv(renderer, rgba.get())) return yuv;
    return TexturePtr(SDL_CreateTextureFromSurface(renderer, rgba.get()));  // no second conversion
}

// The memory a texture takes: a YUV one a full-size brightness plane and two quarter-size
// colour planes.
long texture_bytes(SDL_Texture* texture) {
    Uint32 format = 0;
    int w = 0, h = 0;
    if (!texture || SDL_QueryTexture(texture, &format, nullptr, &w, &h) != 0) return 0;
    const long pixels = static_cast<long>(w) * h;
    return format == SDL_PIXELFORMAT_IYUV ? pixels * 3 / 2 : pixels * SDL_BYTESPERPIXEL(format);
}

bool is_svg(const std::string& path) {
    return std::filesystem::path(path).extension() == ".svg";
}

// The backdrop and the clip both use this rectangle, so their edges agree to the pixel. A 1280 x
// 1024 target has scale 2/3 and gives x 0, y 152, width 1280, height 720.
SDL_Rect canvas_rect(const Letterbox& box) {
    return {static_cast<int>(std::lround(box.offset.x)),
            static_cast<int>(std::lround(box.offset.y)),
            static_cast<int>(std::lround(Camera::kCanvasWidth * box.scale)),
            static_cast<int>(std::lround(Camera::kCanvasHeight * box.scale))};
}

// Two triangles over the four corners, top-left first and clockwise on screen.
void draw_corners(SDL_Renderer* renderer, SDL_Texture* texture,
                  const std::array<SDL_FPoint, 4>& corners, SDL_Color color) {
    // Listed in the same order as the corners, so the picture turns and stretches with the quad.
    static constexpr std::array<SDL_FPoint, 4> kTexCoords{SDL_FPoint{0, 0}, SDL_FPoint{1, 0},
                                                          SDL_FPoint{1, 1}, SDL_FPoint{0, 1}};
    static constexpr std::array<int, 6> kIndices{0, 1, 2, 0, 2, 3};
    std::array<SDL_Vertex, 4> vertices{};
    for (size_t i = 0; i < 4; ++i) vertices[i] = {corners[i], color, kTexCoords[i]};
    SDL_RenderGeometry(renderer, texture, vertices.data(), 4, kIndices.data(), 6);
}

// A solid rectangle with rounded corners, its four corners given top-left first and clockwise
// on screen (it may be turned). The curves are smoothed by a ring one screen pixel wide whose
// outer edge is see-through, as a picture's filtered edge is.
void draw_rounded(SDL_Renderer* renderer, const std::array<SDL_FPoint, 4>& corners, float radius,
                  SDL_Color color) {
    const Vec2 origin{corners[0].x, corners[0].y};
    const Vec2 across = Vec2{corners[1].x, corners[1].y} - origin;
    const Vec2 down = Vec2{corners[3].x, corners[3].y} - origin;
    const float width = length(across), height = length(down);
    if (width <= 0 || height <= 0) return;
    const Vec2 u = across * (1 / width), v = down * (1 / height);
    const float r = std::clamp(radius, 0.5f, std::min(width, height) / 2);
    const int steps = std::clamp(static_cast<int>(std::ceil(r / 2)), 2, 24);
    // Corner centres in the rectangle's own frame, each with the angle its arc starts at
    // (x along the top edge, y down the left one).
    const std::array<std::array<float, 3>, 4> arcs{
        {{r, r, 180}, {width - r, r, 270}, {width - r, height - r, 0}, {r, height - r, 90}}};
    SDL_Color clear = color;
    clear.a = 0;
    std::vector<SDL_Vertex> vertices;
    const Vec2 middle = origin + u * (width / 2) + v * (height / 2);
    vertices.push_back({{middle.x, middle.y}, color, {0, 0}});
    for (const auto& arc : arcs)
        for (int i = 0; i <= steps; ++i) {
            const float angle =
                (arc[2] + 90.0f * static_cast<float>(i) / static_cast<float>(steps)) * 3.14159265f /
                180;
            const Vec2 out{std::cos(angle), std::sin(angle)};
            const Vec2 centre = origin + u * arc[0] + v * arc[1];
            const Vec2 inner = centre + (u * out.x + v * out.y) * (r - 0.5f);
            const Vec2 outer = centre + (u * out.x + v * out.y) * (r + 0.5f);
            vertices.push_back({{inner.x, inner.y}, color, {0, 0}});
            vertices.push_back({{outer.x, outer.y}, clear, {0, 0}});
        }
    // A fan from the middle over the inner edge, and the ring between inner and outer edge.
    const int around = static_cast<int>(vertices.size() - 1) / 2;
    std::vector<int> indices;
    for (int i = 0; i < around; ++i) {
        const int inner = 1 + 2 * i, outer = inner + 1;
        const int next_inner = 1 + 2 * ((i + 1) % around), next_outer = next_inner + 1;
        indices.insert(indices.end(), {0, inner, next_inner, inner, outer, next_outer, inner,
                                       next_outer, next_inner});
    }
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const AssetStore& assets, Journal& journal)
    : renderer_(renderer), assets_(assets), journal_(journal) {}

void SdlRenderer::forget_textures() {
    // This also drops the null entries of pictures that failed, so those files are tried again.
    // Fonts stay, since they belong to no renderer.
    images_.clear();
    texts_.clear();
}

long SdlRenderer::picture_bytes() const {
    long bytes = 0;
    for (const auto& [path, image] : images_) bytes += texture_bytes(image.texture.get());
    return bytes;
}

int SdlRenderer::texture_count() const {
    // Failed pictures sit in the map with a null texture and are not counted. Strings need no such
    // check, because text_texture stores one only after its texture was made.
    auto held = std::count_if(images_.begin(), images_.end(),
                              [](const auto& image) { return image.second.texture != nullptr; });
    return static_cast<int>(static_cast<size_t>(held) + texts_.size());
}

void SdlRenderer::render(const DrawList& list, int target_width, int target_height) {
    ++frame_;
    Letterbox box = Letterbox::fit(target_width, target_height);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    fill_canvas(list.background, box);
    // Items hanging off the canvas must not paint over the black bars.
    SDL_Rect clip = canvas_rect(box);
    SDL_RenderSetClipRect(renderer_, &clip);
    for (const DrawItem& item : list.items) {
        if (item.kind == DrawItem::Kind::Text)
            draw_text(item, box);
        else
            draw_quad(item, box);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    trim_text_cache();
    // A scene's pictures and texts are kept for as long as it is shown; once the next one is on
    // screen, those it did not draw go, and the ones it shares are not made again.
    if (list.scene != scene_) {
        scene_ = list.scene;
        release_what_was_not_drawn();
    }
}

void SdlRenderer::release_what_was_not_drawn() {
    std::erase_if(images_, [this](const auto& image) {
        return image.second.texture && image.second.last_used != frame_;
    });
    // Labels of the scene left go too: the cache is for a scene's changing texts, not a tour's.
    std::erase_if(texts_, [this](const auto& text) { return text.second.last_used != frame_; });
}

void SdlRenderer::fill_canvas(Color background, const Letterbox& box) {
    SDL_Color c = to_sdl(background);
    SDL_Rect rect = canvas_rect(box);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);  // the backdrop is never see-through
    SDL_RenderFillRect(renderer_, &rect);
}

void SdlRenderer::draw_quad(const DrawItem& item, const Letterbox& box) {
    std::array<SDL_FPoint, 4> corners{};
    for (size_t i = 0; i < 4; ++i) {
        Vec2 p = box.to_window(item.corners[i]);
        corners[i] = {p.x, p.y};
    }
    if (!item.image && item.corner_radius > 0) {
        draw_rounded(renderer_, corners, item.corner_radius * box.scale, to_sdl(item.color));
        return;
    }
    SDL_Texture* texture = nullptr;
    if (item.image) {
        float drawn_height = length(item.corners[3] - item.corners[0]) * box.scale;
        texture = image_texture(*item.image, drawn_height);
        if (!texture) return;  // already reported; a white block would look like a bug
    }
    draw_corners(renderer_, texture, corners, to_sdl(item.color));
}

void SdlRenderer::draw_text(const DrawItem& item, const Letterbox& box) {
    if (item.text.empty() || item.text_size <= 0) return;
    // Text is rasterised at its output size rather than stretched: size 48 at scale 2/3 opens the
    // font at 32 pixels. A tiny window still gets at least 1.
    int pixel_size = std::max(1, static_cast<int>(std::lround(item.text_size * box.scale)));
    const TextTexture* text = text_texture({item.text, item.font, pixel_size});
    if (!text) return;
    // For text, corner 0 holds the centre of the label, not its top-left.
    Vec2 center = box.to_window(item.corners[0]);
    float left = center.x - static_cast<float>(text->width) / 2;
    float top = center.y - static_cast<float>(text->height) / 2;
    float right = left + static_cast<float>(text->width);
    float bottom = top + static_cast<float>(text->height);
    draw_corners(renderer_, text->texture.get(),
                 {SDL_FPoint{left, top}, {right, top}, {right, bottom}, {left, bottom}},
                 to_sdl(item.color));
}

SDL_Texture* SdlRenderer::image_texture(const Image& image, float drawn_height) {
    auto it = images_.find(image.path());
    bool svg = is_svg(image.path());
    // A picture is uploaded at about the height it is drawn: an SVG rasterised at it, a PNG
    // shrunk to it. Drawn taller later, it is made again at the new height.
    const int tallest =
        svg ? svg_raster_limit(image.width_px(), image.height_px()) : image.height_px();
    if (it != images_.end()) {
        ImageTexture& cached = it->second;
        cached.last_used = frame_;
        if (!cached.texture || drawn_height <= static_cast<float>(cached.raster_height) ||
            cached.raster_height >= tallest)
            return cached.texture.get();
    }
    const int raster_height =
        svg ? svg_raster_height(drawn_height, image.width_px(), image.height_px())
            : png_raster_height(tallest, drawn_height);
    TexturePtr texture = load_image(image, raster_height);
    if (!texture && it != images_.end()) return it->second.texture.get();  // keep the old one
    ImageTexture& slot = images_[image.path()];
    slot = {std::move(texture), raster_height, frame_};
    return slot.texture.get();
}

TexturePtr SdlRenderer::load_image(const Image& image, int raster_height) {
    std::string file = assets_.full_path(image.path());
    SurfacePtr surface;
    if (is_svg(image.path())) {
        if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
            surface.reset(IMG_LoadSizedSVG_RW(
                rw, svg_raster_width(raster_height, image.width_px(), image.height_px()),
                raster_height));
            SDL_RWclose(rw);
        }
    } else {
        if (preloader_) surface = preloader_->take(file);
        if (!surface) surface.reset(IMG_Load(file.c_str()));
        surface = shrunk_to(std::move(surface), raster_height);
    }
    TexturePtr texture;
    if (surface) texture = upload(renderer_, surface.get());
    if (!texture) {
        journal_.log(LogLevel::Warning,
                     "could not load picture \"" + image.path() + "\": " + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return texture;
}

const Font* SdlRenderer::font(const std::string& path, int pixel_size) {
    auto key = std::make_pair(path, pixel_size);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    if (fonts_.size() >= kFontCacheLimit) fonts_.clear();
    std::string error;
    std::unique_ptr<Font> opened = font_library_.open(assets_.full_path(path), pixel_size, error);
    if (!opened) journal_.log(LogLevel::Warning, "could not open font \"" + path + "\": " + error);
    return fonts_.emplace(key, std::move(opened)).first->second.get();
}

const SdlRenderer::TextTexture* SdlRenderer::text_texture(const TextKey& key) {
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        const auto& [text, font_path, pixel_size] = key;
        const Font* face = font(font_path, pixel_size);
        if (!face) return nullptr;
        // Rendered white and tinted when drawn, so a colour fade reuses the same texture.
        SurfacePtr surface = face->render(text);
        if (!surface) return nullptr;
        TexturePtr texture(SDL_CreateTextureFromSurface(renderer_, surface.get()));
        if (!texture) return nullptr;
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        it = texts_.emplace(key, TextTexture{std::move(texture), surface->w, surface->h, 0}).first;
    }
    it->second.last_used = frame_;
    return &it->second;
}

void SdlRenderer::trim_text_cache() {
    // With 70 strings held, the six with the oldest stamps go. Strings drawn this frame carry the
    // highest stamp, so they are dropped only if this frame alone drew more than the limit.
    while (texts_.size() > kTextCacheLimit) {
        auto oldest = std::min_element(
            texts_.begin(), texts_.end(),
            [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
        texts_.erase(oldest);
    }
}

}  // namespace zibble::sdl
