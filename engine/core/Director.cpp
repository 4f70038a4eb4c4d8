// The director: frame step, scene replacement and the engine's per-frame services.
#include "engine/core/Director.h"

#include "engine/action/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Transition.h"
#include "engine/core/View.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"

namespace tv {
namespace {
Director* gDirector = nullptr;
}

Director* Director::getInstance() {
    if (!gDirector) gDirector = new Director();
    return gDirector;
}

Director* Director::peekInstance() {
    return gDirector;
}

void Director::destroyInstance() {
    if (!gDirector) return;
    Director* d = gDirector;
    if (d->_nextScene) {
        d->_nextScene->release();
        d->_nextScene = nullptr;
    }
    if (d->_runningScene) {
        Scene* s = d->_runningScene;
        d->_runningScene = nullptr;
        if (s->isRunning()) s->onExit();
        s->cleanup();
        s->release();
    }
    AutoreleasePool::getInstance()->clear();
    gDirector = nullptr;
    delete d;
}

Director::Director()
    : _scheduler(new Scheduler()),
      _actionManager(new ActionManager()),
      _eventDispatcher(new EventDispatcher()) {}

Director::~Director() {
    delete _eventDispatcher;
    delete _actionManager;
    delete _scheduler;
    delete _view;
}

void Director::setView(View* view) {
    if (_view == view) return;
    delete _view;
    _view = view;
}

Size Director::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size(720, 1280);
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (_runningScene) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    _runningScene = scene;
    scene->onEnter();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (_nextScene) _nextScene->release();
    scene->retain();
    _nextScene = scene;
    _nextSceneEntered = false;
}

bool Director::isInTransition() const {
    return dynamic_cast<TransitionSlideIn*>(_runningScene) != nullptr ||
           dynamic_cast<TransitionSlideIn*>(_nextScene) != nullptr;
}

void Director::finishTransition(Scene* incoming) {
    if (!incoming) return;
    if (_nextScene) _nextScene->release();
    incoming->retain();
    _nextScene = incoming;
    _nextSceneEntered = true;
}

void Director::setNextScene() {
    Scene* next = _nextScene;
    bool entered = _nextSceneEntered;
    _nextScene = nullptr;
    _nextSceneEntered = false;
    Scene* old = _runningScene;
    auto* oldTransition = dynamic_cast<TransitionSlideIn*>(old);
    auto* newTransition = dynamic_cast<TransitionSlideIn*>(next);
    if (old && !newTransition) {
        // The outgoing scene of a finished transition exits now, then the transition itself.
        if (oldTransition && oldTransition->getOutScene()) {
            Scene* out = oldTransition->getOutScene();
            if (out->isRunning()) out->onExit();
            out->cleanup();
        }
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    // A transition captures the outgoing scene in its onEnter, so enter it before the swap.
    if (!entered && next && newTransition) next->onEnter();
    _runningScene = next;
    if (!entered && next && !newTransition) next->onEnter();
    // A transition keeps the outgoing scene running until it finishes; it holds a reference.
    if (old) old->release();
    // The pictures only the outgoing scene showed go with it (a full-screen background is 3.7 MB
    // on the device): coming back decodes them again, which costs less than keeping every screen's.
    if (old && !newTransition) TextureCache::getInstance()->removeUnusedTextures();
}

void Director::mainLoop(float dt) {
    if (!_animating) return;
    if (_clockHeld) dt = 0;
    _lastDelta = dt;
    if (_nextScene) setNextScene();
    _actionManager->update(dt);
    _scheduler->update(dt);
    if (_nextScene && dynamic_cast<TransitionSlideIn*>(_nextScene) == nullptr && _nextSceneEntered)
        setNextScene();  // a transition that ended this frame shows its final frame as the new scene
    drawScene();
    ++_totalFrames;
    AutoreleasePool::getInstance()->clear();
}

void Director::drawScene() {
    if (!_renderer) return;
    _renderer->beginFrame();
    if (_runningScene) _runningScene->visit(_renderer, Transform::identity());
    _renderer->endFrame();
}

}  // namespace tv
