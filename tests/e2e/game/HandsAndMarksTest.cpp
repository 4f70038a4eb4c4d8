// Both hand layouts and all four O-mark and X-mark styles: chosen by touch in the settings popup,
// and read from a stored settings file; the screen, the board's marks and the stored settings.
#include <gtest/gtest.h>

#include <cmath>

#include "GameE2e.h"

namespace game {
namespace {

// The play screen's layout for one hand, from the dump: background, undo button, hint badge of a
// 5x5 board, and where the tool ring stands for the tool chosen.
void expectLayout(const Json& tree, int leftRight, bool fillTool, const char* what) {
    SCOPED_TRACE(what);
    const HandButtons& b = hand(leftRight);
    EXPECT_NE(withImage(tree, b.background), nullptr);
    EXPECT_EQ(withImage(tree, hand(3 - leftRight).background), nullptr);
    const Json* undo = withImage(tree, "Image/button_undo.png");
    ASSERT_NE(undo, nullptr);
    EXPECT_NEAR(position(*undo).x, b.undo.x, 0.01);
    EXPECT_NEAR(position(*undo).y, b.undo.y, 0.01);
    auto badges = findAll(tree, [](const Json& n) { return image(n) == "Image/hint_count.png"; });
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_NEAR(position(*badges[0]).x, b.badgeX, 0.01);
    auto rings =
        findAll(tree, [](const Json& n) { return image(n) == "Image/button_select.png" && name(n).empty(); });
    ASSERT_EQ(rings.size(), 1u);
    const Vec2 ring = fillTool ? b.ringFill : b.ringMark;
    EXPECT_NEAR(position(*rings[0]).x, ring.x, 0.01);
    EXPECT_NEAR(position(*rings[0]).y, ring.y, 0.01);
}

// The fill button is green; where the other hand has it, this hand shows something else.
bool greenish(const tv::Color4B& c) {
    return c.g > c.r + 40 && c.g > c.b;
}
void expectFillButtonDrawn(const e2e::Picture& pic, int leftRight) {
    EXPECT_TRUE(greenish(Player::pixel(pic, hand(leftRight).fill + Vec2(0, -45))));
    EXPECT_FALSE(greenish(Player::pixel(pic, hand(3 - leftRight).fill + Vec2(0, -45))));
}

TEST(HandsAndMarks, SettingsPopupByTouchSwitchesHandAndMarkStylesAndStoresThemOnResume) {
    Player player;
    player.writeSettings(seasonedPlayer());
    // The script's cell places are the board's.
    ASSERT_NEAR(cellOnScreen(5, 0, 0).x, 279.15, 0.01);
    ASSERT_NEAR(cellOnScreen(5, 0, 0).y, 820.52, 0.01);
    ASSERT_NEAR(cellOnScreen(5, 4, 4).x, 642.75, 0.01);
    ASSERT_NEAR(cellOnScreen(5, 4, 4).y, 456.92, 0.01);
    player.play(Script::fromFile("settings_by_touch.txt"));

    // Left hand, the defaults: O style 1, X style 3.
    Json left = player.tree("left.json");
    expectLayout(left, 1, false, "left hand");
    ShownBoard before = shownBoard(left, 5);
    ASSERT_TRUE(before.found);
    EXPECT_EQ(before.cells[0][0], 1);
    EXPECT_EQ(before.cells[0][1], 1);
    EXPECT_EQ(before.cells[4][4], 2);
    EXPECT_EQ(before.marks(1) + before.marks(2), 3);
    EXPECT_EQ(before.oFrames, std::set<std::string>{"1_omark.png"});
    EXPECT_EQ(before.xFrames, std::set<std::string>{"3_xmark.png"});
    expectFillButtonDrawn(player.picture("left.png"), 1);

    // The popup shows the settings as they are.
    Json popup1 = player.tree("popup1.json");
    ASSERT_NE(ofType(popup1, "Navigator"), nullptr);
    ASSERT_NE(withImage(popup1, "Image/popup_setting.png"), nullptr);
    ASSERT_NE(named(popup1, "LEFTRIGHT"), nullptr);
    EXPECT_EQ(image(*named(popup1, "LEFTRIGHT")), "Image/popup_setting_left.png");
    EXPECT_EQ(image(*named(popup1, "OMARK")), "Image/1_omark.png");
    EXPECT_EQ(image(*named(popup1, "XMARK")), "Image/3_xmark.png");
    const Json* soundOff = withImage(popup1, "Image/popup_fxmark.png");
    ASSERT_NE(soundOff, nullptr);
    EXPECT_TRUE(visible(*soundOff)) << "sound is off on a first launch";
    player.picture("popup1.png");

    // After three touches: one hand picture and one preview of each kind, the new ones.
    Json popup2 = player.tree("popup2.json");
    for (const char* n : {"LEFTRIGHT", "OMARK", "XMARK"})
        EXPECT_EQ(findAll(popup2, [n](const Json& j) { return name(j) == n; }).size(), 1u) << n;
    EXPECT_EQ(image(*named(popup2, "LEFTRIGHT")), "Image/popup_setting_right.png");
    EXPECT_EQ(image(*named(popup2, "OMARK")), "Image/3_omark.png");
    EXPECT_EQ(image(*named(popup2, "XMARK")), "Image/2_xmark.png");

    // Resumed: the right-hand layout around the same board, its marks in the new styles, the fill
    // tool chosen again and automatic filling still off.
    Json right = player.tree("right.json");
    EXPECT_EQ(ofType(right, "Navigator"), nullptr);
    expectLayout(right, 2, true, "right hand");
    EXPECT_EQ(named(right, "AUTOFILL"), nullptr);
    ShownBoard after = shownBoard(right, 5);
    EXPECT_EQ(describe(after.cells, 5), describe(before.cells, 5));
    EXPECT_EQ(after.oFrames, std::set<std::string>{"3_omark.png"});
    EXPECT_EQ(after.xFrames, std::set<std::string>{"2_xmark.png"});
    expectFillButtonDrawn(player.picture("right.png"), 2);

    // The right-hand buttons work where the right-hand picture draws them.
    Json right2 = player.tree("right2.json");
    expectLayout(right2, 2, true, "right hand, fill tool again");
    ShownBoard more = shownBoard(right2, 5);
    EXPECT_EQ(more.cells[0][4], 2);
    EXPECT_EQ(more.cells[4][0], 1);
    EXPECT_EQ(more.marks(1) + more.marks(2), 5);
    EXPECT_EQ(more.xFrames, std::set<std::string>{"2_xmark.png"});

    Json saved = player.settings();
    EXPECT_EQ(intOf(saved, "LEFT_RIGHT"), 2);
    EXPECT_EQ(intOf(saved, "OMARK"), 3);
    EXPECT_EQ(intOf(saved, "XMARK"), 2);
    EXPECT_FALSE(boolOf(saved, "SOUND_FX", true));
}

// Mean absolute difference of two equally sized square patches around design points.
double patchDifference(const e2e::Picture& a, const Vec2& pa, const e2e::Picture& b, const Vec2& pb) {
    double sum = 0;
    int n = 0;
    for (int dy = -18; dy <= 18; dy += 2)
        for (int dx = -18; dx <= 18; dx += 2) {
            tv::Color4B x = Player::pixel(a, pa + Vec2(static_cast<float>(dx), static_cast<float>(dy)));
            tv::Color4B y = Player::pixel(b, pb + Vec2(static_cast<float>(dx), static_cast<float>(dy)));
            sum += std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
            ++n;
        }
    return sum / n;
}

TEST(HandsAndMarks, EveryMarkStyleFromAStoredSettingsFileOnBothHands) {
    struct Case {
        int oMark, xMark, leftRight;
    };
    const Case cases[] = {{1, 4, 1}, {2, 3, 2}, {3, 2, 1}, {4, 1, 2}};
    // A saved 5x5 board: two fills and one X.
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    cells[0][0] = 1;
    cells[2][3] = 1;
    cells[4][4] = 2;
    const Vec2 oCell = cellOnScreen(5, 3, 2), xCell = cellOnScreen(5, 4, 4),
               emptyCell = cellOnScreen(5, 1, 3);

    std::vector<e2e::Picture> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE("O style " + std::to_string(c.oMark) + ", X style " + std::to_string(c.xMark) +
                     ", hand " + std::to_string(c.leftRight));
        Player player;
        Json s = seasonedPlayer();
        s.set("LEFT_RIGHT", c.leftRight);
        s.set("OMARK", c.oMark);
        s.set("XMARK", c.xMark);
        s.set("SAVE_FLAG", true);
        s.set("SAVED_TYPE", 0);
        s.set("SAVED_STAGE", 0);
        s.set("HINT_CNT", 1);
        s.set("SAVED_DATA", savedData(cells));
        player.writeSettings(s);

        Script run;
        run.wait(0.2).tap(kTitlePlay).wait(1.4).dump("board.json").shot("board.png");
        run.tap(kSettingsButton).wait(0.8).dump("popup.json");
        player.play(run);

        Json board = player.tree("board.json");
        expectLayout(board, c.leftRight, true, "stored hand");
        ShownBoard shown = shownBoard(board, 5);
        EXPECT_EQ(describe(shown.cells, 5), describe(cells, 5));
        EXPECT_EQ(shown.oFrames, std::set<std::string>{std::to_string(c.oMark) + "_omark.png"});
        EXPECT_EQ(shown.xFrames, std::set<std::string>{std::to_string(c.xMark) + "_xmark.png"});
        // The filled-cell counter shows the O style too.
        const std::string oFrame = std::to_string(c.oMark) + "_omark.png";
        EXPECT_NE(findFirst(board, [&](const Json& n) { return z(n) == 10 && frame(n) == oFrame; }), nullptr);
        pictures.push_back(player.picture("board.png"));
        // Each mark is drawn: its cell no longer looks like an empty tile.
        EXPECT_GT(patchDifference(pictures.back(), oCell, pictures.back(), emptyCell), 20);
        EXPECT_GT(patchDifference(pictures.back(), xCell, pictures.back(), emptyCell), 10);

        Json popup = player.tree("popup.json");
        ASSERT_NE(named(popup, "OMARK"), nullptr);
        EXPECT_EQ(image(*named(popup, "OMARK")), "Image/" + std::to_string(c.oMark) + "_omark.png");
        EXPECT_EQ(image(*named(popup, "XMARK")), "Image/" + std::to_string(c.xMark) + "_xmark.png");
        EXPECT_EQ(image(*named(popup, "LEFTRIGHT")),
                  c.leftRight == 1 ? "Image/popup_setting_left.png" : "Image/popup_setting_right.png");
    }
    ASSERT_EQ(pictures.size(), 4u);
    // Four styles, four different pictures of the same filled cell and of the same X.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            EXPECT_GT(patchDifference(pictures[i], oCell, pictures[j], oCell), 8)
                << "O styles of cases " << i << ", " << j;
            EXPECT_GT(patchDifference(pictures[i], xCell, pictures[j], xCell), 8)
                << "X styles of cases " << i << ", " << j;
        }
}

}  // namespace
}  // namespace game
