// The desktop's additions to a phone's touches, played through the program: the right and middle
// buttons on the board, keyboard play with its cursor, undo and redo keys, the tool, hint and
// automatic-filling keys, the key overlay, the stage list's keys, and the timer standing still
// while the window has lost the keyboard. Popups and the tutorial keep all of it away.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GameE2e.h"

namespace game {
namespace {

std::string at(const char* command, const Vec2& p) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %.2f %.2f", command, p.x, p.y);
    return line;
}
std::string dragLine(const char* command, const Vec2& a, const Vec2& b) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %.2f %.2f %.2f %.2f 6", command, a.x, a.y, b.x, b.y);
    return line;
}

// The first 5 x 5 stage of a player past the tutorial, automatic filling off so every act
// changes only the cells it names.
Script firstBoard() {
    Script s;
    s.titleToStageList().tap(stageIcon(0)).wait(0.6).tap(hand(1).autoFill).wait(0.3);
    return s;
}

struct Cursor {
    bool found = false, visible = false;
    std::pair<int, int> cell{-1, -1};
};
Cursor cursorOf(const Json& tree) {
    Cursor c;
    if (const Json* n = named(tree, "cursor")) {
        c.found = true;
        c.visible = visible(*n);
        c.cell = boardCell(5, position(*n));
    }
    return c;
}

// The tool ring (unnamed) stands on the fill or the mark button of the left hand.
bool toolIsMark(const Json& tree) {
    auto rings =
        findAll(tree, [](const Json& n) { return image(n) == "Image/button_select.png" && name(n).empty(); });
    if (rings.size() != 1) return false;
    return std::abs(position(*rings[0]).x - hand(1).ringMark.x) < 1;
}

TEST(DesktopInput, MouseButtonsMarkAndClearWhateverTheToolAndAPopupKeepsThemAway) {
    Player player;
    player.writeSettings(seasonedPlayer());
    Script s = firstBoard();
    s.line(at("rtap", cellOnScreen(5, 0, 0))).wait(0.6).dump("x.json");
    // A right drag along row 1 that wanders a little off it: the run stays on the row.
    s.line(dragLine("rdrag", cellOnScreen(5, 0, 1), cellOnScreen(5, 3, 1) + Vec2(0, 30)))
        .wait(0.2)
        .dump("run.json");
    s.line(at("rtap", cellOnScreen(5, 0, 0))).wait(0.2);        // a second right click takes its X back
    s.line(at("mtap", cellOnScreen(5, 1, 1))).wait(0.2);        // the middle button clears
    s.tap(cellOnScreen(5, 2, 2)).wait(0.6).dump("mixed.json");  // the left button fills, as ever
    s.key("ctrl+z").wait(0.6).dump("undone.json");
    // The settings popup is up: neither button nor key reaches the board under it.
    s.tap(kSettingsButton).wait(0.8);
    s.line(at("rtap", cellOnScreen(5, 4, 4))).line(at("mtap", cellOnScreen(5, 2, 2)));
    s.key("x").key("space").key("ctrl+z").wait(0.6).dump("popup.json");
    s.tap(kSettingResume).wait(0.8).dump("back.json").quit();
    player.play(s);

    ShownBoard x = shownBoard(player.tree("x.json"), 5);
    ASSERT_TRUE(x.found);
    EXPECT_EQ(x.cells[0][0], 2);
    EXPECT_EQ(x.marks(2), 1);
    EXPECT_FALSE(toolIsMark(player.tree("x.json"))) << "the tool button is not changed by a right click";

    ShownBoard run = shownBoard(player.tree("run.json"), 5);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(run.cells[1][c], 2) << "row 1 column " << c;
    EXPECT_EQ(run.marks(2), 5) << describe(run.cells, 5);

    ShownBoard mixed = shownBoard(player.tree("mixed.json"), 5);
    EXPECT_EQ(mixed.cells[0][0], 0);
    EXPECT_EQ(mixed.cells[1][1], 0);
    EXPECT_EQ(mixed.cells[2][2], 1);
    EXPECT_EQ(mixed.marks(2), 3) << describe(mixed.cells, 5);

    ShownBoard undone = shownBoard(player.tree("undone.json"), 5);
    EXPECT_EQ(undone.cells[2][2], 0) << "Ctrl+Z takes the last move back";
    EXPECT_EQ(undone.marks(2), 3);

    ShownBoard popup = shownBoard(player.tree("popup.json"), 5);
    EXPECT_EQ(describe(popup.cells, 5), describe(undone.cells, 5));
    EXPECT_FALSE(cursorOf(player.tree("popup.json")).visible);
    EXPECT_EQ(describe(shownBoard(player.tree("back.json"), 5).cells, 5), describe(undone.cells, 5));
}

TEST(DesktopInput, KeyboardPlayMovesACursorFillsMarksPaintsAndUndoes) {
    Player player;
    player.writeSettings(seasonedPlayer());
    Script s = firstBoard();
    s.key("space").wait(0.6).dump("first.json");  // shows the cursor at the top-left, acts not
    s.key("right").key("space").key("shift+right").key("shift+right").wait(0.6).dump("painted.json");
    s.key("end").key("j").key("x").wait(0.6).dump("marked.json");
    s.key("backspace").key("pagedown").key("home").wait(0.6).dump("corner.json");
    s.key("l").key("delete").key("pageup").key("h").key("up").wait(0.6).dump("top.json");
    s.key("ctrl+z").key("ctrl+z").wait(0.6).dump("undo2.json");
    s.key("ctrl+y").wait(0.6).dump("redo1.json");
    s.key("ctrl+shift+z").wait(0.6).dump("redo2.json");
    s.tap(kAnywhere).wait(0.6).dump("touched.json").quit();
    player.play(s);

    Cursor first = cursorOf(player.tree("first.json"));
    ASSERT_TRUE(first.found);
    EXPECT_TRUE(first.visible);
    EXPECT_EQ(first.cell, std::make_pair(0, 0));
    EXPECT_EQ(shownBoard(player.tree("first.json"), 5).marks(1), 0) << "the first key only shows the cursor";

    ShownBoard painted = shownBoard(player.tree("painted.json"), 5);
    EXPECT_EQ(describe(painted.cells, 5).substr(0, 5), ".OOO.") << describe(painted.cells, 5);
    EXPECT_EQ(cursorOf(player.tree("painted.json")).cell, std::make_pair(3, 0));

    ShownBoard marked = shownBoard(player.tree("marked.json"), 5);
    EXPECT_EQ(marked.cells[1][4], 2);
    EXPECT_EQ(cursorOf(player.tree("marked.json")).cell, std::make_pair(4, 1));

    ShownBoard corner = shownBoard(player.tree("corner.json"), 5);
    EXPECT_EQ(corner.cells[1][4], 0) << "Backspace clears";
    EXPECT_EQ(cursorOf(player.tree("corner.json")).cell, std::make_pair(0, 4)) << "Page Down, then Home";

    ShownBoard top = shownBoard(player.tree("top.json"), 5);
    EXPECT_EQ(cursorOf(player.tree("top.json")).cell, std::make_pair(0, 0))
        << "Page Up, h and up stop at the edge";
    EXPECT_EQ(top.marks(1), 3) << "Delete on an empty cell changes nothing";

    // Steps: fill (1,0); paint (2,0); paint (3,0); X (4,1); clear (4,1). Two undone: the X
    // comes back and then goes; one redo puts it back, the second redo clears it again.
    ShownBoard undo2 = shownBoard(player.tree("undo2.json"), 5);
    EXPECT_EQ(undo2.cells[1][4], 0);
    EXPECT_EQ(undo2.marks(1), 3);
    ShownBoard redo1 = shownBoard(player.tree("redo1.json"), 5);
    EXPECT_EQ(redo1.cells[1][4], 2) << "Ctrl+Y";
    ShownBoard redo2 = shownBoard(player.tree("redo2.json"), 5);
    EXPECT_EQ(redo2.cells[1][4], 0) << "Ctrl+Shift+Z";

    EXPECT_FALSE(cursorOf(player.tree("touched.json")).visible) << "a touch hides the cursor";
}

TEST(DesktopInput, ToolHintAutoFillAndOverlayKeysAndTheTimerWithoutFocus) {
    Player player;
    player.writeSettings(seasonedPlayer());
    Script s = firstBoard();
    s.key("tab").wait(0.3).dump("tab.json");
    s.key("left").key("space").wait(0.6).dump("tabfill.json");  // the fill key fills whatever the tool
    s.key("tab").wait(0.3);
    s.key("H").wait(1.2).dump("hint.json");
    s.key("a").wait(0.3).dump("auto.json");
    s.key("f1").wait(0.6).dump("overlay.json").key("f1").wait(0.6).dump("nooverlay.json");
    s.wait(1)
        .dump("t0.json")
        .line("blur")
        .wait(3)
        .dump("t1.json")
        .line("focus")
        .wait(1.05)
        .dump("t2.json")
        .quit();
    player.play(s);

    EXPECT_TRUE(toolIsMark(player.tree("tab.json"))) << "Tab: the X tool";
    EXPECT_EQ(shownBoard(player.tree("tabfill.json"), 5).cells[0][0], 1);
    EXPECT_FALSE(toolIsMark(player.tree("hint.json"))) << "Tab again: the fill tool";

    const Json hint = player.tree("hint.json");
    const Json before = player.tree("tabfill.json");
    auto badges = [](const Json& t) {
        return findAll(t, [](const Json& n) { return image(n) == "Image/hint_count.png"; }).size();
    };
    EXPECT_EQ(badges(hint) + 1, badges(before)) << "Shift+H spent a hint";
    EXPECT_EQ(shownBoard(hint, 5).marks(1), shownBoard(before, 5).marks(1) + 1);

    auto autoRing = [](const Json& t) {
        return findFirst(
            t, [](const Json& n) { return image(n) == "Image/button_select.png" && !name(n).empty(); });
    };
    EXPECT_EQ(autoRing(hint), nullptr);
    EXPECT_NE(autoRing(player.tree("auto.json")), nullptr) << "A: automatic filling on";

    EXPECT_NE(named(player.tree("overlay.json"), "keyOverlay"), nullptr);
    EXPECT_EQ(named(player.tree("nooverlay.json"), "keyOverlay"), nullptr);

    auto timeText = [](const Json& t) {
        const Json* l = findFirst(t, [](const Json& n) { return text(n).size() == 5 && text(n)[2] == ':'; });
        return l ? text(*l) : std::string();
    };
    const std::string t0 = timeText(player.tree("t0.json")), t1 = timeText(player.tree("t1.json")),
                      t2 = timeText(player.tree("t2.json"));
    ASSERT_FALSE(t0.empty());
    EXPECT_EQ(t1, t0) << "three seconds without the keyboard do not count";
    EXPECT_NE(t2, t1) << "with it back the clock runs";
}

TEST(DesktopInput, StageListKeysMoveTheHighlightTurnPagesPickTabsAndOpen) {
    Player player;
    player.writeSettings(seasonedPlayer());
    Script s;
    s.titleToStageList();
    s.key("right").wait(0.6).dump("h0.json");  // the first arrow shows the highlight on the first icon
    s.key("right").key("right").key("down").wait(0.6).dump("h1.json");
    s.key("2").wait(0.3).dump("tab2.json");
    s.key("pagedown").wait(0.3).dump("page2.json");
    s.key("pageup").key("enter").wait(0.8).dump("opened.json").quit();
    player.play(s);

    auto highlightOn = [](const Json& tree, const std::string& iconName) {
        const Json* h = named(tree, "stageHighlight");
        const Json* icon = named(tree, iconName);
        if (!h || !icon || !visible(*h)) return false;
        const tv::Rect hb = box(*h), ib = box(*icon);
        return hb.containsPoint(Vec2(ib.getMidX(), ib.getMidY())) && hb.size.width < ib.size.width * 1.3f;
    };
    EXPECT_TRUE(highlightOn(player.tree("h0.json"), "0_0"));
    // Two to the right and one row down: the icon under the third of the first row.
    const Json h1 = player.tree("h1.json");
    const Json* fourth = named(h1, "0_2");
    ASSERT_NE(fourth, nullptr);
    const Json* below = findFirst(h1, [&](const Json& n) {
        return name(n).rfind("0_", 0) == 0 && std::abs(box(n).getMidX() - box(*fourth).getMidX()) < 2 &&
               box(n).getMidY() < box(*fourth).getMidY() - 10 &&
               box(n).getMidY() > box(*fourth).getMidY() - 150;
    });
    ASSERT_NE(below, nullptr);
    EXPECT_TRUE(highlightOn(h1, name(*below)));

    EXPECT_NE(named(player.tree("tab2.json"), "1_0"), nullptr) << "2: the 10 x 10 tab";
    EXPECT_TRUE(highlightOn(player.tree("tab2.json"), "1_0"));
    EXPECT_NE(named(player.tree("page2.json"), "1_80"), nullptr) << "Page Down: the second page";
    EXPECT_EQ(named(player.tree("page2.json"), "1_0"), nullptr);
    EXPECT_NE(ofType(player.tree("opened.json"), "GameScene"), nullptr)
        << "Enter opens the highlighted stage";
    EXPECT_EQ(intOf(player.settings(), "CUR_MAP", -1), 1);
}

}  // namespace
}  // namespace game
