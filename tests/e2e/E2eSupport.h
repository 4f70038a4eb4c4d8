// Helpers of the scripted end-to-end tests: temporary directories, running the real program,
// reading files and PNG pictures, and a scene that records the input it receives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Json.h"
#include "engine/base/Types.h"
#include "engine/core/Event.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Scene.h"

namespace e2e {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

struct RunResult {
    bool exited = false;  // ended through exit / _exit (not a signal, not killed for time)
    int status = -1;      // the exit status when exited
    bool timedOut = false;
    std::string out, err;  // stdout and stderr
};
// Runs the tilvane program with these arguments in `workDir`, killed after `timeoutSeconds`.
// `whileRunning`, when given, is called every few milliseconds with the child's pid. The child
// runs with SDL's dummy drivers; `env` sets more variables after those (an empty value unsets).
RunResult runProgram(const std::vector<std::string>& args, const std::string& workDir,
                     double timeoutSeconds = 30, const std::function<void(int pid)>& whileRunning = {},
                     const std::vector<std::pair<std::string, std::string>>& env = {});

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
    tv::Color4B at(int x, int y) const;
};
// Decodes a PNG file; false if it is not one.
bool readPng(const std::string& path, Picture& out);

bool parseJson(const std::string& text, tv::Json& out);

// A scene whose full-screen layer claims every touch and hears every key, writing down what it
// got and at which director frame.
class RecordingScene : public tv::Scene {
public:
    struct TouchRecord {
        tv::EventTouch::Phase phase;
        tv::Vec2 location;
        unsigned int frame;
        int id;
        tv::PointerButton button;
        unsigned modifiers;
    };
    struct KeyRecord {
        tv::KeyCode code;
        bool pressed;
        unsigned modifiers;
    };
    static RecordingScene* create();
    bool init() override;
    // Hears the finger and the left button only unless told otherwise.
    tv::EventListenerTouchOneByOne* touchListener = nullptr;
    std::vector<TouchRecord> touches;
    std::vector<KeyRecord> keys;
};

}  // namespace e2e
