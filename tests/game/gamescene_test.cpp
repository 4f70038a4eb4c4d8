// The play screen driven by touches and keys on a virtual clock: layout per hand, hints, tutorial,
// clipping, labels, world count, buttons, timer, every popup's outcome, and a whole round.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <functional>
#include <thread>

#include "../fixtures/net/ReadUntilClosed.h"
#include "../fixtures/play/PlayWorld.h"
#include "AppShell.h"
#include "MapScene.h"
#include "SaveBanner.h"
#include "engine/core/EventListener.h"
#include "engine/scene/ClippingNode.h"

using namespace playtest;
using tv::Color3B;
using tv::Rect;
using tv::Vec2;

namespace {

constexpr const char* kTick = "GameScene::tick";

bool near(const Vec2& a, const Vec2& b) {
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f;
}

std::vector<tv::Sprite*> badges(GameScene* s) {
    std::vector<tv::Sprite*> out;
    for (tv::Node* child : s->getChildren())
        if (imageOf(child) == "Image/hint_count.png") out.push_back(static_cast<tv::Sprite*>(child));
    return out;
}

// One blocking GET on loopback; the body, or "" when nothing came back.
std::string httpGet(int port, const std::string& target) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return "";
    }
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    const std::string got = testnet::readUntilClosed(fd);
    close(fd);
    const size_t end = got.find("\r\n\r\n");
    return end == std::string::npos ? "" : got.substr(end + 4);
}

// What the world-count pill shows while the count of the board is on its way: quiet dashes as
// wide as the count, never an empty pill or the last board's count.
constexpr const char* kCountPending = "------ broken";
void expectCountPending(GameScene* s) {
    ASSERT_NE(s->brokenLabel, nullptr);
    EXPECT_EQ(textOf(s->brokenLabel), kCountPending);
    EXPECT_EQ(s->brokenLabel->getColor(), Color3B(138, 143, 176));
}

class PlayScreen : public PlayWorld {
protected:
    // The screen as drawn now (the harness renders).
    tv::Image drawnFrame() {
        tv::Image image;
        harness->director()->drawScene();
        EXPECT_TRUE(harness->backend()->captureFrame(image));
        return image;
    }
};

// SAVED_DATA as the game reads it back (625 values, row by row).
void robustCells(const std::string& text, int (&cells)[puzzle::kMaxSide][puzzle::kMaxSide]) {
    std::stringstream in(text);
    int i = 0;
    for (std::string v; std::getline(in, v, ',') && i < puzzle::kMaxSide * puzzle::kMaxSide; ++i)
        cells[i / puzzle::kMaxSide][i % puzzle::kMaxSide] = std::atoi(v.c_str());
}

// ---------------------------------------------------------------------------------------------
// Set-up

TEST_F(PlayScreen, LaysOutEveryControlForTheHandAndTheButtonsAnswerThere) {
    struct Case {
        int leftRight;
        const char* bg;
        Rect ok, blank, autoFill, hint;
        Vec2 check[3];
        Vec2 undo;
        float badgeX;
    };
    const Case cases[] = {
        {2,
         "Image/bg.png",
         okRect_right,
         blankRect_right,
         autoFill_right,
         hintRect_right,
         {{342, 248}, {615, 248}, {478, 248}},
         {223, 245},
         105},
        {1,
         "Image/bg2.png",
         okRect_left,
         blankRect_left,
         autoFill_left,
         hintRect_left,
         {{361, 248}, {110, 248}, {232, 248}},
         {490, 245},
         614},
        // Anything but 2 is the left hand.
        {3,
         "Image/bg2.png",
         okRect_left,
         blankRect_left,
         autoFill_left,
         hintRect_left,
         {{361, 248}, {110, 248}, {232, 248}},
         {490, 245},
         614},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("leftRight " + std::to_string(c.leftRight));
        boot();
        g->leftRight = c.leftRight;
        g->soundOn = true;
        GameScene* s = openPlay();
        ASSERT_NE(s, nullptr);
        harness->advance(0.5);
        EXPECT_EQ(imageOf(s->bgSp), c.bg);
        EXPECT_EQ(s->bgSp->getLocalZOrder(), 0);
        EXPECT_TRUE(near(s->selectSp->getPosition(), c.check[1]));
        EXPECT_EQ(s->selectSp->getLocalZOrder(), 20);
        tv::Node* ring = s->getChildByName("AUTOFILL");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(near(ring->getPosition(), c.check[0]));
        EXPECT_TRUE(near(s->undoSp->getPosition(), c.undo));
        EXPECT_EQ(s->undoSp->getLocalZOrder(), 2);
        auto b = badges(s);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(near(b[0]->getPosition(), Vec2(c.badgeX, 318)));

        tv::AudioEngine::getInstance()->clearPlayRecord();
        tapIn(c.blank);
        harness->advance(0.3);
        EXPECT_EQ(s->curTool, 2);
        EXPECT_TRUE(near(s->selectSp->getPosition(), c.check[2]));
        tapIn(c.ok);
        harness->advance(0.3);
        EXPECT_EQ(s->curTool, 1);
        EXPECT_TRUE(near(s->selectSp->getPosition(), c.check[1]));
        EXPECT_FLOAT_EQ(s->selectSp->getScale(), 1.0f);
        tapIn(c.autoFill);
        EXPECT_FALSE(g->autoFill);
        EXPECT_EQ(s->getChildByName("AUTOFILL"), nullptr);
        EXPECT_EQ(played(kChangeSound), 3);
        tapIn(c.autoFill);
        EXPECT_TRUE(g->autoFill);
        tapIn(c.hint);
        EXPECT_EQ(s->hintLeft, 0);
        EXPECT_EQ(played(kTouchSound), 1);
        EXPECT_EQ(played(kChangeSound), 4);
    }
}

TEST_F(PlayScreen, HintBadgesFollowTheBoardSizeAndTheHand) {
    struct Case {
        int type, leftRight;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {0, 2, {105}},          {1, 2, {95, 120}}, {2, 2, {80, 105, 130}}, {3, 2, {80, 105, 130}},
        {4, 2, {80, 105, 130}}, {0, 1, {614}},     {1, 1, {605, 640}},     {2, 1, {593, 618, 643}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " hand " + std::to_string(c.leftRight));
        boot();
        g->curMap = c.type;
        g->leftRight = c.leftRight;
        GameScene* s = openPlay();
        EXPECT_EQ(s->hintLeft, static_cast<int>(c.xs.size()));
        EXPECT_EQ(g->hintCount, static_cast<int>(c.xs.size()));
        auto b = badges(s);
        ASSERT_EQ(b.size(), c.xs.size());
        for (size_t i = 0; i < b.size(); ++i) {
            EXPECT_EQ(b[i], s->hintSp[i]);
            EXPECT_TRUE(near(b[i]->getPosition(), Vec2(c.xs[i], 318))) << "badge " << i;
            EXPECT_FLOAT_EQ(b[i]->getScale(), 0.8f);
            EXPECT_EQ(b[i]->getLocalZOrder(), 5);
        }
    }
}

TEST_F(PlayScreen, AResumedBoardKeepsItsHintsAndCells) {
    std::string board = "1";
    for (int i = 1; i < 625; ++i) board += ",0";
    putSettings(R"({"SAVE_FLAG": true, "CUR_MAP": 2, "CUR_STAGE_15": 1, "SAVED_TYPE": 2, "SAVED_STAGE": 1,
                    "HINT_CNT": 2, "PLAY_CNT": 9, "LAST_TIME": 40, "SAVED_DATA": ")" +
                board + "\"}");
    boot();
    GameScene* s = openPlay();
    EXPECT_EQ(s->hintLeft, 2);  // a fresh 15 x 15 board would have 3
    EXPECT_EQ(badges(s).size(), 2u);
    ASSERT_NE(s->board, nullptr);
    EXPECT_EQ(s->board->cells[0][0], 1);
    EXPECT_EQ(textOf(s->stageLabel), "(2)");
    // A fresh board starts with undo unavailable, a resumed one too: nothing was done on it yet.
    EXPECT_FALSE(s->undoEnabled);
    harness->advance(1.05);
    EXPECT_EQ(textOf(s->timeLabel), "00:41");
}

TEST_F(PlayScreen, TheTutorialComesBeforeEachOfTheFirstThreeBoardsOnly) {
    boot();
    g->playCount = 0;
    g->firstPlay = true;
    GameScene* s = openPlay();
    for (int board = 1; board <= 4; ++board) {
        SCOPED_TRACE("board " + std::to_string(board));
        if (board == 1) {
            ASSERT_TRUE(s->isGesture);
            ASSERT_NE(s->gestureSp, nullptr);
            EXPECT_EQ(s->board, nullptr);
            EXPECT_EQ(imageOf(s->gestureSp), "Image/gesture_first.png");
            EXPECT_EQ(s->gestureSp->getLocalZOrder(), 101);
            EXPECT_FALSE(storedBool("FIRST_PLAY"));
            EXPECT_FALSE(g->firstPlay);
            // Opens from a flat line after half a second, bounces past its height, settles.
            EXPECT_FLOAT_EQ(s->gestureSp->getScaleX(), 1.2f);
            EXPECT_FLOAT_EQ(s->gestureSp->getScaleY(), 0.0f);
            harness->advance(0.45);
            EXPECT_FLOAT_EQ(s->gestureSp->getScaleY(), 0.0f);
            // On a new screen, touches before the picture has opened go nowhere.
            tap(Vec2(360, 700));
            EXPECT_TRUE(s->isGesture);
            EXPECT_FALSE(s->touchListener->isEnabled());
            EXPECT_EQ(textOf(s->timeLabel), "");
            harness->advance(0.7 - harness->now());
            EXPECT_NEAR(s->gestureSp->getScaleY(), 1.4f, 0.02f);
            harness->advance(0.92 - harness->now());
            EXPECT_NEAR(s->gestureSp->getScaleY(), 1.2f, 0.001f);
            EXPECT_TRUE(s->touchListener->isEnabled());
        } else if (board <= 3) {
            ASSERT_TRUE(s->isGesture);
            EXPECT_EQ(s->board, nullptr);
            EXPECT_EQ(imageOf(s->gestureSp), "Image/gesture_first.png");
            harness->advance(1.0);
        }
        if (board <= 3) {
            tap(Vec2(360, 700));
            EXPECT_FALSE(s->isGesture);
            EXPECT_EQ(s->board, nullptr);
            harness->advance(0.32);
            EXPECT_EQ(s->gestureSp, nullptr);
        } else {
            EXPECT_FALSE(s->isGesture);
            EXPECT_EQ(s->gestureSp, nullptr);
        }
        ASSERT_NE(s->board, nullptr);
        EXPECT_EQ(g->playCount, board);
        if (board == 4) break;
        // Restart: a fresh board of the same stage.
        tapIn(reloadRect);
        harness->advance(0.8);
        tapIn(msgOkRect);
        harness->advance(0.35);
    }
}

TEST_F(PlayScreen, TheBackKeyDismissesTheTutorialLikeATouch) {
    boot();
    g->playCount = 1;
    GameScene* s = openPlay();
    ASSERT_TRUE(s->isGesture);
    harness->advance(1.0);
    harness->pressKey(tv::KeyCode::KEY_BACK);
    harness->step(1);
    EXPECT_FALSE(s->isGesture);
    EXPECT_TRUE(popups().empty());
    harness->advance(0.32);
    EXPECT_NE(s->board, nullptr);
    EXPECT_EQ(g->playCount, 2);
    // From now on the back key asks the leave question.
    harness->pressKey(tv::KeyCode::KEY_BACK);
    harness->step(1);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->kind, POPUP_LEAVE);
}

// Pixels that differ between two frames, outside and inside the board's frame on the screen.
struct Diffs {
    int outside = 0, inside = 0;
};
Diffs compare(const tv::Image& a, const tv::Image& b) {
    Diffs d;
    for (int row = 0; row < a.height; ++row) {
        const int y = a.height - 1 - row;  // design y of the pixel's lower edge
        for (int x = 0; x < a.width; ++x) {
            if (std::equal(a.at(x, row), a.at(x, row) + 4, b.at(x, row))) continue;
            ++(x >= 5 && y >= 330 && y < 1155 ? d.inside : d.outside);
        }
    }
    return d;
}

TEST_F(PlayScreen, A25By25BoardIsDrawnOnlyInsideItsFrame) {
    // Ten runs in each of the first twenty rows and columns: the clues reach far out of the grid.
    StageData wide = gametest::makeStage(0, 25, "wide");
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 25; ++c) wide.grid[r][c] = r % 2 == 0 && r < 20 && c % 2 == 0 && c < 20 ? 1 : 0;
    putStageFile(4, puzzle::writeStageFile(&wide, nullptr, 1));
    boot(true);
    ASSERT_TRUE(harness->canDraw());
    g->curMap = 4;
    GameScene* s = openPlay();
    ASSERT_NE(s->board, nullptr);
    EXPECT_FLOAT_EQ(s->board->getScale(), 0.288f);
    EXPECT_TRUE(near(s->board->getPosition(), Vec2(-223, -450)));
    ASSERT_NE(s->clipNode, nullptr);
    EXPECT_TRUE(near(s->clipNode->getPosition(), Vec2(5, 330)));
    EXPECT_EQ(s->clipNode->getContentSize(), tv::Size(715, 825));
    EXPECT_EQ(s->clipNode->getLocalZOrder(), 3);
    harness->advance(1.0);

    const tv::Image with = drawnFrame();
    s->clipNode->setVisible(false);
    const tv::Image without = drawnFrame();
    ASSERT_EQ(with.width, 720);
    ASSERT_EQ(with.height, 1280);
    const Diffs clipped = compare(with, without);
    EXPECT_EQ(clipped.outside, 0);
    EXPECT_GT(clipped.inside, 1000);
    // The probes right at the frame's edges: one pixel below, above and left of it.
    for (int x : {5, 200, 719}) {
        EXPECT_TRUE(
            std::equal(with.at(x, 1280 - 330), with.at(x, 1280 - 330) + 4, without.at(x, 1280 - 330)));
        EXPECT_TRUE(
            std::equal(with.at(x, 1280 - 1156), with.at(x, 1280 - 1156) + 4, without.at(x, 1280 - 1156)));
    }
    for (int y : {400, 800, 1100})
        EXPECT_TRUE(std::equal(with.at(4, y), with.at(4, y) + 4, without.at(4, y)));

    // The frame really cuts: the board pushed down over the buttons still shows nothing below
    // y = 330, and shows plenty there once it is taken out of the frame.
    BoardLayer* b = s->board;
    b->setPosition(b->getPosition() + Vec2(0, -250));
    s->clipNode->setVisible(true);
    EXPECT_EQ(compare(drawnFrame(), without).outside, 0);
    b->retain();
    s->clipNode->removeChild(b, false);
    b->setPosition(b->getPosition() + Vec2(5, 330));
    s->addChild(b, 3);
    b->release();
    EXPECT_GT(compare(drawnFrame(), without).outside, 1000);
}

TEST_F(PlayScreen, EveryBoardOfTheStageListIsDrawnInsideItsPanel) {
    // What the board draws (clue band, clues, grid and its border lines) is found as the pixels
    // that change when the board's frame is hidden. The panel of the background runs from x 5 to
    // 715 with its rim; the board keeps clear of it and, 10 x 10 and up, fills it evenly across.
    boot(true);
    ASSERT_TRUE(harness->canDraw());
    // Long clues on every board: up to five runs of one in each row and column, as many as the
    // clue bands are laid out for at their widest.
    for (int t = 0; t < 4; ++t) {
        const int side = (t + 1) * 5;
        StageData busy = gametest::makeStage(0, side, "busy");
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                busy.grid[r][c] = c % 2 == 0 && c < 10 && r % 2 == 0 && r < 10 ? 1 : 0;
        putStageFile(t, puzzle::writeStageFile(&busy, nullptr, 1));
    }
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE("type " + std::to_string(t));
        boot(true);
        g->curMap = t;
        g->curStage[t] = 0;
        GameScene* s = openPlay();
        ASSERT_NE(s->board, nullptr);
        harness->advance(1.0);
        const tv::Image with = drawnFrame();
        s->clipNode->setVisible(false);
        const tv::Image without = drawnFrame();
        int minX = with.width, maxX = -1, minRow = with.height, maxRow = -1;
        for (int row = 0; row < with.height; ++row)
            for (int x = 0; x < with.width; ++x)
                if (!std::equal(with.at(x, row), with.at(x, row) + 4, without.at(x, row))) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minRow = std::min(minRow, row);
                    maxRow = std::max(maxRow, row);
                }
        ASSERT_GE(maxX, 0) << "the board drew nothing";
        const int left = minX - 5, right = 715 - (maxX + 1);
        EXPECT_GE(left, 8);
        EXPECT_GE(right, 8);
        if (t > 0) {
            EXPECT_LE(std::abs(left - right), 2) << "left " << left << ", right " << right;
        }
        // Between the labels above the panel (y 1127) and its lower rim (y 344).
        EXPECT_GE(1280 - (maxRow + 1), 344 + 8);
        EXPECT_LE(1280 - minRow, 1127 - 8);
    }
}

TEST_F(PlayScreen, BoardPlacementAndLabelsPerWidth) {
    struct Case {
        int type;
        float scale;
        Vec2 position;
        const char* size;
    };
    const Case cases[] = {
        {0, 1.01f, {0, 0}, "5x"},
        {1, 0.627f, {-127.3f, -235}, "10x"},
        {2, 0.445f, {-189.7f, -350}, "15x"},
        {3, 0.345f, {-215.5f, -400}, "20x"},
        {4, 0.288f, {-223, -450}, "25x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        boot();
        g->curMap = c.type;
        g->curStage[c.type] = c.type == 0 ? 0 : 2;
        GameScene* s = openPlay();
        ASSERT_NE(s->board, nullptr);
        EXPECT_FLOAT_EQ(s->board->getScale(), c.scale);
        EXPECT_TRUE(near(s->board->getPosition(), c.position));
        EXPECT_EQ(s->board->getParent(), s->clipNode);
        EXPECT_EQ(s->board->getLocalZOrder(), 12);
        EXPECT_EQ(textOf(s->stageLabel), c.type == 0 ? "(1)" : "(3)");
        EXPECT_TRUE(near(s->stageLabel->getPosition(), Vec2(320, 1185)));
        EXPECT_TRUE(near(s->stageLabel->getAnchorPoint(), Vec2(0, 0)));
        EXPECT_FLOAT_EQ(s->stageLabel->getScale(), 0.65f);
        tv::Node* size = nullptr;
        for (tv::Node* child : s->getChildren())
            if (auto* l = dynamic_cast<tv::Label*>(child); l && l->getString() == c.size) size = l;
        ASSERT_NE(size, nullptr) << "size label " << c.size;
        EXPECT_TRUE(near(size->getPosition(), Vec2(7, 1175)));
        EXPECT_EQ(size->getLocalZOrder(), 10);
        // The screen is reported under its stage type and stage id.
        const auto& calls = tv::AnalyticsPlugin::getCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(),
                  "logScreen [" + std::to_string(c.type) + "][" + (c.type == 0 ? "0" : "2") + "]");
    }
}

TEST_F(PlayScreen, TheWorldCountShowsWhatTheServiceAnsweredAfterOneAndAHalfSeconds) {
#ifndef TILVANE_RANKING_SERVER
    GTEST_SKIP() << "no ranking server in this build";
#else
    gametest::RankingServer server(data.file("ranking.log"));
    ASSERT_GT(server.port(), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(httpGet(server.port(),
                          "/service/grivlet_process2.php?process=update&gubun=04&type=0&stage=1&score=9"),
                  "OK");
    tv::AppConfig::set("ranking-url", server.url());
    boot();
    GameScene* s = openPlay();
    expectCountPending(s);
    // Frames at a real pace until the answer is in, well inside the 1.5 s.
    int frames = 0;
    while (g->worldBrokenCount != 3 && frames < 70) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        harness->step(1);
        ++frames;
    }
    ASSERT_EQ(g->worldBrokenCount, 3);
    expectCountPending(s);
    harness->advanceUntil([&] { return textOf(s->brokenLabel) != kCountPending; }, 2.0);
    EXPECT_NEAR(harness->now(), 1.5 + 1.0 / 60, 2.0 / 60);
    EXPECT_EQ(textOf(s->brokenLabel), "000003 broken");
    EXPECT_EQ(s->brokenLabel->getColor(), Color3B(0, 0, 0));
#endif
}

TEST_F(PlayScreen, WithNoAnswerByThenTheCountHeldFromBeforeIsShown) {
    boot();  // the fixture's ranking address refuses connections
    g->worldBrokenCount = 7;
    GameScene* s = openPlay();
    harness->advance(1.45);
    expectCountPending(s);
    harness->advance(0.1);
    EXPECT_EQ(textOf(s->brokenLabel), "000007 broken");
    EXPECT_EQ(s->brokenLabel->getColor(), Color3B(0, 0, 0));

    // A board built again does not show the count of the one before while its own is asked for.
    harness->advance(0.8);
    tapIn(reloadRect);
    harness->advance(0.8);
    tapIn(msgOkRect);
    harness->advance(0.4);
    ASSERT_NE(s->board, nullptr);
    g->worldBrokenCount = 8;
    expectCountPending(s);
    harness->advance(1.5);
    EXPECT_EQ(textOf(s->brokenLabel), "000008 broken");
}

TEST_F(PlayScreen, TheWorldCountKeepsItsWidthWhateverTheServiceSays) {
    // Six digits in the pill and on the success popup alike; a count that would need more shows
    // as the most six digits hold, one below zero as zero.
    const struct {
        int count;
        const char* digits;
    } cases[] = {{0, "000000"}, {42, "000042"}, {999999, "999999"}, {1000000, "999999"}, {-3, "000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        boot();
        g->worldBrokenCount = c.count;
        GameScene* s = openPlay();
        harness->advance(1.6);
        EXPECT_EQ(textOf(s->brokenLabel), std::string(c.digits) + " broken");
        Navigator* n = solveToSuccess(s);
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->worldLabel, nullptr);
        EXPECT_EQ(textOf(n->worldLabel), std::string("WORLD ") + c.digits + " broken");
    }
}

// ---------------------------------------------------------------------------------------------
// Controls

TEST_F(PlayScreen, TheFillButtonWhileFillIsChosenLeavesTheRingAlone) {
    boot();
    GameScene* s = openPlay();
    harness->advance(0.5);
    const Vec2 before = s->selectSp->getPosition();
    tapIn(s->okRect);
    EXPECT_EQ(s->selectSp->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(near(s->selectSp->getPosition(), before));
    EXPECT_FLOAT_EQ(s->selectSp->getScale(), 1.0f);
    tapIn(s->blankRect);
    EXPECT_GT(s->selectSp->getNumberOfRunningActions(), 0u);
    harness->advance(0.05);
    EXPECT_LT(s->selectSp->getScale(), 1.0f);
}

TEST_F(PlayScreen, ThreeHintsTakeTheBadgesRightToLeftAndAFourthOnlyClicks) {
    boot();
    g->curMap = 2;
    g->soundOn = true;
    GameScene* s = openPlay();
    ASSERT_EQ(badges(s).size(), 3u);
    tv::Sprite* all[3] = {s->hintSp[0], s->hintSp[1], s->hintSp[2]};
    for (int used = 1; used <= 3; ++used) {
        SCOPED_TRACE("hint " + std::to_string(used));
        const int gone = 3 - used;
        tapIn(s->hintRect);
        EXPECT_EQ(s->hintLeft, gone);
        EXPECT_EQ(g->hintCount, gone);
        EXPECT_EQ(s->hintSp[gone], nullptr);
        for (int i = 0; i < gone; ++i) EXPECT_EQ(s->hintSp[i], all[i]);
        // The spent badge hops for a second, then goes.
        harness->advance(0.5);
        EXPECT_EQ(badges(s).size(), static_cast<size_t>(gone + 1));
        harness->advance(0.55);
        EXPECT_EQ(badges(s).size(), static_cast<size_t>(gone));
        EXPECT_EQ(s->board->filledCount, used);
    }
    tv::AudioEngine::getInstance()->clearPlayRecord();
    tapIn(s->hintRect);
    EXPECT_EQ(played(kTouchSound), 1);
    EXPECT_EQ(tv::AudioEngine::getInstance()->getPlayRecord().size(), 1u);
    EXPECT_EQ(s->board->filledCount, 3);
    EXPECT_EQ(s->hintLeft, 0);
}

TEST_F(PlayScreen, TheHintButtonIsShadedOnceNoHintIsLeft) {
    // Shaded over the button's disc for the hand in use, from the moment the last hint is spent,
    // through a change of hand, until a fresh board brings hints again.
    const Vec2 rightDisc(107.5f, 248), leftDisc(618.5f, 248);
    auto shade = [](GameScene* s) { return s->getChildByName("HINT_SHADE"); };
    for (int hand : {1, 2}) {
        SCOPED_TRACE("hand " + std::to_string(hand));
        boot();
        g->leftRight = hand;
        g->curMap = 1;  // two hints
        GameScene* s = openPlay();
        EXPECT_EQ(shade(s), nullptr);
        tapIn(s->hintRect);
        EXPECT_EQ(shade(s), nullptr) << "one hint is left";
        tapIn(s->hintRect);
        tv::Node* dim = shade(s);
        ASSERT_NE(dim, nullptr);
        EXPECT_EQ(imageOf(dim), "Image/button_dim.png");
        EXPECT_TRUE(near(dim->getPosition(), hand == 2 ? rightDisc : leftDisc));
        // Over the background's button, under the rings.
        EXPECT_GT(dim->getLocalZOrder(), s->bgSp->getLocalZOrder());
        EXPECT_LT(dim->getLocalZOrder(), s->selectSp->getLocalZOrder());
        EXPECT_TRUE(s->hintRect.containsPoint(dim->getPosition()));

        // The settings popup turns the hand over: the shade follows the button.
        harness->advance(1.1);
        tapIn(settingRect);
        harness->advance(0.8);
        tapIn(settingLeftRightRect);
        tapIn(settingResumeRect);
        harness->advance(0.5);
        dim = shade(s);
        ASSERT_NE(dim, nullptr);
        EXPECT_TRUE(near(dim->getPosition(), hand == 2 ? leftDisc : rightDisc));
        int shades = 0;
        for (tv::Node* child : s->getChildren()) shades += child->getName() == "HINT_SHADE" ? 1 : 0;
        EXPECT_EQ(shades, 1);

        // A restart gives the board its hints back, and the button its light.
        tapIn(reloadRect);
        harness->advance(0.8);
        tapIn(msgOkRect);
        harness->advance(0.5);
        EXPECT_EQ(s->hintLeft, 2);
        EXPECT_EQ(shade(s), nullptr);
    }

    // A board resumed with no hint left opens shaded.
    std::string board = "1";
    for (int i = 1; i < 625; ++i) board += ",0";
    putSettings(R"({"SAVE_FLAG": true, "CUR_MAP": 1, "CUR_STAGE_10": 1, "SAVED_TYPE": 1, "SAVED_STAGE": 1,
                    "HINT_CNT": 0, "PLAY_CNT": 9, "SAVED_DATA": ")" +
                board + "\"}");
    boot();
    GameScene* s = openPlay();
    EXPECT_EQ(s->hintLeft, 0);
    EXPECT_NE(shade(s), nullptr);
}

TEST_F(PlayScreen, UndoTakesItsColourFromTheBoardAndUndoesByTouch) {
    boot();
    g->soundOn = true;
    GameScene* s = openPlay();
    harness->advance(0.4);
    EXPECT_FALSE(s->undoEnabled);
    EXPECT_EQ(s->undoSp->getColor(), Color3B(100, 100, 100));
    EXPECT_NEAR(s->undoSp->getScale(), 0.9f, 0.001f);
    // An undo touch while nothing can be undone clicks and does nothing.
    tap(s->undoSp->getPosition());
    EXPECT_EQ(played(kChangeSound), 1);

    const Vec2 cell = cellOnScreen(s->board, 2, 2);
    tap(cell);
    EXPECT_EQ(s->board->cells[2][2], 1);
    EXPECT_TRUE(s->undoEnabled);
    EXPECT_EQ(s->undoSp->getColor(), Color3B(230, 230, 255));
    tap(s->undoSp->getPosition());
    EXPECT_EQ(s->board->cells[2][2], 0);
    EXPECT_FALSE(s->undoEnabled);
    EXPECT_EQ(s->undoSp->getColor(), Color3B(100, 100, 100));
}

TEST_F(PlayScreen, UndoStaysAsTheBoardHasItWhenTheScreenIsLaidOutAgain) {
    // The settings popup and a cancelled question lay the screen out again around the board:
    // undo is lit then only if the board has a move to take back, and does what it shows.
    struct Case {
        const char* what;
        Rect open;    // the button that opens the popup
        Rect answer;  // the popup's way back to the board
    };
    const Case cases[] = {
        {"settings, resume", settingRect, settingResumeRect},
        {"restart question, cancel", reloadRect, msgCancelRect},
        {"leave question, cancel", gotoMapRect, msgCancelRect},
    };
    for (const Case& c : cases) {
        for (bool moved : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (moved ? ", a move made" : ", a move made and undone"));
            putSettings("{}");  // the case before stored its board in play: each starts afresh
            boot();
            GameScene* s = openPlay();
            harness->advance(0.4);
            tap(cellOnScreen(s->board, 2, 2));
            if (!moved) tap(s->undoSp->getPosition());
            ASSERT_EQ(s->board->cells[2][2], moved ? 1 : 0);
            tapIn(c.open);
            harness->advance(0.8);
            tapIn(c.answer);
            harness->advance(0.6);
            ASSERT_EQ(popups().size(), 0u);
            EXPECT_EQ(s->undoEnabled, moved);
            EXPECT_EQ(s->undoSp->getColor(), moved ? Color3B(230, 230, 255) : Color3B(100, 100, 100));
            tap(s->undoSp->getPosition());
            EXPECT_EQ(s->board->cells[2][2], 0);
            EXPECT_FALSE(s->undoEnabled);
            EXPECT_EQ(s->undoSp->getColor(), Color3B(100, 100, 100));
        }
    }
}

TEST_F(PlayScreen, TheTimerCountsOneSecondPerTick) {
    boot();
    GameScene* s = openPlay();
    EXPECT_EQ(textOf(s->timeLabel), "");
    EXPECT_TRUE(near(s->timeLabel->getPosition(), Vec2(686, 1151)));
    EXPECT_TRUE(near(s->timeLabel->getAnchorPoint(), Vec2(1, 0.5f)));
    harness->advance(58.9);
    EXPECT_EQ(textOf(s->timeLabel), "00:58");
    harness->advance(0.2);
    EXPECT_EQ(textOf(s->timeLabel), "00:59");
    EXPECT_EQ(g->lastTime, 59);
    // The rest in whole-second frames: one tick each.
    for (int i = 59; i < 3725; ++i) harness->director()->mainLoop(1.0f);
    EXPECT_EQ(g->lastTime, 3725);
    EXPECT_EQ(textOf(s->timeLabel), "62:05");
}

TEST_F(PlayScreen, EveryPopupStopsTheScreenAndItsChoiceStartsItAgain) {
    struct Case {
        const char* name;
        std::function<void()> open;
        int kind;
        Vec2 close;  // where the choice that resumes is
    };
    const Case cases[] = {
        {"restart question", [this] { tapIn(reloadRect); }, POPUP_RETRY, centre(msgCancelRect)},
        {"leave question", [this] { tapIn(gotoMapRect); }, POPUP_LEAVE, centre(msgCancelRect)},
        {"back key",
         [this] {
             harness->pressKey(tv::KeyCode::KEY_BACK);
             harness->step(1);
         },
         POPUP_LEAVE, centre(msgCancelRect)},
        {"settings", [this] { tapIn(settingRect); }, POPUP_SETTING, centre(settingResumeRect)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        GameScene* s = openPlay();
        harness->advance(5.05);
        ASSERT_EQ(g->lastTime, 5);
        c.open();
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->kind, c.kind);
        EXPECT_FALSE(s->touchListener->isEnabled());
        EXPECT_FALSE(s->isScheduled(kTick));
        EXPECT_TRUE(s->isPaused());
        harness->advance(3.0);
        EXPECT_EQ(g->lastTime, 5);
        tap(c.close);
        harness->advance(0.35);
        EXPECT_TRUE(popups().empty());
        EXPECT_TRUE(s->touchListener->isEnabled());
        EXPECT_TRUE(s->isScheduled(kTick));
        EXPECT_FALSE(s->isPaused());
        // Back to 0: the elapsed time starts again after a resume.
        EXPECT_EQ(g->lastTime, 0);
        harness->advance(1.0);
        EXPECT_EQ(textOf(s->timeLabel), "00:01");
    }
}

TEST_F(PlayScreen, TheBackKeyAsksTheLeaveQuestionOverAnotherPopup) {
    boot();
    openPlay();
    tapIn(settingRect);
    harness->advance(0.8);
    harness->pressKey(tv::KeyCode::KEY_BACK);
    harness->step(1);
    auto all = popups();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->kind, POPUP_SETTING);
    EXPECT_EQ(all[1]->kind, POPUP_LEAVE);
    // The question on top takes the touch.
    harness->advance(0.8);
    tapIn(msgCancelRect);
    harness->advance(0.35);
    ASSERT_EQ(popups().size(), 1u);
    EXPECT_EQ(popup()->kind, POPUP_SETTING);
    // Back to the popup below: the screen stays stopped until that one answers.
    EXPECT_FALSE(screen()->touchListener->isEnabled());
}

// A solved board the same, under its success popup or in the two seconds before it: cancelling
// the leave question must not wake it, or its hint button fills a cell that is then stored as
// the next stage's unfinished board.
TEST_F(PlayScreen, CancellingTheLeaveQuestionLeavesASolvedBoardAlone) {
    for (bool popupUp : {true, false}) {
        SCOPED_TRACE(popupUp ? "under the success popup" : "before the success popup");
        boot();
        GameScene* s = openPlay();
        solve(s);
        if (popupUp) {
            harness->advance(2.1);
            ASSERT_EQ(popups().size(), 1u);
            ASSERT_EQ(popup()->kind, POPUP_SUCCESS);
        }
        const int filled = s->board->filledCount;
        harness->pressKey(tv::KeyCode::KEY_BACK);
        harness->step(1);
        harness->advance(0.8);
        tapIn(msgCancelRect);
        harness->advance(0.35);
        EXPECT_FALSE(s->touchListener->isEnabled());
        tapIn(s->hintRect);
        harness->advance(0.5);
        EXPECT_EQ(s->board->filledCount, filled);
        for (const auto& row : g->savedBoard)
            for (int v : row) EXPECT_EQ(v, 0);
        harness->advance(2.0);
        ASSERT_EQ(popups().size(), 1u);  // the success popup, in either case
        EXPECT_EQ(popup()->kind, POPUP_SUCCESS);
    }
}

// ---------------------------------------------------------------------------------------------
// What each popup choice does

TEST_F(PlayScreen, CancelAndResumeKeepTheBoardAndStoreTheSettings) {
    for (const char* how : {"restart cancel", "leave cancel", "settings resume"}) {
        SCOPED_TRACE(how);
        putSettings("{}");  // each case from the same start: the one before stores its board
        boot();
        g->saveFlag = true;  // as on a resumed board
        GameScene* s = openPlay();
        BoardLayer* board = s->board;
        tap(cellOnScreen(board, 1, 1));
        harness->advance(2.0);
        const std::string h(how);
        tapIn(h == "settings resume" ? settingRect : h == "leave cancel" ? gotoMapRect : reloadRect);
        harness->advance(0.8);
        if (h == "settings resume") tapIn(settingOMarkRect4);
        tapIn(h == "settings resume" ? settingResumeRect : msgCancelRect);
        harness->advance(0.35);
        EXPECT_EQ(s->board, board);
        EXPECT_EQ(board->cells[1][1], 1);
        EXPECT_EQ(g->savedBoard[1][1], 1);
        EXPECT_FALSE(g->saveFlag);
        // The store keeps the board in play to resume: a kill from here on must not lose it.
        EXPECT_TRUE(storedBool("SAVE_FLAG"));
        int storedCells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
        std::stringstream text(storedString("SAVED_DATA"));
        int i = 0;
        for (std::string v; std::getline(text, v, ',') && i < 625; ++i)
            storedCells[i / 25][i % 25] = std::stoi(v);
        EXPECT_EQ(i, 625);
        EXPECT_EQ(storedCells[1][1], 1);
        EXPECT_EQ(storedInt("OMARK"), h == "settings resume" ? 4 : 1);
        EXPECT_EQ(g->lastTime, 0);
        EXPECT_EQ(s->curTool, 1);
        EXPECT_EQ(screenType(), "GameScene");
        // The board in progress keeps its undo.
        EXPECT_TRUE(s->undoEnabled);
    }
}

TEST_F(PlayScreen, RestartGivesAFreshBoardOfTheSameStage) {
    boot();
    g->curMap = 1;
    g->curStage[1] = 1;
    GameScene* s = openPlay();
    BoardLayer* old = s->board;
    keep(old);  // so the new board cannot take its address
    tapIn(s->hintRect);
    tap(cellOnScreen(old, 3, 3));
    harness->advance(1.0);
    ASSERT_EQ(badges(s).size(), 1u);
    tapIn(reloadRect);
    harness->advance(0.8);
    tapIn(msgOkRect);
    harness->advance(0.35);
    ASSERT_NE(s->board, nullptr);
    EXPECT_NE(s->board, old);
    EXPECT_EQ(s->board->stage.id, 1);
    EXPECT_EQ(s->board->filledCount, 0);
    EXPECT_EQ(textOf(s->stageLabel), "(2)");
    EXPECT_EQ(badges(s).size(), 2u);
    EXPECT_FALSE(s->undoEnabled);
    EXPECT_EQ(g->savedBoard[3][3], 0);
    EXPECT_FALSE(storedBool("SAVE_FLAG"));
    EXPECT_EQ(g->lastTime, 0);
    // Only the new board is left in the frame.
    EXPECT_EQ(s->clipNode->getChildrenCount(), 1u);
}

TEST_F(PlayScreen, LeavingStoresTheBoardOnlyWhenACellIsFilled) {
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "a filled cell" : "nothing filled");
        putSettings(R"({"PLAY_CNT": 3, "LEFT_RIGHT": 1})");
        boot();
        g->curStage[0] = 4;
        GameScene* s = openPlay();
        tapIn(s->autoFillRect);  // no automatic marks: the board holds exactly what is tapped
        ASSERT_FALSE(g->autoFill);
        if (filled) tap(cellOnScreen(s->board, 0, 2));
        // Marks alone do not count as a board worth keeping.
        tapIn(s->blankRect);
        tap(cellOnScreen(s->board, 4, 4));
        const std::string before = gametest::readFile(data.file("settings.json"));
        tapIn(gotoMapRect);
        harness->advance(0.8);
        tapIn(msgOkRect);
        harness->advance(0.3);
        // Nothing was stored before, so an untouched board leaves nothing to resume.
        EXPECT_EQ(g->saveFlag, filled);
        if (filled) {
            EXPECT_TRUE(storedBool("SAVE_FLAG"));
            EXPECT_EQ(storedInt("SAVED_STAGE"), 4);
            std::vector<std::string> cells;
            std::stringstream text(storedString("SAVED_DATA"));
            for (std::string v; std::getline(text, v, ',');) cells.push_back(v);
            ASSERT_EQ(cells.size(), 625u);
            for (size_t i = 0; i < cells.size(); ++i)
                EXPECT_EQ(cells[i], i == 2 * 25 + 0 ? "1" : i == 4 * 25 + 4 ? "2" : "0") << "cell " << i;
        } else {
            EXPECT_EQ(gametest::readFile(data.file("settings.json")), before);
        }
        harness->advance(0.35);
        harness->advance(0.35);
        EXPECT_EQ(screenType(), "MapScene");
    }
}

// A board left with X marks only is not stored, and its marks must not reach the board stored
// before: not through a save from the stage list, nor through one while the screens still slide.
TEST_F(PlayScreen, ABoardLeftWithOnlyMarksLeavesTheBoardStoredBeforeAsItWas) {
    for (bool midSlide : {false, true}) {
        SCOPED_TRACE(midSlide ? "saved while the screens slide" : "saved from the stage list");
        putSettings(R"({"PLAY_CNT": 3, "LEFT_RIGHT": 1})");
        boot();
        auto leave = [&] {
            tapIn(gotoMapRect);
            harness->advance(0.8);
            tapIn(msgOkRect);
        };
        g->curStage[0] = 4;
        GameScene* s = openPlay();
        tapIn(s->autoFillRect);
        tap(cellOnScreen(s->board, 0, 2));
        leave();
        harness->advance(1.0);
        const std::string stored = storedString("SAVED_DATA");
        ASSERT_EQ(storedInt("SAVED_STAGE"), 4);

        g->curStage[0] = 5;  // another stage opened from the list
        s = openPlay();
        tapIn(s->autoFillRect);
        tapIn(s->blankRect);
        tap(cellOnScreen(s->board, 4, 4));
        ASSERT_EQ(g->savedBoard[4][4], 2);
        leave();
        harness->advance(midSlide ? 0.35 : 1.0);  // the popup closes in 0.3 s, the slide takes 0.3 s
        ASSERT_EQ(harness->director()->isInTransition(), midSlide);
        g->saveData();  // the stage list's saves, the background, the shutdown
        EXPECT_TRUE(storedBool("SAVE_FLAG"));
        EXPECT_EQ(storedInt("SAVED_STAGE"), 4);
        EXPECT_EQ(storedString("SAVED_DATA"), stored);
        EXPECT_EQ(g->savedBoard[2][0], 1);
        EXPECT_EQ(g->savedBoard[4][4], 0);
        harness->advance(1.0);
    }
}

// The store can hold the cells of a board that is no longer to be resumed (one the player
// restarted: the flag goes off, the cells stay). Leaving an untouched board must not turn the flag
// back on over them, or the title's play button brings that board back.
TEST_F(PlayScreen, AnUntouchedBoardLeftOverCellsNotToBeResumedLeavesNothingToResume) {
    std::string cells = "1";
    for (int i = 1; i < 625; ++i) cells += ",0";
    putSettings(R"({"PLAY_CNT": 3, "LEFT_RIGHT": 1, "SAVE_FLAG": false, "SAVED_TYPE": 0, "SAVED_STAGE": 4,
                   "SAVED_DATA": ")" +
                cells + R"("})");
    boot();
    g->curStage[0] = 5;
    openPlay();
    tapIn(gotoMapRect);
    harness->advance(0.8);
    tapIn(msgOkRect);
    harness->advance(1.0);
    ASSERT_EQ(screenType(), "MapScene");
    EXPECT_FALSE(g->saveFlag);
    g->saveData();  // the next save, from the list, the background or the shutdown
    EXPECT_FALSE(storedBool("SAVE_FLAG"));
}

// The in-play save has stored a filled cell that the player then took back. The board left, the
// app sent away or ended with nothing filled must not bring that cell back: what the title
// resumes is never a board the player no longer had.
TEST_F(PlayScreen, ACellTakenBackAfterTheInPlaySaveIsNotResumed) {
    for (const char* then : {"left at once", "left after the next in-play save", "sent to the background",
                             "ended on the board"}) {
        SCOPED_TRACE(then);
        const std::string how(then);
        auto storedCells = [&] {
            std::vector<int> cells;
            std::stringstream text(storedString("SAVED_DATA"));
            for (std::string v; std::getline(text, v, ',');) cells.push_back(std::stoi(v));
            cells.resize(625, -1);
            return cells;
        };
        putSettings(R"({"PLAY_CNT": 3, "LEFT_RIGHT": 1})");
        boot();
        g->curStage[0] = 4;
        GameScene* s = openPlay();
        tapIn(s->autoFillRect);  // no automatic marks: the board holds exactly what is tapped
        tap(cellOnScreen(s->board, 0, 2));
        tapIn(s->blankRect);
        tap(cellOnScreen(s->board, 4, 4));
        harness->advance(1.0);  // the in-play save stores the filled cell
        ASSERT_TRUE(storedBool("SAVE_FLAG"));
        ASSERT_EQ(storedInt("SAVED_STAGE"), 4);
        ASSERT_EQ(storedCells()[2 * 25 + 0], 1);
        tapIn(s->okRect);
        tap(cellOnScreen(s->board, 0, 2));  // taken back: only the mark is left
        ASSERT_EQ(s->board->cells[2][0], 0);
        ASSERT_EQ(s->board->filledCount, 0);
        ASSERT_EQ(g->savedBoard[4][4], 2);
        // A board still on screen may be stored as it is now (its mark); a board left without a
        // filled cell is not kept at all.
        std::vector<int> mayResume(625, 0);
        const bool onBoard = how == "sent to the background" || how == "ended on the board";
        if (onBoard) mayResume[4 * 25 + 4] = 2;
        if (how == "sent to the background") {
            g->enterBackground();
        } else if (how == "ended on the board") {
            g->shutdown();
        } else {
            harness->advance(how == "left at once" ? 0.1 : 1.0);
            tapIn(gotoMapRect);
            harness->advance(0.8);
            tapIn(msgOkRect);
            harness->advance(1.0);
            ASSERT_EQ(screenType(), "MapScene");
            EXPECT_EQ(g->savedBoard[2][0], 0) << "the cell came back into the board in memory";
            g->shutdown();  // the program ends on the stage list
        }
        // What the title would resume: with the flag on, the stored cells of the stored stage.
        if (storedBool("SAVE_FLAG") && storedInt("SAVED_TYPE") == 0 && storedInt("SAVED_STAGE") == 4) {
            const std::vector<int> cells = storedCells();
            EXPECT_EQ(cells[2 * 25 + 0], 0) << "the stored board to resume holds the cell taken back";
            EXPECT_EQ(cells, mayResume);
        }
        harness->advance(1.0);
    }
}

// Over the success popup the back key asks the leave question, and leaving counts the clear
// exactly once. In the two seconds before the popup the solve wins: the key opens nothing, the
// success popup is the one popup, and no question waits over the next stage.
TEST_F(PlayScreen, ASolvedBoardLeftBeforeOrUnderItsSuccessPopupCountsOnce) {
    for (bool popupUp : {false, true}) {
        SCOPED_TRACE(popupUp ? "under the success popup" : "before the success popup");
        putSettings("{}");
        boot();
        GameScene* s = openPlay();
        solve(s);
        if (popupUp) harness->advance(2.1);
        ASSERT_EQ(popups().size(), popupUp ? 1u : 0u);
        harness->pressKey(tv::KeyCode::KEY_BACK);
        harness->step(1);
        harness->advance(0.8);
        if (!popupUp) {
            EXPECT_TRUE(popups().empty()) << "no leave question before the success popup";
            harness->advance(1.4);
            ASSERT_EQ(popups().size(), 1u);
            EXPECT_EQ(popup()->kind, POPUP_SUCCESS);
            harness->advance(0.8);
            tapIn(succNextRect);
            harness->advance(0.5);
            EXPECT_TRUE(popups().empty()) << "nothing over the next stage";
            ASSERT_NE(s->board, nullptr);
            EXPECT_EQ(s->board->stage.id, 1);
            EXPECT_TRUE(s->touchListener->isEnabled());
            EXPECT_EQ(storedString("BREAK_INFO_0").substr(0, 4), "1,0,");
            continue;
        }
        tapIn(msgOkRect);
        harness->advance(3.0);  // past the moment the popup would have come
        EXPECT_EQ(screenType(), "MapScene");
        EXPECT_EQ(storedString("BREAK_INFO_0").substr(0, 4), "1,0,");
        EXPECT_EQ(storedInt("CUR_STAGE_5"), 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Save moments

// Each moment reaches the file in one write: two (the flag with the old board, then the board)
// left a window in which a kill resumed a restarted board or a solved stage.
TEST_F(PlayScreen, EachSaveMomentWritesTheFileOnce) {
    struct Case {
        const char* moment;
        bool solveFirst;  // the moment comes after the board is solved
        std::function<void()> act;
        bool resumable;  // what the file says after it
        int savedStage;
    };
    auto answer = [this](const Rect& button, const Rect& choice) {
        return [this, button, choice] {
            tapIn(button);
            harness->advance(0.8);
            tapIn(choice);
        };
    };
    const Case cases[] = {
        {"leaving a board", false, answer(gotoMapRect, msgOkRect), true, 0},
        {"restarting it", false, answer(reloadRect, msgOkRect), false, 0},
        {"the next stage", true,
         [this] {
             harness->advance(0.8);
             tapIn(succNextRect);
         },
         true, 1},
        {"the shutdown", false, [this] { g->shutdown(); }, true, 0},
        {"the background", false, [this] { g->enterBackground(); }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        putSettings("{}");
        boot();
        g->saveFlag = true;  // a resumed board: every moment has a board and a flag to write
        GameScene* s = openPlay();
        tapIn(s->autoFillRect);
        tap(cellOnScreen(s->board, 2, 2));
        if (c.solveFirst) {
            ASSERT_NE(solveToSuccess(s), nullptr);
        }
        tv::SettingsStore* store = tv::SettingsStore::getInstance();
        store->waitForBackgroundWrites();
        const unsigned long before = store->getWriteCount();
        c.act();
        harness->advance(0.35);
        store->waitForBackgroundWrites();
        EXPECT_EQ(store->getWriteCount() - before, 1u);
        EXPECT_EQ(storedBool("SAVE_FLAG"), c.resumable);
        if (c.resumable) {
            EXPECT_EQ(storedInt("SAVED_STAGE"), c.savedStage);
            int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
            robustCells(storedString("SAVED_DATA"), cells);
            EXPECT_EQ(cells[2][2], c.solveFirst ? 0 : 1);
        }
        harness->advance(1.0);
        g->boardsOnScreen = 0;
    }
}

// The clear is stored with the solve itself, in the same write that drops the board: the success
// popup comes two seconds later, and a kill or the background in between lost the solve and the
// board both. The popup still shows the stage as it stood (its time, its page).
TEST_F(PlayScreen, ASolveIsStoredTheMomentTheLastCellIsFilled) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "sent to the background before the popup" : "as it is");
        putSettings("{}");
        boot();
        g->curStage[0] = 79;  // the last stage of the first page: NEXT goes back to the list
        GameScene* s = openPlay();
        tapIn(s->autoFillRect);
        harness->advance(2.0);
        tv::SettingsStore* store = tv::SettingsStore::getInstance();
        solve(s);
        store->waitForBackgroundWrites();
        const unsigned long atSolve = store->getWriteCount();
        const int time = g->lastTime;
        EXPECT_EQ(storedString("BREAK_INFO_0").substr(79 * 2, 2), "1,");
        EXPECT_EQ(storedInt("CUR_STAGE_5"), 80);
        EXPECT_FALSE(storedBool("SAVE_FLAG"));
        if (background) {
            AppShell shell;
            shell.applicationDidEnterBackground();
            EXPECT_EQ(storedString("BREAK_INFO_0").substr(79 * 2, 2), "1,");
            EXPECT_FALSE(storedBool("SAVE_FLAG"));
            shell.applicationWillEnterForeground();
        }
        harness->advance(2.1);
        Navigator* n = popup();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->kind, POPUP_SUCCESS);
        store->waitForBackgroundWrites();
        EXPECT_EQ(store->getWriteCount(), atSolve + (background ? 1u : 0u))
            << "the popup stores nothing more";
        EXPECT_TRUE(n->pageFinished) << "stage 80 ends the page";
        char line[32];
        std::snprintf(line, sizeof line, "YOU RECORD  %02d:%02d", time / 60, time % 60);
        EXPECT_EQ(textOf(n->recordLabel), line);
        harness->advance(0.8);
        tapIn(succNextRect);
        harness->advance(1.0);
        EXPECT_EQ(screenType(), "MapScene");
        g->boardsOnScreen = 0;
    }
}

// The board in play is stored a moment after each move, without waiting for a popup: a kill in
// play loses at most the last half second. A board left alone is not written again.
TEST_F(PlayScreen, TheBoardInPlayIsStoredHalfASecondAfterAMove) {
    putSettings("{}");
    boot();
    g->curStage[0] = 3;
    GameScene* s = openPlay();
    tapIn(s->autoFillRect);
    harness->advance(1.0);
    EXPECT_FALSE(storedBool("SAVE_FLAG"));
    tap(cellOnScreen(s->board, 1, 4));
    harness->advance(0.55);
    EXPECT_TRUE(storedBool("SAVE_FLAG"));
    EXPECT_EQ(storedInt("SAVED_TYPE"), 0);
    EXPECT_EQ(storedInt("SAVED_STAGE"), 3);
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    robustCells(storedString("SAVED_DATA"), cells);
    EXPECT_EQ(cells[4][1], 1);
    EXPECT_FALSE(g->saveFlag) << "the title still does what it did: this run has not left the board";
    const unsigned long writes = tv::SettingsStore::getInstance()->getWriteCount();
    harness->advance(3.0);  // the timer runs on; nothing else changed
    tv::SettingsStore::getInstance()->waitForBackgroundWrites();
    EXPECT_EQ(tv::SettingsStore::getInstance()->getWriteCount(), writes);
    tap(cellOnScreen(s->board, 3, 0));
    harness->advance(0.55);
    robustCells(storedString("SAVED_DATA"), cells);
    EXPECT_EQ(cells[0][3], 1);
    EXPECT_GE(storedInt("LAST_TIME"), 4);
}

// Sent to the background (where the system ends apps), a board opened from the stage list is
// stored to resume at once; the game goes on as before when it comes back. A board with nothing
// filled keeps the board stored before, as leaving it does.
TEST_F(PlayScreen, TheBackgroundStoresTheBoardInPlayToResume) {
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "a filled cell" : "marks only");
        std::string cells = "0,1";
        for (int i = 2; i < 625; ++i) cells += ",0";
        putSettings(
            R"({"SAVE_FLAG": true, "SAVED_TYPE": 0, "SAVED_STAGE": 8, "LAST_TIME": 40, "SAVED_DATA": ")" +
            cells + R"("})");
        boot();
        g->openStage(0, 3, 0);  // another stage, from the stage list
        GameScene* s = openPlay();
        tapIn(s->autoFillRect);
        if (!filled) tapIn(s->blankRect);
        tap(cellOnScreen(s->board, 2, 1));
        AppShell shell;
        shell.applicationDidEnterBackground();
        EXPECT_EQ(storedBool("SAVE_FLAG"), true);
        EXPECT_EQ(storedInt("SAVED_STAGE"), filled ? 3 : 8);
        int stored[puzzle::kMaxSide][puzzle::kMaxSide] = {};
        robustCells(storedString("SAVED_DATA"), stored);
        EXPECT_EQ(stored[1][2], filled ? 1 : 0);
        EXPECT_EQ(stored[0][1], filled ? 0 : 1);
        EXPECT_EQ(storedInt("LAST_TIME"), filled ? g->lastTime : 40);
        shell.applicationWillEnterForeground();
        EXPECT_FALSE(g->saveFlag);
        EXPECT_EQ(s->board->cells[1][2], filled ? 1 : 2);
        EXPECT_TRUE(s->touchListener->isEnabled());
        tap(cellOnScreen(s->board, 4, 4));
        EXPECT_NE(s->board->cells[4][4], 0) << "the board plays on";
        g->boardsOnScreen = 0;  // the shell's end must not store this test's board
    }
}

// A board kept for later belongs to its stage. What the player does on another stage without
// filling a cell there (its tutorial, a question cancelled, the settings, a restart, the app sent
// away) or touching an open stage in the list must leave that board stored, with its time and
// hints, and the stage list must then open it as it was.
TEST_F(PlayScreen, ABoardKeptForLaterOutlivesWhatIsDoneOnAnotherStage) {
    struct Case {
        const char* what;
        int playCount;  // 0: the other stage's board comes after the tutorial
        std::function<void(GameScene*)> act;
    };
    auto popupChoice = [this](const Rect& button, const Rect& choice) {
        return [this, button, choice](GameScene*) {
            tapIn(button);
            harness->advance(0.8);
            tapIn(choice);
            harness->advance(0.5);
        };
    };
    auto background = [](GameScene*) {
        AppShell shell;
        shell.applicationDidEnterBackground();
        shell.applicationWillEnterForeground();
    };
    const std::vector<Case> cases = {
        {"its tutorial shown", 0, [this](GameScene*) { harness->advance(1.0); }},
        {"sent to the background during its tutorial", 0,
         [this, background](GameScene* s) {
             harness->advance(1.0);
             background(s);
         }},
        {"the restart question cancelled", 3, popupChoice(reloadRect, msgCancelRect)},
        {"the leave question cancelled", 3, popupChoice(gotoMapRect, msgCancelRect)},
        {"the settings left with resume", 3, popupChoice(settingRect, settingResumeRect)},
        {"the sound switched in the settings", 3,
         [this](GameScene*) {
             tapIn(settingRect);
             harness->advance(0.8);
             tapIn(settingFxRect);
             tapIn(settingResumeRect);
             harness->advance(0.5);
         }},
        {"restarted", 3, popupChoice(reloadRect, msgOkRect)},
        {"an open stage cleared from the list", 3, nullptr},
    };
    std::string kept = "0,1";
    for (int i = 2; i < 625; ++i) kept += ",0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putSettings(R"({"SAVE_FLAG": true, "SAVED_TYPE": 0, "SAVED_STAGE": 8, "LAST_TIME": 40, "HINT_CNT": 0,
                       "CUR_STAGE_5": 8, "SAVED_DATA": ")" +
                    kept + R"("})");
        boot();
        g->playCount = c.playCount;
        g->soundOn = true;
        auto expectKept = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(storedBool("SAVE_FLAG"));
            EXPECT_EQ(storedInt("SAVED_TYPE"), 0);
            EXPECT_EQ(storedInt("SAVED_STAGE"), 8);
            EXPECT_EQ(storedString("SAVED_DATA"), kept);
            EXPECT_EQ(storedInt("LAST_TIME"), 40);
            EXPECT_EQ(storedInt("HINT_CNT"), 0);
        };
        if (c.act) {
            g->openStage(0, 3, 0);  // another stage, from the stage list
            GameScene* s = openPlay();
            c.act(s);
            expectKept("after the act");
            if (s->isGesture) {
                tap(Vec2(360, 640));
                harness->advance(0.5);
            }
            ASSERT_NE(s->board, nullptr);
            ASSERT_EQ(s->board->filledCount, 0);
            tapIn(gotoMapRect);
            harness->advance(0.8);
            tapIn(msgOkRect);
            harness->advance(1.0);
        } else {
            g->openFlag[0][3] = 1;
            harness->director()->runWithScene(MapScene::createScene());
            harness->step(1);
            tap(Vec2(79.5f + 3 * 70 + 34.5f, 790 + 34.5f + 120));  // the stage list's fourth icon
            harness->step(1);
            EXPECT_EQ(g->cleared[0][3], 1);
        }
        ASSERT_EQ(screenType(), "MapScene");
        expectKept("on the stage list");
        EXPECT_TRUE(g->saveFlag);
        EXPECT_EQ(g->savedStage, 8);
        EXPECT_EQ(g->hintCount, 0);
        g->saveData();  // the stage list's saves, the background, the shutdown
        expectKept("after the next save");

        g->playCount = 3;  // the kept board at once, with no tutorial before it
        g->openStage(0, 8, 0);
        GameScene* resumed = openPlay();
        ASSERT_NE(resumed->board, nullptr);
        EXPECT_EQ(resumed->board->cells[0][1], 1);
        EXPECT_EQ(resumed->board->filledCount, 1);
        EXPECT_EQ(resumed->hintLeft, 0);
        EXPECT_TRUE(badges(resumed).empty());
        EXPECT_EQ(g->lastTime, 40);
    }
}

// A data folder that cannot be written: the player is told once, over the screen in use, and the
// next moment tries again (and gets through once the folder is back).
TEST_F(PlayScreen, ASaveThatFailsIsShownOnceOverTheScreen) {
    SaveBanner::reset();
    putSettings("{}");
    boot();
    GameScene* s = openPlay();
    tapIn(s->autoFillRect);
    std::filesystem::remove_all(data.path());
    gametest::writeFile(data.path(), "not a folder");
    tap(cellOnScreen(s->board, 1, 1));
    harness->advance(0.6);  // the board in play, written off the frame: it fails there
    tv::SettingsStore::getInstance()->waitForBackgroundWrites();
    tapIn(s->hintRect);
    harness->advance(0.6);  // told with the next write
    tv::Node* banner = running()->getChildByName(SaveBanner::kNodeName);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(SaveBanner::current(), "Progress could not be saved");
    const tv::Rect box = banner->getBoundingBox();
    EXPECT_GE(box.getMinX(), 0);
    EXPECT_LE(box.getMaxX(), 720);
    tapIn(gotoMapRect);
    harness->advance(0.8);
    tapIn(msgOkRect);
    harness->advance(1.0);
    EXPECT_EQ(logs.count("SaveBanner:"), 1) << "once";
    ASSERT_EQ(screenType(), "MapScene");
    EXPECT_NE(running()->getChildByName(SaveBanner::kNodeName), nullptr) << "it follows the screens";
    std::filesystem::remove(data.path());
    std::filesystem::create_directory(data.path());
    g->settingsChanged();
    EXPECT_TRUE(storedBool("SAVE_FLAG")) << "the next moment got the board through";
    harness->advance(SaveBanner::kSeconds);
    EXPECT_EQ(running()->getChildByName(SaveBanner::kNodeName), nullptr);
    SaveBanner::reset();
}

// Among the first boards the tutorial comes before each; the board after NEXT is still a new
// board: the hints of its size, undo off, and the stage NEXT continues to (not the one before).
// It inherited the previous board's hints and undo after a settings resume or a cancelled question.
TEST_F(PlayScreen, ABoardAfterTheTutorialStartsWithItsSizesHints) {
    for (const char* before : {"settings resume", "leave cancel"}) {
        SCOPED_TRACE(before);
        putSettings("{}");
        boot();
        g->playCount = 0;
        g->curMap = 1;
        g->curStage[1] = 0;
        g->cleared[1][1] = 1;  // NEXT skips it
        GameScene* s = openPlay();
        harness->advance(1.0);
        ASSERT_TRUE(s->isGesture);
        tap(Vec2(360, 640));
        harness->advance(0.5);
        ASSERT_NE(s->board, nullptr);
        EXPECT_EQ(badges(s).size(), 2u);
        tapIn(s->hintRect);  // one hint spent
        harness->advance(1.2);
        EXPECT_EQ(badges(s).size(), 1u);
        if (std::string(before) == "settings resume") {
            tapIn(settingRect);
            harness->advance(0.8);
            tapIn(settingResumeRect);
        } else {
            tapIn(gotoMapRect);
            harness->advance(0.8);
            tapIn(msgCancelRect);
        }
        harness->advance(0.5);
        ASSERT_NE(solveToSuccess(s), nullptr);
        harness->advance(0.8);
        tapIn(succNextRect);
        harness->advance(1.0);
        ASSERT_TRUE(s->isGesture) << "the second board has the tutorial too";
        tap(Vec2(360, 640));
        harness->advance(0.5);
        ASSERT_NE(s->board, nullptr);
        EXPECT_EQ(s->board->stage.id, 2);
        EXPECT_EQ(s->hintLeft, 2);
        EXPECT_EQ(badges(s).size(), 2u);
        EXPECT_FALSE(s->undoEnabled);
        EXPECT_EQ(s->board->filledCount, 0);
    }
}

TEST_F(PlayScreen, TheSettingsMapButtonLeavesWithoutStoringTheChoices) {
    putSettings(R"({"PLAY_CNT": 3, "LEFT_RIGHT": 1})");
    boot();
    GameScene* s = openPlay();
    tapIn(settingRect);
    harness->advance(0.8);
    tapIn(settingLeftRightRect);
    tapIn(settingXMarkRect2);
    const ino_t inode = settingsInode();
    tapIn(settingMapRect);
    harness->advance(0.35);
    EXPECT_EQ(g->leftRight, 2);
    EXPECT_EQ(storedInt("LEFT_RIGHT"), 1);
    EXPECT_EQ(storedInt("XMARK", 3), 3);
    EXPECT_EQ(settingsInode(), inode);
    (void)s;
    harness->advance(0.7);
    EXPECT_EQ(screenType(), "MapScene");
}

TEST_F(PlayScreen, AWholeRoundSolvedByTouchesLeadsToTheNextStage) {
    boot();
    g->soundOn = true;
    g->lastTab = 0;
    GameScene* s = openPlay();
    harness->advance(3.05);
    solve(s);
    EXPECT_FALSE(s->touchListener->isEnabled());
    const int time = g->lastTime;
    EXPECT_GE(time, 3);
    harness->advance(1.95);
    EXPECT_EQ(popup(), nullptr);
    harness->advance(0.1);
    Navigator* n = popup();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->kind, POPUP_SUCCESS);
    EXPECT_EQ(textOf(n->recordLabel), "YOU RECORD  00:0" + std::to_string(time));
    // The clear is stored as soon as the popup is up.
    EXPECT_EQ(storedString("BREAK_INFO_0").substr(0, 4), "1,0,");
    EXPECT_EQ(storedInt("CUR_STAGE_5"), 1);
    EXPECT_FALSE(storedBool("SAVE_FLAG"));
    EXPECT_EQ(g->lastTime, time);  // still frozen while the popup is up
    harness->advance(0.8);
    tapIn(succNextRect);
    harness->advance(0.35);
    EXPECT_TRUE(popups().empty());
    ASSERT_NE(s->board, nullptr);
    EXPECT_EQ(s->board->stage.id, 1);
    EXPECT_EQ(textOf(s->stageLabel), "(2)");
    EXPECT_EQ(s->board->filledCount, 0);
    EXPECT_EQ(badges(s).size(), 1u);
    EXPECT_TRUE(s->touchListener->isEnabled());
    EXPECT_EQ(g->lastTime, 0);
    EXPECT_TRUE(storedBool("SAVE_FLAG"));
    EXPECT_EQ(storedInt("CUR_STAGE_5"), 1);
    EXPECT_EQ(storedInt("SAVED_STAGE"), 1);
    EXPECT_EQ(storedInt("PLAY_CNT"), 5);
    // And the second board plays like the first.
    Navigator* second = solveToSuccess(s);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(storedString("BREAK_INFO_0").substr(0, 6), "1,1,0,");
    EXPECT_EQ(storedInt("CUR_STAGE_5"), 2);
}

TEST_F(PlayScreen, TheMapButtonOfTheSuccessPopupGoesBackToTheStageList) {
    boot();
    GameScene* s = openPlay();
    ASSERT_NE(solveToSuccess(s), nullptr);
    harness->advance(0.8);
    tapIn(succMapRect);
    harness->advance(0.35);
    EXPECT_FALSE(g->saveFlag);
    EXPECT_FALSE(storedBool("SAVE_FLAG"));
    EXPECT_EQ(storedInt("CUR_STAGE_5"), 1);
    harness->advance(0.4);
    EXPECT_EQ(screenType(), "MapScene");
}

TEST_F(PlayScreen, TheLastStageOfATypeEndsInTheAllClearPopupAndAnyTouchGoesToTheTitle) {
    boot();
    g->curMap = 1;
    g->curStage[1] = kStages[1] - 1;
    GameScene* s = openPlay();
    BoardLayer* old = s->board;
    ASSERT_NE(solveToSuccess(s), nullptr);
    harness->advance(0.8);
    tapIn(succNextRect);
    harness->advance(0.35);
    Navigator* clear = popup();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->kind, POPUP_ALL_CLEAR);
    // Only the last stage of the size was played.
    EXPECT_EQ(textOf(clear->allClearLabel), "You reached the last stage of this size.");
    // Over the old board, which stays in its frame; the screen runs on beneath the popup.
    EXPECT_EQ(old->getParent(), s->clipNode);
    EXPECT_EQ(s->board, nullptr);
    EXPECT_TRUE(s->touchListener->isEnabled());
    EXPECT_EQ(g->curStage[1], kStages[1]);
    EXPECT_TRUE(storedBool("SAVE_FLAG"));
    EXPECT_EQ(storedInt("CUR_STAGE_10"), kStages[1]);
    harness->advance(0.8);
    tap(Vec2(30, 30));
    harness->advance(0.35);
    EXPECT_FALSE(g->saveFlag);
    EXPECT_FALSE(storedBool("SAVE_FLAG"));
    harness->advance(0.4);
    EXPECT_EQ(screenType(), "IntroScene");
}

TEST_F(PlayScreen, TheExitButtonOfTheSuccessPopupGoesStraightToTheTitle) {
    boot();
    GameScene* s = openPlay();
    ASSERT_NE(solveToSuccess(s), nullptr);
    harness->advance(0.8);
    tapIn(succExitRect);
    harness->step(1);
    // No choice is reported: the popup stays up while the title slides in from the right.
    auto* t = dynamic_cast<tv::TransitionSlideIn*>(running());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getOutScene()->getChildren()[0], s);
    EXPECT_EQ(popups().size(), 0u);  // popups() looks at the incoming screen now
    bool popupUp = false;
    for (tv::Node* child : s->getChildren())
        if (dynamic_cast<Navigator*>(child)) popupUp = true;
    EXPECT_TRUE(popupUp);
    harness->advance(0.4);
    EXPECT_EQ(screenType(), "IntroScene");
}

}  // namespace
