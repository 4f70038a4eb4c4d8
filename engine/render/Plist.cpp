// XML property-list reader: recursive descent over the few elements plists use.
#include "engine/render/Plist.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/Utf8.h"

namespace tv {
namespace {

// Turns property-list text into a tree of PlistValue and converts its leaves on request.
// parsePlist resets the output and runs one Reader, whose cursor _pos moves forward through the
// text while parseValue recurses into plist, dict and array elements. A step that fails returns
// false up the whole chain, and the first message recorded is the one kept. Leaves keep their
// decoded text, and numbers are parsed from it by parseDouble, which also serves numeric strings
// and the geometry strings.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxNumberText = 64;

// Accepts the text only if strtod consumes the whole of it and the result is finite, so "12px",
// "nan" and an overflowing "1e999" fail. On failure out is left untouched, which lets callers fall
// back.
bool parseDouble(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    // strtod skips leading blanks but stops before trailing ones, so without this trim "12 " would
    // fail the end check. Trimming first also keeps padding out of the length limit.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (s.empty() || s.size() > kMaxNumberText) return false;
    // A string_view need not end in a zero and strtod reads until it meets something foreign, so
    // the text is copied and terminated here. The size check above guarantees room for the extra
    // byte.
    char buf[kMaxNumberText + 1];
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = 0;
    char* end = nullptr;
    double v = std::strtod(buf, &end);
    if (end != buf + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

class Reader {
public:
    Reader(std::string_view text, std::string* error) : _s(text), _error(error) {}

    bool document(PlistValue& out) {
        skipMisc();
        if (!parseValue(out, 0)) return false;
        skipMisc();
        // The cursor must have reached the end, so a second root such as "<true/><false/>" is
        // rejected.
        if (_pos != _s.size()) return fail("text after the root value");
        return true;
    }

private:
    bool fail(const char* what) {
        // An outer step may fail again after an inner one; keeping the first message preserves the
        // offset nearest the cause. This relies on parsePlist having cleared the string.
        if (_error && _error->empty()) *_error = std::string(what) + " at offset " + std::to_string(_pos);
        return false;
    }
    // substr clips at the end of the text, so a short remainder simply compares unequal.
    bool startsWith(std::string_view p) const { return _s.substr(_pos, p.size()) == p; }
    bool skipPast(std::string_view p) {
        size_t at = _s.find(p, _pos);
        if (at == std::string_view::npos) {
            _pos = _s.size();
            return false;
        }
        _pos = at + p.size();
        return true;
    }
    void skipSpace() {
        while (_pos < _s.size() &&
               (_s[_pos] == ' ' || _s[_pos] == '\t' || _s[_pos] == '\n' || _s[_pos] == '\r'))
            ++_pos;
    }
    // Whitespace, the XML declaration, comments and the doctype.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            // A UTF-8 byte order mark is skipped like white space, since skipSpace does not know
            // its three bytes.
            if (startsWith("\xEF\xBB\xBF")) {
                _pos += 3;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return fail("unterminated declaration");
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return fail("unterminated comment");
            } else if (startsWith("<!DOCTYPE") || startsWith("<!doctype")) {
                // A doctype may carry an inner subset in square brackets whose declarations have
                // their own '>'. In "<!DOCTYPE plist [<!ELEMENT a ANY>]>" the first '>' is met
                // with bracket at 1 and passed over; the last one, at 0, ends the loop.
                int bracket = 0;
                while (_pos < _s.size()) {
                    char c = _s[_pos++];
                    if (c == '[') ++bracket;
                    if (c == ']') --bracket;
                    if (c == '>' && bracket <= 0) break;
                }
            } else {
                return true;
            }
        }
    }
    // Reads "<name attrs>" or "<name attrs/>"; selfClosing tells which.
    bool openTag(std::string& name, bool& selfClosing) {
        if (_pos >= _s.size() || _s[_pos] != '<') return fail("expected an element");
        ++_pos;
        size_t start = _pos;
        while (_pos < _s.size() && (std::isalnum(static_cast<unsigned char>(_s[_pos])) || _s[_pos] == '_'))
            ++_pos;
        if (_pos == start) return fail("expected an element name");
        name.assign(_s.substr(start, _pos - start));
        // Attributes are skipped, not stored. Quotes are tracked so that a '>' or '/' inside a
        // value, as in version="a>b", does not end the tag.
        char quote = 0;
        while (_pos < _s.size()) {
            char c = _s[_pos];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                selfClosing = _pos > start && _s[_pos - 1] == '/';
                ++_pos;
                return true;
            }
            ++_pos;
        }
        return fail("unterminated tag");
    }
    bool closeTag(const std::string& name) {
        skipSpace();
        if (!startsWith("</")) return fail("expected a closing tag");
        _pos += 2;
        // Matching the name as a prefix is enough: for "</dictx>" the 'x' left behind then fails
        // the test for '>'.
        if (_s.substr(_pos, name.size()) != name) return fail("mismatched closing tag");
        _pos += name.size();
        skipSpace();
        if (_pos >= _s.size() || _s[_pos] != '>') return fail("unterminated closing tag");
        ++_pos;
        return true;
    }
    // Character data up to the next tag, entities and CDATA decoded.
    bool text(std::string& out) {
        // On success the cursor rests on the '<' of the next tag, left for closeTag to check. A
        // child element inside a string therefore fails there with "expected a closing tag".
        out.clear();
        while (_pos < _s.size()) {
            char c = _s[_pos];
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    size_t start = _pos + 9;
                    size_t end = _s.find("]]>", start);
                    if (end == std::string_view::npos) return fail("unterminated CDATA");
                    // CDATA content is appended as it stands, so "&amp;" inside it stays five
                    // characters.
                    out.append(_s.substr(start, end - start));
                    _pos = end + 3;
                    continue;
                }
                if (startsWith("<!--")) {
                    if (!skipPast("-->")) return fail("unterminated comment");
                    continue;
                }
                return true;
            }
            if (c == '&') {
                size_t semi = _s.find(';', _pos);
                // The semicolon must be at most 12 characters after the ampersand, so a stray '&'
                // is not paired with a distant one. The longest useful reference, "&#x10FFFF;",
                // has it at 9.
                if (semi == std::string_view::npos || semi - _pos > 12) return fail("bad entity");
                std::string_view ent = _s.substr(_pos + 1, semi - _pos - 1);
                if (ent == "lt")
                    out += '<';
                else if (ent == "gt")
                    out += '>';
                else if (ent == "amp")
                    out += '&';
                else if (ent == "quot")
                    out += '"';
                else if (ent == "apos")
                    out += '\'';
                else if (ent.size() > 1 && ent[0] == '#') {
                    // For "&#x41;" ent is "#x41", digits becomes "41" and base 16 gives 65, the
                    // letter A.
                    bool hex = ent[1] == 'x' || ent[1] == 'X';
                    std::string digits(ent.substr(hex ? 2 : 1));
                    if (digits.empty()) return fail("bad character reference");
                    char* end = nullptr;
                    unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                    // Leftover characters, zero and values above the last Unicode code point are
                    // refused. A negative or overflowing number comes back from strtoul as a huge
                    // value and fails the same range test.
                    if (*end != 0 || cp == 0 || cp > 0x10FFFF) return fail("bad character reference");
                    tv::appendUtf8(out, static_cast<uint32_t>(cp));
                } else {
                    return fail("unknown entity");
                }
                _pos = semi + 1;
                continue;
            }
            out += c;
            ++_pos;
        }
        return fail("unterminated text");
    }
    bool parseValue(PlistValue& out, int depth) {
        // The root is depth 0 and a <plist> wrapper uses up one level. The bound keeps deeply
        // nested input from exhausting the call stack.
        if (depth > kMaxDepth) return fail("nesting too deep");
        std::string name;
        bool selfClosing = false;
        if (!openTag(name, selfClosing)) return false;
        // The wrapper leaves no node of its own: its child is parsed straight into out. An empty
        // <plist> succeeds and leaves the type None.
        if (name == "plist") {
            if (selfClosing) return true;
            if (!skipMisc()) return false;
            if (startsWith("</")) return closeTag(name);
            if (!parseValue(out, depth + 1)) return false;
            if (!skipMisc()) return false;
            return closeTag(name);
        }
        if (name == "true" || name == "false") {
            out.type = PlistValue::Type::Bool;
            out.boolean = name == "true";
            return selfClosing || closeTag(name);
        }
        if (name == "dict") {
            out.type = PlistValue::Type::Dict;
            if (selfClosing) return true;
            for (;;) {
                if (!skipMisc()) return false;
                if (startsWith("</")) return closeTag(name);
                std::string keyTag;
                bool keyEmpty = false;
                if (!openTag(keyTag, keyEmpty)) return false;
                if (keyTag != "key") return fail("expected <key> in a dictionary");
                std::string key;
                if (!keyEmpty && (!text(key) || !closeTag(keyTag))) return false;
                if (!skipMisc()) return false;
                // The value is parsed into a local and stored only once complete, so keys and
                // values stay equally long even when parsing fails midway.
                PlistValue value;
                if (!parseValue(value, depth + 1)) return false;
                bool replaced = false;
                // A repeated key takes the later value but keeps its first position: a=1, b=2, a=3
                // gives keys a, b with values 3, 2. Each new key is compared with the earlier
                // ones, so the cost grows with the square of the dictionary's size.
                for (size_t i = 0; i < out.keys.size(); ++i)
                    if (out.keys[i] == key) {
                        out.values[i] = std::move(value);
                        replaced = true;
                        break;
                    }
                if (!replaced) {
                    out.keys.push_back(std::move(key));
                    out.values.push_back(std::move(value));
                }
            }
        }
        if (name == "array") {
            out.type = PlistValue::Type::Array;
            if (selfClosing) return true;
            for (;;) {
                if (!skipMisc()) return false;
                if (startsWith("</")) return closeTag(name);
                // The element is added before it is parsed, so a failure leaves it in the array
                // partly filled. The reference from back() stays valid because the recursion grows
                // the child's vectors, not this one.
                out.array.emplace_back();
                if (!parseValue(out.array.back(), depth + 1)) return false;
            }
        }
        PlistValue::Type t;
        if (name == "string")
            t = PlistValue::Type::String;
        else if (name == "integer")
            t = PlistValue::Type::Integer;
        else if (name == "real")
            t = PlistValue::Type::Real;
        else if (name == "data")
            t = PlistValue::Type::Data;
        else if (name == "date")
            t = PlistValue::Type::Date;
        else
            return fail("unknown element");
        out.type = t;
        if (!selfClosing && (!text(out.text) || !closeTag(name))) return false;
        // The literal stays in text beside the parsed number. An empty element such as <integer/>
        // has no text and fails here. Data and date content is kept as text without being decoded
        // or checked.
        if (t == PlistValue::Type::Integer || t == PlistValue::Type::Real) {
            if (!parseDouble(out.text, out.number)) return fail("bad number");
        }
        return true;
    }

    std::string_view _s;
    size_t _pos = 0;
    std::string* _error;
};

// Pulls up to `max` numbers out of a geometry string; anything but braces, commas, spaces and
// number characters makes it invalid.
int geometryNumbers(std::string_view s, float* out, int max) {
    // Braces and commas act as plain separators, so their nesting is not checked:
    // "{{0,0},{32,16}}" simply yields 0, 0, 32, 16. The result is the count, or -1 for invalid
    // text or more than max numbers.
    int n = 0;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' ||
                                s[i] == '-' || s[i] == '+' || s[i] == 'e' || s[i] == 'E'))
            ++i;
        // A character that can neither separate nor form a number stops the scan; without this
        // exit the loop would never advance.
        if (i == start) return -1;
        double v;
        if (!parseDouble(s.substr(start, i - start), v)) return -1;
        if (n >= max) return -1;
        out[n++] = static_cast<float>(v);
    }
    return n;
}

}  // namespace

const PlistValue* PlistValue::get(std::string_view key) const {
    if (type != Type::Dict) return nullptr;
    // Keys are unique after parsing, so the first match is the only one. The pointer refers into
    // values and is good only until that vector changes or the dictionary is destroyed.
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &values[i];
    return nullptr;
}

double PlistValue::asNumber(double fallback) const {
    switch (type) {
        case Type::Integer:
        case Type::Real:
            return number;
        case Type::Bool:
            return boolean ? 1 : 0;
        case Type::String: {
            double v;
            return parseDouble(text, v) ? v : fallback;
        }
        default:
            return fallback;
    }
}

bool PlistValue::asBool(bool fallback) const {
    switch (type) {
        case Type::Bool:
            return boolean;
        case Type::Integer:
        case Type::Real:
            return number != 0;
        case Type::String:
            // The comparison is exact and case-sensitive. The string "2" gives the fallback,
            // although the integer 2 counts as true.
            if (text == "true" || text == "1" || text == "YES") return true;
            if (text == "false" || text == "0" || text == "NO") return false;
            return fallback;
        default:
            return fallback;
    }
}

std::string PlistValue::asString(const std::string& fallback) const {
    // Numbers return their literal as written, so "1.50" is not reformatted. Booleans, data and
    // containers give the fallback.
    if (type == Type::String || type == Type::Integer || type == Type::Real || type == Type::Date)
        return text;
    return fallback;
}

double PlistValue::numberFor(std::string_view key, double fallback) const {
    const PlistValue* v = get(key);
    // A key that is present but cannot be converted gives the fallback too, so callers cannot tell
    // it from an absent one.
    return v ? v->asNumber(fallback) : fallback;
}

bool PlistValue::boolFor(std::string_view key, bool fallback) const {
    const PlistValue* v = get(key);
    return v ? v->asBool(fallback) : fallback;
}

std::string PlistValue::stringFor(std::string_view key, const std::string& fallback) const {
    const PlistValue* v = get(key);
    return v ? v->asString(fallback) : fallback;
}

bool parsePlist(std::string_view text, PlistValue& out, std::string* error) {
    // Both outputs are cleared before reading starts, so text must not view storage owned by
    // either of them.
    out = PlistValue();
    if (error) error->clear();
    Reader r(text, error);
    return r.document(out);
}

bool parsePlistPoint(std::string_view text, Vec2& out) {
    // The numbers go into a local array first, so out keeps its old value when the text is invalid
    // or the count is wrong.
    float v[2];
    if (geometryNumbers(text, v, 2) != 2) return false;
    out = Vec2(v[0], v[1]);
    return true;
}

bool parsePlistSize(std::string_view text, Size& out) {
    float v[2];
    if (geometryNumbers(text, v, 2) != 2) return false;
    out = Size(v[0], v[1]);
    return true;
}

bool parsePlistRect(std::string_view text, Rect& out) {
    float v[4];
    if (geometryNumbers(text, v, 4) != 4) return false;
    out = Rect(v[0], v[1], v[2], v[3]);
    return true;
}

}  // namespace tv
