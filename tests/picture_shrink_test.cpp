// Pictures shrunk to the height they are drawn at.
#include "platform/sdl/picture_shrink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zibble::sdl {
namespace {

using Pixel = std::array<int, 4>;  // red, green, blue, alpha

// Builds a 32-bit surface from rows laid end to end. The height is the pixel count divided by the
// width, so six pixels at width 3 make two rows. The width must not be zero, and an incomplete
// last row is dropped.
SurfacePtr picture(int width, const std::vector<Pixel>& pixels) {
    const int height = static_cast<int>(pixels.size()) / width;
    SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    // Rows are reached through the pitch, as SDL may pad a row beyond width * 4 bytes. RGBA32
    // keeps red, green, blue and alpha in that byte order on either endianness.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x * 4 + c] =
                    static_cast<Uint8>(pixels[static_cast<size_t>(y * width + x)][c]);
    return surface;
}

std::vector<Pixel> pixels_of(SDL_Surface* surface) {
    std::vector<Pixel> out;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            const Uint8* p =
                static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

TEST(PictureShrink, EachPixelIsTheMeanOfTheAreaItCoversWithColoursWeightedByAlpha) {
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear_black{0, 0, 0, 0};
    struct Case {
        const char* what;
        int width;
        std::vector<Pixel> in;
        int height;  // shrunk to
        int out_width;
        std::vector<Pixel> out;
    };
    // Three columns at half height would be 1.5 wide and are expected as 2, so an output pixel
    // covers 1.5 columns. The first takes one red column and half a blue one: red 255 * 1 / 1.5 =
    // 170, blue 255 * 0.5 / 1.5 = 85. When all is clear the alpha weights add up to zero and
    // cannot be divided by.
    const Case cases[] = {
        {"halved: four pixels into one", 2, {red, red, blue, blue}, 1, 1, {{128, 0, 128, 255}}},
        {"a clear pixel lends no colour, only its alpha",
         2,
         {red, clear_black, red, clear_black},
         1,
         1,
         {{255, 0, 0, 128}}},
        {"three columns into two: the middle one shared",
         3,
         {red, blue, blue, red, blue, blue},
         1,
         2,
         {{170, 0, 85, 255}, {0, 0, 255, 255}}},
        {"all clear stays clear",
         2,
         {clear_black, clear_black, clear_black, clear_black},
         1,
         1,
         {{0, 0, 0, 0}}},
        {"a quarter each way", 4, std::vector<Pixel>(16, blue), 1, 1, {blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfacePtr small = shrunk_to(picture(c.width, c.in), c.height);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->w, c.out_width);
        EXPECT_EQ(small->h, c.height);
        const std::vector<Pixel> got = pixels_of(small.get());
        ASSERT_EQ(got.size(), c.out.size());
        // One step of tolerance lets a mean such as 127.5 round either way.
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[i][k], c.out[i][k], 1) << "pixel " << i << " channel " << k;
    }
}

TEST(PictureShrink, APictureNoTallerThanWantedIsKeptAsItIs) {
    SurfacePtr surface = picture(2, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Noted before the move, since shrunk_to takes the surface over; equal addresses show that no
    // copy was handed back.
    SDL_Surface* same = surface.get();
    EXPECT_EQ(shrunk_to(std::move(surface), 1).get(), same);
    EXPECT_EQ(shrunk_to(picture(1, {{1, 2, 3, 4}}), 4)->h, 1);
}

TEST(PictureShrink, UploadedALittleTallerThanDrawnAndNeverEnlarged) {
    struct Case {
        int natural;
        float drawn;
        int height;
    };
    // The expected heights fit 1.25 times the drawn height: 187 gives 233.75, so 234; 450 gives
    // 562.5, held to the natural 512; 0 still gives 2.
    for (const Case& c : {Case{421, 187, 234}, Case{512, 450, 512}, Case{512, 512, 512},
                          Case{512, 40, 50}, Case{512, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.natural) + " drawn at " + std::to_string(c.drawn));
        EXPECT_EQ(png_raster_height(c.natural, c.drawn), c.height);
    }
}

}  // namespace
}  // namespace zibble::sdl
