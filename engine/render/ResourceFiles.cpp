// Resource lookup for the renderer: FileUtils when the engine has it, else our search paths.
#include "engine/render/ResourceFiles.h"

#include <sys/stat.h>

#include <cstdio>

#if __has_include("engine/services/FileUtils.h")
#include "engine/services/FileUtils.h"
#define TILVANE_HAVE_FILEUTILS 1
#endif

namespace tv::resource {
namespace {
std::vector<std::string>& paths() {
    static std::vector<std::string> p;
    return p;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string fullPath(const std::string& name) {
    if (name.empty()) return "";
    if (name[0] == '/') return isRegularFile(name) ? name : "";
#ifdef TILVANE_HAVE_FILEUTILS
    if (FileUtils* fu = FileUtils::getInstance()) {
        std::string p = fu->fullPathForFilename(name);
        if (isRegularFile(p)) return p;
    }
#endif
    for (const std::string& dir : paths()) {
        std::string p = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
        if (isRegularFile(p)) return p;
    }
    return isRegularFile(name) ? name : "";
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

void setSearchPaths(const std::vector<std::string>& p) { paths() = p; }
const std::vector<std::string>& getSearchPaths() { return paths(); }

}  // namespace tv::resource
