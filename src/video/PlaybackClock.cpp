#include "video/PlaybackClock.h"

namespace tov {

PlaybackClock::PlaybackClock(std::uint32_t fpsNumerator, std::uint32_t fpsDenominator)
    : num_(fpsNumerator), den_(fpsDenominator) {
    if (num_ == 0 || den_ == 0) {
        num_ = 25;
        den_ = 1;
    }
}

void PlaybackClock::Start(int first, Clock::time_point now) {
    first_ = first;
    start_ = now;
}

int PlaybackClock::DueFrame(Clock::time_point now) const {
    if (now <= start_) {
        return first_;
    }
    // Whole nanoseconds times the rate, so that the count never drifts over a long clip.
    const auto ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count());
    const unsigned __int128 frames = static_cast<unsigned __int128>(ns) * num_ /
                                     (static_cast<unsigned __int128>(den_) * 1000000000u);
    return first_ + static_cast<int>(frames);
}

PlaybackClock::Clock::time_point PlaybackClock::DueTime(int frame) const {
    const auto k = static_cast<unsigned __int128>(frame <= first_ ? 0 : frame - first_);
    // Rounded up, so that at the time returned the frame is due.
    const unsigned __int128 ns = (k * den_ * 1000000000u + num_ - 1) / num_;
    return start_ + std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

PlaybackClock::Clock::duration PlaybackClock::Period() const {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(den_ * 1000000000u / num_));
}

} // namespace tov
