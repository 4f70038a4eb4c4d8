// The log: every line goes to stderr, the --log file and a test sink.
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tv {
namespace {
std::mutex gMutex;
FILE* gFile = nullptr;
std::function<void(const std::string&)> gSink;
bool gQuiet = false;
}  // namespace

void log(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::string line = n < 0 ? std::string("(log format error)") : std::string(buf);
    Log::write(line);
}

bool Log::setFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) fclose(gFile);
    gFile = fopen(path.c_str(), "a");
    return gFile != nullptr;
}

void Log::setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = std::move(sink);
}

void Log::setQuiet(bool quiet) {
    gQuiet = quiet;
}

void Log::write(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gQuiet) fprintf(stderr, "%s\n", line.c_str());
        if (gFile) {
            fprintf(gFile, "%s\n", line.c_str());
            fflush(gFile);
        }
        sink = gSink;
    }
    if (sink) sink(line);
}

}  // namespace tv
