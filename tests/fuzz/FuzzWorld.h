// Set-up shared by the game-side fuzz targets: a throw-away data directory and one GameData.
#pragma once

#include <cstdlib>
#include <string>

#include "GameData.h"
#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"

namespace fuzzworld {

inline GameData* gameData() {
    static GameData* g = [] {
        tv::Log::setQuiet(true);
        char dir[] = "/tmp/tilvane-fuzz-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        tv::FileUtils::getInstance()->setWritablePath(dir);
        return GameData::sharedData();
    }();
    return g;
}

}  // namespace fuzzworld
