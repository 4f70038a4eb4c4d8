// The social stand-in: records that it was initialised.
#include "engine/services/SocialPlugin.h"

#include "engine/base/Log.h"

namespace tv {
namespace {
std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}
}  // namespace

void SocialPlugin::init() {
    calls().push_back("init");
    log("SocialPlugin: init");
}

const std::vector<std::string>& SocialPlugin::getCalls() {
    return calls();
}

void SocialPlugin::reset() {
    calls().clear();
}

}  // namespace tv
