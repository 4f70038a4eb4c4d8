// The popups on their own: pictures and animations, labels, page-finished flag and burst, every
// settings area, the callback contract, ad pacing and its delays.
#include <cmath>
#include <cstdlib>

#include "../fixtures/play/PlayWorld.h"
#include "IntroScene.h"
#include "engine/core/EventListener.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/services/JavaBridge.h"

using namespace playtest;
using tv::Rect;
using tv::Vec2;

namespace {

// The popup's owner: writes down every report, and does what the contract asks of a receiver.
class Receiver : public tv::Ref {
public:
    // The cast yields null for null data as well as for data that is not an Integer, and both are
    // written down as -1, so a wrong payload fails the comparison of codes instead of crashing the
    // test.
    void onPopup(tv::Node* node, tv::Ref* data) {
        auto* value = dynamic_cast<tv::Integer*>(data);
        codes.push_back(value ? value->getValue() : -1);
        // The count has to be read before the release below, which gives up the reference handed
        // over with the call.
        refsAtCall = data ? data->getReferenceCount() : 0;
        times.push_back(clock ? clock() : 0);
        if (data) data->release();
        // The receiver takes the popup off the screen itself, and isUp() turns false through this
        // line.
        node->removeFromParent();
    }
    std::vector<int> codes;
    // Harness times, one for each entry in codes, or 0 when no clock is set.
    std::vector<double> times;
    unsigned int refsAtCall = 0;
    std::function<double()> clock;
};

// Base of the popup tests. A test boots the game, sets the game data it needs, opens a popup
// through open() or openKind(), and then alternates taps with advances of the harness clock. What
// the popup reports ends up in receiver. Game data must be set between boot() and opening, since
// the popup reads it while being shown.
class Popups : public PlayWorld {
protected:
    // A scene with an empty layer under one fresh popup, as the play screen places it.
    Navigator* open(const std::function<void(Navigator*)>& show) {
        // A scene is built only when none is running. A test that opens several popups in a row
        // without a new boot stacks them on the same host layer.
        if (!running()) {
            tv::Scene* scene = tv::Scene::create();
            host = tv::Layer::create();
            scene->addChild(host);
            harness->director()->runWithScene(scene);
            harness->step(1);
        }
        receiver.clock = [this] { return harness->now(); };
        Navigator* n = Navigator::layer();
        // The tests go on reading the popup after the receiver has removed it from host, so an
        // extra hold keeps it alive until dropKept().
        keep(n);
        n->setAnchorPoint(Vec2(0, 0));
        n->setPosition(Vec2(0, 0));
        host->addChild(n, 100);
        // Taken just before the show call, so that closing times and ad delays are measured from
        // the moment the popup is asked to appear.
        opened = harness->now();
        show(n);
        return n;
    }
    // The two questions share showMessage() and differ by the message passed. Every kind gets the
    // same receiver and callback.
    Navigator* openKind(int kind) {
        return open([this, kind](Navigator* n) {
            PopupCallback cb = popupCallback(&Receiver::onPopup);
            if (kind == POPUP_SUCCESS) n->showSuccess(&receiver, cb);
            if (kind == POPUP_ALL_CLEAR) n->showAllClear(&receiver, cb);
            if (kind == POPUP_SETTING) n->showSetting(&receiver, cb);
            if (kind == POPUP_RETRY) n->showMessage(&receiver, cb, MSG_RETRY);
            if (kind == POPUP_LEAVE) n->showMessage(&receiver, cb, MSG_LEAVE);
        });
    }
    bool isUp(Navigator* n) const { return n->getParent() == host; }
    // The popup image's one child of that name, or null; fails when there are more.
    tv::Node* only(Navigator* n, const char* name) {
        tv::Node* found = nullptr;
        int count = 0;
        for (tv::Node* child : n->popupImage->getChildren())
            if (child->getName() == name) {
                found = child;
                ++count;
            }
        // A failed expectation does not end the test, so with duplicates the last match is still
        // returned. With no match the result is null, which callers check where they rely on it.
        EXPECT_LE(count, 1) << name;
        return found;
    }

    tv::Layer* host = nullptr;
    Receiver receiver;
    double opened = 0;
};

TEST_F(Popups, EachKindHasItsPictureAndOpensAndClosesOnTime) {
    struct Case {
        int kind;
        const char* image;
        float w, h;
        // The vertical scale right after opening. The restart question starts at full height, the
        // other kinds start flat at 0.
        float startScaleY;
        int code;  // what the touch at `at` reports
        Vec2 at;
    };
    // The touch of the all-clear case, (700, 20), lies outside its picture, which spans x 60 to
    // 660 and y 390 to 890 around (360, 640). That popup therefore closes on a touch beside it,
    // while the others need one of their buttons.
    const Case cases[] = {
        {POPUP_SUCCESS, "Image/popup_success.png", 600, 500, 0, RETURN_NEXT_STAGE, centre(succNextRect)},
        {POPUP_ALL_CLEAR, "Image/popup_clear.png", 600, 500, 0, RETURN_TITLE, Vec2(700, 20)},
        {POPUP_SETTING, "Image/popup_setting.png", 599, 770, 0, RETURN_RESUME, centre(settingResumeRect)},
        {POPUP_RETRY, "Image/popup_message.png", 600, 400, 1, RETURN_RESTART, centre(msgOkRect)},
        {POPUP_LEAVE, "Image/popup_message.png", 600, 400, 0, RETURN_LEAVE_STAGE, centre(msgOkRect)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        boot();
        receiver.codes.clear();
        Navigator* n = openKind(c.kind);
        EXPECT_EQ(n->kind, c.kind);
        EXPECT_EQ(n->getColor(), tv::Color3B(0, 0, 0));
        EXPECT_EQ(n->getOpacity(), 180);
        EXPECT_EQ(n->getLocalZOrder(), 100);
        tv::Sprite* image = n->popupImage;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(imageOf(image), c.image);
        EXPECT_EQ(image->getContentSize(), tv::Size(c.w, c.h));
        EXPECT_EQ(image->getTextureRect(), Rect(0, 0, c.w, c.h));
        EXPECT_TRUE(image->getPosition() == Vec2(360, 640));
        // The width is at full scale from the start, as the opening animation works on the height.
        EXPECT_FLOAT_EQ(image->getScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(image->getScaleY(), c.startScaleY);
        EXPECT_TRUE(n->touchListener->isEnabled());
        EXPECT_TRUE(n->touchListener->isSwallowTouches());
        // Up to 1.2 in 0.3 s, down to 1.0 in 0.1 s, then 0.3 s of rest.
        harness->advance(0.3);
        EXPECT_NEAR(image->getScaleY(), 1.2f, 0.001f);
        harness->advance(0.1);
        EXPECT_NEAR(image->getScaleY(), 1.0f, 0.001f);
        // This brings the time to 0.68 s, just short of the 0.7 s the sequence lasts, so an action
        // must still be running. The next 0.04 s pass the end.
        harness->advance(0.28);
        EXPECT_GT(image->getNumberOfRunningActions(), 0u);
        harness->advance(0.04);
        EXPECT_EQ(image->getNumberOfRunningActions(), 0u);

        tap(c.at);
        EXPECT_TRUE(receiver.codes.empty());
        // Closing takes about 0.3 s. At 0.19 s the picture is stretched to nearly 1.2, at 0.27 s
        // it is somewhere between 0 and 0.4, and by 0.31 s the code has been reported.
        harness->advance(0.19);
        EXPECT_NEAR(image->getScaleY(), 1.2f, 0.02f);
        harness->advance(0.08);
        // 0.27 s after the choice: still closing.
        EXPECT_TRUE(receiver.codes.empty());
        EXPECT_NEAR(image->getScaleY(), 0.2f, 0.2f);
        harness->advance(0.04);
        ASSERT_EQ(receiver.codes, std::vector<int>{c.code});
        // The integer is the receiver's: the pool's reference and the one handed over.
        EXPECT_EQ(receiver.refsAtCall, 2u);
        EXPECT_FALSE(isUp(n));
    }
}

TEST_F(Popups, TheAllClearPopupSaysWhetherEveryStageOfTheSizeIsDone) {
    // Opened after the last stage of the size is solved: whether that finished the size depends
    // on what the player did before. Open stages count as done.
    constexpr int last = kStages[0] - 1;
    struct Case {
        const char* what;
        std::function<void(GameData&)> progress;
        const char* line;
    };
    const Case cases[] = {
        {"only the last stage solved", [](GameData& d) { d.cleared[0][last] = 1; },
         "You reached the last stage of this size."},
        {"every stage solved",
         [](GameData& d) {
             for (int i = 0; i < kStages[0]; ++i) d.cleared[0][i] = 1;
         },
         "Every stage of this size is solved."},
        {"every stage solved but one open, never played",
         [](GameData& d) {
             for (int i = 0; i < kStages[0]; ++i) d.cleared[0][i] = 1;
             // Stage 5 loses its cleared mark and gets the open flag instead, which shows that
             // either one is enough for a stage to count.
             d.cleared[0][5] = 0;
             d.openFlag[0][5] = 1;
         },
         "Every stage of this size is solved."},
        {"every stage solved but the first",
         [](GameData& d) {
             for (int i = 1; i < kStages[0]; ++i) d.cleared[0][i] = 1;
         },
         "You reached the last stage of this size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot();
        g->curMap = 0;
        g->curStage[0] = kStages[0];  // moved past the last stage by its clear
        c.progress(*g);
        Navigator* n = openKind(POPUP_ALL_CLEAR);
        ASSERT_NE(n->allClearLabel, nullptr);
        EXPECT_EQ(n->allClearLabel->getString(), c.line);
        // Part of the picture, under its heading: it grows and shrinks with it.
        EXPECT_EQ(n->allClearLabel->getParent(), n->popupImage);
        EXPECT_EQ(n->allClearLabel->getColor(), tv::Color3B(59, 70, 130));
        EXPECT_TRUE(n->allClearLabel->getPosition() == Vec2(300, 93));
        // Inside the card's paper, clear of its rim.
        const Rect text = n->allClearLabel->getBoundingBox();
        EXPECT_GT(text.size.width, 200);
        EXPECT_GE(text.getMinX(), 30);
        EXPECT_LE(text.getMaxX(), 570);
    }
}

// A second button pressed while the popup closes is ignored: the first choice is the one
// reported, once, and the success popup's exit does not take the screen away under it.
TEST_F(Popups, TheFirstChoiceWinsWhileThePopupCloses) {
    struct Case {
        int kind;
        tv::Rect first, second;
        int code;
    };
    const Case cases[] = {
        {POPUP_RETRY, msgOkRect, msgCancelRect, RETURN_RESTART},
        {POPUP_LEAVE, msgCancelRect, msgOkRect, RETURN_RESUME},
        {POPUP_SUCCESS, succNextRect, succExitRect, RETURN_NEXT_STAGE},
        {POPUP_SUCCESS, succMapRect, succNextRect, RETURN_STAGE_SELECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", code " + std::to_string(c.code));
        boot();
        receiver.codes.clear();
        receiver.times.clear();
        openKind(c.kind);
        // Remembered before the taps, because the exit button of the success popup replaces the
        // scene directly and reports nothing to the receiver. Comparing receiver codes alone would
        // miss it.
        tv::Scene* scene = harness->director()->getRunningScene();
        // The opening sequence ends at 0.7 s, so the first tap meets a popup at rest.
        harness->advance(0.8);
        tapIn(c.first);
        harness->advance(0.1);
        tapIn(c.second);
        harness->advance(1.0);
        EXPECT_EQ(receiver.codes, std::vector<int>{c.code});
        ASSERT_EQ(receiver.times.size(), 1u);
        // The tap at 0.8 s plus 0.3 s of closing plus one frame gives about 1.117 s, with three
        // frames of tolerance. Had the second tap at 0.9 s restarted the closing, the report would
        // come near 1.217 s and fail here.
        EXPECT_NEAR(receiver.times[0] - opened, 0.8 + 0.3 + 1.0 / 60, 3.0 / 60);
        EXPECT_EQ(harness->director()->getRunningScene(), scene)
            << "no screen change beside the first choice";
    }
}

TEST_F(Popups, ATouchOutsideEveryAreaDoesNothing) {
    // All-clear is left out because a touch beside its picture closes it, and settings because an
    // empty touch there clicks, which has its own test.
    for (int kind : {POPUP_SUCCESS, POPUP_RETRY, POPUP_LEAVE}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        boot();
        receiver.codes.clear();
        Navigator* n = openKind(kind);
        harness->advance(0.8);
        // The points lie both beside the picture and on it between the buttons: (700, 700) is
        // right of its edge at x 660, while (360, 800) is inside the picture of every kind tested
        // here.
        for (Vec2 p : {Vec2(10, 10), Vec2(360, 1000), Vec2(100, 470), Vec2(700, 700), Vec2(360, 800)}) tap(p);
        harness->advance(1.0);
        EXPECT_TRUE(receiver.codes.empty());
        EXPECT_TRUE(isUp(n));
        // The code stays at -1 until a choice is made, so nothing was even begun.
        EXPECT_EQ(n->code, -1);
    }
}

TEST_F(Popups, TheSuccessLabelsShowTheWorldCountAndTheTime) {
    boot();
    // 42 is padded to six digits. 3725 seconds are 62 minutes and 5 seconds, and the minutes run
    // on past 60 instead of turning into hours.
    g->worldBrokenCount = 42;
    g->lastTime = 3725;
    Navigator* n = openKind(POPUP_SUCCESS);
    ASSERT_NE(n->worldLabel, nullptr);
    ASSERT_NE(n->recordLabel, nullptr);
    EXPECT_EQ(n->worldLabel->getString(), "WORLD 000042 broken");
    EXPECT_EQ(n->recordLabel->getString(), "YOU RECORD  62:05");
    for (tv::Label* l : {n->worldLabel, n->recordLabel}) {
        // On the layer: they take no part in the popup's growing and shrinking.
        EXPECT_EQ(l->getParent(), n);
        EXPECT_EQ(l->getLocalZOrder(), 10);
        EXPECT_FLOAT_EQ(l->getFontSize(), 50);
        // Anchored at the right middle, so both lines end at x 610 however long their text is.
        EXPECT_TRUE(l->getAnchorPoint() == Vec2(1, 0.5f));
    }
    EXPECT_TRUE(n->worldLabel->getPosition() == Vec2(610, 990));
    EXPECT_TRUE(n->recordLabel->getPosition() == Vec2(610, 940));
    // On a plate of the popup's paper, in its orange and ink, both lines inside it, the plate
    // under them and over the popup body, and like them it stays put while the popup opens.
    EXPECT_EQ(n->worldLabel->getColor(), tv::Color3B(232, 96, 10));
    EXPECT_EQ(n->recordLabel->getColor(), tv::Color3B(42, 47, 82));
    ASSERT_NE(n->recordPlate, nullptr);
    EXPECT_EQ(imageOf(n->recordPlate), "Image/popup_record.png");
    EXPECT_EQ(n->recordPlate->getParent(), n);
    EXPECT_GT(n->recordPlate->getLocalZOrder(), n->popupImage->getLocalZOrder());
    EXPECT_LT(n->recordPlate->getLocalZOrder(), n->worldLabel->getLocalZOrder());
    const Rect plate = n->recordPlate->getBoundingBox();
    for (tv::Label* l : {n->worldLabel, n->recordLabel}) {
        SCOPED_TRACE(l->getString());
        const Rect text = l->getBoundingBox();
        EXPECT_GT(text.size.width, 300);  // the font is there: a line, not an empty label
        EXPECT_GE(text.getMinX(), plate.getMinX() + 12);
        EXPECT_LE(text.getMaxX(), plate.getMaxX() - 12);
        EXPECT_GE(text.getMinY(), plate.getMinY());
        EXPECT_LE(text.getMaxY(), plate.getMaxY());
    }
    // Above the popup at its full height, so the plate never hides a button.
    EXPECT_GE(plate.getMinY(), 640 + 250);
    const float plateScale = n->recordPlate->getScaleY();
    // At 0.3 s the picture is stretched to 1.2, the moment at which a plate tied to its scale
    // would differ most.
    harness->advance(0.3);
    EXPECT_FLOAT_EQ(n->recordPlate->getScaleY(), plateScale);
    harness->advance(0.8);
    tapIn(succMapRect);
    // Just before the 0.3 s of closing end, the label must still be on the layer. The following
    // 0.05 s bring the report.
    harness->advance(0.29);
    EXPECT_EQ(n->worldLabel->getParent(), n);
    harness->advance(0.05);
    EXPECT_EQ(receiver.codes, std::vector<int>{RETURN_STAGE_SELECT});
}

TEST_F(Popups, AFinishedPageSendsTheNextButtonBackToTheStageListAndACompletePageBursts) {
    // A page holds 80 stages. The next button leads back to the stage list in two situations: the
    // current stage is the last of its page, or the whole page is cleared. The burst needs the
    // second.
    struct Case {
        const char* name;
        int stage;    // curStage of 5 x 5
        int cleared;  // stages 0 .. cleared - 1 are cleared
        int page;     // the page last shown
        bool finished;
        bool burst;
    };
    // In the second row stages 0 to 78 are cleared but stage 79 is not, so the page counts as
    // finished without a burst. In the fourth row stage 5 is not last and one stage is missing, so
    // neither condition holds. The fifth row has a full page 0, but page 1 is the one being looked
    // at.
    const Case cases[] = {
        {"the 80th stage of a page", 79, 0, 0, true, false},
        {"the 80th stage with the rest cleared", 79, 79, 0, true, false},
        {"a page already complete", 5, 80, 0, true, true},
        {"an ordinary stage", 5, 79, 0, false, false},
        {"the first stage of the next page", 80, 80, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        receiver.codes.clear();
        g->curStage[0] = c.stage;
        g->lastPage = c.page;
        for (int i = 0; i < c.cleared; ++i) g->cleared[0][i] = 1;
        Navigator* n = openKind(POPUP_SUCCESS);
        EXPECT_EQ(n->pageFinished, c.finished);
        tv::ParticleSystem* burst = nullptr;
        for (tv::Node* child : n->getChildren())
            if (auto* p = dynamic_cast<tv::ParticleSystem*>(child)) burst = p;
        EXPECT_EQ(burst != nullptr, c.burst);
        if (burst) {
            // Above the labels, which have order 10.
            EXPECT_EQ(burst->getLocalZOrder(), 100);
            EXPECT_TRUE(burst->getPosition() == Vec2(360, 640));
            EXPECT_FLOAT_EQ(burst->getDuration(), 1.0f);
        }
        harness->advance(0.8);
        tapIn(succNextRect);
        harness->advance(0.35);
        EXPECT_EQ(receiver.codes, std::vector<int>{c.finished ? RETURN_STAGE_SELECT : RETURN_NEXT_STAGE});
    }
}

TEST_F(Popups, ClosingTheSuccessPopupTakesTheBurstWithIt) {
    boot();
    // Stages 0 to 79 fill the first page, which is what makes the popup create the burst.
    for (int i = 0; i < 80; ++i) g->cleared[0][i] = 1;
    Navigator* n = openKind(POPUP_SUCCESS);
    tv::ParticleSystem* burst = nullptr;
    for (tv::Node* child : n->getChildren())
        if (auto* p = dynamic_cast<tv::ParticleSystem*>(child)) burst = p;
    ASSERT_NE(burst, nullptr);
    // An extra reference keeps the burst alive after its parent is gone, so its state can still be
    // examined. The release at the end of the test balances it.
    burst->retain();
    harness->advance(0.1);
    EXPECT_GT(burst->getParticleCount(), 0u);
    tapIn(succMapRect);
    harness->advance(0.35);
    ASSERT_EQ(receiver.codes.size(), 1u);
    // Leaving the screen with the popup stops the burst, although it is still a child of the popup
    // layer, which the test holds.
    EXPECT_FALSE(burst->isRunning());
    EXPECT_EQ(burst->getScene(), nullptr);
    dropKept();  // the test's hold on the popup layer
    // With the last hold on the layer dropped, the layer lets go of its children. The one
    // reference left is the test's own, so nothing else kept the burst.
    EXPECT_EQ(burst->getParent(), nullptr);
    EXPECT_EQ(burst->getReferenceCount(), 1u);
    burst->release();
}

TEST_F(Popups, TheCommentButtonOpensTheLinkAndTheExitButtonGoesToTheTitle) {
    boot();
    // Counts the calls to the link method. Inside this test it hides the fixture's member of the
    // same name, which holds the opening time.
    int opened = 0;
    tv::JavaBridge::registerStaticMethod("org/tilvane/game/AppActivity", "gotoUrl", "()V", [&] { ++opened; });
    Navigator* n = openKind(POPUP_SUCCESS);
    harness->advance(0.8);
    tapIn(succCommentRect);
    harness->advance(1.0);
    // After the link the popup stays open and usable, which the exit tap below relies on.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(isUp(n));
    tapIn(succExitRect);
    // The exit does not go through the closing animation: one frame later the slide to the title
    // is already the running scene, with the popup still on its layer.
    harness->step(1);
    EXPECT_NE(dynamic_cast<tv::TransitionSlideIn*>(running()), nullptr);
    EXPECT_TRUE(isUp(n));
    harness->advance(0.4);
    EXPECT_EQ(screenType(), "IntroScene");
    EXPECT_TRUE(receiver.codes.empty());
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(Popups, TheSettingsPopupShowsTheCurrentChoices) {
    boot();
    g->leftRight = 2;
    // Set before opening, because the popup plays its sound while being shown, and only if sound
    // is on.
    g->soundOn = false;
    g->oMark = 3;
    g->xMark = 2;
    Navigator* n = openKind(POPUP_SETTING);
    EXPECT_EQ(played(kChangeSound), 0);  // sound is off
    tv::Node* hand = only(n, "LEFTRIGHT");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(imageOf(hand), "Image/popup_setting_right.png");
    EXPECT_TRUE(hand->getPosition() == settingLeftRightPos);
    EXPECT_EQ(hand->getContentSize(), tv::Size(107, 107));
    ASSERT_NE(n->fxMarkSp, nullptr);
    EXPECT_EQ(n->fxMarkSp->getParent(), n->popupImage);
    // The mark over the sound button stands for sound switched off, so it is visible here and
    // hidden in the second half of the test.
    EXPECT_TRUE(n->fxMarkSp->isVisible());
    EXPECT_TRUE(n->fxMarkSp->getPosition() == settingFxPos);
    EXPECT_EQ(imageOf(only(n, "OMARK")), "Image/3_omark.png");
    EXPECT_TRUE(only(n, "OMARK")->getPosition() == settingOMarkPos);
    EXPECT_EQ(imageOf(only(n, "XMARK")), "Image/2_xmark.png");
    EXPECT_TRUE(only(n, "XMARK")->getPosition() == settingXMarkPos);

    boot();
    g->soundOn = true;
    g->leftRight = 1;
    n = openKind(POPUP_SETTING);
    EXPECT_EQ(played(kChangeSound), 1);
    EXPECT_EQ(imageOf(only(n, "LEFTRIGHT")), "Image/popup_setting_left.png");
    EXPECT_FALSE(n->fxMarkSp->isVisible());
}

TEST_F(Popups, TheHandToggleMovesBetweenOneAndTwo) {
    // The value 3 is no valid hand and must be replaced by 1 while the game loads.
    for (int stored : {1, 2, 3}) {
        SCOPED_TRACE("stored " + std::to_string(stored));
        putSettings("{\"LEFT_RIGHT\": " + std::to_string(stored) + "}");
        boot();
        // No such hand: the left hand, as on a first launch.
        ASSERT_EQ(g->leftRight, stored == 2 ? 2 : 1);
        Navigator* n = openKind(POPUP_SETTING);
        const int first = stored == 2 ? 1 : 2;
        // Three taps go there, back and there again: a stored 1 gives 2, 1, 2 and a stored 2 gives
        // 1, 2, 1. The first tap does not wait for the opening animation.
        for (int expected : {first, first == 1 ? 2 : 1, first}) {
            tapIn(settingLeftRightRect);
            EXPECT_EQ(g->leftRight, expected);
            EXPECT_EQ(imageOf(only(n, "LEFTRIGHT")),
                      expected == 1 ? "Image/popup_setting_left.png" : "Image/popup_setting_right.png");
        }
        EXPECT_TRUE(receiver.codes.empty());
    }
}

TEST_F(Popups, TheSoundButtonSwitchesAndSavesEachTime) {
    putSettings(R"({"SOUND_FX": false})");
    boot();
    Navigator* n = openKind(POPUP_SETTING);
    // A save leaves the settings file with a different inode, so comparing inodes shows whether
    // the file was written, even where its values would look the same.
    const ino_t start = settingsInode();
    tapIn(settingFxRect);
    EXPECT_TRUE(g->soundOn);
    EXPECT_TRUE(storedBool("SOUND_FX"));
    EXPECT_FALSE(n->fxMarkSp->isVisible());
    const ino_t once = settingsInode();
    EXPECT_NE(once, start);
    // The touch that switched it on was made with sound off: silent. The next one clicks.
    EXPECT_EQ(played(kChangeSound), 0);
    tapIn(settingFxRect);
    EXPECT_FALSE(g->soundOn);
    EXPECT_FALSE(storedBool("SOUND_FX"));
    EXPECT_TRUE(n->fxMarkSp->isVisible());
    EXPECT_NE(settingsInode(), once);
    EXPECT_EQ(played(kChangeSound), 1);
    EXPECT_TRUE(receiver.codes.empty());
}

TEST_F(Popups, MarkStylesLeaveExactlyOnePreviewOfEachRow) {
    boot();
    g->oMark = 1;
    g->xMark = 3;
    Navigator* n = openKind(POPUP_SETTING);
    const Rect xs[4] = {settingXMarkRect1, settingXMarkRect2, settingXMarkRect3, settingXMarkRect4};
    const Rect os[4] = {settingOMarkRect1, settingOMarkRect2, settingOMarkRect3, settingOMarkRect4};
    // Starting from style 3, the row is walked in mixed order. After each tap only() also checks
    // that the previous preview is gone, since a leftover would make two children of that name.
    for (int s : {2, 4, 1, 4}) {
        tapIn(xs[s - 1]);
        EXPECT_EQ(g->xMark, s);
        ASSERT_NE(only(n, "XMARK"), nullptr);
        EXPECT_EQ(imageOf(only(n, "XMARK")), "Image/" + std::to_string(s) + "_xmark.png");
        EXPECT_EQ(imageOf(only(n, "OMARK")), "Image/1_omark.png");
        EXPECT_EQ(g->oMark, 1);
    }
    // The repeated 2 covers choosing the style already in use, which must neither remove the
    // preview nor add a second one.
    for (int s : {3, 2, 2}) {
        tapIn(os[s - 1]);
        EXPECT_EQ(g->oMark, s);
        EXPECT_EQ(imageOf(only(n, "OMARK")), "Image/" + std::to_string(s) + "_omark.png");
        EXPECT_TRUE(only(n, "OMARK")->getPosition() == settingOMarkPos);
        EXPECT_EQ(imageOf(only(n, "XMARK")), "Image/4_xmark.png");
    }
    // x = 335 is on the edge of the first and second areas: the first tested wins.
    tap(Vec2(335, 775));
    EXPECT_EQ(g->oMark, 1);
    tap(Vec2(335, 640));
    EXPECT_EQ(g->xMark, 1);
    // Half a unit past the shared edge the first area no longer matches, so the second one gets
    // the touch.
    tap(Vec2(335.5f, 640));
    EXPECT_EQ(g->xMark, 2);
    // The choices change the game at once but reach the file only with a save.
    EXPECT_EQ(storedInt("XMARK", 3), 3);
    EXPECT_TRUE(receiver.codes.empty());
}

TEST_F(Popups, ResumeSavesTheChoicesAndMapDoesNot) {
    for (bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resume" : "map");
        // The stored values are known and differ from the choices made below, so a save can be
        // told apart from none by reading the file.
        putSettings(R"({"LEFT_RIGHT": 1, "OMARK": 1})");
        boot();
        receiver.codes.clear();
        openKind(POPUP_SETTING);
        harness->advance(0.8);
        tapIn(settingLeftRightRect);
        tapIn(settingOMarkRect3);
        // Taken after both choices and before the button, so any change of inode belongs to the
        // button alone.
        const ino_t inode = settingsInode();
        tapIn(resume ? settingResumeRect : settingMapRect);
        EXPECT_EQ(storedInt("LEFT_RIGHT"), resume ? 2 : 1);
        EXPECT_EQ(storedInt("OMARK"), resume ? 3 : 1);
        if (!resume) {
            // Map does not write the file at all, which is more than leaving these two values as
            // they were.
            EXPECT_EQ(settingsInode(), inode);
        }
        harness->advance(0.35);
        EXPECT_EQ(receiver.codes, std::vector<int>{resume ? RETURN_RESUME : RETURN_LEAVE_STAGE});
    }
}

TEST_F(Popups, ATouchOnEmptySettingsSpaceOnlyClicks) {
    putSettings(R"({"SOUND_FX": true})");
    boot();
    Navigator* n = openKind(POPUP_SETTING);
    // Opening the popup has already played the sound once. Clearing the record leaves exactly the
    // five clicks of the touches to be counted.
    tv::AudioEngine::getInstance()->clearPlayRecord();
    const ino_t inode = settingsInode();
    for (Vec2 p : {Vec2(50, 50), Vec2(360, 1000), Vec2(230, 500), Vec2(480, 560), Vec2(700, 775)}) tap(p);
    EXPECT_EQ(played(kChangeSound), 5);
    harness->advance(1.0);
    EXPECT_TRUE(receiver.codes.empty());
    EXPECT_EQ(g->leftRight, 1);
    EXPECT_EQ(g->oMark, 1);
    EXPECT_EQ(g->xMark, 3);
    EXPECT_TRUE(g->soundOn);
    EXPECT_EQ(settingsInode(), inode);
    EXPECT_TRUE(isUp(n));
}

TEST_F(Popups, TheQuestionsShowTheirTextAndAnswerOkOrCancel) {
    struct Case {
        int kind;
        const char* text;
        tv::Size size;
        Vec2 at;
        Vec2 tap;
        int code;
    };
    const Case cases[] = {
        {POPUP_RETRY, "Image/msg_retry.png", {534, 121}, {310, 250}, centre(msgOkRect), RETURN_RESTART},
        {POPUP_RETRY, "Image/msg_retry.png", {534, 121}, {310, 250}, centre(msgCancelRect), RETURN_RESUME},
        {POPUP_LEAVE, "Image/msg_map.png", {545, 126}, {310, 260}, centre(msgOkRect), RETURN_LEAVE_STAGE},
        {POPUP_LEAVE, "Image/msg_map.png", {545, 126}, {310, 260}, centre(msgCancelRect), RETURN_RESUME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boot();
        g->soundOn = true;
        receiver.codes.clear();
        Navigator* n = openKind(c.kind);
        EXPECT_EQ(played(kChangeSound), 1);
        tv::Node* text = nullptr;
        // The text is looked up by its picture, as the test has no node name to go by.
        for (tv::Node* child : n->popupImage->getChildren())
            if (imageOf(child) == c.text) text = child;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getContentSize(), c.size);
        EXPECT_TRUE(text->getPosition() == c.at);
        EXPECT_EQ(text->getLocalZOrder(), 2);
        tap(c.tap);
        harness->advance(0.35);
        EXPECT_EQ(receiver.codes, std::vector<int>{c.code});
    }
}

// ---------------------------------------------------------------------------------------------
// Ad pacing

TEST_F(Popups, AdsComeEveryNthSuccessOrRestartQuestionBySize) {
    // Both tables are indexed by curMap, the size of the stages: the larger the index, the more
    // often an ad is due.
    const int success[5] = {6, 3, 2, 1, 1};
    const int retry[5] = {10, 8, 6, 5, 4};
    for (int t = 0; t < 5; ++t)
        for (int kind : {POPUP_SUCCESS, POPUP_RETRY}) {
            const int d = kind == POPUP_SUCCESS ? success[t] : retry[t];
            // Values on and around the multiples. For a success popup in the first size, 0, 6 and
            // 12 bring an ad while 1, 5 and 7 do not.
            for (int c : {0, 1, d - 1, d, d + 1, 2 * d}) {
                if (c < 0) continue;
                SCOPED_TRACE("type " + std::to_string(t) + " kind " + std::to_string(kind) + " counter " +
                             std::to_string(c));
                boot();
                g->curMap = t;
                g->popupCount = c;
                openKind(kind);
                // The counter goes up whether or not an ad is due.
                EXPECT_EQ(g->popupCount, c + 1);
                // Longer than the longest delay of 1.6 s, so an ad that is due has been shown by
                // now.
                harness->advance(2.0);
                // The value before the increment decides, which is why a counter of 0 is due for
                // every divisor.
                EXPECT_EQ(adShows(), c % d == 0 ? 1 : 0);
                tv::AdPlugin::clearCalls();
            }
        }
}

TEST_F(Popups, TheCounterStartsAtZeroAndOnlySuccessAndRestartCountOrShowAds) {
    boot();
    EXPECT_EQ(g->popupCount, 0);
    // The first success popup after start-up brings an ad whatever the size; with 5 x 5 stages
    // the next one comes with the 7th.
    std::vector<int> withAd;
    // The thirteen popups see the counter at 0 to 12, and 0, 6 and 12 are multiples of 6, hence
    // the 1st, 7th and 13th. The game is not booted in between, as that would start the count
    // again.
    for (int i = 1; i <= 13; ++i) {
        openKind(POPUP_SUCCESS);
        harness->advance(2.0);
        if (adShows() > 0) withAd.push_back(i);
        tv::AdPlugin::clearCalls();
    }
    EXPECT_EQ(withAd, (std::vector<int>{1, 7, 13}));
    EXPECT_EQ(g->popupCount, 13);
    for (int kind : {POPUP_LEAVE, POPUP_SETTING, POPUP_ALL_CLEAR}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        boot();
        g->popupCount = 0;  // would be due for any counting popup
        openKind(kind);
        harness->advance(3.0);
        EXPECT_EQ(adShows(), 0);
        EXPECT_EQ(g->popupCount, 0);
    }
    // A restart question counts toward the same counter.
    boot();
    // For the restart question 5 is no multiple of 10, so it brings no ad and only moves the
    // counter to 6. The single ad counted below therefore belongs to the success popup.
    g->popupCount = 5;
    openKind(POPUP_RETRY);
    EXPECT_EQ(g->popupCount, 6);
    openKind(POPUP_SUCCESS);
    harness->advance(2.0);
    EXPECT_EQ(adShows(), 1);  // 6 is a multiple of 6
}

TEST_F(Popups, TheAdDelayComesFromTheGeneratorInItsRange) {
    // The popup seeds the generator with the time; the test seeds it again just before the
    // popup draws, so the delay is known. Seed base printed for a replay.
    const char* env = std::getenv("TILVANE_TEST_SEED");
    const long base = env ? std::atol(env) : static_cast<long>(std::time(nullptr));
    std::printf("ad delay seed base %ld (TILVANE_TEST_SEED to replay)\n", base);
    for (int i = 0; i < 8; ++i)
        for (int playCount : {5, 10, 11, 40}) {
            const long seed = base + i;
            SCOPED_TRACE("seed " + std::to_string(seed) + " playCount " + std::to_string(playCount));
            srand48(seed);
            // The first draw after seeding, the same number the popup will get when it is seeded
            // alike below.
            const long r = lrand48();
            const long lo = playCount > 10 ? 4 : 9, hi = playCount > 10 ? 15 : 16;
            // The draw is folded into tenths of a second from lo to hi, both included. With r =
            // 100, a playCount of 5 gives 100 % 8 + 9 = 13, so 1.3 s, and a playCount of 40 gives
            // 100 % 12 + 4 = 8, so 0.8 s.
            const double expected = static_cast<double>(r % (hi - lo + 1) + lo) / 10.0;
            boot();
            g->playCount = playCount;
            // open() is used directly because the seeding has to happen after the popup is created
            // and right before it is shown, and openKind() leaves no room for that.
            open([&](Navigator* n) {
                srand48(seed);
                n->showSuccess(&receiver, popupCallback(&Receiver::onPopup));
            });
            // After a boot the counter is 0, so an ad is due and a wait without one is a failure.
            ASSERT_TRUE(harness->advanceUntil([&] { return adShows() > 0; }, 2.0));
            const double delay = harness->now() - opened;
            EXPECT_NEAR(delay, expected, 1.5 / 60);
            EXPECT_GE(delay, playCount > 10 ? 0.4 - 0.02 : 0.9 - 0.02);
            EXPECT_LE(delay, playCount > 10 ? 1.5 + 0.02 : 1.6 + 0.02);
            tv::AdPlugin::clearCalls();
        }
    boot();
    openKind(POPUP_RETRY);
    ASSERT_TRUE(harness->advanceUntil([&] { return adShows() > 0; }, 2.0));
    // The restart question uses a fixed delay instead of a drawn one.
    EXPECT_NEAR(harness->now() - opened, 0.4, 1.5 / 60);
}

TEST_F(Popups, AnAdIsCancelledWhenThePopupClosesBeforeItsDelay) {
    for (int kind : {POPUP_SUCCESS, POPUP_RETRY}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        boot();
        g->playCount = 0;  // success delays of 0.9 s and more
        receiver.codes.clear();
        // The counter is 0 after the boot, so both kinds have an ad pending at this point.
        openKind(kind);
        // Chosen at once: closed after 0.3 s, before either delay ends.
        tapIn(kind == POPUP_SUCCESS ? succMapRect : msgCancelRect);
        harness->advance(0.35);
        ASSERT_EQ(receiver.codes.size(), 1u);
        // Well past the longest delay, so an ad that had merely been postponed by the closing
        // would show up too.
        harness->advance(3.0);
        EXPECT_EQ(adShows(), 0);
    }
}

}  // namespace
