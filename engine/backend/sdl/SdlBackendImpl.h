// The SDL backend's state, shared by its source files (window and renderer here, events in
// SdlInput.cpp). Only engine/backend/sdl/ includes this header.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/render/Renderer.h"

namespace tv {

struct SdlBackend::Impl {
    View* view = nullptr;  // not owned (the director owns it)
    bool headless = false;
    Uint32 initedSubsystems = 0;  // what create() started and the destructor stops
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // headless: the off-screen frame
    SDL_Renderer* sdlRenderer = nullptr;
    SDL_Texture* frameTexture = nullptr;  // windowed: each frame is drawn here, then shown
    int width = 0, height = 0;            // the frame in pixels
    unsigned int viewGeneration = 0;
    bool shortcuts = true;  // the software renderer's, kept over a new frame size
    WindowOptions options;
    SDL_Rect present{0, 0, 0, 0};  // where the frame sits in the window's drawable pixels
    int windowedW = 0, windowedH = 0;
    int savedW = 0, savedH = 0;  // the windowed size while fullscreen
    bool fullscreen = false;
    bool fitPending = false;  // the window's size changed since the frame was fitted
    Uint8 mouseButton = 0;    // the SDL button of the touch in progress; 0 when none

    // Windowed: fits the frame to the drawable and tells the view; true when it changed.
    bool fitFrame();
    void setIcon(const std::string& path);
    std::unique_ptr<SdlRenderDevice> device;
    std::unique_ptr<Renderer> renderer;

    bool createHeadlessTarget();
    bool createWindowTarget(const char* title);
    bool recreateFrameTexture();
    void destroyTargets();
};

}  // namespace tv
