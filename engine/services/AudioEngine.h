// Sound effects for the game: played through the backend when a device exists, always recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tv {

class AudioDevice;

// With no audio device (or in a headless run) the engine is silent and the game goes on as
// usual. Every play request is recorded either way, so tests see what would have played.
// All calls belong to the frame-loop thread.
class AudioEngine {
public:
    struct PlayRequest {
        std::string file;
        bool loop;
        float pitch;
        float pan;
        float gain;
    };

    static AudioEngine* getInstance();
    // Stops every effect and closes the device.
    static void destroyInstance();

    // Headless runs call this before the first effect: no device is ever opened.
    void setSilent(bool silent);
    // True when effects are not heard: asked to be silent, or no device could be opened.
    bool isSilent();

    // `file` is a resource name resolved through FileUtils. Returns an effect id > 0 when the
    // effect started playing, 0 when nothing is heard (silent, missing or undecodable file).
    // pitch is recorded but not applied: SDL_mixer has no resampling per channel, and the game
    // only ever asks for 1.0. pan -1 .. 1, gain 0 .. 1.
    unsigned int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f);
    // Decodes the effect ahead of its first use.
    void preloadEffect(const std::string& file);
    void stopAllEffects();

    const std::vector<PlayRequest>& getPlayRecord() const { return _record; }
    void clearPlayRecord() { _record.clear(); }

private:
    AudioEngine();
    ~AudioEngine();
    AudioDevice* device();
    std::string resolve(const std::string& file);

    std::unique_ptr<AudioDevice> _device;
    bool _silent = false;
    bool _tried = false;
    unsigned int _nextId = 1;
    std::vector<PlayRequest> _record;
};

}  // namespace tv
