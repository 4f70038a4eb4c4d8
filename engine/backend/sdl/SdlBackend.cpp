// The SDL backend: window or off-screen surface, the renderer on it, screenshots.
#include "engine/backend/sdl/SdlBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/backend/sdl/SdlBackendImpl.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"

#if __has_include("engine/backend/sdl/SdlDialogs.h")
#include "engine/backend/sdl/SdlDialogs.h"
// Creates and owns the SDL window or off-screen surface, the SDL renderer on it, the render device
// and the engine's Renderer. The frame has its own size, apart from the window's: fitFrame scales
// the design resolution into the drawable, centres it and writes the result back to the view.
// Changes of the view are noticed by comparing its generation with the last one seen, which
// syncWithView does and which must therefore run regularly. Teardown goes from the Renderer
// through the device and SDL objects to the subsystems started here.
#define TILVANE_HAVE_SDL_DIALOGS 1
#endif

namespace tv {
namespace {
constexpr int kMaxFrameSide = 8192;

// Rounds to the nearest pixel and keeps the side within 1 to 8192, so 0.4 becomes 1 and 9000
// becomes 8192.
int frameSide(float v) {
    int n = static_cast<int>(std::lround(v));
    if (n < 1) n = 1;
    if (n > kMaxFrameSide) n = kMaxFrameSide;
    return n;
}
}  // namespace

// A failure may leave the surface behind; the callers clean up with destroyTargets, which accepts
// a half-made set.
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
    // The setting is handed over here because a headless resize makes a new device, which has not
    // been told of it.
    device->setShortcuts(shortcuts);
    return true;
}

// Replaces the texture the frame is drawn into, at the current width and height. A failure is not
// fatal: the device is told of the null texture too, so it does not keep a pointer to the
// destroyed one, and the callers carry on.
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
    // A size not given in the options falls back to the view's frame size, and the minimum size
    // then wins over either.
    int w = options.width > 0 ? options.width : width;
    int h = options.height > 0 ? options.height : height;
    w = std::clamp(w, std::max(1, options.minWidth), kMaxFrameSide);
    h = std::clamp(h, std::max(1, options.minHeight), kMaxFrameSide);
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) {
        tv::log("SdlBackend: no window: %s", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window, std::max(1, options.minWidth), std::max(1, options.minHeight));
    windowedW = w;
    windowedH = h;
    fullscreen = options.fullscreen;
    if (!options.iconPath.empty()) setIcon(options.iconPath);
    // Target textures are asked for because the frame is drawn into one. The software fallback
    // below does not insist on them; recreateFrameTexture checks for support itself.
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
    // The device has to exist by now, since fitFrame gives it the present rectangle and the frame
    // texture.
    fitFrame();
    if (!frameTexture) recreateFrameTexture();
    return true;
}

void SdlBackend::Impl::setIcon(const std::string& path) {
    Image icon;
    if (!decodeImageFile(path, icon)) return;  // logged; the window keeps the desktop's default
    // The surface borrows the pixels of icon at 4 bytes each, so icon must outlive it. SDL copies
    // them for the window, which is why the surface can be freed straight after.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                        icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        tv::log("SdlBackend: no icon from %s: %s", path.c_str(), SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
}

// The drawable may have more pixels than the window has points (a high-DPI display): the frame
// is made at the drawable's size so text and cells are drawn at the pixels they are shown at.
bool SdlBackend::Impl::fitFrame() {
    fitPending = false;
    if (!window || !sdlRenderer || !view) return false;
    int dw = 0, dh = 0;
    if (SDL_GetRendererOutputSize(sdlRenderer, &dw, &dh) != 0 || dw <= 0 || dh <= 0)
        SDL_GetWindowSize(window, &dw, &dh);
    dw = std::max(dw, 1);
    dh = std::max(dh, 1);
    // The smaller ratio fits the whole design into the drawable and leaves bars on the other axis.
    // A 960 x 640 design in a 1920 x 1080 drawable has ratios 2 and 1.6875, so the frame is 1620 x
    // 1080 and starts at x = (1920 - 1620) / 2 = 150.
    const Size design = view->getDesignResolutionSize();
    const double scale =
        std::min(dw / static_cast<double>(design.width), dh / static_cast<double>(design.height));
    const int fw =
        std::clamp(static_cast<int>(std::lround(design.width * scale)), 1, std::min(dw, kMaxFrameSide));
    const int fh =
        std::clamp(static_cast<int>(std::lround(design.height * scale)), 1, std::min(dh, kMaxFrameSide));
    present = SDL_Rect{(dw - fw) / 2, (dh - fh) / 2, fw, fh};
    if (device) device->setPresentRect(present);
    const bool changed = fw != width || fh != height;
    width = fw;
    height = fh;
    if (view->getFrameSize() != Size(static_cast<float>(fw), static_cast<float>(fh)))
        view->setFrameSize(static_cast<float>(fw), static_cast<float>(fh));
    // Read after setFrameSize, so that a new generation caused by that very call is not taken by
    // syncWithView for a request from the game.
    viewGeneration = view->getGeneration();
    if (changed || !frameTexture) recreateFrameTexture();
    return changed;
}

// Frees things before what they draw on: device, texture, SDL renderer, then surface and window.
// Each pointer is nulled, so a second call does nothing and a partly built set is fine.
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

namespace {
// A null name, which SDL gives when no video driver is running, does not count as off-screen.
bool offscreenDriver(const char* name) {
    return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0);
}

// What SDL looked for a display with: the forced driver, else every driver it was built with
// that shows a window.
std::string triedDrivers() {
    const char* forced = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (forced && *forced) return std::string("SDL_VIDEODRIVER=") + forced;
    std::string out;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* n = SDL_GetVideoDriver(i);
        if (!n || offscreenDriver(n)) continue;
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out.empty() ? "no video driver" : out;
}

std::string offscreenOnly() {
    const char* forced = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (forced && *forced)
        return std::string("no display (SDL_VIDEODRIVER=") + forced + " draws off screen only)";
    return "no display (tried " + triedDrivers() + "; only an off-screen driver started)";
}
}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::create(View* view, bool headless) {
    return create(view, headless, WindowOptions());
}

// Tells whether a window could be shown, and leaves SDL as it was: video is stopped again only if
// it was started here. The message is written only when the answer is false.
bool SdlBackend::probeDisplay(std::string& message) {
    const bool wasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!wasUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        message = "no display (tried " + triedDrivers() + ": " + SDL_GetError() + ")";
        return false;
    }
    const bool shows = !offscreenDriver(SDL_GetCurrentVideoDriver());
    if (!shows) message = offscreenOnly();
    if (!wasUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shows;
}

std::unique_ptr<SdlBackend> SdlBackend::create(View* view, bool headless, const WindowOptions& window,
                                               Failure* failure, std::string* message) {
    // Both out parameters are optional; the null result alone tells the caller that creation
    // failed.
    auto fail = [&](Failure f, const std::string& text) -> std::unique_ptr<SdlBackend> {
        if (failure) *failure = f;
        if (message) *message = text;
        return nullptr;
    };
    if (failure) *failure = Failure::None;
    if (!view) {
        tv::log("SdlBackend: no view");
        return fail(Failure::Other, "no view");
    }
    auto impl = std::make_unique<Impl>();
    impl->view = view;
    impl->headless = headless;
    impl->options = window;
    impl->width = frameSide(view->getFrameSize().width);
    impl->height = frameSide(view->getFrameSize().height);
    impl->viewGeneration = view->getGeneration();
    // Headless runs need no video driver: events only, for whoever polls them.
    Uint32 wanted = headless ? SDL_INIT_EVENTS : SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    // Only subsystems not yet running are started and remembered, so teardown leaves alone what
    // others started. With events already up, a windowed run starts just video.
    Uint32 missing = wanted & ~SDL_WasInit(wanted);
    if (missing && SDL_InitSubSystem(missing) != 0) {
        // Copied at once, because the SDL calls made while building the message could replace the
        // error text.
        std::string why = SDL_GetError();
        tv::log("SdlBackend: SDL does not start: %s", why.c_str());
        if (!headless && (missing & SDL_INIT_VIDEO))
            return fail(Failure::NoDisplay, "no display (tried " + triedDrivers() + ": " + why + ")");
        return fail(Failure::Other, "SDL does not start: " + why);
    }
    impl->initedSubsystems = missing;
    // SDL can start with a driver that draws off screen only, and a window there would be seen by
    // nobody; this counts as no display unless the options accept it.
    if (!headless && !window.acceptOffscreenDriver && offscreenDriver(SDL_GetCurrentVideoDriver())) {
        std::string text = offscreenOnly();
        if (impl->initedSubsystems) SDL_QuitSubSystem(impl->initedSubsystems);
        return fail(Failure::NoDisplay, text);
    }
    bool ok = headless ? impl->createHeadlessTarget() : impl->createWindowTarget(view->getTitle().c_str());
    if (!ok) {
        impl->destroyTargets();
        if (impl->initedSubsystems) SDL_QuitSubSystem(impl->initedSubsystems);
        return fail(Failure::Other, headless ? "no off-screen renderer" : "no window renderer");
    }
    impl->renderer = std::make_unique<Renderer>();
    // The Renderer gets a plain pointer while impl owns the device, so setDevice must be called
    // again whenever the device is replaced.
    impl->renderer->setDevice(impl->device.get());
    impl->renderer->setView(view);
#ifdef TILVANE_HAVE_SDL_DIALOGS
    if (!headless) SdlDialogs::install();  // message boxes and the clipboard need the window
#endif
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

SdlBackend::~SdlBackend() {
    // The director must let go of the Renderer before it is freed, but only if it still uses this
    // one and not another backend's.
    if (Director* d = Director::peekInstance())
        if (d->getRenderer() == _impl->renderer.get()) d->setRenderer(nullptr);
#ifdef TILVANE_HAVE_SDL_DIALOGS
    if (!_impl->headless) SdlDialogs::uninstall();
#endif
    // The Renderer goes before destroyTargets because it points at the device freed there.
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

// Brings window, frame and device in line with the view. With a window, a changed generation may
// resize the window and then refits the frame to it; without one, the surface is remade at exactly
// the size the view asks for.
void SdlBackend::syncWithView() {
    Impl& m = *_impl;
    if (Director* d = Director::peekInstance(); d && d->getView() && d->getView() != m.view) {
        m.view = d->getView();  // the director was given a new view: follow it
        m.renderer->setView(m.view);
        // One less than the current generation makes the comparisons below see a change, so the
        // new view is fitted even if it was never altered.
        m.viewGeneration = m.view->getGeneration() - 1;
    }
    if (!m.view) return;
    if (!m.headless) {
        if (m.view->getGeneration() != m.viewGeneration) {
            const Size asked = m.view->getFrameSize();
            const bool frameAsked = asked != Size(static_cast<float>(m.width), static_cast<float>(m.height));
            // The game asks for a frame size as a window size; a fullscreen window, or one whose
            // size the command line set, keeps its size and the frame is fitted to it again.
            if (frameAsked && m.options.followFrameRequests && !m.fullscreen)
                resizeWindow(frameSide(asked.width), frameSide(asked.height));
            // Set even when the window keeps its size, since a new design resolution alone also
            // changes the fit.
            m.fitPending = true;
        }
        if (m.fitPending) m.fitFrame();
        return;
    }
    if (m.view->getGeneration() == m.viewGeneration) return;
    m.viewGeneration = m.view->getGeneration();
    int w = frameSide(m.view->getFrameSize().width), h = frameSide(m.view->getFrameSize().height);
    if (w == m.width && h == m.height) return;  // only the design resolution changed
    m.width = w;
    m.height = h;
    // A software renderer is bound to its surface: start over; textures upload again on use
    // (render textures lose their content).
    m.destroyTargets();
    if (!m.createHeadlessTarget()) {
        tv::log("SdlBackend: frame of %d x %d not made; drawing stops", w, h);
        m.destroyTargets();
    }
    // Needed after success and failure alike, as the old device is gone; after a failure this
    // passes null.
    m.renderer->setDevice(m.device.get());
}

SdlBackend::WindowState SdlBackend::getWindowState() const {
    return WindowState{_impl->windowedW, _impl->windowedH, _impl->fullscreen};
}

void SdlBackend::setFullscreen(bool on) {
    Impl& m = *_impl;
    if (!m.window || on == m.fullscreen) return;
    if (SDL_SetWindowFullscreen(m.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        tv::log("SdlBackend: fullscreen %s refused: %s", on ? "on" : "off", SDL_GetError());
        return;
    }
    m.fullscreen = on;
    tv::log("SdlBackend: fullscreen %s", on ? "on" : "off");
    // The windowed size is saved on the way in, so that leaving fullscreen can restore it.
    if (on) {
        m.savedW = m.windowedW;
        m.savedH = m.windowedH;
    } else if (m.savedW > 0 && m.savedH > 0) {
        // Without a window manager nothing else gives the window its size back.
        SDL_SetWindowSize(m.window, m.savedW, m.savedH);
        m.windowedW = m.savedW;
        m.windowedH = m.savedH;
    }
    // The drawable may have changed size with the mode, so the frame is fitted now instead of at
    // the next syncWithView.
    m.fitFrame();
}

// Clamps to the same limits as window creation. The frame is not refitted here but marked for
// syncWithView, and a fullscreen window ignores the request.
void SdlBackend::resizeWindow(int width, int height) {
    Impl& m = *_impl;
    if (!m.window) return;
    width = std::clamp(width, std::max(1, m.options.minWidth), kMaxFrameSide);
    height = std::clamp(height, std::max(1, m.options.minHeight), kMaxFrameSide);
    if (m.fullscreen) return;
    SDL_SetWindowSize(m.window, width, height);
    m.fitPending = true;
}

// Turns window points into frame pixels: scale by drawable over window size, then subtract the
// bars. With an 800-point window, a 1600-pixel drawable and a bar of 100, x = 200 becomes 200 * 2
// - 100 = 300. Points on the bars come out negative or beyond the frame, so callers must expect
// both. Without a window the point is returned unchanged.
Vec2 SdlBackend::windowToFrame(float x, float y) const {
    const Impl& m = *_impl;
    if (!m.window || m.present.w <= 0 || m.present.h <= 0) return Vec2(x, y);
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m.window, &ww, &wh);
    if (SDL_GetRendererOutputSize(m.sdlRenderer, &dw, &dh) != 0 || dw <= 0 || dh <= 0) {
        dw = ww;
        dh = wh;
    }
    const float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    return Vec2(x * sx - static_cast<float>(m.present.x), y * sy - static_cast<float>(m.present.y));
}

bool SdlBackend::captureFrame(Image& out) {
    return _impl->renderer->readFrame(out);
}

void SdlBackend::setRenderShortcuts(bool on) {
    // Kept here as well as in the device, so that createHeadlessTarget can pass it to the next
    // device.
    _impl->shortcuts = on;
    if (_impl->device) _impl->device->setShortcuts(on);
}

void SdlBackend::setSmoothScaling(bool on) {
    if (_impl->device) _impl->device->setSmoothScaling(on);
}

bool SdlBackend::saveScreenshot(const std::string& pngPath) {
    Image frame;
    // Without a frame, savePng is not reached and nothing is written to the path.
    if (!captureFrame(frame)) {
        tv::log("SdlBackend: no frame to save to %s", pngPath.c_str());
        return false;
    }
    return savePng(frame, pngPath);
}

}  // namespace tv
