// The floor of the start-up benchmark: a plain SDL program that makes the renderer the game's
// headless run makes (software, on an off-screen 720 x 1280 surface), draws and presents one
// frame, and ends at once, as the game's run does after its first frame.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

int main(int, char**) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "minimal_sdl_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "minimal_sdl_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    std::fflush(stdout);
    _exit(0);  // the game's run ends with abort: nothing torn down
}
