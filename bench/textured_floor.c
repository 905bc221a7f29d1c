/* A floor to measure the game against: a bare window that draws one texture every frame.
 * Built with -DGAME_LIBRARIES it is the floor of the memory soak instead: the window as the game
 * opens it, with the libraries the game links started as the game starts them (pictures, text,
 * the sound decoder, and a plain SDL sound device opened at the game's format, 44.1 kHz mono,
 * whose callback mixes nothing), but no game: no scenes, fonts or sounds. */
#include <SDL.h>
#ifdef GAME_LIBRARIES
#include <SDL_image.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <string.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#define WINDOW_PLACE SDL_WINDOWPOS_CENTERED
#define WINDOW_FLAGS (SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI)
#else
#define WINDOW_PLACE SDL_WINDOWPOS_UNDEFINED
#define WINDOW_FLAGS SDL_WINDOW_RESIZABLE
#endif

#ifdef GAME_LIBRARIES
static void silence(void* unused, Uint8* stream, int bytes) {
    (void)unused;
    memset(stream, 0, (size_t)bytes);
}
/* Referred to, so that the decoder is loaded as the game loads it, though nothing is decoded. */
int (*volatile decoder)(const char*, OggVorbis_File*) = ov_fopen;
#endif

static int start_game_libraries(void) {
#ifdef GAME_LIBRARIES
    IMG_Init(IMG_INIT_PNG);
    FT_Library fonts;
    if (FT_Init_FreeType(&fonts) != 0) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    SDL_AudioSpec want = {0};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = silence;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0);
    if (device == 0) return 1;
    SDL_PauseAudioDevice(device, 0);
#endif
    return 0;
}

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("floor", WINDOW_PLACE, WINDOW_PLACE, 1280, 720, WINDOW_FLAGS);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!window || !renderer || start_game_libraries() != 0) return 1;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return 1;
    Uint32* pixels = surface->pixels;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pixels[y * 256 + x] = SDL_MapRGBA(surface->format, x, y, 160, 255);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (!texture) return 1;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) return 0;
        SDL_SetRenderDrawColor(renderer, 30, 30, 40, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, NULL, NULL);
        SDL_RenderPresent(renderer);
        SDL_Delay(16);
    }
}
