// Message boxes: a real dialog when a window exists, a log line when headless; always recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tv {

class MessageBox {
public:
    struct Shown {
        std::string title;
        std::string text;
    };
    using Presenter = std::function<void(const std::string& title, const std::string& text)>;

    static void show(const std::string& title, const std::string& text);
    // The windowed backend installs the dialog; with none installed a box is a log line.
    static void setPresenter(Presenter presenter);

    static const std::vector<Shown>& getShown();
    static void clearShown();
};

}  // namespace tv
