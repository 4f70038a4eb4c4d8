// Clipboard texts go to the installed presenter or the log, and into the record for tests.
#include "engine/services/Clipboard.h"

#include "engine/base/Log.h"

namespace tv {
namespace {
// One log entry per call, however many lines the text has.
std::string oneLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}
struct State {
    Clipboard::Presenter presenter;
    std::vector<std::string> texts;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void Clipboard::setText(const std::string& text) {
    State& s = state();
    s.texts.push_back(text);
    if (s.presenter)
        s.presenter(text);
    else
        log("Clipboard: %s", oneLine(text).c_str());
}

void Clipboard::setPresenter(Presenter presenter) {
    state().presenter = std::move(presenter);
}

const std::vector<std::string>& Clipboard::getTexts() {
    return state().texts;
}

void Clipboard::clearTexts() {
    state().texts.clear();
}

}  // namespace tv
