// Input scripts: a line parser that rejects the whole script on any mistake, and the runner.
#include "engine/testing/ScriptRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace tv {
namespace {

using Op = ScriptCommand::Op;

// A row of the command table. A positive `numbers` sends the line through the shared numeric
// checks in parse(); zero means the command reads its own arguments there, or accepts none.
struct OpName {
    const char* name;
    Op op;
    int numbers;  // required numeric arguments
};
// Names are matched exactly, case included. A new command needs a row here and a case in run(); if
// it takes words or text, it needs a case in the second half of parse() as well, where the default
// refuses every argument.
const OpName kOps[] = {
    {"wait", Op::Wait, 1},
    {"tap", Op::Tap, 2},
    {"rtap", Op::RTap, 2},
    {"mtap", Op::MTap, 2},
    {"click", Op::Click, 2},
    {"window", Op::Window, 2},
    {"down", Op::Down, 2},
    {"move", Op::Move, 2},
    {"up", Op::Up, 2},
    {"drag", Op::Drag, 4},
    {"finger", Op::Finger, 0},
    {"rdrag", Op::RDrag, 4},
    {"key", Op::Key, 0},
    {"type", Op::Type, 0},
    {"shot", Op::Shot, 0},
    {"dump", Op::Dump, 0},
    {"background", Op::Background, 0},
    {"foreground", Op::Foreground, 0},
    {"blur", Op::Blur, 0},
    {"focus", Op::Focus, 0},
    {"quit", Op::Quit, 0},
    {"abort", Op::Abort, 0},
};

// Headless, an hour is 216,000 frames: longer waits are typos, not tests.
constexpr double kMaxWait = 3600;
constexpr int kMaxWindowSide = 16384;

// Carriage return counts as space, so scripts with Windows line ends parse the same. Newline is
// absent because parse() has already split the text at it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Runs of spaces separate tokens and never produce an empty one, so a trimmed line that is not
// empty has at least one token.
std::vector<std::string> tokens(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) ++i;
        size_t b = i;
        while (i < s.size() && !isSpace(s[i])) ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Plain decimal numbers only: "inf", "nan" and hex floats are typos in a script, not values.
bool parseNumber(const std::string& t, double& v) {
    if (t.empty() || t.size() > 64) return false;
    // The characters are checked before strtod sees them, because strtod itself would accept
    // "inf", "nan" and "0x10".
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    // The end pointer must reach the end of the token: "1-2" and "1e" both stop after the 1 and
    // are refused. The finite check catches values too large for a double, such as 1e999.
    return end == t.c_str() + t.size() && std::isfinite(v);
}

// Only `s` is folded to lower case, so the suffix must be given in lower case.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // An equal length is refused too: ".png" alone has no name before its extension.
    if (s.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The part of the line after the command word.
std::string restAfterWord(const std::string& line) {
    // Works on the line rather than on the tokens, so spaces inside the text survive: "shot my
    // file.png" yields "my  file.png" with both spaces.
    size_t i = 0;
    while (i < line.size() && isSpace(line[i])) ++i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    return trim(line.substr(i));
}

}  // namespace

// A bad line adds one error and parsing goes on, so a single pass reports the mistakes of the
// whole script. On false, `out` may still hold the commands of the good lines and must not be run.
bool ScriptRunner::parse(const std::string& text, const std::string& fileName, Script& out,
                         std::vector<std::string>& errors) {
    out.fileName = fileName;
    out.commands.clear();
    // Errors are appended to the caller's list, so success is judged by whether the list grew, not
    // by whether it is empty.
    size_t errorsBefore = errors.size();
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        // A final newline leaves one empty piece at the end of the text, which is no line. For
        // "wait 1\n" the first pass ends with pos at 7, the text's size, and the second pass stops
        // here.
        if (nl == text.size() && raw.empty()) break;
        auto fail = [&](const std::string& msg) {
            errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + msg);
        };
        // A '#' starts a comment wherever it stands, so typed text and file names cannot contain
        // one.
        size_t hash = raw.find('#');
        std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        // Blank and comment lines are skipped only after lineNo has counted them, which keeps
        // reported numbers equal to those in an editor.
        if (line.empty()) continue;
        std::vector<std::string> tok = tokens(line);
        const OpName* op = nullptr;
        for (const auto& o : kOps)
            if (tok[0] == o.name) op = &o;
        if (!op) {
            fail("unknown command '" + tok[0] + "'");
            continue;
        }
        ScriptCommand cmd;
        cmd.op = op->op;
        cmd.line = lineNo;
        cmd.source = line;
        size_t args = tok.size() - 1;
        bool ok = true;
        if (op->numbers > 0) {
            const bool drag = op->op == Op::Drag || op->op == Op::RDrag;
            // Drags alone take one optional argument more, the step count: "drag 0 0 100 0" and
            // "drag 0 0 100 0 4" are both valid.
            size_t maxArgs = static_cast<size_t>(op->numbers) + (drag ? 1 : 0);
            if (args < static_cast<size_t>(op->numbers)) {
                fail("'" + tok[0] + "' needs " + std::to_string(op->numbers) + " number" +
                     (op->numbers > 1 ? "s" : "") + ", got " + std::to_string(args));
                continue;
            }
            if (args > maxArgs) {
                fail("too many arguments for '" + tok[0] + "'");
                continue;
            }
            // Stops at the first bad number, so a line with several still gives one error.
            for (int i = 0; i < op->numbers && ok; ++i) {
                if (!parseNumber(tok[1 + i], cmd.args[i])) {
                    fail("bad number '" + tok[1 + i] + "'");
                    ok = false;
                }
            }
            if (!ok) continue;
            if (op->op == Op::Wait && (cmd.args[0] < 0 || cmd.args[0] > kMaxWait)) {
                fail("wait needs a time from 0 to " + std::to_string(static_cast<int>(kMaxWait)) +
                     " seconds");
                continue;
            }
            if (op->op == Op::Window) {
                const double w = cmd.args[0], h = cmd.args[1];
                // Whole numbers within this range make the casts to int in run() exact; 720.5 is
                // refused here rather than cut to 720 there.
                if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 || w > kMaxWindowSide ||
                    h > kMaxWindowSide) {
                    fail("'window' needs two whole numbers from 1 to " + std::to_string(kMaxWindowSide));
                    continue;
                }
            }
            if (drag) {
                cmd.steps = kDefaultDragSteps;
                // Five arguments can only mean that a step count was given, since the count was
                // limited above.
                if (args == 5) {
                    double s = 0;
                    // The lower bound of 1 matters to run(), which divides by the step count and
                    // relies on the last step to reach the end point.
                    if (!parseNumber(tok[5], s) || s != std::floor(s) || s < 1 || s > kMaxDragSteps) {
                        fail("bad step count '" + tok[5] + "' (a whole number from 1 to " +
                             std::to_string(kMaxDragSteps) + ")");
                        continue;
                    }
                    cmd.steps = static_cast<int>(s);
                }
            }
        } else {
            switch (op->op) {
                case Op::Finger: {
                    double n = -1;
                    // The argument count is tested first, so tok[1] here and tok[2] below exist.
                    // The range check is what keeps run() inside its fingerAt array.
                    if (args < 2 || !parseNumber(tok[1], n) || n != std::floor(n) || n < 0 || n >= kFingers) {
                        fail("'finger' needs a finger from 0 to 9 and down, move, up or cancel");
                        ok = false;
                        break;
                    }
                    cmd.finger = static_cast<int>(n);
                    const std::string& what = tok[2];
                    const bool cancel = what == "cancel";
                    if (what == "down")
                        cmd.phase = EventTouch::Phase::Began;
                    else if (what == "move")
                        cmd.phase = EventTouch::Phase::Moved;
                    else if (what == "up")
                        cmd.phase = EventTouch::Phase::Ended;
                    else if (cancel)
                        cmd.phase = EventTouch::Phase::Cancelled;
                    else {
                        fail("unknown finger action '" + what + "' (down, move, up or cancel)");
                        ok = false;
                        break;
                    }
                    // The count includes the finger and the action: "finger 1 cancel" has 2
                    // arguments and "finger 1 down 100 200" has 4. For "finger 1 up 5" the message
                    // subtracts those two and reports 1 number.
                    const size_t want = cancel ? 2 : 4;
                    if (args != want) {
                        fail(cancel ? "'finger N cancel' takes no position"
                                    : "'finger N " + what + "' needs 2 numbers, got " +
                                          std::to_string(args - 2));
                        ok = false;
                        break;
                    }
                    // Positions go into args[0] and args[1], the same slots as for tap and down,
                    // so run() builds its point in one way for all of them.
                    for (size_t i = 0; !cancel && i < 2 && ok; ++i)
                        if (!parseNumber(tok[3 + i], cmd.args[i])) {
                            fail("bad number '" + tok[3 + i] + "'");
                            ok = false;
                        }
                    break;
                }
                case Op::Key:
                    if (args != 1) {
                        fail(args == 0 ? "'key' needs a key name" : "too many arguments for 'key'");
                        ok = false;
                        break;
                    }
                    // The key and its modifiers are written as one token; with spaces between them
                    // the count check above refuses the line.
                    if (!keyChordFromName(tok[1].c_str(), cmd.key, cmd.modifiers)) {
                        fail("unknown key '" + tok[1] + "'");
                        ok = false;
                    }
                    break;
                case Op::Type:
                    // Taken from the line and not from the tokens, so the spaces between words are
                    // typed as they stand.
                    cmd.text = restAfterWord(line);
                    if (cmd.text.empty()) {
                        fail("'type' needs some text");
                        ok = false;
                        break;
                    }
                    // Each character must have a key before the command is accepted, so run() can
                    // look the keys up again without checking for KEY_NONE.
                    for (char c : cmd.text) {
                        char one[2] = {c, 0};
                        if (keyCodeFromName(one) == KeyCode::KEY_NONE) {
                            fail(std::string("cannot type '") + c +
                                 "' (letters, digits, spaces and '-' only)");
                            ok = false;
                            break;
                        }
                    }
                    break;
                case Op::Shot:
                case Op::Dump: {
                    const char* ext = op->op == Op::Shot ? ".png" : ".json";
                    cmd.text = restAfterWord(line);
                    if (cmd.text.empty()) {
                        fail(std::string("'") + tok[0] + "' needs a file name");
                        ok = false;
                    } else if (!endsWithNoCase(cmd.text, ext)) {
                        // `ext + 1` skips the dot, so the message says "png" or "json".
                        fail(std::string("'") + tok[0] + "' writes a " + (ext + 1) + " file: '" + cmd.text +
                             "'");
                        ok = false;
                    }
                    break;
                }
                // Reached by the commands made of a single word, such as background, blur and
                // quit.
                default:
                    if (args != 0) {
                        fail("'" + tok[0] + "' takes no arguments");
                        ok = false;
                    }
                    break;
            }
            if (!ok) continue;
        }
        out.commands.push_back(std::move(cmd));
    }
    return errors.size() == errorsBefore;
}

bool ScriptRunner::load(const std::string& path, Script& out, std::vector<std::string>& errors) {
    // Cleared before the file is opened, so a failed load does not leave the commands of an
    // earlier script in `out`.
    out.fileName = path;
    out.commands.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        errors.push_back(path + ": cannot read the script file");
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    // Scripts are short; anything past a few megabytes is not a script.
    constexpr size_t kMaxScript = 4u << 20;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kMaxScript) text.append(buf, n);
    // The error state has to be read before fclose(), after which the stream may no longer be
    // used. A failed read ends the loop just as the end of the file does, and only this tells them
    // apart.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        errors.push_back(path + ": cannot read the script file");
        return false;
    }
    // The read loop stops soon after the text passes the limit, so memory stays bounded and a text
    // longer than the limit marks a file that was too large. The script is refused, never run in
    // part.
    if (text.size() > kMaxScript) {
        errors.push_back(path + ": the script file is too large");
        return false;
    }
    return parse(text, path, out, errors);
}

// Plays the commands in order through the ScriptHost interface alone. The result tells why the run
// stopped, how many commands were begun and how many files could not be written; a failed shot or
// dump does not stop the script.
ScriptRunner::Result ScriptRunner::run(const Script& script, ScriptHost& host) {
    Result result;
    // Where each finger last was, for a cancel, which names no place.
    Vec2 fingerAt[kFingers];
    for (const ScriptCommand& c : script.commands) {
        // Asked before each command, so once the program is ending the remaining commands are
        // neither logged nor counted.
        if (host.isEnding()) {
            result.outcome = Outcome::Ended;
            return result;
        }
        tv::log("script %s:%d: %s", script.fileName.c_str(), c.line, tv::logText(c.source).c_str());
        // Counted before it is carried out, so a quit or abort is included in the number.
        ++result.commandsRun;
        const Vec2 p(static_cast<float>(c.args[0]), static_cast<float>(c.args[1]));
        // The plain pointer commands and "finger 0" share one finger, so their position is
        // recorded in its slot: after "down 10 20", "finger 0 cancel" is sent at 10, 20.
        if (c.op == Op::Tap || c.op == Op::Down || c.op == Op::Move || c.op == Op::Up) fingerAt[0] = p;
        if (c.op == Op::Drag)
            fingerAt[0] = Vec2(static_cast<float>(c.args[2]), static_cast<float>(c.args[3]));
        switch (c.op) {
            case Op::Wait:
                host.wait(c.args[0]);
                break;
            case Op::Tap:
                host.touch(EventTouch::Phase::Began, p, 0);
                // No frame runs between the down and the up, so both reach the game before its
                // next frame.
                host.touch(EventTouch::Phase::Ended, p, 0);
                break;
            case Op::Down:
                host.touch(EventTouch::Phase::Began, p, 0);
                break;
            case Op::Move:
                host.touch(EventTouch::Phase::Moved, p, 0);
                break;
            case Op::Up:
                host.touch(EventTouch::Phase::Ended, p, 0);
                break;
            case Op::RTap:
            case Op::MTap: {
                const PointerButton b = c.op == Op::RTap ? PointerButton::Secondary : PointerButton::Middle;
                host.touch(EventTouch::Phase::Began, p, 0, b);
                host.touch(EventTouch::Phase::Ended, p, 0, b);
                break;
            }
            case Op::Click:
                host.click(p);
                break;
            case Op::Window:
                host.window(static_cast<int>(c.args[0]), static_cast<int>(c.args[1]));
                break;
            case Op::Drag:
            case Op::RDrag: {
                const PointerButton b = c.op == Op::RDrag ? PointerButton::Secondary : PointerButton::Primary;
                const Vec2 to(static_cast<float>(c.args[2]), static_cast<float>(c.args[3]));
                host.touch(EventTouch::Phase::Began, p, 0, b);
                // Each step runs a frame and then moves, so the game sees the touch at every point
                // in between. "drag 0 0 100 0 4" takes four frames, with moves to x 25, 50, 75 and
                // 100.
                for (int i = 1; i <= c.steps; ++i) {
                    host.frame();
                    double t = static_cast<double>(i) / c.steps;
                    // The last step uses the end point directly, so rounding cannot leave the
                    // final move short of where the touch is lifted.
                    Vec2 q = i == c.steps ? to
                                          : Vec2(static_cast<float>(c.args[0] + (c.args[2] - c.args[0]) * t),
                                                 static_cast<float>(c.args[1] + (c.args[3] - c.args[1]) * t));
                    host.touch(EventTouch::Phase::Moved, q, 0, b);
                }
                host.touch(EventTouch::Phase::Ended, to, 0, b);
                break;
            }
            case Op::Finger:
                // A cancel keeps the stored position and is sent there: "finger 2 down 50 60"
                // followed by "finger 2 cancel" cancels at 50, 60.
                if (c.phase != EventTouch::Phase::Cancelled) fingerAt[c.finger] = p;
                host.touch(c.phase, fingerAt[c.finger], c.finger);
                break;
            case Op::Key:
                // Press and release carry the same modifiers and have no frame between them.
                host.key(c.key, true, c.modifiers);
                host.key(c.key, false, c.modifiers);
                break;
            case Op::Blur:
                host.focus(false);
                break;
            case Op::Focus:
                host.focus(true);
                break;
            case Op::Type:
                for (char ch : c.text) {
                    char one[2] = {ch, 0};
                    KeyCode k = keyCodeFromName(one);
                    // The characters follow one another without a frame in between, so the whole
                    // text arrives before the next frame; a script that needs time between keys
                    // has to use separate commands with waits.
                    host.key(k, true);
                    host.key(k, false);
                }
                break;
            case Op::Shot:
                if (!host.shot(c.text)) {
                    tv::log("script %s:%d: could not write %s", script.fileName.c_str(), c.line,
                            c.text.c_str());
                    ++result.failedOutputs;
                }
                break;
            case Op::Dump:
                if (!host.dump(c.text)) {
                    tv::log("script %s:%d: could not write %s", script.fileName.c_str(), c.line,
                            c.text.c_str());
                    ++result.failedOutputs;
                }
                break;
            case Op::Background:
                host.background();
                break;
            case Op::Foreground:
                host.foreground();
                break;
            case Op::Quit:
                // Quit and abort only stop the script and report which of them it was. The host is
                // not told, so acting on the outcome is up to the caller.
                result.outcome = Outcome::Quit;
                return result;
            case Op::Abort:
                result.outcome = Outcome::Abort;
                return result;
        }
    }
    // The last command may itself have ended the program, for example during a wait, and the check
    // at the top of the loop does not run again after it.
    result.outcome = host.isEnding() ? Outcome::Ended : Outcome::Finished;
    return result;
}

}  // namespace tv
