// Message boxes go to the installed presenter or the log, and into the record for tests.
#include "engine/services/MessageBox.h"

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
    MessageBox::Presenter presenter;
    std::vector<MessageBox::Shown> shown;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void MessageBox::show(const std::string& title, const std::string& text) {
    State& s = state();
    s.shown.push_back({title, text});
    log("MessageBox: %s: %s", oneLine(title).c_str(), oneLine(text).c_str());
    if (s.presenter) s.presenter(title, text);
}

void MessageBox::setPresenter(Presenter presenter) {
    state().presenter = std::move(presenter);
}

const std::vector<MessageBox::Shown>& MessageBox::getShown() {
    return state().shown;
}

void MessageBox::clearShown() {
    state().shown.clear();
}

}  // namespace tv
