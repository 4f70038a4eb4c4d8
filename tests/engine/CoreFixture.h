// Shared set-up of the core tests: a fresh director with a 720 x 1280 view and a frame stepper.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/scene/Scene.h"

namespace tvtest {

// Destroys the director before and after each test, so that no test starts with the scenes or
// listeners of the one before. Touches enter through the view in design coordinates, and a test
// that works with nodes calls runScene() first to have a running scene to hang them on.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        tv::Director::destroyInstance();
        view = tv::View::create("test");
        view->setFrameSize(720, 1280);
        // The frame and the design area have the same size, so test coordinates pass through
        // unscaled.
        view->setDesignResolutionSize(720, 1280, tv::ResolutionPolicy::EXACT_FIT);
        tv::Director::getInstance()->setView(view);
    }
    void TearDown() override { tv::Director::destroyInstance(); }

    tv::Scene* runScene() {
        tv::Scene* s = tv::Scene::create();
        tv::Director::getInstance()->runWithScene(s);
        return s;
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) tv::Director::getInstance()->mainLoop(dt);
    }
    void touch(tv::EventTouch::Phase phase, float x, float y, int id = 0) {
        view->handleTouchDesign(phase, id, tv::Vec2(x, y));
    }
    void tap(float x, float y) {
        touch(tv::EventTouch::Phase::Began, x, y);
        touch(tv::EventTouch::Phase::Ended, x, y);
    }

    tv::View* view = nullptr;
};

}  // namespace tvtest
