// Resource lookup for the renderer on top of FileUtils.
#include "engine/render/ResourceFiles.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/services/FileUtils.h"

namespace tv::resource {
namespace {
bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string fullPath(const std::string& name) {
    if (name.empty()) return "";
    // Paths we made absolute ourselves (a texture next to its plist) never go to FileUtils,
    // which refuses them from data files.
    if (name[0] == '/') return isRegularFile(name) ? name : "";
    std::string p = FileUtils::getInstance()->fullPathForFilename(name);
    return isRegularFile(p) ? p : "";
}

bool readFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > maxBytes) {
            ok = false;
            break;
        }
        out.append(buf, n);
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace tv::resource
