// Wires the engine's services for a desktop run: file search paths, the data directory, audio,
// and the desktop versions of the phone's Java-side methods.
#include "DesktopServices.h"

#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"

namespace desktop {

bool startServices(const std::vector<std::string>& resourceRoots, const std::string& dataDir, bool headless) {
    (void)headless;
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
    return true;
}

void stopServices() {}

}  // namespace desktop
