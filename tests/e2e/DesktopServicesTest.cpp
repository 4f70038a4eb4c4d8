// The desktop program's service wiring: search paths and data directory, and the gotoUrl method
// the game looks up on the Java side, opening the configured comment page or nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "DesktopServices.h"
#include "E2eSupport.h"
#include "WindowMemory.h"
#include "engine/services/FileUtils.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/SettingsStore.h"
#include "engine/services/UrlOpener.h"

namespace {

// Starts the desktop services inside the test process and calls gotoUrl through the Java bridge,
// as the game does. A small shell script takes the place of the browser opener and leaves the
// address in a file, which the tests poll for. The opener, the environment variable and the
// services belong to the whole process, so each test sets them up and puts them back. The window
// memory test at the end needs none of this and works only on a file of its own.
class DesktopServices : public ::testing::Test {
protected:
    void SetUp() override {
        // A value set in the shell that runs the tests would otherwise supply an address where
        // none is expected.
        unsetenv("TILVANE_COMMENT_URL");
        // Stands in for xdg-open: writes the address it was given.
        opener = work.file("opener.sh");
        // The address goes to a temporary name and is then renamed within the same directory, so
        // the polling side never reads a half-written file.
        e2e::writeFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + work.file("opened.tmp") + "\"\nmv \"" +
                                   work.file("opened.tmp") + "\" \"" + work.file("opened") + "\"\n");
        chmod(opener.c_str(), 0755);
        tv::UrlOpener::setOpener(opener);
        ASSERT_TRUE(desktop::startServices({work.path()}, data.path(), true));
    }
    void TearDown() override {
        desktop::stopServices();
        tv::UrlOpener::setOpener("xdg-open");
        unsetenv("TILVANE_COMMENT_URL");
    }
    // "()V" is the Java signature for no arguments and no result. The class reference is released
    // after the call because the lookup hands it to the caller.
    void callGotoUrl() {
        tv::JavaMethodInfo info;
        ASSERT_TRUE(
            tv::JavaBridge::getStaticMethodInfo(info, "org/tilvane/game/AppActivity", "gotoUrl", "()V"));
        info.call();
        tv::JavaBridge::releaseLocalRef(info.classID);
    }
    // What the opener was given, or "" when it did not run within the time given.
    std::string opened(int waitMs = 2000) {
        // Polls every 10 ms, 200 times for the default 2000 ms, and stops as soon as the file
        // appears. Only a test that expects nothing waits the full time.
        for (int i = 0; i < waitMs / 10 && !e2e::fileExists(work.file("opened")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return e2e::readFile(work.file("opened"));
    }

    e2e::TempDir work, data;
    std::string opener;
};

TEST_F(DesktopServices, FilesAreFoundInTheGivenRootsAndTheDataDirectory) {
    e2e::writeFile(work.file("probe.txt"), "root");
    EXPECT_EQ(tv::FileUtils::getInstance()->getStringFromFile("probe.txt"), "root");
    EXPECT_EQ(tv::FileUtils::getInstance()->getWritablePath(), data.path() + "/");
}

TEST_F(DesktopServices, GotoUrlOpensTheSettingsAddressBeforeTheEnvironmentOne) {
    setenv("TILVANE_COMMENT_URL", "https://env.example/comments", 1);
    // Both sources are set, so the result shows which one wins. The & in the address also shows
    // that it reaches the opener as one argument.
    tv::SettingsStore::getInstance()->setStringForKey("COMMENT_URL", "https://settings.example/c?x=1&y=2");
    callGotoUrl();
    EXPECT_EQ(opened(), "https://settings.example/c?x=1&y=2");
}

TEST_F(DesktopServices, GotoUrlFallsBackToTheEnvironmentAndOtherwiseDoesNothing) {
    callGotoUrl();
    EXPECT_EQ(opened(300), "");  // the opener starts within milliseconds when it starts at all
    // Set only after the services started and one call did nothing, so the address must be looked
    // up at each call.
    setenv("TILVANE_COMMENT_URL", "https://env.example/comments", 1);
    callGotoUrl();
    EXPECT_EQ(opened(), "https://env.example/comments");
}

TEST_F(DesktopServices, OnlyTheExactClassNameAndSignatureAreRegistered) {
    tv::JavaMethodInfo info;
    EXPECT_FALSE(
        tv::JavaBridge::getStaticMethodInfo(info, "org/tilvane/game/AppActivity", "gotoUrl", "(I)V"));
    EXPECT_FALSE(tv::JavaBridge::getStaticMethodInfo(info, "org/tilvane/game/Other", "gotoUrl", "()V"));
    desktop::stopServices();
    EXPECT_FALSE(tv::JavaBridge::getStaticMethodInfo(info, "org/tilvane/game/AppActivity", "gotoUrl", "()V"));
    // Starts the services again so that TearDown finds them running, as it does after the other
    // tests.
    ASSERT_TRUE(desktop::startServices({work.path()}, data.path(), true));
}

}  // namespace

namespace {

TEST(WindowMemory, KeptSizesReadBackAndAnythingElseLeavesTheDefault) {
    e2e::TempDir dir;
    const std::string path = desktop::windowMemoryPath(dir.path());
    EXPECT_EQ(path, dir.path() + "/window.json");
    desktop::WindowMemory m;
    EXPECT_FALSE(desktop::readWindowMemory(path, m)) << "no file yet";

    ASSERT_TRUE(desktop::writeWindowMemory(path, desktop::WindowMemory{500, 900, true}));
    ASSERT_TRUE(desktop::readWindowMemory(path, m));
    EXPECT_EQ(m.width, 500);
    EXPECT_EQ(m.height, 900);
    EXPECT_TRUE(m.fullscreen);

    // 269 and 479 lie one below the smallest accepted size, 270 x 480, which is read successfully
    // further down. In the last entry only the type of fullscreen is wrong, and that alone refuses
    // the file.
    const char* refused[] = {
        "",                                       // empty
        "{\"width\": 500, \"height\": 900",       // cut short
        "[500, 900]",                             // not an object
        "{\"width\": 269, \"height\": 900}",      // narrower than the game can be played
        "{\"width\": 500, \"height\": 479}",      // shorter
        "{\"width\": 500, \"height\": 99999}",    // no screen is that tall
        "{\"width\": 500.5, \"height\": 900}",    // not whole
        "{\"width\": \"500\", \"height\": 900}",  // text
        "{\"height\": 900}",                      // missing
        "{\"width\": 500, \"height\": 900, \"fullscreen\": 1}",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        e2e::writeFile(path, text);
        // 1 x 2 is too small to come from an accepted file, so the values show that a refused one
        // wrote nothing, not even a good width ahead of a bad height.
        desktop::WindowMemory kept{1, 2, false};
        EXPECT_FALSE(desktop::readWindowMemory(path, kept));
        EXPECT_EQ(kept.width, 1) << "unchanged on failure";
        EXPECT_EQ(kept.height, 2);
    }
    e2e::writeFile(path, "{\"width\": 270, \"height\": 480}");
    // m still holds fullscreen = true from the first file, so false afterwards proves that a
    // missing field is reset and not just left alone.
    ASSERT_TRUE(desktop::readWindowMemory(path, m));
    EXPECT_FALSE(m.fullscreen) << "absent: windowed";
}

}  // namespace
