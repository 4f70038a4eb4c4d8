// WebRenderDevice: one shader for every primitive (an untextured draw samples a white texel), the
// draws gathered into batches that share a texture and a blend mode. The blend equations are the
// SDL device's, with straight (not premultiplied) alpha: Normal puts src * a + dst * (1 - a) in
// colour and a + dst_a * (1 - a) in alpha; Additive adds src * a to the colour and keeps alpha.
// Axis-aligned quads land on whole pixels as the SDL device's copies and fills do.
#include "engine/backend/web/WebRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace tv {
namespace {
constexpr float kEps = 1e-3f;
// A batch this long is drawn and a new one started (WebGL's indices would allow more, but a
// frame's vertices are few).
constexpr size_t kMaxBatchVertices = 6 * 4096;

const char* const kVertexShader = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aColor;
uniform vec2 uTarget;
uniform float uFlipY;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uTarget.x * 2.0 - 1.0, (aPos.y / uTarget.y * 2.0 - 1.0) * uFlipY, 0.0, 1.0);
}
)";

// Texel coordinates need high precision where the GPU has it: a phone's mediump carries ten bits,
// which misses by a texel in a sheet wider than 1024 and shows the neighbouring frame's edge.
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    gl_FragColor = texture2D(uTexture, vUv) * vColor;
}
)";

int snap(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}
bool near(float a, float b) {
    return std::fabs(a - b) < kEps;
}

GLuint compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[512] = {0};
        glGetShaderInfoLog(s, sizeof text - 1, nullptr, text);
        tv::log("Render: shader does not compile: %s", text);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Where the quad's sides are axis-aligned (in either corner order), its corners moved to whole
// pixels; false when it is turned or sheared.
bool snapAxisAligned(const DeviceVertex in[4], DeviceVertex out[4]) {
    for (int i = 0; i < 4; ++i) {
        const Vec2& a = in[i].pos;
        const Vec2& b = in[(i + 1) % 4].pos;
        if (near(a.x, b.x) == near(a.y, b.y)) return false;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = in[i];
        out[i].pos = Vec2(static_cast<float>(snap(in[i].pos.x)), static_cast<float>(snap(in[i].pos.y)));
    }
    return true;
}
}  // namespace

WebRenderDevice::WebRenderDevice(int width, int height, bool smoothScaling)
    : _width(width), _height(height), _smooth(smoothScaling) {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs && fs) {
        _program = glCreateProgram();
        glAttachShader(_program, vs);
        glAttachShader(_program, fs);
        glBindAttribLocation(_program, 0, "aPos");
        glBindAttribLocation(_program, 1, "aUv");
        glBindAttribLocation(_program, 2, "aColor");
        glLinkProgram(_program);
        GLint ok = 0;
        glGetProgramiv(_program, GL_LINK_STATUS, &ok);
        if (!ok) {
            tv::log("Render: shader program does not link");
            glDeleteProgram(_program);
            _program = 0;
        }
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!_program) return;
    glUseProgram(_program);
    _uTarget = glGetUniformLocation(_program, "uTarget");
    _uFlipY = glGetUniformLocation(_program, "uFlipY");
    _uTexture = glGetUniformLocation(_program, "uTexture");
    glUniform1i(_uTexture, 0);
    glGenBuffers(1, &_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    bindTarget();
    checkGl("setting up the device");
}

WebRenderDevice::~WebRenderDevice() {
    // The engine's textures forget their copies; their storage goes with the device (on a lost
    // context the names are stale, and deleting them does nothing).
    dropAllTextures();
    for (DeviceTexture* t : _owned) {
        if (t->framebuffer) glDeleteFramebuffers(1, &t->framebuffer);
        if (t->texture) glDeleteTextures(1, &t->texture);
        delete t;
    }
    _owned.clear();
    if (_white) glDeleteTextures(1, &_white);
    if (_buffer) glDeleteBuffers(1, &_buffer);
    if (_program) glDeleteProgram(_program);
}

void WebRenderDevice::setFrameSize(int width, int height) {
    flush();
    _width = width;
    _height = height;
    _targets.clear();
    _clipOn = _clipEmpty = false;
    bindTarget();
}

void WebRenderDevice::fail(const char* what) {
    tv::log("Render: %s failed", what);
    if (!_error) _error = kRenderDeviceError;
}

// glGetError waits for the GPU in a browser: asked once a frame, and where a failure matters.
void WebRenderDevice::checkGl(const char* what) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) return;
    tv::log("Render: GL error 0x%04x while %s", static_cast<unsigned>(e), what);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!_error) _error = kRenderDeviceError;
}

int WebRenderDevice::takeError() {
    int e = _error;
    _error = 0;
    return e;
}

void WebRenderDevice::bindTarget() {
    if (!_program) return;
    const bool frame = _targets.empty();
    glBindFramebuffer(GL_FRAMEBUFFER, frame ? 0 : _targets.back()->framebuffer);
    glViewport(0, 0, targetWidth(), targetHeight());
    // The frame's rows run from the top of the canvas; a target's texture has its first row at
    // the bottom of GL's picture, which is where its pixel row 0 must go to be sampled from the top.
    glUniform2f(_uTarget, static_cast<float>(std::max(1, targetWidth())),
                static_cast<float>(std::max(1, targetHeight())));
    glUniform1f(_uFlipY, frame ? -1.0f : 1.0f);
    glDisable(GL_SCISSOR_TEST);
}

void WebRenderDevice::applyClip() {
    if (!_clipOn) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    const int y = _targets.empty() ? targetHeight() - (_clip.y + _clip.h) : _clip.y;
    glScissor(_clip.x, y, _clip.w, _clip.h);
}

void WebRenderDevice::flush() {
    if (_batch.empty() || !_program) {
        _batch.clear();
        return;
    }
    if (!_blendSet || _blendState != _batchBlend) {
        if (_batchBlend == BlendMode::Additive)
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        _blendSet = true;
        _blendState = _batchBlend;
    }
    glBindTexture(GL_TEXTURE_2D, _batchTexture ? _batchTexture : _white);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_batch.size() * sizeof(Vertex)), _batch.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_batch.size()));
    _batch.clear();
}

void WebRenderDevice::setBatch(GLuint texture, BlendMode blend) {
    if (!_batch.empty() &&
        (texture != _batchTexture || blend != _batchBlend || _batch.size() >= kMaxBatchVertices))
        flush();
    _batchTexture = texture;
    _batchBlend = blend;
}

void WebRenderDevice::addFan(const DeviceVertex* p, int count, float texW, float texH, const Color4B& c) {
    const float iw = texW > 0 ? 1.0f / texW : 0.0f, ih = texH > 0 ? 1.0f / texH : 0.0f;
    auto vertex = [&](const DeviceVertex& d) {
        return Vertex{d.pos.x, d.pos.y, d.texel.x * iw, d.texel.y * ih, c.r, c.g, c.b, c.a};
    };
    for (int i = 1; i + 1 < count; ++i) {
        _batch.push_back(vertex(p[0]));
        _batch.push_back(vertex(p[i]));
        _batch.push_back(vertex(p[i + 1]));
    }
}

void WebRenderDevice::beginFrame(const Color4B& c) {
    _batch.clear();
    _targets.clear();
    _clipOn = _clipEmpty = false;
    bindTarget();
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void WebRenderDevice::endFrame() {
    flush();
    // The browser shows the drawing buffer when the frame's callback returns.
    checkGl("drawing the frame");
}

bool WebRenderDevice::pushTarget(Texture2D* target) {
    auto* t = static_cast<DeviceTexture*>(target ? target->getDeviceHandle(this) : nullptr);
    if (!t || !t->framebuffer) {
        fail("creating a render target");
        return false;
    }
    flush();
    _targets.push_back(t);
    _clipOn = _clipEmpty = false;
    bindTarget();
    return true;
}

void WebRenderDevice::popTarget() {
    flush();
    if (!_targets.empty()) _targets.pop_back();
    _clipOn = _clipEmpty = false;
    bindTarget();
}

void WebRenderDevice::clearTarget(const Color4B& c) {
    flush();
    // A clear takes the whole target, whatever the clip, as SDL's does.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    applyClip();
}

void WebRenderDevice::setClip(const PixelRect& rect) {
    flush();
    _clipEmpty = rect.isEmpty();
    _clipOn = !_clipEmpty;
    if (_clipOn) _clip = rect;
    applyClip();
}

void WebRenderDevice::drawQuad(Texture2D* texture, const DeviceVertex v[4], const Color4B& c,
                               BlendMode blend) {
    if (_clipEmpty || !_program) return;
    DeviceVertex snapped[4];
    const DeviceVertex* corners = v;
    if (snapAxisAligned(v, snapped)) {
        // A quad narrower than half a pixel draws nothing on the SDL device either.
        if (near(snapped[0].pos.x, snapped[2].pos.x) || near(snapped[0].pos.y, snapped[2].pos.y)) return;
        corners = snapped;
    }
    if (!texture) {
        setBatch(0, blend);
        addFan(corners, 4, 0, 0, c);
        return;
    }
    auto* t = static_cast<DeviceTexture*>(texture->getDeviceHandle(this));
    if (!t) {
        fail("uploading a texture");
        return;
    }
    setBatch(t->texture, blend);
    addFan(corners, 4, static_cast<float>(t->width), static_cast<float>(t->height), c);
}

void WebRenderDevice::drawPolygon(const DeviceVertex* points, int count, const Color4B& c, BlendMode blend) {
    if (_clipEmpty || count < 3 || !_program) return;
    setBatch(0, blend);
    addFan(points, count, 0, 0, c);
}

bool WebRenderDevice::readFrame(Image& out) {
    flush();
    if (!_targets.empty()) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    out.resize(_width, _height);
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    if (!_targets.empty()) glBindFramebuffer(GL_FRAMEBUFFER, _targets.back()->framebuffer);
    if (glGetError() != GL_NO_ERROR) {
        fail("glReadPixels");
        out = Image();
        return false;
    }
    // GL's rows run from the bottom.
    const size_t row = static_cast<size_t>(_width) * 4;
    std::vector<uint8_t> swap(row);
    for (int y = 0; y < _height / 2; ++y) {
        uint8_t* a = out.at(0, y);
        uint8_t* b = out.at(0, _height - 1 - y);
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return true;
}

void* WebRenderDevice::createTexture(const Image& image) {
    if (!image.isValid() || !_program) return nullptr;
    flush();  // the batch may use the texture unit's binding
    auto* t = new DeviceTexture();
    t->width = image.width;
    t->height = image.height;
    glGenTextures(1, &t->texture);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    const GLint filter = _smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (glGetError() != GL_NO_ERROR) {
        fail("uploading texture pixels");
        glDeleteTextures(1, &t->texture);
        delete t;
        return nullptr;
    }
    _owned.insert(t);
    return t;
}

void* WebRenderDevice::createTargetTexture(int width, int height) {
    if (width <= 0 || height <= 0 || !_program) return nullptr;
    flush();
    auto* t = new DeviceTexture();
    t->width = width;
    t->height = height;
    glGenTextures(1, &t->texture);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    // WebGL hands out new textures transparent.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLint filter = _smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, _targets.empty() ? 0 : _targets.back()->framebuffer);
    if (!complete || glGetError() != GL_NO_ERROR) {
        fail("creating a framebuffer");
        glDeleteFramebuffers(1, &t->framebuffer);
        glDeleteTextures(1, &t->texture);
        delete t;
        return nullptr;
    }
    _owned.insert(t);
    return t;
}

void WebRenderDevice::destroyTexture(void* handle) {
    auto* t = static_cast<DeviceTexture*>(handle);
    if (!t || !_owned.erase(t)) return;
    if (_batchTexture == t->texture) flush();
    // A target still pushed is never destroyed by the renderer; should it be, the frame takes over.
    auto it = std::find(_targets.begin(), _targets.end(), t);
    if (it != _targets.end()) {
        _targets.erase(it, _targets.end());
        bindTarget();
    }
    if (t->framebuffer) glDeleteFramebuffers(1, &t->framebuffer);
    if (t->texture) glDeleteTextures(1, &t->texture);
    delete t;
}

}  // namespace tv
