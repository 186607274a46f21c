/*
 * Frame-rate, subsampling and audio-length arithmetic for ClipInfo. Rates are kept reduced by
 * their common divisor, with 0/1 whenever either part is 0. Conversions between frames and samples
 * are done in 128 bits, and a result that passes the target type throws Error or is clamped.
 */
#include "engine/ClipInfo.h"

#include "base/Errors.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <numeric>
#include <string>

namespace tov::engine {

// YUY2 and YV12 halve chroma across; every other format gives 1.
int ClipInfo::SubsamplingX() const {
    switch (Format) {
    case PixelFormat::YUY2:
    case PixelFormat::YV12:
        return 2;
    default:
        return 1;
    }
}

int ClipInfo::SubsamplingY() const {
    return Format == PixelFormat::YV12 ? 2 : 1;
}

void ClipInfo::SetFps(std::uint32_t numerator, std::uint32_t denominator) {
    if (numerator == 0 || denominator == 0) {
        FpsNumerator = 0;
        FpsDenominator = 1;
        return;
    }
    // For example, 60000/2002 is reduced by 2002 to 30000/1001.
    const std::uint32_t x = std::gcd(numerator, denominator);
    FpsNumerator = numerator / x;
    FpsDenominator = denominator / x;
}

void ClipInfo::MulDivFps(std::uint32_t multiplier, std::uint32_t divisor) {
    std::uint64_t numerator = std::uint64_t{FpsNumerator} * multiplier;
    std::uint64_t denominator = std::uint64_t{FpsDenominator} * divisor;
    const std::uint64_t x = std::gcd(numerator, denominator);
    // The gcd is 0 only when both products are 0.
    if (x == 0) {
        SetFps(0, 0);
        return;
    }
    numerator /= x;
    denominator /= x;
    // Both parts are shifted right until the larger fits in 31 bits, rounding half up. For
    // example, 4294967296/3 needs a shift of 2 with a round of 2, giving 1073741824/1. A part that
    // rounds to 0 makes SetFps give 0/1.
    std::uint64_t top = numerator | denominator;
    unsigned shift = 0;
    while ((top & 0xffffffff80000000ull) != 0) {
        top >>= 1;
        ++shift;
    }
    if (shift != 0) {
        std::uint64_t round = std::uint64_t{1} << (shift - 1);
        SetFps(static_cast<std::uint32_t>((numerator + round) >> shift),
               static_cast<std::uint32_t>((denominator + round) >> shift));
    } else {
        FpsNumerator = static_cast<std::uint32_t>(numerator);
        FpsDenominator = static_cast<std::uint32_t>(denominator);
    }
}

std::int64_t ClipInfo::AudioSamplesFromFrames(std::int64_t frames) const {
    if (FpsNumerator == 0 || !HasVideo()) {
        return 0;
    }
    // In 128 bits: frames, rate and denominator multiplied pass 64 bits for hostile rates.
    const __int128 samples =
        static_cast<__int128>(frames) * AudioRate * FpsDenominator / FpsNumerator;
    // The bound is symmetric, so INT64_MIN itself is also rejected.
    if (samples > INT64_MAX || samples < -INT64_MAX) {
        throw Error("the sound of " + std::to_string(frames) + " frames at " +
                    std::to_string(FpsNumerator) + "/" + std::to_string(FpsDenominator) +
                    " frames a second is more samples than the engine can count");
    }
    return static_cast<std::int64_t>(samples);
}

std::int64_t ClipInfo::JoinedSamples(std::int64_t first, std::int64_t second) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(first, second, &sum)) {
        throw Error("the joined sound is more samples than the engine can count");
    }
    return sum;
}

int ClipInfo::FramesFromAudioSamples(std::int64_t samples) const {
    if (FpsDenominator == 0 || !HasAudio()) {
        return 0;
    }
    // The inverse of the above: 160160 × 30000 / (1001 × 48000) = 100. The result is clamped into
    // int rather than thrown.
    const __int128 frames = static_cast<__int128>(samples) * FpsNumerator /
                            (static_cast<__int128>(FpsDenominator) * AudioRate);
    return static_cast<int>(std::clamp<__int128>(frames, INT_MIN, INT_MAX));
}

} // namespace tov::engine
