// A small reader for XML property lists (sprite sheets, particle effects). It accepts only what
// it understands, bounds its nesting and never trusts a length it reads: outside text is fuzzed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Types.h"

namespace tv {

class PlistValue {
public:
    enum class Type { None, Dict, Array, String, Integer, Real, Bool, Data, Date };

    Type type = Type::None;
    std::string text;  // string, data and date content; the literal of a number
    double number = 0;
    bool boolean = false;
    // A dictionary's keys and values side by side, in file order.
    std::vector<std::string> keys;
    std::vector<PlistValue> values;
    std::vector<PlistValue> array;

    bool isDict() const { return type == Type::Dict; }
    // The value for a key of a dictionary; null when absent or not a dictionary.
    const PlistValue* get(std::string_view key) const;
    // Numbers, and strings holding a number; the fallback otherwise.
    double asNumber(double fallback = 0) const;
    // true/false, numbers (non-zero) and the strings "true"/"false"/"1"/"0".
    bool asBool(bool fallback = false) const;
    std::string asString(const std::string& fallback = "") const;

    // Lookups by key with fallbacks, for the flat dictionaries of the formats we read.
    double numberFor(std::string_view key, double fallback = 0) const;
    bool boolFor(std::string_view key, bool fallback = false) const;
    std::string stringFor(std::string_view key, const std::string& fallback = "") const;
};

// Parses a whole document (<plist> root or a bare value). False with a message on any error;
// the output then holds what was read up to it.
bool parsePlist(std::string_view text, PlistValue& out, std::string* error = nullptr);

// The geometry strings of sprite sheets: "{x,y}" and "{{x,y},{w,h}}" (spaces allowed). False
// when the text does not hold exactly that many finite numbers.
bool parsePlistPoint(std::string_view text, Vec2& out);
bool parsePlistSize(std::string_view text, Size& out);
bool parsePlistRect(std::string_view text, Rect& out);

}  // namespace tv
