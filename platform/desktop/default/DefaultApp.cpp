// The application the desktop program runs until the game provides its own: an empty scene that
// answers touches and the back key, so the program, scripts, dumps and shots work from day one.
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/View.h"
#include "engine/scene/Scene.h"
#include "engine/services/SettingsStore.h"

namespace {

// Like the game, it keeps something in the settings store and writes it when the app leaves the
// foreground or ends, so the program's save paths can be seen at work before the game exists.
class DefaultApp : public tv::Application {
public:
    ~DefaultApp() override { tv::SettingsStore::getInstance()->flush(); }

    bool applicationDidFinishLaunching() override {
        tv::SettingsStore* settings = tv::SettingsStore::getInstance();
        settings->setIntegerForKey("LAUNCH_COUNT", settings->getIntegerForKey("LAUNCH_COUNT") + 1);

        tv::Director* d = tv::Director::getInstance();
        if (!d->getView()) {
            tv::View* v = tv::View::create("Tilvane");
            d->setView(v);
            v->setFrameSize(396, 704);
        }
        d->getView()->setDesignResolutionSize(720, 1280, tv::ResolutionPolicy::EXACT_FIT);
        d->setAnimationInterval(1.0 / 60);

        tv::Scene* scene = tv::Scene::create();
        tv::LayerColor* bg = tv::LayerColor::create(tv::Color4B(32, 36, 48, 255));
        bg->setName("background");
        scene->addChild(bg);
        // A square that follows the finger: the quickest way to see that input arrives.
        tv::LayerColor* marker = tv::LayerColor::create(tv::Color4B(240, 120, 160, 255), 40, 40);
        marker->setName("touch-marker");
        marker->setVisible(false);
        scene->addChild(marker, 1);

        auto place = [marker](tv::Touch* t) {
            marker->setPosition(t->getLocation() - tv::Vec2(20, 20));
            marker->setVisible(true);
        };
        auto* touches = tv::EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [place](tv::Touch* t, tv::Event*) {
            place(t);
            return true;
        };
        touches->onTouchMoved = [place](tv::Touch* t, tv::Event*) { place(t); };
        touches->onTouchEnded = [place](tv::Touch* t, tv::Event*) { place(t); };
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, bg);

        auto* keys = tv::EventListenerKeyboard::create();
        keys->onKeyReleased = [](tv::KeyCode code, tv::Event*) {
            if (code == tv::KeyCode::KEY_BACK) tv::Director::getInstance()->end();
        };
        d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, bg);

        d->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {
        tv::SettingsStore::getInstance()->flush();
        tv::Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override { tv::Director::getInstance()->startAnimation(); }
};

}  // namespace

// The game's Classes/AppShell.cpp defines the real one; the linker then never pulls this in.
__attribute__((weak)) tv::Application* tilvaneCreateApplication() {
    return new DefaultApp();
}
