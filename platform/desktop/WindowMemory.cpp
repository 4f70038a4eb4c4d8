// Reads and writes window.json: a broken or hand-edited file falls back to the game's own size.
#include "WindowMemory.h"

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"

namespace desktop {

std::string windowMemoryPath(const std::string& dataDir) {
    // The empty test comes first because back() needs at least one character. "data" and "data/"
    // both give "data/window.json"; an empty directory gives the bare relative name.
    if (dataDir.empty() || dataDir.back() == '/') return dataDir + "window.json";
    return dataDir + "/window.json";
}

bool readWindowMemory(const std::string& path, WindowMemory& out) {
    tv::FileUtils* files = tv::FileUtils::getInstance();
    if (!files->isFileExist(path)) return false;
    const std::string text = files->getStringFromFile(path);
    tv::Json json;
    std::string error;
    if (!tv::Json::parse(text, json, &error) || !json.isObject()) {
        // Valid JSON of another kind, such as an array, is refused too; with no parser message to
        // show, the log says "not an object".
        tv::log("desktop: %s is not readable (%s); the window opens at its usual size", path.c_str(),
                error.empty() ? "not an object" : error.c_str());
        return false;
    }
    WindowMemory m;
    const tv::Json* w = json.find("width");
    const tv::Json* h = json.find("height");
    const tv::Json* f = json.find("fullscreen");
    // The null tests must precede the getInt calls, which fill m before its range is checked.
    // Limits are inclusive: 270 x 480 passes, 269 x 480 does not. A fullscreen value that is not a
    // boolean rejects the whole file.
    if (!w || !h || !w->getInt(m.width) || !h->getInt(m.height) || m.width < kMinWindowWidth ||
        m.height < kMinWindowHeight || m.width > kMaxWindowSide || m.height > kMaxWindowSide ||
        (f && !f->isBool())) {
        tv::log("desktop: %s holds no usable window size; the window opens at its usual size", path.c_str());
        return false;
    }
    // A file without the fullscreen key is still accepted and means windowed.
    m.fullscreen = f && f->asBool();
    out = m;
    return true;
}

// The range is not checked here, only on reading; the keys must match those readWindowMemory looks
// up.
bool writeWindowMemory(const std::string& path, const WindowMemory& memory) {
    tv::Json json = tv::Json::object();
    json.set("width", tv::Json(static_cast<int64_t>(memory.width)));
    json.set("height", tv::Json(static_cast<int64_t>(memory.height)));
    json.set("fullscreen", tv::Json(memory.fullscreen));
    return tv::FileUtils::getInstance()->writeFileAtomically(path, json.dump(2) + "\n");
}

}  // namespace desktop
