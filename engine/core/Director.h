// The director: owns the running scene, the frame step, the scheduler, actions and input.
#pragma once

#include <functional>

#include "engine/base/Types.h"

namespace tv {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class View;

class Director {
public:
    static Director* getInstance();
    // The director if one exists, else null (for code that runs during tear-down).
    static Director* peekInstance();
    // Tears down the scenes and every engine singleton the director owns (tests start afresh).
    static void destroyInstance();

    void setView(View* view);  // takes ownership
    View* getOpenGLView() const { return _view; }
    View* getView() const { return _view; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    Size getWinSize() const { return getVisibleSize(); }

    void setRenderer(Renderer* renderer) { _renderer = renderer; }  // not owned
    Renderer* getRenderer() const { return _renderer; }

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

    void runWithScene(Scene* scene);
    // Replaces the running scene at the start of the next frame (a transition scene slides
    // the new one in first).
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    // True while a transition runs: no input is dispatched then.
    bool isInTransition() const;

    // Ends the main loop: the desktop program then destroys the application and exits.
    void end() { _endRequested = true; }
    bool isEndRequested() const { return _endRequested; }

    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    // While held, frames still draw and take input but no time passes for the scheduler or the
    // actions (a desktop window that lost the keyboard: the board's timer stands still).
    void setClockHeld(bool held) { _clockHeld = held; }
    bool isClockHeld() const { return _clockHeld; }
    void setDisplayStats(bool show) { _displayStats = show; }
    bool isDisplayStats() const { return _displayStats; }

    // One frame: scene swap, actions, scheduler, drawing, autorelease pool. Does nothing while
    // the animation is stopped.
    void mainLoop(float dt);
    // Draws the running scene once without advancing time (screenshots).
    void drawScene();
    unsigned int getTotalFrames() const { return _totalFrames; }
    float getDeltaTime() const { return _lastDelta; }

    // Used by transitions when they finish: the incoming scene becomes the running scene
    // without entering again.
    void finishTransition(Scene* incoming);

private:
    Director();
    ~Director();
    void setNextScene();

    View* _view = nullptr;
    Renderer* _renderer = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _nextSceneEntered = false;
    bool _endRequested = false;
    bool _animating = true;
    bool _clockHeld = false;
    bool _displayStats = false;
    double _animationInterval = 1.0 / 60;
    unsigned int _totalFrames = 0;
    float _lastDelta = 0;
};

}  // namespace tv
