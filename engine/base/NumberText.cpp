// std::to_chars / from_chars where the standard library has them for floating point; the
// browser build's library (LLVM 14's libc++) has only the integer ones, so there a round trip
// through printf and strtod finds the same shortest text.
#include "engine/base/NumberText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tv {

#if defined(__cpp_lib_to_chars) && !defined(TILVANE_NUMBER_TEXT_FALLBACK)

void appendShortest(std::string& out, double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendShortest(std::string& out, float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool parseDouble(std::string_view text, double& out) {
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = v;
    return true;
}

#else

namespace {
template <typename T>
bool readsBack(const char* text, T v) {
    if (sizeof(T) == sizeof(float)) return static_cast<T>(std::strtof(text, nullptr)) == v;
    return static_cast<T>(std::strtod(text, nullptr)) == v;
}

// The fewest significant digits that read back, then to_chars' choice between the fixed and the
// scientific spelling of them: the shorter one, fixed on a tie.
template <typename T>
void shortest(std::string& out, T v, int maxDigits) {
    char sci[64];
    int digits = 1;
    for (; digits <= maxDigits; ++digits) {
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(v));
        if (readsBack(sci, v)) break;
    }
    if (digits > maxDigits) digits = maxDigits;
    const char* e = std::strchr(sci, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    if (exponent > -30 && exponent < 30) {
        char fixed[96];
        const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
        std::snprintf(fixed, sizeof fixed, "%.*f", decimals, static_cast<double>(v));
        if (std::strlen(fixed) <= std::strlen(sci) && readsBack(fixed, v)) {
            out += fixed;
            return;
        }
    }
    out += sci;
}
}  // namespace

void appendShortest(std::string& out, double v) {
    shortest(out, v, 17);
}

void appendShortest(std::string& out, float v) {
    shortest(out, v, 9);
}

bool parseDouble(std::string_view text, double& out) {
    std::string copy(text);  // strtod needs the end marked
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    // ERANGE also flags a subnormal result, which is a number all the same.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return false;
    out = v;
    return true;
}

#endif

}  // namespace tv
