// Fields: AssumeTFF/BFF/FieldBased/FrameBased, ComplementParity, SeparateFields, Weave,
// DoubleWeave, SwapFields, Pulldown and Bob, built as AviSynth builds them. A frame's parity
// is true when its top field comes first; a field's when it is a top field.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/pixels/Resampler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace tov::engine {

namespace {

// Same frames, other properties and parity.
class ParityClip : public FilterClip {
public:
    ParityClip(ClipPtr child, std::string name, const ClipInfo& info,
               std::function<bool(int)> parity)
        : FilterClip(std::move(child), std::move(name), info, Caching::PassThrough),
          parity_(std::move(parity)) {}
    // Parity is whatever the function given to the constructor returns for n.
    bool Parity(int n) override { return parity_(n); }

protected:
    FramePtr MakeFrame(int n) override { return child_->GetFrame(n); }

private:
    std::function<bool(int)> parity_;
};

// For frames, every frame's parity is tff. For fields, the odd ones flip it: with tff, even fields
// are top fields and odd fields are bottom fields.
ClipPtr AssumeParity(ClipPtr c, bool tff) {
    ClipInfo vi = c->Info();
    vi.Tff = tff;
    vi.Bff = !tff;
    const bool fields = vi.FieldBased;
    return std::make_shared<ParityClip>(
        c, tff ? "AssumeTFF" : "AssumeBFF", vi,
        [tff, fields](int n) { return tff ^ (fields && (n & 1) != 0); });
}

// Clears both order flags and reports every frame as bottom-first.
ClipPtr AssumeFrameBased(ClipPtr c) {
    ClipInfo vi = c->Info();
    vi.FieldBased = false;
    vi.Tff = vi.Bff = false;
    return std::make_shared<ParityClip>(c, "AssumeFrameBased", vi, [](int) { return false; });
}

// The flags are swapped only when exactly one is set, and each frame's parity is the child's
// inverted. The raw pointer is to the clip that the new ParityClip holds as its child.
ClipPtr ComplementParity(ClipPtr c) {
    ClipInfo vi = c->Info();
    if (vi.Bff != vi.Tff) {
        std::swap(vi.Tff, vi.Bff);
    }
    EngineClip* child = c.get();
    return std::make_shared<ParityClip>(c, "ComplementParity", vi,
                                        [child](int n) { return !child->GetParity(n); });
}

class SeparateFieldsClip : public FilterClip {
public:
    SeparateFieldsClip(ClipPtr child, const ClipInfo& info)
        : FilterClip(std::move(child), "SeparateFields", info, Caching::PassThrough) {}
    // The even field of a frame keeps the frame's parity and the odd one gets the other: frame 3
    // of a top-first clip gives fields 6 (top) and 7 (bottom).
    bool Parity(int n) override { return child_->GetParity(n >> 1) ^ ((n & 1) != 0); }

protected:
    FramePtr MakeFrame(int n) override {
        // The second argument is the negated parity of the field, so it is true for bottom fields.
        return FramePool::FieldView(child_->GetFrame(n >> 1), !GetParity(n));
    }
};

ClipPtr SeparateFields(const Arguments& args, ClipPtr c) {
    ClipInfo vi = c->Info();
    if (vi.FieldBased) {
        args.Fail("SeparateFields should be applied on frame-based material: use "
                  "AssumeFrameBased() beforehand");
    }
    if ((vi.Height & 1) != 0) {
        args.Fail("height must be even, got " + std::to_string(vi.Height));
    }
    // YV12 chroma has half the luma rows, so each field's chroma needs the height to be a multiple
    // of 4 to get whole rows.
    if (vi.Format == PixelFormat::YV12 && (vi.Height & 3) != 0) {
        args.Fail("YUV420 height must be multiple of 4, got " + std::to_string(vi.Height));
    }
    // Checked before doubling so that the field count fits in an int.
    if (vi.FrameCount > INT_MAX / 2) {
        args.Fail("the clip has " + std::to_string(vi.FrameCount) +
                  " frames; twice that many fields is more than a clip holds");
    }
    vi.Height /= 2;
    vi.MulDivFps(2, 1);
    vi.FrameCount *= 2;
    vi.FieldBased = true;
    return std::make_shared<SeparateFieldsClip>(std::move(c), vi);
}

// Writes the rows of a field (or of one field of a frame) into every second row of dst,
// starting at the top row or the second.
void PutField(const EngineFrame& src, bool srcIsFrame, bool bottom, EngineFrame& dst) {
    for (int p = 0; p < dst.PlaneCount(); ++p) {
        // Only half the destination rows come from this call; the other call fills the rows in
        // between.
        const int rows = dst.Rows(p) / 2;
        for (int k = 0; k < rows; ++k) {
            // From a frame, a field's k-th row is row 2k (top) or 2k + 1 (bottom); a field's rows
            // are taken in order.
            const int from = srcIsFrame ? 2 * k + (bottom ? 1 : 0) : k;
            std::memcpy(dst.Write(p) +
                            static_cast<std::ptrdiff_t>(2 * k + (bottom ? 1 : 0)) * dst.Pitch(p),
                        src.Read(p) + static_cast<std::ptrdiff_t>(from) * src.Pitch(p),
                        static_cast<std::size_t>(dst.RowBytes(p)));
        }
    }
}

// DoubleWeave of fields: frame n weaves fields n and n + 1.
class WeaveFieldsClip : public FilterClip {
public:
    WeaveFieldsClip(ClipPtr child, const ClipInfo& info)
        : FilterClip(std::move(child), "DoubleWeave", info, Caching::Cached) {}

protected:
    // Output frame n holds fields n and n + 1; the frame count is left unchanged while the height
    // doubles.
    FramePtr MakeFrame(int n) override {
        FramePtr a = child_->GetFrame(n);
        FramePtr b = child_->GetFrame(n + 1);
        const bool top = child_->GetParity(n);
        NewFrame dst = NewFrameLike(vi_);
        // Each field goes to the rows of its own parity: a top field (parity true) is placed with
        // bottom false, so it lands in the even rows.
        PutField(*a, false, !top, *dst);
        PutField(*b, false, top, *dst);
        return dst;
    }
};

// DoubleWeave of frames: even frames are the frames, odd ones mix the fields of neighbours.
class WeaveFramesClip : public FilterClip {
public:
    WeaveFramesClip(ClipPtr child, const ClipInfo& info)
        : FilterClip(std::move(child), "DoubleWeave", info, Caching::Cached) {}
    bool Parity(int n) override { return child_->GetParity(n >> 1) ^ ((n & 1) != 0); }

protected:
    // Even output frames are the source frames unchanged; odd ones join the second field of one
    // frame with the first field of the next.
    FramePtr MakeFrame(int n) override {
        if ((n & 1) == 0) {
            return child_->GetFrame(n >> 1);
        }
        FramePtr a = child_->GetFrame(n >> 1);
        FramePtr b = child_->GetFrame((n + 1) >> 1);
        // For n = 3 with top-first frame 1, the parity is false, so frame 1's bottom field goes to
        // the odd rows and frame 2's top field to the even rows.
        const bool top = GetParity(n);
        NewFrame dst = NewFrameLike(vi_);
        PutField(*a, true, !top, *dst);
        PutField(*b, true, top, *dst);
        return dst;
    }
};

ClipPtr DoubleWeave(ClipPtr c) {
    ClipInfo vi = c->Info();
    if (vi.FieldBased) {
        vi.Height *= 2;
        vi.FieldBased = false;
        return std::make_shared<WeaveFieldsClip>(std::move(c), vi);
    }
    // Doubling above 0x3FFFFFFF would overflow, so the count is capped at INT_MAX.
    vi.FrameCount = vi.FrameCount > 0x3FFFFFFF ? 0x7FFFFFFF : vi.FrameCount * 2;
    // Frame-based input yields two frames per source frame at twice the rate; field-based input
    // keeps its count and rate and doubles the height.
    vi.MulDivFps(2, 1);
    return std::make_shared<WeaveFramesClip>(std::move(c), vi);
}

ClipPtr NeedVideo(const Arguments& args) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    return c;
}

// Interleaves frames of two clips (Pulldown's two phases).
class AlternateClip : public EngineClip {
public:
    AlternateClip(ClipPtr a, ClipPtr b, const ClipInfo& info)
        : EngineClip(a->Context(), "Pulldown", info, Caching::PassThrough), a_(std::move(a)),
          b_(std::move(b)) {}
    bool Parity(int) override { return false; }

protected:
    // Even frames come from a_ and odd ones from b_, each at index n / 2.
    FramePtr MakeFrame(int n) override { return ((n & 1) == 0 ? a_ : b_)->GetFrame(n / 2); }

private:
    ClipPtr a_;
    ClipPtr b_;
};

// Bob: each field stretched to twice its height by the vertical resizer with the Mitchell-
// Netravali kernel, its window moved a quarter line up (top fields) or down (bottom fields)
// so that both land on the frame's lines, as AviSynth builds it.
class BobClip : public FilterClip {
public:
    BobClip(ClipPtr fields, const ClipInfo& info, double b, double c)
        : FilterClip(std::move(fields), "Bob", info, Caching::Cached) {
        const ClipInfo& in = child_->Info();
        // Packed RGB is marked so that the resampling call below can handle its row order.
        packedRgb_ = in.Format == PixelFormat::RGB32 || in.Format == PixelFormat::RGB24;
        const ResampleFilter filter(ResampleKernel::Bicubic, b, c);
        for (int p = 0; p < 3; ++p) {
            // Chroma planes divide heights and shifts by the vertical subsampling: for 4:2:0 (sub
            // 2) the planar shift is -0.125 for the chroma planes.
            const int sub = p > 0 ? in.SubsamplingY() : 1;
            // Packed RGB is filtered in AviSynth's bottom-up row order, where up is down.
            const double shift = packedRgb_ ? 0.25 : -0.25 / sub;
            up_.push_back(
                ResamplingProgram::Build(filter, in.Height / sub, vi_.Height / sub, 0.5, shift));
            down_.push_back(
                ResamplingProgram::Build(filter, in.Height / sub, vi_.Height / sub, 0.5, -shift));
        }
    }
    // After SeparateFields, child parity alternates with n, so XOR with the odd bit makes every
    // output frame report the same parity: top-first fields true, false give frames true, true.
    bool Parity(int n) override { return child_->GetParity(n) ^ ((n & 1) != 0); }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        // Top fields (parity true) take down_, the programs built with the negated shift, and
        // bottom fields take up_.
        const std::vector<ResamplingProgram>& programs = child_->GetParity(n) ? down_ : up_;
        NewFrame dst = NewFrameLike(vi_);
        std::vector<int> rows;
        for (int p = 0; p < dst->PlaneCount(); ++p) {
            rows.push_back(dst->Rows(p));
        }
        // Each callback call resamples only the output rows y0 to y1 of plane p, so the row ranges
        // of a plane can be filled separately.
        context_.Workers.RunPlanes(rows, [&](int p, int y0, int y1) {
            ResampleRowsV(programs[static_cast<std::size_t>(p)], src->Read(p), src->Pitch(p),
                          dst->Write(p), dst->Pitch(p), y0, y1, dst->RowBytes(p), packedRgb_);
        });
        return dst;
    }

private:
    bool packedRgb_ = false;
    std::vector<ResamplingProgram> up_;
    std::vector<ResamplingProgram> down_;
};

} // namespace

void AddFieldFunctions(FunctionTable& t) {
    t.Add("AssumeTFF", "clip clip", [](const Arguments& a, CallSite&) {
        return EngineValue::Of(AssumeParity(a.Clip(0), true));
    });
    t.Add("AssumeBFF", "clip clip", [](const Arguments& a, CallSite&) {
        return EngineValue::Of(AssumeParity(a.Clip(0), false));
    });
    // The flags are cleared and the parity alternates: even fields report bottom and odd fields
    // report top.
    t.Add("AssumeFieldBased", "clip clip", [](const Arguments& a, CallSite&) {
        ClipPtr c = a.Clip(0);
        ClipInfo vi = c->Info();
        vi.FieldBased = true;
        vi.Tff = vi.Bff = false;
        return EngineValue::Of(std::make_shared<ParityClip>(c, "AssumeFieldBased", vi,
                                                            [](int n) { return (n & 1) != 0; }));
    });
    t.Add("AssumeFrameBased", "clip clip", [](const Arguments& a, CallSite&) {
        return EngineValue::Of(AssumeFrameBased(a.Clip(0)));
    });
    t.Add("ComplementParity", "clip clip", [](const Arguments& a, CallSite&) {
        return EngineValue::Of(ComplementParity(a.Clip(0)));
    });
    t.Add("SeparateFields", "clip clip", [](const Arguments& a, CallSite&) {
        return EngineValue::Of(SeparateFields(a, NeedVideo(a)));
    });
    t.Add("DoubleWeave", "clip clip",
          [](const Arguments& a, CallSite&) { return EngineValue::Of(DoubleWeave(NeedVideo(a))); });
    t.Add("Weave", "clip clip", [](const Arguments& a, CallSite&) {
        ClipPtr c = NeedVideo(a);
        if (!c->Info().FieldBased) {
            a.Fail("Weave should be applied on field-based material: use AssumeFieldBased() "
                   "beforehand");
        }
        // Keeping every second doubly woven frame from 0 pairs fields 0 and 1, 2 and 3, and so on.
        return EngineValue::Of(SelectEveryClip(a, DoubleWeave(c), 2, 0, "Weave"));
    });
    t.Add("SwapFields", "clip clip", [](const Arguments& a, CallSite&) {
        ClipPtr fields = SeparateFields(a, NeedVideo(a));
        // With the parities inverted, the weave places each field in the other field's rows; every
        // second frame then keeps one frame per original frame.
        return EngineValue::Of(
            SelectEveryClip(a, DoubleWeave(ComplementParity(fields)), 2, 0, "SwapFields"));
    });
    // Takes the frames at phases a (default 0) and b (default 2) out of each group of 5 and
    // interleaves them, so 2 of every 5 frames are kept.
    t.Add("Pulldown", "clip clip, int a, int b", [](const Arguments& a, CallSite&) {
        ClipPtr c = NeedVideo(a);
        auto mod5 = [](int v) { return v % 5; };
        ClipPtr first = SelectEveryClip(a, c, 5, mod5(a.Int(1, 0)), "Pulldown");
        ClipPtr second = SelectEveryClip(a, c, 5, mod5(a.Int(2, 2)), "Pulldown");
        ClipInfo vi = first->Info();
        vi.MulDivFps(2, 1);
        // The last frame of first lands at 2(f-1) and the last of second at 2(s-1)+1: with 20 of
        // each, max(39, 40) gives 40 frames.
        vi.FrameCount = static_cast<int>(std::min<std::int64_t>(
            INT_MAX, std::max((std::int64_t{first->Info().FrameCount} - 1) * 2 + 1,
                              (std::int64_t{second->Info().FrameCount} - 1) * 2 + 2)));
        vi.FieldBased = false;
        vi.Tff = vi.Bff = false;
        return EngineValue::Of(std::make_shared<AlternateClip>(first, second, vi));
    });
    auto bob = [](const Arguments& a, CallSite&) {
        ClipPtr c = NeedVideo(a);
        if (!c->Info().FieldBased) {
            c = SeparateFields(a, c);
        }
        ClipInfo vi = c->Info();
        // Argument 3 exists only in the second registration; the default is twice the field
        // height.
        vi.Height = a.Int(3, vi.Height * 2);
        vi.FieldBased = false;
        if (vi.Height <= 0) {
            a.Fail(3, "must be greater than 0");
        }
        if (vi.Height % vi.SubsamplingY() != 0) {
            a.Fail(3, "must be a multiple of " + std::to_string(vi.SubsamplingY()) + " for " +
                          PixelFormatName(vi.Format));
        }
        if (vi.Height > 16384) {
            a.Fail(3, "is larger than the engine serves (16384)");
        }
        return EngineValue::Of(
            std::make_shared<BobClip>(c, vi, a.Float(1, 1.0 / 3), a.Float(2, 1.0 / 3)));
    };
    t.Add("Bob", "clip clip, float b?, float c?", bob);
    // Both signatures share one lambda, so Bob works with or without a height.
    t.Add("Bob", "clip clip, float b?, float c?, int height?", bob);
}

} // namespace tov::engine
