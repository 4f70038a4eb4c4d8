// Helper of the settings crash test: loads the store, then sets and flushes forever, reporting
// "loaded" and then each completed flush on stdout, until the test kills it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SettingsStore.h"
#include "settings_crash_state.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    tv::Log::setQuiet(true);
    tv::FileUtils::getInstance()->setWritablePath(argv[1]);
    tv::SettingsStore* store = tv::SettingsStore::getInstance();
    if (write(1, "loaded\n", 7) != 7) return 4;
    for (int n = store->getIntegerForKey("counter", 0) + 1;; ++n) {
        svctest::writeState(*store, n);
        if (!store->flush()) return 3;
        char line[32];
        int len = snprintf(line, sizeof line, "%d\n", n);
        if (write(1, line, static_cast<size_t>(len)) != len) return 4;
    }
}
