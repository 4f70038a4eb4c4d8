// The puzzle board of one stage: clues, cells, drawing, touch input, clue marking, completion, hint, undo.
#pragma once

#include <vector>

#include "Hints.h"
#include "engine/base/Types.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "puzzle/StageData.h"

namespace tv {
class Event;
class EventListenerTouchOneByOne;
class Label;
class Node;
class Sprite;
class Touch;
}  // namespace tv

class GameData;
class GameScene;

// The screen area of the board in design points; a touch counts only when it begins inside it.
extern const tv::Rect boardRect;
// Sprite frames of the mark pictures; entry oMark - 1 (xMark - 1) is the one chosen in the settings.
extern const char* const oMarkImg2[4];
extern const char* const xMarkImg2[4];

// Where drawBoard puts one clue number: the label's position (board units), font size and
// horizontal scale.
struct ClueLabelPlace {
    tv::Vec2 position;
    float fontSize = 0;
    float scaleX = 1;
};

class BoardLayer : public tv::Layer {
public:
    ~BoardLayer() override;
    void draw(tv::Renderer* renderer, const tv::Transform& transform) override;
    bool init() override;
    virtual bool onTouchBegan(tv::Touch* touch, tv::Event* event);
    virtual void onTouchMoved(tv::Touch* touch, tv::Event* event);
    virtual void onTouchEnded(tv::Touch* touch, tv::Event* event);

    static BoardLayer* create();
    // A board that calls back the play screen that made it.
    static BoardLayer* layer(GameScene* scene);
    void initBoard();

    // Geometry: the centre of a cell in board units, and the cell under a point; (-1, -1) off the grid.
    tv::Vec2 map2real(int column, int row) const;
    tv::Vec2 real2map(const tv::Vec2& point) const;
    // The one way a cell changes: kind 1/4 fill, 2/5 mark X, 0 clear; the saved board follows.
    void openBlock(int kind, const tv::Vec2& cell, bool animate);
    void removeInBatch(tv::Node* node);
    void removeBatchNode(tv::Node* node);

    // Rendering.
    void drawBoard(int index);
    // The places of a row clue's labels in the order they are made (last number first), and of
    // a column clue's (first number first, highest); `out` takes `count` entries.
    static void rowCluePlaces(int width, float offsetX, int top, int row, const int* nums, int count,
                              ClueLabelPlace* out);
    static void columnCluePlaces(int width, float offsetX, int top, int column, int count,
                                 ClueLabelPlace* out);
    void drawCurStage();
    void reLoadControl();
    void onDraw(const tv::Transform& transform, uint32_t flags);

    // Touch input.
    void startLayer();
    void checkLinear();
    void showHideGrid(const tv::Vec2& point, bool show);

    // Clue marking and automatic filling.
    void checkPanel();
    void checkAutoFill();

    // Completion, hint and undo.
    bool checkHintComplete();
    bool checkComplete();
    void sucessFinished();
    void showHint();
    void undoAction();

    GameScene* scene = nullptr;
    GameData* data = nullptr;
    puzzle::StageData stage{};
    int top = 0;
    int gridLeft = 0;
    bool busy = false;
    bool undoShown = false;
    float areaWidth = 0, areaHeight = 0;
    float contentWidth = 0, contentHeight = 0;
    float offsetX = 0, offsetY = 0;
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    int filledCount = 0;
    tv::Sprite* markSprites[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    tv::Sprite* coverSprites[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    tv::Label* counterLabel = nullptr;
    tv::Sprite* rowBar = nullptr;
    tv::Sprite* columnBar = nullptr;
    LeftHint rowClues[puzzle::kMaxSide];
    TopHint columnClues[puzzle::kMaxSide];
    LeftHint rowRuns[puzzle::kMaxSide];
    TopHint columnRuns[puzzle::kMaxSide];
    std::vector<tv::Sprite*> previewSprites;
    std::vector<tv::Vec2> solutionCells;
    std::vector<Move> undoHistory;
    std::vector<Move> pendingChecks;
    tv::EventListenerTouchOneByOne* touchListener = nullptr;
    bool touchActive = false;
    int touchState = 0;
    tv::Vec2 startPoint, currentPoint;
    tv::Vec2 lastCell{-1000, -1000};
    tv::CustomCommand drawCommand;
    bool boardDrawn = false;
    // Set by checkComplete: the board takes no more touches, and its screen waits for the
    // success popup.
    bool solved = false;
    // Counted in GameData::boardsOnScreen: from drawBoard until leaveScreen or destruction.
    bool countedOnScreen = false;

    // The board is being left: it stays drawn through the scene change, but GameData no longer
    // takes curMap and curStage for the saved board's stage.
    void leaveScreen();

private:
    bool inBoard(int column, int row) const;
    const char* oMarkFrame() const;
    const char* xMarkFrame() const;
    void recheckRow(int row);
    void recheckColumn(int column);
    void pushUndo(Move&& move);
};
