// The title screen: the title picture, the record bar with the player's position, the play button.
#pragma once

#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"

namespace tv {
class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;
class Sprite;
}  // namespace tv

class GameData;

class IntroScene : public tv::LayerColor {
public:
    ~IntroScene() override;
    bool init() override;
    virtual void onTouchesEnded(const std::vector<tv::Touch*>& touches, tv::Event* event);
    virtual void onKeyReleased(tv::KeyCode key, tv::Event* event);

    static tv::Scene* createScene();
    static IntroScene* create();

    void initVar();
    void drawBackground();
    // Writes the player's position onto the record bar once it has slid in.
    void sucessScoreFinished();
    void touchEventRegist();
    // To the stage list, or straight back onto the saved board.
    void gotoMap();

    tv::Size visibleSize;
    GameData* gameData = nullptr;
    tv::Sprite* recordBarSp = nullptr;
    tv::Sprite* playBtnSp = nullptr;
    tv::EventListenerTouchAllAtOnce* touchListener = nullptr;
    tv::EventListenerKeyboard* keyListener = nullptr;

private:
    // Set once the screen is on its way out: a second press during the button's blink must not
    // start a second scene change.
    bool leaving = false;
};
