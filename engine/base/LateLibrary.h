// A shared library opened the first time the program needs it instead of before main, with its
// entry points bound all or none: libcurl, SDL_ttf and SDL_mixer bring dozens of libraries of
// their own that the first frame never needs.
#pragma once

#include <dlfcn.h>

#include "engine/base/Log.h"

namespace tv {

class LateLibrary {
public:
    // `who` starts each log line ("HttpClient: libcurl"); `without` says what the program does
    // without the library ("requests fail"). A library that cannot be opened is logged here.
    LateLibrary(const char* file, const char* who, const char* without) : _who(who), _without(without) {
        _handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!_handle) tv::log("%s cannot be opened (%s); %s", _who, dlerror(), _without);
    }
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    bool isOpen() const { return _handle != nullptr; }

    // Sets `out` to the entry point `name`, or to null when the library is closed or lacks it;
    // the first one missing is remembered for reportMissing().
    template <typename F>
    bool bind(const char* name, F& out) {
        out = _handle ? reinterpret_cast<F>(dlsym(_handle, name)) : nullptr;
        if (!out && _handle && !_missing) _missing = name;
        return out != nullptr;
    }

    // After a bind failed: one line naming the entry point the library lacks.
    void reportMissing() const {
        tv::log("%s lacks %s; %s", _who, _missing ? _missing : "an entry point", _without);
    }

    // The handle stays open for the rest of the process: the bound entry points live in it.

private:
    void* _handle = nullptr;
    const char* _who;
    const char* _without;
    const char* _missing = nullptr;
};

}  // namespace tv
