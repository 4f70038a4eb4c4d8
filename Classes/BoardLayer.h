// The puzzle board of one stage on screen: draws what its rules model holds and turns touches into moves for
// it.
#pragma once

#include <vector>

#include "Hints.h"
#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "puzzle/Board.h"
#include "puzzle/StageData.h"

namespace tv {
class DrawNode;
class Event;
class EventListenerKeyboard;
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
    float scaleY = 1;
};

class BoardLayer : public tv::Layer {
public:
    ~BoardLayer() override;
    void draw(tv::Renderer* renderer, const tv::Transform& transform) override;
    bool init() override;
    virtual bool onTouchBegan(tv::Touch* touch, tv::Event* event);
    virtual void onTouchMoved(tv::Touch* touch, tv::Event* event);
    virtual void onTouchEnded(tv::Touch* touch, tv::Event* event);
    // The system took the touch back: the preview and both bars go, no cell changes.
    virtual void onTouchCancelled(tv::Touch* touch, tv::Event* event);

    static BoardLayer* create();
    // A board that calls back the play screen that made it.
    static BoardLayer* layer(GameScene* scene);
    void initBoard();

    // Geometry: the centre of a cell in board units, and the cell under a point; (-1, -1) off the grid.
    tv::Vec2 map2real(int column, int row) const;
    tv::Vec2 real2map(const tv::Vec2& point) const;
    // Sets one cell from outside the touch path: kind 1/4 fill, 2/5 mark X, 0 clear, anything else
    // leaves it. Like every change it goes through the model and applyChange.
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
    // A row clue's places as rowCluePlaces gives them, kept where they fit; where they run past
    // `leftEdge` or two numbers stand closer than a third of a digit, the line is packed anew from
    // its first place leftwards with two thirds of a digit between numbers, its step and scale
    // shrinking together (never growing) as far as it takes to fit. `widths` are the labels' unscaled widths
    // and `digits` their lengths in characters, in the order of the places. Returns true when it changed
    // anything.
    static bool fitRowClue(ClueLabelPlace* places, const float* widths, const int* digits, int count,
                           float leftEdge);
    void drawCurStage();
    void reLoadControl();
    void onDraw(const tv::Transform& transform, uint32_t flags);

    // Touch input.
    void startLayer();
    void checkLinear();
    void showHideGrid(const tv::Vec2& point, bool show);

    // Clue marking and automatic filling.
    // Gives every clue number the colour of its state in the model (pink when met).
    void checkPanel();
    // Applies what automatic filling proposes now, as an undo step of its own. The end of a touch
    // does not need it: the model fills automatically as part of the touch's move.
    void checkAutoFill();

    // Completion, hint, undo and redo.
    bool checkHintComplete();
    // Ends the board once the model holds it solved (touches off, empty cells fade, success 2 s
    // later); true when solved.
    bool checkComplete();
    void sucessFinished();
    void showHint();
    void undoAction();
    // Makes the last undone move again, until the next new move.
    void redoAction();

    // The one path of every change the model reports (touch, automatic filling, hint, undo,
    // redo, restored and given cells): sprites, counter, clue colours, the saved-board mirror,
    // the undo button and completion, always together.
    void applyChange(const puzzle::Change& change, bool animate);

    // The board's rules and state; everything on screen follows it.
    const puzzle::Board& model() const { return _model; }

    // Desktop play, added to the touches (which work as on the phone): the right button marks X
    // and the middle one, or Shift with the left, clears, whatever the tool; the keyboard moves a
    // cursor cell and fills, marks or clears it; undo, redo, hint, automatic filling, the tool and
    // a key overlay have keys of their own. Nothing of it acts while a popup, the tutorial or a
    // solved board holds the screen.
    void onKeyPressed(tv::KeyCode key, tv::Event* event);
    // The cursor appears with the first key and goes with the next touch.
    bool cursorShown() const;
    puzzle::CellPos cursorCell() const { return _cursor; }
    void toggleKeyOverlay();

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
    // What the mark sprites show, copied from the model by applyChange; the rules never read it.
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    int filledCount = 0;
    tv::Sprite* markSprites[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    tv::Sprite* coverSprites[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    tv::Label* counterLabel = nullptr;
    tv::Sprite* rowBar = nullptr;
    tv::Sprite* columnBar = nullptr;
    LeftHint rowClues[puzzle::kMaxSide];
    TopHint columnClues[puzzle::kMaxSide];
    std::vector<tv::Sprite*> previewSprites;
    std::vector<tv::Vec2> solutionCells;
    tv::EventListenerTouchOneByOne* touchListener = nullptr;
    bool touchActive = false;
    int touchState = 0;
    // The finger that holds the board; other fingers are not claimed until it lifts.
    int touchId = -1;
    tv::Vec2 startPoint, currentPoint;
    tv::Vec2 lastCell{-1000, -1000};
    tv::CustomCommand drawCommand;
    bool boardDrawn = false;
    // Set by checkComplete when it ends the board: it takes no more touches, and its screen waits
    // for the success popup.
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
    void recolourRow(int row);
    void recolourColumn(int column);
    // Brings the mark sprite of a cell in line with the model.
    void showCell(int column, int row, bool animate);
    // The saved board of GameData follows every cell a change set.
    void mirrorSavedBoard(const puzzle::Change& change);
    // The cell index under a point, -1 or the side when off the grid on that axis.
    puzzle::CellPos cellIndex(const tv::Vec2& point) const;
    // The straight run from the touch's start towards the finger, as both the preview and the
    // lift take it.
    puzzle::Move strokeFor(const tv::Vec2& from, const tv::Vec2& to, int tool) const;

    // The play screen takes the desktop's extra input now.
    bool screenTakesInput() const;
    void showCursor();
    void hideCursor();
    // Moves the cursor to (column, row), clamped to the grid; with `paint`, the cells passed
    // take what the last fill, mark or clear key left on its cell.
    void moveCursor(int column, int row, bool paint);
    // A fill, mark or clear key at the cursor: the tool's tap, as a touch would make it.
    void keyStroke(int tool);

    puzzle::Board _model;
    puzzle::Move _previewMove;
    tv::EventListenerKeyboard* _keyListener = nullptr;
    tv::DrawNode* _cursorNode = nullptr;
    puzzle::CellPos _cursor;
    // The tool a touch's button or Shift chose (0: the screen's tool at the lift).
    int _touchTool = 0;
    bool _paintSet = false;
    puzzle::CellState _paint = puzzle::CellState::Empty;
};
