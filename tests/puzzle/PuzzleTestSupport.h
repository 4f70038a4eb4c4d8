// Helpers the puzzle tests share: the random seed that a failing run prints, and fixture files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace puzzletest {

// A fresh seed, or TILVANE_SEED to replay a run; printed either way.
inline unsigned testSeed() {
    const char* env = std::getenv("TILVANE_SEED");
    const unsigned seed =
        env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u (replay with TILVANE_SEED=%u)\n", seed, seed);
    return seed;
}

// A whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace puzzletest
