// Readers and writers of the outside puzzle formats. Everything read is outside text: every count,
// number and length is checked before it is used.
#include "puzzle/PuzzleText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "puzzle/Runs.h"

namespace puzzle {

namespace {

// Turns text in three puzzle formats into TextPuzzle values and stages back into text or a
// printable SVG sheet. parsePuzzleText picks a reader by the first character that is not blank;
// the reader collects clues and picture, and checkPuzzle must accept them before ok is set. A
// failed read carries one line number and one message. XML takes two steps: XmlReader builds a
// flat list of nodes, then parseXml walks it. The writers go through puzzleOfStage, except
// writeGrid, which reads the stage's cells directly.
constexpr int kMaxXmlDepth = 32;

// Plain comparison keeps the locale out of it and accepts a negative char, which std::isdigit
// would need cast first.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// The result is a view into the caller's text and lives no longer than that text. A string of
// blanks gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A short, printable quote of outside text for a message.
std::string quote(std::string_view s) {
    std::string out = "\"";
    // The cut is at 24 bytes and each unprintable byte becomes one '?', so a quote stays on one
    // line and has at most 29 characters with its dots and quotation marks.
    for (char c : s.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
    if (s.size() > 24) out += "...";
    return out + "\"";
}

// Splits into lines, dropping a carriage return before each line feed.
std::vector<std::string_view> splitLines(std::string_view text) {
    // The lines are views into text, and blank lines are kept, so index + 1 is the line number the
    // readers report.
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack a line feed. Setting end to the size then puts pos past the end
        // and stops the loop. A text that does end in a line feed gets no extra empty line.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// A decimal number of at most a few digits; false for anything else.
bool smallNumber(std::string_view s, int& value) {
    // Six digits stay below 1000000, so the sum below cannot overflow an int. Signs, blanks and
    // points are refused; leading zeros are allowed. After a false return value may hold a partial
    // number.
    if (s.empty() || s.size() > 6) return false;
    value = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Builds the result for a failed read: puzzles stays empty, so puzzles read earlier from the same
// text are dropped with it.
PuzzleParse failure(PuzzleFormat format, int line, std::string why) {
    PuzzleParse p;
    p.format = format;
    p.errorLine = line;
    p.error = std::move(why);
    return p;
}

// "3,1 2" -> {3,1,2}; "0" -> {}. Numbers are separated by commas and/or blanks.
bool parseClue(std::string_view s, std::vector<int>& out, std::string& why) {
    out.clear();
    std::size_t i = 0;
    bool sawZero = false;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ',' || s[i] == ' ' || s[i] == '\t')) ++i;
        // Reached after trailing separators; without this test the digit scan would find nothing
        // and report a bad clue.
        if (i == s.size()) break;
        std::size_t j = i;
        while (j < s.size() && isDigit(s[j])) ++j;
        int v = 0;
        // j == i means that the character is neither a digit nor a separator. A run longer than
        // the largest side is refused here, whatever the line's real length turns out to be.
        if (j == i || !smallNumber(s.substr(i, j - i), v) || v > kMaxTextSide) {
            why = "not a list of run lengths: " + quote(s);
            return false;
        }
        // The digits must end at a separator or at the end of the text, so "3x" is refused rather
        // than read as 3.
        if (j < s.size() && s[j] != ',' && s[j] != ' ' && s[j] != '\t') {
            why = "not a list of run lengths: " + quote(s);
            return false;
        }
        // A zero is only remembered, not stored, because an empty vector is how the rest of the
        // code writes a line without filled cells.
        if (v == 0)
            sawZero = true;
        else
            out.push_back(v);
        i = j;
    }
    if (sawZero && !out.empty()) {
        why = "a run of length 0 beside other runs: " + quote(s);
        return false;
    }
    // A line of separators alone, such as ",", ends up here: no run was read and no 0 was written.
    if (!sawZero && out.empty()) {
        why = "an empty clue line (write 0 for a line without filled cells)";
        return false;
    }
    return true;
}

// Runs of a clue must fit into its line.
bool clueFits(const std::vector<int>& clue, int n, std::string& why) {
    // Neighbouring runs need at least one empty cell between them, so k runs add k - 1 gaps:
    // {3,1,2} needs 2 + 6 = 8 cells and fails on a line of 7.
    long need = clue.empty() ? 0 : static_cast<long>(clue.size()) - 1;
    for (int v : clue) need += v;
    if (need <= n) return true;
    why = "runs need " + std::to_string(need) + " cells, the line has " + std::to_string(n);
    return false;
}

// The checks every format shares once a puzzle is read; lineOf gives the line of a row's or a
// column's clue (or of the whole section) for the message.
template <typename LineOf>
bool checkPuzzle(TextPuzzle& p, LineOf lineOf, int goalLine, PuzzleParse& out) {
    // A picture alone is enough, and so are clues alone. The puzzle's own line is reported because
    // no section exists to point at.
    if (p.rows.empty() && p.goal.empty()) {
        out.errorLine = p.line;
        out.error = "neither clues nor a picture";
        return false;
    }
    // The range comes before everything that follows, since the loops and the product width *
    // height rely on both sides being small and positive.
    if (p.width < 1 || p.width > kMaxTextSide || p.height < 1 || p.height > kMaxTextSide) {
        out.errorLine = p.line;
        out.error = "size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " is outside 1.." +
                    std::to_string(kMaxTextSide);
        return false;
    }
    std::string why;
    if (!p.rows.empty() || !p.columns.empty()) {
        // Equal counts are also what makes the indexes p.rows[r] and p.columns[c] in the loops
        // below valid.
        if (p.rows.size() != static_cast<std::size_t>(p.height) ||
            p.columns.size() != static_cast<std::size_t>(p.width)) {
            // Index -1 asks lineOf for the line of a whole section instead of one clue, so every
            // lineOf that can get here must handle it.
            out.errorLine = lineOf(false, -1);
            out.error = std::to_string(p.rows.size()) + " row clues and " + std::to_string(p.columns.size()) +
                        " column clues for a " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                        " puzzle";
            return false;
        }
        for (int r = 0; r < p.height; ++r)
            if (!clueFits(p.rows[r], p.width, why)) {
                out.errorLine = lineOf(true, r);
                out.error = "bad clue line (row " + std::to_string(r + 1) + "): " + why;
                return false;
            }
        for (int c = 0; c < p.width; ++c)
            if (!clueFits(p.columns[c], p.height, why)) {
                out.errorLine = lineOf(false, c);
                out.error = "bad clue line (column " + std::to_string(c + 1) + "): " + why;
                return false;
            }
    }
    // Only the number of cells is compared; the picture is not held against the clues.
    if (!p.goal.empty() && p.goal.size() != static_cast<std::size_t>(p.width) * p.height) {
        out.errorLine = goalLine;
        out.error = "the goal has " + std::to_string(p.goal.size()) + " cells, the puzzle " +
                    std::to_string(p.width * p.height);
        return false;
    }
    return true;
}

// ---- .non ------------------------------------------------------------------------------------

std::string_view unquoted(std::string_view s) {
    s = trim(s);
    // Takes the first and the last quotation mark, so marks inside a title survive: "a "b" c"
    // gives a "b" c. With a single mark both positions are equal and the text is returned as it
    // is.
    const std::size_t a = s.find('"');
    const std::size_t b = s.rfind('"');
    if (a != std::string_view::npos && b > a) return s.substr(a + 1, b - a - 1);
    return s;
}

// ---- XML -------------------------------------------------------------------------------------

struct XmlNode {
    // Empty only for the root node that XmlReader makes itself; a parsed tag without a name is an
    // error.
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    // The character data directly inside this element. Pieces before, between and after its
    // children are joined; the children's own text is not included.
    std::string text;
    // Indexes into the reader's node vector. Pointers would dangle, because the vector grows and
    // moves its nodes during the parse.
    std::vector<int> children;
    int line = 1;

    // The first of several attributes with the same key wins. The pointer leads into attrs, so it
    // holds only while the node stays where it is; null means that the attribute is absent.
    const std::string* attr(std::string_view key) const {
        for (const auto& [k, v] : attrs)
            if (k == key) return &v;
        return nullptr;
    }
};

// A parser without recursion for the part of XML that puzzle files need. It walks the text once,
// keeps the unclosed elements on a stack and appends each element when its opening tag has been
// read. Names keep their namespace prefix. The nodes own copies of their strings and do not depend
// on the source text.
class XmlReader {
public:
    // Node 0 is a nameless root, so each element has a parent and the stack of open elements is
    // never empty.
    explicit XmlReader(std::string_view text) : text_(text) { nodes_.push_back(XmlNode{}); }

    bool parse() {
        // Indexes of the elements not yet closed, innermost last. A size of 1 means that only the
        // root is left and the position is outside any element.
        std::vector<int> open{0};
        while (pos_ < text_.size()) {
            if (text_[pos_] != '<') {
                // find gives npos when no tag follows; the minimum then takes the text up to its
                // end.
                const std::size_t end = std::min(text_.find('<', pos_), text_.size());
                std::string_view chunk = text_.substr(pos_, end - pos_);
                // Text outside all elements is skipped without an error; inside, it goes to the
                // innermost open element.
                if (open.size() > 1) decode(chunk, nodes_[open.back()].text);
                advance(end);
                continue;
            }
            // The order of these tests matters: comments and CDATA also begin with "<!", so they
            // must be recognised before the general declaration.
            if (starts("<?")) {
                if (!skipPast("?>")) return fail("an unfinished <? ... ?>");
            } else if (starts("<!--")) {
                if (!skipPast("-->")) return fail("an unfinished comment");
            } else if (starts("<![CDATA[")) {
                const std::size_t end = text_.find("]]>", pos_);
                if (end == std::string_view::npos) return fail("an unfinished CDATA section");
                // The 9 is the length of "<![CDATA[". The content is appended without decode, so
                // &amp; inside CDATA keeps its five characters.
                if (open.size() > 1) nodes_[open.back()].text += text_.substr(pos_ + 9, end - pos_ - 9);
                advance(end + 3);
            } else if (starts("<!")) {
                if (!skipDeclaration()) return fail("an unfinished <! declaration");
            } else if (starts("</")) {
                advance(pos_ + 2);
                const std::string name = readName();
                skipSpace();
                if (pos_ >= text_.size() || text_[pos_] != '>') return fail("a broken closing tag");
                advance(pos_ + 1);
                // The size is tested first, so a stray closing tag cannot match or pop the root.
                // Names must agree exactly, upper and lower case included.
                if (open.size() < 2 || nodes_[open.back()].name != name)
                    return fail(
                        "</" + name + "> closes " +
                        (open.size() < 2 ? std::string("nothing") : "<" + nodes_[open.back()].name + ">"));
                open.pop_back();
            } else {
                // Taken before the tag is read, because attributes may spread over several lines
                // and messages should name the line where the element starts.
                const int line = line_;
                advance(pos_ + 1);
                XmlNode node;
                node.line = line;
                node.name = readName();
                if (node.name.empty()) return fail("a tag without a name");
                bool selfClosing = false;
                // Each turn reads either the end of the tag or one whole attribute. The missing
                // ends are tested after each skipSpace, since that may have reached the end of the
                // text.
                for (;;) {
                    skipSpace();
                    if (pos_ >= text_.size()) return fail("an unfinished <" + node.name + ">");
                    if (text_[pos_] == '>') {
                        advance(pos_ + 1);
                        break;
                    }
                    if (starts("/>")) {
                        advance(pos_ + 2);
                        selfClosing = true;
                        break;
                    }
                    std::string key = readName();
                    skipSpace();
                    if (key.empty() || pos_ >= text_.size() || text_[pos_] != '=')
                        return fail("a broken attribute in <" + node.name + ">");
                    advance(pos_ + 1);
                    skipSpace();
                    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
                        return fail("an attribute value without quotes in <" + node.name + ">");
                    const char q = text_[pos_];
                    // The value runs to the next quote of the same kind, so it may hold the other
                    // kind as well as '<' and '>'.
                    const std::size_t end = text_.find(q, pos_ + 1);
                    if (end == std::string_view::npos) return fail("an unfinished attribute value");
                    std::string value;
                    decode(text_.substr(pos_ + 1, end - pos_ - 1), value);
                    advance(end + 1);
                    node.attrs.emplace_back(std::move(key), std::move(value));
                }
                // open includes the root, so its size equals the depth of the new element: 32
                // nested elements pass, the 33rd is refused.
                if (open.size() > kMaxXmlDepth)
                    return fail("elements nested deeper than " + std::to_string(kMaxXmlDepth));
                // The index is taken before the push. The parent is then reached through the
                // vector again, because push_back may have moved all nodes.
                const int index = static_cast<int>(nodes_.size());
                nodes_.push_back(std::move(node));
                nodes_[open.back()].children.push_back(index);
                // A self-closing element has no closing tag to pop it, so it must stay off the
                // stack.
                if (!selfClosing) open.push_back(index);
            }
        }
        // The innermost unclosed element is reported with the line of its opening tag, since the
        // end of the text would say little about the cause.
        if (open.size() > 1) {
            errorLine_ = nodes_[open.back()].line;
            error_ = "<" + nodes_[open.back()].name + "> is never closed";
            return false;
        }
        return true;
    }

    // The nodes stand in the order of their opening tags after the root, so a plain loop over them
    // meets the elements in document order.
    const std::vector<XmlNode>& nodes() const { return nodes_; }
    int errorLine() const { return errorLine_; }
    const std::string& error() const { return error_; }

private:
    // Near the end substr returns fewer characters and the comparison fails. It needs pos_ to be
    // at most the size, which the clamp in advance ensures.
    bool starts(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

    // The only place that moves pos_, so the line count cannot drift from it. Each character is
    // counted once; going backwards would not take lines off again.
    void advance(std::size_t to) {
        to = std::min(to, text_.size());
        for (std::size_t i = pos_; i < to; ++i) line_ += text_[i] == '\n';
        pos_ = to;
    }

    bool skipPast(std::string_view end) {
        const std::size_t at = text_.find(end, pos_);
        // On failure the position stays where it was, so the message names the line where the
        // construct began.
        if (at == std::string_view::npos) return false;
        advance(at + end.size());
        return true;
    }

    // <!DOCTYPE ...> with an optional [internal subset].
    bool skipDeclaration() {
        // Only a '>' outside brackets and quotes ends the declaration. In <!DOCTYPE a [<!ENTITY b
        // "x>">]> the first is quoted, the second stands at depth 1, and the last one ends it.
        // Entities declared there are skipped, not remembered.
        int depth = 0;
        char q = 0;
        for (std::size_t i = pos_ + 2; i < text_.size(); ++i) {
            const char c = text_[i];
            if (q) {
                if (c == q) q = 0;
            } else if (c == '"' || c == '\'') {
                q = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                advance(i + 1);
                return true;
            }
        }
        return false;
    }

    void skipSpace() {
        std::size_t i = pos_;
        while (i < text_.size() && isSpace(text_[i])) ++i;
        advance(i);
    }

    std::string readName() {
        std::size_t i = pos_;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold. An empty result means no name character stood here, and the callers test for
        // that.
        while (i < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[i])) || text_[i] == '_' ||
                                    text_[i] == ':' || text_[i] == '-' || text_[i] == '.'))
            ++i;
        std::string name(text_.substr(pos_, i - pos_));
        advance(i);
        return name;
    }

    // Character and entity references; anything outside printable ASCII becomes '?'.
    static void decode(std::string_view s, std::string& out) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Bytes that belong to no reference are copied as they are, whatever their value.
            if (s[i] != '&') {
                out += s[i];
                continue;
            }
            const std::size_t semi = s.find(';', i);
            // A name of more than 9 characters, or no semicolon at all, makes this a plain
            // ampersand. Only the '&' is written here; the characters after it are copied by the
            // following turns.
            if (semi == std::string_view::npos || semi - i > 10) {
                out += '&';
                continue;
            }
            const std::string_view ref = s.substr(i + 1, semi - i - 1);
            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                long v = 0;
                const bool hex = ref[1] == 'x' || ref[1] == 'X';
                // Demands at least one digit after "#" or "#x"; otherwise &#x; would pass as the
                // number 0.
                bool ok = ref.size() > (hex ? 2u : 1u);
                for (std::size_t k = hex ? 2 : 1; ok && k < ref.size(); ++k) {
                    const char c = ref[k];
                    const int d = isDigit(c)                    ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1;
                    if (d < 0) ok = false;
                    // The value sticks at one above the largest Unicode code point, so it cannot
                    // overflow. &#65; goes 6, 65 and &#x41; goes 4, 4 * 16 + 1 = 65: both give
                    // 'A'.
                    v = std::min(v * (hex ? 16 : 10) + d, 0x10FFFFL + 1);
                }
                if (!ok) {
                    out += '&';
                    continue;
                }
                // Line feed and tab survive along with printable ASCII. Any other code gives a
                // single '?', so &#233; is one character in the result.
                out += (v >= 32 && v < 127) || v == '\n' || v == '\t' ? static_cast<char>(v) : '?';
            } else {
                // An unknown name stays readable: &nbsp; comes out unchanged, because the turns
                // that follow copy the rest of it.
                out += '&';
                continue;
            }
            // Jumps to the semicolon, and the loop's own step then passes it. The branches that
            // wrote a bare '&' skip this with continue.
            i = semi;
        }
    }

    // Records the line of the current position, so it has to be called before moving on. It
    // returns false so that a caller can return its result directly.
    bool fail(std::string why) {
        errorLine_ = line_;
        error_ = std::move(why);
        return false;
    }

    // Not owned: the caller's buffer must stay alive while parse runs.
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::vector<XmlNode> nodes_;
    int errorLine_ = 0;
    std::string error_;
};

// ---- writers ---------------------------------------------------------------------------------

std::string nameOf(const StageData& s) {
    // The search stops after kNameSize - 1 bytes, so a name field without a terminator is still
    // read only within its array.
    const std::size_t length = std::find(s.name, s.name + kNameSize - 1, '\0') - s.name;
    std::string name(s.name, length);
    // A line break in the name would split the title line of the .non format into two.
    for (char& c : name)
        if (c == '\n' || c == '\r') c = ' ';
    return name;
}

std::string xmlEscaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // The casts matter where char is signed, as bytes above 127 would otherwise look
                // negative. A UTF-8 character of several bytes gives one '?' a byte, and the
                // output is pure ASCII whatever the encoding.
                out += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
        }
    }
    return out;
}

// Keeps the loops over a stage inside its grid: a negative side counts as 0 and one that is too
// large as kMaxSide.
int side(int v) {
    return std::clamp(v, 0, kMaxSide);
}

std::string joined(const std::vector<int>& clue, char sep) {
    // The form parseClue reads back as an empty clue; an empty line would end the section or be
    // skipped.
    if (clue.empty()) return "0";
    std::string out;
    for (std::size_t i = 0; i < clue.size(); ++i) {
        if (i > 0) out += sep;
        out += std::to_string(clue[i]);
    }
    return out;
}

std::string number(double v) {
    char buf[32];
    // Two decimals are always printed, so the loop below stops at the point or at a digit other
    // than 0 and cannot eat zeros of the whole part: 100.00 becomes 100 and 7.50 becomes 7.5.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// The names are string literals, so the pointer stays valid. A value that matches no case falls
// through to the last return.
const char* puzzleFormatName(PuzzleFormat format) {
    switch (format) {
        case PuzzleFormat::Non:
            return "non";
        case PuzzleFormat::Xml:
            return "xml";
        case PuzzleFormat::Grid:
            return "grid";
    }
    return "unknown";
}

PuzzleParse parsePuzzleText(std::string_view text) {
    std::string_view body = text;
    // A UTF-8 byte order mark would otherwise hide the first character from the tests below. It
    // holds no line feed, so line numbers do not change.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    // Used only to choose the reader. The leading blanks stay in body, so the reader counts its
    // lines from the true start.
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && body[first] == '<') return parseXml(body);
    if (first != std::string_view::npos && (body[first] == '#' || body[first] == '.')) return parseGrid(body);
    // Everything else goes to the .non reader, empty text included, which then fails there with
    // the missing width or height.
    return parseNon(body);
}

// Reads line by line with a small state: outside a section a line is a keyword and its value,
// inside one it is a clue. What is missing can be told only at the end, since width, height and
// the sections may come in any order.
PuzzleParse parseNon(std::string_view text) {
    const PuzzleFormat kFormat = PuzzleFormat::Non;
    TextPuzzle p;
    enum class Section { None, Rows, Columns } section = Section::None;
    // A sections's line number also tells whether it was seen: 0 means not yet, as lines count
    // from 1.
    int rowsLine = 0, columnsLine = 0, goalLine = 0, sizeLine = 1;
    bool haveWidth = false, haveHeight = false;
    // Source lines of the clues, pushed together with p.rows and p.columns so that one index fits
    // both.
    std::vector<int> rowLines, colLines;
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const std::string_view line = trim(lines[i]);
        if (section != Section::None) {
            auto& clues = section == Section::Rows ? p.rows : p.columns;
            auto& where = section == Section::Rows ? rowLines : colLines;
            if (line.empty()) {
                // Blank lines between the keyword and the first clue are passed over; after at
                // least one clue a blank line ends the section.
                if (!clues.empty()) section = Section::None;
                continue;
            }
            // Only a letter can start a keyword here. Any other character is taken for a clue, so
            // a malformed one is reported instead of being ignored.
            if (!std::isalpha(static_cast<unsigned char>(line[0]))) {
                // Tested before the clue is read, so the lists cannot grow beyond the largest side
                // however long the text is.
                if (clues.size() >= static_cast<std::size_t>(kMaxTextSide))
                    return failure(kFormat, lineNo,
                                   "more than " + std::to_string(kMaxTextSide) + " clue lines");
                std::vector<int> clue;
                std::string why;
                if (!parseClue(line, clue, why)) return failure(kFormat, lineNo, "bad clue line: " + why);
                clues.push_back(std::move(clue));
                where.push_back(lineNo);
                continue;
            }
            // A keyword ends the section without a blank line, and the same line is then handled
            // as a keyword below.
            section = Section::None;
        }
        if (line.empty()) continue;
        std::size_t end = 0;
        while (end < line.size() && !isSpace(line[end])) ++end;
        const std::string_view key = line.substr(0, end);
        const std::string_view rest = trim(line.substr(end));
        if (key == "width" || key == "height") {
            int v = 0;
            if (!smallNumber(rest, v) || v < 1 || v > kMaxTextSide)
                return failure(kFormat, lineNo,
                               std::string(key) + " must be a number from 1 to " +
                                   std::to_string(kMaxTextSide) + ", not " + quote(rest));
            (key == "width" ? p.width : p.height) = v;
            (key == "width" ? haveWidth : haveHeight) = true;
            sizeLine = lineNo;
        } else if (key == "rows" || key == "columns") {
            int& at = key == "rows" ? rowsLine : columnsLine;
            // A repeated section is refused, because its clues would be appended to those of the
            // first.
            if (at != 0) return failure(kFormat, lineNo, "a second " + std::string(key) + " section");
            at = lineNo;
            section = key == "rows" ? Section::Rows : Section::Columns;
        } else if (key == "goal") {
            const std::string_view cells = unquoted(rest);
            // The length is limited before a cell is copied. The exact size is left to
            // checkPuzzle, because width and height may still follow.
            if (cells.size() > static_cast<std::size_t>(kMaxTextSide) * kMaxTextSide)
                return failure(kFormat, lineNo, "the goal is longer than any puzzle");
            // A later goal line replaces an earlier one instead of adding to it.
            p.goal.clear();
            for (char c : cells) {
                if (c != '0' && c != '1')
                    return failure(kFormat, lineNo, "the goal holds a character other than 0 and 1");
                p.goal.push_back(static_cast<int8_t>(c - '0'));
            }
            goalLine = lineNo;
        } else if (key == "title") {
            p.title = std::string(unquoted(rest));
        } else if (isDigit(key[0])) {
            // Catches clues after a blank line in the middle of a section. Treated like an unknown
            // keyword they would vanish silently.
            return failure(kFormat, lineNo, "a clue line outside the rows and columns sections");
        }
        // Other keywords (catalogue, by, copyright, license, color, ...) say nothing about the cells.
    }
    if (!haveWidth || !haveHeight) return failure(kFormat, sizeLine, "width or height is missing");
    if (rowsLine == 0 || columnsLine == 0)
        return failure(kFormat, sizeLine, "the rows or columns section is missing");
    PuzzleParse out;
    out.format = kFormat;
    const auto lineOf = [&](bool row, int index) {
        // Only the count test asks with a negative index. The rows section is named if its count
        // is wrong; otherwise the columns must be at fault.
        if (index < 0) return p.rows.size() != static_cast<std::size_t>(p.height) ? rowsLine : columnsLine;
        return row ? rowLines[index] : colLines[index];
    };
    // checkPuzzle has already put the line and the message into out, so it is returned as it
    // stands.
    if (!checkPuzzle(p, lineOf, goalLine, out)) return out;
    out.ok = true;
    out.puzzles.push_back(std::move(p));
    return out;
}

// Reads a picture without clues: each line is a row, the first row sets the width, and the cells
// are collected row by row in goal. Blank lines around the picture are dropped, but still count in
// the line numbers.
PuzzleParse parseGrid(std::string_view text) {
    const PuzzleFormat kFormat = PuzzleFormat::Grid;
    TextPuzzle p;
    const std::vector<std::string_view> lines = splitLines(text);
    std::size_t firstRow = 0;
    while (firstRow < lines.size() && trim(lines[firstRow]).empty()) ++firstRow;
    std::size_t lastRow = lines.size();
    while (lastRow > firstRow && trim(lines[lastRow - 1]).empty()) --lastRow;
    p.line = static_cast<int>(firstRow) + 1;
    for (std::size_t i = firstRow; i < lastRow; ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        // Only trailing blanks are removed. A leading blank is refused as a character, since
        // dropping it would shift the row's cells to the left.
        std::string_view row = lines[i];
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.remove_suffix(1);
        // The ends were trimmed above, so a blank line here has rows on both sides.
        if (row.empty()) return failure(kFormat, lineNo, "a blank line inside the grid");
        if (row.size() > static_cast<std::size_t>(kMaxTextSide))
            return failure(kFormat, lineNo, "a row wider than " + std::to_string(kMaxTextSide) + " cells");
        // Checked before the row is added; together with the width limit this bounds the size of
        // goal.
        if (p.height == kMaxTextSide)
            return failure(kFormat, lineNo, "more than " + std::to_string(kMaxTextSide) + " rows");
        if (p.height == 0) p.width = static_cast<int>(row.size());
        if (static_cast<int>(row.size()) != p.width)
            return failure(kFormat, lineNo,
                           "a row of " + std::to_string(row.size()) + " cells, the first has " +
                               std::to_string(p.width));
        for (char c : row) {
            if (c != '#' && c != '.')
                return failure(kFormat, lineNo,
                               std::string("the character ") + quote(std::string_view(&c, 1)) +
                                   " is neither # (filled) nor . (empty)");
            p.goal.push_back(c == '#' ? 1 : 0);
        }
        ++p.height;
    }
    if (p.height == 0) return failure(kFormat, 1, "no grid rows");
    PuzzleParse out;
    out.format = kFormat;
    // A grid has no clues, so checkPuzzle skips the part that calls lineOf; the lambda is there
    // only because the template needs one.
    if (!checkPuzzle(
            p, [&](bool, int) { return p.line; }, p.line, out))
        return out;
    out.ok = true;
    out.puzzles.push_back(std::move(p));
    return out;
}

// Parses the whole text first, then turns each puzzle element into a TextPuzzle. Its children are
// handled in document order, and the size is settled after the last of them, because clues and
// solution may come in either order. One bad puzzle fails the whole text.
PuzzleParse parseXml(std::string_view text) {
    const PuzzleFormat kFormat = PuzzleFormat::Xml;
    XmlReader xml(text);
    if (!xml.parse()) return failure(kFormat, xml.errorLine(), "not well-formed XML: " + xml.error());
    const std::vector<XmlNode>& nodes = xml.nodes();
    PuzzleParse out;
    out.format = kFormat;
    // The loop runs over all nodes, so a puzzle element is found at any depth, inside a puzzleset
    // or as the outermost element.
    for (const XmlNode& node : nodes) {
        if (node.name != "puzzle") continue;
        TextPuzzle p;
        p.line = node.line;
        // A missing type counts as grid.
        if (const std::string* type = node.attr("type"); type && *type != "grid")
            return failure(kFormat, node.line, "a puzzle of type " + quote(*type) + "; only grid puzzles");
        const std::string* dflt = node.attr("defaultcolor");
        const std::string black = dflt ? *dflt : "black";
        const std::string* bg = node.attr("backgroundcolor");
        const std::string white = bg ? *bg : "white";
        // The cell characters that apply when no color element names others; writeXml writes the
        // same two.
        char blackChar = 'X', whiteChar = '.';
        int colours = 0;
        // Until a section is found, messages point at the puzzle element itself.
        int rowsLine = node.line, colsLine = node.line, goalLine = node.line;
        std::vector<int> rowLines, colLines;
        bool haveRows = false, haveCols = false;
        for (int childIndex : node.children) {
            const XmlNode& child = nodes[childIndex];
            if (child.name == "title") {
                p.title = std::string(trim(child.text));
            } else if (child.name == "color") {
                ++colours;
                const std::string* name = child.attr("name");
                const std::string* ch = child.attr("char");
                // Only a single character can stand for a cell; otherwise the default stays. The
                // change reaches only the solutions that come after this element.
                if (name && ch && ch->size() == 1) {
                    if (*name == black) blackChar = (*ch)[0];
                    if (*name == white) whiteChar = (*ch)[0];
                }
            } else if (child.name == "clues") {
                const std::string* type = child.attr("type");
                const bool rows = type && *type == "rows";
                if (!type || (!rows && *type != "columns"))
                    return failure(kFormat, child.line, "clues of a type other than rows or columns");
                // Picks the flag of the kind being read, so one set of rows and one of columns may
                // come in either order.
                if (rows ? haveRows : haveCols)
                    return failure(kFormat, child.line, "a second set of " + *type + " clues");
                (rows ? haveRows : haveCols) = true;
                (rows ? rowsLine : colsLine) = child.line;
                auto& clues = rows ? p.rows : p.columns;
                auto& where = rows ? rowLines : colLines;
                for (int lineIndex : child.children) {
                    const XmlNode& line = nodes[lineIndex];
                    if (line.name != "line") continue;
                    if (clues.size() >= static_cast<std::size_t>(kMaxTextSide))
                        return failure(kFormat, line.line,
                                       "more than " + std::to_string(kMaxTextSide) + " lines");
                    std::vector<int> clue;
                    for (int countIndex : line.children) {
                        const XmlNode& count = nodes[countIndex];
                        if (count.name != "count") continue;
                        // A count without a color attribute is black. Another colour would need
                        // rules for touching runs that the clue lists cannot express.
                        if (const std::string* colour = count.attr("color"); colour && *colour != black)
                            return failure(kFormat, count.line,
                                           "a colour puzzle: only black and white can be read");
                        int v = 0;
                        if (!smallNumber(trim(count.text), v) || v > kMaxTextSide)
                            return failure(
                                kFormat, count.line,
                                "bad clue line: " + quote(trim(count.text)) + " is not a run length");
                        // Zeros are dropped, so <count>0</count> and a line without counts both
                        // give the empty clue.
                        if (v > 0) clue.push_back(v);
                    }
                    clues.push_back(std::move(clue));
                    where.push_back(line.line);
                }
            } else if (child.name == "solution") {
                const std::string* type = child.attr("type");
                // A solution without a type counts as the goal, and the first one that yielded
                // cells is kept.
                if ((type && *type != "goal") || !p.goal.empty())
                    continue;  // saved states and other solutions
                goalLine = child.line;
                for (int imageIndex : child.children) {
                    const XmlNode& image = nodes[imageIndex];
                    if (image.name != "image") continue;
                    goalLine = image.line;
                    // A width of -1 means that no row has been read, so the first row sets it and
                    // the later ones must match.
                    int width = -1, height = 0;
                    for (std::string_view row : splitLines(image.text)) {
                        row = trim(row);
                        if (row.empty()) continue;
                        // The length comes first because a lone '|' would pass as both its own
                        // first and last character.
                        if (row.size() < 2 || row.front() != '|' || row.back() != '|')
                            return failure(kFormat, image.line, "a solution row not written as |...|");
                        row = row.substr(1, row.size() - 2);
                        // The height is compared before the row is added, so goal cannot grow past
                        // the largest picture.
                        if (row.size() > static_cast<std::size_t>(kMaxTextSide) || height == kMaxTextSide)
                            return failure(kFormat, image.line, "a solution larger than any puzzle");
                        if (width >= 0 && static_cast<int>(row.size()) != width)
                            return failure(kFormat, image.line, "solution rows of different widths");
                        width = static_cast<int>(row.size());
                        for (char c : row) {
                            if (c != blackChar && c != whiteChar)
                                return failure(kFormat, image.line,
                                               std::string("the solution cell ") +
                                                   quote(std::string_view(&c, 1)) +
                                                   " is neither black nor white");
                            p.goal.push_back(c == blackChar ? 1 : 0);
                        }
                        ++height;
                    }
                    // The picture gives the size only while no clues have been read. If clues
                    // follow later, their line counts replace it below.
                    if (!haveRows && !haveCols) p.width = std::max(width, 0), p.height = height;
                    break;
                }
            }
        }
        // Judged after all children, because the color elements may stand anywhere among them.
        if (colours > 2)
            return failure(kFormat, node.line, "a colour puzzle: only black and white can be read");
        if (haveRows != haveCols)
            return failure(kFormat, node.line,
                           haveRows ? "row clues without column clues" : "column clues without row clues");
        if (haveRows) {
            // Each column clue stands for one column and each row clue for one row, so the number
            // of lines is the size. The count test in checkPuzzle therefore cannot fail here; it
            // still checks that the runs fit and that the goal has the right number of cells.
            p.width = static_cast<int>(p.columns.size());
            p.height = static_cast<int>(p.rows.size());
            if (p.width == 0 || p.height == 0) return failure(kFormat, node.line, "clues without lines");
        }
        const auto lineOf = [&](bool row, int index) {
            if (index < 0) return rowsLine;
            return row ? rowLines[index] : colLines[index];
        };
        if (!checkPuzzle(p, lineOf, goalLine, out)) {
            out.puzzles.clear();  // a file is taken whole or not at all
            return out;
        }
        out.puzzles.push_back(std::move(p));
    }
    // Well-formed XML of another kind ends here, as does one whose element is spelled Puzzle,
    // since names are compared exactly.
    if (out.puzzles.empty()) return failure(kFormat, 1, "no <puzzle> element");
    out.ok = true;
    return out;
}

// The common source of the writers that need clues. Clues and goal are both derived from the
// stage's cells by the same fill rule, so they agree with each other.
TextPuzzle puzzleOfStage(const StageData& s) {
    TextPuzzle p;
    p.title = nameOf(s);
    p.width = side(s.width);
    p.height = side(s.height);
    int nums[kMaxLineRuns];
    for (int r = 0; r < p.height; ++r) {
        // Cells of a row are one apart. The cap keeps the copy below within nums, and an empty row
        // gives k = 0 and so an empty clue.
        const int k = std::min(
            scanRuns(&s.grid[r][0], p.width, 1, FillRule::Solution, EmptyLine::None, nums, kMaxLineRuns),
            kMaxLineRuns);
        p.rows.emplace_back(nums, nums + k);
    }
    for (int c = 0; c < p.width; ++c) {
        // Cells of a column are kMaxSide apart, the full width of the grid array, whatever the
        // stage's own width is.
        const int k = std::min(scanRuns(&s.grid[0][c], p.height, kMaxSide, FillRule::Solution,
                                        EmptyLine::None, nums, kMaxLineRuns),
                               kMaxLineRuns);
        p.columns.emplace_back(nums, nums + k);
    }
    // The goal is packed to the puzzle's width: cell (r, c) is at r * width + c, without the
    // unused columns of the stage's grid.
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c)
            p.goal.push_back(countsAsFilled(s.grid[r][c], FillRule::Solution) ? 1 : 0);
    return p;
}

std::string writeNon(const StageData& s) {
    const TextPuzzle p = puzzleOfStage(s);
    // Quotation marks inside the title need no escaping, because unquoted takes the outermost pair
    // when the text is read back.
    std::string out = "title \"" + p.title + "\"\n";
    out += "width " + std::to_string(p.width) + "\nheight " + std::to_string(p.height) + "\n\nrows\n";
    for (const auto& clue : p.rows) out += joined(clue, ',') + "\n";
    // The blank line in front ends the rows section for a reader such as parseNon.
    out += "\ncolumns\n";
    for (const auto& clue : p.columns) out += joined(clue, ',') + "\n";
    out += "\ngoal \"";
    // The goal holds only 0 and 1, so adding it to '0' gives the right digit.
    for (int8_t v : p.goal) out += static_cast<char>('0' + v);
    out += "\"\n";
    return out;
}

std::string writeXml(const StageData* stages, int count) {
    std::string out = "<?xml version=\"1.0\"?>\n<puzzleset>\n";
    // A null array or a count of 0 or less leaves a puzzleset without puzzles.
    for (int i = 0; stages && i < count; ++i) {
        const TextPuzzle p = puzzleOfStage(stages[i]);
        out += "<puzzle type=\"grid\" defaultcolor=\"black\">\n";
        out += "<title>" + xmlEscaped(p.title) + "</title>\n";
        // Written before the solution, so a reader going in order knows both characters when it
        // meets the cells.
        out += "<color name=\"white\" char=\".\">fff</color>\n<color name=\"black\" char=\"X\">000</color>\n";
        // An empty clue is written as a line element without counts, which parseXml reads back as
        // empty.
        const auto clues = [&out](const char* type, const std::vector<std::vector<int>>& lines) {
            out += std::string("<clues type=\"") + type + "\">\n";
            for (const auto& clue : lines) {
                out += "<line>";
                for (int v : clue) out += "<count>" + std::to_string(v) + "</count>";
                out += "</line>\n";
            }
            out += "</clues>\n";
        };
        clues("columns", p.columns);
        clues("rows", p.rows);
        out += "<solution type=\"goal\">\n<image>\n";
        for (int r = 0; r < p.height; ++r) {
            // The bars mark where a row begins and ends: three cells with the outer two filled
            // give |X.X|.
            out += '|';
            for (int c = 0; c < p.width; ++c)
                out += p.goal[static_cast<std::size_t>(r) * p.width + c] ? 'X' : '.';
            out += "|\n";
        }
        out += "</image>\n</solution>\n</puzzle>\n";
    }
    out += "</puzzleset>\n";
    return out;
}

// Needs neither title nor clues, so it skips puzzleOfStage and applies the same side limit and
// fill rule itself. A stage without rows gives an empty string.
std::string writeGrid(const StageData& s) {
    std::string out;
    for (int r = 0; r < side(s.height); ++r) {
        for (int c = 0; c < side(s.width); ++c)
            out += countsAsFilled(s.grid[r][c], FillRule::Solution) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Works in two passes. The first converts the stages and finds the largest side and the longest
// clues, so that all blocks get the same size and line up. The second draws each block: title, row
// clues, column clues, then the grid lines.
std::string writeSvgSheet(const StageData* stages, int count, int first) {
    // At most 80 stages fit the sheet, 8 across and 10 down. A null array or a negative count
    // gives an empty sheet.
    count = stages ? std::clamp(count, 0, 80) : 0;
    constexpr double u = 10;  // one cell
    std::vector<TextPuzzle> puzzles;
    int n = 5;
    // These start at 1 because an empty clue still takes the room of the "0" drawn for it.
    std::size_t rowRuns = 1, colRuns = 1;
    for (int i = 0; i < count; ++i) {
        puzzles.push_back(puzzleOfStage(stages[i]));
        n = std::max({n, puzzles.back().width, puzzles.back().height});
        for (const auto& c : puzzles.back().rows) rowRuns = std::max(rowRuns, c.size());
        for (const auto& c : puzzles.back().columns) colRuns = std::max(colRuns, c.size());
    }
    // Room for the clues beside the grid, from the longest ones: with 3 runs left is 22.5 + 5 =
    // 27.5 and top is 16 + 24 = 40, which includes the title line.
    const double left = u * 0.75 * static_cast<double>(rowRuns) + u * 0.5;
    const double top = u * 1.6 + u * 0.8 * static_cast<double>(colRuns);
    const double blockW = left + n * u + u;
    const double blockH = top + n * u + u;
    // At least one block each way, even without stages, so the scale below does not divide by
    // zero.
    const int across = std::max(1, std::min(count, 8));
    // Rounds up, so 9 stages take (9 + 7) / 8 = 2 rows.
    const int down = std::max(1, (count + 7) / 8);
    const double w = blockW * across, h = blockH * down;
    // The smaller ratio makes both directions fit. With 80 stages of side 10 and 3 runs a block is
    // 137.5 x 150, the sheet 1100 x 1500, and the scale 190 / 1100 wins over 277 / 1500: about 190
    // x 259 mm. The drawing itself stays in unscaled units, as the viewBox does the conversion.
    const double scale = std::min(190.0 / w, 277.0 / h);  // an A4 page less its margins, in mm
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(w * scale) + "mm\" height=\"" +
           number(h * scale) + "mm\" viewBox=\"0 0 " + number(w) + " " + number(h) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "<g font-family=\"sans-serif\" fill=\"black\">\n";
    for (int i = 0; i < count; ++i) {
        const TextPuzzle& p = puzzles[static_cast<std::size_t>(i)];
        // Stage 10, counted from 0, goes to column 2 of block row 1.
        const double x0 = (i % 8) * blockW, y0 = (i / 8) * blockH;
        // The upper left corner of the cell grid; clues are placed backwards from it, cells and
        // lines forwards.
        const double gx = x0 + left, gy = y0 + top;
        // first is a zero-based offset: with first = 80 the sheet starts at number 81.
        out += "<g>\n<text x=\"" + number(x0 + u * 0.5) + "\" y=\"" + number(y0 + u) + "\" font-size=\"" +
               number(u * 0.8) + "\" font-weight=\"bold\">" + std::to_string(first + i + 1) + " " +
               xmlEscaped(p.title) + "</text>\n";
        for (int r = 0; r < p.height; ++r) {
            const std::vector<int>& clue = p.rows[static_cast<std::size_t>(r)];
            // An empty clue still gets one turn, which draws the "0".
            const std::size_t k = std::max<std::size_t>(clue.size(), 1);
            // The last run stands next to the grid and earlier ones move outwards. With 3 runs the
            // texts end 18, 10.5 and 3 units left of it, so short clues line up at the grid.
            for (std::size_t j = 0; j < k; ++j)
                out += "<text x=\"" + number(gx - u * 0.3 - u * 0.75 * static_cast<double>(k - 1 - j)) +
                       "\" y=\"" + number(gy + u * r + u * 0.72) + "\" font-size=\"" + number(u * 0.6) +
                       "\" text-anchor=\"end\">" + (clue.empty() ? "0" : std::to_string(clue[j])) +
                       "</text>\n";
        }
        for (int c = 0; c < p.width; ++c) {
            const std::vector<int>& clue = p.columns[static_cast<std::size_t>(c)];
            const std::size_t k = std::max<std::size_t>(clue.size(), 1);
            // The same from the bottom up: 3 runs have their baselines 19, 11 and 3 units above
            // the grid, and the last run is the lowest.
            for (std::size_t j = 0; j < k; ++j)
                out += "<text x=\"" + number(gx + u * c + u * 0.5) + "\" y=\"" +
                       number(gy - u * 0.3 - u * 0.8 * static_cast<double>(k - 1 - j)) + "\" font-size=\"" +
                       number(u * 0.6) + "\" text-anchor=\"middle\">" +
                       (clue.empty() ? "0" : std::to_string(clue[j])) + "</text>\n";
        }
        // A group of its own, so that the stroke applies to the lines and does not thicken the
        // text.
        out += "<g stroke=\"black\" fill=\"none\">\n";
        // One line more than there are rows, to close the grid. Every fifth line from the edge is
        // thicker, to help with counting cells.
        for (int r = 0; r <= p.height; ++r)
            out += "<line x1=\"" + number(gx) + "\" y1=\"" + number(gy + u * r) + "\" x2=\"" +
                   number(gx + u * p.width) + "\" y2=\"" + number(gy + u * r) + "\" stroke-width=\"" +
                   (r % 5 == 0 ? "0.6" : "0.2") + "\"/>\n";
        for (int c = 0; c <= p.width; ++c)
            out += "<line x1=\"" + number(gx + u * c) + "\" y1=\"" + number(gy) + "\" x2=\"" +
                   number(gx + u * c) + "\" y2=\"" + number(gy + u * p.height) + "\" stroke-width=\"" +
                   (c % 5 == 0 ? "0.6" : "0.2") + "\"/>\n";
        // Closes two groups, that of the lines and that of the stage, so each turn leaves only the
        // outer group open.
        out += "</g>\n</g>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace puzzle
