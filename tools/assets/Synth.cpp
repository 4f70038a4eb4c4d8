// Oscillators and envelopes for the sound effects, and a libvorbisenc writer.
#include "Synth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace assets {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::size_t samplesFor(double seconds) {
    return static_cast<std::size_t>(seconds * kSynthRate + 0.5);
}

// Attack then exponential decay: soft start without a click, natural tail.
double pluck(double t, double attack, double decay) {
    if (t < 0) return 0;
    const double rise = 1.0 - std::exp(-t / attack);
    return rise * std::exp(-t / decay);
}

// A short linear fade over the last samples so every effect ends exactly at zero.
void fadeTail(std::vector<float>& s, double seconds) {
    const std::size_t n = std::min(s.size(), samplesFor(seconds));
    for (std::size_t i = 0; i < n; ++i) {
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
    }
}

void normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    for (float& v : s) v *= peak / m;
}

// A bell-like note: the fundamental rings, the upper partials fade quickly.
void addBell(std::vector<float>& s, double start, double freq, double decay, double gain) {
    const std::size_t first = samplesFor(start);
    for (std::size_t i = first; i < s.size(); ++i) {
        const double t = static_cast<double>(i - first) / kSynthRate;
        const double p = kTwoPi * freq * t;
        const double v = std::sin(p) + 0.35 * std::sin(2 * p) * std::exp(-t / 0.06) +
                         0.12 * std::sin(3.01 * p) * std::exp(-t / 0.03);
        s[i] += static_cast<float>(gain * v * pluck(t, 0.002, decay));
    }
}

// A rounded square tone (odd partials falling off fast): a muted, wooden "bonk".
void addBonk(std::vector<float>& s, double start, double freq, double length, double gain) {
    const std::size_t first = samplesFor(start);
    const std::size_t last = std::min(s.size(), first + samplesFor(length));
    for (std::size_t i = first; i < last; ++i) {
        const double t = static_cast<double>(i - first) / kSynthRate;
        const double p = kTwoPi * freq * t;
        const double v = std::sin(p) + std::sin(3 * p) / 5.2 + std::sin(5 * p) / 11.2;
        const double release = std::min(1.0, (length - t) / 0.02);
        s[i] += static_cast<float>(gain * v * pluck(t, 0.004, 0.075) * release);
    }
}

std::vector<float> touchSound() {
    // Played on every cell the finger crosses: it must be tiny and soft, a dry wooden tick.
    std::vector<float> s(samplesFor(0.048));
    double phase = 0;
    std::uint32_t seed = 0x1234567u;
    double lp = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        const double f = 1250.0 * (1.0 + 0.25 * std::exp(-t / 0.004));
        phase += kTwoPi * f / kSynthRate;
        const double tone = (std::sin(phase) + 0.2 * std::sin(2 * phase)) * pluck(t, 0.0008, 0.009);
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        lp += 0.35 * (noise - lp);
        const double click = lp * std::exp(-t / 0.0015);
        s[i] = static_cast<float>(tone + 0.5 * click);
    }
    fadeTail(s, 0.006);
    normalise(s, 0.38f);
    return s;
}

std::vector<float> changeSound() {
    // A quick upward blip: something switched.
    std::vector<float> s(samplesFor(0.13));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        const double k = std::min(1.0, t / 0.07);
        const double f = 520.0 * std::pow(860.0 / 520.0, k);
        phase += kTwoPi * f / kSynthRate;
        const double v =
            std::sin(phase) + std::sin(3 * phase) / 15.0 + 0.18 * std::sin(2 * phase) * std::exp(-t / 0.02);
        s[i] = static_cast<float>(v * pluck(t, 0.003, 0.04));
    }
    fadeTail(s, 0.015);
    normalise(s, 0.5f);
    return s;
}

std::vector<float> okSound() {
    // Rising fifth, C6 then G6, with a soft octave on top: bright and friendly.
    std::vector<float> s(samplesFor(0.42));
    addBell(s, 0.0, 1046.5, 0.10, 1.0);
    addBell(s, 0.085, 1568.0, 0.12, 0.9);
    addBell(s, 0.085, 2093.0, 0.07, 0.2);
    fadeTail(s, 0.03);
    normalise(s, 0.6f);
    return s;
}

std::vector<float> errorSound() {
    // Two falling low notes, E-flat to B-flat: "not that", without a harsh buzz.
    std::vector<float> s(samplesFor(0.32));
    addBonk(s, 0.0, 311.1, 0.14, 1.0);
    addBonk(s, 0.13, 233.1, 0.18, 1.0);
    fadeTail(s, 0.02);
    normalise(s, 0.55f);
    return s;
}

}  // namespace

const std::vector<std::string>& effectNames() {
    static const std::vector<std::string> names = {"open_ok", "open_error", "touch", "change"};
    return names;
}

bool renderEffect(const std::string& name, std::vector<float>& samples) {
    if (name == "touch") {
        samples = touchSound();
    } else if (name == "change") {
        samples = changeSound();
    } else if (name == "open_ok") {
        samples = okSound();
    } else if (name == "open_error") {
        samples = errorSound();
    } else {
        return false;
    }
    return true;
}

bool encodeOggVorbis(const std::vector<float>& samples, int rate, std::uint32_t serial,
                     const std::string& path, std::string& error) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.5f) != 0) {
        vorbis_info_clear(&vi);
        error = "vorbis encoder refused the stream settings";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "tilvane sfxsynth");

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(serial));

    std::vector<unsigned char> bytes;
    auto put = [&bytes](const ogg_page& og) {
        bytes.insert(bytes.end(), og.header, og.header + og.header_len);
        bytes.insert(bytes.end(), og.body, og.body + og.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) put(og);

    constexpr std::size_t kChunk = 1024;
    std::size_t pos = 0;
    bool done = false;
    while (!done) {
        const std::size_t n = std::min(kChunk, samples.size() - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);  // end of stream
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(samples.begin() + static_cast<std::ptrdiff_t>(pos),
                      samples.begin() + static_cast<std::ptrdiff_t>(pos + n), buffer[0]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    put(og);
                    if (ogg_page_eos(&og) != 0) done = true;
                }
            }
        }
    }

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace assets
