// The device scenes on the web backend's WebGL device, in a page of their own: each frame is
// handed to the page (window.deviceScenes) for the browser test to compare with the desktop's.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>

#include "../../render/scenes/DeviceScenes.h"
#include "engine/backend/web/WebRenderDevice.h"
#include "engine/render/Image.h"

// Runs each scene on a fresh device over one shared WebGL context, reads its pixels back and
// copies them into a page object keyed by scene name. The copy is needed because the frame's
// memory is freed before the next scene. Every way out of main also sets a separate done value,
// "ok" or a failure text, so that value tells when the frames are complete.
EM_JS(void, tilvane_scene_frame,
      (const char* name, int width, int height, const uint8_t* rgba, int error, double edgeShare), {
          window.deviceScenes = window.deviceScenes || {};
          window.deviceScenes[UTF8ToString(name)] = {
              width : width,
              height : height,
              error : error,
              edgeShare : edgeShare,
              rgba : Array.from(HEAPU8.subarray(rgba, rgba + width * height * 4))
          };
      });

EM_JS(void, tilvane_scenes_done, (const char* failure),
      { window.deviceScenesDone = failure ? UTF8ToString(failure) : "ok"; });

int main() {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    // Keeps the drawn pixels in the canvas after the browser has composited it; by default they
    // are undefined from then on.
    attrs.preserveDrawingBuffer = EM_TRUE;
    attrs.majorVersion = 1;
    emscripten_set_canvas_element_size("#canvas", 128, 128);
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attrs);
    if (context <= 0) {
        tilvane_scenes_done("no WebGL context");
        return 0;
    }
    emscripten_webgl_make_context_current(context);
    for (const tvtest::DeviceScene& scene : tvtest::deviceScenes()) {
        // The frame is the canvas's lower left corner, as readFrame reads it.
        tv::Image frame;
        int error = 0;
        {
            // The inner braces destroy each device before the next is built on the same context,
            // while frame and error outlive it.
            tv::WebRenderDevice device(scene.width, scene.height, false);
            if (!device.isReady()) {
                tilvane_scenes_done("the device did not start");
                return 0;
            }
            device.beginFrame(scene.clear);
            scene.draw(device);
            device.endFrame();
            if (!device.readFrame(frame)) error = 1;
            // The result is 0 or 1. After a failed read takeError is not called, and the frame is
            // still handed over with error 1.
            error = error || device.takeError() != 0;
        }
        tilvane_scene_frame(scene.name.c_str(), frame.width, frame.height, frame.rgba.data(), error,
                            scene.edgeShare);
    }
    tilvane_scenes_done(nullptr);
    return 0;
}
