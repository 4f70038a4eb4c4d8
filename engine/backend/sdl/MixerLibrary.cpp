// SDL_mixer's entry points as the audio device calls them, forwarding to the library opened when
// the first sound plays instead of before main: its decoders bring a score of libraries (MIDI
// synthesis, FLAC, MP3, Opus) that a silent or headless run never needs.
#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/base/LateLibrary.h"
#include "engine/base/Log.h"

namespace {

struct Library {
    int (*init)(int) = nullptr;
    void (*quit)() = nullptr;
    int (*openAudio)(int, Uint16, int, int) = nullptr;
    void (*closeAudio)() = nullptr;
    int (*allocateChannels)(int) = nullptr;
    Mix_Chunk* (*loadWav)(const char*) = nullptr;
    void (*freeChunk)(Mix_Chunk*) = nullptr;
    int (*playChannel)(int, Mix_Chunk*, int) = nullptr;
    int (*haltChannel)(int) = nullptr;
    int (*volume)(int, int) = nullptr;
    int (*setPanning)(int, Uint8, Uint8) = nullptr;
};

// Opened once; every entry point or none, and without the library the game stays silent.
const Library& library() {
    static const Library lib = [] {
        Library l;
        tv::LateLibrary handle("libSDL2_mixer-2.0.so.0", "SdlAudio: SDL_mixer", "effects stay silent");
        if (!handle.isOpen()) return l;
        const bool all =
            handle.bind("Mix_Init", l.init) && handle.bind("Mix_Quit", l.quit) &&
            handle.bind("Mix_OpenAudio", l.openAudio) && handle.bind("Mix_CloseAudio", l.closeAudio) &&
            handle.bind("Mix_AllocateChannels", l.allocateChannels) &&
            handle.bind("Mix_LoadWAV", l.loadWav) && handle.bind("Mix_FreeChunk", l.freeChunk) &&
            handle.bind("Mix_PlayChannel", l.playChannel) && handle.bind("Mix_HaltChannel", l.haltChannel) &&
            handle.bind("Mix_Volume", l.volume) && handle.bind("Mix_SetPanning", l.setPanning);
        if (!all) {
            handle.reportMissing();
            return Library{};
        }
        return l;
    }();
    return lib;
}

}  // namespace

extern "C" {

int Mix_Init(int flags) {
    return library().init ? library().init(flags) : 0;
}

void Mix_Quit(void) {
    if (library().quit) library().quit();
}

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunkSize) {
    if (!library().openAudio) return SDL_SetError("SDL_mixer is not available");
    return library().openAudio(frequency, format, channels, chunkSize);
}

void Mix_CloseAudio(void) {
    if (library().closeAudio) library().closeAudio();
}

int Mix_AllocateChannels(int count) {
    return library().allocateChannels ? library().allocateChannels(count) : 0;
}

Mix_Chunk* Mix_LoadWAV(const char* file) {
    if (!library().loadWav) {
        SDL_SetError("SDL_mixer is not available");
        return nullptr;
    }
    return library().loadWav(file);
}

void Mix_FreeChunk(Mix_Chunk* chunk) {
    if (chunk && library().freeChunk) library().freeChunk(chunk);
}

int Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
    if (!library().playChannel) return SDL_SetError("SDL_mixer is not available");
    return library().playChannel(channel, chunk, loops);
}

int Mix_HaltChannel(int channel) {
    return library().haltChannel ? library().haltChannel(channel) : 0;
}

int Mix_Volume(int channel, int volume) {
    return library().volume ? library().volume(channel, volume) : 0;
}

int Mix_SetPanning(int channel, Uint8 left, Uint8 right) {
    return library().setPanning ? library().setPanning(channel, left, right) : 0;
}

}  // extern "C"
