// The play screen: the layer that hosts the board, its buttons, timer and labels, and the popups' outcomes.
#pragma once

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"

namespace tv {
class ClippingNode;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Sprite;
class Touch;
}  // namespace tv

class BoardLayer;
class GameData;

// Layout of the play screen for each hand (rectangles x, y, width, height; lower-left corner).
// The buttons are drawn into the background picture at these areas.
extern const tv::Rect okRect_right, okRect_left;
extern const tv::Rect blankRect_right, blankRect_left;
extern const tv::Rect autoFill_right, autoFill_left;
extern const tv::Rect hintRect_right, hintRect_left;
extern const tv::Vec2 checkPos_right[3], checkPos_left[3];  // auto-fill, fill, mark
extern const tv::Vec2 unDoPos_right, unDoPos_left;
// The three buttons at the top, the same for both hands.
extern const tv::Rect reloadRect, gotoMapRect, settingRect;

// True while the board being built is a fresh one (new screen, restart, next stage); false once
// the screen has been laid out again around a board in progress. Decides the hint count.
extern bool isInit;

class GameScene : public tv::Layer {
public:
    ~GameScene() override;
    // The one-second timer tick (scheduled by startTouch, not every frame).
    void update(float dt) override;
    bool init() override;
    virtual bool onTouchBegan(tv::Touch* touch, tv::Event* event);
    virtual void onKeyReleased(tv::KeyCode key, tv::Event* event);

    static tv::Scene* createScene();
    static GameScene* create();

    // Set-up.
    void initVar();
    void setLeftRightPosition();
    int getHintCount();
    void spInit();
    void drawBackground();
    void makeStage(int mode);
    void makeStageBoard(int mode);
    void makeStageN();

    // Controls and flow.
    void touchEventRegist();
    void startTouch();
    // Stops the timer tick and the screen's own touches (popups, a solved board).
    void stopTouch();
    // A popup is on the screen (the one that just answered is gone by then).
    bool popupShown() const;
    void getRecordLabel();
    // Dashes in the world-count pill while the count of this board is on its way.
    void showRecordPlaceholder();
    void checkButton(int tool);
    void checkAutoFill(int mode);
    void checkUndo();
    // Undo available or not: the button pulses and takes its colour.
    void setUndoColor(bool available);
    void checkHint();
    // Shades the hint button while no hint is left.
    void showHintState();
    void removeThis(tv::Node* node);
    void showMsg(int type);
    void showSetting();
    // The board is solved and its finishing effects are over.
    void successGame();
    void successGamePopup(tv::Node* node);
    void popupReturn(tv::Node* node, tv::Ref* data);
    void restartStage();
    void restartResumeStage();

    tv::Size visibleSize;
    GameData* gameData = nullptr;
    tv::Sprite* bgSp = nullptr;
    BoardLayer* board = nullptr;
    tv::ClippingNode* clipNode = nullptr;
    tv::EventListenerTouchOneByOne* touchListener = nullptr;
    tv::EventListenerKeyboard* keyListener = nullptr;
    // The tool the board applies at the end of a touch: 1 fill, 2 mark X; -1 before the first board.
    int curTool = -1;
    int hintLeft = 0;
    tv::Sprite* selectSp = nullptr;
    tv::Sprite* undoSp = nullptr;
    tv::Sprite* hintSp[3] = {};
    tv::Sprite* gestureSp = nullptr;
    bool isGesture = false;
    bool undoEnabled = false;
    // The player is leaving for another screen: a success still pending must not open its popup.
    bool leaving = false;
    // The board on screen came back from the saved board and keeps the hints it had left.
    bool resumedBoard = false;
    // How the board the tutorial stands before is built once it is touched away (makeStage's mode).
    int boardMode = 0;
    tv::Label* stageLabel = nullptr;
    tv::Label* timeLabel = nullptr;
    tv::Label* brokenLabel = nullptr;
    tv::Vec2 checkPos[3];
    tv::Rect okRect, blankRect, autoFillRect, hintRect;
    tv::Vec2 hintPos[3];
    tv::Vec2 undoPos;

private:
    void dismissGesture();
};
