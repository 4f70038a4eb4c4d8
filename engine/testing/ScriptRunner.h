// Input scripts of the desktop program: parsed and checked as a whole, then run against a host
// (the headless harness, or the desktop program's real loop).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"

namespace tv {

// What a script drives. Coordinates are design points of the design resolution in force.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Lets `seconds` of game time pass: virtual 1/60 s frames headless, the real loop windowed.
    virtual void wait(double seconds) = 0;
    // One frame (the steps of a drag).
    virtual void frame() = 0;
    // `finger` tells touches apart: 0 for the plain commands, 0 to 9 for `finger N ...`; the
    // mouse's other buttons come as finger 0 too.
    virtual void touch(EventTouch::Phase phase, const Vec2& design, int finger,
                       PointerButton button = PointerButton::Primary) = 0;
    virtual void key(KeyCode code, bool pressed, unsigned modifiers = 0) = 0;
    // A left click at a point in window coordinates, translated as the window system's own.
    virtual void click(const Vec2& windowPoint) = 0;
    // Asks for a window size (headless: the off-screen frame's).
    virtual void window(int width, int height) = 0;
    // The window lost or regained the keyboard.
    virtual void focus(bool gained) = 0;
    // Draw the current state and save it; false (logged) on failure.
    virtual bool shot(const std::string& pngPath) = 0;
    virtual bool dump(const std::string& jsonPath) = 0;
    virtual void background() = 0;
    virtual void foreground() = 0;
    // True once the program is ending on its own (window closed, the director's end()).
    virtual bool isEnding() const = 0;
};

struct ScriptCommand {
    enum class Op {
        Wait,
        Tap,
        RTap,
        MTap,
        Click,
        Window,
        Down,
        Move,
        Up,
        Drag,
        RDrag,
        Finger,
        Key,
        Type,
        Shot,
        Dump,
        Background,
        Foreground,
        Blur,
        Focus,
        Quit,
        Abort
    };
    Op op = Op::Wait;
    int line = 0;
    double args[4] = {0, 0, 0, 0};                       // wait: seconds; touches: x y; drag: x1 y1 x2 y2
    int steps = 0;                                       // drag
    int finger = 0;                                      // finger: which one, 0 to 9
    EventTouch::Phase phase = EventTouch::Phase::Began;  // finger: down, move, up or cancel
    KeyCode key = KeyCode::KEY_NONE;
    unsigned modifiers = 0;  // key: the chord's kModShift / kModCtrl / kModAlt
    std::string text;        // type: the characters; shot / dump: the output path
    std::string source;      // the line as written, for the log
};

struct Script {
    std::string fileName;
    std::vector<ScriptCommand> commands;
};

// Script text: one command a line, '#' starts a comment (to the end of the line).
//   wait SECONDS | tap X Y | down X Y | move X Y | up X Y | drag X1 Y1 X2 Y2 [STEPS]
//   finger N down|move|up X Y | finger N cancel   (N from 0 to 9; the plain touches are finger 0)
//   rtap X Y | rdrag X1 Y1 X2 Y2 [STEPS] (right button) | mtap X Y (middle button)
//   key NAME (back, f1..f12, backspace, space, enter, minus, tab, delete, home, end, pageup,
//   pagedown, left, right, up, down, a-z, A-Z, 0-9), with modifiers as in ctrl+z, ctrl+shift+z
//   | type TEXT | shot FILE.png | dump FILE.json | background | foreground | blur | focus
//   | click PX PY (window coordinates) | window W H | quit | abort
// `type` presses and releases each character of the rest of the line (letters, digits, spaces,
// '-'). A cancel is the system taking finger N's touch back where it last was. A tap is a touch down and up
// at one point; a drag touches down at the start, then each of its STEPS is one frame followed by a move, the
// last one onto the end point, then lifts. Output paths are taken as written, so a relative one is relative
// to the current directory.
class ScriptRunner {
public:
    static constexpr int kDefaultDragSteps = 10;
    static constexpr int kMaxDragSteps = 100000;
    static constexpr int kFingers = 10;
    // Exit statuses of the desktop program.
    static constexpr int kScriptErrorStatus = 2;
    static constexpr int kAbortStatus = 134;

    enum class Outcome {
        Finished,  // every command ran
        Quit,      // `quit`: the caller ends the program normally
        Abort,     // `abort`: the caller ends the process at once, saving nothing
        Ended,     // the program ended on its own before the script did
    };
    struct Result {
        Outcome outcome = Outcome::Finished;
        int failedOutputs = 0;  // shots and dumps that could not be written
        int commandsRun = 0;
    };

    // Checks the whole text; every problem adds "FILE:LINE: message" to `errors`. True when none.
    static bool parse(const std::string& text, const std::string& fileName, Script& out,
                      std::vector<std::string>& errors);
    static bool load(const std::string& path, Script& out, std::vector<std::string>& errors);
    static Result run(const Script& script, ScriptHost& host);
};

}  // namespace tv
