// sfxsynth: writes one of the game's sound effects as an Ogg Vorbis file.
//
//   sfxsynth NAME OUT.ogg      (NAME: open_ok, open_error, touch, change)
//   sfxsynth --list
#include <cstdio>
#include <string>

#include "Synth.h"

int main(int argc, char** argv) {
    const auto& names = assets::effectNames();
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const std::string& n : names) std::printf("%s\n", n.c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: sfxsynth NAME OUT.ogg | sfxsynth --list\n");
        return 2;
    }
    const std::string name = argv[1];
    std::vector<float> samples;
    if (!assets::renderEffect(name, samples)) {
        std::fprintf(stderr, "sfxsynth: unknown effect '%s'\n", name.c_str());
        return 2;
    }
    // The serial only has to be stable; deriving it from the name keeps streams distinct.
    std::uint32_t serial = 2166136261u;
    for (unsigned char c : name) serial = (serial ^ c) * 16777619u;
    std::string error;
    if (!assets::encodeOggVorbis(samples, assets::kSynthRate, serial, argv[2], error)) {
        std::fprintf(stderr, "sfxsynth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
