// Stand-in for the analytics plug-in: sessions and screen views, logged and recorded.
#pragma once

#include <string>
#include <vector>

namespace tv {

class AnalyticsPlugin {
public:
    // An empty configuration name means the plug-in's default configuration.
    static void init(const std::string& configName = "");
    static void startSession();
    static void logScreen(const std::string& name);

    // Every call in order: "init", "init <config>", "startSession", "logScreen <name>".
    static const std::vector<std::string>& getCalls();
    static void reset();
};

}  // namespace tv
