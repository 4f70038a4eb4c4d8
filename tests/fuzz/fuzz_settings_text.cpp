// Fuzz target: the two settings text encodings, the saved board ("SAVED_DATA") and the cleared
// flags ("BREAK_INFO_%d"), read back through GameData as a start-up reads them.
#include <cstdint>
#include <string>

#include "FuzzWorld.h"
#include "engine/services/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GameData* g = fuzzworld::gameData();
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte picks where the text goes: the board, or one of the five flag keys.
    int target = size ? data[0] % 6 : 0;
    tv::SettingsStore* s = tv::SettingsStore::getInstance();
    if (target == 0) {
        s->setStringForKey("SAVED_DATA", text);
        g->loadGameData();
        for (auto& row : g->savedBoard)
            for (int v : row)
                if (v < 0 || v > 2) __builtin_trap();
    } else {
        for (int t = 0; t < 5; ++t)
            s->setStringForKey("BREAK_INFO_" + std::to_string(t), t + 1 == target ? text : "1,0");
        g->loadBreakInfo();
        for (auto& type : g->cleared)
            for (uint8_t v : type)
                if (v > 1) __builtin_trap();
    }
    return 0;
}
