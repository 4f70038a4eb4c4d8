// Floating-point numbers to and from text in the shortest form that reads back the same.
#pragma once

#include <string>
#include <string_view>

namespace tv {

// Appends the shortest text that reads back as exactly `v` (the float overload: as the same
// float, so 0.64f stays "0.64"). The caller handles infinities and NaN.
void appendShortest(std::string& out, double v);
void appendShortest(std::string& out, float v);

// Reads all of `text` (a number in JSON's syntax, checked by the caller) into `out`; false when it
// is out of a double's range.
bool parseDouble(std::string_view text, double& out);

}  // namespace tv
