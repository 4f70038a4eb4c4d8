// The sound backend's door: what the audio engine asks of whichever backend plays effects
// (SDL_mixer on the desktop, OpenAL on Web Audio in the browser). No backend type leaks out.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace tv {

// The audio engine only sees paths and channel numbers.
class AudioDevice {
public:
    // Null (logged) when no audio device can be opened.
    static std::unique_ptr<AudioDevice> open();
    ~AudioDevice();

    // Decodes the file (Ogg Vorbis) once and keeps it.
    bool preload(const std::string& fullPath);
    // The channel playing the effect, or -1. pan -1 (left) .. 1 (right); gain 0 .. 1.
    int play(const std::string& fullPath, bool loop, float pan, float gain);
    void stopAll();

    struct Chunk;

private:
    AudioDevice() = default;
    Chunk* load(const std::string& fullPath);
    std::map<std::string, Chunk*> _chunks;
};

}  // namespace tv
