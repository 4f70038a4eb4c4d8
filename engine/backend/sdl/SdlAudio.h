// Sound effects through SDL_mixer: the audio device, decoded effect chunks and mixer channels.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace tv {

// No SDL type leaks out of here; the audio engine only sees paths and channel numbers.
class SdlAudio {
public:
    // Null (logged) when no audio device can be opened.
    static std::unique_ptr<SdlAudio> open();
    ~SdlAudio();

    // Decodes the file (Ogg Vorbis, or anything else SDL_mixer reads) once and keeps it.
    bool preload(const std::string& fullPath);
    // The mixer channel playing the effect, or -1. pan -1 (left) .. 1 (right); gain 0 .. 1.
    int play(const std::string& fullPath, bool loop, float pan, float gain);
    void stopAll();

    struct Chunk;

private:
    SdlAudio() = default;
    Chunk* load(const std::string& fullPath);
    std::map<std::string, Chunk*> _chunks;
};

}  // namespace tv
