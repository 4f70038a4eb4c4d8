// The application object: start-up order, background and foreground, and the save when the app ends.
#include "AppShell.h"

#include <vector>

#include "Admob.h"
#include "GameData.h"
#include "IntroScene.h"
#include "MapEditor.h"
#include "SaveBanner.h"
#include "engine/core/AppConfig.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/scene/Scene.h"
#include "engine/services/AnalyticsPlugin.h"
#include "engine/services/HttpClient.h"
#include "engine/services/SocialPlugin.h"

namespace {

// Every ad listener ever made stays reachable from here: it is never released, and a leak
// checker must not take it for lost.
std::vector<Admob*>* const gAdListeners = new std::vector<Admob*>();

}  // namespace

tv::Application* tilvaneCreateApplication() {
    return new AppShell();
}

AppShell::~AppShell() {
    // No answer may arrive for a GameData that is saving for the last time.
    tv::HttpClient::destroyInstance();
    GameData::sharedData()->shutdown();
}

void AppShell::initGLContextAttrs() {
    tv::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    tv::View::setGLContextAttrs(attrs);
}

// The app opens on its title screen.
tv::Scene* AppShell::createFirstScene() {
    return IntroScene::createScene();
}

bool AppShell::applicationDidFinishLaunching() {
    tv::Director* director = tv::Director::getInstance();
    tv::View* view = director->getOpenGLView();
    if (!view) {
        view = tv::View::create("Tilvane");
        director->setView(view);
        view->setFrameSize(396, 704);
    }
    view->setDesignResolutionSize(720, 1280, tv::ResolutionPolicy::EXACT_FIT);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    admob = new Admob();
    gAdListeners->push_back(admob);

    tv::AnalyticsPlugin::init();
    tv::AnalyticsPlugin::startSession();
    tv::SocialPlugin::init();

    director->runWithScene(createFirstScene());
    // A settings file that could not be used was reported before any screen could show it.
    if (!SaveBanner::current().empty()) SaveBanner::show(SaveBanner::current());
    // `tilvane --editor`: the game starts as always, then the stage editor takes the first frame.
    if (tv::AppConfig::get("open-editor") == "1") {
        if (tv::Scene* editor = MapEditor::createScene()) director->replaceScene(editor);
    }
    return true;
}

// Everything is written before the frames stop: the app may never come back.
void AppShell::applicationDidEnterBackground() {
    GameData::sharedData()->enterBackground();
    tv::Director::getInstance()->stopAnimation();
}

void AppShell::applicationWillEnterForeground() {
    tv::Director::getInstance()->startAnimation();
}
