// IDBFS under the data directory: the first sync fills it before the game starts, later ones
// (one at a time, the last ask always served) carry each save into IndexedDB.
#include "engine/services/web/WebStorage.h"

#include <emscripten/emscripten.h>

#include "engine/base/Log.h"

namespace {
std::function<void(bool)> gReady;
bool gCommitFailed = false;
}  // namespace

extern "C" {
// Called by the page's script below once the kept copy is in (or cannot be).
EMSCRIPTEN_KEEPALIVE void tv_web_storage_mounted(int kept) {
    if (!kept) tv::log("WebStorage: this browser keeps no data for the page; progress lasts this visit only");
    std::function<void(bool)> ready = std::move(gReady);
    gReady = nullptr;
    if (ready) ready(kept != 0);
}

EMSCRIPTEN_KEEPALIVE void tv_web_storage_commit_failed() {
    tv::log("WebStorage: writing the saves to IndexedDB failed; they are in memory only");
    gCommitFailed = true;
}
}

namespace {
EM_JS(void, tv_web_storage_mount, (const char* dir), {
    var path = UTF8ToString(dir);
    var state =
        Module["tvStorage"] = {busy : false, again : false, commits : 0, failures : 0, mounted : false};
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.error("IndexedDB folder not mounted:", e);
        setTimeout(
            function() { _tv_web_storage_mounted(0); }, 0);
        return;
    }
    FS.syncfs(
        true, function(err) {
            state.mounted = !err;
            _tv_web_storage_mounted(err ? 0 : 1);
        });
});

EM_JS(void, tv_web_storage_commit, (), {
    var state = Module["tvStorage"];
    if (!state || !state.mounted) return;
    if (state.busy) {
        state.again = true;
        return;
    }
    var run = function() {
        state.busy = true;
        state.again = false;
        FS.syncfs(
            false, function(err) {
                state.busy = false;
                if (err) {
                    state.failures++;
                    console.error("IndexedDB write-back failed:", err);
                    _tv_web_storage_commit_failed();
                } else {
                    state.commits++;
                }
                if (state.again) run();
            });
    };
    run();
});
}  // namespace

namespace tv {

void WebStorage::mount(const std::string& dir, std::function<void(bool)> ready) {
    gReady = std::move(ready);
    tv_web_storage_mount(dir.c_str());
}

void WebStorage::commit() {
    tv_web_storage_commit();
}

bool WebStorage::takeCommitFailure() {
    const bool failed = gCommitFailed;
    gCommitFailed = false;
    return failed;
}

}  // namespace tv
