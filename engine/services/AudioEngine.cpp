// The audio engine: resolves effect names, records each request and hands playback to the backend.
#include "engine/services/AudioEngine.h"

#include "engine/backend/AudioDevice.h"
#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"

namespace tv {
namespace {
AudioEngine* gAudio = nullptr;
}

AudioEngine* AudioEngine::getInstance() {
    if (!gAudio) gAudio = new AudioEngine();
    return gAudio;
}

void AudioEngine::destroyInstance() {
    delete gAudio;
    gAudio = nullptr;
}

AudioEngine::AudioEngine() = default;
AudioEngine::~AudioEngine() = default;

void AudioEngine::setSilent(bool silent) {
    _silent = silent;
    if (silent) _device.reset();
    _tried = false;
}

// The device is opened on first use, so a game that never plays a sound never touches audio.
AudioDevice* AudioEngine::device() {
    if (_silent) return nullptr;
    if (!_tried) {
        _tried = true;
        _device = AudioDevice::open();
    }
    return _device.get();
}

bool AudioEngine::isSilent() {
    return device() == nullptr;
}

std::string AudioEngine::resolve(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) log("AudioEngine: sound file not found: %s", file.c_str());
    return path;
}

unsigned int AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    _record.push_back({file, loop, pitch, pan, gain});
    AudioDevice* dev = device();
    if (!dev) return 0;
    std::string path = resolve(file);
    if (path.empty()) return 0;
    if (dev->play(path, loop, pan, gain) < 0) return 0;
    return _nextId++;
}

void AudioEngine::preloadEffect(const std::string& file) {
    AudioDevice* dev = device();
    if (!dev) return;
    std::string path = resolve(file);
    if (!path.empty()) dev->preload(path);
}

void AudioEngine::stopAllEffects() {
    if (_device) _device->stopAll();
}

}  // namespace tv
