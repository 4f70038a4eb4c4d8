// The game's sound effects as small synthesis recipes, and their Ogg Vorbis encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

constexpr int kSynthRate = 44100;

// Names of the effects the game plays: "open_ok", "open_error", "touch", "change".
const std::vector<std::string>& effectNames();

// Renders one effect as mono samples in [-1, 1] at kSynthRate. False for an unknown name.
bool renderEffect(const std::string& name, std::vector<float>& samples);

// Encodes mono samples as Ogg Vorbis. The stream serial is fixed by the caller so the same
// samples give the same file on every build.
bool encodeOggVorbis(const std::vector<float>& samples, int rate, std::uint32_t serial,
                     const std::string& path, std::string& error);

}  // namespace assets
