// Parses the desktop program's options; every mistake is reported, nothing is guessed.
#include "CommandLine.h"

#include <cstring>

namespace desktop {
namespace {

// Accepts plain digits only, so signs, spaces and an empty string fail. The limit of five
// characters keeps v at 99999 or less, well within int, before the range test; "720" builds up as
// 7, 72, 720. v may already be changed when the result is false.
bool parseSide(const std::string& s, int& v) {
    if (s.empty() || s.size() > 5) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= 16384;
}

}  // namespace

// Splits at the first x of either case, so "720x1280" gives 720 and 1280. A second x lands in the
// height part and fails there as a non-digit, and a missing side fails as empty. The width may be
// set even though the height is then refused, so use both only after true.
bool parseFrameSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

// Stops at the first mistake and describes it in error; out may by then hold the options read
// before it, so it is meant for use only after true. When an option is repeated the last value
// wins, except for --resources, which collects them.
bool parseCommandLine(int argc, char** argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        // Both "--opt VALUE" and "--opt=VALUE".
        if (arg.rfind("--", 0) == 0) {
            // The first equals sign is the divider, so a value may contain more of them:
            // --data-dir=a=b gives the value a=b. From here on arg is the bare option name, which
            // the comparisons and the error messages rely on.
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        // Fetches the option's value from either form. In the separate form it advances i, so the
        // main loop does not meet the value again as an argument, and it must therefore be called
        // just once per option. The next argument is taken as it stands, even if it begins with a
        // dash.
        auto needValue = [&](std::string& into) {
            if (hasInlineValue) {
                into = value;
            } else if (i + 1 < argc) {
                into = argv[++i];
            } else {
                error = "option " + arg + " needs a value";
                return false;
            }
            // Reached by "--log=" as well as by an empty separate argument.
            if (into.empty()) {
                error = "option " + arg + " needs a non-empty value";
                return false;
            }
            return true;
        };
        // Turns something like --headless=no into an error; if it were ignored, the switch would
        // be turned on against what was typed.
        auto noValue = [&]() {
            if (hasInlineValue) {
                error = "option " + arg + " takes no value";
                return false;
            }
            return true;
        };

        if (arg == "--resources") {
            std::string dir;
            if (!needValue(dir)) return false;
            // Kept in command-line order, which matters because the help text promises that the
            // first root that has a file wins.
            out.resources.push_back(dir);
        } else if (arg == "--data-dir") {
            if (!needValue(out.dataDir)) return false;
        } else if (arg == "--ranking-url") {
            if (!needValue(out.rankingUrl)) return false;
            // The separate flag lets the caller tell a given address from the field's initial
            // value; frameSet does the same for the frame size.
            out.rankingUrlSet = true;
        } else if (arg == "--headless") {
            if (!noValue()) return false;
            out.headless = true;
        } else if (arg == "--frame") {
            // Read into a local string first, so that the error message can quote the text exactly
            // as given.
            std::string f;
            if (!needValue(f)) return false;
            if (!parseFrameSize(f, out.frameWidth, out.frameHeight)) {
                error = "bad frame size '" + f + "' (expected WxH, for example 720x1280)";
                return false;
            }
            out.frameSet = true;
        } else if (arg == "--script") {
            if (!needValue(out.script)) return false;
        } else if (arg == "--editor") {
            if (!noValue()) return false;
            out.editor = true;
        } else if (arg == "--log") {
            if (!needValue(out.logFile)) return false;
        } else if (arg == "--help" || arg == "-h") {
            // Only arguments starting with two dashes are split at an equals sign, so this check
            // can fail for --help=x but not for -h; -h=x ends up as an unknown option.
            if (!noValue()) return false;
            // Parsing carries on, so a mistake later on the line still makes the whole call fail.
            // Acting on help and version is left to the caller.
            out.help = true;
        } else if (arg == "--version") {
            if (!noValue()) return false;
            // As with help, this only records the request.
            out.version = true;
        } else if (arg.rfind("-", 0) == 0) {
            // Has to come after all the known options, as it catches whatever else starts with a
            // dash, a lone "-" or "--" included.
            error = "unknown option '" + arg + "'";
            return false;
        } else {
            // The program takes no positional arguments, so a stray word, or a second value after
            // an option, is refused here.
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

std::string helpText(const char* programName) {
    // The fallback covers a null pointer as well as an empty string, since argv[0] may be either.
    std::string name = programName && *programName ? programName : "tilvane";
    size_t slash = name.rfind('/');
    // Keeps what follows the last slash: "/usr/bin/tilvane" is shown as "tilvane".
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // The text is written by hand and not derived from the parser, so a new option, a changed
    // default or a new script command has to be entered here too.
    return "Usage: " + name +
           " [options]\n"
           "Tilvane, the nonogram puzzle game.\n"
           "\n"
           "Options:\n"
           "  --resources DIR    a resource root; may repeat, the first that has a file wins\n"
           "                     (default: Resources/ beside the program, ../share/tilvane/ of\n"
           "                     an installed one, else the source tree's and the build's)\n"
           "  --data-dir DIR     where settings and user files live (default:\n"
           "                     $XDG_DATA_HOME/tilvane/, else ~/.local/share/tilvane/)\n"
           "  --ranking-url URL  base address of the ranking service (default:\n"
           "                     $TILVANE_RANKING_URL, else the game's own)\n"
           "  --headless         software rendering off screen, virtual clock, no audio device\n"
           "  --frame WxH        window / off-screen frame size in pixels, overriding the game's\n"
           "                     and the remembered window size\n"
           "  --script FILE      run an input script, then keep running (windowed) or end\n"
           "                     (headless)\n"
           "  --editor           open the stage editor once the game has started\n"
           "  --log FILE         also write the log to FILE\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "The data directory holds settings.json (settings and progress), window.json (the\n"
           "window's size and fullscreen state) and data/ (edited stage files).\n"
           "\n"
           "Keys: arrows or h j k l move the board's cursor, Space or Enter fills, X marks,\n"
           "Backspace or Delete clears, Shift with a move paints; Ctrl+Z undo, Ctrl+Y or\n"
           "Ctrl+Shift+Z redo, H hint, A automatic filling, Tab fill or X tool, F1 the key list,\n"
           "F11 or Alt+Enter fullscreen, Escape back. The right mouse button marks X, the\n"
           "middle one (or Shift with the left) clears.\n"
           "\n"
           "Script commands, one a line ('#' starts a comment; coordinates in design points):\n"
           "  wait SECONDS | tap X Y | down X Y | move X Y | up X Y | drag X1 Y1 X2 Y2 [STEPS]\n"
           "  rtap X Y | rdrag X1 Y1 X2 Y2 [STEPS] | mtap X Y | click PX PY (window pixels)\n"
           "  key NAME (back, f1-f12, backspace, space, enter, tab, delete, home, end, pageup,\n"
           "  pagedown, left, right, up, down, a-z, A-Z, 0-9; chords as ctrl+z, shift+left)\n"
           "  type TEXT | shot FILE.png | dump FILE.json | background | foreground | blur | focus\n"
           "  window W H | quit | abort\n"
           "\n"
           "Exit status: 0 normal end, 1 start-up failure (no display among them) or an output\n"
           "that could not be written, 2 bad command line, script or resource folder, " +
           "134 after the script's abort.\n";
}

}  // namespace desktop
