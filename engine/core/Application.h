// The application base: the life-cycle moments the platform reports to the game.
#pragma once

namespace tv {

class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    // Asked before the window exists.
    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

}  // namespace tv
