// Shortest number texts and number parsing, with the standard library's conversions and (in the
// fallback build of this file) with the printf / strtod round trip the browser build uses.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/base/NumberText.h"

namespace {

// Checks number texts in both directions: a table fixes the exact spellings, random numbers must
// survive being written and read back, and a last table fixes which texts parse. The random test
// prints its seed and takes it from TILVANE_SEED when set, so a failure can be replayed. The
// fallback build also compares the random texts with std::to_chars.
TEST(NumberText, ShortestTexts) {
    struct Case {
        double value;
        bool asFloat;
        const char* text;
    } cases[] = {
        {0.64, true, "0.64"},
        {0.64, false, "0.64"},
        {0.1, false, "0.1"},
        {1.0 / 3.0, true, "0.33333334"},
        {1.0 / 3.0, false, "0.3333333333333333"},
        {-2.25, false, "-2.25"},
        {720, true, "720"},
        {1280, false, "1280"},
        {0, false, "0"},
        {1e-07, false, "1e-07"},
        {123.456, true, "123.456"},
    };
    for (const Case& c : cases) {
        // The leading x shows that the text is appended and earlier content kept.
        std::string out = "x";
        if (c.asFloat)
            tv::appendShortest(out, static_cast<float>(c.value));
        else
            tv::appendShortest(out, c.value);
        EXPECT_EQ(out, std::string("x") + c.text) << c.value << (c.asFloat ? " as float" : " as double");
    }
}

TEST(NumberText, EveryTextReadsBackAsTheSameNumber) {
    unsigned seed = std::random_device{}();
    if (const char* s = std::getenv("TILVANE_SEED"))
        seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("NumberText seed %u (replay with TILVANE_SEED=%u)\n", seed, seed);
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 20000; ++i) {
        // Even rounds use these bits directly as a double. Odd rounds make a whole number from
        // -2000000 to 1999999 and halve it 0 to 63 times, the count coming from the top six bits:
        // a remainder of 2000003 with a count of 1 gives 1.5.
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Every other number from the sizes a screen uses, where the fixed spelling wins.
        if (i % 2)
            d = std::ldexp(static_cast<double>(bits % 4000000) - 2000000.0, -static_cast<int>(bits >> 58));
        // Raw bits can spell infinity or NaN, which this test leaves out; the float half of the
        // round is skipped too.
        if (!std::isfinite(d)) continue;
        std::string text;
        tv::appendShortest(text, d);
        double back = 0;
        ASSERT_TRUE(tv::parseDouble(text, back)) << text;
        ASSERT_EQ(back, d) << text << " seed " << seed;
#if defined(TILVANE_NUMBER_TEXT_FALLBACK)
        // The fallback spells every number as the standard library does.
        char lib[64];
        ASSERT_EQ(text, std::string(lib, std::to_chars(lib, lib + sizeof lib, d).ptr)) << " seed " << seed;
#endif

        const auto fbits = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (i % 2) f = static_cast<float>(d);
        // Matters in even rounds only, as odd ones stay within 2000000 in size.
        if (!std::isfinite(f)) continue;
        text.clear();
        tv::appendShortest(text, f);
        // Read directly as a float, since going through a double would round twice.
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), f) << text << " seed " << seed;
#if defined(TILVANE_NUMBER_TEXT_FALLBACK)
        ASSERT_EQ(text, std::string(lib, std::to_chars(lib, lib + sizeof lib, f).ptr)) << " seed " << seed;
#endif
    }
}

TEST(NumberText, ParsesWholeTextOrRefuses) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5},  {"12.5e-1", true, 1.25}, {"-3", true, -3},   {"1E2", true, 100},
        {"1e400", false, 0}, {"-1e400", false, 0},    {"0.5x", false, 0},
    };
    // 1e400 exceeds the largest double, about 1.8e308, and is refused instead of becoming
    // infinity. The value column means nothing in refused rows.
    for (const Case& c : cases) {
        // No row expects -99, so a write to the number shows.
        double v = -99;
        EXPECT_EQ(tv::parseDouble(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, -99) << c.text << ": a refused text leaves the number alone";
        }
    }
}

}  // namespace
