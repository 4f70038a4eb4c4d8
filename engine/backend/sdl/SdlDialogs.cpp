// SDL message boxes and SDL clipboard behind MessageBox and Clipboard.
#include "engine/backend/sdl/SdlDialogs.h"

#include <SDL.h>

#include "engine/base/Log.h"
#include "engine/services/Clipboard.h"
#include "engine/services/MessageBox.h"

namespace tv {

void SdlDialogs::install() {
    MessageBox::setPresenter([](const std::string& title, const std::string& text) {
        // Parentless: the box must come up even while the game window is being torn down.
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) != 0)
            log("SdlDialogs: cannot show a message box: %s", SDL_GetError());
    });
    Clipboard::setPresenter([](const std::string& text) {
        if (SDL_SetClipboardText(text.c_str()) != 0)
            log("SdlDialogs: cannot set the clipboard: %s", SDL_GetError());
    });
}

void SdlDialogs::uninstall() {
    MessageBox::setPresenter(nullptr);
    Clipboard::setPresenter(nullptr);
}

}  // namespace tv
