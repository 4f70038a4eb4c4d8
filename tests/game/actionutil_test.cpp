// ActionUtil tests: sprite anchoring, label placement, missing files, the zoom pulse timing.
#include "ActionUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"

namespace {

namespace fs = std::filesystem;
using tv::Vec2;

const fs::path kRepo = TILVANE_SOURCE_DIR;

// Each test gets its own harness, director and running scene, and keeps the log lines so that
// failure cases can be checked by what they report.
class ActionUtilTest : public ::testing::Test {
protected:
    // The harness comes first because the director is taken from it, and the search paths are set
    // before anything is loaded. The log sink goes in last, so logLines holds what the test body
    // causes and not the set-up's own lines.
    void SetUp() override {
        harness = std::make_unique<tv::Harness>();
        std::vector<std::string> roots = {(kRepo / "tests/fixtures/board").string()};
        // The game's font, or the system copy of the same family before the game's lands.
        if (fs::exists(kRepo / "Resources/fonts/lohit.ttf")) {
            // The font is then named relative to this root, while the fallback below is an
            // absolute path.
            roots.push_back((kRepo / "Resources").string());
            font = "fonts/lohit.ttf";
        } else {
            font = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
        }
        tv::FileUtils::getInstance()->setSearchPaths(roots);
        scene = tv::Scene::create();
        harness->director()->runWithScene(scene);
        harness->step(1);
        tv::Log::setSink([this](const std::string& line) { logLines.push_back(line); });
    }
    // The sink captures this fixture, so it is taken out before the fixture can go away. The
    // caches and FileUtils are process-wide: if they stayed, the next test could find this one's
    // textures or search paths.
    void TearDown() override {
        tv::Log::setSink({});
        harness.reset();
        tv::SpriteFrameCache::destroyInstance();
        tv::TextureCache::destroyInstance();
        tv::FileUtils::destroyInstance();
    }
    // Matches any part of a line, so a test can look for the file name alone, whatever the message
    // around it says.
    bool logged(const std::string& part) const {
        for (const std::string& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<tv::Harness> harness;
    tv::Scene* scene = nullptr;
    std::string font;
    std::vector<std::string> logLines;
};

TEST_F(ActionUtilTest, SpriteAnchorFlagPutsCornerOrCentreAtThePosition) {
    tv::Sprite* corner = ActionUtil::sprite("board_sheet.png", tv::Rect(90, 0, 90, 90), Vec2(100, 200), true);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(corner->getPosition(), Vec2(100, 200));
    EXPECT_EQ(corner->getBoundingBox(), tv::Rect(100, 200, 90, 90));
    EXPECT_EQ(corner->getTextureRect(), tv::Rect(90, 0, 90, 90));  // from the image's top-left
    EXPECT_EQ(corner->getParent(), nullptr);                       // the caller adds it

    // Without the flag the position is the middle of the 90 by 90 picture: the left edge is 100 -
    // 45 = 55 and the bottom 200 - 45 = 155.
    tv::Sprite* centred =
        ActionUtil::sprite("board_sheet.png", tv::Rect(0, 0, 90, 90), Vec2(100, 200), false);
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(centred->getBoundingBox(), tv::Rect(55, 155, 90, 90));

    // The overload without a rect takes the whole 450 by 180 sheet. Centred on (10, 20), its
    // corner lies at 10 - 225 = -215 and 20 - 90 = -70.
    tv::Sprite* whole = ActionUtil::sprite(std::string("board_sheet.png"), Vec2(10, 20), true);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getBoundingBox(), tv::Rect(10, 20, 450, 180));
    tv::Sprite* wholeCentred = ActionUtil::sprite(std::string("board_sheet.png"), Vec2(10, 20), false);
    ASSERT_NE(wholeCentred, nullptr);
    EXPECT_EQ(wholeCentred->getBoundingBox(), tv::Rect(-215, -70, 450, 180));
}

TEST_F(ActionUtilTest, MissingPictureGivesNoSpriteAndALogLine) {
    EXPECT_EQ(ActionUtil::sprite("Image/no_such.png", tv::Rect(0, 0, 10, 10), Vec2(1, 1), true), nullptr);
    EXPECT_TRUE(logged("Image/no_such.png"));
    EXPECT_EQ(ActionUtil::sprite(std::string("Image/nor_this.png"), Vec2(1, 1), false), nullptr);
    EXPECT_TRUE(logged("Image/nor_this.png"));
    // A null name must give null as well; no log line is asked for here.
    EXPECT_EQ(ActionUtil::sprite(nullptr, tv::Rect(0, 0, 10, 10), Vec2(1, 1), true), nullptr);
}

TEST_F(ActionUtilTest, LabelTakesPositionThenAnchor) {
    tv::Label* label =
        ActionUtil::labels("42", font, 40, Vec2(100, 200), Vec2(0, 0.5f), tv::Color3B(10, 20, 30));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "42");
    EXPECT_FLOAT_EQ(label->getFontSize(), 40);
    EXPECT_EQ(label->getPosition(), Vec2(100, 200));
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_EQ(label->getColor(), tv::Color3B(10, 20, 30));
    EXPECT_EQ(label->getHorizontalAlignment(), tv::TextHAlignment::CENTER);
    EXPECT_EQ(label->getVerticalAlignment(), tv::TextVAlignment::TOP);
    EXPECT_EQ(label->getDimensions(), tv::Size::ZERO);
    // Its left edge sits at x = 100 and it is centred on y = 200, whatever size the text has.
    const tv::Rect box = label->getBoundingBox();
    // An empty box has its edges and middle at one point, so the placement checks below would pass
    // whatever the anchor.
    ASSERT_GT(box.size.width, 0);
    ASSERT_GT(box.size.height, 0);
    EXPECT_FLOAT_EQ(box.getMinX(), 100);
    EXPECT_FLOAT_EQ(box.getMidY(), 200);

    tv::Label* right =
        ActionUtil::labels("7", font, 30, Vec2(300, 50), Vec2(1, 0), tv::Color3B(255, 255, 255));
    ASSERT_NE(right, nullptr);
    EXPECT_FLOAT_EQ(right->getBoundingBox().getMaxX(), 300);
    EXPECT_FLOAT_EQ(right->getBoundingBox().getMinY(), 50);
}

TEST_F(ActionUtilTest, MissingFontGivesNoLabelAndALogLine) {
    EXPECT_EQ(ActionUtil::labels("1", "fonts/no_such.ttf", 20, Vec2(0, 0), Vec2(0, 0), tv::Color3B()),
              nullptr);
    EXPECT_TRUE(logged("fonts/no_such.ttf"));
}

// The pulse has two legs: from the node's current scale to 1.0 in the given 0.2 s, then to 0.9 in
// half of that, 0.1 s. The checks halfway through a leg expect its midpoint, (0.5 + 1.0) / 2 =
// 0.75 and (1.0 + 0.9) / 2 = 0.95, so the scale has to change linearly.
TEST_F(ActionUtilTest, ZoomInOutOrbScalesToAThenToBInHalfTheTime) {
    tv::Node* node = tv::Node::create();
    scene->addChild(node);
    node->setScale(0.5f);
    ActionUtil::zoomInOutOrb(node, 0.2f, 1.0f, 0.9f);
    harness->advance(0.1);
    EXPECT_NEAR(node->getScale(), 0.75f, 1e-4);
    harness->advance(0.1);
    EXPECT_FLOAT_EQ(node->getScale(), 1.0f);  // reached within 0.2 s
    harness->advance(0.05);
    EXPECT_NEAR(node->getScale(), 0.95f, 1e-4);
    EXPECT_FLOAT_EQ(node->getScaleY(), node->getScaleX());
    harness->advance(0.05);
    EXPECT_FLOAT_EQ(node->getScale(), 0.9f);  // and rests at 0.9 after 0.3 s
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // Half a second more shows that the pulse runs once and does not start over.
    harness->advance(0.5);
    EXPECT_FLOAT_EQ(node->getScale(), 0.9f);

    ActionUtil::zoomInOutOrb(nullptr, 0.2f, 1.0f, 0.9f);  // no node: nothing happens
}

}  // namespace
