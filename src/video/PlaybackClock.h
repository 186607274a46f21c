#pragma once
// The clock of the preview's playback: which frame is due at a moment, from the clip's frame
// rate and where playback started. The frame shown follows the clock, not the other way
// round, so a chain slower than real time drops frames instead of slipping behind.
#include <chrono>
#include <cstdint>

namespace tov {

class PlaybackClock {
public:
    using Clock = std::chrono::steady_clock;

    // Frames per second as a fraction; a rate of 0 counts as 25 fps.
    PlaybackClock(std::uint32_t fpsNumerator, std::uint32_t fpsDenominator);

    // Playback starts (again) at frame first (from 1, as the preview counts), now.
    void Start(int first, Clock::time_point now);

    // The frame due at now: first + whole frame periods since the start.
    int DueFrame(Clock::time_point now) const;

    // When frame next is due, for the timer that wakes the player.
    Clock::time_point DueTime(int frame) const;

    // The time between two frames.
    Clock::duration Period() const;

private:
    std::uint64_t num_;
    std::uint64_t den_;
    int first_ = 1;
    Clock::time_point start_{};
};

} // namespace tov
