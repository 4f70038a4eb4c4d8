// Device stand-ins: ad events in order on later frames, the Java-bridge registry, the URL opener,
// message boxes and the clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "ServicesTestUtil.h"
#include "engine/base/Log.h"
#include "engine/services/AdPlugin.h"
#include "engine/services/AnalyticsPlugin.h"
#include "engine/services/Clipboard.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/MessageBox.h"
#include "engine/services/SocialPlugin.h"
#include "engine/services/UrlOpener.h"

using tv::AdPlugin;

namespace {

// Records events as "kind name"; like the game's listener it re-caches from inside a handler.
class RecordingListener : public tv::AdListener {
public:
    std::vector<std::string> events;
    bool recacheOnPresent = false;
    void onAdReceived(const std::string& n) override { events.push_back("received " + n); }
    void onAdFailed(const std::string& n, const std::string& m) override {
        events.push_back("failed " + n + ": " + m);
    }
    void onWillPresentScreen(const std::string& n) override {
        events.push_back("willPresent " + n);
        if (recacheOnPresent) AdPlugin::cache(n);
    }
    void onDidDismissScreen(const std::string& n) override { events.push_back("didDismiss " + n); }
    void onWillDismissScreen(const std::string& n) override { events.push_back("willDismiss " + n); }
    void onWillLeaveApplication(const std::string& n) override { events.push_back("willLeave " + n); }
};

class AdPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        tv::Director::destroyInstance();
        AdPlugin::reset();
        AdPlugin::configurePlacement("banner", AdPlugin::Format::Banner);
        AdPlugin::configurePlacement("full", AdPlugin::Format::FullScreen);
    }
    void TearDown() override {
        AdPlugin::reset();
        tv::Director::destroyInstance();
    }
    void frames(int n) { svctest::pumpFrames(n); }
    RecordingListener listener;
};

using Events = std::vector<std::string>;

}  // namespace

// The calls below are made between frames, as touch handlers make them: such a call belongs to
// the frame just drawn, so its events come in the second frame run after it.
TEST_F(AdPluginTest, FullScreenShowRaisesPresentThenDismissAfterItsTime) {
    AdPlugin::cache("full");  // before init: the network would refuse
    AdPlugin::init();
    AdPlugin::setListener(&listener);
    frames(2);
    EXPECT_EQ(listener.events, (Events{"failed full: the plug-in is not initialised"}));
    listener.events.clear();

    AdPlugin::cache("full");
    EXPECT_TRUE(listener.events.empty()) << "raised inside the call";
    frames(1);
    EXPECT_TRUE(listener.events.empty()) << "raised in the frame of the call";
    frames(1);
    EXPECT_EQ(listener.events, (Events{"received full"}));

    listener.recacheOnPresent = true;
    AdPlugin::show("full");
    frames(2);
    EXPECT_EQ(listener.events, (Events{"received full", "willPresent full"}));
    EXPECT_TRUE(AdPlugin::isShowing("full"));
    frames(55);  // 57 frames of 1/60 s: not yet a second; the re-cache from the handler has landed
    EXPECT_EQ(listener.events, (Events{"received full", "willPresent full", "received full"}));
    EXPECT_TRUE(AdPlugin::isShowing("full"));
    frames(5);
    EXPECT_EQ(listener.events, (Events{"received full", "willPresent full", "received full",
                                       "willDismiss full", "didDismiss full"}));
    EXPECT_FALSE(AdPlugin::isShowing("full"));

    // Showing used the ad up; the re-cache made a new one ready, and the one after that is missing.
    listener.recacheOnPresent = false;
    listener.events.clear();
    AdPlugin::show("full");
    frames(70);
    AdPlugin::show("full");
    frames(2);
    EXPECT_EQ(listener.events, (Events{"willPresent full", "willDismiss full", "didDismiss full",
                                       "failed full: no ad loaded"}));
    EXPECT_EQ(AdPlugin::getCalls(), (Events{"cache full", "init", "setListener", "cache full", "show full",
                                            "cache full", "show full", "show full"}));
}

TEST_F(AdPluginTest, BannerShowHideAndUnknownPlacements) {
    AdPlugin::init();
    AdPlugin::setListener(&listener);
    AdPlugin::show("banner");  // not cached: it loads, then shows
    frames(2);
    EXPECT_TRUE(AdPlugin::isShowing("banner"));
    AdPlugin::hide("banner");
    AdPlugin::show("banner");  // already loaded: nothing to report
    frames(2);
    AdPlugin::cache("nowhere");
    frames(2);
    EXPECT_EQ(listener.events, (Events{"received banner", "failed nowhere: no such placement"}));
    EXPECT_TRUE(AdPlugin::isShowing("banner"));
    AdPlugin::hide("banner");
    EXPECT_FALSE(AdPlugin::isShowing("banner"));

    // Events raised after the listener went away reach nobody.
    AdPlugin::cache("banner");
    AdPlugin::removeListener();
    frames(2);
    EXPECT_EQ(listener.events.size(), 2u);
}

TEST(OtherPlugins, AnalyticsAndSocialRecordTheirCalls) {
    tv::AnalyticsPlugin::reset();
    tv::SocialPlugin::reset();
    tv::AnalyticsPlugin::init();
    tv::AnalyticsPlugin::startSession();
    tv::AnalyticsPlugin::logScreen("GameScene");
    tv::SocialPlugin::init();
    EXPECT_EQ(tv::AnalyticsPlugin::getCalls(), (Events{"init", "startSession", "logScreen GameScene"}));
    EXPECT_EQ(tv::SocialPlugin::getCalls(), (Events{"init"}));
}

TEST(JavaBridge, LooksUpByClassNameAndSignature) {
    tv::JavaBridge::clear();
    std::vector<std::string> log;
    tv::Log::setSink([&](const std::string& l) { log.push_back(l); });
    int calls = 0;
    tv::JavaBridge::registerStaticMethod("org/tilvane/AppActivity", "gotoUrl", "()V", [&] { ++calls; });
    tv::JavaMethodInfo info;
    ASSERT_TRUE(tv::JavaBridge::getStaticMethodInfo(info, "org/tilvane/AppActivity", "gotoUrl", "()V"));
    info.call();
    tv::JavaBridge::releaseLocalRef(info.classID);
    EXPECT_EQ(calls, 1);
    tv::JavaMethodInfo missing;
    EXPECT_FALSE(tv::JavaBridge::getStaticMethodInfo(missing, "org/tilvane/AppActivity", "gotoUrl", "(I)V"));
    EXPECT_FALSE(tv::JavaBridge::getStaticMethodInfo(missing, "org/tilvane/Other", "gotoUrl", "()V"));
    EXPECT_FALSE(tv::JavaBridge::getStaticMethodInfo(missing, "org/tilvane/AppActivity", "gotoURL", "()V"));
    missing.call();  // an empty info does nothing
    EXPECT_EQ(calls, 1);
    tv::Log::setSink(nullptr);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("not found"), std::string::npos) << log[0];
    tv::JavaBridge::clear();
}

TEST(UrlOpener, RefusesAnythingButPlainWebAddresses) {
    const char* refused[] = {"",
                             "file:///etc/passwd",
                             "javascript:alert(1)",
                             "ftp://example.com/",
                             "http://",
                             "https:///path",
                             "https://exa mple.com",
                             "https://example.com/\n--help",
                             "http://example.com/\x7f",
                             "-https://example.com",
                             "mailto:a@b.c"};
    for (const char* u : refused) {
        EXPECT_FALSE(tv::UrlOpener::isAcceptable(u)) << u;
        EXPECT_FALSE(tv::UrlOpener::open(u)) << u;
    }
    EXPECT_TRUE(tv::UrlOpener::isAcceptable("HTTPS://example.com/a?b=c&d=e#f"));
}

TEST(UrlOpener, RunsTheOpenerWithTheAddressAsOneArgumentAndNoShell) {
    svctest::TempDir dir;
    std::string script = dir.file("opener.sh");
    std::string out = dir.file("args.txt");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << ".part'\nmv '" << out
                          << ".part' '" << out << "'\n";
    chmod(script.c_str(), 0755);
    tv::UrlOpener::setOpener(script);
    // Shell syntax in an address stays inert text.
    std::string url = "https://example.com/a?x=$(touch%20" + dir.file("pwned") + ");y=`id`&z=1|2";
    ASSERT_TRUE(tv::UrlOpener::open(url));
    struct stat st;
    auto start = std::chrono::steady_clock::now();
    while (stat(out.c_str(), &st) != 0 && svctest::secondsSince(start) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + url + "\n");
    EXPECT_NE(stat(dir.file("pwned").c_str(), &st), 0);
    tv::UrlOpener::setOpener(dir.file("no-such-opener"));
    EXPECT_FALSE(tv::UrlOpener::open("https://example.com/"));
    tv::UrlOpener::setOpener("xdg-open");
}

TEST(Dialogs, MessageBoxAndClipboardAreRecordedAndGoToThePresenter) {
    tv::MessageBox::clearShown();
    tv::Clipboard::clearTexts();
    std::vector<std::string> log;
    tv::Log::setSink([&](const std::string& l) { log.push_back(l); });
    tv::MessageBox::show("Saved", "map_10.dat written");  // headless: a log line
    tv::Clipboard::setText("1 2\n3");
    std::vector<std::string> presented;
    tv::MessageBox::setPresenter(
        [&](const std::string& t, const std::string& x) { presented.push_back(t + "|" + x); });
    tv::Clipboard::setPresenter([&](const std::string& t) { presented.push_back("clip|" + t); });
    tv::MessageBox::show("Error", "bad stage");
    tv::Clipboard::setText("4");
    tv::MessageBox::setPresenter(nullptr);
    tv::Clipboard::setPresenter(nullptr);
    tv::Log::setSink(nullptr);

    ASSERT_EQ(tv::MessageBox::getShown().size(), 2u);
    EXPECT_EQ(tv::MessageBox::getShown()[0].title, "Saved");
    EXPECT_EQ(tv::MessageBox::getShown()[0].text, "map_10.dat written");
    EXPECT_EQ(tv::MessageBox::getShown()[1].title, "Error");
    EXPECT_EQ(tv::Clipboard::getTexts(), (std::vector<std::string>{"1 2\n3", "4"}));
    EXPECT_EQ(presented, (std::vector<std::string>{"Error|bad stage", "clip|4"}));
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[0].find("Saved: map_10.dat written"), std::string::npos) << log[0];
}
