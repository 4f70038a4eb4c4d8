// Sound effects: files decode, are short, start at once and fade out; synthesis repeats exactly.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Synth.h"

namespace {

const std::string kGen = TILVANE_GENERATED_DIR;

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;  // first channel
};

// Reads the whole clip as floats and keeps the first channel. It returns false when the file does
// not open or a read reports an error; samples read before the error stay in out.
bool decode(const std::string& path, Decoded& out) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return false;
    const vorbis_info* info = ov_info(&vf, -1);
    out.channels = info->channels;
    out.rate = info->rate;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Returns the number of samples per channel, 0 at the end and a negative value on an
        // error. The buffer belongs to the decoder, so the samples are copied out before the next
        // call.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            return false;
        }
        if (n == 0) break;
        out.samples.insert(out.samples.end(), pcm[0], pcm[0] + n);
    }
    ov_clear(&vf);
    return true;
}

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The braces pick the vector's range constructor, as the iterators do not convert to char.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Sounds, EachEffectIsAShortCleanOggVorbisClip) {
    struct Effect {
        const char* name;
        double minSeconds, maxSeconds;
    };
    // touch plays on every cell a drag crosses, so it must be over well before the next one.
    const std::vector<Effect> effects = {
        {"touch", 0.03, 0.06}, {"change", 0.09, 0.16}, {"open_ok", 0.2, 0.6}, {"open_error", 0.2, 0.6}};
    for (const Effect& e : effects) {
        Decoded d;
        ASSERT_TRUE(decode(kGen + "/sound/" + e.name + ".ogg", d)) << e.name << " does not decode";
        EXPECT_EQ(d.channels, 1) << e.name;
        EXPECT_EQ(d.rate, 44100) << e.name;
        // One channel's sample count over the rate gives the length: at 44100 Hz the 0.03 to 0.06
        // s of touch are 1323 to 2646 samples.
        const double seconds = static_cast<double>(d.samples.size()) / d.rate;
        EXPECT_GE(seconds, e.minSeconds) << e.name;
        EXPECT_LE(seconds, e.maxSeconds) << e.name;

        float peak = 0;
        // The absolute value counts, so a loud negative swing is caught as well as a positive one.
        for (float v : d.samples) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.2f) << e.name << " is too quiet";
        EXPECT_LT(peak, 0.98f) << e.name << " clips";

        // Audible within 5 ms of the touch that plays it.
        const std::size_t early = static_cast<std::size_t>(0.005 * d.rate);
        const auto firstLoud =
            std::find_if(d.samples.begin(), d.samples.end(), [](float v) { return std::fabs(v) > 0.05f; });
        EXPECT_LT(static_cast<std::size_t>(firstLoud - d.samples.begin()), early) << e.name << " starts late";

        // Ends in silence, so it never clicks when cut.
        const std::size_t tail = static_cast<std::size_t>(0.002 * d.rate);
        double energy = 0;
        for (std::size_t i = d.samples.size() - tail; i < d.samples.size(); ++i)
            energy += d.samples[i] * d.samples[i];
        EXPECT_LT(std::sqrt(energy / tail), 0.02) << e.name << " does not fade out";
    }
}

// Rendering twice in one process shows any state carried from one call to the next, such as a
// noise source that is not restarted. Encoding twice then shows anything that varies in the file
// itself, such as a stream serial number.
TEST(Sounds, SynthesiserWritesTheSameFileEveryTime) {
    const std::string dir = testing::TempDir();
    for (const std::string& name : assets::effectNames()) {
        std::vector<float> a, b;
        ASSERT_TRUE(assets::renderEffect(name, a));
        ASSERT_TRUE(assets::renderEffect(name, b));
        ASSERT_EQ(a, b) << name;
        std::string error;
        const std::string p1 = dir + "/a_" + name + ".ogg", p2 = dir + "/b_" + name + ".ogg";
        ASSERT_TRUE(assets::encodeOggVorbis(a, assets::kSynthRate, 7, p1, error)) << error;
        ASSERT_TRUE(assets::encodeOggVorbis(b, assets::kSynthRate, 7, p2, error)) << error;
        EXPECT_EQ(bytesOf(p1), bytesOf(p2)) << name;
        std::remove(p1.c_str());
        std::remove(p2.c_str());
    }
    std::vector<float> none;
    // An unknown name must be reported, not rendered as silence.
    EXPECT_FALSE(assets::renderEffect("no_such_effect", none));
}
