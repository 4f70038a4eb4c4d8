// The ad listener: starts the ad plug-in, pre-loads both placements and answers the plug-in's events.
#pragma once

#include <string>

#include "engine/services/AdPlugin.h"

class GameData;

class Admob : public tv::AdListener {
public:
    // The first use of GameData at start-up: the game data is loaded here.
    Admob();
    ~Admob() override;

    void onAdReceived(const std::string& name) override;
    void onAdFailed(const std::string& name, const std::string& message) override;
    void onWillPresentScreen(const std::string& name) override;
    void onDidDismissScreen(const std::string& name) override;
    void onWillDismissScreen(const std::string& name) override;
    void onWillLeaveApplication(const std::string& name) override;

private:
    GameData* gameData;
};
