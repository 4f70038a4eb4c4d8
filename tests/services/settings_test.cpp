// SettingsStore: typed round trips, wrong types, corrupt files set aside, and crash safety.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "ServicesTestUtil.h"
#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SettingsStore.h"
#include "settings_crash_state.h"

using tv::SettingsStore;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tv::FileUtils::destroyInstance();
        tv::FileUtils::getInstance()->setWritablePath(dir.path());
        SettingsStore::destroyInstance();
        tv::Log::setSink([this](const std::string& l) { logLines.push_back(l); });
    }
    void TearDown() override {
        tv::Log::setSink(nullptr);
        SettingsStore::destroyInstance();
        tv::FileUtils::destroyInstance();
    }
    // A fresh store reading what is on disk now, as after a restart.
    SettingsStore* restart() {
        SettingsStore::destroyInstance();
        return SettingsStore::getInstance();
    }
    std::string settingsPath() const { return dir.file("settings.json"); }
    std::vector<std::string> corruptFiles() const {
        std::vector<std::string> out;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name).rfind("settings.json.corrupt-", 0) == 0) out.push_back(e->d_name);
        if (d) closedir(d);
        return out;
    }

    svctest::TempDir dir;
    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(SettingsTest, RoundTripOfTheThreeTypes) {
    SettingsStore* s = SettingsStore::getInstance();
    EXPECT_EQ(s->getStringForKey("PLAY_HIGH_STAGE", "No Play"), "No Play");
    EXPECT_TRUE(s->getBoolForKey("FIRST_10", true));
    EXPECT_EQ(s->getIntegerForKey("XMARK", 3), 3);

    const std::string tricky = "0,1,0,0 \"quoted\" \\ \n\t \xc3\xa9";
    auto fill = [&](SettingsStore* st) {
        st->setBoolForKey("SOUND_FX", true);
        st->setBoolForKey("ISBLACK", false);
        st->setIntegerForKey("CUR_STAGE_10", 1499);
        st->setIntegerForKey("MIN", INT_MIN);
        st->setIntegerForKey("MAX", INT_MAX);
        st->setStringForKey("SAVED_DATA", tricky);
        st->setStringForKey("EMPTY", "");
    };
    fill(s);
    // Unflushed values are visible at once but do not outlive the process.
    EXPECT_EQ(s->getIntegerForKey("CUR_STAGE_10"), 1499);
    EXPECT_EQ(restart()->getIntegerForKey("CUR_STAGE_10", -1), -1);

    s = SettingsStore::getInstance();
    fill(s);
    s->setIntegerForKey("CUR_STAGE_10", 7);  // the last write wins
    ASSERT_TRUE(s->flush());

    s = restart();
    EXPECT_TRUE(s->getBoolForKey("SOUND_FX", false));
    EXPECT_FALSE(s->getBoolForKey("ISBLACK", true));
    EXPECT_EQ(s->getIntegerForKey("CUR_STAGE_10"), 7);
    EXPECT_EQ(s->getIntegerForKey("MIN"), INT_MIN);
    EXPECT_EQ(s->getIntegerForKey("MAX"), INT_MAX);
    EXPECT_EQ(s->getStringForKey("SAVED_DATA"), tricky);
    EXPECT_EQ(s->getStringForKey("EMPTY", "default"), "");
    EXPECT_EQ(s->getIntegerForKey("ABSENT", 42), 42);
    EXPECT_TRUE(corruptFiles().empty());
}

TEST_F(SettingsTest, WrongTypeReadsAsDefault) {
    std::ofstream(settingsPath()) << R"({"b": 1, "i": "12", "s": 5, "f": 1.5, "big": 3000000000, "n": null,)"
                                  << R"( "o": {"x": 1}, "okb": true, "oki": -4, "oks": "yes"})";
    SettingsStore* s = restart();
    EXPECT_TRUE(s->getBoolForKey("b", true));
    EXPECT_FALSE(s->getBoolForKey("b", false));
    EXPECT_EQ(s->getIntegerForKey("i", 9), 9);
    EXPECT_EQ(s->getStringForKey("s", "d"), "d");
    EXPECT_EQ(s->getIntegerForKey("f", 9), 9);
    EXPECT_EQ(s->getIntegerForKey("big", 9), 9);
    EXPECT_EQ(s->getIntegerForKey("n", 9), 9);
    EXPECT_EQ(s->getStringForKey("o", "d"), "d");
    EXPECT_EQ(s->getIntegerForKey("okb", 9), 9);
    EXPECT_TRUE(s->getBoolForKey("okb", false));
    EXPECT_EQ(s->getIntegerForKey("oki", 9), -4);
    EXPECT_EQ(s->getStringForKey("oks", "d"), "yes");
    // Storing the other type replaces the value.
    s->setIntegerForKey("oks", 5);
    ASSERT_TRUE(s->flush());
    EXPECT_EQ(restart()->getIntegerForKey("oks"), 5);
    EXPECT_EQ(SettingsStore::getInstance()->getStringForKey("oks", "d"), "d");
}

TEST_F(SettingsTest, CorruptOrEmptyFileIsSetAsideAndDefaultsUsed) {
    const std::string cases[] = {"",         "{\"SOUND_FX\": tr",        "[1, 2]",
                                 "\"text\"", std::string("\0\0\0\0", 4), "{\"a\": 1} trailing"};
    for (const std::string& content : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        for (const auto& f : corruptFiles()) std::remove(dir.file(f).c_str());
        std::ofstream(settingsPath(), std::ios::binary) << content;
        logLines.clear();
        SettingsStore* s = restart();
        EXPECT_TRUE(s->getBoolForKey("FIRST_10", true));
        EXPECT_EQ(s->getIntegerForKey("SAVED_STAGE", 0), 0);
        std::vector<std::string> aside = corruptFiles();
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(dir.file(aside[0]), std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), content) << "the set-aside file must keep the old bytes";
        bool logged = false;
        for (const auto& l : logLines) logged |= l.find("unusable") != std::string::npos;
        EXPECT_TRUE(logged);
        // The game goes on and its next flush writes a good file.
        s->setIntegerForKey("LAST_TAB", 2);
        ASSERT_TRUE(s->flush());
        EXPECT_EQ(restart()->getIntegerForKey("LAST_TAB"), 2);
        EXPECT_EQ(corruptFiles().size(), 1u);
        std::remove(settingsPath().c_str());
    }
}

// A file that is there but cannot be read (too large to be settings, not a file at all, or
// closed to the player's account) holds progress the game could not see: it is moved aside
// whole, never replaced by the first flush, and the player is told where it went.
TEST_F(SettingsTest, AnUnreadableFileIsSetAsideNotWrittenOver) {
    struct Case {
        const char* what;
        std::function<bool()> make;  // false: the case cannot be made here
    };
    const std::string path = settingsPath();
    const Case cases[] = {
        {"larger than any settings file",
         [&] {
             std::ofstream(path, std::ios::binary) << "{\"LAST_TAB\": 3}";
             return ::truncate(path.c_str(), 300L * 1024 * 1024) == 0;  // sparse: no disk taken
         }},
        {"a directory", [&] { return ::mkdir(path.c_str(), 0755) == 0; }},
        {"no read permission",
         [&] {
             std::ofstream(path, std::ios::binary) << "{\"LAST_TAB\": 3}";
             // The superuser reads it anyway: nothing to show then.
             return ::chmod(path.c_str(), 0) == 0 && ::geteuid() != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : corruptFiles()) std::filesystem::remove_all(dir.file(f));
        std::filesystem::remove_all(path);
        if (!c.make()) continue;
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        logLines.clear();
        SettingsStore* s = restart();
        EXPECT_EQ(s->getIntegerForKey("LAST_TAB", 0), 0);
        const std::vector<std::string> aside = corruptFiles();
        ASSERT_EQ(aside.size(), 1u);
        struct stat kept {};
        ASSERT_EQ(::stat(dir.file(aside[0]).c_str(), &kept), 0);
        EXPECT_EQ(kept.st_ino, before.st_ino) << "the very file, moved";
        EXPECT_EQ(kept.st_size, before.st_size);
        EXPECT_EQ(s->getLoadProblem(), "Saved progress unusable: kept as " + aside[0]);
        s->setIntegerForKey("LAST_TAB", 2);
        ASSERT_TRUE(s->flush());
        EXPECT_EQ(restart()->getIntegerForKey("LAST_TAB"), 2);
        EXPECT_TRUE(restart()->getLoadProblem().empty());
        ::chmod(dir.file(aside[0]).c_str(), 0644);
    }
    for (const auto& f : corruptFiles()) std::filesystem::remove_all(dir.file(f));
}

// A child sets and flushes in a loop and is killed at random moments. After every kill the
// file must load (never set aside as corrupt) with the last flush the child reported, or the
// one it was in the middle of; the next child goes on from what was loaded.
TEST_F(SettingsTest, FlushedStateSurvivesKillAtAnyMoment) {
    int rounds = 500;
    if (const char* r = getenv("TILVANE_KILL_ROUNDS")) rounds = atoi(r);
    unsigned seed = std::random_device{}();
    if (const char* s = getenv("TILVANE_KILL_SEED")) seed = static_cast<unsigned>(strtoul(s, nullptr, 10));
    printf("kill-at-any-moment: seed %u, %d rounds (replay with TILVANE_KILL_SEED=%u)\n", seed, rounds, seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    // Most kills land in the flush loop, at a random time after the child has loaded (start-up
    // time differs a lot between builds); some land during start-up and loading.
    std::uniform_int_distribution<int> delayUs(0, 6000);
    std::uniform_int_distribution<int> early(0, 7);

    int loaded = 0, reportedRounds = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        svctest::Child child;
        ASSERT_TRUE(child.start({TILVANE_SETTINGS_CHILD, dir.path()}));
        std::string out;
        if (early(rng) == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng) / 2));
        } else {
            out = child.readLine(10);
            ASSERT_EQ(out, "loaded") << "round " << round;
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        }
        kill(child.pid, SIGKILL);
        out += "\n" + child.readAll();
        child.wait();

        int last = loaded;  // nothing reported: the child may not have finished one flush
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line == "loaded") continue;
            int n = atoi(line.c_str());
            ASSERT_EQ(n, last + 1) << "round " << round << ": the child did not go on from the loaded state";
            last = n;
        }
        if (last != loaded) ++reportedRounds;
        int now = svctest::readState(*restart());
        ASSERT_TRUE(now == last || now == last + 1) << "round " << round << " (seed " << seed << "): loaded "
                                                    << now << ", last flush reported " << last;
        ASSERT_TRUE(corruptFiles().empty()) << "round " << round << " (seed " << seed << ")";
        loaded = now;
    }
    printf("kill-at-any-moment: %d rounds in %.1f s, %d with completed flushes, final counter %d\n", rounds,
           svctest::secondsSince(start), reportedRounds, loaded);
    EXPECT_GT(reportedRounds, rounds / 10) << "the kills hardly ever landed after a flush";
}
