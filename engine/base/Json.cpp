// JSON parsing and writing: strict grammar, bounded nesting, clear errors for bad text.
#include "engine/base/Json.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/base/NumberText.h"
#include "engine/base/Utf8.h"

namespace tv {
namespace {

// These two stand in for a missing string or value where an accessor returns a reference. They
// live for the whole program, so the reference stays valid after the call, and being const they
// can't be changed by a caller that missed.
const std::string kEmptyString;
const Json kNull;

// Deep enough for anything we write; shallow enough that hostile text cannot exhaust the stack.
constexpr int kMaxDepth = 200;

void writeString(std::string& out, const std::string& s) {
    out += '"';
    for (char ch : s) {
        // Where plain char is signed, UTF-8 bytes from 0x80 up are negative and would pass the `<
        // 0x20` test below; the cast keeps them out of the control-character branch.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void writeNumber(std::string& out, double v) {
    // A non-finite number therefore reads back as a Null value, not as a Number.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    appendShortest(out, v);
}

// Recursive descent over one text with a single cursor, `_pos`. Each parse method starts on the
// first character of its construct and, on success, leaves the cursor just after it; on failure it
// returns false and the whole parse unwinds. The text is only viewed, so it must outlive the
// parser.
class Parser {
public:
    explicit Parser(std::string_view text) : _s(text) {}

    bool run(Json& out, std::string* error) {
        skipSpace();
        if (!parseValue(out, 0)) return fail(out, error);
        skipSpace();
        // Exactly one value is allowed. For "1 2" the cursor stops at offset 2 of 3, and the error
        // names that offset.
        if (_pos != _s.size()) {
            setError("unexpected text after the value");
            return fail(out, error);
        }
        return true;
    }

private:
    bool fail(Json& out, std::string* error) {
        // Containers are filled in while they are being parsed, so a failure can leave half a tree
        // here; the reset drops it.
        out = Json();
        if (error) *error = "offset " + std::to_string(_errorPos) + ": " + _error;
        return false;
    }
    // Keeps the first message and the cursor position at that moment; later calls change nothing.
    // It returns false in every case, so a caller can report and bail out in one statement.
    bool setError(const char* what) {
        if (_error.empty()) {
            _error = what;
            _errorPos = _pos;
        }
        return false;
    }
    bool atEnd() const { return _pos >= _s.size(); }
    // Returning NUL at the end lets callers compare against an expected character without a
    // separate end test: NUL matches none of them, so a cut-off text lands in the normal error
    // branches.
    char peek() const { return atEnd() ? '\0' : _s[_pos]; }
    void skipSpace() {
        while (!atEnd() && (_s[_pos] == ' ' || _s[_pos] == '\t' || _s[_pos] == '\n' || _s[_pos] == '\r'))
            ++_pos;
    }
    bool literal(std::string_view word) {
        // substr clamps at the end of the text, so "tru" simply compares unequal. What follows the
        // word is left to the caller: in "truex" the x is rejected by the next check for a
        // separator or the end.
        if (_s.substr(_pos, word.size()) != word) return setError("unknown literal");
        _pos += word.size();
        return true;
    }

    bool parseValue(Json& out, int depth) {
        // The outermost value has depth 0 and each container passes depth + 1, so 201 arrays
        // inside one another are accepted and a value inside the innermost one is refused. The
        // test comes before any further recursion, which is what bounds the stack.
        if (depth > kMaxDepth) return setError("nesting too deep");
        if (atEnd()) return setError("unexpected end of text");
        switch (peek()) {
            case '{':
                return parseObject(out, depth);
            case '[':
                return parseArray(out, depth);
            case '"': {
                std::string s;
                if (!parseString(s)) return false;
                out = Json(std::move(s));
                return true;
            }
            case 't':
                if (!literal("true")) return false;
                out = Json(true);
                return true;
            case 'f':
                if (!literal("false")) return false;
                out = Json(false);
                return true;
            case 'n':
                if (!literal("null")) return false;
                out = Json();
                return true;
            default:
                return parseNumber(out);
        }
    }

    bool parseObject(Json& out, int depth) {
        ++_pos;  // '{'
        out = Json::object();
        skipSpace();
        // The empty object is handled only here, before the loop. After a comma the loop insists
        // on a quote, so {"a":1,} fails with "expected a member name".
        if (peek() == '}') {
            ++_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') return setError("expected a member name");
            std::string key;
            if (!parseString(key)) return false;
            skipSpace();
            if (peek() != ':') return setError("expected ':'");
            ++_pos;
            skipSpace();
            Json value;
            if (!parseValue(value, depth + 1)) return false;
            // The replaced member keeps its first position: {"a":1,"b":2,"a":3} gives a = 3, then
            // b = 2.
            out.set(key, std::move(value));  // a repeated name: the last one wins
            skipSpace();
            if (peek() == ',') {
                ++_pos;
                continue;
            }
            if (peek() == '}') {
                ++_pos;
                return true;
            }
            return setError("expected ',' or '}'");
        }
    }

    bool parseArray(Json& out, int depth) {
        ++_pos;  // '['
        out = Json::array();
        skipSpace();
        if (peek() == ']') {
            ++_pos;
            return true;
        }
        // As with objects, a closing bracket right after a comma isn't accepted: in [1,] it
        // reaches parseNumber, which reports an unexpected character.
        for (;;) {
            skipSpace();
            Json value;
            if (!parseValue(value, depth + 1)) return false;
            out.push(std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++_pos;
                continue;
            }
            if (peek() == ']') {
                ++_pos;
                return true;
            }
            return setError("expected ',' or ']'");
        }
    }

    bool hex4(uint32_t& v) {
        // The cursor never passes the end, so the subtraction can't wrap. This one test covers all
        // four reads in the loop, which have no end check of their own.
        if (_s.size() - _pos < 4) return setError("short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = _s[_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return setError("bad hex digit in \\u escape");
        }
        return true;
    }

    // Appends the decoded text to `out`, so callers pass an empty string. Bytes from 0x20 up,
    // other than quote and backslash, are copied unchanged, which carries UTF-8 through as it
    // stands.
    bool parseString(std::string& out) {
        ++_pos;  // opening quote
        for (;;) {
            if (atEnd()) return setError("unterminated string");
            unsigned char c = static_cast<unsigned char>(_s[_pos]);
            if (c == '"') {
                ++_pos;
                return true;
            }
            if (c < 0x20) return setError("control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                ++_pos;
                continue;
            }
            ++_pos;
            if (atEnd()) return setError("unterminated escape");
            char e = _s[_pos++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t cp;
                    if (!hex4(cp)) return false;
                    // A low surrogate is consumed only as the second half of a pair below, so
                    // meeting one first means its high half is missing.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return setError("lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (_s.substr(_pos, 2) != "\\u") return setError("lone high surrogate");
                        _pos += 2;
                        uint32_t lo;
                        if (!hex4(lo)) return false;
                        if (lo < 0xDC00 || lo > 0xDFFF) return setError("bad low surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return setError("unknown escape");
            }
        }
    }

    // Skips a run of digits and tells whether there was at least one, which is how "1." and "1e"
    // get refused.
    bool digits() {
        size_t start = _pos;
        while (!atEnd() && _s[_pos] >= '0' && _s[_pos] <= '9') ++_pos;
        return _pos > start;
    }

    bool parseNumber(Json& out) {
        size_t start = _pos;
        if (peek() == '-') ++_pos;
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 left over
        // fails the caller's next check.
        if (peek() == '0') {
            ++_pos;
        } else if (!digits()) {
            return setError("unexpected character");
        }
        if (peek() == '.') {
            ++_pos;
            if (!digits()) return setError("expected digits after '.'");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++_pos;
            if (peek() == '+' || peek() == '-') ++_pos;
            if (!digits()) return setError("expected exponent digits");
        }
        double v = 0;
        if (!parseDouble(_s.substr(start, _pos - start), v)) {
            // The cursor is already past the number; moving it back makes the error offset point
            // at its first character.
            _pos = start;
            return setError("number out of range");
        }
        out = Json(v);
        return true;
    }

    std::string_view _s;
    size_t _pos = 0;
    std::string _error;
    size_t _errorPos = 0;
};

}  // namespace

// `out` is written only on success. 3.5 fails because its floor is 3, and 2147483648 fails the
// range test. That test must precede the cast, since converting an out-of-range double to int is
// undefined.
bool Json::getInt(int& out) const {
    if (!isNumber() || !std::isfinite(_number) || std::floor(_number) != _number) return false;
    if (_number < static_cast<double>(INT_MIN) || _number > static_cast<double>(INT_MAX)) return false;
    out = static_cast<int>(_number);
    return true;
}

// For a string the reference points into this value, so it lasts only as long as the value stays
// alive and unchanged.
const std::string& Json::asString() const {
    return isString() ? _string : kEmptyString;
}

size_t Json::size() const {
    return (isArray() || isObject()) ? _elements.size() : 0;
}

const Json& Json::at(size_t index) const {
    return (isArray() && index < _elements.size()) ? _elements[index] : kNull;
}

void Json::push(Json value) {
    if (isNull()) _type = Type::Array;
    // Pushing onto a bool, number, string or object does nothing and reports nothing.
    if (!isArray()) return;
    _elements.push_back(std::move(value));
}

// A linear scan; the index found in `_keys` is valid for `_elements` because the two stay
// parallel. The pointer refers into a vector, so adding or erasing members can invalidate it.
const Json* Json::find(std::string_view key) const {
    if (!isObject()) return nullptr;
    for (size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key) return &_elements[i];
    return nullptr;
}

Json* Json::find(std::string_view key) {
    // Dropping const is sound here because this overload runs only on a non-const object.
    return const_cast<Json*>(static_cast<const Json*>(this)->find(key));
}

void Json::set(std::string_view key, Json value) {
    if (isNull()) _type = Type::Object;
    if (!isObject()) return;
    if (Json* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    // Both vectors must grow together; find, erase and the writer pair them by index.
    _keys.emplace_back(key);
    _elements.push_back(std::move(value));
}

bool Json::erase(std::string_view key) {
    if (!isObject()) return false;
    for (size_t i = 0; i < _keys.size(); ++i) {
        if (_keys[i] == key) {
            _keys.erase(_keys.begin() + static_cast<std::ptrdiff_t>(i));
            // Removing the same index from both vectors keeps the pairs aligned. Later members
            // move down one place, so their order holds but indexes a caller remembered no longer
            // fit.
            _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

const std::string& Json::keyAt(size_t index) const {
    return (isObject() && index < _keys.size()) ? _keys[index] : kEmptyString;
}

const Json& Json::valueAt(size_t index) const {
    return (isObject() && index < _elements.size()) ? _elements[index] : kNull;
}

// `level` is the depth of this value, and its children are written at level + 1. With indent 2,
// {"a":[1]} puts "a" after 2 spaces, the 1 after 4, the closing bracket after 2 and the brace
// after none. An indent of 0 still breaks lines, without spaces.
void Json::dumpTo(std::string& out, int indent, int level) const {
    auto newline = [&](int lvl) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<size_t>(indent) * static_cast<size_t>(lvl), ' ');
    };
    switch (_type) {
        case Type::Null:
            out += "null";
            break;
        case Type::Bool:
            out += _bool ? "true" : "false";
            break;
        case Type::Number:
            writeNumber(out, _number);
            break;
        case Type::String:
            writeString(out, _string);
            break;
        case Type::Array:
            out += '[';
            for (size_t i = 0; i < _elements.size(); ++i) {
                if (i) out += ',';
                newline(level + 1);
                _elements[i].dumpTo(out, indent, level + 1);
            }
            // An empty container skips the line break and stays together as [] even when indented.
            if (!_elements.empty()) newline(level);
            out += ']';
            break;
        case Type::Object:
            out += '{';
            for (size_t i = 0; i < _elements.size(); ++i) {
                if (i) out += ',';
                newline(level + 1);
                writeString(out, _keys[i]);
                out += indent < 0 ? ":" : ": ";
                _elements[i].dumpTo(out, indent, level + 1);
            }
            if (!_elements.empty()) newline(level);
            out += '}';
            break;
    }
}

std::string Json::dump(int indent) const {
    std::string out;
    dumpTo(out, indent, 0);
    return out;
}

bool Json::parse(std::string_view text, Json& out, std::string* error) {
    Parser p(text);
    return p.run(out, error);
}

bool Json::operator==(const Json& o) const {
    if (_type != o._type) return false;
    switch (_type) {
        case Type::Null:
            return true;
        case Type::Bool:
            return _bool == o._bool;
        case Type::Number:
            return _number == o._number;
        case Type::String:
            return _string == o._string;
        case Type::Array:
            return _elements == o._elements;
        case Type::Object:
            // Member order counts: {"a":1,"b":2} and {"b":2,"a":1} compare unequal, since keys and
            // values are matched position by position.
            return _keys == o._keys && _elements == o._elements;
    }
    return false;
}

}  // namespace tv
