// The application object: window and frame loop set-up, the ad listener and plug-ins, saves at background and
// end.
#pragma once

#include "engine/core/Application.h"

namespace tv {
class Scene;
}

class Admob;

// What the platform's glue calls to make the one application object (defined in AppShell.cpp).
tv::Application* tilvaneCreateApplication();

class AppShell : public tv::Application {
public:
    AppShell() = default;
    // The shutdown save: the board is kept for resuming whatever state the app ends in.
    ~AppShell() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    Admob* getAdListener() const { return admob; }

    // The scene the app opens on.
    static tv::Scene* createFirstScene();

private:
    // Made at start-up and never released: the plug-in may report events until the process ends.
    Admob* admob = nullptr;
};
