// A small JSON value with a parser and a writer: the settings file and the tree dump use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Objects keep their members in insertion order, so what we write reads back in the same
// order and diffs of saved files stay small. Numbers are doubles (every 32-bit int is exact).
class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Json() = default;  // null
    Json(std::nullptr_t) {}
    Json(bool b) : _type(Type::Bool), _bool(b) {}
    Json(int n) : _type(Type::Number), _number(n) {}
    Json(int64_t n) : _type(Type::Number), _number(static_cast<double>(n)) {}
    Json(double n) : _type(Type::Number), _number(n) {}
    Json(const char* s) : _type(Type::String), _string(s ? s : "") {}
    Json(std::string s) : _type(Type::String), _string(std::move(s)) {}
    Json(std::string_view s) : _type(Type::String), _string(s) {}
    static Json array() { return Json(Type::Array); }
    static Json object() { return Json(Type::Object); }

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isBool() const { return _type == Type::Bool; }
    bool isNumber() const { return _type == Type::Number; }
    bool isString() const { return _type == Type::String; }
    bool isArray() const { return _type == Type::Array; }
    bool isObject() const { return _type == Type::Object; }

    // The value when the type matches, else the fallback.
    bool asBool(bool fallback = false) const { return isBool() ? _bool : fallback; }
    double asNumber(double fallback = 0) const { return isNumber() ? _number : fallback; }
    // True and the value when this is an integral number within the int range.
    bool getInt(int& out) const;
    // The text of a string; an empty text for every other type.
    const std::string& asString() const;

    // Arrays and objects: number of elements / members (0 for the other types).
    size_t size() const;
    // Arrays: the element, or a null value past the end. push() turns a null into an array.
    const Json& at(size_t index) const;
    void push(Json value);

    // Objects: the member with this key, or null. set() replaces a member in place or
    // appends it; on a null it makes an object first.
    const Json* find(std::string_view key) const;
    Json* find(std::string_view key);
    void set(std::string_view key, Json value);
    bool erase(std::string_view key);
    const std::string& keyAt(size_t index) const;
    const Json& valueAt(size_t index) const;

    // indent < 0 writes one compact line; otherwise members go on their own lines, `indent`
    // spaces per level. NaN and infinities are written as null (JSON has no word for them).
    std::string dump(int indent = -1) const;

    // Parses one JSON text (surrounding white space allowed). On failure `out` is null and
    // `error` (when given) says what was wrong and at which byte. Never reads past `text`.
    static bool parse(std::string_view text, Json& out, std::string* error = nullptr);

    bool operator==(const Json& o) const;
    bool operator!=(const Json& o) const { return !(*this == o); }

private:
    explicit Json(Type t) : _type(t) {}
    void dumpTo(std::string& out, int indent, int level) const;

    Type _type = Type::Null;
    bool _bool = false;
    double _number = 0;
    std::string _string;
    std::vector<Json> _elements;     // array elements, or object values
    std::vector<std::string> _keys;  // object keys, parallel to _elements
};

}  // namespace tv
