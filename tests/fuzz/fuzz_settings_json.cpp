// Fuzz target: the JSON reader behind settings.json accepts or refuses any text without a fault,
// and what it accepts writes back to text that reads the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tv::Json value;
    std::string error;
    if (!tv::Json::parse(text, value, &error)) return 0;
    std::string once = value.dump(-1);
    tv::Json again;
    if (!tv::Json::parse(once, again, &error)) __builtin_trap();
    if (again.dump(-1) != once) __builtin_trap();
    return 0;
}
