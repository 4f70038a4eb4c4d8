// The banner that tells the player progress was not saved or read: one line that follows the screens.
#include "SaveBanner.h"

#include "ActionUtil.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

using namespace tv;

namespace {

constexpr const char* kKey = "SaveBanner";

struct BannerState {
    std::string text;
    float left = 0;
    Director* scheduledOn = nullptr;
};

BannerState& state() {
    static BannerState* s = new BannerState();
    return *s;
}

// The scene the player sees: while the screens slide, the one coming in.
Scene* shownScene(Director* d) {
    Scene* s = d->getRunningScene();
    if (auto* t = dynamic_cast<TransitionSlideIn*>(s)) s = t->getInScene();
    return s;
}

void attach(Scene* scene) {
    if (!scene || scene->getChildByName(SaveBanner::kNodeName)) return;
    LayerColor* strip = LayerColor::create(Color4B(120, 20, 20, 220), 720, 64);
    if (!strip) return;
    strip->setPosition(Vec2(0, 1060));
    if (Label* line = ActionUtil::labels(state().text, "fonts/lohit.ttf", 30, Vec2(360, 32), Vec2(0.5f, 0.5f),
                                         Color3B(255, 255, 255))) {
        // A long line (a file name in it) is made smaller to stay inside the screen.
        const float width = line->getContentSize().width;
        if (width > 680) line->setScale(680 / width);
        strip->addChild(line);
    }
    scene->addChild(strip, 1000, SaveBanner::kNodeName);
}

void detach(Director* d) {
    if (Scene* s = shownScene(d)) s->removeChildByName(SaveBanner::kNodeName, true);
    if (Scene* s = d->getRunningScene()) s->removeChildByName(SaveBanner::kNodeName, true);
}

void frame(float dt) {
    Director* d = Director::peekInstance();
    BannerState& st = state();
    if (!d) return;
    Scene* scene = shownScene(d);
    if (!scene) return;  // start-up: the time runs once a screen is up
    st.left -= dt;
    if (st.left <= 0) {
        detach(d);
        st.text.clear();
        d->getScheduler()->unschedule(kKey, &st);
        st.scheduledOn = nullptr;
        return;
    }
    attach(scene);
}

}  // namespace

void SaveBanner::show(const std::string& text) {
    BannerState& st = state();
    // Shown again once a screen can carry it (start-up): said once.
    if (text != st.text) tv::log("SaveBanner: %s", text.c_str());
    if (Director* d = Director::peekInstance()) {
        if (!st.text.empty()) detach(d);
        st.text = text;
        st.left = kSeconds;
        if (st.scheduledOn != d) {
            d->getScheduler()->schedule([](float dt) { frame(dt); }, &st, 0.0f, false, kKey);
            st.scheduledOn = d;
        }
        attach(shownScene(d));
    } else {
        st.text = text;
        st.left = kSeconds;
    }
}

std::string SaveBanner::current() {
    return state().text;
}

void SaveBanner::reset() {
    BannerState& st = state();
    if (Director* d = Director::peekInstance(); d && st.scheduledOn == d) {
        detach(d);
        d->getScheduler()->unschedule(kKey, &st);
    }
    st = BannerState();
}
