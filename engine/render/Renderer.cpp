// Renderer: per-frame command queue with global z, clip groups and render-target passes.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace tv {
namespace {
// Pixels whose centres lie inside [a, b) are covered; the device uses the same rule for
// axis-aligned quads, so a clip and the quad that fills it agree to the pixel.
int snap(float v) {
    // Edges 0.6 and 2.7 become 1 and 3, which covers pixels 1 and 2. Floor is needed because a
    // plain cast truncates toward zero: -1.2 gives -1 here, where truncating -0.7 would give 0.
    return static_cast<int>(std::floor(v + 0.5f));
}

// Takes the points in whatever order they come, since mapping to pixels flips y and swaps top and
// bottom. It needs at least one point, and finite ones, as snap converts to int.
PixelRect pixelBounds(const Vec2* p, size_t n) {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    PixelRect r;
    r.x = snap(x0);
    r.y = snap(y0);
    r.w = std::max(0, snap(x1) - r.x);
    r.h = std::max(0, snap(y1) - r.y);
    return r;
}

// Also keeps the point count well within the int that drawPolygon takes.
constexpr size_t kMaxPolygonPoints = 1 << 16;
}  // namespace

// Pass 0 collects the frame and stays for the renderer's lifetime; beginRenderTarget stacks
// further passes on top of it. Draw calls queue into the top pass, and the commands run when
// endFrame or endRenderTarget executes that pass.
Renderer::Renderer() {
    _passes.push_back(std::make_unique<Pass>());
    resetPass(*_passes[0]);
}

Renderer::~Renderer() {
    while (_passes.size() > 1) {
        releaseQueued(collecting());
        _passes.pop_back();
    }
    releaseQueued(*_passes[0]);
}

// Gives back the texture references that queue took. The group slots and their vectors are kept
// for reuse, with groupCount alone marking how many are live. Afterwards no group is open, so
// resetPass must run before the pass can take commands again.
void Renderer::releaseQueued(Pass& pass) {
    for (size_t g = 0; g < pass.groupCount; ++g) {
        for (Command& c : pass.groups[g].commands)
            if (c.texture) c.texture->release();
        pass.groups[g].commands.clear();
    }
    pass.groupCount = 0;
    pass.vertices.clear();
    pass.customs.clear();
    pass.openGroups.clear();
}

void Renderer::resetPass(Pass& pass) {
    releaseQueued(pass);
    // With groupCount at zero this is group 0, the root where executePass starts.
    pass.openGroups.push_back(newGroup(pass));
}

uint32_t Renderer::newGroup(Pass& pass) {
    if (pass.groupCount == pass.groups.size()) pass.groups.emplace_back();
    Group& g = pass.groups[pass.groupCount];
    // The slot may have served an earlier frame, so its old commands and clip must not carry over.
    g.commands.clear();
    g.clipped = false;
    g.clip = PixelRect();
    return static_cast<uint32_t>(pass.groupCount++);
}

void Renderer::queue(Pass& pass, const Command& cmd) {
    // Holds the texture until the pass has run, even if its owner lets go in the meantime;
    // releaseQueued is the counterpart.
    if (cmd.texture) cmd.texture->retain();
    pass.groups[pass.openGroups.back()].commands.push_back(cmd);
}

Renderer::Mapping Renderer::frameMapping(PixelRect& bounds) const {
    // The director's view when there is one: it may have been replaced since we were made.
    Director* d = Director::peekInstance();
    const View* view = d && d->getView() ? d->getView() : _view;
    Mapping m;
    if (view) {
        Size frame = view->getFrameSize();
        Rect vp = view->getViewPortRect();
        m.sx = view->getScaleX();
        // Pixels count down from the top while the world counts up, hence the negative scale. A
        // frame 720 high with the viewport's origin at y 40 gives oy = 680, the pixel row of the
        // viewport's bottom edge.
        m.sy = -view->getScaleY();
        m.ox = vp.origin.x;
        m.oy = frame.height - vp.origin.y;
        Vec2 corners[2] = {{vp.getMinX(), frame.height - vp.getMaxY()},
                           {vp.getMaxX(), frame.height - vp.getMinY()}};
        bounds = pixelBounds(corners, 2);
    } else {
        int w = _device ? _device->getOutputWidth() : 0, h = _device ? _device->getOutputHeight() : 0;
        m.oy = static_cast<float>(h);
        bounds = PixelRect{0, 0, w, h};
    }
    return m;
}

void Renderer::beginFrame() {
    while (_passes.size() > 1) {  // a render target left open last frame is abandoned
        setError(kRenderInvalidOperation);
        releaseQueued(collecting());
        _spare.push_back(std::move(_passes.back()));
        _passes.pop_back();
    }
    Pass& frame = *_passes[0];
    resetPass(frame);
    // Points are converted to pixels when they are queued, so the mapping must be set before any
    // drawing. A view that changes mid-frame takes effect at the next beginFrame.
    frame.map = frameMapping(frame.bounds);
    _matrix = Transform::identity();
    _matrixStack.clear();
    _drawnPrimitives = 0;
    if (_device) _device->beginFrame(Color4B(0, 0, 0, 255));
}

void Renderer::endFrame() {
    Pass& frame = *_passes[0];
    // Commands queued under the unclosed clip still run, clipped; popping merely closes the group.
    while (frame.openGroups.size() > 1) {  // a clip pushed without its pop
        setError(kRenderInvalidOperation);
        frame.openGroups.pop_back();
    }
    // The frame runs only once each render target has been ended. Otherwise its commands are
    // dropped by the reset below.
    if (_device && _passes.size() == 1) {
        executePass(frame);
        _device->endFrame();
        int e = _device->takeError();
        if (e) setError(e);
    }
    resetPass(frame);
}

bool Renderer::checkFinite(const Vec2* points, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            setError(kRenderInvalidValue);
            return false;
        }
    return true;
}

void Renderer::drawSolidQuad(const Vec2 corners[4], const Color4B& color, float globalZ) {
    drawSolidPolygon(corners, 4, color, globalZ);
}

void Renderer::drawTexturedQuad(Texture2D* texture, const Vec2 corners[4], const Vec2 texels[4],
                                const Color4B& color, BlendMode blend, float globalZ) {
    // A missing texture or zero alpha is skipped silently, while a coordinate that is not finite
    // also records an error.
    if (!texture || color.a == 0 || !checkFinite(corners, 4) || !checkFinite(texels, 4)) return;
    // During execution a custom command's draws go straight to the device instead of into the
    // queue being walked. Their globalZ then has no effect, as they appear at the command's own
    // place.
    Pass& pass = _executing ? *_executing : collecting();
    // Where the view shows a point larger than kDetailFromScale pixels, a picture with a sharper
    // copy draws that one: its texels are the same ones, kDetailFactor times finer. Only the
    // view decides, never a node's own scale, so scale 1 looks exactly as it always did.
    float texelScale = 1;
    if (std::max(std::fabs(pass.map.sx), std::fabs(pass.map.sy)) > kDetailFromScale) {
        if (Texture2D* detail = texture->getDetail()) {
            // Swapped before queueing, so the sharper copy is the texture that gets retained.
            texture = detail;
            texelScale = static_cast<float>(Texture2D::kDetailFactor);
        }
    }
    DeviceVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {pass.map.apply(corners[i]), texels[i] * texelScale};
    if (_executing) {
        if (_device) _device->drawQuad(texture, v, color, blend);
        ++_drawnPrimitives;
        return;
    }
    // The command records where its vertices begin, so it must be built before they are appended.
    // An index also survives the vertex list growing.
    Command c{CmdType::Quad, blend, color, globalZ, texture, static_cast<uint32_t>(pass.vertices.size()), 4};
    pass.vertices.insert(pass.vertices.end(), v, v + 4);
    queue(pass, c);
}

void Renderer::drawSolidPolygon(const Vec2* points, size_t count, const Color4B& color, float globalZ) {
    if (!points || count < 3 || color.a == 0) return;
    if (count > kMaxPolygonPoints) {
        setError(kRenderInvalidValue);
        return;
    }
    if (!checkFinite(points, count)) return;
    Pass& pass = _executing ? *_executing : collecting();
    if (_executing) {
        std::vector<DeviceVertex> v(count);
        for (size_t i = 0; i < count; ++i) v[i] = {pass.map.apply(points[i]), Vec2()};
        if (_device) {
            if (count == 4)
                _device->drawQuad(nullptr, v.data(), color, BlendMode::Normal);
            else
                _device->drawPolygon(v.data(), static_cast<int>(count), color, BlendMode::Normal);
        }
        ++_drawnPrimitives;
        return;
    }
    // Four points take the quad path with a null texture, which the device fills with the colour.
    CmdType type = count == 4 ? CmdType::Quad : CmdType::Polygon;
    Command c{type,
              BlendMode::Normal,
              color,
              globalZ,
              nullptr,
              static_cast<uint32_t>(pass.vertices.size()),
              static_cast<uint32_t>(count)};
    for (size_t i = 0; i < count; ++i) pass.vertices.push_back({pass.map.apply(points[i]), Vec2()});
    queue(pass, c);
}

void Renderer::drawLine(const Vec2& from, const Vec2& to, float widthPixels, const Color4B& color) {
    if (!std::isfinite(widthPixels) || widthPixels < 0) {
        setError(kRenderInvalidValue);
        return;
    }
    // Line ends go through the current matrix, unlike quad and polygon corners, which are taken as
    // world positions already.
    Vec2 ends[2] = {_matrix.apply(from), _matrix.apply(to)};
    if (!checkFinite(ends, 2) || widthPixels == 0 || color.a == 0) return;
    Pass& pass = _executing ? *_executing : collecting();
    Vec2 p0 = pass.map.apply(ends[0]), p1 = pass.map.apply(ends[1]);
    Vec2 d = p1 - p0;
    float len = d.length();
    if (len < 1e-6f) return;
    // A normal to the line, half the width long. It is computed after mapping, so the width stays
    // in pixels at any view scale. For d = (10, 0) and width 4, n is (0, 10) * 0.2 = (0, 2),
    // giving edges two pixels to either side. The length test above prevents a division by zero.
    Vec2 n = Vec2(-d.y, d.x) * (widthPixels / 2 / len);
    DeviceVertex v[4] = {{p0 - n, {}}, {p1 - n, {}}, {p1 + n, {}}, {p0 + n, {}}};
    if (_executing) {
        if (_device) _device->drawQuad(nullptr, v, color, BlendMode::Normal);
        ++_drawnPrimitives;
        return;
    }
    // Lines take no globalZ and sort at 0.
    Command c{
        CmdType::Quad, BlendMode::Normal, color, 0, nullptr, static_cast<uint32_t>(pass.vertices.size()), 4};
    pass.vertices.insert(pass.vertices.end(), v, v + 4);
    queue(pass, c);
}

void Renderer::addCommand(const CustomCommand& command) {
    if (!command.func) return;
    if (_executing) {  // a command queued by a command runs right away
        Transform saved = _matrix;
        _matrix = command.getTransform();
        command.func(this, command.getTransform());
        _matrix = saved;
        return;
    }
    Pass& pass = collecting();
    Command c{CmdType::Custom,
              BlendMode::Normal,
              Color4B(),
              command.getGlobalZOrder(),
              nullptr,
              static_cast<uint32_t>(pass.customs.size()),
              0};
    // The command is copied, so the caller need not keep it, but whatever its function refers to
    // must live until the pass runs.
    pass.customs.push_back(command);
    queue(pass, c);
}

void Renderer::pushMatrix() {
    _matrixStack.push_back(_matrix);
}

void Renderer::popMatrix() {
    // An unmatched pop leaves the current matrix as it was.
    if (_matrixStack.empty()) {
        setError(kRenderInvalidOperation);
        return;
    }
    _matrix = _matrixStack.back();
    _matrixStack.pop_back();
}

void Renderer::pushClip(const Rect& worldRect) {
    if (_executing) {
        setError(kRenderInvalidOperation);
        return;
    }
    Pass& pass = collecting();
    Vec2 corners[2] = {pass.map.apply(worldRect.origin),
                       pass.map.apply(Vec2(worldRect.getMaxX(), worldRect.getMaxY()))};
    // An empty or non-finite rectangle leaves the clip empty. The group is opened all the same, so
    // the matching popClip still balances, and executeGroup skips its contents.
    PixelRect clip;
    if (checkFinite(corners, 2) && worldRect.size.width > 0 && worldRect.size.height > 0)
        clip = pixelBounds(corners, 2);
    uint32_t g = newGroup(pass);
    pass.groups[g].clipped = true;
    pass.groups[g].clip = clip;
    // The whole group sits in its parent at z 0. A globalZ inside it orders commands within the
    // group alone and cannot lift them above the parent's.
    Command c{CmdType::Group, BlendMode::Normal, Color4B(), 0, nullptr, g, 0};
    queue(pass, c);
    // Opened only after its command is queued; the other way round, the group would contain itself
    // and execution would recurse without end.
    pass.openGroups.push_back(g);
}

void Renderer::popClip() {
    if (_executing) {
        setError(kRenderInvalidOperation);
        return;
    }
    Pass& pass = collecting();
    // The root group has to stay open, since queue needs one to write to.
    if (pass.openGroups.size() <= 1) {
        setError(kRenderInvalidOperation);
        return;
    }
    pass.openGroups.pop_back();
}

bool Renderer::beginRenderTarget(Texture2D* target, const Color4B* clear) {
    if (!target || !target->isRenderTarget() || _executing) {
        setError(kRenderInvalidOperation);
        return false;
    }
    std::unique_ptr<Pass> pass;
    if (!_spare.empty()) {
        pass = std::move(_spare.back());
        _spare.pop_back();
    } else {
        pass = std::make_unique<Pass>();
    }
    resetPass(*pass);
    int w = target->getPixelsWide(), h = target->getPixelsHigh();
    // One unit is one pixel of the texture, with y flipped: in a target 256 high, y = 0 maps to
    // 256, the bottom edge.
    pass->map = Mapping{1, -1, 0, static_cast<float>(h)};
    pass->bounds = PixelRect{0, 0, w, h};
    pass->target = target;
    // Keeps the target alive until endRenderTarget, which releases it after drawing.
    target->retain();
    pass->clear = clear != nullptr;
    if (clear) pass->clearColor = *clear;
    _passes.push_back(std::move(pass));
    return true;
}

void Renderer::endRenderTarget() {
    if (_passes.size() <= 1 || _executing) {
        setError(kRenderInvalidOperation);
        return;
    }
    std::unique_ptr<Pass> pass = std::move(_passes.back());
    _passes.pop_back();
    if (pass->openGroups.size() > 1) setError(kRenderInvalidOperation);
    if (_device) {
        // The pass runs now, ahead of the passes still open below it, so the texture is filled
        // before they draw with it. If the device refuses the target, the commands are discarded
        // and popTarget is not called, as nothing was pushed.
        if (_device->pushTarget(pass->target)) {
            if (pass->clear) _device->clearTarget(pass->clearColor);
            executePass(*pass);
            _device->popTarget();
        }
        int e = _device->takeError();
        if (e) setError(e);
    }
    releaseQueued(*pass);
    pass->target->release();
    pass->target = nullptr;
    _spare.push_back(std::move(pass));
}

void Renderer::executePass(Pass& pass) {
    Pass* saved = _executing;
    // While this is set, draws and added commands act at once, and clip or render-target calls are
    // refused, so the queue does not change under executeGroup.
    _executing = &pass;
    _device->setClip(pass.bounds);
    if (!pass.bounds.isEmpty()) executeGroup(pass, 0, pass.bounds);
    _executing = saved;
}

void Renderer::executeGroup(Pass& pass, uint32_t group, const PixelRect& clip) {
    std::vector<Command>& cmds = pass.groups[group].commands;
    auto byZ = [](const Command& a, const Command& b) { return a.z < b.z; };
    // The sort must be stable so that equal z keeps queue order: z values 0, 1, 0 run as first,
    // third, second.
    if (!std::is_sorted(cmds.begin(), cmds.end(), byZ)) std::stable_sort(cmds.begin(), cmds.end(), byZ);
    for (size_t i = 0; i < cmds.size(); ++i) {
        const Command& c = pass.groups[group].commands[i];
        switch (c.type) {
            case CmdType::Quad:
                _device->drawQuad(c.texture, &pass.vertices[c.first], c.color, c.blend);
                ++_drawnPrimitives;
                break;
            case CmdType::Polygon:
                _device->drawPolygon(&pass.vertices[c.first], static_cast<int>(c.count), c.color, c.blend);
                ++_drawnPrimitives;
                break;
            case CmdType::Group: {
                // Nested clips can only narrow: the child's clip is cut down to the parent's. The
                // parent's clip is set again afterwards for the commands that follow.
                PixelRect inner = clip.intersect(pass.groups[c.first].clip);
                if (inner.isEmpty()) break;
                _device->setClip(inner);
                executeGroup(pass, c.first, inner);
                _device->setClip(clip);
                break;
            }
            case CmdType::Custom: {
                const CustomCommand& cc = pass.customs[c.first];
                Transform savedMatrix = _matrix;
                std::vector<Transform> savedStack;
                // The function starts with an empty matrix stack, so it cannot pop entries
                // belonging to its caller. Pushes it leaves behind are reported and thrown away
                // when the old stack returns.
                savedStack.swap(_matrixStack);
                _matrix = cc.getTransform();
                cc.func(this, cc.getTransform());
                if (!_matrixStack.empty()) setError(kRenderInvalidOperation);
                _matrixStack.swap(savedStack);
                _matrix = savedMatrix;
                break;
            }
        }
    }
}

float Renderer::getPixelScaleX() const {
    const Pass& p = _executing ? *_executing : collecting();
    // The scale may be negative for a flipped axis; callers get its size. It belongs to the
    // running pass or, while queueing, to the innermost open one.
    return std::fabs(p.map.sx);
}

float Renderer::getPixelScaleY() const {
    const Pass& p = _executing ? *_executing : collecting();
    return std::fabs(p.map.sy);
}

Vec2 Renderer::worldToPixel(const Vec2& world) const {
    const Pass& p = _executing ? *_executing : collecting();
    return p.map.apply(world);
}

int Renderer::getError() {
    // A pending device error is collected first. Reading clears the stored error, so the next call
    // reports none unless something fails in between.
    if (_device) {
        int e = _device->takeError();
        if (e) setError(e);
    }
    int e = _error;
    _error = kRenderNoError;
    return e;
}

bool Renderer::readFrame(Image& out) {
    return _device && _device->readFrame(out);
}

}  // namespace tv
