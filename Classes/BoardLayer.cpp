// The puzzle board: cells, drawing, touch runs, clue colours, auto-fill, completion, hint, undo.
#include "BoardLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "puzzle/Runs.h"

using namespace tv;
using puzzle::kMaxSide;

const Rect boardRect(5, 330, 710, 825);
const char* const oMarkImg2[4] = {"1_omark.png", "2_omark.png", "3_omark.png", "4_omark.png"};
const char* const xMarkImg2[4] = {"1_xmark.png", "2_xmark.png", "3_xmark.png", "4_xmark.png"};

namespace {

constexpr float kCell = 90;
constexpr float kBand = 200;  // width of the row-clue band, height of the column-clue band
constexpr const char* kFont = "fonts/lohit.ttf";
constexpr const char* kTileFrame = "block_cover_new.png";
constexpr const char* kPreviewFrame = "block_cover_linear.png";
constexpr const char* kCounterIconName = "restLb";
constexpr int kUndoLimit = 50;  // more than this many moves: the oldest goes

const Color3B kPink(255, 170, 170);
const Color3B kWhite(255, 255, 255);
const Color3B kGreen(0, 255, 0);
const Color3B kBarColor(0, 0, 255);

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
    static const char* lastMissing = nullptr;
    Sprite* sprite = Sprite::createWithSpriteFrameName(frame);
    if (!sprite && frame != lastMissing)
        tv::log("BoardLayer: no sprite frame %s; going on without it", frame);
    lastMissing = sprite ? nullptr : frame;
    return sprite;
}

// Moves of the row-clue x cursor: narrower steps the more numbers a row shows.
int rowStep(int number, int count) {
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

// Colours the labels of one clue after the runs now on its line (the left match, then the
// right match from the far end). labelOf(k) is the label that shows clue.nums[k].
template <typename LabelOf>
void markClue(const int* clue, int s, const int* runs, int p, LabelOf labelOf) {
    if (p == 0) {
        for (int k = 0; k < s; ++k) setLabelColor(labelOf(k), baseColor(clue[k]));
    }
    int i = 0;
    for (;; ++i) {
        if (i >= p || i >= s) return;
        if (clue[i] != runs[i]) break;
        setLabelColor(labelOf(i), kPink);
        if (i == p - 1)
            for (int k = i + 1; k < s; ++k) setLabelColor(labelOf(k), baseColor(clue[k]));
    }
    for (int k = i; k < s; ++k) setLabelColor(labelOf(k), baseColor(clue[k]));
    const int m = std::min(s - i - 1, p - i);
    for (int t = 0; t < m; ++t)
        if (clue[s - 1 - t] == runs[p - 1 - t]) setLabelColor(labelOf(s - 1 - t), kPink);
}

template <typename Hint>
bool allPink(const Hint& hint) {
    int pink = 0;
    for (Label* label : hint.labels)
        if (label && label->getColor() == kPink) ++pink;
    return pink == hint.count;
}

// The completion test's runs of a line. A line with more runs than a list holds (a 25-wide line
// can have 13) is recorded as an empty list: every clue holds at least one number, so it
// matches none.
template <typename Hint>
void recordRuns(Hint& hint, const int* first, int n, int stride) {
    if (!puzzle::lineRuns(first, n, stride, puzzle::FillRule::Board, puzzle::EmptyLine::Zero, hint.nums,
                          hint.count))
        hint.count = 0;
}

template <typename A, typename B>
bool sameList(const A& a, const B& b) {
    return a.count > 0 && puzzle::sameRuns(a.nums, a.count, b.nums, b.count);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation, geometry and cell state

BoardLayer::~BoardLayer() {
    leaveScreen();
    if (touchListener) {
        if (Director* d = Director::peekInstance())
            d->getEventDispatcher()->removeEventListener(touchListener);
        touchListener = nullptr;
    }
}

BoardLayer* BoardLayer::create() {
    auto* board = new BoardLayer();
    if (board->init()) {
        board->autorelease();
        return board;
    }
    delete board;
    return nullptr;
}

BoardLayer* BoardLayer::layer(GameScene* scene) {
    BoardLayer* board = create();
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
    touchState = 0;
    boardDrawn = false;
    solved = false;
    countedOnScreen = false;
    counterLabel = nullptr;
    busy = false;
    undoShown = false;
}

bool BoardLayer::inBoard(int column, int row) const {
    return column >= 0 && column < stage.width && row >= 0 && row < stage.height && column < kMaxSide &&
           row < kMaxSide;
}

Vec2 BoardLayer::map2real(int column, int row) const {
    if (!inBoard(column, row)) return Vec2(-1, -1);
    return Vec2(offsetX + column * kCell + 45 + kBand, top - row * kCell - 45);
}

Vec2 BoardLayer::real2map(const Vec2& p) const {
    // The quotients are cut toward zero, so a point just above or left of the grid would land on
    // row or column 0: those points are refused first. Checking the range before the cast also
    // keeps a wild point from overflowing an int.
    if (!(p.y <= top) || !(p.x >= offsetX + kBand)) return Vec2(-1, -1);
    const float column = (p.x - offsetX - kBand) / kCell;
    const float row = (top - p.y) / kCell;
    if (!(column < stage.width) || !(row < stage.height)) return Vec2(-1, -1);
    const int c = static_cast<int>(column);
    const int r = static_cast<int>(row);
    if (!inBoard(c, r)) return Vec2(-1, -1);
    return Vec2(static_cast<float>(c), static_cast<float>(r));
}

const char* BoardLayer::oMarkFrame() const {
    int pick = data ? data->oMark : 1;
    return oMarkImg2[(pick >= 1 && pick <= 4) ? pick - 1 : 0];
}

const char* BoardLayer::xMarkFrame() const {
    int pick = data ? data->xMark : 3;
    return xMarkImg2[(pick >= 1 && pick <= 4) ? pick - 1 : 2];
}

void BoardLayer::openBlock(int kind, const Vec2& cell, bool animate) {
    const int c = static_cast<int>(cell.x);
    const int r = static_cast<int>(cell.y);
    if (c < 0 || c >= kMaxSide || r < 0 || r >= kMaxSide) {
        tv::log("BoardLayer::openBlock: cell (%d, %d) is outside the grid; ignored", c, r);
        return;
    }
    if (kind == 1 || kind == 4 || kind == 2 || kind == 5) {
        const bool fill = kind == 1 || kind == 4;
        // A restored cell carries its state before it has a sprite: remove only what is there.
        if (cells[r][c] != 0 && markSprites[r][c]) {
            removeChild(markSprites[r][c], true);
            markSprites[r][c] = nullptr;
        }
        cells[r][c] = fill ? 1 : 2;
        Sprite* mark = frameSprite(fill ? oMarkFrame() : xMarkFrame());
        markSprites[r][c] = mark;
        if (mark) {
            mark->setPosition(map2real(c, r));
            if (animate) {
                mark->setScale(0);
                addChild(mark, 7);
                mark->runAction(
                    Sequence::create({ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.15f, 1.0f)}));
            } else {
                addChild(mark, 7);
            }
        }
    } else if (kind == 0) {
        if (cells[r][c] != 0) {
            if (Sprite* mark = markSprites[r][c]) {
                if (animate) {
                    mark->runAction(
                        Sequence::create({ScaleTo::create(0.15f, 1.2f), ScaleTo::create(0.2f, 0.0f),
                                          CallFuncN::create([this](Node* n) { removeInBatch(n); })}));
                } else {
                    removeChild(mark, true);
                }
            }
            markSprites[r][c] = nullptr;
        }
        cells[r][c] = 0;
    }
    if (data) data->savedBoard[r][c] = cells[r][c];
}

void BoardLayer::removeInBatch(Node* node) {
    if (node) removeChild(node, true);
}

void BoardLayer::removeBatchNode(Node* node) {
    if (node) removeChild(node, true);
}

// ---------------------------------------------------------------------------------------------
// Rendering

void BoardLayer::drawBoard(int index) {
    stage = data ? data->getStage(index) : puzzle::StageData{};

    contentHeight = stage.width * kCell + kBand;
    contentWidth = stage.width * kCell + kBand;

    rowBar = frameSprite(kTileFrame);
    columnBar = frameSprite(kTileFrame);
    for (Sprite* bar : {rowBar, columnBar}) {
        if (!bar) continue;
        bar->setOpacity(80);
        bar->setColor(kBarColor);
        bar->setVisible(false);
        addChild(bar, 99);
    }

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
    top = static_cast<int>(stage.height * kCell + offsetY);

    const int width = std::clamp(stage.width, 0, kMaxSide);
    const int height = std::clamp(stage.height, 0, kMaxSide);

    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int value = stage.grid[r][c];
            if (value != puzzle::kCellEmpty && value != puzzle::kCellGivenEmpty)
                solutionCells.emplace_back(static_cast<float>(c), static_cast<float>(r));
            Sprite* tile = frameSprite(kTileFrame);
            coverSprites[r][c] = tile;
            if (!tile) continue;
            tile->setAnchorPoint(Vec2(0.5f, 0.5f));
            tile->setPosition(offsetX + kBand + c * kCell + 45, top - r * kCell - 45);
            addChild(tile, 6);
        }

    char text[16];
    ClueLabelPlace places[puzzle::kMaxRuns];
    for (int r = 0; r < height; ++r) {
        LeftHint& clue = rowClues[r];
        puzzle::rowRuns(stage.grid, r, width, puzzle::FillRule::Solution, puzzle::EmptyLine::Zero, clue.nums,
                        clue.count);
        rowCluePlaces(width, offsetX, top, r, clue.nums, clue.count, places);
        for (int b = 0; b < clue.count; ++b) {
            const int n = clue.nums[clue.count - 1 - b];
            std::snprintf(text, sizeof text, "%d", n);
            Label* label = ActionUtil::labels(text, kFont, places[b].fontSize, places[b].position,
                                              Vec2(1.0f, 0.5f), kWhite);
            if (label) {
                label->setHorizontalAlignment(TextHAlignment::RIGHT);
                if (n >= 10) label->setColor(kGreen);
                label->setScaleX(places[b].scaleX);
                addChild(label, 6);
            }
            clue.labels.push_back(label);
        }
    }

    for (int c = 0; c < width; ++c) {
        TopHint& clue = columnClues[c];
        puzzle::columnRuns(stage.grid, c, height, puzzle::FillRule::Solution, puzzle::EmptyLine::Zero,
                           clue.nums, clue.count);
        columnCluePlaces(width, offsetX, top, c, clue.count, places);
        for (int a = 0; a < clue.count; ++a) {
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

    Move shown;
    if (data && data->saveFlag && data->savedType == data->curMap && data->curMap >= 0 &&
        data->curMap < puzzle::kStageTypes && data->savedStage == data->curStage[data->curMap]) {
        // The saved board comes from the settings file: only states 0-2 of cells on this board
        // are taken; anything else is dropped (and cleared in the mirror) with one log line.
        int ignored = 0;
        for (int r = 0; r < kMaxSide; ++r)
            for (int c = 0; c < kMaxSide; ++c) {
                const int state = data->savedBoard[r][c];
                if (!inBoard(c, r) || state < 0 || state > 2) {
                    if (state != 0) {
                        ++ignored;
                        data->savedBoard[r][c] = 0;
                    }
                    continue;
                }
                cells[r][c] = state;
                openBlock(state, Vec2(static_cast<float>(c), static_cast<float>(r)), true);
                shown.push_back({Vec2(static_cast<float>(c), static_cast<float>(r)), state});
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
            if (value != puzzle::kCellGivenFilled && value != puzzle::kCellGivenEmpty) continue;
            openBlock(value, Vec2(static_cast<float>(c), static_cast<float>(r)), true);
            shown.push_back({Vec2(static_cast<float>(c), static_cast<float>(r)), value});
        }

    if (!countedOnScreen && data) {
        ++data->boardsOnScreen;
        countedOnScreen = true;
    }
    boardDrawn = true;
    drawCurStage();
    if (!shown.empty()) {
        pendingChecks.push_back(std::move(shown));
        checkPanel();
    }
}

void BoardLayer::rowCluePlaces(int width, float offsetX, int top, int row, const int* nums, int count,
                               ClueLabelPlace* out) {
    const ClueBases bases = clueBases(width);
    float x = static_cast<float>(static_cast<int>(offsetX + ((width == 20 || width == 25) ? 193 : 186)));
    for (int b = 0; b < count; ++b) {
        const int n = nums[count - 1 - b];
        out[b].position = Vec2(x, static_cast<float>(top) - row * kCell - 68);
        out[b].fontSize = static_cast<float>(count < 7 ? bases.rowFont + 10 : bases.rowFont);
        out[b].scaleX = rowScaleX(width, count);
        x -= static_cast<float>(rowStep(n, count));
    }
}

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
    }
}

void BoardLayer::drawCurStage() {
    if (!counterLabel) {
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
    int filled = 0;
    for (const auto& row : cells)
        for (int state : row) filled += state == 1;
    filledCount = filled;
    if (counterLabel) {
        char text[32];
        std::snprintf(text, sizeof text, "%d / %d", filledCount, static_cast<int>(solutionCells.size()));
        counterLabel->setString(text);
    }
}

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
    if (auto* icon = dynamic_cast<Sprite*>(getChildByName(kCounterIconName)))
        icon->setSpriteFrame(oMarkFrame());
}

void BoardLayer::draw(Renderer* renderer, const Transform& transform) {
    if (!renderer) return;
    drawCommand.init(2.0f, transform);
    drawCommand.func = [this](Renderer*, const Transform& t) { onDraw(t, 0); };
    renderer->addCommand(drawCommand);
}

void BoardLayer::leaveScreen() {
    if (countedOnScreen && data && data->boardsOnScreen > 0) --data->boardsOnScreen;
    countedOnScreen = false;
}

void BoardLayer::onDraw(const Transform& transform, uint32_t) {
    Director* director = Director::peekInstance();
    Renderer* renderer = director ? director->getRenderer() : nullptr;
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
    if (touchListener) return;
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->setSwallowTouches(true);
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    touchListener = listener;
}

bool BoardLayer::onTouchBegan(Touch* touch, Event*) {
    touchActive = true;
    if (!boardRect.containsPoint(touch->getLocation())) return false;
    touchState = 1;
    startPoint = convertToNodeSpace(touch->getLocation());
    currentPoint = startPoint;
    checkLinear();
    // The preview already shows the start cell: only a move onto another cell rebuilds it.
    lastCell = real2map(startPoint);
    return true;
}

void BoardLayer::onTouchMoved(Touch* touch, Event*) {
    if (!touchActive || touchState != 3) return;
    currentPoint = convertToNodeSpace(touch->getLocation());
    const Vec2 cell = real2map(currentPoint);
    if (cell != lastCell) {
        checkLinear();
        lastCell = cell;
    }
}

namespace {

// Sample points of a run: from `from` along one axis towards `to` in steps of `step`, as long as
// `to` has not been passed; a zero distance still gives the start point.
template <typename Visit>
void walkRun(const Vec2& from, const Vec2& to, bool horizontal, float step, Visit visit) {
    const float start = horizontal ? from.x : from.y;
    const float end = horizontal ? to.x : to.y;
    const float dir = end >= start ? 1.0f : -1.0f;
    // Far more steps than any board needs; it only guards the loop against a wild point.
    for (int k = 0; k < 100000; ++k) {
        const float v = start + dir * step * static_cast<float>(k);
        if (dir > 0 ? !(v <= end) : !(v >= end)) break;
        if (!visit(horizontal ? Vec2(v, from.y) : Vec2(from.x, v))) break;
    }
}

}  // namespace

void BoardLayer::checkLinear() {
    if (busy) return;
    busy = true;
    const Vec2 d = currentPoint - startPoint;
    const bool horizontal = std::fabs(d.x) >= std::fabs(d.y);
    if (horizontal)
        showHideGrid(Vec2(currentPoint.x, startPoint.y), true);
    else
        showHideGrid(Vec2(startPoint.x, currentPoint.y), true);
    touchState = 3;
    for (Sprite* sprite : previewSprites) removeChild(sprite, true);
    previewSprites.clear();
    walkRun(startPoint, currentPoint, horizontal, kCell, [this](const Vec2& p) {
        const Vec2 cell = real2map(p);
        if (cell.x >= 0) {
            if (Sprite* preview = frameSprite(kPreviewFrame)) {
                preview->setPosition(map2real(static_cast<int>(cell.x), static_cast<int>(cell.y)));
                addChild(preview, 100);
                previewSprites.push_back(preview);
            }
        }
        return true;
    });
    if (data) data->soundFX(2);
    busy = false;
}

void BoardLayer::showHideGrid(const Vec2& point, bool show) {
    const Vec2 cell = real2map(point);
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

void BoardLayer::pushUndo(Move&& move) {
    if (static_cast<int>(undoHistory.size()) > kUndoLimit) undoHistory.erase(undoHistory.begin());
    undoHistory.push_back(move);
    pendingChecks.push_back(std::move(move));
}

void BoardLayer::onTouchEnded(Touch* touch, Event*) {
    if (!touchActive) return;
    bool solved = false;
    if (touchState == 3) {
        currentPoint = convertToNodeSpace(touch->getLocation());
        for (Sprite* sprite : previewSprites) removeChild(sprite, true);
        previewSprites.clear();

        const Vec2 d = currentPoint - startPoint;
        lastCell = Vec2(-1000, -1000);
        Move move;
        move.reserve(kMaxSide);
        int tool = scene ? scene->curTool : -1;
        // On an exact tie the run is vertical here, though the preview showed it horizontal.
        const bool horizontal = std::fabs(d.x) > std::fabs(d.y);

        if (tool == 1 || tool == 2) {
            bool allSame = true;
            walkRun(startPoint, currentPoint, horizontal, 30, [&](const Vec2& p) {
                const Vec2 cell = real2map(p);
                if (cell.x < 0 || cells[static_cast<int>(cell.y)][static_cast<int>(cell.x)] != tool) {
                    allSame = false;
                    return false;
                }
                return true;
            });
            if (allSame) tool = 0;
        }

        walkRun(startPoint, currentPoint, horizontal, 10, [&](const Vec2& p) {
            const Vec2 cell = real2map(p);
            if (cell.x >= 0 && cell != lastCell) {
                move.push_back({cell, cells[static_cast<int>(cell.y)][static_cast<int>(cell.x)]});
                openBlock(tool, cell, false);
                lastCell = cell;
            }
            return true;
        });

        if (!move.empty()) pushUndo(std::move(move));

        touchState = 0;
        showHideGrid(currentPoint, false);
        drawCurStage();
        checkPanel();
        if (static_cast<int>(solutionCells.size()) == filledCount) solved = checkComplete();
        if (!undoShown && !undoHistory.empty()) {
            undoShown = true;
            if (scene) scene->setUndoColor(true);
        }
    }
    if (!solved && data && data->autoFill) checkAutoFill();
}

// ---------------------------------------------------------------------------------------------
// Clue marking and automatic filling

void BoardLayer::recheckRow(int row) {
    if (row < 0 || row >= kMaxSide) return;
    const LeftHint& clue = rowClues[row];
    int runs[puzzle::kMaxLineRuns];
    const int p =
        puzzle::scanRuns(&cells[row][0], std::clamp(stage.width, 0, kMaxSide), 1, puzzle::FillRule::Board,
                         puzzle::EmptyLine::None, runs, puzzle::kMaxLineRuns);
    const int s = clue.count;
    markClue(clue.nums, s, runs, p, [&clue, s](int k) -> Label* {
        const size_t index = static_cast<size_t>(s - 1 - k);
        return index < clue.labels.size() ? clue.labels[index] : nullptr;
    });
}

void BoardLayer::recheckColumn(int column) {
    if (column < 0 || column >= kMaxSide) return;
    const TopHint& clue = columnClues[column];
    int runs[puzzle::kMaxLineRuns];
    const int p =
        puzzle::scanRuns(&cells[0][column], std::clamp(stage.height, 0, kMaxSide), kMaxSide,
                         puzzle::FillRule::Board, puzzle::EmptyLine::None, runs, puzzle::kMaxLineRuns);
    markClue(clue.nums, clue.count, runs, p, [&clue](int k) -> Label* {
        const size_t index = static_cast<size_t>(k);
        return index < clue.labels.size() ? clue.labels[index] : nullptr;
    });
}

void BoardLayer::checkPanel() {
    if (pendingChecks.empty()) return;
    Move move = std::move(pendingChecks.back());
    pendingChecks.pop_back();
    // A line's colours depend only on its cells, so a line that several cells of the move share
    // (every cell of a drag lies on one) is re-checked once: the outcome is the same.
    uint32_t rowsDone = 0, columnsDone = 0;
    for (const TouchPoint& point : move) {
        const int r = static_cast<int>(point.cell.y);
        const int c = static_cast<int>(point.cell.x);
        if (r >= 0 && r < kMaxSide && !(rowsDone & (1u << r))) {
            rowsDone |= 1u << r;
            recheckRow(r);
        }
        if (c >= 0 && c < kMaxSide && !(columnsDone & (1u << c))) {
            columnsDone |= 1u << c;
            recheckColumn(c);
        }
    }
}

void BoardLayer::checkAutoFill() {
    Move move;
    if (!undoHistory.empty()) {
        move = std::move(undoHistory.back());
        undoHistory.pop_back();
    }
    const int width = std::clamp(stage.width, 0, kMaxSide);
    const int height = std::clamp(stage.height, 0, kMaxSide);
    auto at = [](int c, int r) { return Vec2(static_cast<float>(c), static_cast<float>(r)); };

    for (int r = 0; r < height; ++r) {
        const LeftHint& clue = rowClues[r];
        if (allPink(clue)) {
            for (int c = 0; c < width; ++c)
                if (cells[r][c] == 0) {
                    move.push_back({at(c, r), 0});
                    openBlock(2, at(c, r), false);
                }
        } else if (clue.count == 1 && (clue.nums[0] == 0 || clue.nums[0] == stage.width)) {
            const int kind = clue.nums[0] == 0 ? 2 : 1;
            for (int c = 0; c < width; ++c) {
                move.push_back({at(c, r), cells[r][c]});
                openBlock(kind, at(c, r), false);
            }
        }
    }
    for (int c = 0; c < width; ++c) {
        const TopHint& clue = columnClues[c];
        if (allPink(clue)) {
            for (int r = 0; r < height; ++r)
                if (cells[r][c] == 0) {
                    move.push_back({at(c, r), 0});
                    openBlock(2, at(c, r), false);
                }
        } else if (clue.count == 1 && (clue.nums[0] == 0 || clue.nums[0] == stage.width)) {
            const int kind = clue.nums[0] == 0 ? 2 : 1;
            for (int r = 0; r < height; ++r) {
                move.push_back({at(c, r), cells[r][c]});
                openBlock(kind, at(c, r), false);
            }
        }
    }
    if (!move.empty()) pushUndo(std::move(move));
}

// ---------------------------------------------------------------------------------------------
// Completion, hint and undo

bool BoardLayer::checkHintComplete() {
    const int width = std::clamp(stage.width, 0, kMaxSide);
    const int height = std::clamp(stage.height, 0, kMaxSide);
    bool solved = true;
    for (int r = 0; r < height; ++r) {
        recordRuns(rowRuns[r], &cells[r][0], width, 1);
        if (!sameList(rowRuns[r], rowClues[r])) solved = false;
    }
    for (int c = 0; c < width; ++c) {
        recordRuns(columnRuns[c], &cells[0][c], height, kMaxSide);
        if (!sameList(columnRuns[c], columnClues[c])) solved = false;
    }
    return solved;
}

bool BoardLayer::checkComplete() {
    if (!checkHintComplete()) return false;
    solved = true;
    if (data) data->initSavedData();
    if (touchListener) touchListener->setEnabled(false);
    if (scene) scene->stopTouch();
    const int width = std::clamp(stage.width, 0, kMaxSide);
    const int height = std::clamp(stage.height, 0, kMaxSide);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            if (stage.grid[r][c] != puzzle::kCellEmpty) continue;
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
    srand48(static_cast<long>(time(nullptr)));
    Move candidates;
    for (const Vec2& cell : solutionCells) {
        const int state = cells[static_cast<int>(cell.y)][static_cast<int>(cell.x)];
        if (state != 1) candidates.push_back({cell, state});
    }
    if (candidates.empty()) return;
    const Vec2 pick = candidates[static_cast<size_t>(lrand48() % static_cast<long>(candidates.size()))].cell;
    pendingChecks.push_back(std::move(candidates));
    openBlock(1, pick, true);
    drawCurStage();
    checkPanel();
}

void BoardLayer::undoAction() {
    if (!undoShown || undoHistory.empty()) return;
    Move move = std::move(undoHistory.back());
    undoHistory.pop_back();
    // Newest entry first: automatic filling can list a cell again after the touch changed it,
    // and only the oldest entry holds what the cell was before the whole move.
    for (auto it = move.rbegin(); it != move.rend(); ++it) openBlock(it->state, it->cell, true);
    drawCurStage();
    pendingChecks.push_back(std::move(move));
    checkPanel();
    if (undoHistory.empty()) {
        undoShown = false;
        if (scene) scene->setUndoColor(false);
    }
}
