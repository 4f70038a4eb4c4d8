// Fuzz target: sprite-sheet property lists, parsed as the frame cache reads them.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/SpriteFrameCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tv::SpriteFrameCache::Sheet sheet;
    std::string error;
    tv::SpriteFrameCache::parseSheet(text, sheet, &error);
    return 0;
}
