// The stage-select screen: four size tabs, pages of 80 stages (thumbnails for the cleared ones),
// page buttons, and the way into a stage, back to the title, or into the editor.
#include "MapScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ActionUtil.h"
#include "GameData.h"
#include "GameScene.h"
#include "IntroScene.h"
#include "MapEditor.h"
#include "StageThumbnail.h"
#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace tv;

namespace {

constexpr const char* kFont = "fonts/lohit.ttf";
constexpr int kTabs = 4;
constexpr int kPageSize = GameData::kPageSize;

// Tab touch areas in the layer's coordinates; the tab pictures are drawn to match them.
const Rect kTabRects[kTabs] = {
    Rect(20, 1000, 156, 110),
    Rect(190, 1010, 156, 110),
    Rect(360, 1010, 156, 110),
    Rect(535, 1010, 156, 110),
};

// Where the icon grid lies, in the layer's coordinates: the lower-left corner of its top-left
// icon, the icon pitch and the grid's extent.
constexpr float kGridLeft = 79.5f;
constexpr float kGridTopRowBottom = 790;
// One icon of 69 points plus a gap of one. drawStageList works the same pitch out from
// getStageBlockSize, so the two have to change together or the frame no longer fits the icons.
constexpr float kIconPitch = 70;
// Must equal getStageCount minus 2, which is the column count drawStageList uses; the two grid
// constants here place only the frame.
constexpr int kGridColumns = 8;
constexpr int kGridRows = 10;

// The centre of the box around every icon of a full page (the last icon ends a point short of
// the next pitch).
Vec2 gridCentre() {
    // With the present numbers the box runs from 79.5 to 638.5 across and from 160 to 859 up,
    // which puts the centre at (359, 509.5).
    const float right = kGridLeft + kIconPitch * kGridColumns - 1;
    const float top = kGridTopRowBottom + kIconPitch - 1;
    const float bottom = kGridTopRowBottom - kIconPitch * (kGridRows - 1);
    return Vec2((kGridLeft + right) / 2, (bottom + top) / 2);
}

}  // namespace

// Both listeners hold callbacks that capture this layer, so they have to leave the dispatcher
// before the layer is gone. The director is only peeked at and tested, since it may no longer
// exist at shutdown.
MapScene::~MapScene() {
    if (Director* d = Director::peekInstance()) {
        if (touchListener) d->getEventDispatcher()->removeEventListener(touchListener);
        if (keyListener) d->getEventDispatcher()->removeEventListener(keyListener);
    }
}

Scene* MapScene::createScene() {
    Scene* scene = Scene::create();
    if (!scene) return nullptr;
    if (MapScene* layer = MapScene::create()) {
        // The layer sits 120 points up, so y values in this class are 120 less than on the screen.
        // The tab pictures are placed at y -120 to cancel the shift, and touches are converted
        // before they are compared with anything.
        layer->setPosition(layer->getPosition() + Vec2(0, 120));
        scene->addChild(layer);
    }
    return scene;
}

MapScene* MapScene::create() {
    return createAndInit<MapScene>();
}

// The order matters: initVar sets the data pointer, the tab and the page that drawBackground
// reads, and the touch listener has to exist before startTouch can enable it.
bool MapScene::init() {
    if (!LayerColor::initWithColor(Color4B(79, 73, 73, 180))) return false;
    initVar();
    drawBackground();
    touchEventRegist();
    startTouch();
    data->showAdmob();
    return true;
}

void MapScene::initVar() {
    visibleSize = Director::getInstance()->getVisibleSize();
    data = GameData::sharedData();
    // Only an edited settings file can hold another tab; it opens on the first one.
    tab = data->lastTab;
    if (tab < 0 || tab >= kTabs) {
        tv::log("MapScene: remembered tab %d has no tab; showing tab 0", tab);
        tab = 0;
    }
    // The page remembered may be another tab's (the title resumes a board of any tab): the page
    // shown is always one the tab has.
    page = std::clamp(data->lastPage, 0, lastPage(tab));
}

// Counting from n - 1 keeps an exactly full page from adding an empty one: 80 stages give last
// page 0, 81 give 1.
int MapScene::lastPage(int type) const {
    const int n = type >= 0 && type < puzzle::kStageTypes ? data->stageCount[type] : 0;
    return n > 0 ? (n - 1) / kPageSize : 0;
}

void MapScene::drawBackground() {
    const float w = visibleSize.width;
    const float h = visibleSize.height;

    for (int i = 0; i < kTabs; ++i) {
        char file[48];
        std::snprintf(file, sizeof file, "Image/map_menu_%d.png", i);
        tabSp[i] = ActionUtil::sprite(file, Rect(0, 0, 720, 1280), Vec2(0, -120), true);
        // A picture that fails to load leaves a null entry, which drawTab skips; the tab still
        // answers touches because those use kTabRects.
        if (!tabSp[i]) continue;
        tabSp[i]->setVisible(false);
        addChild(tabSp[i], 1);
    }

    prevSp = ActionUtil::sprite("Image/map_prev.png", Rect(0, 0, 112, 64), Vec2(80, 35), true);
    if (prevSp) {
        prevSp->setVisible(false);
        addChild(prevSp, 10);
    }
    nextSp = ActionUtil::sprite("Image/map_next.png", Rect(0, 0, 112, 64), Vec2(528, 35), true);
    if (nextSp) {
        nextSp->setVisible(false);
        addChild(nextSp, 10);
    }

    pageLabel = Label::createWithTTF("", kFont, 50, Size::ZERO, TextHAlignment::CENTER);
    if (pageLabel) {
        pageLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        pageLabel->setColor(Color3B(226, 84, 0));
        pageLabel->setPosition(Vec2(w / 2, 67));
        pageLabel->enableShadow(Color4B(0, 0, 0, 200), Size(-3, -3), 0);
        addChild(pageLabel, 6);
    }

    titleLabel = Label::createWithTTF("-----", kFont, 90);
    if (titleLabel) {
        titleLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
        titleLabel->setColor(Color3B(255, 255, 255));
        titleLabel->setPosition(Vec2(w / 2, h / 2 + 277));
        titleLabel->enableShadow(Color4B(0, 0, 0, 200), Size(-5, -5), 0);
        titleLabel->enableOutline(Color4B(255, 104, 0, 255), 5);
        addChild(titleLabel, 20);
    }

    // Centred on the icon grid itself, so that its rim leaves the same room on every side.
    if (Sprite* frame =
            ActionUtil::sprite("Image/map_outline.png", Rect(0, 0, 566, 710), gridCentre(), false))
        addChild(frame, 10, "GRID_FRAME");

    // Comes last because it fills in and shows the nodes made above: the tab picture, the page
    // buttons, the page text and the stage title.
    drawTab();
}

void MapScene::drawTab() {
    for (int i = 0; i < kTabs; ++i)
        if (tabSp[i]) tabSp[i]->setVisible(i == tab);
    // GameData hears of the tab before the list is drawn: drawStageList passes getCountBreakStage
    // a page but no tab.
    data->showTab(tab);
    drawNevigator();
    drawStageList(tab, page);
}

// Hiding a button also switches it off, because onTouchesBegan ignores an invisible one. With 200
// stages the first page reads "1 / 3" and shows only the next button; a tab without stages reads
// "1 / 1" and shows neither.
void MapScene::drawNevigator() {
    const int last = lastPage(tab);
    if (prevSp) prevSp->setVisible(page >= 1);
    if (nextSp) nextSp->setVisible(page < last);
    if (pageLabel) {
        char text[32];
        std::snprintf(text, sizeof text, "%d / %d", page + 1, last + 1);
        pageLabel->setString(text);
    }
}

void MapScene::drawStageList(int type, int pageIndex) {
    if (type < 0 || type >= puzzle::kStageTypes) return;

    if (titleLabel) {
        // The page's name is revealed once more than half of it is cleared: 40 of 80 still shows
        // the dashes, 41 shows the name.
        if (data->getCountBreakStage(pageIndex) <= kPageSize / 2) {
            titleLabel->setString("-----");
        } else {
            const std::string name = data->getStageName(type, pageIndex);
            titleLabel->setString(name);
            const size_t len = name.size();
            // Longer names are shrunk to fit. The length is in bytes, so a name with multi-byte
            // characters reaches the smaller sizes sooner.
            titleLabel->setScale(len <= 9 ? 0.85f : (len <= 19 ? 0.7f : 0.65f));
        }
    }

    // The vectors hold plain pointers to children of this layer, so they are emptied as soon as
    // the children are removed. The thumbnail frames are children of the layer and not of their
    // icons, hence the second loop.
    for (Sprite* icon : icons) {
        icon->stopAllActions();
        removeChild(icon, true);
    }
    icons.clear();
    for (Sprite* frame : thumbFrames) removeChild(frame, true);
    thumbFrames.clear();

    const int count = data->stageCount[type];
    const float block = static_cast<float>(getStageBlockSize(type));
    const int columns = getStageCount(type) - 2;
    for (int j = 0; j < kPageSize; ++j) {
        // Multiplied in a wider type so that a large page index cannot overflow before the bounds
        // test below.
        const long long wide = static_cast<long long>(pageIndex) * kPageSize + j;
        // A short last page simply ends early: with 85 stages, page 1 gets five icons. The
        // kMaxStages test holds even if the stored count is larger.
        if (wide >= count || wide >= puzzle::kMaxStages) break;
        const int index = static_cast<int>(wide);
        // Places fill row by row from the top left. Place 17 is column 1, row 2, so its corner
        // lands at (149.5, 650).
        const int column = j % columns;
        const int row = j / columns;

        Sprite* icon = nullptr;
        if (data->getIsBreak(type, index)) {
            icon = getStageSprite2(data->stages[type][index]);
        } else {
            icon = Sprite::createWithSpriteFrameName("map_icon.png");
            if (icon) {
                const Size size = icon->getContentSize();
                // Scaled by height to 69 points; the test above avoids dividing by zero. The
                // number label is a child, so it is placed in the picture's unscaled size and
                // shrinks along with it.
                if (size.height > 0) icon->setScale(block / size.height);
                char number[16];
                std::snprintf(number, sizeof number, "%d", index + 1);
                if (Label* label =
                        ActionUtil::labels(number, kFont, 50, Vec2(size.width / 2, size.height / 2 - 8),
                                           Vec2(0.5f, 0.5f), Color3B(255, 255, 255))) {
                    label->setScale(0.6f);
                    icon->addChild(label, 2);
                }
            }
        }
        if (!icon) {
            tv::log("MapScene: no icon for stage %d of type %d", index, type);
            // A skipped icon makes later ones sit earlier in the vector than their place on the
            // page, which is why the stage is found through the tag and not through the vector
            // position.
            continue;
        }
        icon->setAnchorPoint(Vec2(0, 0));
        icon->setPosition(Vec2(kGridLeft + (block + 1) * column, kGridTopRowBottom - (block + 1) * row));
        icon->setTag(j);
        char name[32];
        std::snprintf(name, sizeof name, "%d_%d", type, index);
        icon->setName(name);
        addChild(icon, 3);
        icons.push_back(icon);
        // Has to follow the calls that set the position and the name, because frameThumbnail reads
        // both.
        if (data->getIsBreak(type, index)) frameThumbnail(icon);

        // The current stage pulses between white and dark red-brown, a second each way, until the
        // page is redrawn.
        if (index == data->curStage[tab])
            icon->runAction(RepeatForever::create(
                Sequence::create({TintTo::create(1.0f, 255, 255, 255), TintTo::create(1.0f, 107, 28, 0)})));
    }
}

void MapScene::frameThumbnail(Sprite* icon) {
    // Drawn over the picture's outermost edge as a node of its own: the thumbnail is left as it
    // was made, and the frame goes with it when the page is drawn again.
    const float block = static_cast<float>(getStageBlockSize(tab));
    // The icon is anchored at its lower-left corner, so half a block leads to its centre. The
    // 70-point frame then overlaps the 69-point picture by half a point on each side.
    const Vec2 centre = icon->getPosition() + Vec2(block / 2, block / 2);
    Sprite* frame = ActionUtil::sprite("Image/map_thumb_frame.png", Rect(0, 0, 70, 70), centre, false);
    if (!frame) return;
    frame->setName(std::string("FRAME_") + icon->getName());
    addChild(frame, 4);
    thumbFrames.push_back(frame);
}

// Keeps its own bounds check because the keyboard calls it without looking at the button's
// visibility. At the first page it changes nothing, which onKeyPressed notices by comparing the
// page.
void MapScene::prevPage() {
    if (page <= 0) return;
    --page;
    data->showStagePage(tab, page);
    drawNevigator();
    drawStageList(tab, page);
}

void MapScene::nextPage() {
    if (page >= lastPage(tab)) return;
    ++page;
    data->showStagePage(tab, page);
    drawNevigator();
    drawStageList(tab, page);
}

void MapScene::gotoGame(int index) {
    // createScene takes no stage, so the choice is handed over through GameData and has to be
    // recorded before the play screen is built. If that screen can't be made, this one stays up.
    data->openStage(tab, index, page);
    Scene* game = GameScene::createScene();
    if (!game) {
        tv::log("MapScene: the play screen could not be made");
        return;
    }
    Director::getInstance()->replaceScene(TransitionSlideInR::create(0.3f, game));
}

// Stays on this screen and rebuilds the page, which removes the very icon that was touched.
// Callers must not use that icon, or go on looping over the icons, afterwards.
void MapScene::gotoBreakGame(int index) {
    data->clearOpenStage(tab, index, page);
    drawStageList(tab, page);
}

void MapScene::gotoEditor() {
    tv::log("gotoEditor!!");
    if (Scene* editor = MapEditor::createScene()) Director::getInstance()->replaceScene(editor);
}

void MapScene::touchEventRegist() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();

    touchListener = EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesBegan(touches, event);
    };
    touchListener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesEnded(touches, event);
    };
    // Touches stay off until startTouch, which init calls once everything is drawn.
    touchListener->setEnabled(false);
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);

    keyListener = EventListenerKeyboard::create();
    keyListener->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    keyListener->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    dispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
}

void MapScene::startTouch() {
    if (touchListener) touchListener->setEnabled(true);
}

int MapScene::getStageCount(int type) {
    (void)type;
    // Two more than the number of icon columns; drawStageList subtracts them again and gets 8.
    return 10;
}

int MapScene::getStageBlockSize(int type) {
    (void)type;
    return 69;
}

Sprite* MapScene::getStageSprite2(puzzle::StageData stage) {
    StageThumbnail* thumb = StageThumbnail::create(stage);
    if (!thumb) {
        tv::log("MapScene: no thumbnail for stage %d (width %d)", stage.id, stage.width);
        return nullptr;
    }
    // Brings any picture side down or up to one block: a side of 180 gives a scale of about 0.383.
    // The block size is taken for the shown tab and is the same for every type.
    thumb->setScale(static_cast<float>(getStageBlockSize(tab)) / static_cast<float>(thumb->getPictureSide()));
    return thumb;
}

// Only the first touch of a batch counts. Tabs are tried first, then the page buttons, then the
// icons, and the first hit ends the search. A screen touch at (100, 1150) becomes (100, 1030) in
// the layer and picks tab 0.
void MapScene::onTouchesBegan(const std::vector<Touch*>& touches, Event*) {
    if (touches.empty()) return;
    const Vec2 p = convertToNodeSpace(touches.front()->getLocation());
    tv::log("[MapScene1] began (%.02f, %.02f)", p.x, p.y);

    for (int i = 0; i < kTabs; ++i) {
        if (!kTabRects[i].containsPoint(p)) continue;
        selectTab(i);
        return;
    }

    if (prevSp && prevSp->isVisible() && prevSp->getBoundingBox().containsPoint(p)) {
        data->soundFX(2);
        prevPage();
        return;
    }
    if (nextSp && nextSp->isVisible() && nextSp->getBoundingBox().containsPoint(p)) {
        data->soundFX(2);
        nextPage();
        return;
    }

    for (Sprite* icon : icons) {
        if (!icon->getBoundingBox().containsPoint(p)) continue;
        openIcon(icon);
        // Leaving at once is required, not just quicker: openIcon may redraw the page, which
        // clears the vector this loop is walking.
        return;
    }
}

void MapScene::selectTab(int i) {
    // Picking the tab already shown is ignored, so it does not throw the player back to the first
    // page.
    if (i < 0 || i >= kTabs || i == tab) return;
    data->soundFX(2);
    tab = i;
    page = 0;
    drawTab();
}

void MapScene::openIcon(Sprite* icon) {
    // The tag is the place on the page, so tag 5 on page 2 is stage index 165.
    const int index = page * kPageSize + icon->getTag();
    data->pointAtStage(tab, index);
    data->soundFX(2);
    const bool cleared = data->getIsBreak(tab, index);
    const bool open = data->openFlag[tab][index] != 0;
    // A cleared stage that is flagged open does nothing beyond the sound and the pointing above.
    // An uncleared open one goes to gotoBreakGame, and one that is not open starts the game,
    // cleared or not.
    if (cleared && open) return;
    if (!cleared && open)
        gotoBreakGame(index);
    else
        gotoGame(index);
}

void MapScene::showHighlight(int place) {
    // Tested before the clamp, whose upper bound would be -1 on an empty page. The remembered
    // place is kept while the highlight is hidden.
    if (icons.empty()) {
        if (highlightNode) highlightNode->setVisible(false);
        return;
    }
    // Going from place 70 of a full page to a page of five icons lands on place 4.
    highlighted = std::clamp(place, 0, static_cast<int>(icons.size()) - 1);
    const Rect box = icons[static_cast<size_t>(highlighted)]->getBoundingBox();
    if (!highlightNode) {
        highlightNode = DrawNode::create(5);
        if (!highlightNode) return;
        addChild(highlightNode, 6, "stageHighlight");
    }
    // Drawn from its own corner and sized to its frame, so it is where its box says.
    const Size frame(box.size.width + 6, box.size.height + 6);
    // The one node is reused for every position, so the old outline has to be wiped first. It is
    // 75 points square around a 69-point icon and starts 3 points outside its corner.
    highlightNode->clear();
    highlightNode->drawRect(Vec2(0, 0), Vec2(frame.width, frame.height), Color4F(1, 0.55f, 0.1f, 1));
    highlightNode->setAnchorPoint(Vec2(0, 0));
    highlightNode->setContentSize(frame);
    highlightNode->setPosition(Vec2(box.getMinX() - 3, box.getMinY() - 3));
    highlightNode->setVisible(true);
}

void MapScene::onKeyPressed(KeyCode key, Event*) {
    if (key >= KeyCode::KEY_1 && key <= KeyCode::KEY_4) {
        // Relies on the four key codes being consecutive: key 3 gives tab 2.
        selectTab(static_cast<int>(key) - static_cast<int>(KeyCode::KEY_1));
        if (highlighted >= 0) showHighlight(0);
        return;
    }
    if (key == KeyCode::KEY_PAGE_UP || key == KeyCode::KEY_PAGE_DOWN) {
        const int before = page;
        if (key == KeyCode::KEY_PAGE_UP)
            prevPage();
        else
            nextPage();
        // The page turners are silent and do nothing at either end, so the sound plays only when
        // the page really changed.
        if (page != before) data->soundFX(2);
        if (highlighted >= 0) showHighlight(highlighted);
        return;
    }
    if (key == KeyCode::KEY_ENTER) {
        // The upper bound matters because a page turned by touch does not move the highlight, and
        // the new page may hold fewer icons.
        if (highlighted >= 0 && highlighted < static_cast<int>(icons.size()))
            openIcon(icons[static_cast<size_t>(highlighted)]);
        return;
    }
    // The icons stand in rows of as many as share the first one's height.
    int columns = 0;
    // Comparing floats for equality works here because icons of one row get their height from the
    // same calculation. A page of five icons counts 5 columns, a full one 8.
    for (Sprite* icon : icons)
        if (icon->getPositionY() == icons.front()->getPositionY()) ++columns;
    int step = 0;
    if (key == KeyCode::KEY_LEFT_ARROW) step = -1;
    if (key == KeyCode::KEY_RIGHT_ARROW) step = 1;
    if (key == KeyCode::KEY_UP_ARROW) step = -columns;
    if (key == KeyCode::KEY_DOWN_ARROW) step = columns;
    // Other keys stop here, and so do up and down on an empty page, where the column count is 0.
    if (step == 0) return;
    // The first arrow only shows where the highlight starts.
    if (highlighted < 0) {
        showHighlight(0);
        return;
    }
    const int next = highlighted + step;
    // Moves past either end are dropped, not wrapped: up from place 3 would be -5. Right from
    // place 7 goes to 8, the start of the next row.
    if (next < 0 || next >= static_cast<int>(icons.size())) return;
    showHighlight(next);
}

void MapScene::onTouchesEnded(const std::vector<Touch*>&, Event*) {}

void MapScene::onKeyReleased(KeyCode key, Event*) {
    if (key == KeyCode::KEY_BACK) {
        // Undoes the showAdmob call made in init before the title takes over.
        data->hideAdmob();
        if (Scene* title = IntroScene::createScene())
            Director::getInstance()->replaceScene(TransitionSlideInL::create(0.3f, title));
        return;
    }
    // Desktop builds only have this key: the stage editor's way in.
    if (key == KeyCode::KEY_F12) gotoEditor();
}
