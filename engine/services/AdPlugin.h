// Stand-in for the ad network plug-in: named placements, a listener, and events on later frames.
#pragma once

#include <string>
#include <vector>

namespace tv {

// What the ad plug-in reports. Every event names its placement.
class AdListener {
public:
    virtual ~AdListener() = default;
    virtual void onAdReceived(const std::string& name) = 0;
    virtual void onAdFailed(const std::string& name, const std::string& message) = 0;
    virtual void onWillPresentScreen(const std::string& name) = 0;
    virtual void onDidDismissScreen(const std::string& name) = 0;
    virtual void onWillDismissScreen(const std::string& name) = 0;
    virtual void onWillLeaveApplication(const std::string& name) = 0;
    virtual void onReward(const std::string& name, const std::string& rewardName, double amount) {
        (void)name;
        (void)rewardName;
        (void)amount;
    }
};

// Desktop builds show no ads; this plays the network's part closely enough that the game's
// listener logic runs for real. Events are raised from the director's scheduler in a frame
// after the one that made the call (a call made between frames, from input handling, belongs
// to the frame just drawn), never inside the call itself:
//  - cache(p): onAdReceived(p) in that later frame (onAdFailed for an unknown placement or before init);
//  - show(banner): nothing when it was loaded, else onAdReceived later; hide: nothing;
//  - show(full-screen) when loaded: onWillPresentScreen, then after
//    kFullScreenSeconds of frame time onWillDismissScreen and onDidDismissScreen; showing
//    uses the loaded ad up, so the next show needs another cache. Not loaded: onAdFailed.
// Events go to the listener registered when they are raised. All calls are logged and
// recorded; everything runs on the frame-loop thread.
class AdPlugin {
public:
    enum class Format { Banner, FullScreen };
    static constexpr float kFullScreenSeconds = 1.0f;

    // The plug-in's configuration: which format each placement name stands for. Kept by reset().
    static void configurePlacement(const std::string& name, Format format);

    static void init();
    static void setListener(AdListener* listener);
    static void removeListener();
    static void cache(const std::string& name);
    static void show(const std::string& name);
    static void hide(const std::string& name);

    // Whether the placement is on screen now (a banner between show and hide, a full-screen ad
    // until it is dismissed).
    static bool isShowing(const std::string& name);

    // Every call in order: "init", "setListener", "removeListener", "cache home", "show home"...
    static const std::vector<std::string>& getCalls();
    static void clearCalls();
    // Back to the state before init: no listener, nothing loaded, no pending events, no record.
    static void reset();
};

}  // namespace tv
