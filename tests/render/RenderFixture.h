// Shared set-up of the rendering tests: a headless backend on a fresh director, frame capture
// and pixel probes. Set TILVANE_RENDER_SHOTS=DIR to keep every probed frame as a PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/FileUtils.h"

namespace tvtest {

// Joins by text alone, so a wrong name shows up only when the caller opens the path.
// TILVANE_RENDER_FIXTURES must be defined as a string by the build.
inline std::string fixture(const std::string& name) {
    return std::string(TILVANE_RENDER_FIXTURES) + "/" + name;
}

struct Px {
    int r, g, b, a;
    // Alpha is left out, so {255,0,0,255} equals {255,0,0,0}; a test that cares about alpha has to
    // compare a itself.
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// Pixels where pred holds, as a rectangle [x0, x1) x [y0, y1) in frame pixels (y down).
struct Box {
    // The default box is empty and has two uses: as a result it means no pixel matched, as a
    // region it means the whole frame.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
    bool operator==(const Box& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};
inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << "," << b.x1 << ") x [" << b.y0 << "," << b.y1 << ")";
}

// A w x h texture of one colour.
inline tv::Texture2D* solid(int w, int h, tv::Color4B c = tv::Color4B::WHITE) {
    tv::Image img;
    img.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return tv::Texture2D::createWithImage(std::move(img));
}

class RenderTest : public ::testing::Test {
protected:
    // A subclass that overrides this must call stop() itself, as DetailTest does.
    void TearDown() override { stop(); }

    // A headless frame of fw x fh pixels showing a dw x dh design area, and a running scene.
    void start(int fw, int fh, float dw, float dh,
               tv::ResolutionPolicy policy = tv::ResolutionPolicy::EXACT_FIT, bool headless = true) {
        // Lets one test call start() several times, each on fresh singletons.
        stop();
        view = tv::View::create("render test");
        view->setFrameSize(static_cast<float>(fw), static_cast<float>(fh));
        view->setDesignResolutionSize(dw, dh, policy);
        tv::Director::getInstance()->setView(view);
        backend = tv::SdlBackend::create(view, headless);
        // A fatal assertion returns from start() only, not from the test, leaving renderer and
        // scene null after the stop() above.
        ASSERT_TRUE(backend);
        renderer = backend->getRenderer();
        tv::Director::getInstance()->setRenderer(renderer);
        scene = tv::Scene::create();
        tv::Director::getInstance()->runWithScene(scene);
    }
    void stop() {
        // The director was handed the backend's renderer in start(), so it goes first, while the
        // backend still exists.
        tv::Director::destroyInstance();
        tv::SpriteFrameCache::destroyInstance();
        tv::TextureCache::destroyInstance();
        tv::FileUtils::destroyInstance();
        backend.reset();
        scene = nullptr;
        renderer = nullptr;
    }

    // Draws the running scene and reads the frame back.
    tv::Image frame(const std::string& shotName = "") {
        tv::Director::getInstance()->drawScene();
        tv::Image img;
        // Has to be EXPECT: the ASSERT macros need a function returning void. On failure the
        // caller still gets img.
        EXPECT_TRUE(backend->captureFrame(img));
        keep(img, shotName);
        return img;
    }
    void keep(const tv::Image& img, const std::string& name) {
        const char* dir = std::getenv("TILVANE_RENDER_SHOTS");
        // Frames without a name are not saved even when the variable is set.
        if (!dir || !*dir || name.empty()) return;
        // Null outside a running test, so keep() may only be called from within one. Two frames of
        // one test with the same name share one path.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tv::savePng(
            img, std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." + name + ".png");
    }

    static Px px(const tv::Image& img, int x, int y) {
        // No real channel is negative, so a probe outside the image equals no colour and is not
        // black either.
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return {-1, -1, -1, -1};
        const uint8_t* p = img.at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    static bool isBlack(const Px& p) { return p.r == 0 && p.g == 0 && p.b == 0; }
    // Within `region` when given (the whole frame otherwise).
    static Box bounds(const tv::Image& img, const std::function<bool(const Px&)>& pred, Box region = Box{}) {
        if (region.w() <= 0 || region.h() <= 0) region = Box{0, 0, img.width, img.height};
        // Starts inside out so that the first match sets all four edges.
        Box b{img.width, img.height, 0, 0};
        bool any = false;
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x)
                if (pred(px(img, x, y))) {
                    any = true;
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    // The far edge is exclusive: matches at x 8 to 15 give x0 = 8, x1 = 16 and a
                    // width of 8.
                    b.x1 = std::max(b.x1, x + 1);
                    b.y1 = std::max(b.y1, y + 1);
                }
        return any ? b : Box{};
    }
    static int count(const tv::Image& img, const std::function<bool(const Px&)>& pred, Box region = Box{}) {
        if (region.w() <= 0 || region.h() <= 0) region = Box{0, 0, img.width, img.height};
        int n = 0;
        // The region is not clipped to the image. Pixels beyond it reach pred as -1 values, which
        // a negated test such as "not black" would count.
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x) n += pred(px(img, x, y)) ? 1 : 0;
        return n;
    }
    // The colour is captured by value, so the predicate may outlive the argument.
    static std::function<bool(const Px&)> is(Px c) {
        return [c](const Px& p) { return p == c; };
    }

    tv::View* view = nullptr;  // owned by the director
    // The only owning pointer here; the raw ones beside it are valid from start() to stop().
    std::unique_ptr<tv::SdlBackend> backend;
    tv::Renderer* renderer = nullptr;
    tv::Scene* scene = nullptr;
};

}  // namespace tvtest
