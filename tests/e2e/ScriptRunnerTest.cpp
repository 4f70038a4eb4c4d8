// Input scripts: the whole script is checked first and every mistake names its line; a valid
// script drives the harness command by command, and quit / abort / the game's own end stop it.
#include <gtest/gtest.h>

#include "E2eSupport.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/testing/Harness.h"
#include "engine/testing/ScriptRunner.h"

namespace {

using e2e::RecordingScene;
using Op = tv::ScriptCommand::Op;
using Outcome = tv::ScriptRunner::Outcome;
using Phase = tv::EventTouch::Phase;

// Each text holds one mistake and must give exactly one message, compared in full, so a change of
// wording in the parser has to be repeated here. The name `s.txt` serves only as the prefix of the
// messages, since the text itself is passed in.
TEST(ScriptParse, EveryMistakeNamesItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"tapp 1 2", "s.txt:1: unknown command 'tapp'"},
        {"# setup\n\nwait 1\n  Tap 1 2", "s.txt:4: unknown command 'Tap'"},
        {"wait", "s.txt:1: 'wait' needs 1 number, got 0"},
        {"wait soon", "s.txt:1: bad number 'soon'"},
        {"wait nan", "s.txt:1: bad number 'nan'"},
        {"wait 0x10", "s.txt:1: bad number '0x10'"},
        {"wait 1.5s", "s.txt:1: bad number '1.5s'"},
        {"wait -1", "s.txt:1: wait needs a time from 0 to 3600 seconds"},
        {"wait 3601", "s.txt:1: wait needs a time from 0 to 3600 seconds"},
        {"wait 1 2", "s.txt:1: too many arguments for 'wait'"},
        {"tap 100", "s.txt:1: 'tap' needs 2 numbers, got 1"},
        {"down 1 2 3", "s.txt:1: too many arguments for 'down'"},
        {"move 1 y", "s.txt:1: bad number 'y'"},
        {"drag 1 2 3", "s.txt:1: 'drag' needs 4 numbers, got 3"},
        {"drag 1 2 3 4 0", "s.txt:1: bad step count '0' (a whole number from 1 to 100000)"},
        {"drag 1 2 3 4 2.5", "s.txt:1: bad step count '2.5' (a whole number from 1 to 100000)"},
        {"drag 1 2 3 4 5 6", "s.txt:1: too many arguments for 'drag'"},
        {"key", "s.txt:1: 'key' needs a key name"},
        {"key f13", "s.txt:1: unknown key 'f13'"},
        {"key ctrl", "s.txt:1: unknown key 'ctrl'"},
        {"key a b", "s.txt:1: too many arguments for 'key'"},
        {"key ctrl+", "s.txt:1: unknown key 'ctrl+'"},
        {"key meta+z", "s.txt:1: unknown key 'meta+z'"},
        {"key ctrl+f13", "s.txt:1: unknown key 'ctrl+f13'"},
        {"key Ctrl+z", "s.txt:1: unknown key 'Ctrl+z'"},
        {"rtap 1", "s.txt:1: 'rtap' needs 2 numbers, got 1"},
        {"mtap 1 2 3", "s.txt:1: too many arguments for 'mtap'"},
        {"rdrag 1 2 3 4 0", "s.txt:1: bad step count '0' (a whole number from 1 to 100000)"},
        {"click 5", "s.txt:1: 'click' needs 2 numbers, got 1"},
        {"window 300.5 700", "s.txt:1: 'window' needs two whole numbers from 1 to 16384"},
        {"window 0 700", "s.txt:1: 'window' needs two whole numbers from 1 to 16384"},
        {"window 300 20000", "s.txt:1: 'window' needs two whole numbers from 1 to 16384"},
        {"blur now", "s.txt:1: 'blur' takes no arguments"},
        {"type", "s.txt:1: 'type' needs some text"},
        {"type #only a comment", "s.txt:1: 'type' needs some text"},
        {"type ab!", "s.txt:1: cannot type '!' (letters, digits, spaces and '-' only)"},
        {"shot", "s.txt:1: 'shot' needs a file name"},
        {"shot out.jpg", "s.txt:1: 'shot' writes a png file: 'out.jpg'"},
        {"shot .png", "s.txt:1: 'shot' writes a png file: '.png'"},
        {"dump tree.png", "s.txt:1: 'dump' writes a json file: 'tree.png'"},
        {"quit now", "s.txt:1: 'quit' takes no arguments"},
        {"background 1", "s.txt:1: 'background' takes no arguments"},
        {"finger", "s.txt:1: 'finger' needs a finger from 0 to 9 and down, move, up or cancel"},
        {"finger 10 down 1 2", "s.txt:1: 'finger' needs a finger from 0 to 9 and down, move, up or cancel"},
        {"finger 1.5 down 1 2", "s.txt:1: 'finger' needs a finger from 0 to 9 and down, move, up or cancel"},
        {"finger -1 up 1 2", "s.txt:1: 'finger' needs a finger from 0 to 9 and down, move, up or cancel"},
        {"finger 1 hop 1 2", "s.txt:1: unknown finger action 'hop' (down, move, up or cancel)"},
        {"finger 1 down 1", "s.txt:1: 'finger N down' needs 2 numbers, got 1"},
        {"finger 1 move 1 2 3", "s.txt:1: 'finger N move' needs 2 numbers, got 3"},
        {"finger 1 up 1 y", "s.txt:1: bad number 'y'"},
        {"finger 2 cancel 3 4", "s.txt:1: 'finger N cancel' takes no position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tv::Script s;
        std::vector<std::string> errors;
        EXPECT_FALSE(tv::ScriptRunner::parse(c.text, "s.txt", s, errors));
        // An assertion rather than an expectation, because the next line reads `errors[0]` and
        // must not run on an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
    }
}

TEST(ScriptParse, AllMistakesAreReportedNotJustTheFirst) {
    tv::Script s;
    std::vector<std::string> errors;
    EXPECT_FALSE(tv::ScriptRunner::parse("wait 1\nfoo\ntap 1 2\nbar 3\r\nwait x\n", "a/b.txt", s, errors));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "a/b.txt:2: unknown command 'foo'");
    EXPECT_EQ(errors[1], "a/b.txt:4: unknown command 'bar'");
    EXPECT_EQ(errors[2], "a/b.txt:5: bad number 'x'");
}

TEST(ScriptParse, AnUnreadableFileIsAnError) {
    tv::Script s;
    std::vector<std::string> errors;
    EXPECT_FALSE(tv::ScriptRunner::load("/nonexistent/dir/script.txt", s, errors));
    ASSERT_EQ(errors.size(), 1u);
    // With nothing read there is no line to point at, so the message carries the path alone.
    EXPECT_EQ(errors[0], "/nonexistent/dir/script.txt: cannot read the script file");
}

// Parses 21 lines, the first of them a comment, into 20 commands. The text mixes line endings,
// starts one command with a tab, puts a comment after another and ends without a newline, so these
// variations are covered along with the commands.
TEST(ScriptParse, EveryCommandWithItsArguments) {
    const char* text =
        "# a comment line\r\n"
        "wait 0.25   # trailing comment\r\n"
        "\ttap 100 -20.5\n"
        "down 1 2\nmove 3 4\nup 5 6\n"
        "drag 1 2 3 4\n"
        "drag 1 2 3 4 7\n"
        "key back\nkey f2\nkey A\nkey 0\nkey backspace\nkey space\n"
        "type Hello World 9\n"
        "shot out dir/My Shot.PNG\n"
        "dump tree.json\n"
        "background\nforeground\nquit\nabort";
    tv::Script s;
    std::vector<std::string> errors;
    // The message prints the first error when parsing fails. The test for empty is there because
    // `errors[0]` on an empty list would be undefined.
    ASSERT_TRUE(tv::ScriptRunner::parse(text, "s.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(s.commands.size(), 20u);
    const auto& c = s.commands;
    EXPECT_EQ(c[0].op, Op::Wait);
    EXPECT_EQ(c[0].args[0], 0.25);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[1].op, Op::Tap);
    EXPECT_EQ(c[1].args[1], -20.5);
    EXPECT_EQ(c[5].op, Op::Drag);
    // A drag with only four numbers takes the default step count; the following one gives 7 as its
    // fifth number.
    EXPECT_EQ(c[5].steps, tv::ScriptRunner::kDefaultDragSteps);
    EXPECT_EQ(c[6].steps, 7);
    EXPECT_EQ(c[6].args[3], 4);
    EXPECT_EQ(c[7].key, tv::KeyCode::KEY_BACK);
    EXPECT_EQ(c[8].key, tv::KeyCode::KEY_F2);
    // A single upper-case letter names the capital key, as it does when text is typed.
    EXPECT_EQ(c[9].key, tv::KeyCode::KEY_CAPITAL_A);
    EXPECT_EQ(c[10].key, tv::KeyCode::KEY_0);
    EXPECT_EQ(c[11].key, tv::KeyCode::KEY_BACKSPACE);
    EXPECT_EQ(c[12].key, tv::KeyCode::KEY_SPACE);
    EXPECT_EQ(c[13].op, Op::Type);
    // Text runs to the end of the line, so the spaces between the words are kept.
    EXPECT_EQ(c[13].text, "Hello World 9");
    // The same holds for file names, which may contain spaces. The extension is accepted in upper
    // case and the name is stored as written.
    EXPECT_EQ(c[14].text, "out dir/My Shot.PNG");
    EXPECT_EQ(c[15].op, Op::Dump);
    EXPECT_EQ(c[16].op, Op::Background);
    EXPECT_EQ(c[17].op, Op::Foreground);
    EXPECT_EQ(c[18].op, Op::Quit);
    EXPECT_EQ(c[19].op, Op::Abort);
    // The commands after `quit` are parsed as well: stopping there is a matter for running the
    // script, not for reading it.
    EXPECT_EQ(c[19].line, 21);
}

// Stops and starts the director itself in the life-cycle callbacks, and counts them so a test can
// see that the script's `background` and `foreground` commands went through the application.
class LifeCycleApp : public tv::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {
        ++backgrounds;
        tv::Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        ++foregrounds;
        tv::Director::getInstance()->startAnimation();
    }
    int backgrounds = 0, foregrounds = 0;
};

// Turns a text that is meant to be valid into a script. It uses `EXPECT_TRUE` because googletest's
// `ASSERT_` macros can't be used in a function that returns a value; after a failure the caller
// therefore still receives whatever was parsed.
tv::Script parsed(const std::string& text) {
    tv::Script s;
    std::vector<std::string> errors;
    EXPECT_TRUE(tv::ScriptRunner::parse(text, "run.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    return s;
}

// Two fingers at once: each touch keeps its own id, and a cancel takes the touch back where
// its finger last was. The plain commands are finger 0.
TEST(ScriptRun, FingersAreTouchesOfTheirOwn) {
    tv::Harness::Options o;
    // The frame is an eighth of the design area in each direction. Script positions are design
    // points, so the values expected below are the script's own numbers, unscaled.
    o.frame = tv::Size(90, 160);
    tv::Harness h(o);
    auto* scene = RecordingScene::create();
    tv::Director::getInstance()->runWithScene(scene);
    // Fingers 1 and 0 are down at the same time and their commands are interleaved, so mixed-up
    // ids or positions would show. The plain `up` ends the touch that `finger 0 move` has moved,
    // which ties the two spellings together. Finger 1 moved to (15, 25) before its cancel, so the
    // cancel is expected there; the last one has no move and reports where finger 0 went down, (5,
    // 6).
    tv::Script s = parsed(
        "finger 1 down 10 20\n"
        "down 30 40\n"
        "finger 1 move 15 25\n"
        "finger 0 move 33 44\n"
        "finger 1 cancel\n"
        "finger 9 down 1 2\n"
        "up 35 45\n"
        "finger 9 up 3 4\n"
        "finger 0 down 5 6\n"
        "finger 0 cancel\n");
    ASSERT_EQ(h.runScript(s).outcome, Outcome::Finished);
    struct Expect {
        Phase phase;
        int id;
        float x, y;
    };
    const Expect touches[] = {
        {Phase::Began, 1, 10, 20},   {Phase::Began, 0, 30, 40},     {Phase::Moved, 1, 15, 25},
        {Phase::Moved, 0, 33, 44},   {Phase::Cancelled, 1, 15, 25}, {Phase::Began, 9, 1, 2},
        {Phase::Ended, 0, 35, 45},   {Phase::Ended, 9, 3, 4},       {Phase::Began, 0, 5, 6},
        {Phase::Cancelled, 0, 5, 6},
    };
    // The sizes must match before the loop, which indexes the recorded touches by the length of
    // the expected list.
    ASSERT_EQ(scene->touches.size(), std::size(touches));
    for (size_t i = 0; i < std::size(touches); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->touches[i].phase, touches[i].phase);
        EXPECT_EQ(scene->touches[i].id, touches[i].id);
        EXPECT_NEAR(scene->touches[i].location.x, touches[i].x, 1e-4);
        EXPECT_NEAR(scene->touches[i].location.y, touches[i].y, 1e-4);
    }
}

// Runs one script through input, output files and the life cycle, then checks every effect
// afterwards: touches, keys, application callbacks, both clocks and the two files. The `tap` after
// `quit` is there to show that nothing runs beyond that point.
TEST(ScriptRun, EveryCommandReachesTheGame) {
    e2e::TempDir dir;
    tv::Harness::Options o;
    o.frame = tv::Size(90, 160);
    o.render = true;
    tv::Harness h(o);
    LifeCycleApp app;
    auto* scene = RecordingScene::create();
    tv::Director::getInstance()->runWithScene(scene);
    tv::Script s = parsed(
        "wait 0.5\n"
        "tap 100 200\n"
        "down 10 20\nmove 30 40\nup 50 60\n"
        "drag 0 0 60 120 3\n"
        "key back\n"
        "type aB1\n"
        "shot " +
        dir.file("s.png") +
        "\n"
        "dump " +
        dir.file("d.json") +
        "\n"
        "background\nwait 1\nforeground\nwait 0.25\n"
        "quit\n"
        "tap 1 1\n");
    tv::ScriptRunner::Result r = h.runScript(s);
    EXPECT_EQ(r.outcome, Outcome::Quit);
    // `quit` itself counts as run, being the 15th command; the `tap` after it does not.
    EXPECT_EQ(r.commandsRun, 15);
    EXPECT_EQ(r.failedOutputs, 0);

    struct Expect {
        Phase phase;
        float x, y;
    };
    const Expect touches[] = {
        {Phase::Began, 100, 200}, {Phase::Ended, 100, 200},                          // tap
        {Phase::Began, 10, 20},   {Phase::Moved, 30, 40},   {Phase::Ended, 50, 60},  // down move up
        {Phase::Began, 0, 0},     {Phase::Moved, 20, 40},   {Phase::Moved, 40, 80},  // drag
        {Phase::Moved, 60, 120},  {Phase::Ended, 60, 120},
    };
    ASSERT_EQ(scene->touches.size(), std::size(touches));  // nothing after quit
    for (size_t i = 0; i < std::size(touches); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->touches[i].phase, touches[i].phase);
        EXPECT_NEAR(scene->touches[i].location.x, touches[i].x, 1e-4);
        EXPECT_NEAR(scene->touches[i].location.y, touches[i].y, 1e-4);
    }
    // 0.5 s at 60 frames a second is 30 frames, and the tap follows at once.
    EXPECT_EQ(scene->touches[0].frame, 30u);  // after half a second
    // Record 8 is the drag's last move. Its three steps take one frame each, 30 + 3, so the tap
    // and the down, move and up between them took no frames.
    EXPECT_EQ(scene->touches[8].frame, 33u);  // three drag frames later

    const tv::KeyCode keys[] = {tv::KeyCode::KEY_BACK, tv::KeyCode::KEY_A, tv::KeyCode::KEY_CAPITAL_B,
                                tv::KeyCode::KEY_1};
    // The back key and the three typed characters make four keys, each with a press and a release.
    ASSERT_EQ(scene->keys.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scene->keys[2 * i].code, keys[i]);
        EXPECT_TRUE(scene->keys[2 * i].pressed);
        EXPECT_EQ(scene->keys[2 * i + 1].code, keys[i]);
        EXPECT_FALSE(scene->keys[2 * i + 1].pressed);
    }

    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
    // The clock ran 0.5 + 3 frames + 1 + 0.25 s; the game missed the second in the background.
    EXPECT_EQ(h.frames(), 30u + 3u + 60u + 15u);
    // The director's count is lower than the harness's by exactly the 60 frames waited in the
    // background.
    EXPECT_EQ(tv::Director::getInstance()->getTotalFrames(), 30u + 3u + 15u);

    e2e::Picture pic;
    ASSERT_TRUE(e2e::readPng(dir.file("s.png"), pic));
    // The picture has the size of the frame, not of the 720 x 1280 design area.
    EXPECT_EQ(pic.width, 90);
    EXPECT_EQ(pic.height, 160);
    tv::Json tree;
    ASSERT_TRUE(e2e::parseJson(e2e::readFile(dir.file("d.json")), tree));
    // The type is written with its namespace here, while the engine's own scene is dumped as plain
    // `Scene`.
    EXPECT_EQ(tree.find("type")->asString(), "e2e::RecordingScene");
}

// Each name is parsed as the argument of a `key` command and must give one command with this code
// and these modifiers. Modifiers are stored as combined bits, so their order in the script makes
// no difference. Shift also changes the code of a letter: `ctrl+shift+z` and `ctrl+shift+Z` both
// give the capital key, while `ctrl+z` keeps the small one.
TEST(ScriptParse, KeyNamesAndChords) {
    using tv::KeyCode;
    struct Case {
        const char* name;
        KeyCode code;
        unsigned modifiers;
    };
    const Case cases[] = {
        {"left", KeyCode::KEY_LEFT_ARROW, 0},
        {"right", KeyCode::KEY_RIGHT_ARROW, 0},
        {"up", KeyCode::KEY_UP_ARROW, 0},
        {"down", KeyCode::KEY_DOWN_ARROW, 0},
        {"home", KeyCode::KEY_HOME, 0},
        {"end", KeyCode::KEY_END, 0},
        {"pageup", KeyCode::KEY_PAGE_UP, 0},
        {"pagedown", KeyCode::KEY_PAGE_DOWN, 0},
        {"enter", KeyCode::KEY_ENTER, 0},
        {"tab", KeyCode::KEY_TAB, 0},
        {"delete", KeyCode::KEY_DELETE, 0},
        {"f1", KeyCode::KEY_F1, 0},
        {"f11", KeyCode::KEY_F11, 0},
        {"ctrl+z", KeyCode::KEY_Z, tv::kModCtrl},
        {"ctrl+y", KeyCode::KEY_Y, tv::kModCtrl},
        {"ctrl+shift+Z", KeyCode::KEY_CAPITAL_Z, tv::kModCtrl | tv::kModShift},
        {"ctrl+shift+z", KeyCode::KEY_CAPITAL_Z, tv::kModCtrl | tv::kModShift},  // as the keyboard sends it
        {"shift+left", KeyCode::KEY_LEFT_ARROW, tv::kModShift},
        {"alt+enter", KeyCode::KEY_ENTER, tv::kModAlt},
        {"shift+ctrl+alt+home", KeyCode::KEY_HOME, tv::kModShift | tv::kModCtrl | tv::kModAlt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tv::Script s;
        std::vector<std::string> errors;
        ASSERT_TRUE(tv::ScriptRunner::parse(std::string("key ") + c.name, "k.txt", s, errors))
            << (errors.empty() ? "" : errors[0]);
        ASSERT_EQ(s.commands.size(), 1u);
        EXPECT_EQ(s.commands[0].key, c.code);
        EXPECT_EQ(s.commands[0].modifiers, c.modifiers);
        // Only plain keys are read back, because a code alone carries no modifiers and so can't
        // give the name of a chord.
        if (c.modifiers == 0) {
            EXPECT_STREQ(tv::keyCodeName(c.code), c.name) << "the name reads back";
        }
    }
}

TEST(ScriptRun, TheDesktopCommandsReachTheGame) {
    tv::Harness::Options o;
    o.frame = tv::Size(90, 160);
    tv::Harness h(o);
    auto* scene = RecordingScene::create();
    // Set before the script runs; without it the secondary and middle button touches expected
    // below would not be recorded.
    scene->touchListener->setAllButtons(true);
    tv::Director::getInstance()->runWithScene(scene);
    int ticks = 0;
    // A one-second callback on the scene, used below to see for how long the game's clock was
    // running.
    scene->schedule([&ticks](float) { ++ticks; }, 1.0f, "tick");
    // `click` takes window pixels while `rtap`, `mtap` and `rdrag` take design points. That is why
    // the same `click 45 40` is sent on both sides of the `window` command: the change of frame
    // size has to give it another position.
    tv::ScriptRunner::Result r =
        h.runScript(parsed("rtap 100 200\nmtap 5 6\nrdrag 0 0 60 120 2\nclick 45 40\nkey ctrl+shift+z\n"
                           "blur\nwait 2\nfocus\nwait 1\nwindow 180 320\nclick 45 40\n"));
    EXPECT_EQ(r.outcome, Outcome::Finished);

    using tv::PointerButton;
    struct Expect {
        Phase phase;
        PointerButton button;
        float x, y;
    };
    // The drag to (60, 120) in two steps moves by (30, 60) each time. For the clicks, a 90-wide
    // frame has 8 design points to a pixel, so (45, 40) becomes (360, 1280 - 320); at 180 wide it
    // is 4, giving (180, 1280 - 160).
    const Expect touches[] = {
        {Phase::Began, PointerButton::Secondary, 100, 200},
        {Phase::Ended, PointerButton::Secondary, 100, 200},
        {Phase::Began, PointerButton::Middle, 5, 6},
        {Phase::Ended, PointerButton::Middle, 5, 6},
        {Phase::Began, PointerButton::Secondary, 0, 0},
        {Phase::Moved, PointerButton::Secondary, 30, 60},
        {Phase::Moved, PointerButton::Secondary, 60, 120},
        {Phase::Ended, PointerButton::Secondary, 60, 120},
        // A click at window pixel (45, 40) of 90 x 160: the design area's (360, 960).
        {Phase::Began, PointerButton::Primary, 360, 960},
        {Phase::Ended, PointerButton::Primary, 360, 960},
        // The same pixel of a 180 x 320 frame lies nearer the top-left corner.
        {Phase::Began, PointerButton::Primary, 180, 1120},
        {Phase::Ended, PointerButton::Primary, 180, 1120},
    };
    ASSERT_EQ(scene->touches.size(), std::size(touches));
    for (size_t i = 0; i < std::size(touches); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->touches[i].phase, touches[i].phase);
        EXPECT_EQ(scene->touches[i].button, touches[i].button);
        EXPECT_NEAR(scene->touches[i].location.x, touches[i].x, 1e-3);
        EXPECT_NEAR(scene->touches[i].location.y, touches[i].y, 1e-3);
    }
    ASSERT_EQ(scene->keys.size(), 2u);
    EXPECT_EQ(scene->keys[0].code, tv::KeyCode::KEY_CAPITAL_Z);
    EXPECT_EQ(scene->keys[0].modifiers, tv::kModCtrl | tv::kModShift);
    // The release carries the modifiers as well, not just the press.
    EXPECT_EQ(scene->keys[1].modifiers, tv::kModCtrl | tv::kModShift);
    EXPECT_EQ(h.view()->getFrameSize(), tv::Size(180, 320));
    // Two seconds without the keyboard count for nothing; the second after focus comes back does.
    EXPECT_EQ(ticks, 1);
    // `focus` must also release the hold, or the game would stand still from then on.
    EXPECT_FALSE(tv::Director::getInstance()->isClockHeld());
}

TEST(ScriptRun, AbortAndQuitStopTheScriptWhereTheyStand) {
    for (const char* word : {"abort", "quit"}) {
        SCOPED_TRACE(word);
        // Built anew for each word, so the second run does not start in the stopped state of the
        // first.
        tv::Harness h;
        auto* scene = RecordingScene::create();
        tv::Director::getInstance()->runWithScene(scene);
        tv::ScriptRunner::Result r = h.runScript(parsed(std::string("tap 1 1\n") + word + "\ntap 2 2\n"));
        // The word is made a `std::string` so that its characters are compared; `==` on two `const
        // char*` would compare addresses.
        EXPECT_EQ(r.outcome, std::string(word) == "abort" ? Outcome::Abort : Outcome::Quit);
        // Two records are one tap, Began and Ended; a third would mean the tap after the stop had
        // run.
        EXPECT_EQ(scene->touches.size(), 2u);
    }
}

// Here the stop comes from the game: a listener calls `end()` while the script is still running,
// and the runner has to notice this between commands and report `Ended` instead of going on.
TEST(ScriptRun, TheGameEndingItselfStopsTheScript) {
    tv::Harness h;
    auto* scene = RecordingScene::create();
    auto* k = tv::EventListenerKeyboard::create();
    // Reacts to the release, the second half of `key back`, so the director is asked to end while
    // that command is being carried out.
    k->onKeyReleased = [](tv::KeyCode c, tv::Event*) {
        if (c == tv::KeyCode::KEY_BACK) tv::Director::getInstance()->end();
    };
    tv::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(k, scene);
    tv::Director::getInstance()->runWithScene(scene);
    tv::ScriptRunner::Result r = h.runScript(parsed("tap 1 1\nkey back\ntap 2 2\nwait 1\n"));
    EXPECT_EQ(r.outcome, Outcome::Ended);
    // The command during which the game ended is counted, so `tap` and `key` make two.
    EXPECT_EQ(r.commandsRun, 2);
    EXPECT_EQ(scene->touches.size(), 2u);
    // The first two commands take no frames and the final `wait` is not reached, so the clock has
    // not moved.
    EXPECT_EQ(h.frames(), 0u);
}

TEST(ScriptRun, AnOutputThatCannotBeWrittenIsCountedAndTheScriptGoesOn) {
    e2e::TempDir dir;
    tv::Harness h;  // no renderer: shots fail
    auto* scene = RecordingScene::create();
    tv::Director::getInstance()->runWithScene(scene);
    // The shot fails for want of a renderer and the first dump for want of its directory. The
    // second dump and the tap come after them to prove that the script continues.
    tv::ScriptRunner::Result r =
        h.runScript(parsed("shot " + dir.file("a.png") + "\ndump " + dir.file("no/d.json") + "\ndump " +
                           dir.file("ok.json") + "\ntap 3 3\n"));
    EXPECT_EQ(r.outcome, Outcome::Finished);
    EXPECT_EQ(r.failedOutputs, 2);
    // Failed outputs still count as commands run, so the total is four and the failures appear
    // only in `failedOutputs`.
    EXPECT_EQ(r.commandsRun, 4);
    EXPECT_TRUE(e2e::fileExists(dir.file("ok.json")));
    EXPECT_EQ(scene->touches.size(), 2u);
}

}  // namespace
