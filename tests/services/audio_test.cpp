// AudioEngine: every request is recorded; real playback through the dummy driver; silence without a device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ServicesTestUtil.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"

using tv::AudioEngine;

namespace {

// Runs the AudioEngine singleton against a fixture folder and compares what it keeps of each play
// request with what was asked. The fixture rebuilds both AudioEngine and FileUtils around a test,
// so that a play record, a silent flag or a search path does not reach the next one. One test
// plays through an opened device and checks the returned ids; the other forces silence, first by
// request and then through a driver name that cannot open. In both, the play record is the
// evidence, and sameRequest compares its entries field by field.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioEngine::destroyInstance();
        tv::FileUtils::destroyInstance();
        tv::FileUtils::getInstance()->setWritablePath(data.path());
        tv::FileUtils::getInstance()->setSearchPaths({TILVANE_SERVICES_FIXTURES});
    }
    void TearDown() override {
        AudioEngine::destroyInstance();
        tv::FileUtils::destroyInstance();
    }
    // As a member, the folder outlives TearDown, so FileUtils is gone before the directory it
    // writes to is removed.
    svctest::TempDir data;
};

bool sameRequest(const AudioEngine::PlayRequest& r, const char* file, bool loop, float pitch, float pan,
                 float gain) {
    // Exact float comparison is sound here: the values used, such as -0.5 and 0.25, have exact
    // binary forms and should come back untouched.
    return r.file == file && r.loop == loop && r.pitch == pitch && r.pan == pan && r.gain == gain;
}

}  // namespace

TEST_F(AudioTest, PlaysOggThroughTheDeviceAndRecordsEveryRequest) {
    AudioEngine* a = AudioEngine::getInstance();
    ASSERT_FALSE(a->isSilent()) << "the dummy audio driver should open";
    a->preloadEffect("sound/tone.ogg");
    unsigned int first = a->playEffect("sound/tone.ogg");
    unsigned int second = a->playEffect("sound/tone.ogg", true, 1.0f, -0.5f, 0.25f);
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, first);
    // An id of 0 means that no sound was started, which is why the two real ids are checked to lie
    // above it.
    EXPECT_EQ(a->playEffect("sound/missing.ogg"), 0u);
    a->stopAllEffects();

    const auto& rec = a->getPlayRecord();
    // Three entries for three playEffect calls: the preload adds none, and the request for the
    // missing file counts although it failed.
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_TRUE(sameRequest(rec[0], "sound/tone.ogg", false, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(sameRequest(rec[1], "sound/tone.ogg", true, 1.0f, -0.5f, 0.25f));
    EXPECT_TRUE(sameRequest(rec[2], "sound/missing.ogg", false, 1.0f, 0.0f, 1.0f));
    a->clearPlayRecord();
    EXPECT_TRUE(a->getPlayRecord().empty());
}

TEST_F(AudioTest, SilentWhenAskedOrWhenNoDeviceOpensButStillRecords) {
    AudioEngine::getInstance()->setSilent(true);
    EXPECT_TRUE(AudioEngine::getInstance()->isSilent());
    EXPECT_EQ(AudioEngine::getInstance()->playEffect("sound/tone.ogg", false, 1.0f, 0.0f, 1.0f), 0u);
    EXPECT_EQ(AudioEngine::getInstance()->getPlayRecord().size(), 1u);
    AudioEngine::destroyInstance();

    const char* old = getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards old serves
    // just to tell whether the variable was set.
    std::string saved = old ? old : "";
    // The engine was destroyed just above, so the next getInstance builds one with this driver
    // name in the environment.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine* a = AudioEngine::getInstance();
    EXPECT_TRUE(a->isSilent());
    EXPECT_EQ(a->playEffect("sound/tone.ogg", false, 2.0f, 1.0f, 0.5f), 0u);
    a->stopAllEffects();
    ASSERT_EQ(a->getPlayRecord().size(), 1u);
    EXPECT_TRUE(sameRequest(a->getPlayRecord()[0], "sound/tone.ogg", false, 2.0f, 1.0f, 0.5f));
    AudioEngine::destroyInstance();
    // A variable that was unset goes back to unset, which is not the same as set to an empty
    // string.
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}
