// The picture preloader, with decoding threads and with none (a platform without threads).
#include "platform/sdl/picture_preloader.h"

#include <SDL.h>
#include <SDL_audio.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zibble::sdl {
namespace {

namespace fs = std::filesystem;

/// The colour of a picture's top left pixel.
SDL_Color corner_colour(SDL_Surface* picture) {
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba || SDL_LockSurface(rgba.get()) != 0) return {0, 0, 0, 0};
    const auto* bytes = static_cast<const Uint8*>(rgba->pixels);
    SDL_Color colour{bytes[0], bytes[1], bytes[2], bytes[3]};
    SDL_UnlockSurface(rgba.get());
    return colour;
}

/// A scratch folder for PNGs the test writes, with SDL_image ready to read them.
class PicturePreloaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0) << IMG_GetError();
        folder_ = fs::temp_directory_path() /
                  ("zibble_preload_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        IMG_Quit();
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    /// Writes a picture of one colour, `width` by `height`, with an alpha channel or opaque.
    std::string write_png(const std::string& name, int width, int height, Uint8 red, bool alpha) {
        SurfacePtr surface(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, alpha ? 32 : 24,
                                           alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24));
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        if (!surface) return path(name);
        SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, red, 20, 30, 200));
        EXPECT_EQ(IMG_SavePNG(surface.get(), path(name).c_str()), 0) << IMG_GetError();
        return path(name);
    }

    /// Writes a palette picture: `indices` row by row (`width` a row) into `colours`, whose
    /// alphas become the file's transparency chunk.
    std::string write_palette_png(const std::string& name, int width,
                                  const std::vector<Uint8>& indices,
                                  const std::vector<SDL_Color>& colours) {
        const int height = static_cast<int>(indices.size()) / width;
        SurfacePtr surface(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8));
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        if (!surface) return path(name);
        SDL_SetPaletteColors(surface->format->palette, colours.data(), 0,
                             static_cast<int>(colours.size()));
        auto* rows = static_cast<Uint8*>(surface->pixels);
        for (size_t i = 0; i < indices.size(); ++i) {
            const int y = static_cast<int>(i) / width, x = static_cast<int>(i) % width;
            rows[static_cast<ptrdiff_t>(y) * surface->pitch + x] = indices[i];
        }
        EXPECT_EQ(IMG_SavePNG(surface.get(), path(name).c_str()), 0) << IMG_GetError();
        return path(name);
    }

    fs::path folder_;
};

/// The colour of the pixel at `x`, `y`.
SDL_Color colour_at(SDL_Surface* picture, int x, int y) {
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba || SDL_LockSurface(rgba.get()) != 0) return {0, 0, 0, 0};
    const auto* bytes = static_cast<const Uint8*>(rgba->pixels) +
                        static_cast<ptrdiff_t>(y) * rgba->pitch + static_cast<ptrdiff_t>(x) * 4;
    SDL_Color colour{bytes[0], bytes[1], bytes[2], bytes[3]};
    SDL_UnlockSurface(rgba.get());
    return colour;
}

// Palette PNGs (colour type 3, with or without a transparency chunk) come out of the preloader
// with their colours and clear pixels, already in a 32-bit format: an 8-bit indexed picture
// would have to be widened on the main thread when it is uploaded.
TEST_F(PicturePreloaderTest, PalettePicturesComeOutWideWithTheirColoursAndClearPixels) {
    struct Case {
        const char* what;
        std::vector<SDL_Color> colours;  // index 0 is the first pixel, index 1 every other
        Uint8 first_alpha;               // the first pixel's alpha as decoded
    };
    const std::vector<Case> cases{
        {"opaque colours", {{200, 10, 20, 255}, {30, 140, 250, 255}}, 255},
        {"one wholly clear colour", {{200, 10, 20, 0}, {30, 140, 250, 255}}, 0},
        {"a see-through colour", {{200, 10, 20, 128}, {30, 140, 250, 255}}, 128},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write_palette_png("palette" + std::to_string(n++) + ".png", 3,
                                                   {0, 1, 1, 1, 1, 1}, c.colours);
        for (int threads : {0, 2}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            PicturePreloader preloader({file}, threads);
            SurfacePtr picture = preloader.take(file);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->w, 3);
            EXPECT_EQ(picture->h, 2);
            EXPECT_FALSE(SDL_ISPIXELFORMAT_INDEXED(picture->format->format))
                << SDL_GetPixelFormatName(picture->format->format);
            EXPECT_EQ(picture->format->BitsPerPixel, 32);
            const SDL_Color first = colour_at(picture.get(), 0, 0);
            EXPECT_EQ(first.a, c.first_alpha);
            if (c.first_alpha != 0) {
                EXPECT_EQ(first.r, 200);
                EXPECT_EQ(first.b, 20);
            }
            const SDL_Color other = colour_at(picture.get(), 2, 1);
            EXPECT_EQ(other.r, 30);
            EXPECT_EQ(other.g, 140);
            EXPECT_EQ(other.b, 250);
            EXPECT_EQ(other.a, 255);
        }
    }
}

// A page without threads decodes the first pictures one at a time between its frames: what
// decode_next read is what take hands out later, and it says when none is left.
TEST_F(PicturePreloaderTest, DecodeNextReadsOnePictureAheadOfItsTake) {
    const std::string first = write_png("first.png", 6, 1, 40, true);
    const std::string second = write_png("second.png", 7, 1, 50, true);
    PicturePreloader preloader({first, second}, 0);
    ASSERT_TRUE(preloader.decode_next());
    // The first file was read at decode_next: a new one in its place is not what is taken.
    write_png("first.png", 9, 1, 60, true);
    SurfacePtr picture = preloader.take(first);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 6);
    EXPECT_EQ(corner_colour(picture.get()).r, 40);

    ASSERT_TRUE(preloader.decode_next());
    EXPECT_FALSE(preloader.decode_next()) << "two pictures, decoded twice over";
    write_png("second.png", 9, 1, 60, true);
    picture = preloader.take(second);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 7);
    EXPECT_EQ(preloader.take(second), nullptr) << "taken twice";
}

TEST_F(PicturePreloaderTest, HandsOutEachPictureOnceDecodedWithOrWithoutThreads) {
    const std::string opaque = write_png("opaque.png", 3, 2, 200, false);
    const std::string see_through = write_png("see-through.png", 5, 4, 90, true);
    const std::string kept = write_png("kept.png", 2, 2, 10, true);
    const std::string broken = path("broken.png");
    std::ofstream(broken) << "not a picture";
    const std::string missing = path("missing.png");

    for (int threads : {0, 1, 2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // `kept` is never taken: the preloader frees it.
        PicturePreloader preloader({opaque, see_through, broken, missing, kept}, threads);

        SurfacePtr seen = preloader.take(see_through);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->w, 5);
        EXPECT_EQ(seen->h, 4);
        SDL_Color colour = corner_colour(seen.get());
        EXPECT_EQ(colour.r, 90);
        EXPECT_EQ(colour.a, 200);

        SurfacePtr solid = preloader.take(opaque);
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(solid->w, 3);
        EXPECT_EQ(solid->h, 2);
        EXPECT_EQ(corner_colour(solid.get()).r, 200);
        // Widened already, so the renderer has nothing to convert on the main thread.
        EXPECT_EQ(solid->format->format, SDL_PIXELFORMAT_RGB888);

        EXPECT_EQ(preloader.take(opaque), nullptr) << "taken twice";
        EXPECT_EQ(preloader.take(path("never asked for.png")), nullptr);
        EXPECT_EQ(preloader.take(broken), nullptr);
        EXPECT_EQ(preloader.take(missing), nullptr);
    }
}

TEST_F(PicturePreloaderTest, WithoutThreadsEachPictureIsReadWhenItIsTaken) {
    const std::string first = path("first.png");
    const std::string second = path("second.png");
    PicturePreloader preloader({first, second}, 0);
    // Neither file is there yet: what the preloader hands out was read at the take.
    write_png("first.png", 6, 1, 40, true);
    SurfacePtr picture = preloader.take(first);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 6);

    write_png("second.png", 7, 1, 50, true);
    picture = preloader.take(second);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 7);
    EXPECT_EQ(corner_colour(picture.get()).r, 50);
}

/// The first `count` of the game's own pictures.
std::vector<std::string> shipped_pictures(size_t count) {
    std::vector<std::string> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(ZIBBLE_ASSET_DIR "/sprites"))
        if (entry.path().extension() == ".png") pictures.push_back(entry.path().string());
    std::sort(pictures.begin(), pictures.end());
    pictures.resize(std::min(pictures.size(), count));
    return pictures;
}

// SDL finds out what the processor can do the first time anyone asks, without a lock: a thread
// asking while another finds out can leave it sure of no SIMD at all, and then no sound converts
// for the mixer. Each try is a fresh process, where no one has asked yet, and the main thread
// asks a little later each time.
TEST_F(PicturePreloaderTest, SoundsStillConvertAfterPicturesDecodeOnThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> pictures = shipped_pictures(24);
    ASSERT_EQ(pictures.size(), 24u);
    for (int attempt = 0; attempt < 40; ++attempt) {
        EXPECT_EXIT(
            {
                {
                    PicturePreloader preloader(pictures, 8);
                    // The main thread goes on with SDL meanwhile, as the window does.
                    std::this_thread::sleep_for(std::chrono::microseconds(10 * attempt));
                    SurfacePtr own(
                        SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32));
                }
                SDL_AudioCVT cvt;
                bool converts =
                    SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, 22050, AUDIO_S16SYS, 2, 44100) >= 0;
                std::_Exit(converts ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "attempt " << attempt << ": a 22 kHz mono sound does not convert to 44.1 kHz stereo";
    }
}

}  // namespace
}  // namespace zibble::sdl
