// Wires the engine's services for a desktop run: file search paths, the data directory, audio,
// and the desktop versions of the phone's Java-side methods.
#include "DesktopServices.h"

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/SettingsStore.h"
#include "engine/services/UrlOpener.h"

namespace desktop {
namespace {

// The phone's main activity opens the comment page in the browser; here the desktop's opener
// does, with the address the game configured.
void gotoUrl() {
    std::string url = tv::SettingsStore::getInstance()->getStringForKey("COMMENT_URL");
    if (url.empty())
        if (const char* env = std::getenv("TILVANE_COMMENT_URL")) url = env;
    if (url.empty()) {
        tv::log("gotoUrl: no comment page configured");
        return;
    }
    tv::UrlOpener::open(url);
}

}  // namespace

bool startServices(const std::vector<std::string>& resourceRoots, const std::string& dataDir, bool headless) {
    tv::FileUtils* files = tv::FileUtils::getInstance();
    files->setSearchPaths(resourceRoots);
    if (!dataDir.empty()) {
        if (!files->createDirectory(dataDir)) {
            tv::log("desktop: cannot create the data directory %s", dataDir.c_str());
            return false;
        }
        files->setWritablePath(dataDir);
    }
    tv::log("desktop: data directory %s", files->getWritablePath().c_str());
    if (headless) tv::AudioEngine::getInstance()->setSilent(true);
    tv::JavaBridge::registerStaticMethod("org/tilvane/game/AppActivity", "gotoUrl", "()V", gotoUrl);
    return true;
}

void stopServices() {
    // The game's shutdown has saved what it keeps; what is left is dropped, not written.
    tv::HttpClient::destroyInstance();
    tv::AudioEngine::destroyInstance();
    tv::SettingsStore::destroyInstance();
    tv::JavaBridge::clear();
    tv::FileUtils::destroyInstance();
}

}  // namespace desktop
