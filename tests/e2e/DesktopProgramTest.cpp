// The real `tilvane` program run headless with scripts: outputs, exit statuses, the normal end
// (the application destroyed) against abort, script and command-line errors.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>

#include "E2eSupport.h"

namespace {

using e2e::RunResult;
using e2e::TempDir;

// Runs the built program as a separate process in temporary directories and judges it from
// outside, by its exit status, its error output, its log and the files it leaves. The statuses
// expected are 0 for a normal end, 1 for an output that could not be written, 2 for a bad script
// or command line and 134 for abort. The log line "application destroyed" is the sign that the
// shutdown ran. A test that runs the program again and looks for that line deletes the log first,
// so a line from an earlier run cannot count.
class DesktopProgram : public ::testing::Test {
protected:
    // Runs the program headless at a small frame with its own data directory and log file,
    // inside the work directory, on a script written there as script.txt.
    RunResult runScript(const std::string& script, std::vector<std::string> extra = {}) {
        // The program runs with the work directory as its current one, so the bare name script.txt
        // finds this file, and messages begin with that short name.
        e2e::writeFile(work.file("script.txt"), script);
        std::vector<std::string> args = {"--headless", "--data-dir",         data.path(),
                                         "--log",      work.file("run.log"), "--frame",
                                         "360x640",    "--script",           "script.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return e2e::runProgram(args, work.path());
    }
    std::string log() const { return e2e::readFile(work.file("run.log")); }
    bool destroyed() const { return log().find("application destroyed") != std::string::npos; }

    // The test framework builds a new fixture for each test, so tests share no files. Runs within
    // one test do share both directories, so files from an earlier run must be removed where their
    // presence is checked.
    TempDir work, data;
};

// The size is the one runScript passes with --frame, so this fits only pictures from runs started
// that way. A fatal check in here leaves the helper, not the calling test.
void expectFrameSizedPng(const std::string& path) {
    SCOPED_TRACE(path);
    e2e::Picture pic;
    ASSERT_TRUE(e2e::readPng(path, pic));
    EXPECT_EQ(pic.width, 360);
    EXPECT_EQ(pic.height, 640);
}

// Checks only the shape of the root node, not its contents, so changes to the first screen do not
// break it.
void expectSceneDump(const std::string& path) {
    SCOPED_TRACE(path);
    tv::Json tree;
    ASSERT_TRUE(e2e::parseJson(e2e::readFile(path), tree));
    ASSERT_TRUE(tree.isObject());
    EXPECT_FALSE(tree.find("type")->asString().empty());
    ASSERT_NE(tree.find("boundingBox"), nullptr);
    ASSERT_NE(tree.find("children"), nullptr);
    EXPECT_TRUE(tree.find("children")->isArray());
}

TEST_F(DesktopProgram, AScriptWithEveryCommandWritesItsShotsAndDumpsAndEndsNormally) {
    // Must exist before the run: a shot into a folder that is not there ends the program with
    // status 1.
    std::filesystem::create_directory(work.file("out"));
    // Touches stay in the top-left corner, clear of the buttons of the first screen.
    RunResult r = runScript(
        "# every command of the script language\n"
        "wait 0.5\n"
        "dump before.json\n"
        "shot before.png\n"
        "tap 40 1240\n"
        "down 40 1240\nmove 60 1220\nup 80 1200\n"
        "drag 40 1240 120 1180 5\n"
        "key f3\n"
        "type ab1\n"
        "background\nwait 0.5\nforeground\nwait 0.5\n"
        "shot out/after.png   # relative to the current directory\n"
        "dump out/after.json\n"
        "quit\n"
        "dump never.json\n");
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    expectFrameSizedPng(work.file("before.png"));
    expectFrameSizedPng(work.file("out/after.png"));
    expectSceneDump(work.file("before.json"));
    expectSceneDump(work.file("out/after.json"));
    // The dump stands after quit, so its file would show that commands still ran after it.
    EXPECT_FALSE(e2e::fileExists(work.file("never.json")));
    EXPECT_TRUE(destroyed()) << log();
    // The number 17 counts every line of the script, the opening comment line included, and
    // several strings above hold more than one line. Adding or removing a line before this dump
    // changes it.
    EXPECT_NE(log().find("script script.txt:17: dump out/after.json"), std::string::npos);
}

TEST_F(DesktopProgram, QuitRunsTheShutdownAndAbortDoesNot) {
    RunResult q = runScript("wait 0.2\nquit\n");
    ASSERT_TRUE(q.exited);
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_TRUE(destroyed());
    // The shutdown save of the application leaves the settings in the data directory.
    EXPECT_TRUE(e2e::fileExists(data.file("settings.json")));

    TempDir data2;
    // The quit run has just logged its shutdown here; if that line stayed, the abort run would
    // seem to have shut down too.
    std::filesystem::remove(work.file("run.log"));
    e2e::writeFile(work.file("script.txt"), "wait 0.2\nabort\ndump never.json\n");
    RunResult a = e2e::runProgram(
        {"--headless", "--data-dir", data2.path(), "--log", work.file("run.log"), "--script", "script.txt"},
        work.path());
    ASSERT_TRUE(a.exited);
    // 134 is 128 + 6, the status a shell reports for a process ended by SIGABRT.
    EXPECT_EQ(a.status, 134);
    EXPECT_FALSE(destroyed()) << log();
    EXPECT_FALSE(e2e::fileExists(work.file("never.json")));
}

// The program ending on its own in the middle of a script (here: told to by the system, or its
// terminal closed) is the same normal end as quit, with the shutdown save. That the title
// screen's back key ends the game is the game's test.
TEST_F(DesktopProgram, SigtermSigintAndSighupDuringAHeadlessRunAreANormalEnd) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove(work.file("run.log"));
        // The data directory is shared by the three runs, so the file must go for its later
        // presence to prove that this run saved.
        std::filesystem::remove(data.file("settings.json"));
        e2e::writeFile(work.file("script.txt"), "wait 3600\n");
        bool sent = false;
        RunResult r = e2e::runProgram(
            {"--headless", "--data-dir", data.path(), "--log", work.file("run.log"), "--script",
             "script.txt"},
            work.path(), 30, [&](int pid) {
                // The signal waits until the log shows the script at its wait command, so it lands
                // in the middle of a script and not during start-up. The flag keeps later calls
                // from sending it again.
                if (!sent && log().find("script script.txt:1: wait 3600") != std::string::npos) {
                    kill(pid, sig);
                    sent = true;
                }
            });
        // If the signal was never sent, the run ended some other way and the checks below would
        // prove nothing.
        ASSERT_TRUE(sent);
        ASSERT_TRUE(r.exited) << "the run did not stop on the signal";
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(destroyed());
        EXPECT_TRUE(e2e::fileExists(data.file("settings.json"))) << "the shutdown save ran";
    }
}

TEST_F(DesktopProgram, HeadlessWithoutAScriptRunsAFewFramesAndEnds) {
    RunResult r = e2e::runProgram({"--headless", "--data-dir", data.path(), "--log", work.file("run.log")},
                                  work.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(destroyed());
}

// A failed output changes the status but does not cut the ending short: the application is still
// destroyed in order.
TEST_F(DesktopProgram, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
    RunResult r = runScript("shot no/such/dir/x.png\nwait 0.1\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(destroyed());
}

TEST_F(DesktopProgram, ScriptErrorsNameTheLineAndNothingStarts) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1\n# fine\ntapp 10 10\n", "script.txt:3: unknown command 'tapp'"},
        {"tap 10\n", "script.txt:1: 'tap' needs 2 numbers, got 1"},
        {"wait 1\nwait one\n", "script.txt:2: bad number 'one'"},
        {"key hyper\n", "script.txt:1: unknown key 'hyper'"},
        {"shot picture.bmp\n", "script.txt:1: 'shot' writes a png file: 'picture.bmp'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // runScript always logs to the same file, so each case starts without one.
        std::filesystem::remove(work.file("run.log"));
        RunResult r = runScript(c.script);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(destroyed());
    }
    RunResult missing = e2e::runProgram({"--headless", "--script", work.file("absent.txt")}, work.path());
    ASSERT_TRUE(missing.exited);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("absent.txt: cannot read the script file"), std::string::npos) << missing.err;
}

TEST_F(DesktopProgram, CommandLine) {
    RunResult help = e2e::runProgram({"--help"}, work.path());
    ASSERT_TRUE(help.exited);
    EXPECT_EQ(help.status, 0);
    for (const char* opt :
         {"--resources DIR", "--data-dir DIR", "--ranking-url URL", "--headless", "--frame WxH",
          "--script FILE", "--editor", "--log FILE", "--help", "--version", "settings.json", "window.json"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;

    // The version is the build's project version, and a run logs it first of all.
    RunResult version = e2e::runProgram({"--version"}, work.path());
    ASSERT_TRUE(version.exited);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tilvane ") + TILVANE_PROJECT_VERSION + "\n");
    // Started without --log, so the log is expected on the error output.
    RunResult run = e2e::runProgram({"--headless", "--data-dir", data.path()}, work.path());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the version line comes first. The log spells the name with a capital, the --version output
    // without.
    EXPECT_EQ(run.err.rfind(std::string("Tilvane ") + TILVANE_PROJECT_VERSION + "\n", 0), 0u) << run.err;

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Covers both ways to give a value, as the next argument and after an equals sign. The last
    // case gives --resources twice, first an existing folder and then a missing one; the message
    // names the second, so the later value wins.
    const Case bad[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frame", "0x640"}, "bad frame size '0x640'"},
        {{"--frame", "360"}, "bad frame size '360'"},
        {{"--script"}, "option --script needs a value"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--headless", "--resources", "no/such/folder"},
         "the resource folder no/such/folder does not exist"},
        {{"--resources", work.path(), "--resources=gone"}, "the resource folder gone does not exist"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.message);
        RunResult r = e2e::runProgram(c.args, work.path());
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
