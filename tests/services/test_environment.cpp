// Every service test runs without a display or a sound card, whatever the shell that started it.
#include <cstdlib>

namespace {
// Before main: SDL reads these when the first test opens audio. A value set from outside wins.
struct DummyDrivers {
    DummyDrivers() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} gDummyDrivers;
}  // namespace
