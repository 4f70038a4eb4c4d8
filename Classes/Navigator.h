// The play screen's popup layer: success, all-clear, settings and the two questions, reporting the choice.
#pragma once

#include "engine/base/Types.h"
#include "engine/scene/Scene.h"

namespace tv {
class Event;
class EventListenerTouchOneByOne;
class Label;
class Sprite;
class Touch;
}  // namespace tv

class GameData;

// What a popup shows; kind 1 is not used.
enum PopupKind {
    POPUP_SUCCESS = 0,
    POPUP_ALL_CLEAR = 2,
    POPUP_SETTING = 3,
    POPUP_RETRY = 4,
    POPUP_LEAVE = 5,
};

// The choice a popup reports to its owner.
enum PopupReturn {
    RETURN_RESUME = 0,
    RETURN_RESTART = 1,
    RETURN_NEXT_STAGE = 2,
    RETURN_LEAVE_STAGE = 3,
    RETURN_TITLE = 4,
    RETURN_STAGE_SELECT = 5,
};

// The two questions of showMessage.
enum PopupMessage {
    MSG_RETRY = 0,
    MSG_LEAVE = 1,
};

// Button areas in screen coordinates (x, y, width, height); they match the buttons drawn into
// the popup pictures.
extern const tv::Rect succNextRect, succMapRect, succExitRect, succCommentRect;
extern const tv::Rect msgOkRect, msgCancelRect;
extern const tv::Rect settingResumeRect, settingMapRect, settingFxRect, settingLeftRightRect;
extern const tv::Rect settingOMarkRect1, settingOMarkRect2, settingOMarkRect3, settingOMarkRect4;
extern const tv::Rect settingXMarkRect1, settingXMarkRect2, settingXMarkRect3, settingXMarkRect4;
// Places on the settings popup, in the popup picture's own coordinates.
extern const tv::Vec2 settingLeftRightPos, settingFxPos, settingOMarkPos, settingXMarkPos;

// A member function of the popup's owner, called once with (the Navigator, a tv::Integer
// holding the return code, retained once for the receiver to release).
using PopupCallback = void (tv::Ref::*)(tv::Node* node, tv::Ref* data);

template <typename T>
PopupCallback popupCallback(void (T::*handler)(tv::Node*, tv::Ref*)) {
    return static_cast<PopupCallback>(handler);
}

class Navigator : public tv::LayerColor {
public:
    ~Navigator() override;
    bool init() override;

    static Navigator* layer();
    static Navigator* create();

    void showSuccess(tv::Ref* target, PopupCallback callback);
    void showAllClear(tv::Ref* target, PopupCallback callback);
    void showSetting(tv::Ref* target, PopupCallback callback);
    void showMessage(tv::Ref* target, PopupCallback callback, int message);
    void showAndTouch(const char* image, int kind);
    void startTouch();
    void returnPopup(int code);
    void returnPopupFinished(tv::Node* node);

    bool onTouchBegan(tv::Touch* touch, tv::Event* event);

    tv::EventListenerTouchOneByOne* touchListener = nullptr;
    tv::Size visibleSize;
    int kind = -1;
    bool pageFinished = false;
    PopupCallback callback = nullptr;
    tv::Ref* target = nullptr;  // not owned
    tv::Sprite* popupImage = nullptr;
    tv::Sprite* fxMarkSp = nullptr;
    tv::Sprite* oMarkSp = nullptr;
    tv::Sprite* xMarkSp = nullptr;
    tv::Sprite* leftRightSp = nullptr;
    GameData* data = nullptr;
    int code = -1;
    // A choice was made: the popup is closing (or its screen leaving) and takes no other.
    bool closing = false;
    tv::Label* worldLabel = nullptr;
    tv::Label* recordLabel = nullptr;
    tv::Sprite* recordPlate = nullptr;   // under the two success lines
    tv::Label* allClearLabel = nullptr;  // what the all-clear popup says happened

    // The all-clear popup's line: every stage of the size done, or only its last one reached.
    const char* allClearLine() const;

private:
    void touchSuccess(const tv::Vec2& p);
    void touchMessage(const tv::Vec2& p, int okCode);
    void touchSetting(const tv::Vec2& p);
    void replaceHandImage();
    void replaceMarkPreview(bool oMarkRow, int style);
    void scheduleAd();
};
