// Sound effects in the browser: Ogg Vorbis decoded by stb_vorbis into OpenAL buffers, played on a
// small pool of sources (Emscripten's OpenAL is Web Audio underneath).
#include <AL/al.h>
#include <AL/alc.h>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/backend/AudioDevice.h"
#include "engine/base/Log.h"

namespace tv {
namespace {
// As many effects at once as the desktop's mixer channels.
constexpr int kSources = 16;
// The game's effects are short: a file larger than this is not one of them.
constexpr size_t kMaxSoundFileBytes = size_t{8} << 20;

// The OpenAL objects behind the open AudioDevice. Null handles and zero names stand for "not
// open", the state a failed open() and the destructor both put back.
struct Output {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint sources[kSources] = {};
};
// Shared by all the AudioDevice methods here. open() overwrites it and the destructor clears it,
// so it serves one AudioDevice at a time.
Output gOut;

// Appends to `out`, which the caller passes in empty. An empty file counts as a failure, just as
// an oversized one does.
bool readWhole(const std::string& path, std::vector<unsigned char>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char chunk[65536];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before the append, so `out` never grows past the limit; a file of exactly 8388608
        // bytes still passes. The limit also keeps the size within the int that the decoder takes.
        if (out.size() + n > kMaxSoundFileBytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    std::fclose(f);
    return ok && !out.empty();
}
}  // namespace

// Buffer 0 marks a file that could not be loaded; preload() and play() test for it.
struct AudioDevice::Chunk {
    ALuint buffer = 0;
};

// Acquires device, context and sources in that order. Each failure releases what was acquired
// before it, in reverse, and returns null.
std::unique_ptr<AudioDevice> AudioDevice::open() {
    gOut.device = alcOpenDevice(nullptr);
    if (!gOut.device) {
        log("WebAudio: no audio device; effects stay silent");
        return nullptr;
    }
    gOut.context = alcCreateContext(gOut.device, nullptr);
    if (!gOut.context || !alcMakeContextCurrent(gOut.context)) {
        log("WebAudio: no audio context; effects stay silent");
        if (gOut.context) alcDestroyContext(gOut.context);
        alcCloseDevice(gOut.device);
        gOut = Output();
        return nullptr;
    }
    alGenSources(kSources, gOut.sources);
    if (alGetError() != AL_NO_ERROR) {
        log("WebAudio: no sound sources; effects stay silent");
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(gOut.context);
        alcCloseDevice(gOut.device);
        gOut = Output();
        return nullptr;
    }
    // Positions are then measured from the listener, so the pan set in play() holds wherever the
    // listener is.
    for (ALuint s : gOut.sources) alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    return std::unique_ptr<AudioDevice>(new AudioDevice());
}

AudioDevice::~AudioDevice() {
    stopAll();
    // OpenAL refuses to delete a buffer still attached to a source, so the sources let go of
    // theirs first.
    for (ALuint s : gOut.sources) alSourcei(s, AL_BUFFER, 0);
    for (auto& [path, c] : _chunks) {
        if (c->buffer) alDeleteBuffers(1, &c->buffer);
        delete c;
    }
    _chunks.clear();
    alDeleteSources(kSources, gOut.sources);
    alcMakeContextCurrent(nullptr);
    if (gOut.context) alcDestroyContext(gOut.context);
    if (gOut.device) alcCloseDevice(gOut.device);
    gOut = Output();
}

// Never returns null: a failure gives a Chunk with buffer 0. The cache owns the Chunk until the
// destructor.
AudioDevice::Chunk* AudioDevice::load(const std::string& fullPath) {
    auto it = _chunks.find(fullPath);
    if (it != _chunks.end()) return it->second;
    auto* c = new Chunk();
    // A file that failed stays in the cache as failed, so a bad effect costs one log line.
    _chunks[fullPath] = c;
    std::vector<unsigned char> bytes;
    if (!readWhole(fullPath, bytes)) {
        log("WebAudio: cannot read %s", fullPath.c_str());
        return c;
    }
    int channels = 0, rate = 0;
    short* samples = nullptr;
    // The result counts samples per channel, and is negative on failure.
    const int frames =
        stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &samples);
    if (frames <= 0 || !samples || (channels != 1 && channels != 2) || rate <= 0) {
        log("WebAudio: cannot decode %s", fullPath.c_str());
        std::free(samples);
        return c;
    }
    alGenBuffers(1, &c->buffer);
    // The size is in bytes: 44100 stereo frames make 44100 * 2 * 2 = 176400. OpenAL copies the
    // samples, so they can be freed straight after.
    alBufferData(
        c->buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples,
        static_cast<ALsizei>(static_cast<size_t>(frames) * static_cast<size_t>(channels) * sizeof(short)),
        rate);
    std::free(samples);
    if (alGetError() != AL_NO_ERROR) {
        log("WebAudio: cannot keep %s", fullPath.c_str());
        alDeleteBuffers(1, &c->buffer);
        c->buffer = 0;
    }
    return c;
}

bool AudioDevice::preload(const std::string& fullPath) {
    return load(fullPath)->buffer != 0;
}

// Returns the index of the source used, 0 to 15, or -1 when nothing plays.
int AudioDevice::play(const std::string& fullPath, bool loop, float pan, float gain) {
    Chunk* c = load(fullPath);
    if (!c->buffer) return -1;
    int channel = -1;
    for (int i = 0; i < kSources && channel < 0; ++i) {
        ALint state = AL_STOPPED;
        alGetSourcei(gOut.sources[i], AL_SOURCE_STATE, &state);
        // The lowest source not playing is taken. A looping effect keeps its source until it is
        // stopped.
        if (state != AL_PLAYING) channel = i;
    }
    if (channel < 0) {
        log("WebAudio: no free channel for %s", fullPath.c_str());
        return -1;
    }
    const ALuint s = gOut.sources[channel];
    // A source keeps its settings from the effect before, so buffer, looping, gain and position
    // are all set anew.
    alSourcei(s, AL_BUFFER, static_cast<ALint>(c->buffer));
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(s, AL_GAIN, std::clamp(gain, 0.0f, 1.0f));
    // Pan as a direction on a half circle in front of the listener, at the listener's distance.
    const float p = std::clamp(pan, -1.0f, 1.0f);
    // Pan 0 gives (0, 0, -1), straight ahead; pan 0.6 gives (0.6, 0, -0.8). The distance is 1
    // either way, so panning does not change the loudness through distance.
    alSource3f(s, AL_POSITION, p, 0.0f, -std::sqrt(1.0f - p * p));
    alSourcePlay(s);
    if (alGetError() != AL_NO_ERROR) {
        log("WebAudio: %s does not play", fullPath.c_str());
        return -1;
    }
    return channel;
}

// Stopped sources keep their buffers, and play() finds them free again.
void AudioDevice::stopAll() {
    for (ALuint s : gOut.sources)
        if (s) alSourceStop(s);
}

}  // namespace tv
