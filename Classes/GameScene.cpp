// The play screen: its calls from the board (undo button state, end of input, the solved stage).
#include "GameScene.h"

#include "ActionUtil.h"
#include "GameData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Sprite.h"

using namespace tv;

namespace {
// Key of the one-second timer tick that startTouch schedules.
constexpr const char* kTimerKey = "GameScene::tick";
}  // namespace

GameScene::~GameScene() {
    if (touchListener) {
        if (Director* d = Director::peekInstance()) d->getEventDispatcher()->removeEventListener(touchListener);
        touchListener = nullptr;
    }
}

Scene* GameScene::createScene() {
    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    if (GameScene* layer = GameScene::create()) scene->addChild(layer);
    return scene;
}

GameScene* GameScene::create() {
    auto* layer = new GameScene();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool GameScene::init() {
    if (!Layer::init()) return false;
    gameData = GameData::sharedData();
    curTool = -1;
    return true;
}

void GameScene::stopTouch() {
    unschedule(kTimerKey);
    if (touchListener) touchListener->setEnabled(false);
}

void GameScene::setUndoColor(bool available) {
    undoEnabled = available;
    ActionUtil::zoomInOutOrb(undoSp, 0.2f, 1.0f, 0.9f);
    if (undoSp) undoSp->setColor(available ? Color3B(230, 230, 255) : Color3B(100, 100, 100));
}

void GameScene::successGame() {
    stopTouch();
    successGamePopup(this);
}

void GameScene::successGamePopup(Node* node) {
    if (node && node->getParent() == this) removeChild(node, true);
    // The success popup reads the time and the page before the clear is recorded.
    if (gameData) gameData->saveData(1);
}
