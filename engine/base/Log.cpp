// The log: every line goes to stderr, the --log file and a test sink.
#include "engine/base/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tv {
namespace {
// Formats diagnostic lines and passes each one to stderr, an optional append-mode file and an
// optional callback. log() formats into a fixed buffer and hands the text to Log::write, which
// strips line ends and delivers it. logText stands apart from that path: it turns arbitrary bytes
// into printable text that can be passed to log() as an argument.
std::mutex gMutex;
FILE* gFile = nullptr;
std::function<void(const std::string&)> gSink;
bool gQuiet = false;
}  // namespace

namespace {

// Length of the well-formed UTF-8 character at text[i], or 0 (overlong forms, surrogates and code
// points above U+10FFFF are not well formed).
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    // These bounds apply to the second byte only, where the lead byte can narrow the usual 80..BF.
    // E0 80 80 is refused because 80 is below A0 (overlong), and ED A0 80 because A0 is above 9F
    // (a surrogate).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read; a character cut off by the end of the text
    // counts as malformed.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string logText(std::string_view text, size_t limit) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), limit) + 16);
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        bool escape = c < 0x20 || c == 0x7f || c == '\\';
        if (c >= 0x80) {
            n = utf8Length(text, i);
            escape = n == 0;
            if (escape) n = 1;
        }
        const size_t width = escape ? 4 : n;
        // Tested before appending, so neither an escape nor a character is ever split. With a
        // limit of 5, two newlines give one \x0a and then the length note, since a second escape
        // would need 8 bytes. The note itself is not counted against the limit.
        if (out.size() + width > limit) break;
        if (escape) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out.append(text.data() + i, n);
        }
        i += n;
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

void log(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // Text past 2047 bytes is dropped here, because vsnprintf cuts it to fit buf.
    std::string line = n < 0 ? std::string("(log format error)") : std::string(buf);
    Log::write(line);
}

bool Log::setFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) fclose(gFile);
    // The previous file is already closed, so a failed open leaves gFile null and file output off.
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
        // Copied under the lock but called after it is released: a sink that logs would otherwise
        // deadlock on gMutex, which is not recursive.
        sink = gSink;
    }
    if (sink) sink(line);
}

}  // namespace tv
