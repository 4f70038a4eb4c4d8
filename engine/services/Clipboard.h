// The system clipboard when a window exists; headless, the text goes to the log. Always recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tv {

class Clipboard {
public:
    using Presenter = std::function<void(const std::string& text)>;

    static void setText(const std::string& text);
    // The windowed backend installs the system clipboard; with none the text is logged.
    static void setPresenter(Presenter presenter);

    static const std::vector<std::string>& getTexts();
    static void clearTexts();
};

}  // namespace tv
