// The puzzle board on screen: sprites and labels drawn from the rules model, touches turned into its moves.
#include "BoardLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "ActionUtil.h"
#include "GameData.h"
#include "GameScene.h"
#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "puzzle/Runs.h"

using namespace tv;
using puzzle::kMaxSide;

// Shows a number-clue puzzle and turns input into moves: touch and key handlers build a Move,
// _model applies it and answers with a Change, and applyChange brings sprites, counter, clue
// colours, the saved copy and the undo button into line with it. The model owns the cell states;
// the arrays here only record what is on screen. drawBoard has to run before input or drawing
// makes sense, since it loads the stage, resets the model and sets the offsets used by the
// coordinate conversions. When a change solves the board, checkComplete stops touches and reports
// success to the scene after a delay.
const Rect boardRect(5, 330, 710, 825);
const char* const oMarkImg2[4] = {"1_omark.png", "2_omark.png", "3_omark.png", "4_omark.png"};
const char* const xMarkImg2[4] = {"1_xmark.png", "2_xmark.png", "3_xmark.png", "4_xmark.png"};

namespace {

// Side of one cell. The literal 45 in the placement code is half of it, so the two must change
// together.
constexpr float kCell = 90;
constexpr float kBand = 200;  // width of the row-clue band, height of the column-clue band
constexpr const char* kFont = "fonts/lohit.ttf";
constexpr const char* kTileFrame = "block_cover_new.png";
constexpr const char* kPreviewFrame = "block_cover_linear.png";
constexpr const char* kCounterIconName = "restLb";

const Color3B kPink(255, 170, 170);
const Color3B kWhite(255, 255, 255);
const Color3B kGreen(0, 255, 0);
const Color3B kBarColor(0, 0, 255);

// Two-digit numbers are green, which sets a 12 apart from a 1 standing beside a 2. Recolouring
// returns to this colour when a clue is no longer met.
Color3B baseColor(int number) {
    return number >= 10 ? kGreen : kWhite;
}

void setLabelColor(Label* label, const Color3B& color) {
    if (label) label->setColor(color);
}

// Reads the graphics error state the way the grid drawing reports it: logged, drawing goes on.
void checkGraphicsError(Renderer* renderer, int line) {
    if (!renderer) return;
    int error = renderer->getError();
    if (error != kRenderNoError)
        tv::log("OpenGL error 0x%04X in %s %s %d\n", error, "Classes/BoardLayer", "onDraw", line);
}

// A sprite of a sheet frame, or null when the sheet lacks it: the board then goes on without that
// node. A board makes hundreds of tiles, so a missing frame is logged once per run of misses.
Sprite* frameSprite(const char* frame) {
    // Compares pointers, not text, which works because the callers pass this file's own constants.
    // A successful lookup resets it: miss, miss gives one log line, but miss, hit, miss gives two.
    static const char* lastMissing = nullptr;
    Sprite* sprite = Sprite::createWithSpriteFrameName(frame);
    if (!sprite && frame != lastMissing)
        tv::log("BoardLayer: no sprite frame %s; going on without it", frame);
    lastMissing = sprite ? nullptr : frame;
    return sprite;
}

// Moves of the row-clue x cursor: narrower steps the more numbers a row shows.
int rowStep(int number, int count) {
    // The step depends on the number just placed as well as the count: in a row of six, a 7 moves
    // the cursor 35, while a 12 skips this table and moves it 45.
    if (number < 10) {
        switch (count) {
            case 6:
                return 35;
            case 7:
                return 30;
            case 8:
                return 25;
            case 5:
                return 38;
            default:
                return 43;
        }
    }
    return count <= 5 ? 65 : 45;
}

// Horizontal squeeze of the row clues. On widths 20 and 25 it also depends on the count; nine or
// more numbers take the default, which is wider than the value for eight, and rely on fitRowClue
// to shrink them.
float rowScaleX(int width, int count) {
    switch (width) {
        case 5:
            return 1.2f;
        case 10:
            return 1.0f;
        case 15:
            return 0.7f;
        case 20:
            switch (count) {
                case 6:
                    return 0.45f;
                case 7:
                    return 0.4f;
                case 8:
                    return 0.33f;
                case 5:
                    return 0.55f;
                default:
                    return 0.6f;
            }
        case 25:
            switch (count) {
                case 6:
                    return 0.45f;
                case 7:
                    return 0.42f;
                case 8:
                    return 0.35f;
                default:
                    return 0.55f;
            }
        default:
            return 1.0f;
    }
}

// Font and step bases of the clue numbers by board width; other widths keep the 5 x 5 ones.
struct ClueBases {
    // Bases only: rowCluePlaces and columnCluePlaces add to them, with a larger addition for lines
    // of fewer than seven numbers.
    int rowFont, columnFont, columnStep;
};
ClueBases clueBases(int width) {
    switch (width) {
        case 10:
            return {45, 36, 38};
        case 15:
            return {60, 40, 37};
        case 20:
            return {75, 44, 36};
        case 25:
            return {85, 48, 39};
        default:
            return {35, 35, 38};
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation, geometry and cell state

BoardLayer::~BoardLayer() {
    // Gives back this board's share of data->boardsOnScreen; harmless if leaveScreen was already
    // called, as its flag is then down.
    leaveScreen();
    // The listener callbacks capture this, so both listeners must leave the dispatcher before the
    // board's memory goes.
    if (touchListener) {
        if (Director* d = Director::peekInstance())
            d->getEventDispatcher()->removeEventListener(touchListener);
        touchListener = nullptr;
    }
    if (_keyListener) {
        if (Director* d = Director::peekInstance())
            d->getEventDispatcher()->removeEventListener(_keyListener);
        _keyListener = nullptr;
    }
}

BoardLayer* BoardLayer::create() {
    auto* board = new BoardLayer();
    if (board->init()) {
        board->autorelease();
        return board;
    }
    // Deleted by hand because a board that failed init has not been handed to autorelease.
    delete board;
    return nullptr;
}

BoardLayer* BoardLayer::layer(GameScene* scene) {
    BoardLayer* board = create();
    // The scene is set after init has run, so nothing called from init may use it. The other
    // methods test it for null, since create alone leaves it unset.
    if (board) board->scene = scene;
    return board;
}

bool BoardLayer::init() {
    if (!Layer::init()) return false;
    initBoard();
    return true;
}

void BoardLayer::initBoard() {
    data = GameData::sharedData();
    areaHeight = 825;
    areaWidth = 710;
    for (int r = 0; r < kMaxSide; ++r)
        for (int c = 0; c < kMaxSide; ++c) {
            cells[r][c] = 0;
            markSprites[r][c] = nullptr;
            coverSprites[r][c] = nullptr;
        }
    touchActive = false;
    // 0 means no finger is followed, 1 that one was just claimed, 3 that its preview is up.
    // checkLinear moves it to 3; a lift, a cancel or a solve brings it back to 0.
    touchState = 0;
    boardDrawn = false;
    solved = false;
    countedOnScreen = false;
    counterLabel = nullptr;
    busy = false;
    undoShown = false;
}

bool BoardLayer::inBoard(int column, int row) const {
    // Both limits are needed: the stage size decides what belongs to the puzzle, and kMaxSide
    // keeps an oversized stage from indexing past the fixed arrays.
    return column >= 0 && column < stage.width && row >= 0 && row < stage.height && column < kMaxSide &&
           row < kMaxSide;
}

// Centre of a cell in this node's space, or (-1, -1) off the board. Rows count downwards while y
// grows upwards: with offsetX 5 and top 1000, column 2, row 3 gives x = 5 + 180 + 45 + 200 = 430
// and y = 1000 - 270 - 45 = 685.
Vec2 BoardLayer::map2real(int column, int row) const {
    if (!inBoard(column, row)) return Vec2(-1, -1);
    return Vec2(offsetX + column * kCell + 45 + kBand, top - row * kCell - 45);
}

// Inverse of map2real, giving column and row as whole floats. Points off the grid give (-1, -1),
// so a caller can test x < 0. The comparisons are written negated so that a NaN coordinate is
// refused too.
Vec2 BoardLayer::real2map(const Vec2& p) const {
    // The quotients are cut toward zero, so a point just above or left of the grid would land on
    // row or column 0: those points are refused first. Checking the range before the cast also
    // keeps a wild point from overflowing an int.
    if (!(p.y <= top) || !(p.x >= offsetX + kBand)) return Vec2(-1, -1);
    // With offsetX 5 and top 1000, the point (430, 685) gives 225 / 90 = 2.5 and 315 / 90 = 3.5,
    // cut to column 2, row 3.
    const float column = (p.x - offsetX - kBand) / kCell;
    const float row = (top - p.y) / kCell;
    if (!(column < stage.width) || !(row < stage.height)) return Vec2(-1, -1);
    const int c = static_cast<int>(column);
    const int r = static_cast<int>(row);
    if (!inBoard(c, r)) return Vec2(-1, -1);
    return Vec2(static_cast<float>(c), static_cast<float>(r));
}

// The stored choice counts from 1 and the array from 0. No data or a choice outside 1 to 4 falls
// back to the first image.
const char* BoardLayer::oMarkFrame() const {
    int pick = data ? data->oMark : 1;
    return oMarkImg2[(pick >= 1 && pick <= 4) ? pick - 1 : 0];
}

// Works like oMarkFrame, but the fallback is the third image, index 2.
const char* BoardLayer::xMarkFrame() const {
    int pick = data ? data->xMark : 3;
    return xMarkImg2[(pick >= 1 && pick <= 4) ? pick - 1 : 2];
}

// Sets one cell directly, without a tool or a stroke. The cell is range-checked here because its
// coordinates come in as floats from the caller.
void BoardLayer::openBlock(int kind, const Vec2& cell, bool animate) {
    const int c = static_cast<int>(cell.x);
    const int r = static_cast<int>(cell.y);
    if (c < 0 || c >= kMaxSide || r < 0 || r >= kMaxSide) {
        tv::log("BoardLayer::openBlock: cell (%d, %d) is outside the grid; ignored", c, r);
        return;
    }
    // Two kinds lead to each mark: 1 and 4 give state 1, 2 and 5 give state 2. Kind 0 empties the
    // cell, and other kinds become -1.
    const int state = (kind == 1 || kind == 4) ? 1 : (kind == 2 || kind == 5) ? 2 : kind == 0 ? 0 : -1;
    applyChange(_model.place({{puzzle::CellPos{c, r}, state}}), animate);
}

// Brings one cell's sprite into line with the model. It reads the state from _model itself, so it
// must be called after the move has been applied.
void BoardLayer::showCell(int c, int r, bool animate) {
    if (c < 0 || c >= kMaxSide || r < 0 || r >= kMaxSide) return;
    const int target = static_cast<int>(_model.cell(c, r));
    // A reference to the array slot, so assigning to mark below also updates markSprites.
    Sprite*& mark = markSprites[r][c];
    // An unchanged state is not enough to stop: the sprite must also agree with it. A mark whose
    // frame was missing earlier is therefore tried again.
    if (cells[r][c] == target && (target == 0) == (mark == nullptr)) return;
    cells[r][c] = target;
    if (target == 1 || target == 2) {
        // A cell can go straight from one mark to the other; the old sprite has to go first,
        // because the slot remembers only one.
        if (mark) removeChild(mark, true);
        mark = frameSprite(target == 1 ? oMarkFrame() : xMarkFrame());
        // The state is already recorded in cells, so the game goes on with the cell set but no
        // picture on it.
        if (!mark) return;
        mark->setPosition(map2real(c, r));
        if (animate) {
            mark->setScale(0);
            addChild(mark, 7);
            mark->runAction(Sequence::create({ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.15f, 1.0f)}));
        } else {
            addChild(mark, 7);
        }
        return;
    }
    if (!mark) return;
    if (animate) {
        // The slot is cleared below while this sprite is still shrinking. The callback therefore
        // gets the node itself: by the time it runs, 0.35 s later, the slot may hold a newer mark.
        mark->runAction(Sequence::create({ScaleTo::create(0.15f, 1.2f), ScaleTo::create(0.2f, 0.0f),
                                          CallFuncN::create([this](Node* n) { removeInBatch(n); })}));
    } else {
        removeChild(mark, true);
    }
    mark = nullptr;
}

// Copies the touched cells into the board kept for resuming. States are read back from the model
// rather than from the edits, and there is no range check: the change must name only cells inside
// the array.
void BoardLayer::mirrorSavedBoard(const puzzle::Change& change) {
    if (!data) return;
    for (const puzzle::CellEdit& e : change.cells)
        data->savedBoard[e.cell.row][e.cell.column] =
            static_cast<int>(_model.cell(e.cell.column, e.cell.row));
}

// The one path from a model change to the screen, used by strokes, keys, hints, undo, redo and
// restoring. Sprites and the saved copy come before checkComplete, because that one fades sprites
// out and has the saved board dropped; done later, they would bring back what it removed.
void BoardLayer::applyChange(const puzzle::Change& change, bool animate) {
    for (const puzzle::CellEdit& e : change.cells) showCell(e.cell.column, e.cell.row, animate);
    mirrorSavedBoard(change);
    drawCurStage();
    // change.rows holds one bit per row: the value 5 (binary 101) recolours rows 0 and 2. The
    // shift needs kMaxSide to be no more than 32.
    for (int r = 0; r < kMaxSide; ++r)
        if (change.rows & (1u << r)) recolourRow(r);
    for (int c = 0; c < kMaxSide; ++c)
        if (change.columns & (1u << c)) recolourColumn(c);
    if (change.solvedNow) checkComplete();
    // The scene hears of undo only when its availability flips. undoShown is also what undoAction
    // tests.
    if (undoShown != change.canUndo) {
        undoShown = change.canUndo;
        if (scene) scene->setUndoColor(undoShown);
    }
}

// End of the shrink animation in showCell: takes the finished sprite off the board.
void BoardLayer::removeInBatch(Node* node) {
    if (node) removeChild(node, true);
}

// End of the fade-out that checkComplete starts for marks and tiles.
void BoardLayer::removeBatchNode(Node* node) {
    if (node) removeChild(node, true);
}

// ---------------------------------------------------------------------------------------------
// Rendering

void BoardLayer::drawBoard(int index) {
    stage = data ? data->getStage(index) : puzzle::StageData{};

    contentHeight = stage.width * kCell + kBand;
    contentWidth = stage.width * kCell + kBand;

    // The two guide bars are single tile frames stretched over the board. They stay hidden until
    // showHideGrid places them, and at z 99 they lie over tiles (6) and marks (7) but under the
    // preview (100).
    rowBar = frameSprite(kTileFrame);
    columnBar = frameSprite(kTileFrame);
    for (Sprite* bar : {rowBar, columnBar}) {
        if (!bar) continue;
        bar->setOpacity(80);
        bar->setColor(kBarColor);
        bar->setVisible(false);
        addChild(bar, 99);
    }

    // Sets only what stays fixed: length, and position along that length. The other coordinate
    // follows the finger or cursor in showHideGrid.
    auto setBars = [this](float rowScaleX, float rowX, float columnScaleY, float columnY) {
        if (rowBar) {
            rowBar->setScaleX(rowScaleX);
            rowBar->setPositionX(rowX);
        }
        if (columnBar) {
            columnBar->setScaleY(columnScaleY);
            columnBar->setPositionY(columnY);
        }
    };
    switch (stage.width) {
        case 5:
            // The smallest board is centred: 5 cells make 5 * 90 + 200 = 650, so offsetX is (710 -
            // 650) / 2 = 30 and offsetY is (825 - 650) / 2 = 87.5.
            offsetX = std::max(0.0f, (areaWidth - contentWidth) / 2);
            offsetY = std::max(0.0f, (areaHeight - contentHeight) / 2);
            setBars(10, 350, 10, 400);
            break;
        case 10:
            offsetX = 5, offsetY = 100;
            setBars(20, 700, 20, 800);
            break;
        case 15:
            offsetX = 0, offsetY = 100;
            setBars(30, 1050, 30, 1200);
            break;
        case 20:
            offsetX = -30, offsetY = 100;
            setBars(40, 1400, 40, 1900);
            break;
        case 25:
            offsetX = -110, offsetY = 100;
            setBars(50, 1200, 50, 1900);
            break;
        default:
            tv::log("BoardLayer::drawBoard: stage %d has no layout for width %d", index, stage.width);
            break;
    }
    gridLeft = static_cast<int>(offsetX + kBand);
    // The y of the grid's upper edge, with any fraction cut off. Cells, clues, grid lines and
    // touch conversion all measure down from this same value, so they stay aligned.
    top = static_cast<int>(stage.height * kCell + offsetY);

    // Clamped because these bound the loops over the fixed-size arrays below.
    const int width = std::clamp(stage.width, 0, kMaxSide);
    const int height = std::clamp(stage.height, 0, kMaxSide);
    // Must come before the solution cells and clues are read from the model.
    _model.reset(stage);
    // The number of solution cells is the total shown by the counter, so the list has to be filled
    // before the first drawCurStage.
    for (const puzzle::CellPos& p : _model.solutionCells())
        solutionCells.emplace_back(static_cast<float>(p.column), static_cast<float>(p.row));

    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            Sprite* tile = frameSprite(kTileFrame);
            coverSprites[r][c] = tile;
            if (!tile) continue;
            tile->setAnchorPoint(Vec2(0.5f, 0.5f));
            // The same centre that map2real gives, so a mark added later at z 7 sits exactly on
            // its tile at z 6.
            tile->setPosition(offsetX + kBand + c * kCell + 45, top - r * kCell - 45);
            addChild(tile, 6);
        }

    char text[16];
    ClueLabelPlace places[puzzle::kMaxRuns];
    for (int r = 0; r < height; ++r) {
        LeftHint& clue = rowClues[r];
        const puzzle::Runs& runs = _model.rowClue(r);
        clue.count = runs.count;
        std::copy(std::begin(runs.nums), std::end(runs.nums), clue.nums);
        // Places are filled from the grid outwards: index 0 is the rightmost number of the row.
        rowCluePlaces(width, offsetX, top, r, clue.nums, clue.count, places);
        float widths[puzzle::kMaxRuns];
        int digits[puzzle::kMaxRuns];
        bool measured = true;
        for (int b = 0; b < clue.count; ++b) {
            // Labels run right to left while nums runs left to right: for {3, 1, 2} the labels are
            // made in the order 2, 1, 3. recolourRow relies on this reversal.
            const int n = clue.nums[clue.count - 1 - b];
            std::snprintf(text, sizeof text, "%d", n);
            Label* label = ActionUtil::labels(text, kFont, places[b].fontSize, places[b].position,
                                              Vec2(1.0f, 0.5f), kWhite);
            if (label) {
                label->setHorizontalAlignment(TextHAlignment::RIGHT);
                if (n >= 10) label->setColor(kGreen);
                label->setScaleX(places[b].scaleX);
                addChild(label, 6);
                // The unscaled width; fitRowClue multiplies it by the horizontal scale itself.
                widths[b] = label->getContentSize().width;
            } else {
                // widths[b] stays unset for a failed label, so the fitting below must be skipped
                // for the whole row.
                measured = false;
            }
            digits[b] = static_cast<int>(std::strlen(text));
            // A failed label is stored as null as well. Leaving it out would shift the later ones,
            // and recolourRow would then colour the wrong numbers.
            clue.labels.push_back(label);
        }
        // Long lines (nine or ten numbers on the big boards, two-digit numbers side by side) do not
        // fit the band as laid out above; they are packed into it instead.
        if (measured && fitRowClue(places, widths, digits, clue.count, offsetX))
            for (int b = 0; b < clue.count; ++b) {
                Label* label = clue.labels[static_cast<size_t>(b)];
                label->setPosition(places[b].position);
                label->setScaleX(places[b].scaleX);
                label->setScaleY(places[b].scaleY);
            }
    }

    for (int c = 0; c < width; ++c) {
        TopHint& clue = columnClues[c];
        const puzzle::Runs& runs = _model.columnClue(c);
        clue.count = runs.count;
        std::copy(std::begin(runs.nums), std::end(runs.nums), clue.nums);
        columnCluePlaces(width, offsetX, top, c, clue.count, places);
        for (int a = 0; a < clue.count; ++a) {
            // Columns keep the clue order, the topmost number first, so label and number share an
            // index, unlike in the rows.
            const int n = clue.nums[a];
            std::snprintf(text, sizeof text, "%d", n);
            Label* label = ActionUtil::labels(text, kFont, places[a].fontSize, places[a].position,
                                              Vec2(0.5f, 0.5f), baseColor(n));
            if (label) {
                label->setHorizontalAlignment(TextHAlignment::CENTER);
                label->setScaleX(places[a].scaleX);
                addChild(label, 6);
            }
            clue.labels.push_back(label);
        }
    }

    // Collects saved and given cells, so that they reach the model together in one place call.
    std::vector<std::pair<puzzle::CellPos, int>> shown;
    // A saved board is taken only if it belongs to this very stage: same type and same stage
    // number. The range tests on curMap stand before its use as an index and must stay there.
    if (data && data->saveFlag && data->savedType == data->curMap && data->curMap >= 0 &&
        data->curMap < puzzle::kStageTypes && data->savedStage == data->curStage[data->curMap]) {
        // The saved board comes from the settings file: only states 0-2 of cells on this board
        // are taken; anything else is dropped (and cleared in the mirror) with one log line.
        int ignored = 0;
        for (int r = 0; r < kMaxSide; ++r)
            for (int c = 0; c < kMaxSide; ++c) {
                const int state = data->savedBoard[r][c];
                if (!inBoard(c, r) || state < 0 || state > 2) {
                    // Zeros outside the board are normal, since the saved array has the full
                    // kMaxSide size; only other values there count as ignored.
                    if (state != 0) {
                        ++ignored;
                        data->savedBoard[r][c] = 0;
                    }
                    continue;
                }
                shown.push_back({puzzle::CellPos{c, r}, state});
            }
        if (ignored > 0)
            tv::log(
                "BoardLayer::drawBoard: saved board has %d cells outside the %dx%d board or with a bad "
                "state; "
                "ignored",
                ignored, width, height);
    } else if (data) {
        // A fresh board: the mirror starts empty too. Cells left from another stage's board would
        // otherwise be stored (and resumed) as this board's.
        for (auto& row : data->savedBoard) std::fill(std::begin(row), std::end(row), 0);
    }

    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int value = stage.grid[r][c];
            // Only the cells the stage gives to the player are added here: given filled becomes
            // state 1, given empty becomes state 2.
            if (value != puzzle::kCellGivenFilled && value != puzzle::kCellGivenEmpty) continue;
            shown.push_back({puzzle::CellPos{c, r}, value == puzzle::kCellGivenFilled ? 1 : 2});
        }

    // The flag makes one board count once, even if drawBoard runs again; leaveScreen takes the
    // count back.
    if (!countedOnScreen && data) {
        ++data->boardsOnScreen;
        countedOnScreen = true;
    }
    // From here on onDraw paints the grid lines. It is set only now because they need the stage,
    // gridLeft and top.
    boardDrawn = true;
    // Restored and given cells are no undo step.
    applyChange(_model.place(shown), true);
    // applyChange recolours only the lines its change names; this pass covers the rest, such as
    // lines with no restored cell.
    checkPanel();
}

// Lays out one row's numbers from the grid leftwards, for labels anchored at their right edge.
// With width 10, offsetX 5 and the clue {3, 12, 4}, the 4 ends at x 191, the 12 at 191 - 43 = 148
// and the 3 at 148 - 65 = 83.
void BoardLayer::rowCluePlaces(int width, float offsetX, int top, int row, const int* nums, int count,
                               ClueLabelPlace* out) {
    const ClueBases bases = clueBases(width);
    // The right edge of the last number, 7 or 14 short of the grid, which begins at offsetX + 200.
    float x = static_cast<float>(static_cast<int>(offsetX + ((width == 20 || width == 25) ? 193 : 186)));
    for (int b = 0; b < count; ++b) {
        const int n = nums[count - 1 - b];
        out[b].position = Vec2(x, static_cast<float>(top) - row * kCell - 68);
        out[b].fontSize = static_cast<float>(count < 7 ? bases.rowFont + 10 : bases.rowFont);
        out[b].scaleX = rowScaleX(width, count);
        out[b].scaleY = 1;
        x -= static_cast<float>(rowStep(n, count));
    }
}

// Repacks a row's numbers when they run past leftEdge or stand too close. Returns false with
// places untouched if the line already fits, true if positions, and possibly scales, were changed.
bool BoardLayer::fitRowClue(ClueLabelPlace* places, const float* widths, const int* digits, int count,
                            float leftEdge) {
    if (count <= 0) return false;
    // Two numbers closer than a third of a digit of this line read as one long number (the digits
    // of one number stand only their side bearings apart). A line packed anew gets two thirds.
    float digit = 0;
    int chars = 0;
    for (int b = 0; b < count; ++b) {
        digit += widths[b] * places[b].scaleX;
        // At least one per number, so the division below cannot be by zero.
        chars += std::max(1, digits[b]);
    }
    // Average width of one digit as displayed: a 4 that is 20 wide and a 12 that is 40 wide make
    // 60 / 3 = 20, so tight is about 6.7 and gap about 13.3.
    digit /= static_cast<float>(chars);
    const float tight = digit / 3;
    const float gap = digit * 2 / 3;
    // The last place is the leftmost number; its left edge is its right edge minus its scaled
    // width.
    bool fits = places[count - 1].position.x - widths[count - 1] * places[count - 1].scaleX >= leftEdge;
    for (int b = 0; b + 1 < count && fits; ++b) {
        const float leftOfThis = places[b].position.x - widths[b] * places[b].scaleX;
        fits = places[b + 1].position.x <= leftOfThis - tight;
    }
    if (fits) return false;
    const float room = places[0].position.x - leftEdge;
    float needed = gap * static_cast<float>(count - 1);
    for (int b = 0; b < count; ++b) needed += widths[b] * places[b].scaleX;
    // Shrinks only when it must: a need of 248 in a room of 186 gives k = 0.75, and a line that
    // has the room is only moved.
    const float k = needed > room ? room / needed : 1.0f;
    float x = places[0].position.x;
    for (int b = 0; b < count; ++b) {
        places[b].position.x = x;
        places[b].scaleX *= k;
        places[b].scaleY *= k;
        // scaleX already contains k at this point and gap does not, hence the single factor. With
        // k below 1 the leftmost number then ends on leftEdge: 248 * 0.75 is exactly the room of
        // 186.
        x -= (widths[b] * places[b].scaleX + gap * k);
    }
    return true;
}

// Stacks one column's numbers upwards from the grid. With width 10 and three numbers each takes 38
// + 7 + 6 = 51, so their centres stand 129, 78 and 27 above top, the last number lowest.
void BoardLayer::columnCluePlaces(int width, float offsetX, int top, int column, int count,
                                  ClueLabelPlace* out) {
    const ClueBases bases = clueBases(width);
    const int size = count < 7 ? bases.columnFont + 22 : bases.columnFont + 10;
    const int step = count < 7 ? bases.columnStep + 7 : bases.columnStep + 2;
    for (int a = 0; a < count; ++a) {
        out[a].position = Vec2(offsetX + kBand + 45 + column * kCell,
                               static_cast<float>(top + (step + 6) * (count - a) - 24));
        out[a].fontSize = static_cast<float>(size);
        out[a].scaleX = 0.8f;
        out[a].scaleY = 1;
    }
}

// Refreshes the filled-cell counter and builds it on first use. Its position is taken from offsetX
// and top, so the layout in drawBoard must be done by then.
void BoardLayer::drawCurStage() {
    if (!counterLabel) {
        // The icon is looked up by name because a label that failed to load brings every later
        // call back here; without the test icons would pile up.
        if (!getChildByName(kCounterIconName)) {
            if (Sprite* icon = frameSprite(oMarkFrame())) {
                icon->setAnchorPoint(Vec2(0, 0));
                icon->setScale(0.8f);
                icon->setPosition(offsetX + 65, top + 110.0f);
                addChild(icon, 10, kCounterIconName);
            }
        }
        counterLabel =
            Label::createWithTTF("", kFont, 42, Size::ZERO, TextHAlignment::CENTER, TextVAlignment::TOP);
        if (counterLabel) {
            counterLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
            counterLabel->setPosition(offsetX + 100, top + 50.0f);
            counterLabel->setColor(Color3B(255, 255, 0));
            counterLabel->enableShadow(Color4B(0, 0, 0, 255), Size(-2, -2), 0);
            addChild(counterLabel, 10);
        }
    }
    // Taken from the model each time rather than counted up, so undo, hints and automatic filling
    // cannot make it drift. The text reads like "3 / 12".
    filledCount = _model.filledCount();
    if (counterLabel) {
        char text[32];
        std::snprintf(text, sizeof text, "%d / %d", filledCount, static_cast<int>(solutionCells.size()));
        counterLabel->setString(text);
    }
}

// Gives the marks on screen and the counter icon the currently chosen images. Only frames are
// swapped; cell states and the model stay as they are.
void BoardLayer::reLoadControl() {
    for (int r = 0; r < kMaxSide; ++r)
        for (int c = 0; c < kMaxSide; ++c) {
            Sprite* mark = markSprites[r][c];
            if (!mark) continue;
            if (cells[r][c] == 1)
                mark->setSpriteFrame(oMarkFrame());
            else if (cells[r][c] == 2)
                mark->setSpriteFrame(xMarkFrame());
        }
    // The cast gives null when the icon was never made, and the swap is then skipped.
    if (auto* icon = dynamic_cast<Sprite*>(getChildByName(kCounterIconName)))
        icon->setSpriteFrame(oMarkFrame());
}

void BoardLayer::draw(Renderer* renderer, const Transform& transform) {
    if (!renderer) return;
    drawCommand.init(2.0f, transform);
    // The lines are only queued here and drawn when the renderer runs the command, after this call
    // has returned. The command therefore must not be a local variable.
    drawCommand.func = [this](Renderer*, const Transform& t) { onDraw(t, 0); };
    renderer->addCommand(drawCommand);
}

void BoardLayer::leaveScreen() {
    // Takes the count back at most once per drawn board and not below zero, so an explicit call
    // followed by the destructor is fine.
    if (countedOnScreen && data && data->boardsOnScreen > 0) --data->boardsOnScreen;
    countedOnScreen = false;
}

void BoardLayer::onDraw(const Transform& transform, uint32_t) {
    Director* director = Director::peekInstance();
    Renderer* renderer = director ? director->getRenderer() : nullptr;
    // Returns before pushMatrix; from there on the code must reach popMatrix, or the matrix stack
    // is left unbalanced.
    if (!renderer) return;
    renderer->pushMatrix();
    renderer->loadMatrix(transform);
    checkGraphicsError(renderer, __LINE__);
    if (boardDrawn) {
        const int pick = data ? data->oMark : 1;
        const Color4B thick = (pick == 3 || pick == 4) ? Color4B(240, 102, 0, 255) : Color4B(0, 0, 0, 255);
        const Color4B thin(0, 0, 0, 255);
        const float left = static_cast<float>(gridLeft);
        const float topY = static_cast<float>(top);
        // One line more than there are rows, to close the lower edge. Every fifth is thick: 0, 5
        // and 10 on a board ten high. The lines reach kBand further left, so they also divide the
        // row clues.
        for (int i = 0; i <= stage.height; ++i) {
            const bool major = i % 5 == 0;
            const float y = topY - i * kCell;
            renderer->drawLine(Vec2(left - kBand, y), Vec2(left + stage.width * kCell, y),
                               major ? 4.0f : 2.0f, major ? thick : thin);
            checkGraphicsError(renderer, __LINE__);
        }
        for (int j = 0; j <= stage.width; ++j) {
            const bool major = j % 5 == 0;
            const float x = left + j * kCell;
            // The vertical lines reach kBand above the grid in the same way, between the column
            // clues.
            renderer->drawLine(Vec2(x, topY + kBand), Vec2(x, topY - stage.height * kCell),
                               major ? 4.0f : 2.0f, major ? thick : thin);
            checkGraphicsError(renderer, __LINE__);
        }
    }
    renderer->popMatrix();
}

// ---------------------------------------------------------------------------------------------
// Touch input

void BoardLayer::startLayer() {
    // A second call does nothing, so the board is not registered twice for the same touches.
    if (touchListener) return;
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    listener->setSwallowTouches(true);
    listener->setAllButtons(true);
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    touchListener = listener;
    // drawBoard can restore a board that is already solved; checkComplete then ran with no
    // listener to switch off, so it is done here.
    if (solved) touchListener->setEnabled(false);
    if (!_keyListener) {
        _keyListener = EventListenerKeyboard::create();
        _keyListener->onKeyPressed = [this](KeyCode k, Event* e) { onKeyPressed(k, e); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_keyListener,
                                                                                              this);
    }
}

// Unlike real2map, this keeps a position for points off the board: -1 before the first cell,
// kMaxSide far beyond the last. A stroke that leaves the board thus keeps its direction and end.
puzzle::CellPos BoardLayer::cellIndex(const Vec2& p) const {
    auto index = [](float v) {
        // Kept near the grid before the cast: a wild point must not overflow an int.
        if (!(v >= -1.0f)) return -1;
        if (!(v < static_cast<float>(kMaxSide))) return kMaxSide;
        // Rounds down rather than toward zero: -0.5 has to give -1, where a plain cast would give
        // cell 0.
        return static_cast<int>(std::floor(v));
    };
    return {index((p.x - offsetX - kBand) / kCell), index((top - p.y) / kCell)};
}

// Straightens a finger's path into a run along one row or column; the longer axis wins. With
// offsetX 5 and top 1000, going from (430, 685) to (620, 640) is 190 across and 45 up, so it
// becomes a drag from column 2 to column 4 in row 3.
puzzle::Move BoardLayer::strokeFor(const Vec2& from, const Vec2& to, int tool) const {
    const Vec2 d = to - from;
    // On an exact tie the run goes down the column.
    const bool horizontal = std::fabs(d.x) > std::fabs(d.y);
    const Vec2 end = horizontal ? Vec2(to.x, from.y) : Vec2(from.x, to.y);
    const puzzle::CellPos a = cellIndex(from), b = cellIndex(end);
    // A path that stays within one cell is a tap, not a drag of length one.
    return a == b ? puzzle::Move::tap(tool, a) : puzzle::Move::drag(tool, a, b);
}

bool BoardLayer::onTouchBegan(Touch* touch, Event*) {
    // Comes before a new finger is claimed: hideCursor clears the guide bars only while no finger
    // is followed.
    hideCursor();
    const bool shift = (touch->getModifiers() & kModShift) != 0;
    // Only the board hears the other buttons, popups and the tutorial included: it turns them
    // away itself while those hold the screen.
    if (touch->getButton() != PointerButton::Primary && !screenTakesInput()) return false;
    touchActive = true;
    // The board follows one finger until it lifts; the others are not claimed.
    if (touchState != 0) return false;
    // This test uses the touch's own location, while everything after it works in the board's node
    // space.
    if (!boardRect.containsPoint(touch->getLocation())) return false;
    // A button or Shift fixes the tool for this stroke; 0 leaves it to the scene's current tool.
    _touchTool = touch->getButton() == PointerButton::Secondary         ? puzzle::kToolCross
                 : touch->getButton() == PointerButton::Middle || shift ? puzzle::kToolClear
                                                                        : 0;
    touchId = touch->getID();
    touchState = 1;
    startPoint = convertToNodeSpace(touch->getLocation());
    currentPoint = startPoint;
    // Puts up the preview and moves touchState to 3, without which the move and lift handlers
    // ignore the finger.
    checkLinear();
    // The preview already shows the start cell: only a move onto another cell rebuilds it.
    lastCell = real2map(startPoint);
    return true;
}

void BoardLayer::onTouchMoved(Touch* touch, Event*) {
    if (!touchActive || touchState != 3 || touch->getID() != touchId) return;
    currentPoint = convertToNodeSpace(touch->getLocation());
    const Vec2 cell = real2map(currentPoint);
    // Tool 0 is enough here, since only the end cells of the stroke are compared.
    const puzzle::Move stroke = strokeFor(startPoint, currentPoint, 0);
    // The stroke can turn from a row to a column without the finger leaving its cell.
    if (cell != lastCell || stroke.from != _previewMove.from || stroke.to != _previewMove.to) {
        checkLinear();
        lastCell = cell;
    }
}

void BoardLayer::checkLinear() {
    // Keeps a nested call from changing previewSprites while it is being rebuilt.
    if (busy) return;
    busy = true;
    _previewMove = strokeFor(startPoint, currentPoint, 0);
    const Vec2 d = currentPoint - startPoint;
    // The same strict comparison as in strokeFor, so on a tie the bars and the preview both go
    // down the column.
    if (std::fabs(d.x) > std::fabs(d.y))
        showHideGrid(Vec2(currentPoint.x, startPoint.y), true);
    else
        showHideGrid(Vec2(startPoint.x, currentPoint.y), true);
    touchState = 3;
    for (Sprite* sprite : previewSprites) removeChild(sprite, true);
    previewSprites.clear();
    // Exactly the cells the lift will change.
    for (const puzzle::CellPos& cell : _model.strokeCells(_previewMove)) {
        if (Sprite* preview = frameSprite(kPreviewFrame)) {
            preview->setPosition(map2real(cell.column, cell.row));
            addChild(preview, 100);
            // Only sprites that were really made and added are remembered, so each entry can later
            // be removed without a null test.
            previewSprites.push_back(preview);
        }
    }
    if (data) data->soundFX(2);
    busy = false;
}

// Moves the guide bars to the cell under a point and shows them. A point off the grid hides them,
// just as show = false does.
void BoardLayer::showHideGrid(const Vec2& point, bool show) {
    const Vec2 cell = real2map(point);
    // Both bars are switched together, so one speaks for both; the column bar is asked only if the
    // row bar's frame was missing.
    const bool barsShown = rowBar ? rowBar->isVisible() : (columnBar && columnBar->isVisible());
    if (!show || cell.x < 0) {
        if (barsShown) {
            if (rowBar) rowBar->setVisible(false);
            if (columnBar) columnBar->setVisible(false);
        }
        return;
    }
    const Vec2 centre = map2real(static_cast<int>(cell.x), static_cast<int>(cell.y));
    if (rowBar) rowBar->setPositionY(centre.y);
    if (columnBar) columnBar->setPositionX(centre.x);
    if (!barsShown) {
        if (rowBar) rowBar->setVisible(true);
        if (columnBar) columnBar->setVisible(true);
    }
}

void BoardLayer::onTouchEnded(Touch* touch, Event*) {
    // Other fingers, and a finger whose stroke was already ended by a solve, are ignored here.
    if (!touchActive || touch->getID() != touchId || touchState != 3) return;
    currentPoint = convertToNodeSpace(touch->getLocation());
    // Preview and touch state are cleared before the move is applied, so a solve inside
    // applyChange finds no stroke in progress.
    for (Sprite* sprite : previewSprites) removeChild(sprite, true);
    previewSprites.clear();
    // A value real2map cannot return, not even for a point off the board.
    lastCell = Vec2(-1000, -1000);
    touchState = 0;
    touchId = -1;
    showHideGrid(currentPoint, false);
    // The current tool is read at the lift, so changing it during a drag still counts. Without a
    // scene it is -1.
    const int tool = _touchTool ? _touchTool : (scene ? scene->curTool : -1);
    _touchTool = 0;
    // The stroke is built again from the lift point, so it does not depend on a last move event
    // having arrived.
    applyChange(_model.apply(strokeFor(startPoint, currentPoint, tool), data && data->autoFill), false);
}

// Drops the stroke without changing cells through a tool: same clean-up as a lift, then the model
// is told of the cancel with automatic filling off.
void BoardLayer::onTouchCancelled(Touch* touch, Event*) {
    if (touch->getID() != touchId || touchState == 0) return;
    for (Sprite* sprite : previewSprites) removeChild(sprite, true);
    previewSprites.clear();
    lastCell = Vec2(-1000, -1000);
    touchState = 0;
    touchId = -1;
    _touchTool = 0;
    showHideGrid(currentPoint, false);
    applyChange(_model.apply(puzzle::Move::cancel(), false), false);
}

// ---------------------------------------------------------------------------------------------
// Desktop input: the keyboard's cursor and its keys

namespace {
constexpr const char* kCursorName = "cursor";
constexpr const char* kKeyOverlayName = "keyOverlay";
// Has to be kept in step with onKeyPressed by hand. F11 and Escape are listed although that method
// does not handle them.
const char* const kKeyOverlayText =
    "Arrows or h j k l   move\n"
    "Home End   row's ends\n"
    "Page Up Page Down   column's ends\n"
    "Space or Enter   fill\n"
    "X   mark     Backspace Delete   clear\n"
    "Shift + move   paint\n"
    "Ctrl+Z   undo     Ctrl+Y  Ctrl+Shift+Z   redo\n"
    "Shift+H   hint     A   automatic filling\n"
    "Tab   fill or X tool     F11   fullscreen\n"
    "Right button   X     Middle, Shift+left   clear\n"
    "F1   this list     Escape   back";
}  // namespace

// A true answer also means that scene is not null; onKeyPressed uses it without another test.
bool BoardLayer::screenTakesInput() const {
    // The screen switches its own touches off for popups and a solved board.
    const bool screenTouches = !scene || !scene->touchListener || scene->touchListener->isEnabled();
    return scene && !solved && !scene->isGesture && !scene->leaving && screenTouches && !scene->popupShown();
}

bool BoardLayer::cursorShown() const {
    return _cursorNode && _cursorNode->isVisible();
}

void BoardLayer::showCursor() {
    if (!_cursorNode) {
        _cursorNode = DrawNode::create(6);
        if (!_cursorNode) return;
        // 45 - 3 = 42, so the frame is 84 wide and stays 3 inside each edge of its cell.
        const float h = kCell / 2 - 3;
        _cursorNode->drawRect(Vec2(-h, -h), Vec2(h, h), Color4F(0.95f, 0.45f, 0.1f, 1));
        addChild(_cursorNode, 101, kCursorName);
    }
    // The inner max matters for an empty board: std::clamp requires its upper limit not to be
    // below the lower one, and width - 1 would be -1.
    _cursor.column = std::clamp(_cursor.column, 0, std::max(0, _model.width() - 1));
    _cursor.row = std::clamp(_cursor.row, 0, std::max(0, _model.height() - 1));
    const Vec2 centre = map2real(_cursor.column, _cursor.row);
    _cursorNode->setPosition(centre);
    _cursorNode->setVisible(true);
    // The row and column bars follow the cursor as they follow a finger.
    showHideGrid(centre, true);
}

void BoardLayer::hideCursor() {
    if (!cursorShown()) return;
    _cursorNode->setVisible(false);
    // Forgets the paint state, so a Shift move after the cursor returns paints nothing until a key
    // has set a cell again.
    _paintSet = false;
    // With a finger down the bars belong to that finger and stay.
    if (touchState == 0) showHideGrid(Vec2(), false);
}

void BoardLayer::keyStroke(int tool) {
    const puzzle::CellPos at = _cursor;
    applyChange(_model.apply(puzzle::Move::tap(tool, at), data && data->autoFill), false);
    // Remembers the state the cell really ended in, which need not be the one the tool asked for.
    // Shift moves then spread this result.
    _paint = _model.cell(at.column, at.row);
    _paintSet = true;
    // A solve inside applyChange ends keyboard input, so the cursor must not stay on the finished
    // picture.
    if (solved) hideCursor();
}

// Moves the cursor, held within the board, and with paint set also spreads the remembered state.
// On a board ten wide, Shift+End from column 2 lands on column 9 and paints 3 to 9.
void BoardLayer::moveCursor(int column, int row, bool paint) {
    const puzzle::CellPos from = _cursor;
    _cursor.column = std::clamp(column, 0, std::max(0, _model.width() - 1));
    _cursor.row = std::clamp(row, 0, std::max(0, _model.height() - 1));
    showCursor();
    // Painting needs an earlier keyStroke to supply the state, and a cursor pushed against the
    // edge has passed no cells.
    if (!paint || !_paintSet || _cursor == from) return;
    // The cells passed, not the one the cursor left: that one has its state already.
    const int dc = _cursor.column > from.column ? 1 : (_cursor.column < from.column ? -1 : 0);
    const int dr = _cursor.row > from.row ? 1 : (_cursor.row < from.row ? -1 : 0);
    const puzzle::CellPos next{from.column + dc, from.row + dr};
    // Translates the remembered state back into the tool that produces it; an empty cell is spread
    // with the clear tool.
    const int tool = _paint == puzzle::CellState::Filled  ? puzzle::kToolFill
                     : _paint == puzzle::CellState::Cross ? puzzle::kToolCross
                                                          : puzzle::kToolClear;
    const puzzle::Move run =
        next == _cursor ? puzzle::Move::tap(tool, next) : puzzle::Move::drag(tool, next, _cursor);
    // A run that holds the mark all through would be cleared by it: painting leaves it as it is.
    if (tool != puzzle::kToolClear) {
        bool all = true;
        for (const puzzle::CellPos& c : _model.strokeCells(run))
            all = all && _model.cell(c.column, c.row) == _paint;
        if (all) return;
    }
    applyChange(_model.apply(run, data && data->autoFill), false);
    if (solved) hideCursor();
}

void BoardLayer::toggleKeyOverlay() {
    if (!scene) return;
    // The panel's presence in the scene is the only record of its being open, so the same key
    // closes it.
    if (Node* shown = scene->getChildByName(kKeyOverlayName)) {
        shown->removeFromParent();
        return;
    }
    LayerColor* panel = LayerColor::create(Color4B(20, 24, 48, 225), 660, 600);
    if (!panel) return;
    panel->setPosition(Vec2(30, 420));
    Label* text = Label::createWithTTF(kKeyOverlayText, kFont, 30, Size(620, 0), TextHAlignment::LEFT,
                                       TextVAlignment::TOP);
    if (text) {
        // Anchored at its top-left corner, so the text hangs down from 20 below the top of the 600
        // high panel; its width of 620 leaves 20 on either side.
        text->setAnchorPoint(Vec2(0, 1));
        text->setPosition(Vec2(20, 580));
        panel->addChild(text);
    }
    scene->addChild(panel, 95, kKeyOverlayName);
}

// Takes keys in a fixed order: Ctrl combinations, then Alt, then single commands, and last the
// keys that move or use the cursor.
void BoardLayer::onKeyPressed(KeyCode key, Event* event) {
    if (!screenTakesInput()) return;
    const unsigned mods = event ? static_cast<EventKeyboard*>(event)->getModifiers() : 0;
    const bool shift = (mods & kModShift) != 0;
    if (mods & kModCtrl) {
        // Letters are tested in both forms, since Shift or Caps Lock yields the capital code.
        const bool z = key == KeyCode::KEY_Z || key == KeyCode::KEY_CAPITAL_Z;
        const bool y = key == KeyCode::KEY_Y || key == KeyCode::KEY_CAPITAL_Y;
        if (z && !shift) {
            scene->checkUndo();
        } else if ((z && shift) || y) {
            if (data) data->soundFX(3);
            redoAction();
        }
        // Any Ctrl combination ends here, so Ctrl+A does not start automatic filling and Ctrl+X
        // does not mark a cell.
        return;
    }
    if (mods & kModAlt) return;  // Alt+Enter is the window's
    switch (key) {
        case KeyCode::KEY_TAB:
            if (data) data->soundFX(3);
            // Tab does more than swap two tools: from any tool other than fill it goes to fill.
            scene->checkButton(scene->curTool == puzzle::kToolFill ? puzzle::kToolCross : puzzle::kToolFill);
            return;
        case KeyCode::KEY_A:
        case KeyCode::KEY_CAPITAL_A:
            if (data) data->soundFX(3);
            scene->checkAutoFill(3);
            return;
        // Only the capital asks for a hint; the small h moves the cursor left in the switch below.
        case KeyCode::KEY_CAPITAL_H:
            if (data) data->soundFX(2);
            scene->checkHint();
            return;
        case KeyCode::KEY_F1:
            toggleKeyOverlay();
            return;
        default:
            break;
    }
    int dc = 0, dr = 0;  // the ends of a row or column are a side's length away at most
    // Zero stands for a movement key, so the three tool constants must not be zero. _touchTool
    // depends on the same thing.
    int tool = 0;
    switch (key) {
        case KeyCode::KEY_LEFT_ARROW:
        case KeyCode::KEY_H:
            dc = -1;
            break;
        case KeyCode::KEY_RIGHT_ARROW:
        case KeyCode::KEY_L:
        case KeyCode::KEY_CAPITAL_L:
            dc = 1;
            break;
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_K:
        case KeyCode::KEY_CAPITAL_K:
            dr = -1;
            break;
        case KeyCode::KEY_DOWN_ARROW:
        case KeyCode::KEY_J:
        case KeyCode::KEY_CAPITAL_J:
            dr = 1;
            break;
        case KeyCode::KEY_HOME:
            // Deliberately too far: moveCursor clamps it to the first column, whatever the board's
            // width.
            dc = -kMaxSide;
            break;
        case KeyCode::KEY_END:
            dc = kMaxSide;
            break;
        case KeyCode::KEY_PAGE_UP:
            dr = -kMaxSide;
            break;
        case KeyCode::KEY_PAGE_DOWN:
            dr = kMaxSide;
            break;
        case KeyCode::KEY_SPACE:
        case KeyCode::KEY_ENTER:
            tool = puzzle::kToolFill;
            break;
        case KeyCode::KEY_X:
        case KeyCode::KEY_CAPITAL_X:
            tool = puzzle::kToolCross;
            break;
        case KeyCode::KEY_BACKSPACE:
        case KeyCode::KEY_DELETE:
            tool = puzzle::kToolClear;
            break;
        default:
            return;
    }
    // The first key only shows where the cursor stands.
    if (!cursorShown()) {
        showCursor();
        return;
    }
    if (tool)
        keyStroke(tool);
    else
        moveCursor(_cursor.column + dc, _cursor.row + dr, shift);
}

// ---------------------------------------------------------------------------------------------
// Clue marking and automatic filling

void BoardLayer::recolourRow(int row) {
    if (row < 0 || row >= kMaxSide) return;
    const LeftHint& clue = rowClues[row];
    const uint16_t met = _model.rowMet(row);
    const int s = clue.count;
    for (int k = 0; k < s; ++k) {
        // Bit k of met and nums[k] count from the left, labels from the right. With three numbers
        // and met = 1, k = 0 picks label 2, the leftmost, and turns it pink.
        const size_t index = static_cast<size_t>(s - 1 - k);
        if (index < clue.labels.size())
            setLabelColor(clue.labels[index], (met >> k) & 1u ? kPink : baseColor(clue.nums[k]));
    }
}

void BoardLayer::recolourColumn(int column) {
    if (column < 0 || column >= kMaxSide) return;
    const TopHint& clue = columnClues[column];
    const uint16_t met = _model.columnMet(column);
    for (int k = 0; k < clue.count; ++k) {
        // No reversal here: drawBoard stored the column labels in clue order. The size test below
        // covers a column whose labels were not built.
        const size_t index = static_cast<size_t>(k);
        if (index < clue.labels.size())
            setLabelColor(clue.labels[index], (met >> k) & 1u ? kPink : baseColor(clue.nums[k]));
    }
}

void BoardLayer::checkPanel() {
    for (int r = 0; r < _model.height(); ++r) recolourRow(r);
    for (int c = 0; c < _model.width(); ++c) recolourColumn(c);
}

void BoardLayer::checkAutoFill() {
    // One pass on request, whatever data->autoFill says; that setting only affects moves made by
    // strokes and keys.
    applyChange(_model.fillAutomatically(), false);
}

// ---------------------------------------------------------------------------------------------
// Completion, hint and undo

bool BoardLayer::checkHintComplete() {
    // Only asks the model; unlike checkComplete it changes nothing on the board.
    return _model.runsMatchClues();
}

// Returns whether the board is solved, and on the first such call also closes it. The solved flag
// keeps later changes from reporting the stage or starting the end sequence again.
bool BoardLayer::checkComplete() {
    if (!_model.solved()) return false;
    if (solved) return true;
    solved = true;
    // The clear, the next current stage and the dropped board in one flush, now: the success
    // popup comes two seconds later, and a kill or the background in between lost the solve.
    if (data) data->solveBoard();
    // The listener may not exist yet when a restored board is already complete; startLayer then
    // creates it disabled.
    if (touchListener) touchListener->setEnabled(false);
    // A finger still down (the board solved by a hint or undo from another finger) gets no lift
    // now: its preview and bars go with the board's touches.
    for (Sprite* sprite : previewSprites) removeChild(sprite, true);
    previewSprites.clear();
    showHideGrid(currentPoint, false);
    touchState = 0;
    touchId = -1;
    if (scene) scene->stopTouch();
    const int width = _model.width();
    const int height = _model.height();
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Only cells that are empty in the stage lose their mark and tile, so the rest is left
            // standing as the picture.
            if (stage.grid[r][c] != puzzle::kCellEmpty) continue;
            // Works on the slots themselves, so that they can be emptied at once while the sprites
            // fade; later code such as reLoadControl then no longer touches a sprite about to be
            // removed.
            for (Sprite** slot : {&markSprites[r][c], &coverSprites[r][c]}) {
                if (!*slot) continue;
                (*slot)->runAction(Sequence::create(
                    {FadeOut::create(0.2f), CallFuncN::create([this](Node* n) { removeBatchNode(n); })}));
                *slot = nullptr;
            }
        }
    runAction(Sequence::create({DelayTime::create(2.0f), CallFunc::create([this] { sucessFinished(); })}));
    return true;
}

void BoardLayer::sucessFinished() {
    if (scene) scene->successGame();
}

void BoardLayer::showHint() {
    // Seeded with whole seconds, so two hints within one second draw the same random number; the
    // pick still varies with the number of candidates.
    srand48(static_cast<long>(time(nullptr)));
    const std::vector<puzzle::CellPos> candidates = _model.hintCandidates();
    // Also keeps the remainder below from dividing by zero.
    if (candidates.empty()) return;
    // lrand48 gives no negative numbers, so the remainder is a valid index: a draw of 12 with 5
    // candidates picks index 2.
    const size_t pick = static_cast<size_t>(lrand48() % static_cast<long>(candidates.size()));
    applyChange(_model.hint(candidates[pick]), true);
}

void BoardLayer::undoAction() {
    // The flag was set by the last applyChange, so it matches what the undo button shows.
    if (!undoShown) return;
    applyChange(_model.undo(), true);
}

void BoardLayer::redoAction() {
    // Redo keeps no flag here; the request goes straight to the model and its answer is shown like
    // any other change.
    applyChange(_model.redo(), true);
}
