// Fuzz target: particle-designer property lists, parsed as the particle system reads them.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/ParticleSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tv::ParticleConfig config;
    std::string error;
    tv::ParticleSystem::parseConfig(text, config, &error);
    return 0;
}
