// The ranking server's update limit on a clock of the test's own: a burst, then the rate, per
// address, and buckets that filled up again forgotten so the table cannot grow without end.
#include <gtest/gtest.h>

#include "RankingService.h"

using Clock = ranking::UpdateLimiter::Clock;
using std::chrono::milliseconds;

TEST(UpdateLimiter, ABurstThenTheRatePerAddress) {
    ranking::UpdateLimiter limit(2, 3);  // 2 a second, 3 at once
    const Clock::time_point t0 = Clock::now();
    struct Step {
        int ms;
        const char* address;
        bool allowed;
    } steps[] = {
        {0, "10.0.0.1", true},    {0, "10.0.0.1", true},
        {0, "10.0.0.1", true},    {0, "10.0.0.1", false},  // the burst is spent
        {0, "10.0.0.2", true},                             // another address has its own bucket
        {499, "10.0.0.1", false},                          // not yet a whole token back
        {510, "10.0.0.1", true},  {510, "10.0.0.1", false},
        {5000, "10.0.0.1", true}, {5000, "10.0.0.1", true},
        {5000, "10.0.0.1", true}, {5000, "10.0.0.1", false},  // a long pause refills to the burst, not beyond
    };
    for (const Step& s : steps)
        EXPECT_EQ(limit.allow(s.address, t0 + milliseconds(s.ms)), s.allowed) << s.ms << " ms, " << s.address;
}

TEST(UpdateLimiter, FullBucketsAreForgottenAndNoLimitMeansNone) {
    ranking::UpdateLimiter limit(10, 20);  // full again 2 s after the last update
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limit.allow("192.0.2." + std::to_string(i), t0));
    EXPECT_EQ(limit.tracked(), 1000u);
    EXPECT_TRUE(limit.allow("198.51.100.1", t0 + milliseconds(2500)));
    EXPECT_EQ(limit.tracked(), 1u);

    ranking::UpdateLimiter off(0, 1);
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(off.allow("203.0.113.9", t0));
    EXPECT_EQ(off.tracked(), 0u);
}
