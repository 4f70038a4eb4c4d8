// The title screen: the title picture, the record bar with the player's position, the play button.
#include "IntroScene.h"

#include <cstdio>
#include <string>

#include "ActionUtil.h"
#include "GameData.h"
#include "GameScene.h"
#include "MapScene.h"
#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

using namespace tv;

namespace {

constexpr const char* kFont = "fonts/lohit.ttf";

// The record bar's line lives as long as the process; each visit of the title writes it anew.
std::string& recordText() {
    static std::string* text = new std::string();
    return *text;
}

// The stored position line names the stage by its index from 0 ("5X5 / 0001" for the second
// stage); the board and the stage list number stages from 1, so the bar shows the stage number
// they show. One past the last stage (a size played to its end) is the last stage. Any other
// text ("No Play") is shown as it is.
std::string shownPosition(const std::string& stored, const GameData& data) {
    int w = 0, h = 0, index = 0, used = 0;
    if (std::sscanf(stored.c_str(), "%dX%d / %d%n", &w, &h, &index, &used) != 3 ||
        used != static_cast<int>(stored.size()) || w != h || w % 5 != 0 || w < 5 ||
        w / 5 > puzzle::kStageTypes || index < 0)
        return stored;
    const int count = data.stageCount[w / 5 - 1];
    if (count > 0 && index >= count) index = count - 1;
    char line[48];
    std::snprintf(line, sizeof line, "%dX%d / %04d", w, h, index + 1);
    return line;
}

}  // namespace

IntroScene::~IntroScene() {
    if (Director* d = Director::peekInstance()) {
        if (touchListener) d->getEventDispatcher()->removeEventListener(touchListener);
        if (keyListener) d->getEventDispatcher()->removeEventListener(keyListener);
    }
}

Scene* IntroScene::createScene() {
    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    if (IntroScene* layer = IntroScene::create()) scene->addChild(layer);
    return scene;
}

IntroScene* IntroScene::create() {
    return createAndInit<IntroScene>();
}

bool IntroScene::init() {
    if (!LayerColor::initWithColor(Color4B(0, 0, 0, 255))) return false;
    initVar();
    drawBackground();
    gameData->hideAdmob();
    return true;
}

void IntroScene::initVar() {
    visibleSize = Director::getInstance()->getVisibleSize();
    gameData = GameData::sharedData();
}

void IntroScene::drawBackground() {
    const float w = visibleSize.width;
    const float h = visibleSize.height;

    if (Sprite* bg =
            ActionUtil::sprite("Image/intro_bg_black.png", Rect(0, 0, 720, 1280), Vec2(w / 2, h / 2), false))
        addChild(bg, 0);

    playBtnSp =
        ActionUtil::sprite("Image/intro_menu_play.png", Rect(0, 0, 230, 230), Vec2(w / 2, h / 3), false);
    if (playBtnSp) addChild(playBtnSp, 1);

    recordBarSp = ActionUtil::sprite("Image/intro_menu_score.png", Rect(0, 0, 471, 65),
                                     Vec2(w / 2, h / 3 + 150 - 13), false);
    if (recordBarSp) {
        addChild(recordBarSp, 1);
        recordBarSp->runAction(EaseElasticOut::create(MoveTo::create(1.5f, Vec2(w / 2, h / 3 + 200)), 0.3f));
    }

    runAction(
        Sequence::create({DelayTime::create(1.0f), CallFunc::create([this] { sucessScoreFinished(); })}));

    touchEventRegist();
}

void IntroScene::sucessScoreFinished() {
    recordText() = shownPosition(gameData->playHighStage, *gameData);

    const float w = visibleSize.width;
    const float h = visibleSize.height;
    Label* label = ActionUtil::labels(recordText(), kFont, 33, Vec2(w / 2 + 220, h / 3 + 200 - 8),
                                      Vec2(1, 0.5f), Color3B(0, 0, 0));
    if (!label) return;
    label->setHorizontalAlignment(TextHAlignment::RIGHT);
    addChild(label, 2);
}

void IntroScene::touchEventRegist() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();

    touchListener = EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesEnded(touches, event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);

    keyListener = EventListenerKeyboard::create();
    keyListener->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    dispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
}

void IntroScene::onTouchesEnded(const std::vector<Touch*>& touches, Event*) {
    if (touches.empty() || !playBtnSp) return;
    const Vec2 p = touches.front()->getLocation();
    if (!playBtnSp->getBoundingBox().containsPoint(p)) return;

    gameData->soundFX(2);
    playBtnSp->runAction(
        Sequence::create({TintTo::create(0.1f, 120, 120, 120), TintTo::create(0.1f, 255, 255, 255),
                          TintTo::create(0.1f, 120, 120, 120), CallFunc::create([this] { gotoMap(); })}));
}

void IntroScene::gotoMap() {
    if (leaving) return;
    leaving = true;
    // With a board waiting, it becomes the current stage and the play screen resumes it.
    Scene* next = gameData->resumeFromTitle() ? GameScene::createScene() : MapScene::createScene();
    if (!next) {
        tv::log("IntroScene: the next screen could not be made");
        leaving = false;
        return;
    }
    Director::getInstance()->replaceScene(TransitionSlideInR::create(0.3f, next));
}

void IntroScene::onKeyReleased(KeyCode key, Event*) {
    if (key != KeyCode::KEY_BACK) return;
    Director::getInstance()->end();
}
