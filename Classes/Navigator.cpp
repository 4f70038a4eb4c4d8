// Popups of the play screen: building, opening and closing them, ad pacing, and their touch rules.
#include "Navigator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ActionUtil.h"
#include "GameData.h"
#include "IntroScene.h"
#include "Particle.h"
#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

using namespace tv;

const Rect succNextRect(120, 550, 160, 160);
const Rect succMapRect(290, 550, 160, 160);
const Rect succExitRect(460, 550, 160, 160);
const Rect succCommentRect(300, 390, 160, 160);
const Rect msgOkRect(164, 480, 150, 150);
const Rect msgCancelRect(405, 480, 150, 150);
const Rect settingResumeRect(100, 284, 125, 125);
const Rect settingMapRect(296, 284, 125, 125);
const Rect settingFxRect(490, 284, 125, 125);
const Rect settingLeftRightRect(370, 450, 107, 107);
const Rect settingOMarkRect1(235, 725, 100, 100);
const Rect settingOMarkRect2(335, 725, 100, 100);
const Rect settingOMarkRect3(435, 725, 100, 100);
const Rect settingOMarkRect4(535, 725, 100, 100);
const Rect settingXMarkRect1(235, 590, 100, 100);
const Rect settingXMarkRect2(335, 590, 100, 100);
const Rect settingXMarkRect3(435, 590, 100, 100);
const Rect settingXMarkRect4(535, 590, 100, 100);
const Vec2 settingLeftRightPos(360, 265);
const Vec2 settingFxPos(495, 110);
const Vec2 settingOMarkPos(87, 535);
const Vec2 settingXMarkPos(87, 400);

namespace {

const char* const kFont = "fonts/lohit.ttf";

// How often a full-screen ad comes, by stage type: every n-th success popup or restart question
// since the app started. Bigger boards take longer, so they earn an ad sooner.
const int kSuccessAdDivisor[5] = {6, 3, 2, 1, 1};
const int kRetryAdDivisor[5] = {10, 8, 6, 5, 4};

// The success popup's lines on their plate, and the all-clear line, in the popup's inks.
const Color3B kWorldTextColor(232, 96, 10);
const Color3B kRecordTextColor(42, 47, 82);
const Color3B kAllClearTextColor(59, 70, 130);

const char* handImage(int leftRight) {
    return leftRight == 1 ? "Image/popup_setting_left.png" : "Image/popup_setting_right.png";
}

}  // namespace

Navigator* Navigator::layer() {
    return create();
}

Navigator* Navigator::create() {
    return createAndInit<Navigator>();
}

bool Navigator::init() {
    if (!LayerColor::initWithColor(Color4B(0, 0, 0, 180))) return false;
    visibleSize = Director::getInstance()->getVisibleSize();
    srand48(static_cast<long>(std::time(nullptr)));
    data = GameData::sharedData();

    touchListener = EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener,
                                                                                          this);
    touchListener->setEnabled(false);
    return true;
}

Navigator::~Navigator() {
    if (Director* d = Director::peekInstance(); d && touchListener)
        d->getEventDispatcher()->removeEventListener(touchListener);
}

void Navigator::showSuccess(Ref* t, PopupCallback cb) {
    target = t;
    callback = cb;
    kind = POPUP_SUCCESS;
    showAndTouch("Image/popup_success.png", POPUP_SUCCESS);
}

void Navigator::showAllClear(Ref* t, PopupCallback cb) {
    target = t;
    callback = cb;
    kind = POPUP_ALL_CLEAR;
    showAndTouch("Image/popup_clear.png", POPUP_ALL_CLEAR);
}

void Navigator::showSetting(Ref* t, PopupCallback cb) {
    target = t;
    callback = cb;
    kind = POPUP_SETTING;
    showAndTouch("Image/popup_setting.png", POPUP_SETTING);
}

void Navigator::showMessage(Ref* t, PopupCallback cb, int message) {
    target = t;
    callback = cb;
    kind = message + 4;
    showAndTouch("Image/popup_message.png", kind);
}

void Navigator::scheduleAd() {
    const int t = data->curMap >= 0 && data->curMap < 5 ? data->curMap : 0;
    const int divisor = kind == POPUP_SUCCESS ? kSuccessAdDivisor[t] : kRetryAdDivisor[t];
    if (data->popupCount % divisor != 0) return;
    float delay = 0.4f;
    if (kind == POPUP_SUCCESS) {
        // Seasoned players get the ad a little sooner after the popup opens.
        const long lo = data->playCount > 10 ? 4 : 9;
        const long hi = data->playCount > 10 ? 15 : 16;
        const long r = lrand48();
        delay = static_cast<float>(r % (hi - lo + 1) + lo) / 10.0f;
    }
    GameData* gd = data;
    // On this layer, so that a popup closed before the delay ends takes its ad with it.
    runAction(Sequence::create({DelayTime::create(delay), CallFunc::create([gd] { gd->showFontAd(); })}));
}

void Navigator::showAndTouch(const char* image, int k) {
    pageFinished = false;
    kind = k;

    if (k == POPUP_SUCCESS || k == POPUP_RETRY) scheduleAd();

    Rect rect(0, 0, 600, 500);
    if (k == POPUP_SETTING)
        rect = Rect(0, 0, 599, 770);
    else if (k == POPUP_RETRY || k == POPUP_LEAVE)
        rect = Rect(0, 0, 600, 400);
    const float w = visibleSize.width, h = visibleSize.height;
    popupImage = ActionUtil::sprite(image, rect, Vec2(w / 2, h / 2), false);
    if (!popupImage) {
        // Without its picture the popup still takes the player's choice: an empty node keeps
        // the animations and the callback working.
        popupImage = Sprite::create();
        popupImage->setPosition(Vec2(w / 2, h / 2));
    }
    // The restart question is already open at full height; the others grow from a flat line.
    if (k != POPUP_RETRY) popupImage->setScaleY(0);
    addChild(popupImage);

    const int t = data->curMap >= 0 && data->curMap < 5 ? data->curMap : 0;
    // The stage just solved as it stood before its clear was recorded (at the solve, two seconds
    // before this popup): which stage it was, its time, and its page's count.
    const GameData::SolvedStage& solved = data->lastSolved;
    const bool fromSolve = k == POPUP_SUCCESS && solved.valid;
    const int stage = fromSolve ? solved.stage : data->curStage[t];
    if ((stage + 1) % GameData::kPageSize == 0) pageFinished = true;

    if (k == POPUP_SUCCESS) {
        data->popupCount += 1;
        const int pageCount = fromSolve ? solved.pageCount : data->getCountBreakStage(data->lastPage);
        if (pageCount == GameData::kPageSize) {
            Particle::sharedParticle()->boomParticle2(this, Vec2(w / 2, h / 2), 1.0f, 100);
            pageFinished = true;
        }
        // The two lines sit above the popup, over the board's clues: a plate of the popup's own
        // paper keeps them readable. Like the lines it stays still while the popup opens.
        recordPlate = ActionUtil::sprite("Image/popup_record.png", Rect(0, 0, 560, 124),
                                         Vec2(w / 2, h / 2 + 325), false);
        if (recordPlate) addChild(recordPlate, 5, "RECORD_PLATE");
        const std::string world = "WORLD " + GameData::worldCountDigits(data->worldBrokenCount) + " broken";
        worldLabel = ActionUtil::labels(world, kFont, 50, Vec2(w / 2 + 250, h / 2 + 350), Vec2(1, 0.5f),
                                        kWorldTextColor);
        if (worldLabel) addChild(worldLabel, 10);
        char text[64];
        const int time = fromSolve ? solved.time : data->lastTime;
        std::snprintf(text, sizeof text, "YOU RECORD  %02d:%02d", time / 60, time % 60);
        recordLabel = ActionUtil::labels(text, kFont, 50, Vec2(w / 2 + 250, h / 2 + 300), Vec2(1, 0.5f),
                                         kRecordTextColor);
        if (recordLabel) addChild(recordLabel, 10);
    } else if (k == POPUP_ALL_CLEAR) {
        // Said on the picture, under its heading; it grows and shrinks with the popup.
        allClearLabel = ActionUtil::labels(allClearLine(), kFont, 26, Vec2(300, 93), Vec2(0.5f, 0.5f),
                                           kAllClearTextColor);
        if (allClearLabel) popupImage->addChild(allClearLabel, 2, "ALL_CLEAR_TEXT");
    } else if (k == POPUP_SETTING) {
        data->soundFX(3);
        leftRightSp =
            ActionUtil::sprite(handImage(data->leftRight), Rect(0, 0, 107, 107), settingLeftRightPos, false);
        if (leftRightSp) popupImage->addChild(leftRightSp, 0, "LEFTRIGHT");
        fxMarkSp = ActionUtil::sprite("Image/popup_fxmark.png", Rect(0, 0, 63, 93), settingFxPos, false);
        if (fxMarkSp) {
            fxMarkSp->setVisible(!data->soundOn);
            popupImage->addChild(fxMarkSp);
        }
        char name[32];
        std::snprintf(name, sizeof name, "Image/%d_omark.png", data->oMark);
        oMarkSp = ActionUtil::sprite(std::string(name), settingOMarkPos, false);
        if (oMarkSp) popupImage->addChild(oMarkSp, 0, "OMARK");
        std::snprintf(name, sizeof name, "Image/%d_xmark.png", data->xMark);
        xMarkSp = ActionUtil::sprite(std::string(name), settingXMarkPos, false);
        if (xMarkSp) popupImage->addChild(xMarkSp, 0, "XMARK");
    } else if (k == POPUP_RETRY) {
        data->soundFX(3);
        data->popupCount += 1;
        if (Sprite* text =
                ActionUtil::sprite("Image/msg_retry.png", Rect(0, 0, 534, 121), Vec2(w / 2 - 50, 250), false))
            popupImage->addChild(text, 2);
    } else if (k == POPUP_LEAVE) {
        data->soundFX(3);
        if (Sprite* text =
                ActionUtil::sprite("Image/msg_map.png", Rect(0, 0, 545, 126), Vec2(w / 2 - 50, 260), false))
            popupImage->addChild(text, 2);
    }

    startTouch();
    popupImage->runAction(Sequence::create(
        {ScaleTo::create(0.3f, 1.0f, 1.2f), ScaleTo::create(0.1f, 1.0f, 1.0f), DelayTime::create(0.3f)}));
}

const char* Navigator::allClearLine() const {
    // Opened once the last stage of the size is solved, whatever the player skipped on the way.
    const int t = data->curMap >= 0 && data->curMap < puzzle::kStageTypes ? data->curMap : 0;
    const int count = std::clamp(data->stageCount[t], 0, puzzle::kMaxStages);
    for (int i = 0; i < count; ++i)
        if (!data->getIsBreakOpen(t, i)) return "You reached the last stage of this size.";
    return "Every stage of this size is solved.";
}

void Navigator::startTouch() {
    if (touchListener) touchListener->setEnabled(true);
}

void Navigator::returnPopup(int c) {
    // The first choice wins: another touch while the popup closes would run a second outcome
    // (a next stage built on a screen already being left).
    if (closing) return;
    closing = true;
    code = c;
    if (!popupImage) return;
    popupImage->runAction(
        Sequence::create({ScaleTo::create(0.2f, 1.0f, 1.2f), ScaleTo::create(0.1f, 1.0f, 0.0f),
                          CallFuncN::create([this](Node* n) { returnPopupFinished(n); })}));
}

void Navigator::returnPopupFinished(Node* node) {
    if (node) {
        if (node == popupImage) {
            popupImage = nullptr;
            fxMarkSp = oMarkSp = xMarkSp = leftRightSp = nullptr;
            allClearLabel = nullptr;
        }
        removeChild(node, true);
    }
    Integer* value = Integer::create(code);
    value->retain();
    // The receiver removes this layer, which may free it: keep it alive until the call returns.
    retain();
    if (target && callback)
        (target->*callback)(this, value);
    else
        value->release();
    release();
}

bool Navigator::onTouchBegan(Touch* touch, Event* event) {
    (void)event;
    const Vec2 p = touch->getLocation();
    tv::log("[Navigator] touch Point [%f] [%f]", p.x, p.y);
    // Still swallowed, so nothing under the closing popup answers either.
    if (closing) return true;
    switch (kind) {
        case POPUP_SUCCESS:
            touchSuccess(p);
            break;
        case POPUP_RETRY:
            touchMessage(p, RETURN_RESTART);
            break;
        case POPUP_LEAVE:
            touchMessage(p, RETURN_LEAVE_STAGE);
            break;
        case POPUP_ALL_CLEAR:
            returnPopup(RETURN_TITLE);
            break;
        case POPUP_SETTING:
            touchSetting(p);
            break;
        default:
            break;
    }
    return true;
}

void Navigator::touchSuccess(const Vec2& p) {
    if (succNextRect.containsPoint(p)) {
        returnPopup(pageFinished ? RETURN_STAGE_SELECT : RETURN_NEXT_STAGE);
    } else if (succMapRect.containsPoint(p)) {
        returnPopup(RETURN_STAGE_SELECT);
    } else if (succExitRect.containsPoint(p)) {
        // Straight to the title: no code is reported, the popup stays up while the scene slides.
        closing = true;
        if (Scene* intro = IntroScene::createScene())
            Director::getInstance()->replaceScene(TransitionSlideInR::create(0.3f, intro));
    } else if (succCommentRect.containsPoint(p)) {
        data->gotoComment();
    }
}

void Navigator::touchMessage(const Vec2& p, int okCode) {
    if (msgOkRect.containsPoint(p))
        returnPopup(okCode);
    else if (msgCancelRect.containsPoint(p))
        returnPopup(RETURN_RESUME);
}

void Navigator::replaceHandImage() {
    if (!popupImage) return;
    popupImage->removeChildByName("LEFTRIGHT");
    leftRightSp =
        ActionUtil::sprite(handImage(data->leftRight), Rect(0, 0, 107, 107), settingLeftRightPos, false);
    if (leftRightSp) popupImage->addChild(leftRightSp, 0, "LEFTRIGHT");
}

void Navigator::replaceMarkPreview(bool oMarkRow, int style) {
    if (!popupImage) return;
    const char* name = oMarkRow ? "OMARK" : "XMARK";
    popupImage->removeChildByName(name);
    char file[32];
    std::snprintf(file, sizeof file, oMarkRow ? "Image/%d_omark.png" : "Image/%d_xmark.png", style);
    Sprite* preview =
        ActionUtil::sprite(std::string(file), oMarkRow ? settingOMarkPos : settingXMarkPos, false);
    if (preview) popupImage->addChild(preview, 0, name);
    (oMarkRow ? oMarkSp : xMarkSp) = preview;
}

void Navigator::touchSetting(const Vec2& p) {
    data->soundFX(3);

    if (settingResumeRect.containsPoint(p)) {
        data->settingsChanged();
        returnPopup(RETURN_RESUME);
    } else if (settingMapRect.containsPoint(p)) {
        // The hand and mark choices stay in memory only: the map button keeps them unsaved.
        returnPopup(RETURN_LEAVE_STAGE);
    }

    if (settingLeftRightRect.containsPoint(p)) {
        data->leftRight = data->leftRight == 1 ? 2 : 1;
        replaceHandImage();
    }

    if (settingFxRect.containsPoint(p)) {
        data->soundOn = !data->soundOn;
        data->settingsChanged();
        if (fxMarkSp) fxMarkSp->setVisible(!data->soundOn);
    }

    const Rect* oRects[4] = {&settingOMarkRect1, &settingOMarkRect2, &settingOMarkRect3, &settingOMarkRect4};
    for (int s = 0; s < 4; ++s) {
        if (oRects[s]->containsPoint(p)) {
            replaceMarkPreview(true, s + 1);
            data->oMark = s + 1;
            break;
        }
    }

    const Rect* xRects[4] = {&settingXMarkRect1, &settingXMarkRect2, &settingXMarkRect3, &settingXMarkRect4};
    for (int s = 0; s < 4; ++s) {
        if (xRects[s]->containsPoint(p)) {
            replaceMarkPreview(false, s + 1);
            data->xMark = s + 1;
            break;
        }
    }
}
