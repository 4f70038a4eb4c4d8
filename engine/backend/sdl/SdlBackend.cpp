// The SDL backend: window or off-screen surface, the renderer on it, screenshots.
#include "engine/backend/sdl/SdlBackend.h"

#include <cmath>

#include "engine/backend/sdl/SdlBackendImpl.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"

#if __has_include("engine/backend/sdl/SdlDialogs.h")
#include "engine/backend/sdl/SdlDialogs.h"
#define TILVANE_HAVE_SDL_DIALOGS 1
#endif

namespace tv {
namespace {
constexpr int kMaxFrameSide = 8192;

int frameSide(float v) {
    int n = static_cast<int>(std::lround(v));
    if (n < 1) n = 1;
    if (n > kMaxFrameSide) n = kMaxFrameSide;
    return n;
}
}  // namespace

bool SdlBackend::Impl::createHeadlessTarget() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        tv::log("SdlBackend: no off-screen surface of %d x %d: %s", width, height, SDL_GetError());
        return false;
    }
    sdlRenderer = SDL_CreateSoftwareRenderer(surface);
    if (!sdlRenderer) {
        tv::log("SdlBackend: no software renderer: %s", SDL_GetError());
        return false;
    }
    device = std::make_unique<SdlRenderDevice>(sdlRenderer, nullptr, width, height, false);
    device->setShortcuts(shortcuts);
    return true;
}

bool SdlBackend::Impl::recreateFrameTexture() {
    if (frameTexture) SDL_DestroyTexture(frameTexture);
    frameTexture = nullptr;
    if (SDL_RenderTargetSupported(sdlRenderer))
        frameTexture =
            SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!frameTexture)
        tv::log("SdlBackend: no frame texture (%s); screenshots read the window", SDL_GetError());
    if (device) device->setFrame(frameTexture, width, height);
    return frameTexture != nullptr;
}

bool SdlBackend::Impl::createWindowTarget(const char* title) {
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN);
    if (!window) {
        tv::log("SdlBackend: no window: %s", SDL_GetError());
        return false;
    }
    sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    bool accelerated = sdlRenderer != nullptr;
    if (!sdlRenderer) {
        tv::log("SdlBackend: no accelerated renderer (%s); drawing in software", SDL_GetError());
        sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer) {
        tv::log("SdlBackend: no renderer: %s", SDL_GetError());
        return false;
    }
    device = std::make_unique<SdlRenderDevice>(sdlRenderer, nullptr, width, height, accelerated);
    recreateFrameTexture();
    return true;
}

void SdlBackend::Impl::destroyTargets() {
    device.reset();  // textures forget their copies before the SDL renderer frees them
    if (frameTexture) SDL_DestroyTexture(frameTexture);
    frameTexture = nullptr;
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    sdlRenderer = nullptr;
    if (surface) SDL_FreeSurface(surface);
    surface = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
}

std::unique_ptr<SdlBackend> SdlBackend::create(View* view, bool headless) {
    if (!view) {
        tv::log("SdlBackend: no view");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->view = view;
    impl->headless = headless;
    impl->width = frameSide(view->getFrameSize().width);
    impl->height = frameSide(view->getFrameSize().height);
    impl->viewGeneration = view->getGeneration();
    // Headless runs need no video driver: events only, for whoever polls them.
    Uint32 wanted = headless ? SDL_INIT_EVENTS : SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    Uint32 missing = wanted & ~SDL_WasInit(wanted);
    if (missing && SDL_InitSubSystem(missing) != 0) {
        tv::log("SdlBackend: SDL does not start: %s", SDL_GetError());
        return nullptr;
    }
    impl->initedSubsystems = missing;
    bool ok = headless ? impl->createHeadlessTarget() : impl->createWindowTarget(view->getTitle().c_str());
    if (!ok) {
        impl->destroyTargets();
        if (impl->initedSubsystems) SDL_QuitSubSystem(impl->initedSubsystems);
        return nullptr;
    }
    impl->renderer = std::make_unique<Renderer>();
    impl->renderer->setDevice(impl->device.get());
    impl->renderer->setView(view);
#ifdef TILVANE_HAVE_SDL_DIALOGS
    if (!headless) SdlDialogs::install();  // message boxes and the clipboard need the window
#endif
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

SdlBackend::~SdlBackend() {
    if (Director* d = Director::peekInstance())
        if (d->getRenderer() == _impl->renderer.get()) d->setRenderer(nullptr);
#ifdef TILVANE_HAVE_SDL_DIALOGS
    if (!_impl->headless) SdlDialogs::uninstall();
#endif
    _impl->renderer.reset();
    _impl->destroyTargets();
    if (_impl->initedSubsystems) SDL_QuitSubSystem(_impl->initedSubsystems);
}

Renderer* SdlBackend::getRenderer() {
    return _impl->renderer.get();
}

bool SdlBackend::isHeadless() const {
    return _impl->headless;
}

void SdlBackend::syncWithView() {
    Impl& m = *_impl;
    if (Director* d = Director::peekInstance(); d && d->getView() && d->getView() != m.view) {
        m.view = d->getView();  // the director was given a new view: follow it
        m.renderer->setView(m.view);
        m.viewGeneration = m.view->getGeneration() - 1;
    }
    if (!m.view || m.view->getGeneration() == m.viewGeneration) return;
    m.viewGeneration = m.view->getGeneration();
    int w = frameSide(m.view->getFrameSize().width), h = frameSide(m.view->getFrameSize().height);
    if (w == m.width && h == m.height) return;  // only the design resolution changed
    m.width = w;
    m.height = h;
    if (m.headless) {
        // A software renderer is bound to its surface: start over; textures upload again on use
        // (render textures lose their content).
        m.destroyTargets();
        if (!m.createHeadlessTarget()) {
            tv::log("SdlBackend: frame of %d x %d not made; drawing stops", w, h);
            m.destroyTargets();
        }
        m.renderer->setDevice(m.device.get());
        return;
    }
    SDL_SetWindowSize(m.window, w, h);
    m.recreateFrameTexture();
}

bool SdlBackend::captureFrame(Image& out) {
    return _impl->renderer->readFrame(out);
}

void SdlBackend::setRenderShortcuts(bool on) {
    _impl->shortcuts = on;
    if (_impl->device) _impl->device->setShortcuts(on);
}

bool SdlBackend::saveScreenshot(const std::string& pngPath) {
    Image frame;
    if (!captureFrame(frame)) {
        tv::log("SdlBackend: no frame to save to %s", pngPath.c_str());
        return false;
    }
    return savePng(frame, pngPath);
}

}  // namespace tv
