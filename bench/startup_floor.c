/* The floor for start-up and idle figures: a window that clears and presents every frame. */
#include <SDL.h>
#include <stdio.h>
#include <time.h>

/* Opens a window and redraws one flat colour until a quit event arrives, with no other work. It
   prints the moment its first frame was presented. */
int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          1280, 720, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!window || !renderer) return 1;
    int first = 1;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) return 0;
        SDL_SetRenderDrawColor(renderer, 30, 30, 40, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        /* Wall-clock time can be compared with a start time taken outside the process. The flush
           matters because piped output is buffered and the loop keeps running. */
        if (first) {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            printf("first-frame %ld.%09ld\n", (long)now.tv_sec, now.tv_nsec);
            fflush(stdout);
            first = 0;
        }
        SDL_Delay(16);
    }
}
