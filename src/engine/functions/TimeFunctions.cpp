// Functions that only change which frames are served, or the frame rate: frame-number maps
// with AviSynth's arithmetic for lengths and rates.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

namespace tov::engine {

namespace {

// A node whose frame n is its input's frame map(n), parity included.
class MapClip : public FilterClip {
public:
    // Keeps the map for the clip's lifetime; each request for frame n is answered by applying it
    // then. The ClipInfo given here, not the child's, decides what the clip reports.
    MapClip(ClipPtr child, std::string name, const ClipInfo& info, std::function<int(int)> map)
        : FilterClip(std::move(child), std::move(name), info, Caching::PassThrough),
          map_(std::move(map)) {}
    // Field parity follows the mapped source frame, so a repeated or reordered frame keeps the
    // field order it had in the input.
    bool Parity(int n) override { return child_->GetParity(map_(n)); }

protected:
    // The map alone decides which input frame is served; no frame is copied or altered here.
    FramePtr MakeFrame(int n) override { return child_->GetFrame(map_(n)); }

private:
    // Called on every frame and parity request, so it must give the same answer each time for a
    // given n.
    std::function<int(int)> map_;
};

// Same frames, other properties (AssumeFPS).
class InfoClip : public FilterClip {
public:
    // Frames pass through unchanged; only the ClipInfo differs from the child's, e.g. a new rate
    // or audio rate from AssumeFPS.
    InfoClip(ClipPtr child, std::string name, const ClipInfo& info)
        : FilterClip(std::move(child), std::move(name), info, Caching::PassThrough) {}

protected:
    // Frame n of the result is exactly frame n of the child.
    FramePtr MakeFrame(int n) override { return child_->GetFrame(n); }
};

} // namespace

// Lets other files build a frame-remapping clip without seeing MapClip.
ClipPtr MapFrames(ClipPtr child, std::string name, const ClipInfo& info,
                  std::function<int(int)> map) {
    return std::make_shared<MapClip>(std::move(child), std::move(name), info, std::move(map));
}

// Keeps frames from, from+every, from+2*every, and so on. Example: 10 frames, every 3, from 1:
// count = (10-1-1)/3+1 = 3, so frames 1, 4 and 7.
ClipPtr SelectEveryClip(const Arguments& args, ClipPtr c, int every, int from,
                        const std::string& name) {
    // Zero is tested first so it gets its own message before the general sign check.
    if (every == 0) {
        args.Fail("Parameter 'every' of SelectEvery cannot be zero");
    }
    if (every < 0) {
        args.Fail("the step must be positive, got " + std::to_string(every));
    }
    ClipInfo vi = c->Info();
    // Passes 1 and every to MulDivFps, since only one frame in every is kept.
    vi.MulDivFps(1, static_cast<std::uint32_t>(every));
    // AviSynth's count, held at 0 where an offset past the end would make it negative; in
    // 64 bits, since a negative offset near the end of the int range overflows.
    const std::int64_t count = (std::int64_t{vi.FrameCount} - 1 - from) / every + 1;
    // An offset so large that even the first kept frame lies past the end gives a count of 0 or
    // below. Example: 3 frames, every 2, from 10 gives (2-10)/2+1 = -3, raised to 0 below.
    if (count > INT_MAX) {
        args.Fail("Maximum number of frames exceeded");
    }
    vi.FrameCount = static_cast<int>(std::max<std::int64_t>(count, 0));
    // Output frame n maps to n*every+from, computed in 64 bits and clamped into int. Example:
    // every 2, from 1: n=3 gives input frame 7.
    return std::make_shared<MapClip>(c, name, vi, [every, from](int n) {
        return static_cast<int>(
            std::clamp<std::int64_t>(std::int64_t{n} * every + from, INT_MIN, INT_MAX));
    });
}

namespace {

// Shared guard for functions that need frames to work on.
void NeedVideo(const Arguments& args, const ClipPtr& c) {
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
}

// AviSynth+'s forms of Trim: the last frame (0: to the end; negative: a length), a length
// given by name, or an end frame given by name; pad keeps the sound as long as the frames.
enum class TrimEnd { LastFrame, Length, End };

// Serves the frames first..lastFrame of the clip and cuts the audio to match. Examples with 100
// frames: Trim(10, 20) gives 11 frames, Trim(10, 0) runs to frame 99, and Trim(10, -5) gives
// frames 10 to 14.
EngineValue TrimFrames(const Arguments& args, TrimEnd form) {
    ClipPtr c = args.Clip(0);
    NeedVideo(args, c);
    ClipInfo vi = c->Info();
    // The named length and end forms need that argument given; only the positional form may leave
    // it out.
    if (form != TrimEnd::LastFrame && !args.Defined(2)) {
        args.Fail("Invalid arguments to function \"Trim\"");
    }
    // Argument 3 is pad, on unless turned off.
    const bool pad = args.Bool(3, true);
    const int last = vi.FrameCount - 1;
    // AviSynth's clamp: min(max(x, lo), hi), also when the clip is empty.
    auto clampTo = [](int x, int lo, int hi) { return std::min(std::max(x, lo), hi); };
    // The start frame is clamped into the clip like AviSynth's.
    const int first = clampTo(args.Int(1, 0), 0, last);
    // Holds a last frame, a length or an end frame, depending on the form.
    const int requested = args.Int(2, 0);
    int lastFrame = 0;
    if (form == TrimEnd::Length) {
        if (requested < 0) {
            args.Fail("Length must be >= 0");
        }
        // first + length - 1 in 64 bits, capped at the last frame. A length of 0 gives first-1,
        // and so 0 frames.
        lastFrame =
            static_cast<int>(std::min<std::int64_t>(std::int64_t{first} + requested - 1, last));
    } else if (form == TrimEnd::End) {
        // An end before the start is refused; an end of exactly first keeps one frame.
        if (requested < first) {
            args.Fail("End must be >= Start");
        }
        // End is capped at the last frame but not raised.
        lastFrame = std::min(requested, last);
    } else {
        // Zero means "up to the end".
        if (requested == 0) {
            lastFrame = last;
        } else if (requested < 0) {
            // A length: in 64 bits, since -2^31 makes it overflow.
            lastFrame = static_cast<int>(
                std::min<std::int64_t>(std::int64_t{first} - requested - 1, INT_MAX));
        } else {
            // A positive value is the last frame itself.
            lastFrame = requested;
        }
        // A last frame before the start is raised to it. Example: Trim(10, 5) keeps only frame 10.
        lastFrame = clampTo(lastFrame, first, last);
    }
    // Never negative: it is 0 when lastFrame is first-1 (length 0).
    vi.FrameCount = std::max(0, lastFrame + 1 - first);
    // Samples before the first kept frame, dropped from the start of the audio.
    const std::int64_t offset = vi.AudioSamplesFromFrames(first);
    if (pad) {
        // With pad, the audio covers exactly the kept frames, even where the source audio was
        // shorter.
        vi.AudioSamples = vi.AudioSamplesFromFrames(lastFrame + 1) - offset;
    } else {
        // Without pad, the source's real audio length is kept and only cut at the end frame. This
        // is skipped when the positional form runs to the end.
        std::int64_t samples = c->Info().AudioSamples;
        if (requested != 0 || form != TrimEnd::LastFrame) {
            samples = std::min(samples, vi.AudioSamplesFromFrames(lastFrame + 1));
        }
        // Audio that ends before the first kept frame leaves no samples, not a negative count.
        vi.AudioSamples = std::max<std::int64_t>(samples - offset, 0);
    }
    // Output frame n is input frame n+first.
    return EngineValue::Of(
        std::make_shared<MapClip>(c, "Trim", vi, [first](int n) { return n + first; }));
}

// The positional form, where 0 and negative last frames have their special meanings.
EngineValue Trim(const Arguments& args, CallSite&) {
    return TrimFrames(args, TrimEnd::LastFrame);
}

// Repeats frames start..end times times. Example: 100 frames, Loop(3, 10, 19): 10 frames in the
// loop, 120 frames in all, and the loop spans output frames 10 to 39. Output 40 then maps to input
// 20.
EngineValue Loop(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    NeedVideo(args, c);
    ClipInfo vi = c->Info();
    // A negative times, the default, means an endless loop.
    const int times = args.Int(1, -1);
    auto clampTo = [](int x, int lo, int hi) { return std::min(std::max(x, lo), hi); };
    const int start = clampTo(args.Int(2, 0), 0, vi.FrameCount - 1);
    // The default end lies past any ordinary clip and is clamped to the last frame, so the loop
    // runs to the end.
    int end = clampTo(args.Int(3, 10000000), start, vi.FrameCount - 1);
    const int frames = end - start + 1;
    // Endless loop: the clip gets a fixed 10,000,000 frames. end is set to that count so every
    // frame from start on falls inside the loop.
    if (times < 0) {
        vi.FrameCount = 10000000;
        end = vi.FrameCount;
    } else {
        // Each repeat beyond the first adds frames more frames. times 0 takes the range out: then
        // end is start-1, and frames from start on map to n+frames.
        std::int64_t total = std::int64_t{vi.FrameCount} + std::int64_t{times - 1} * frames;
        if (total > INT_MAX) {
            args.Fail("Maximum number of frames exceeded");
        }
        vi.FrameCount = static_cast<int>(std::max<std::int64_t>(total, 0));
        // end becomes the last output frame that lies inside the repeats.
        end = start + times * frames - 1;
    }
    // Audio length is derived from the new frame count.
    vi.AudioSamples = vi.AudioSamplesFromFrames(vi.FrameCount);
    return EngineValue::Of(std::make_shared<MapClip>(c, "Loop", vi, [=](int n) {
        // Past the loop, frames continue from the source's end of the range. Example above: n=40
        // maps to 40-39+10+10-1 = 20.
        if (n > end) {
            return n - end + start + frames - 1;
        }
        if (n >= start) {
            // Within the loop, the position is folded back into start..start+frames-1.
            return (n - start) % frames + start;
        }
        return n;
    }));
}

// Output frame n is input frame count-n-1; with 5 frames, 0 maps to 4 and 4 maps to 0.
EngineValue Reverse(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    const int count = c->Info().FrameCount;
    return EngineValue::Of(std::make_shared<MapClip>(c, "Reverse", c->Info(),
                                                     [count](int n) { return count - n - 1; }));
}

// Declared early because the several-offset form of SelectEvery needs it.
ClipPtr InterleaveClips(const Arguments& args, std::vector<ClipPtr> children);

EngineValue SelectEvery(const Arguments& args, CallSite&) {
    // At most three arguments (clip, step, offset) means a single offset.
    if (args.Count() <= 3) {
        return EngineValue::Of(
            SelectEveryClip(args, args.Clip(0), args.Int(1, 2), args.Int(2, 0), "SelectEvery"));
    }
    // Several offsets: the frames of each, interleaved, as AviSynth+ builds it.
    std::vector<ClipPtr> children;
    // Each offset from argument 2 on gets its own selection with the same step.
    for (std::size_t i = 2; i < args.Count(); ++i) {
        children.push_back(
            SelectEveryClip(args, args.Clip(0), args.Int(1, 2), args.Int(i, 0), "SelectEvery"));
    }
    // Example: SelectEvery(c, 4, 0, 2) interleaves frames 0, 4, 8... with 2, 6, 10..., serving 0,
    // 2, 4, 6 and so on.
    return EngineValue::Of(InterleaveClips(args, std::move(children)));
}

// Every second frame, starting at 0.
EngineValue SelectEven(const Arguments& args, CallSite&) {
    return EngineValue::Of(SelectEveryClip(args, args.Clip(0), 2, 0, "SelectEven"));
}

// Every second frame, starting at 1.
EngineValue SelectOdd(const Arguments& args, CallSite&) {
    return EngineValue::Of(SelectEveryClip(args, args.Clip(0), 2, 1, "SelectOdd"));
}

// From offset on, keeps length frames out of each group of every. Example: 100 frames, every 10,
// length 3: 30 frames, and output frame 4 is input frame 11.
EngineValue SelectRangeEvery(const Arguments& args, CallSite&) {
    ClipPtr source = args.Clip(0);
    NeedVideo(args, source);
    // First a Trim from the offset, as AviSynth builds it.
    ClipInfo trimmed = source->Info();
    const int last = trimmed.FrameCount - 1;
    // The offset is clamped the way Trim clamps its start.
    const int first = std::min(std::max(args.Int(3, 0), 0), last);
    trimmed.FrameCount = std::max(0, last + 1 - first);
    // The trimmed clip serves input frame n+first, so the range selection below counts from the
    // offset.
    ClipPtr c = std::make_shared<MapClip>(source, "SelectRangeEvery", trimmed,
                                          [first](int n) { return n + first; });
    ClipInfo vi = trimmed;
    const int n = vi.FrameCount;
    // every is held between 1 and the trimmed length (or 1 for an empty clip).
    const int every = std::min(std::max(args.Int(1, 1500), 1), std::max(n, 1));
    // length is held between 1 and every, so groups never overlap.
    const int length = std::min(std::max(args.Int(2, 50), 1), every);
    // Whole groups plus a partial last group. Example: 25 frames, every 10, length 3 gives 2*3 +
    // min(5, 3) = 9 frames.
    vi.FrameCount = (n / every) * length + (n % every < length ? n % every : length);
    return EngineValue::Of(std::make_shared<MapClip>(
        c, "SelectRangeEvery", vi, [=](int k) { return (k / length) * every + (k % length); }));
}

using Wide = unsigned __int128;

// The fraction with the smallest denominator strictly between lo and hi (0 <= lo < hi), by
// continued fractions; false when the terms stop fitting.
bool SimplestBetween(long double lo, long double hi, std::uint64_t& p, std::uint64_t& q,
                     int depth = 0) {
    // Example: lo 2.3, hi 2.4: no integer fits, so it recurses on 1/0.4 = 2.5 and 1/0.3 ≈ 3.33,
    // which has 3 strictly inside. That gives 2 + 1/3 = 7/3.
    const long double whole = std::floor(lo);
    // Refuses integer parts past 32 bits and recursion deeper than 64 steps.
    if (whole > 4294967295.0L || depth > 64) {
        return false;
    }
    // The next integer above floor(lo) lies strictly inside, so it is the simplest value.
    if (whole + 1 < hi) {
        p = static_cast<std::uint64_t>(whole) + 1;
        q = 1;
        return true;
    }
    std::uint64_t p2 = 0;
    std::uint64_t q2 = 0;
    // The reciprocals of the fractional parts swap the bounds, so hi's term becomes the new lower
    // bound.
    if (!SimplestBetween(1 / (hi - whole), 1 / (lo - whole), p2, q2, depth + 1)) {
        return false;
    }
    // whole + q2 / p2
    const Wide num = Wide{static_cast<std::uint64_t>(whole)} * p2 + q2;
    // The numerator must fit in 64 bits before it is narrowed.
    if (num > UINT64_MAX) {
        return false;
    }
    p = static_cast<std::uint64_t>(num);
    // whole + q2/p2 = (whole*p2 + q2)/p2, so the inner numerator becomes the denominator.
    q = p2;
    return true;
}

// AviSynth turns a script's frame rate (a 32-bit float) into a fraction: NTSC rates first,
// then the fraction with the smallest denominator that rounds to the same float.
void FloatToFps(const Arguments& args, std::size_t i, float n, std::uint32_t& num,
                std::uint32_t& den) {
    // Written as !(n > 0) so NaN is refused along with zero and negatives.
    if (!(n > 0) || !std::isfinite(n)) {
        args.Fail(i, "must be greater than 0 (a frame rate), got " + std::to_string(n));
    }
    // AviSynth+ takes n * 1001 and 30000 / n into 32 bits on the way; past these bounds that
    // overflows, so such rates are refused rather than given some wrapped fraction.
    if (static_cast<double>(n) * 1001 + 0.5 > 4294967295.0) {
        args.Fail(i, "is too large a frame rate, got " + std::to_string(n) +
                         " (the largest is 4290672)");
    }
    if (30000 / static_cast<double>(n) + 0.5 > 4294967295.0) {
        args.Fail(i, "is too small a frame rate, got " + std::to_string(n) +
                         " (the smallest is 0.000007)");
    }
    // n*1001 rounded. Example: the float nearest 30000/1001 gives u = 30000.
    std::uint32_t u = static_cast<std::uint32_t>(n * 1001 + 0.5);
    // u/30000*30000 rounds u down to a multiple of 30000, so only rates k*30000/1001 can match
    // here. The example above gives back n exactly, so the result is 30000/1001.
    float x = static_cast<float>((u / 30000 * 30000) / 1001.0);
    if (x == n) {
        num = u;
        den = 1001;
        return;
    }
    // The same test for multiples of 24000/1001.
    x = static_cast<float>((u / 24000 * 24000) / 1001.0);
    if (x == n) {
        num = u;
        den = 1001;
        return;
    }
    // Below about 14.986, rates such as 30000/2002 are tried, with the denominator a multiple of
    // 1001.
    if (n < 14.986) {
        u = static_cast<std::uint32_t>(30000 / n + 0.5);
        // A u below 1001 would make the denominator 0, so it is skipped.
        if (u / 1001 != 0) {
            x = static_cast<float>(30000.0 / (u / 1001 * 1001));
            if (x == n) {
                num = 30000;
                den = u;
                return;
            }
        }
        u = static_cast<std::uint32_t>(24000 / n + 0.5);
        if (u / 1001 != 0) {
            x = static_cast<float>(24000.0 / (u / 1001 * 1001));
            if (x == n) {
                num = 24000;
                den = u;
                return;
            }
        }
    }
    // True when p/q, worked out in double and narrowed to float, is exactly the float given.
    auto rounds = [n](double p, double q) { return static_cast<float>(p / q) == n; };
    // Denominators one by one while that is cheap; every common rate ends here.
    for (std::uint32_t q = 1; q <= 65536; ++q) {
        double p0 = std::floor(static_cast<double>(n) * q);
        // Numerators from floor(n*q)-1 to floor(n*q)+2, at least 1, cover rounding on either side.
        for (double p = std::max(1.0, p0 - 1); p <= p0 + 2; ++p) {
            // Numerators must fit the 32-bit result.
            if (p > 4294967295.0) {
                break;
            }
            if (rounds(p, q)) {
                num = static_cast<std::uint32_t>(p);
                den = q;
                return;
            }
        }
    }
    // Past that, straight to the smallest denominator among the values that round to the
    // float (a search one denominator at a time would take minutes for tiny rates).
    const long double below = std::nextafter(n, 0.0f);
    const long double above = std::nextafter(n, std::numeric_limits<float>::infinity());
    std::uint64_t p = 0;
    std::uint64_t q = 0;
    // The interval is open, and ties at the midpoints round either way. So denominators q-2..q+2
    // are checked again with the float rounding itself.
    if (SimplestBetween((below + n) / 2, (above + n) / 2, p, q)) {
        // Denominators are kept within 32 bits.
        for (std::uint64_t k = q > 2 ? q - 2 : 1; k <= q + 2 && k <= 0xFFFFFFFFu; ++k) {
            const double pk = std::max(1.0, std::round(static_cast<double>(n) * k));
            for (double pp = pk - 1; pp <= pk + 1; ++pp) {
                if (pp >= 1 && pp <= 4294967295.0 && rounds(pp, static_cast<double>(k))) {
                    num = static_cast<std::uint32_t>(pp);
                    den = static_cast<std::uint32_t>(k);
                    return;
                }
            }
        }
    }
    // Reached when no fraction in 32 bits rounds to the float.
    args.Fail(i, "is out of range for a frame rate");
}

// The rate of a call in any of AviSynth's forms: a number, numerator and denominator, a
// preset name, or the rate of another clip. Returns the position of the next argument.
std::size_t RateArguments(const Arguments& args, std::uint32_t& num, std::uint32_t& den,
                          bool ratePair, const std::string& form) {
    // The rate is copied from the clip in argument 1, and the next argument is at 2.
    if (form == "clip") {
        const ClipInfo& other = args.Clip(1)->Info();
        // A clip with a zero numerator has no rate to give.
        if (other.FpsNumerator == 0) {
            args.Fail(1, "has no frame rate to take");
        }
        num = other.FpsNumerator;
        den = other.FpsDenominator;
        return 2;
    }
    if (form == "preset") {
        struct Preset {
            const char* name;
            std::uint32_t num, den;
        };
        static const Preset presets[] = {{"ntsc_film", 24000, 1001},
                                         {"ntsc_video", 30000, 1001},
                                         {"ntsc_double", 60000, 1001},
                                         {"ntsc_quad", 120000, 1001},
                                         {"ntsc_round_film", 2997, 125},
                                         {"ntsc_round_video", 2997, 100},
                                         {"ntsc_round_double", 2997, 50},
                                         {"ntsc_round_quad", 2997, 25},
                                         {"film", 24, 1},
                                         {"pal_film", 25, 1},
                                         {"pal_video", 25, 1},
                                         {"pal_double", 50, 1},
                                         {"pal_quad", 100, 1}};
        // Lowercased first, so preset names match in any case.
        std::string name = args.String(1, "");
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (const Preset& p : presets) {
            if (name == p.name) {
                num = p.num;
                den = p.den;
                return 2;
            }
        }
        args.Fail(1, "is not a frame rate preset (\"ntsc_film\", \"ntsc_video\", \"pal_film\", "
                     "\"film\" ...), got \"" +
                         args.String(1, "") + "\"");
    }
    // Numerator and denominator as integers; the denominator defaults to 1, and the next argument
    // is at 3.
    if (ratePair) {
        const int n = args.Int(1, 0);
        const int d = args.Int(2, 1);
        if (n <= 0) {
            args.Fail(1, "must be a positive frame rate numerator, got " + std::to_string(n));
        }
        if (d <= 0) {
            args.Fail(2, "must be a positive frame rate denominator, got " + std::to_string(d));
        }
        num = static_cast<std::uint32_t>(n);
        den = static_cast<std::uint32_t>(d);
        return 3;
    }
    // The number form. The default of 25 and any script value are narrowed to float before
    // conversion.
    FloatToFps(args, 1, static_cast<float>(args.Float(1, 25.0)), num, den);
    return 2;
}

// From the clip's rate to a new one: frame n of the result shows time n * A / B of the
// source's frames, with the rates' product kept in 128 bits (two 32-bit fractions
// multiplied overflow 64 bits); refused where there is no rate or the count does not fit.
struct RateChange {
    std::uint64_t a = 0; // old numerator x new denominator, reduced
    std::uint64_t b = 1; // old denominator x new numerator, reduced
    // Output frame count, rounded, set by PrepareRateChange.
    int frames = 0;

    // Floors n*a/b. Example: 25 to 50 fps reduces to a=1, b=2, so output frame 5 shows source
    // frame 2.
    std::int64_t SourceOf(int n) const {
        return static_cast<std::int64_t>(Wide{static_cast<std::uint64_t>(n)} * a / b);
    }
};

// Reduces old rate / new rate to a/b and rounds the new frame count. Example: 30000/1001 to
// 24000/1001 reduces to a=5, b=4. 100 frames then give (100*4+2)/5 = 80.
RateChange PrepareRateChange(const Arguments& args, const ClipInfo& vi, std::uint32_t num,
                             std::uint32_t den) {
    if (vi.FpsNumerator == 0 || vi.FpsDenominator == 0) {
        args.Fail(0, "has no frame rate (0/1); give it one with AssumeFPS first");
    }
    RateChange r;
    r.a = std::uint64_t{vi.FpsNumerator} * den;
    r.b = std::uint64_t{vi.FpsDenominator} * num;
    // Both values are nonzero here, because the old numerator is checked and the new rate is
    // positive. Reducing them keeps later 128-bit products small.
    const std::uint64_t g = std::gcd(r.a, r.b);
    r.a /= g;
    r.b /= g;
    const Wide frames =
        (Wide{static_cast<std::uint64_t>(std::max(vi.FrameCount, 0))} * r.b + (r.a >> 1)) / r.a;
    if (frames > INT_MAX) {
        args.Fail("Maximum number of frames exceeded");
    }
    r.frames = static_cast<int>(frames);
    return r;
}

// Only the reported rate changes; frames are served unchanged. The sync flag is read from the
// argument after the rate.
EngineValue AssumeFPS(const Arguments& args, const std::string& form, bool ratePair) {
    ClipPtr c = args.Clip(0);
    std::uint32_t num = 0;
    std::uint32_t den = 1;
    const std::size_t sync = RateArguments(args, num, den, ratePair, form);
    ClipInfo vi = c->Info();
    // With sync, the audio rate is scaled by new/old rate and rounded. Example: 25 to 30 fps at
    // 48000 Hz gives 57600 Hz.
    if (args.Bool(sync, false) && vi.FpsNumerator != 0) {
        const Wide a = Wide{vi.FpsNumerator} * den;
        const Wide b = Wide{vi.FpsDenominator} * num;
        const Wide rate =
            (Wide{static_cast<std::uint64_t>(std::max(vi.AudioRate, 0))} * b + (a >> 1)) / a;
        if (rate > INT_MAX) {
            args.Fail(sync, "would make an audio rate past 2^31 samples a second");
        }
        vi.AudioRate = static_cast<int>(rate);
    }
    vi.SetFps(num, den);
    return EngineValue::Of(std::make_shared<InfoClip>(c, "AssumeFPS", vi));
}

EngineValue ChangeFPS(const Arguments& args, const std::string& form, bool ratePair) {
    ClipPtr c = args.Clip(0);
    NeedVideo(args, c);
    std::uint32_t num = 0;
    std::uint32_t den = 1;
    // Index of the linear flag, which follows the rate arguments.
    const std::size_t linear = RateArguments(args, num, den, ratePair, form);
    ClipInfo vi = c->Info();
    const RateChange r = PrepareRateChange(args, vi, num, den);
    // Compares the rounded ratio of old rate to new. Example: 300 to 25 fps gives 12, refused
    // unless linear=false.
    if (args.Bool(linear, true) && (Wide{r.a} + (r.b >> 1)) / r.b > 10) {
        args.Fail("Ratio must be less than 10 for linear access. Set LINEAR=False.");
    }
    vi.SetFps(num, den);
    vi.FrameCount = r.frames;
    // Audio keeps the source's sample count; only the frames are dropped or repeated.
    vi.AudioSamples = c->Info().AudioSamples;
    // Each output frame shows the source frame at its time, rounded down.
    return EngineValue::Of(std::make_shared<MapClip>(
        c, "ChangeFPS", vi, [r](int n) { return static_cast<int>(r.SourceOf(n)); }));
}

// Frames first..last all show source_frame; if first > last nothing is replaced.
EngineValue FreezeFrame(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    const int first = args.Int(1, 0);
    const int last = args.Int(2, 0);
    const int source = args.Int(3, 0);
    return EngineValue::Of(std::make_shared<MapClip>(
        c, "FreezeFrame", c->Info(), [=](int n) { return n >= first && n <= last ? source : n; }));
}

// Several frames: each deleted or doubled from the last one down, so that every number
// counts in the clip as given; a frame deleted twice counts once.
std::vector<int> FrameList(const Arguments& args) {
    // Every argument after the clip is a frame number.
    std::vector<int> frames;
    for (std::size_t i = 1; i < args.Count(); ++i) {
        frames.push_back(args.Int(i, 0));
    }
    // Descending order: each later edit wraps the earlier clip and touches only lower frames, so
    // every number still refers to the clip as given. Example: DeleteFrame(c, 2, 5) removes 5
    // first, then 2.
    std::sort(frames.begin(), frames.end(), std::greater<>());
    return frames;
}

EngineValue DeleteFrame(const Arguments& args, CallSite&) {
    std::vector<int> frames = FrameList(args);
    // Duplicates are adjacent after the sort, so this leaves each number once.
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    ClipPtr c = args.Clip(0);
    for (const int frame : frames) {
        ClipInfo vi = c->Info();
        vi.FrameCount = std::max(0, vi.FrameCount - 1);
        // Frames from frame on come from one later, skipping it.
        c = std::make_shared<MapClip>(c, "DeleteFrame", vi,
                                      [frame](int n) { return n + (n >= frame ? 1 : 0); });
    }
    return EngineValue::Of(c);
}

EngineValue DuplicateFrame(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    // Not deduplicated, so a number given twice is doubled twice.
    for (const int frame : FrameList(args)) {
        ClipInfo vi = c->Info();
        // One more frame must still fit in int.
        if (vi.FrameCount == INT_MAX) {
            args.Fail("Maximum number of frames exceeded");
        }
        vi.FrameCount += 1;
        // Example frame 3: outputs 3 and 4 both show input 3, and output 5 shows input 4.
        c = std::make_shared<MapClip>(c, "DuplicateFrame", vi,
                                      [frame](int n) { return n - (n > frame ? 1 : 0); });
    }
    return EngineValue::Of(c);
}

// Frame n comes from child n%k at its frame n/k. Example: three children, n=7 gives child 1, frame
// 2.
class InterleaveClip : public EngineClip {
public:
    // The context comes from the first child, so the vector must not be empty.
    InterleaveClip(std::vector<ClipPtr> children, const ClipInfo& info)
        : EngineClip(children[0]->Context(), "Interleave", info, Caching::PassThrough),
          children_(std::move(children)) {}
    bool Parity(int n) override {
        int k = static_cast<int>(children_.size());
        return children_[static_cast<std::size_t>(n % k)]->GetParity(n / k);
    }

protected:
    FramePtr MakeFrame(int n) override {
        int k = static_cast<int>(children_.size());
        return children_[static_cast<std::size_t>(n % k)]->GetFrame(n / k);
    }

private:
    std::vector<ClipPtr> children_;
};

bool SameFormat(const ClipInfo& a, const ClipInfo& b) {
    return a.Format == b.Format;
}

// A single clip is returned as it is, with no rate change.
ClipPtr InterleaveClips(const Arguments& args, std::vector<ClipPtr> children) {
    if (children.size() == 1) {
        return children[0];
    }
    ClipInfo vi = children[0]->Info();
    const int k = static_cast<int>(children.size());
    // Passes k and 1 to MulDivFps, since k clips share the output.
    vi.MulDivFps(static_cast<std::uint32_t>(k), 1);
    // Clip i's last frame lands at (count-1)*k+i. Example: clips of 10 and 12 frames give max(19,
    // 24) = 24 frames.
    std::int64_t frames = (std::int64_t{vi.FrameCount} - 1) * k + 1;
    for (int i = 1; i < k; ++i) {
        const ClipInfo& v2 = children[static_cast<std::size_t>(i)]->Info();
        // Each clip is compared with the first.
        if (vi.Width != v2.Width || vi.Height != v2.Height) {
            args.Fail("videos must be of the same size");
        }
        if (!SameFormat(vi, v2)) {
            args.Fail("video formats don't match");
        }
        frames = std::max(frames, (std::int64_t{v2.FrameCount} - 1) * k + i + 1);
    }
    if (frames > INT_MAX) {
        args.Fail("Maximum number of frames exceeded");
    }
    // Empty clips can make the count negative; it is held at 0.
    vi.FrameCount = static_cast<int>(std::max<std::int64_t>(frames, 0));
    return std::make_shared<InterleaveClip>(std::move(children), vi);
}

EngineValue Interleave(const Arguments& args, CallSite&) {
    std::vector<ClipPtr> children;
    // Every argument is a clip to interleave, in order.
    for (std::size_t i = 0; i < args.Count(); ++i) {
        children.push_back(args.Clip(i));
    }
    return EngineValue::Of(InterleaveClips(args, std::move(children)));
}

// Frames below switchover come from a; the rest come from b, counted from its frame 0.
class SpliceClip : public EngineClip {
public:
    SpliceClip(ClipPtr a, ClipPtr b, std::string name, const ClipInfo& info, int switchover)
        : EngineClip(a->Context(), std::move(name), info, Caching::PassThrough), a_(std::move(a)),
          b_(std::move(b)), switchover_(switchover) {}
    bool Parity(int n) override {
        return n < switchover_ ? a_->GetParity(n) : b_->GetParity(n - switchover_);
    }

protected:
    FramePtr MakeFrame(int n) override {
        return n < switchover_ ? a_->GetFrame(n) : b_->GetFrame(n - switchover_);
    }

private:
    ClipPtr a_;
    ClipPtr b_;
    int switchover_;
};

// The checks AviSynth makes before two clips are joined end to end.
void CheckJoinable(const Arguments& args, const ClipInfo& a, const ClipInfo& b) {
    if (a.HasVideo() != b.HasVideo()) {
        args.Fail("one clip has video and the other doesn't (not allowed)");
    }
    if (a.HasAudio() != b.HasAudio()) {
        args.Fail("one clip has audio and the other doesn't (not allowed)");
    }
    if (a.HasVideo()) {
        if (a.Width != b.Width || a.Height != b.Height) {
            args.Fail("Frame sizes don't match (" + std::to_string(a.Width) + "x" +
                      std::to_string(a.Height) + " and " + std::to_string(b.Width) + "x" +
                      std::to_string(b.Height) + ")");
        }
        if (!SameFormat(a, b)) {
            args.Fail(std::string("Video formats don't match (") + PixelFormatName(a.Format) +
                      " and " + PixelFormatName(b.Format) + ")");
        }
        // The rates are compared as doubles within 1e-6. 30000/1001 and 2997/100 differ by about
        // 3e-5, so they are refused.
        double fa = static_cast<double>(a.FpsNumerator) / a.FpsDenominator;
        double fb = static_cast<double>(b.FpsNumerator) / b.FpsDenominator;
        if (std::fabs(fa - fb) > 0.000001) {
            args.Fail("Video framerate doesn't match");
        }
    }
    if (a.HasAudio()) {
        if (a.Channels != b.Channels) {
            args.Fail("The number of audio channels doesn't match");
        }
        if (a.AudioRate != b.AudioRate) {
            args.Fail("The audio of the two clips have different samplerates! Use "
                      "SSRC()/ResampleAudio()");
        }
    }
}

// Joins b after a's last frame; both video and audio length follow from the switch point.
ClipPtr SpliceTwo(const Arguments& args, ClipPtr a, ClipPtr b, bool aligned, const char* name) {
    CheckJoinable(args, a->Info(), b->Info());
    ClipInfo vi = a->Info();
    const int switchover = vi.FrameCount;
    std::int64_t frames = std::int64_t{vi.FrameCount} + b->Info().FrameCount;
    if (frames > INT_MAX) {
        args.Fail("Maximum number of frames exceeded");
    }
    // Aligned joins start b's audio at a's last frame boundary; otherwise at a's real audio end.
    // They also start there when a has no frames.
    std::int64_t audioSwitch =
        aligned && switchover != 0 ? vi.AudioSamplesFromFrames(switchover) : vi.AudioSamples;
    vi.FrameCount = static_cast<int>(frames);
    // The total audio comes from JoinedSamples, given the switch point and b's sample count.
    vi.AudioSamples = ClipInfo::JoinedSamples(audioSwitch, b->Info().AudioSamples);
    return std::make_shared<SpliceClip>(a, b, name, vi, switchover);
}

// Several clips are joined one by one from the first, as AviSynth+ joins them.
EngineValue Splice(const Arguments& args, bool aligned, const char* name) {
    // A left fold, ((c0+c1)+c2)...: each clip is checked against the join so far, which carries
    // the first clip's properties.
    ClipPtr joined = args.Clip(0);
    for (std::size_t i = 1; i < args.Count(); ++i) {
        joined = SpliceTwo(args, joined, args.Clip(i), aligned, name);
    }
    return EngineValue::Of(joined);
}

// ConvertFPS: a new rate by blending the two source frames around each new frame's time
// (unless one of them weighs less than a sixteenth), with AviSynth's arithmetic.
class ConvertFpsClip : public FilterClip {
public:
    // Cached, since a blended frame costs more to build than a pass-through.
    ConvertFpsClip(ClipPtr child, const ClipInfo& info, const RateChange& rate)
        : FilterClip(std::move(child), "ConvertFPS", info, Caching::Cached), rate_(rate) {}

protected:
    // Example: 25 to 30 fps reduces to a=5, b=6. n=3 gives at=15, source 2, fraction 0.5, so
    // frames 2 and 3 are blended half and half.
    FramePtr MakeFrame(int n) override {
        const Wide at = Wide{static_cast<std::uint64_t>(n)} * rate_.a;
        const std::uint64_t modulo = static_cast<std::uint64_t>(at % rate_.b);
        const double fraction = static_cast<double>(modulo) / static_cast<double>(rate_.b);
        const int source = static_cast<int>(at / rate_.b);
        const int last = child_->Info().FrameCount - 1;
        // Capped so that adding 1 cannot overflow.
        const int next = std::min(source, INT_MAX - 1) + 1;
        if (fraction < 1.0 / 16.0) {
            return child_->GetFrame(source);
        }
        if (fraction > 1.0 - 1.0 / 16.0) {
            // The next frame is clamped to the last source frame, and to 0 for an empty clip.
            return child_->GetFrame(std::min(next, std::max(last, 0)));
        }
        FramePtr first = child_->GetFrame(source);
        FramePtr second = child_->GetFrame(std::min(next, std::max(last, 0)));
        // The new frame takes this clip's own info, not the child's.
        NewFrame out = NewFrameLike(vi_);
        WeightedMerge(*first, *second,
                      static_cast<int>(static_cast<float>(fraction) * 32768.0f + 0.5f), *out);
        return out;
    }

private:
    RateChange rate_;
};

EngineValue ConvertFPS(const Arguments& args, const std::string& form, bool ratePair) {
    ClipPtr c = args.Clip(0);
    NeedVideo(args, c);
    std::uint32_t num = 0;
    std::uint32_t den = 1;
    // The rate functions' argument positions are read; ConvertFPS takes nothing after the rate.
    RateArguments(args, num, den, ratePair, form);
    ClipInfo vi = c->Info();
    const RateChange r = PrepareRateChange(args, vi, num, den);
    // Refuses a new rate below two thirds of the old. Example: 30 to 15 reduces to a=2, b=1 and is
    // refused; 25 to 20 (a=5, b=4) is allowed.
    if (Wide{r.b} * 3 < Wide{r.a} * 2) {
        // dec is the old rate times 20000. Dividing by 30000 gives the integer part of two thirds
        // of it, and (dec/3)%10000 gives four decimals. Example: 30 fps gives "20.0000".
        const long long dec =
            static_cast<long long>(std::uint64_t{vi.FpsNumerator} * 20000 / vi.FpsDenominator);
        char text[160];
        std::snprintf(text, sizeof text,
                      "New frame rate too small. Must be greater than %lld.%04lld Increase or use "
                      "'zone='",
                      dec / 30000, (dec / 3) % 10000);
        args.Fail(text);
    }
    vi.SetFps(num, den);
    vi.FrameCount = r.frames;
    return EngineValue::Of(std::make_shared<ConvertFpsClip>(c, vi, r));
}

} // namespace

// Lets other files turn a float rate into a fraction with the same rules.
void FrameRateFromFloat(const Arguments& args, std::size_t i, float rate, std::uint32_t& num,
                        std::uint32_t& den) {
    FloatToFps(args, i, rate, num, den);
}

// Registers each function under one or more parameter lists; entries sharing a name differ only in
// their parameters.
void AddTimeFunctions(FunctionTable& t) {
    t.Add("Trim", "clip clip, int first_frame, int last_frame", Trim);
    t.Add("Trim", "clip clip, int first_frame, int last_frame, bool pad?, bool cache?", Trim);
    // A named length goes to the length form, where a negative value is refused.
    t.Add("Trim", "clip clip, int first_frame, int length?, bool pad?, bool cache?",
          [](const Arguments& a, CallSite&) { return TrimFrames(a, TrimEnd::Length); });
    // A named end is an inclusive last frame that may not precede the start.
    t.Add("Trim", "clip clip, int first_frame, int end?, bool pad?, bool cache?",
          [](const Arguments& a, CallSite&) { return TrimFrames(a, TrimEnd::End); });
    t.Add("Loop", "clip clip, int times?, int start?, int end?", Loop);
    t.Add("Reverse", "clip clip", Reverse);
    t.Add("SelectEven", "clip clip", SelectEven);
    t.Add("SelectOdd", "clip clip", SelectOdd);
    t.Add("SelectEvery", "clip clip, int step_size, int offset1?", SelectEvery);
    // Any number of offsets; SelectEvery interleaves them.
    t.Add("SelectEvery", "clip clip, int step_size, int offsets+", SelectEvery);
    t.Add("SelectRangeEvery", "clip clip, int every?, int length?, int offset?", SelectRangeEvery);
    // AviSynth+'s four forms of each rate function, in its order: a number, numerator and
    // denominator, a preset name, another clip's rate.
    using RateFunction = EngineValue (*)(const Arguments&, const std::string&, bool);
    struct RateForms {
        const char* name;
        RateFunction code;
        const char* tail; // what follows the rate
    };
    for (RateForms f : {RateForms{"AssumeFPS", AssumeFPS, ", bool sync_audio?"},
                        RateForms{"ChangeFPS", ChangeFPS, ", bool linear?"},
                        RateForms{"ConvertFPS", ConvertFPS, ""}}) {
        const std::string tail = f.tail;
        // ConvertFPS names its float parameter new_rate; the other two name it fps.
        const std::string rate = std::string(f.name) == "ConvertFPS" ? "new_rate" : "fps";
        const RateFunction code = f.code;
        // The float form. The flags passed choose how the rate arguments are read.
        t.Add(f.name, "clip clip, float " + rate + tail,
              [code](const Arguments& a, CallSite&) { return code(a, "number", false); });
        // The numerator/denominator form.
        t.Add(f.name, "clip clip, int fps_numerator, int fps_denominator" + tail,
              [code](const Arguments& a, CallSite&) { return code(a, "number", true); });
        t.Add(f.name, "clip clip, string preset" + tail,
              [code](const Arguments& a, CallSite&) { return code(a, "preset", false); });
        t.Add(f.name, "clip clip, clip rate_clip" + tail,
              [code](const Arguments& a, CallSite&) { return code(a, "clip", false); });
    }
    t.Add("FreezeFrame", "clip clip, int first_frame, int last_frame, int source_frame",
          FreezeFrame);
    t.Add("DuplicateFrame", "clip clip, int frame", DuplicateFrame);
    t.Add("DuplicateFrame", "clip clip, int frames+", DuplicateFrame);
    t.Add("DeleteFrame", "clip clip, int frame", DeleteFrame);
    t.Add("DeleteFrame", "clip clip, int frames+", DeleteFrame);
    t.Add("Interleave", "clip clip1, clip clip2", Interleave);
    t.Add("Interleave", "clip clips+", Interleave);
    // Each splice takes two clips, or one clip followed by one or more.
    for (const char* form : {"clip clip1, clip clip2", "clip clip1, clip clips+"}) {
        t.Add("AlignedSplice", form,
              [](const Arguments& a, CallSite&) { return Splice(a, true, "AlignedSplice"); });
        t.Add("UnalignedSplice", form,
              [](const Arguments& a, CallSite&) { return Splice(a, false, "UnalignedSplice"); });
    }
}

} // namespace tov::engine
