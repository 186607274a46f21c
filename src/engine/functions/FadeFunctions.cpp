// Dissolve and the fades built on it: AviSynth's frame arithmetic (a fade adds frames of the
// colour) and its 15-bit weighted merge.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tov::engine {

namespace {

// Frames before fadeStart_ are a_'s own, frames after fadeEnd_ are b_'s shifted back by
// fadeStart_, and frames from fadeStart_ to fadeEnd_ blend a_'s frame n with b_'s frame n -
// fadeStart_.
class DissolveClip : public EngineClip {
public:
    DissolveClip(ClipPtr a, ClipPtr b, const ClipInfo& info, int overlap, int fadeStart,
                 int fadeEnd)
        : EngineClip(a->Context(), "Dissolve", info, Caching::Cached), a_(std::move(a)),
          b_(std::move(b)), overlap_(overlap), fadeStart_(fadeStart), fadeEnd_(fadeEnd) {}

    // Parity follows the clip the frame starts from, so inside the overlap it is b_'s.
    bool Parity(int n) override {
        return n < fadeStart_ ? a_->GetParity(n) : b_->GetParity(n - fadeStart_);
    }

protected:
    FramePtr MakeFrame(int n) override {
        if (n < fadeStart_) {
            return a_->GetFrame(n);
        }
        // Past a_'s last frame only b_ is left; with overlap 0, fadeStart_ is fadeEnd_ + 1, so no
        // frame is blended and a_ and b_ simply follow each other.
        if (n > fadeEnd_) {
            return b_->GetFrame(n - fadeStart_);
        }
        FramePtr a = a_->GetFrame(n);
        FramePtr b = b_->GetFrame(n - fadeStart_);
        // Counts 1 at fadeStart_ up to overlap_ at fadeEnd_ when a_ is long enough: with overlap 3
        // and a 10-frame a_, fadeStart_ is 7 and fadeEnd_ is 9, so frames 7, 8 and 9 get 1, 2 and
        // 3.
        const double multiplier = static_cast<double>(n) - fadeEnd_ + overlap_;
        // Divided by overlap_ + 1, the weight never reaches 0 or 1 inside the overlap; with the
        // example above it is 0.25, 0.5 and 0.75.
        const float weight = static_cast<float>(multiplier / (overlap_ + 1.0));
        // b's share in 15-bit fixed point, rounded: 0.25 gives 8192 and 0.75 gives 24576.
        const int w = static_cast<int>(weight * 32768.0f + 0.5f);
        NewFrame out = NewFrameLike(vi_);
        WeightedMerge(*a, *b, w, *out);
        return out;
    }

private:
    ClipPtr a_;
    ClipPtr b_;
    int overlap_;
    int fadeStart_;
    int fadeEnd_;
};

// Checks that the clips can be joined, then sets the frame count to fadeStart + b's count: 10
// frames of a, 20 of b and overlap 3 give fadeStart 7 and 27 frames.
ClipPtr MakeDissolve(const Arguments& args, ClipPtr a, ClipPtr b, int overlap) {
    const ClipInfo& va = a->Info();
    const ClipInfo& vb = b->Info();
    if (va.HasVideo() != vb.HasVideo()) {
        args.Fail("one clip has video and the other doesn't (not allowed)");
    }
    if (va.HasAudio() != vb.HasAudio()) {
        args.Fail("one clip has audio and the other doesn't (not allowed)");
    }
    if (overlap < 0) {
        args.Fail("Cannot dissolve if overlap is less than zero");
    }
    if (va.HasAudio() && va.Channels != vb.Channels) {
        args.Fail("The number of audio channels doesn't match");
    }
    if (va.HasAudio() && va.AudioRate != vb.AudioRate) {
        args.Fail("The audio of the two clips have different samplerates! Use "
                  "SSRC()/ResampleAudio()");
    }
    if (!va.HasVideo()) {
        args.Fail("the clips have no video");
    }
    if (va.Width != vb.Width || va.Height != vb.Height) {
        args.Fail("frame sizes don't match");
    }
    if (va.Format != vb.Format) {
        args.Fail("video formats don't match");
    }
    ClipInfo vi = va;
    // An overlap longer than a is clamped, so b then starts at output frame 0.
    int fadeStart = std::max(0, va.FrameCount - overlap);
    int fadeEnd = va.FrameCount - 1;
    // Summed in 64 bits so that the check itself cannot overflow.
    std::int64_t frames = std::int64_t{fadeStart} + vb.FrameCount;
    if (frames > INT_MAX) {
        args.Fail("Maximum number of frames exceeded");
    }
    vi.FrameCount = static_cast<int>(frames);
    // The audio is a's samples for the frames before fadeStart joined with all of b's samples.
    vi.AudioSamples =
        ClipInfo::JoinedSamples(va.AudioSamplesFromFrames(fadeStart), vb.AudioSamples);
    return std::make_shared<DissolveClip>(std::move(a), std::move(b), vi, overlap, fadeStart,
                                          fadeEnd);
}

EngineValue Dissolve(const Arguments& args, CallSite&) {
    // The overlap defaults to 0, which gives a plain join.
    return EngineValue::Of(MakeDissolve(args, args.Clip(0), args.Clip(1), args.Int(2, 0)));
}

enum class Fade { In, Out, InOut };

// Builds a still clip of the colour with the clip's own properties and dissolves it with the clip;
// offset comes from the function's name.
EngineValue MakeFade(const Arguments& args, CallSite& site, Fade kind, int offset) {
    ClipPtr a = args.Clip(0);
    if (!a->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    const int duration = args.Int(1, 0);
    const int color = args.Int(2, 0);
    // duration + offset must fit in an int, because it becomes the colour clip's frame count.
    if (duration < 0 || duration > INT_MAX - offset) {
        args.Fail(1, "must be a frame count from 0 to " + std::to_string(INT_MAX - offset) +
                         ", got " + std::to_string(duration));
    }
    // The colour clip: the clip's own properties, duration + offset frames long.
    ClipInfo vb = a->Info();
    // For example, FadeOut on 100 frames with duration 10 and offset 1 gives an 11-frame colour
    // clip and 101 frames: 90 to 99 blend and 100 is pure colour.
    vb.FrameCount = std::max(0, duration + offset);
    vb.AudioSamples = vb.AudioSamplesFromFrames(vb.FrameCount);
    ClipPtr b = std::make_shared<StaticClip>(site.Context, args.Function(), vb,
                                             BlankFrame(site.Context, vb, color));
    switch (kind) {
    case Fade::Out:
        return EngineValue::Of(MakeDissolve(args, a, b, duration));
    case Fade::In:
        // For a fade-in the colour comes first, so the clip rises out of it.
        return EngineValue::Of(MakeDissolve(args, b, a, duration));
    case Fade::InOut:
        break;
    }
    // Fades in from the colour clip, then fades that result out into the same colour clip.
    return EngineValue::Of(MakeDissolve(args, MakeDissolve(args, b, a, duration), b, duration));
}

} // namespace

// weight is b's share out of 32768, and 16384 rounds to nearest: 100 and 200 at weight 8192 give
// (100 * 24576 + 200 * 8192 + 16384) >> 15 = 125. Plane count, rows and row bytes are taken from a
// for all three frames.
void WeightedMerge(const EngineFrame& a, const EngineFrame& b, int weight, EngineFrame& out) {
    const int inverse = 32768 - weight;
    for (int p = 0; p < a.PlaneCount(); ++p) {
        for (int y = 0; y < a.Rows(p); ++y) {
            const std::uint8_t* pa = a.Read(p) + static_cast<std::ptrdiff_t>(y) * a.Pitch(p);
            const std::uint8_t* pb = b.Read(p) + static_cast<std::ptrdiff_t>(y) * b.Pitch(p);
            std::uint8_t* d = out.Write(p) + static_cast<std::ptrdiff_t>(y) * out.Pitch(p);
            for (int x = 0; x < a.RowBytes(p); ++x) {
                d[x] = static_cast<std::uint8_t>((pa[x] * inverse + pb[x] * weight + 16384) >> 15);
            }
        }
    }
}

void AddFadeFunctions(FunctionTable& t) {
    t.Add("Dissolve", "clip clip1, clip clip2, int overlap", Dissolve);
    struct Variant {
        const char* name;
        Fade kind;
        int offset;
    };
    // No suffix adds one colour frame past the duration, the "0" variants add none and the "2"
    // variants add two.
    for (Variant v : {Variant{"FadeIn", Fade::In, 1}, Variant{"FadeOut", Fade::Out, 1},
                      Variant{"FadeIO", Fade::InOut, 1}, Variant{"FadeIn0", Fade::In, 0},
                      Variant{"FadeOut0", Fade::Out, 0}, Variant{"FadeIO0", Fade::InOut, 0},
                      Variant{"FadeIn2", Fade::In, 2}, Variant{"FadeOut2", Fade::Out, 2},
                      Variant{"FadeIO2", Fade::InOut, 2}}) {
        t.Add(v.name, "clip clip, int num_frames, color color?",
              [v](const Arguments& a, CallSite& s) { return MakeFade(a, s, v.kind, v.offset); });
    }
}

} // namespace tov::engine
