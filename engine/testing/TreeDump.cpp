// Writes the node tree as JSON, with our own small writer so the dump never depends on the game's
// data types and always comes out well-formed.
#include "engine/testing/TreeDump.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/NumberText.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace tv {
namespace {

// Names and texts come from game code and picture files; anything that is not valid UTF-8 is
// written as U+FFFD so a strict parser still accepts the dump.
void appendString(std::string& out, const std::string& s) {
    // The text is read byte by byte, since a std::string promises nothing about its encoding. Each
    // turn of the loop uses up one ASCII byte, one whole multi-byte character or one bad byte, so
    // i always advances.
    out += '"';
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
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
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    // JSON forbids raw control characters inside strings; 0x7f would be legal but
                    // is escaped as well. The escape is six characters long, so it fits the buffer
                    // together with its terminator.
                    if (c < 0x20 || c == 0x7f) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // Length and lowest code point of a multi-byte sequence by its lead byte.
        size_t len = 0;
        unsigned int cp = 0, minCp = 0;
        // Bytes that cannot start a valid sequence leave len at 0: stray continuation bytes, C0
        // and C1 (overlong forms only) and F5 upwards (beyond U+10FFFF).
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1f;
            minCp = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0f;
            minCp = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07;
            minCp = 0x10000;
        }
        // The length test comes first, so a sequence cut short by the end of the string is
        // rejected before s[i + k] could read past it.
        bool ok = len != 0 && i + len <= n;
        // Each continuation byte adds six bits. C3 A9 starts with cp = 3 and ends with (3 << 6) |
        // 0x29 = 0xE9.
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3f);
        }
        // The byte patterns alone let some bad sequences through: E0 80 80 decodes to 0, below the
        // 0x800 that three bytes must reach, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to
        // 0x110000.
        if (ok && (cp < minCp || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\\ufffd";
            // Only the lead byte is skipped, so good text straight after it survives: E2 82 41
            // gives two replacement characters and then A.
            ++i;
        }
    }
    out += '"';
}

// JSON has no spelling for NaN or infinity, so both become null, and a reader of the dump must
// accept null where it expects a number.
void appendNumber(std::string& out, double v, bool isFloat) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Shortest text that reads back as the same float: 0.64 stays "0.64", not 0.639999986.
    if (isFloat)
        appendShortest(out, static_cast<float>(v));
    else
        appendShortest(out, v);
}

// Holds the output of one dump. node() calls itself for the children and everything is appended to
// the same string, so text has to be produced in its final order.
class Writer {
public:
    // A negative indent counts as 0; newline() would otherwise turn it into a huge unsigned
    // length.
    explicit Writer(int indent) : _indent(indent < 0 ? 0 : indent) {}
    std::string& out() { return _out; }

    // Writes one object, starting at the current output position. The caller has already placed
    // the line break and indentation before the opening brace; depth is used for the lines that
    // follow it.
    void node(const Node* n, int depth) {
        _out += '{';
        bool first = true;
        // Starts a member, with the comma that separates it from the one before. Exactly one value
        // must be appended after each call, or the JSON breaks.
        auto key = [&](const char* k) {
            if (!first) _out += ',';
            first = false;
            newline(depth + 1);
            appendString(_out, k);
            _out += _indent ? ": " : ":";
        };
        auto f = [&](float v) { appendNumber(_out, v, true); };
        auto pair = [&](const char* a, float x, const char* b, float y) {
            _out += '{';
            appendString(_out, a);
            _out += ':';
            f(x);
            _out += ',';
            appendString(_out, b);
            _out += ':';
            f(y);
            _out += '}';
        };

        key("type");
        appendString(_out, n->getTypeName());
        key("name");
        appendString(_out, n->getName());
        key("tag");
        _out += std::to_string(n->getTag());
        key("z");
        _out += std::to_string(n->getLocalZOrder());
        key("position");
        pair("x", n->getPosition().x, "y", n->getPosition().y);
        key("anchor");
        pair("x", n->getAnchorPoint().x, "y", n->getAnchorPoint().y);
        key("contentSize");
        pair("width", n->getContentSize().width, "height", n->getContentSize().height);
        key("scale");
        pair("x", n->getScaleX(), "y", n->getScaleY());
        key("visible");
        _out += n->isVisible() ? "true" : "false";
        key("opacity");
        _out += std::to_string(n->getOpacity());
        key("color");
        const Color3B& c = n->getColor();
        _out += "{\"r\":" + std::to_string(c.r) + ",\"g\":" + std::to_string(c.g) +
                ",\"b\":" + std::to_string(c.b) + "}";
        key("boundingBox");
        const Size& cs = n->getContentSize();
        // The rectangle is given in the node's own space, from (0, 0) to its content size, and the
        // node-to-world transform is what carries it to world coordinates.
        Rect box = transformRect(Rect(0, 0, cs.width, cs.height), n->getNodeToWorldTransform());
        _out += "{\"x\":";
        f(box.origin.x);
        _out += ",\"y\":";
        f(box.origin.y);
        _out += ",\"width\":";
        f(box.size.width);
        _out += ",\"height\":";
        f(box.size.height);
        _out += '}';

        std::vector<std::pair<std::string, std::string>> props;
        n->dumpProperties(props);
        for (const auto& [k, v] : props) {
            if (isReserved(k)) continue;  // a duplicate key would make the object ambiguous
            key(k.c_str());
            // Values go out unescaped, so dumpProperties() must supply finished JSON, with the
            // quotes around a string included. An empty value becomes null, because a key with
            // nothing after it would be invalid.
            _out += v.empty() ? "null" : v;
        }

        std::vector<const Node*> kids;
        if (auto* t = dynamic_cast<const TransitionSlideIn*>(n)) {
            // A transition draws its two scenes itself rather than holding them as children.
            if (t->getOutScene()) kids.push_back(t->getOutScene());
            if (t->getInScene()) kids.push_back(t->getInScene());
        }
        for (const Node* child : n->getChildren()) kids.push_back(child);
        key("children");
        _out += '[';
        for (size_t i = 0; i < kids.size(); ++i) {
            if (i) _out += ',';
            newline(depth + 2);
            // Two levels deeper, as the "children" key already sits one level in. With an indent
            // of 2, the root's keys start at column 2 and its children's braces at column 4.
            node(kids[i], depth + 2);
        }
        // Without children the brackets stay together as [].
        if (!kids.empty()) newline(depth + 1);
        _out += ']';
        newline(depth);
        _out += '}';
    }

private:
    // These are the keys node() writes itself. A key added there belongs in this list too, so that
    // a node's extra property cannot repeat it.
    static bool isReserved(const std::string& k) {
        static const char* const kKeys[] = {"type",   "name",        "tag",     "z",       "position",
                                            "anchor", "contentSize", "scale",   "visible", "opacity",
                                            "color",  "boundingBox", "children"};
        for (const char* r : kKeys)
            if (k == r) return true;
        return false;
    }
    // Does nothing when the indent is 0, which is what keeps that form on a single line.
    void newline(int depth) {
        if (!_indent) return;
        _out += '\n';
        _out.append(static_cast<size_t>(depth * _indent), ' ');
    }
    std::string _out;
    int _indent;
};

}  // namespace

std::string TreeDump::toJson(const Node* node, int indent) {
    if (!node) return "null";
    Writer w(indent);
    w.node(node, 0);
    if (indent) w.out() += '\n';
    // out() returns a reference, so without the move the whole text would be copied.
    return std::move(w.out());
}

std::string TreeDump::runningScene(int indent) {
    Director* d = Director::peekInstance();
    // A missing director and a missing scene take the same path, and toJson() turns both into
    // "null".
    return toJson(d ? d->getRunningScene() : nullptr, indent);
}

bool TreeDump::writeRunningScene(const std::string& path) {
    // The text is complete before the file is opened. Without a running scene the file holds
    // "null", and that counts as success.
    std::string text = runningScene();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        tv::log("dump: cannot open %s for writing", path.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose() stands first in the condition so that the file is closed even after a short write.
    // Its result matters too, since buffered data may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) tv::log("dump: writing %s failed", path.c_str());
    return ok;
}

}  // namespace tv
