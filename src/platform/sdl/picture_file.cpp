/*
 * Decodes a picture file through SDL_image, converts it to RGBA and copies the pixels into a plain
 * buffer that needs no SDL surface afterwards.
 */
#include "platform/sdl/picture_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/sdl/sdl_handles.h"

namespace zibble::sdl {

std::optional<Picture> read_picture(const std::string& path) {
    SurfacePtr loaded(IMG_Load(path.c_str()));
    if (!loaded) return std::nullopt;
    // RGBA32 is byte order R, G, B, A whatever the machine's endianness.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!converted || SDL_LockSurface(converted.get()) != 0) return std::nullopt;
    Picture picture{converted->w, converted->h, {}};
    size_t row_bytes = static_cast<size_t>(converted->w) * 4;
    picture.rgba.resize(row_bytes * static_cast<size_t>(converted->h));
    const auto* source = static_cast<const std::uint8_t*>(converted->pixels);
    // A surface's pitch may be larger than its row of pixels, so rows are copied one at a time and
    // the padding is left behind. Picture::pixel counts on that: at width 3, row 2 starts at byte
    // 24.
    for (int y = 0; y < converted->h; ++y)
        std::memcpy(picture.rgba.data() + row_bytes * static_cast<size_t>(y),
                    source + static_cast<size_t>(converted->pitch) * static_cast<size_t>(y),
                    row_bytes);
    SDL_UnlockSurface(converted.get());
    return picture;
}

}  // namespace zibble::sdl
