// Analytics calls go to the log and a record; desktop builds send nothing anywhere.
#include "engine/services/AnalyticsPlugin.h"

#include "engine/base/Log.h"

namespace tv {
namespace {
std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}
void record(const std::string& call) {
    calls().push_back(call);
    log("AnalyticsPlugin: %s", call.c_str());
}
}  // namespace

void AnalyticsPlugin::init(const std::string& configName) {
    record(configName.empty() ? std::string("init") : "init " + configName);
}

void AnalyticsPlugin::startSession() {
    record("startSession");
}

void AnalyticsPlugin::logScreen(const std::string& name) {
    record("logScreen " + name);
}

const std::vector<std::string>& AnalyticsPlugin::getCalls() {
    return calls();
}

void AnalyticsPlugin::reset() {
    calls().clear();
}

}  // namespace tv
