// The ad listener: keeps the banner and the full-screen ad loaded around each showing of the latter.
#include "Admob.h"

#include "GameData.h"
#include "engine/base/Log.h"

namespace {
constexpr const char* kBanner = "home";
constexpr const char* kFullScreen = "gameover";
}  // namespace

Admob::Admob() : gameData(GameData::sharedData()) {
    // Which ad format each name stands for is this game's configuration of the plug-in.
    tv::AdPlugin::configurePlacement(kBanner, tv::AdPlugin::Format::Banner);
    tv::AdPlugin::configurePlacement(kFullScreen, tv::AdPlugin::Format::FullScreen);
    tv::AdPlugin::init();
    tv::AdPlugin::cache(kBanner);
    tv::AdPlugin::cache(kFullScreen);
    tv::AdPlugin::setListener(this);
}

Admob::~Admob() {
    tv::AdPlugin::removeListener();
}

void Admob::onAdReceived(const std::string& name) {
    tv::log("admob adViewDidReceiveAd %s: ", name.c_str());
}

void Admob::onAdFailed(const std::string& name, const std::string& message) {
    (void)name;
    tv::log("admob adViewDidFailToReceiveAdWithError %s: ", message.c_str());
}

// The full-screen ad is used up by this showing: ask for the next one while it is on screen.
void Admob::onWillPresentScreen(const std::string& name) {
    tv::log("admob adViewWillPresentScreen %s: ", name.c_str());
    if (name == kFullScreen) {
        tv::AdPlugin::cache(kBanner);
        tv::AdPlugin::cache(kFullScreen);
    }
}

void Admob::onDidDismissScreen(const std::string& name) {
    tv::log("admob adViewDidDismissScreen %s: ", name.c_str());
}

// The banner comes back as the full-screen ad goes, whatever the screen underneath had done with it.
void Admob::onWillDismissScreen(const std::string& name) {
    if (name == kFullScreen) {
        tv::AdPlugin::cache(kFullScreen);
        tv::AdPlugin::show(kBanner);
    }
    tv::log("admob adViewWillDismissScreen %s: ", name.c_str());
}

void Admob::onWillLeaveApplication(const std::string& name) {
    tv::log("admob adViewWillLeaveApplication %s: ", name.c_str());
}
