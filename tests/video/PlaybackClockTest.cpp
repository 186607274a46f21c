#include "video/PlaybackClock.h"

#include <gtest/gtest.h>

namespace tov {
namespace {

using namespace std::chrono_literals;
using Clock = PlaybackClock::Clock;

struct ClockCase {
    std::uint32_t num, den;
    std::chrono::nanoseconds after;
    int due;
};

class PlaybackClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(PlaybackClockTest, TheDueFrameFollowsTheRate) {
    const ClockCase& c = GetParam();
    PlaybackClock clock(c.num, c.den);
    const Clock::time_point t0{};
    clock.Start(10, t0 + 1s);
    EXPECT_EQ(clock.DueFrame(t0 + 1s + c.after), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PlaybackClockTest,
    testing::Values(ClockCase{25, 1, 0ns, 10}, ClockCase{25, 1, 39ms, 10},
                    ClockCase{25, 1, 40ms, 11}, ClockCase{25, 1, 1s, 35},
                    // NTSC: 30000/1001 is 29.97 frames a second; one hour is 107892 frames.
                    ClockCase{30000, 1001, 3600s, 10 + 107892},
                    ClockCase{30000, 1001, 33366666ns, 10}, ClockCase{30000, 1001, 33366667ns, 11},
                    // No rate: 25 fps.
                    ClockCase{0, 0, 80ms, 12}));

TEST(PlaybackClockTest, ASlowFrameIsSkippedNotWaitedFor) {
    PlaybackClock clock(25, 1);
    const Clock::time_point t0{};
    clock.Start(1, t0);
    // A frame that took 130 ms to show: the next one shown is the one due then.
    EXPECT_EQ(clock.DueFrame(t0 + 130ms), 4);
    EXPECT_EQ(clock.DueTime(5), t0 + 160ms);
    EXPECT_EQ(clock.DueFrame(clock.DueTime(5)), 5);
    EXPECT_EQ(clock.DueFrame(t0 - 1s), 1);
}

TEST(PlaybackClockTest, DueTimesNeverComeBeforeTheirFrame) {
    PlaybackClock clock(30000, 1001);
    const Clock::time_point t0{};
    clock.Start(1, t0);
    for (int f = 1; f < 2000; f += 37) {
        EXPECT_EQ(clock.DueFrame(clock.DueTime(f)), f) << f;
        EXPECT_EQ(clock.DueFrame(clock.DueTime(f) - 1ns), f - (f > 1 ? 1 : 0)) << f;
    }
    EXPECT_EQ(clock.Period(), 33366666ns);
}

} // namespace
} // namespace tov
