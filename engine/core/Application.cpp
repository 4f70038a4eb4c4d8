// The one application object.
#include "engine/core/Application.h"

namespace tv {
namespace {
// Tracks the most recently constructed application, without owning it.
Application* gApplication = nullptr;
}

Application::Application() {
    gApplication = this;
}

Application::~Application() {
    // The check keeps an older object's destruction from unregistering a newer one.
    if (gApplication == this) gApplication = nullptr;
}

Application* Application::getInstance() {
    return gApplication;
}

}  // namespace tv
