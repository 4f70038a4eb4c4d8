// The play screen: the layer that hosts the board and answers its calls (tool, undo button, end of input, solved stage).
#pragma once

#include "engine/scene/Scene.h"

namespace tv {
class EventListenerTouchOneByOne;
class Sprite;
}  // namespace tv

class GameData;

class GameScene : public tv::Layer {
public:
    ~GameScene() override;
    bool init() override;

    static tv::Scene* createScene();
    static GameScene* create();

    // Stops the timer tick and the screen's own touches (popups, a solved board).
    void stopTouch();
    // Undo available or not: the button pulses and takes its colour.
    void setUndoColor(bool available);
    // The board is solved and its finishing effects are over.
    void successGame();
    void successGamePopup(tv::Node* node);

    GameData* gameData = nullptr;
    tv::EventListenerTouchOneByOne* touchListener = nullptr;
    // The tool the board applies at the end of a touch: 1 fill, 2 mark X; -1 before the first board.
    int curTool = -1;
    tv::Sprite* undoSp = nullptr;
    bool undoEnabled = false;
};
