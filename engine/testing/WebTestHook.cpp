// The browser test's view into a page: the running scene's node tree as the desktop's dump writes it.
#include <emscripten/emscripten.h>

#include <string>

#include "engine/testing/TreeDump.h"

// The text stays valid until the next call; the page's script reads it at once.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tv_test_dump() {
    static std::string text;
    text = tv::TreeDump::runningScene(0);
    return text.c_str();
}
