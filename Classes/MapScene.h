// The stage-select screen: four size tabs, pages of 80 stages (thumbnails for the cleared ones),
// page buttons, and the way into a stage, back to the title, or into the editor.
#pragma once

#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/scene/Scene.h"
#include "puzzle/StageData.h"

namespace tv {
class DrawNode;
class EventListenerKeyboard;
class EventListenerTouchAllAtOnce;
class Label;
class Sprite;
}  // namespace tv

class GameData;

class MapScene : public tv::LayerColor {
public:
    ~MapScene() override;
    bool init() override;

    static tv::Scene* createScene();
    static MapScene* create();

    void initVar();
    void drawBackground();
    void drawTab();
    void drawStageList(int type, int page);
    void drawNevigator();
    void prevPage();
    void nextPage();
    void gotoGame(int index);
    void gotoBreakGame(int index);
    void gotoEditor();
    void touchEventRegist();
    void startTouch();
    int getStageCount(int type);
    int getStageBlockSize(int type);
    // The last page of a tab (0 for a tab without stages).
    int lastPage(int type) const;
    // The thumbnail of a cleared stage: its solution black on white, a picture of 18 points a
    // cell scaled to the icon size (a StageThumbnail). Not attached to anything.
    tv::Sprite* getStageSprite2(puzzle::StageData stage);
    // Puts a frame over a cleared stage's thumbnail so that neighbouring pictures stand apart.
    void frameThumbnail(tv::Sprite* icon);

    void onTouchesBegan(const std::vector<tv::Touch*>& touches, tv::Event* event);
    void onTouchesEnded(const std::vector<tv::Touch*>& touches, tv::Event* event);
    void onKeyReleased(tv::KeyCode key, tv::Event* event);
    // Desktop keys: the arrows move a highlight over the icons, Enter opens the stage under it,
    // Page Up / Page Down turn pages, 1 to 4 pick the tab.
    void onKeyPressed(tv::KeyCode key, tv::Event* event);
    // What a touch on a tab or an icon does.
    void selectTab(int index);
    void openIcon(tv::Sprite* icon);
    // The icon under the keyboard's highlight (its place on the page), -1 before the first key.
    int highlighted = -1;

    tv::Size visibleSize;
    GameData* data = nullptr;
    std::vector<tv::Sprite*> icons;
    std::vector<tv::Sprite*> thumbFrames;  // one over each thumbnail of the page (children)
    int tab = 0;
    int page = 0;
    tv::Sprite* tabSp[4] = {};
    tv::Sprite* prevSp = nullptr;
    tv::Sprite* nextSp = nullptr;
    tv::Label* pageLabel = nullptr;
    tv::Label* titleLabel = nullptr;
    tv::EventListenerTouchAllAtOnce* touchListener = nullptr;
    tv::EventListenerKeyboard* keyListener = nullptr;
    tv::DrawNode* highlightNode = nullptr;

private:
    // Puts the highlight on icon `place` of the page (clamped); hidden when the page has none.
    void showHighlight(int place);
};
