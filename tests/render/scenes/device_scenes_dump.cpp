// Draws the device scenes on the desktop's device (SDL's software renderer, as headless runs and
// the desktop's pictures are drawn) and writes each frame as <dir>/<scene>.png, for the browser
// test to compare its own device's frames with.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "DeviceScenes.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/render/Image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: device_scenes_dump DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int failed = 0;
    for (const tvtest::DeviceScene& scene : tvtest::deviceScenes()) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, scene.width, scene.height, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!renderer) {
            std::fprintf(stderr, "device_scenes_dump: no software renderer: %s\n", SDL_GetError());
            return 1;
        }
        tv::Image frame;
        {
            tv::SdlRenderDevice device(renderer, nullptr, scene.width, scene.height, false);
            device.beginFrame(scene.clear);
            scene.draw(device);
            device.endFrame();
            if (!device.readFrame(frame) || device.takeError() != 0) ++failed;
        }
        if (!frame.isValid() || !tv::savePng(frame, dir + "/" + scene.name + ".png")) ++failed;
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    return failed == 0 ? 0 : 1;
}
