// The play screen: layout per hand, the board in its frame, buttons, timer, tutorial, popups and their
// outcomes.
#include "GameScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ActionUtil.h"
#include "BoardLayer.h"
#include "GameData.h"
#include "IntroScene.h"
#include "MapScene.h"
#include "Navigator.h"
#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/services/AnalyticsPlugin.h"

using namespace tv;

const Rect okRect_right(550, 195, 145, 145);
const Rect okRect_left(32, 175, 145, 145);
const Rect blankRect_right(400, 175, 145, 145);
const Rect blankRect_left(165, 175, 145, 145);
const Rect autoFill_right(283, 195, 115, 115);
const Rect autoFill_left(303, 195, 115, 115);
const Rect hintRect_right(50, 195, 115, 115);
const Rect hintRect_left(561, 195, 115, 115);
const Vec2 checkPos_right[3] = {Vec2(342, 248), Vec2(615, 248), Vec2(478, 248)};
const Vec2 checkPos_left[3] = {Vec2(361, 248), Vec2(110, 248), Vec2(232, 248)};
const Vec2 unDoPos_right(223, 245);
const Vec2 unDoPos_left(490, 245);
const Rect reloadRect(448, 1205, 62, 62);
const Rect gotoMapRect(529, 1205, 62, 62);
const Rect settingRect(615, 1205, 62, 62);

bool isInit = true;

namespace {

constexpr const char* kTimerKey = "GameScene::tick";
constexpr const char* kKeepKey = "GameScene::keep";
// How often the board in play is looked at for moves not yet stored: a kill loses at most this
// long of play (and the write itself).
constexpr float kKeepInterval = 0.5f;
constexpr const char* kFont = "fonts/lohit.ttf";
constexpr const char* kAutoFillName = "AUTOFILL";
constexpr const char* kSizeLabelName = "SIZE_LABEL";

const Color3B kUndoOn(230, 230, 255);
const Color3B kUndoOff(100, 100, 100);
// The world count in its pill, and the quieter dashes that stand there until it is shown.
const Color3B kCountShown(0, 0, 0);
const Color3B kCountWaiting(138, 143, 176);

// Where the background draws the hint button's disc, by hand: with no hint left a shade lies
// over it, so that it no longer looks ready to press.
const Vec2 kHintDiscRight(107.5f, 248);
const Vec2 kHintDiscLeft(618.5f, 248);
constexpr const char* kHintShadeName = "HINT_SHADE";

// Hint badge x by hints left (1, 2, 3 or more) and hand; all at y = 318.
constexpr float kBadgeY = 318;
const float kBadgeRight[3][3] = {{105, 0, 0}, {95, 120, 0}, {80, 105, 130}};
const float kBadgeLeft[3][3] = {{614, 0, 0}, {605, 640, 0}, {593, 618, 643}};

// How a board of each width sits in the frame: scale about its centre and offset. The 10, 15
// and 20 boards are scaled so that their clue band and grid, lines included, take the board
// panel's width less 15 points each side (x 15 to 705 on the screen) and are centred across
// it; at larger scales their grid ran into the panel's rim and past it, its right border line
// cut off, and the row clues touched the left edge.
struct Placement {
    int width;
    float scale;
    Vec2 position;
};
const Placement kPlacements[] = {
    {5, 1.01f, Vec2(0, 0)},
    {10, 0.627f, Vec2(-127.3f, -235)},
    {15, 0.445f, Vec2(-189.7f, -350)},
    {20, 0.345f, Vec2(-215.5f, -400)},
    {25, 0.288f, Vec2(-223, -450)},
};

const Placement& placementFor(int width) {
    for (const Placement& p : kPlacements)
        if (p.width == width) return p;
    // The catalogue holds only these sizes; anything else gets the nearest smaller frame.
    const int i = std::clamp(width / 5 - 1, 0, 4);
    return kPlacements[i];
}

// The board stays drawn while the scenes slide, but any save from here on (the app sent to the
// background mid-slide) must not take the tabs' stage for the saved board's, and a success still
// pending must not open its popup on the screen being left.
void leaveFor(GameScene* from, Scene* scene) {
    from->leaving = true;
    if (!scene) {
        tv::log("GameScene: no screen to go to");
        return;
    }
    if (from->board) from->board->leaveScreen();
    Director::getInstance()->replaceScene(TransitionSlideInL::create(0.3f, scene));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and set-up

GameScene::~GameScene() {
    if (Director* d = Director::peekInstance()) {
        if (touchListener) d->getEventDispatcher()->removeEventListener(touchListener);
        if (keyListener) d->getEventDispatcher()->removeEventListener(keyListener);
    }
    touchListener = nullptr;
    keyListener = nullptr;
}

Scene* GameScene::createScene() {
    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    if (GameScene* layer = GameScene::create()) scene->addChild(layer);
    return scene;
}

GameScene* GameScene::create() {
    return createAndInit<GameScene>();
}

bool GameScene::init() {
    if (!Layer::init()) return false;
    initVar();
    setLeftRightPosition();
    spInit();
    drawBackground();
    touchEventRegist();
    makeStage(0);
    // Held under popups with the rest of the screen: their choices store the board themselves.
    schedule([this](float) { gameData->keepBoardInPlay(); }, kKeepInterval, kKeepKey);

    char name[32];
    std::snprintf(name, sizeof name, "[%d][%d]", gameData->curMap, gameData->getStage().id);
    AnalyticsPlugin::logScreen(name);
    return true;
}

void GameScene::initVar() {
    visibleSize = Director::getInstance()->getVisibleSize();
    gameData = GameData::sharedData();
    gameData->showAdmob();

    curTool = -1;
    isGesture = false;
    isInit = true;
    bgSp = nullptr;
    board = nullptr;
    clipNode = nullptr;
    selectSp = nullptr;
    undoSp = nullptr;
    for (Sprite*& s : hintSp) s = nullptr;
    gestureSp = nullptr;
    stageLabel = nullptr;

    timeLabel = ActionUtil::labels("", kFont, 25, Vec2(686, 1151), Vec2(1, 0.5f), Color3B(255, 255, 255));
    if (timeLabel) addChild(timeLabel, 10);
    brokenLabel = ActionUtil::labels("", kFont, 25, Vec2(420, 1151), Vec2(1, 0.5f), kCountShown);
    if (brokenLabel) addChild(brokenLabel, 10);
    showRecordPlaceholder();

    resumedBoard = gameData->saveFlag;
    if (gameData->saveFlag) {
        gameData->autoFill = false;
        gameData->loadGameData();
    }
    gameData->getGlobalStageData(0);

    undoPos = Vec2(-10, -10);
    for (Vec2& p : hintPos) p = Vec2(-10, -10);
}

int GameScene::getHintCount() {
    // A new board gets the hints of its size; a resumed board, or one laid out again, keeps what
    // it had left. The resume flag alone cannot tell: it is already set for the stage after NEXT.
    const int n = isInit && !resumedBoard ? std::min(gameData->curMap + 1, 3) : gameData->hintCount;
    gameData->setHintsLeft(n);
    hintLeft = n;
    return n;
}

void GameScene::setLeftRightPosition() {
    const bool right = gameData->leftRight == 2;
    okRect = right ? okRect_right : okRect_left;
    blankRect = right ? blankRect_right : blankRect_left;
    autoFillRect = right ? autoFill_right : autoFill_left;
    hintRect = right ? hintRect_right : hintRect_left;
    for (int i = 0; i < 3; ++i) checkPos[i] = right ? checkPos_right[i] : checkPos_left[i];
    undoPos = right ? unDoPos_right : unDoPos_left;

    hintLeft = getHintCount();
    if (hintLeft <= 0) return;
    const int n = std::min(hintLeft, 3);
    const float(*xs)[3] = right ? kBadgeRight : kBadgeLeft;
    for (int i = 0; i < n; ++i) hintPos[i] = Vec2(xs[n - 1][i], kBadgeY);
}

void GameScene::spInit() {
    if (undoSp) {
        removeChild(undoSp, true);
        undoSp = nullptr;
    }
    for (Sprite*& s : hintSp) {
        if (s) removeChild(s, true);
        s = nullptr;
    }

    undoSp = ActionUtil::sprite("Image/button_undo.png", Rect(0, 0, 94, 94), undoPos, false);
    if (undoSp) addChild(undoSp, 2);
    // Lit only when the board has a move to take back: a fresh board has none, and one the
    // screen is laid out again around (after the settings or a cancelled question) has what it
    // had, maybe nothing.
    setUndoColor(board && board->undoShown);

    hintLeft = getHintCount();
    for (int i = 0; i < std::min(hintLeft, 3); ++i) {
        hintSp[i] = ActionUtil::sprite("Image/hint_count.png", Rect(0, 0, 27, 27), hintPos[i], false);
        if (!hintSp[i]) continue;
        hintSp[i]->setScale(0.8f);
        addChild(hintSp[i], 5);
    }
    showHintState();
}

void GameScene::showHintState() {
    removeChildByName(kHintShadeName, true);
    if (hintLeft > 0) return;
    const Vec2 at = gameData->leftRight == 2 ? kHintDiscRight : kHintDiscLeft;
    if (Sprite* shade = ActionUtil::sprite("Image/button_dim.png", Rect(0, 0, 100, 100), at, false))
        addChild(shade, 2, kHintShadeName);
}

void GameScene::drawBackground() {
    if (bgSp) {
        removeChild(bgSp, true);
        bgSp = nullptr;
    }
    const char* bg = gameData->leftRight == 2 ? "Image/bg.png" : "Image/bg2.png";
    bgSp = ActionUtil::sprite(bg, Rect(0, 0, 720, 1280), Vec2(visibleSize.width / 2, visibleSize.height / 2),
                              false);
    if (bgSp) addChild(bgSp, 0);

    if (selectSp) {
        removeChild(selectSp, true);
        selectSp = nullptr;
    }
    selectSp = ActionUtil::sprite("Image/button_select.png", Rect(0, 0, 120, 120), checkPos[1], false);
    if (selectSp) addChild(selectSp, 20);

    checkAutoFill(3);
}

void GameScene::makeStage(int mode) {
    if (mode != -2) {
        // A new board (a new screen, a restart, the next stage), whether the tutorial comes first
        // or not: its hints and its undo are a new board's, and after the tutorial it is built
        // the way it was asked for.
        isInit = true;
        boardMode = mode;
        setLeftRightPosition();
    }
    if (mode == -2 || (!gameData->firstPlay && gameData->playCount > 2)) {
        spInit();
        makeStageBoard(boardMode);
        return;
    }

    // The gesture tutorial comes first; the board is built once it is touched away.
    gameData->tutorialShown();
    isGesture = true;
    if (gestureSp) removeChild(gestureSp, true);
    gestureSp = ActionUtil::sprite("Image/gesture_first.png", Rect(0, 0, 526, 848),
                                   Vec2(visibleSize.width / 2, visibleSize.height / 2), false);
    if (!gestureSp) {
        // Without its picture the tutorial still waits for its touch.
        startTouch();
        return;
    }
    gestureSp->setScale(1.2f, 0.0f);
    addChild(gestureSp, 101);
    gestureSp->runAction(
        Sequence::create({DelayTime::create(0.5f), ScaleTo::create(0.2f, 1.2f, 1.4f),
                          ScaleTo::create(0.2f, 1.2f, 1.2f), CallFunc::create([this] { startTouch(); })}));
}

void GameScene::makeStageN() {
    makeStage(-2);
}

void GameScene::makeStageBoard(int mode) {
    gameData->getGlobalStageData(0);
    const StageData stage = mode == 1 ? gameData->getStageContinue() : gameData->getStage();
    gameData->boardBuilt();

    removeChildByName(kSizeLabelName);
    char text[32];
    std::snprintf(text, sizeof text, "%dx", stage.width);
    if (Label* size = ActionUtil::labels(text, kFont, 60, Vec2(7, 1175), Vec2(0, 0), Color3B(255, 255, 255)))
        addChild(size, 10, kSizeLabelName);

    if (stageLabel) {
        removeChild(stageLabel, true);
        stageLabel = nullptr;
    }
    std::snprintf(text, sizeof text, "(%d)", stage.id + 1);
    stageLabel = ActionUtil::labels(text, kFont, 60, Vec2(320, 1185), Vec2(0, 0), Color3B(255, 255, 255));
    if (stageLabel) {
        stageLabel->setScale(0.65f);
        addChild(stageLabel, 10);
    }

    // By then the world count asked for above has usually come in; until then the pill says it
    // is coming rather than show the last board's count, or nothing.
    showRecordPlaceholder();
    runAction(Sequence::create({DelayTime::create(1.5f), CallFunc::create([this] { getRecordLabel(); })}));

    if (clipNode) {
        removeChild(clipNode, true);
        clipNode = nullptr;
    }
    board = BoardLayer::layer(this);
    if (!board) {
        tv::log("GameScene: the board could not be made");
        return;
    }
    board->setAnchorPoint(Vec2(0.5f, 0.5f));
    const Placement& place = placementFor(stage.width);
    board->setScale(place.scale);
    board->setPosition(place.position);

    // The stencil's shape sets the visible area; its colour is never drawn.
    DrawNode* stencil = DrawNode::create();
    const Vec2 corners[4] = {Vec2(0, 0), Vec2(715, 0), Vec2(715, 825), Vec2(0, 825)};
    stencil->drawPolygon(corners, 4, Color4F(0, 0, 0, 0), 4, Color4F(0, 0, 0, 0));
    clipNode = ClippingNode::create(stencil);
    clipNode->setContentSize(Size(715, 825));
    clipNode->setAnchorPoint(Vec2(0, 0));
    clipNode->setPosition(Vec2(5, 330));
    clipNode->setInverted(false);
    clipNode->addChild(board, 12);
    addChild(clipNode, 3);

    board->drawBoard(stage.id);
    checkButton(1);
    startTouch();
    board->startLayer();
}

// ---------------------------------------------------------------------------------------------
// Input, timer and buttons

void GameScene::touchEventRegist() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    touchListener = EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);
    touchListener->setEnabled(false);

    keyListener = EventListenerKeyboard::create();
    keyListener->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    dispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
}

void GameScene::dismissGesture() {
    isGesture = false;
    if (!gestureSp) {
        makeStageN();
        return;
    }
    Sprite* picture = gestureSp;
    picture->stopAllActions();
    picture->runAction(Sequence::create({ScaleTo::create(0.1f, 1.2f, 1.4f), ScaleTo::create(0.2f, 1.2f, 0.0f),
                                         CallFuncN::create([this](Node* n) {
                                             // Shrunk to a line it shows nothing; it goes with the board's
                                             // arrival.
                                             if (n == gestureSp) gestureSp = nullptr;
                                             n->removeFromParent();
                                             makeStageN();
                                         })}));
}

bool GameScene::onTouchBegan(Touch* touch, Event* event) {
    (void)event;
    if (!undoSp) spInit();
    if (isGesture) {
        dismissGesture();
        return true;
    }
    const Vec2 p = touch->getLocation();
    if (okRect.containsPoint(p)) {
        gameData->soundFX(3);
        checkButton(1);
    } else if (blankRect.containsPoint(p)) {
        gameData->soundFX(3);
        checkButton(2);
    } else if (autoFillRect.containsPoint(p)) {
        gameData->soundFX(3);
        checkAutoFill(3);
    } else if (hintRect.containsPoint(p)) {
        gameData->soundFX(2);
        checkHint();
    } else if (reloadRect.containsPoint(p)) {
        gameData->soundFX(2);
        showMsg(MSG_RETRY);
    } else if (gotoMapRect.containsPoint(p)) {
        gameData->soundFX(2);
        showMsg(MSG_LEAVE);
    } else if (settingRect.containsPoint(p)) {
        gameData->soundFX(2);
        showSetting();
    } else if (undoSp && undoSp->getBoundingBox().containsPoint(p)) {
        gameData->soundFX(3);
        checkUndo();
    }
    return true;
}

void GameScene::onKeyReleased(KeyCode key, Event* event) {
    (void)event;
    if (key != KeyCode::KEY_BACK) return;
    // Never disabled: the back key asks the leave question even over another popup. Not between
    // a solve and its success popup, though: the solve wins, and its popup is the only one.
    if (isGesture)
        dismissGesture();
    else if (!(board && board->solved && !popupShown()))
        showMsg(MSG_LEAVE);
}

bool GameScene::popupShown() const {
    for (Node* child : getChildren())
        if (dynamic_cast<Navigator*>(child)) return true;
    return false;
}

void GameScene::startTouch() {
    schedule([this](float dt) { update(dt); }, 1.0f, kTimerKey);
    if (touchListener) touchListener->setEnabled(true);
}

void GameScene::stopTouch() {
    unschedule(kTimerKey);
    if (touchListener) touchListener->setEnabled(false);
}

void GameScene::update(float dt) {
    (void)dt;
    // One second per tick, whatever the frame times added up to.
    gameData->tickBoardTime();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", gameData->lastTime / 60, gameData->lastTime % 60);
    if (timeLabel) timeLabel->setString(text);
}

void GameScene::showRecordPlaceholder() {
    if (!brokenLabel) return;
    brokenLabel->setString(std::string(GameData::kWorldCountDigits, '-') + " broken");
    brokenLabel->setColor(kCountWaiting);
}

void GameScene::getRecordLabel() {
    if (!brokenLabel) return;
    brokenLabel->setString(GameData::worldCountDigits(gameData->worldBrokenCount) + " broken");
    brokenLabel->setColor(kCountShown);
}

void GameScene::checkButton(int tool) {
    if (tool == curTool) return;
    curTool = tool;
    if (!selectSp || tool < 0 || tool > 2) return;
    const Vec2 target = checkPos[tool];
    selectSp->runAction(Sequence::create({ScaleTo::create(0.1f, 0.0f),
                                          CallFuncN::create([target](Node* n) { n->setPosition(target); }),
                                          ScaleTo::create(0.1f, 1.0f)}));
}

void GameScene::checkAutoFill(int mode) {
    (void)mode;
    if (!gameData->autoFill) {
        Node* ring = getChildByName(kAutoFillName);
        if (!ring) {
            ring = ActionUtil::sprite("Image/button_select.png", Rect(0, 0, 120, 120), checkPos[0], false);
            if (ring) addChild(ring, 20, kAutoFillName);
        }
        if (ring)
            ring->runAction(Sequence::create({ScaleTo::create(0.1f, 0.0f), ScaleTo::create(0.1f, 1.0f)}));
        gameData->autoFill = true;
    } else {
        removeChildByName(kAutoFillName, true);
        gameData->autoFill = false;
    }
}

void GameScene::checkUndo() {
    if (undoEnabled && board) board->undoAction();
}

void GameScene::setUndoColor(bool available) {
    undoEnabled = available;
    ActionUtil::zoomInOutOrb(undoSp, 0.2f, 1.0f, 0.9f);
    if (undoSp) undoSp->setColor(available ? kUndoOn : kUndoOff);
}

void GameScene::checkHint() {
    if (hintLeft <= 0) return;
    hintLeft -= 1;
    srand48(static_cast<long>(std::time(nullptr)));
    if (board) board->showHint();
    if (hintLeft < 3 && hintSp[hintLeft]) {
        Sprite* badge = hintSp[hintLeft];
        hintSp[hintLeft] = nullptr;
        badge->runAction(Sequence::create({JumpBy::create(1.0f, Vec2(0, 0), 10, 3),
                                           CallFuncN::create([this](Node* n) { removeThis(n); })}));
    }
    gameData->setHintsLeft(hintLeft);
    showHintState();
}

void GameScene::removeThis(Node* node) {
    if (node) removeChild(node, true);
}

// ---------------------------------------------------------------------------------------------
// Popups and what their choices do

void GameScene::showMsg(int type) {
    stopTouch();
    // Holds the screen's own timers and actions, the delayed world count among them.
    pause();
    Navigator* popup = Navigator::layer();
    if (!popup) return;
    popup->setAnchorPoint(Vec2(0, 0));
    popup->setPosition(Vec2(0, 0));
    addChild(popup, 100);
    popup->showMessage(this, popupCallback(&GameScene::popupReturn), type);
}

void GameScene::showSetting() {
    stopTouch();
    pause();
    Navigator* popup = Navigator::layer();
    if (!popup) return;
    popup->setAnchorPoint(Vec2(0, 0));
    popup->setPosition(Vec2(0, 0));
    addChild(popup, 100);
    popup->showSetting(this, popupCallback(&GameScene::popupReturn));
}

void GameScene::successGame() {
    if (leaving) return;  // the clear was recorded when the board was left
    stopTouch();
    successGamePopup(this);
}

void GameScene::successGamePopup(Node* node) {
    if (node && node->getParent() == this) removeChild(node, true);
    if (Navigator* popup = Navigator::layer()) {
        popup->setAnchorPoint(Vec2(0, 0));
        popup->setPosition(Vec2(0, 0));
        addChild(popup, 100);
        popup->showSuccess(this, popupCallback(&GameScene::popupReturn));
    }
    // The clear was recorded with the solve (GameData::solveBoard); the popup shows the stage as
    // it stood before that.
}

void GameScene::popupReturn(Node* node, Ref* data) {
    if (node && node->getParent() == this) removeChild(node, true);
    int code = -1;
    if (auto* value = dynamic_cast<Integer*>(data)) code = value->getValue();
    if (data) data->release();

    switch (code) {
        case RETURN_RESUME:
            // The leave question asked over another popup (the back key works over any), or over
            // a solved board waiting for its success popup: back to that, with the screen still
            // stopped. Starting it here let the hint button work on the solved board, and the
            // cell it filled was then stored as the unfinished board of the next stage.
            if (popupShown() || (board && board->solved)) break;
            gameData->resumeBoard();
            startTouch();
            resume();
            restartResumeStage();
            break;
        case RETURN_RESTART:
            gameData->restartBoard();
            startTouch();
            resume();
            restartStage();
            break;
        case RETURN_NEXT_STAGE:
            // One flush for the whole step, once the next board is built.
            gameData->prepareNextStage();
            resumedBoard = false;
            startTouch();
            resume();
            board = nullptr;
            if (!gameData->nextStage()) {
                // Every stage of this size is done: the all-clear popup over the board just solved.
                if (Navigator* popup = Navigator::layer()) {
                    popup->setAnchorPoint(Vec2(0, 0));
                    popup->setPosition(Vec2(0, 0));
                    addChild(popup, 100);
                    popup->showAllClear(this, popupCallback(&GameScene::popupReturn));
                }
            } else {
                if (clipNode) removeChild(clipNode, true);
                clipNode = nullptr;
                makeStage(1);
            }
            gameData->commitNextStage();
            break;
        case RETURN_LEAVE_STAGE:
            // A solved board has its clear stored already: leaving it stores nothing more.
            if (!(board && board->solved)) gameData->leaveBoard(board && board->filledCount > 0);
            leaveFor(this, MapScene::createScene());
            break;
        case RETURN_TITLE:
            gameData->leaveToTitle();
            leaveFor(this, IntroScene::createScene());
            break;
        case RETURN_STAGE_SELECT:
            gameData->leaveToStageList();
            leaveFor(this, MapScene::createScene());
            break;
        default:
            break;
    }
}

void GameScene::restartStage() {
    if (clipNode) {
        if (board) clipNode->removeChild(board, true);
        removeChild(clipNode, true);
    }
    board = nullptr;
    clipNode = nullptr;
    setUndoColor(false);
    isInit = true;
    resumedBoard = false;
    setLeftRightPosition();
    spInit();
    makeStage(0);
}

void GameScene::restartResumeStage() {
    isInit = false;
    setLeftRightPosition();
    spInit();
    drawBackground();
    // drawBackground switched automatic filling; switch it back so only its ring moves.
    checkAutoFill(-1);
    checkButton(1);
    if (board) board->reLoadControl();
}
