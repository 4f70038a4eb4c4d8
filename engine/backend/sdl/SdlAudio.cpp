// SDL_mixer behind the audio engine: device set-up, chunk cache, panning and volume per channel.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include "engine/backend/AudioDevice.h"
#include "engine/base/Log.h"

namespace tv {

// Plays effects on SDL_mixer channels from chunks that are decoded on first use and cached by path
// until the device is destroyed. open starts SDL audio, then the mixer and its output, and the
// destructor undoes this in reverse after freeing the chunks. preload and play both go through
// load, so a preloaded effect plays without touching the file again.
struct AudioDevice::Chunk {
    Mix_Chunk* chunk = nullptr;
};

std::unique_ptr<AudioDevice> AudioDevice::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("SdlAudio: no audio (%s); effects stay silent", SDL_GetError());
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("SdlAudio: cannot open an audio device (%s); effects stay silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(16);
    return std::unique_ptr<AudioDevice>(new AudioDevice());
}

AudioDevice::~AudioDevice() {
    // Channels stop before their chunks are freed, since a playing channel still reads its chunk.
    Mix_HaltChannel(-1);
    for (auto& [path, c] : _chunks) {
        if (c->chunk) Mix_FreeChunk(c->chunk);
        delete c;
    }
    _chunks.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioDevice::Chunk* AudioDevice::load(const std::string& fullPath) {
    auto it = _chunks.find(fullPath);
    if (it != _chunks.end()) return it->second;
    auto* c = new Chunk();
    c->chunk = Mix_LoadWAV(fullPath.c_str());
    if (!c->chunk) log("SdlAudio: cannot decode %s: %s", fullPath.c_str(), Mix_GetError());
    // A file that failed stays in the cache as failed, so a bad effect costs one log line.
    _chunks[fullPath] = c;
    return c;
}

bool AudioDevice::preload(const std::string& fullPath) {
    return load(fullPath)->chunk != nullptr;
}

int AudioDevice::play(const std::string& fullPath, bool loop, float pan, float gain) {
    Chunk* c = load(fullPath);
    if (!c->chunk) return -1;
    // Channel -1 asks for the first free one of the 16; a loop count of -1 repeats without end and
    // 0 plays once.
    int channel = Mix_PlayChannel(-1, c->chunk, loop ? -1 : 0);
    if (channel < 0) {
        log("SdlAudio: no free channel for %s: %s", fullPath.c_str(), Mix_GetError());
        return -1;
    }
    Mix_Volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    float p = std::clamp(pan, -1.0f, 1.0f);
    // The centre leaves both sides at full level and a pan only lowers the far side: 0.5 gives
    // left 127 and right 382.5, clamped to 255.
    auto left = static_cast<Uint8>(std::clamp((1.0f - p) * 255.0f, 0.0f, 255.0f));
    auto right = static_cast<Uint8>(std::clamp((1.0f + p) * 255.0f, 0.0f, 255.0f));
    Mix_SetPanning(channel, left, right);
    return channel;
}

void AudioDevice::stopAll() {
    Mix_HaltChannel(-1);
}

}  // namespace tv
