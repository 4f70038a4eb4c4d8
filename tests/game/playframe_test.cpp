// The play screen's frames drawn with the software renderer's shortcuts (the board's cells copied
// from kept copies at the size they are shown at) against the same frames drawn the long way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../fixtures/play/PlayWorld.h"
#include "BoardLayer.h"
#include "GameScene.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/render/Image.h"

namespace {

class PlayFrameTest : public playtest::PlayWorld {
protected:
    // Frames of a board of the type: every other cell filled, every third of the rest marked X,
    // then a cell filled, a mark taken back and a cell filled with its pop animation running.
    std::vector<uint8_t> frames(int type, bool shortcuts) {
        std::vector<uint8_t> all;
        GameData* data = boot(true);
        harness->backend()->setRenderShortcuts(shortcuts);
        data->curMap = type;
        data->curStage[type] = 0;
        GameScene* play = openPlay();
        BoardLayer* board = play ? play->board : nullptr;
        if (!board) {
            ADD_FAILURE() << "no board";
            return all;
        }
        const int side = board->stage.width;
        const auto at = [](int c, int r) { return tv::Vec2(static_cast<float>(c), static_cast<float>(r)); };
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                if ((r + c) % 2 == 0)
                    board->openBlock(1, at(c, r), false);
                else if ((r + c) % 3 == 0)
                    board->openBlock(2, at(c, r), false);
            }
        board->checkPanel();
        board->drawCurStage();
        const auto keep = [&] {
            tv::Image frame;
            EXPECT_TRUE(harness->director()->getRenderer()->readFrame(frame));
            all.insert(all.end(), frame.rgba.begin(), frame.rgba.end());
        };
        harness->advance(2.0);
        keep();
        board->openBlock(1, at(1, 0), false);
        board->openBlock(0, at(side - 1, 2), false);
        harness->step(1);
        keep();
        board->openBlock(1, at(3, 0), true);
        for (int i = 0; i < 6; ++i) {
            harness->step(1);
            keep();
        }
        return all;
    }
};

TEST_F(PlayFrameTest, TheBoardShowsTheSameBytesWithTheShortcutsAsWithout) {
    for (int type : {1, 4}) {
        SCOPED_TRACE("board of " + std::to_string((type + 1) * 5));
        const std::vector<uint8_t> general = frames(type, false), fast = frames(type, true);
        ASSERT_FALSE(general.empty());
        ASSERT_EQ(general.size(), fast.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < general.size(); ++i)
            if (general[i] != fast[i] && differ++ == 0) first = i;
        const size_t pixel = first / 4, frame = pixel / (720 * 1280);
        EXPECT_EQ(differ, 0u) << "first in frame " << frame << " at pixel " << (pixel % (720 * 1280)) % 720
                              << "," << (pixel % (720 * 1280)) / 720;
    }
}

}  // namespace
