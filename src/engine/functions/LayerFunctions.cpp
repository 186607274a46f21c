// Two clips into one: Merge, MergeLuma, MergeChroma, MergeRGB, Subtract, Overlay and Layer;
// and the alpha channel of RGB32: Mask, ResetMask, ColorKeyMask.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/pixels/ColorConvert.h"
#include "engine/pixels/LayerBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace tov::engine {

namespace {

NewFrame Copy(EngineContext& context, const EngineFrame& src) {
    NewFrame f = context.Pool.New(src.Format(), src.Width(), src.Height());
    CopyPlanes(src, *f);
    return f;
}

ClipPtr Video(const Arguments& args, std::size_t i) {
    ClipPtr c = args.Clip(i);
    if (!c->Info().HasVideo()) {
        args.Fail(i, "has no video");
    }
    return c;
}

void SameShape(const Arguments& args, const ClipInfo& a, const ClipInfo& b) {
    if (a.Width != b.Width || a.Height != b.Height) {
        args.Fail("image dimensions don't match (" + std::to_string(a.Width) + "x" +
                  std::to_string(a.Height) + " and " + std::to_string(b.Width) + "x" +
                  std::to_string(b.Height) + ")");
    }
    if (a.Format != b.Format) {
        args.Fail(std::string("image formats don't match (") + PixelFormatName(a.Format) + " and " +
                  PixelFormatName(b.Format) + ")");
    }
}

// A node of two inputs whose frame n is made from both inputs' frame n by a function.
class PairClip : public EngineClip {
public:
    using Make = std::function<FramePtr(EngineContext&, const FramePtr&, const FramePtr&, int)>;
    PairClip(ClipPtr a, ClipPtr b, std::string name, const ClipInfo& info, Make make)
        : EngineClip(a->Context(), std::move(name), info, Caching::Cached), a_(std::move(a)),
          b_(std::move(b)), make_(std::move(make)) {}
    bool Parity(int n) override { return a_->GetParity(n); }

protected:
    FramePtr MakeFrame(int n) override {
        return make_(context_, a_->GetFrame(n), b_->GetFrame(n), n);
    }

private:
    ClipPtr a_;
    ClipPtr b_;
    Make make_;
};

// Which planes (planar) or which bytes of a YUY2 pair a merge touches.
enum class Part { All, Luma, Chroma };

FramePtr MergeFrames(EngineContext& context, const EngineFrame& a, const EngineFrame& b,
                     float weight, Part part) {
    NewFrame out = Copy(context, a);
    const int w = static_cast<int>(weight * 32768.0f + 0.5f);
    const int inv = 32768 - w;
    for (int p = 0; p < a.PlaneCount(); ++p) {
        const bool chromaPlane = a.PlaneCount() == 3 && p > 0;
        if (a.Format() != PixelFormat::YUY2 &&
            ((part == Part::Luma && chromaPlane) || (part == Part::Chroma && !chromaPlane))) {
            continue;
        }
        for (int y = 0; y < a.Rows(p); ++y) {
            const std::uint8_t* pa = Row(a, p, y);
            const std::uint8_t* pb = Row(b, p, y);
            std::uint8_t* d = Row(*out, p, y);
            for (int x = 0; x < a.RowBytes(p); ++x) {
                const bool lumaByte = (x & 1) == 0;
                if (a.Format() == PixelFormat::YUY2 &&
                    ((part == Part::Luma && !lumaByte) || (part == Part::Chroma && lumaByte))) {
                    continue;
                }
                d[x] = w == 16384
                           ? static_cast<std::uint8_t>((pa[x] + pb[x] + 1) >> 1)
                           : static_cast<std::uint8_t>((pa[x] * inv + pb[x] * w + 16384) >> 15);
            }
        }
    }
    return out;
}

EngineValue Merge(const Arguments& args, Part part, float fallback) {
    ClipPtr a = Video(args, 0);
    ClipPtr b = Video(args, 1);
    SameShape(args, a->Info(), b->Info());
    if (part != Part::All && a->Info().IsRgb()) {
        args.Fail("YUV data only (no RGB); use ConvertToYUY2 or ConvertToYV12");
    }
    if (part == Part::Chroma && a->Info().Format == PixelFormat::Y8) {
        args.Fail("the clip has no chroma");
    }
    const float weight = static_cast<float>(args.Float(2, fallback));
    if (!(weight >= 0.0f && weight <= 1.0f)) { // not-a-number too
        args.Fail(2, "must be between 0.0 and 1.0, got " + std::to_string(weight));
    }
    if (weight == 0.0f) {
        return EngineValue::Of(a);
    }
    if (weight == 1.0f && part == Part::All) {
        return EngineValue::Of(b);
    }
    ClipInfo vi = a->Info();
    return EngineValue::Of(std::make_shared<PairClip>(
        a, b, args.Function(), vi,
        [weight, part](EngineContext& c, const FramePtr& fa, const FramePtr& fb, int) {
            return MergeFrames(c, *fa, *fb, weight, part);
        }));
}

EngineValue Subtract(const Arguments& args, CallSite&) {
    ClipPtr a = Video(args, 0);
    ClipPtr b = Video(args, 1);
    SameShape(args, a->Info(), b->Info());
    ClipInfo vi = a->Info();
    vi.FrameCount = std::max(a->Info().FrameCount, b->Info().FrameCount);
    return EngineValue::Of(std::make_shared<PairClip>(
        a, b, "Subtract", vi, [](EngineContext& c, const FramePtr& fa, const FramePtr& fb, int) {
            NewFrame out = c.Pool.New(fa->Format(), fa->Width(), fa->Height());
            // The difference is centred on 126 for luma and 128 for chroma; packed RGB
            // (alpha included) on 128.
            const bool rgb =
                fa->Format() == PixelFormat::RGB32 || fa->Format() == PixelFormat::RGB24;
            const bool yuy2 = fa->Format() == PixelFormat::YUY2;
            for (int p = 0; p < fa->PlaneCount(); ++p) {
                const int planeMid = rgb || (fa->PlaneCount() == 3 && p > 0) ? 128 : 126;
                for (int y = 0; y < fa->Rows(p); ++y) {
                    const std::uint8_t* pa = Row(*fa, p, y);
                    const std::uint8_t* pb = Row(*fb, p, y);
                    std::uint8_t* d = Row(*out, p, y);
                    for (int x = 0; x < fa->RowBytes(p); ++x) {
                        const int mid = yuy2 ? ((x & 1) == 0 ? 126 : 128) : planeMid;
                        d[x] = static_cast<std::uint8_t>(std::clamp(pa[x] - pb[x] + mid, 0, 255));
                    }
                }
            }
            return FramePtr(out);
        }));
}

// The alpha functions of RGB32.
class AlphaClip : public FilterClip {
public:
    using Alpha = std::function<std::uint8_t(const std::uint8_t* px, const std::uint8_t* mask)>;
    AlphaClip(ClipPtr child, ClipPtr mask, std::string name, Alpha alpha)
        : FilterClip(child, std::move(name), child->Info(), Caching::Cached),
          mask_(std::move(mask)), alpha_(std::move(alpha)) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        FramePtr mask = mask_ ? mask_->GetFrame(n) : nullptr;
        NewFrame out = Copy(context_, *src);
        for (int y = 0; y < vi_.Height; ++y) {
            std::uint8_t* d = Row(*out, 0, y);
            const std::uint8_t* m = mask ? Row(*mask, 0, y) : nullptr;
            for (int x = 0; x < vi_.Width; ++x) {
                d[x * 4 + 3] = alpha_(d + x * 4, m != nullptr ? m + x * 4 : nullptr);
            }
        }
        return out;
    }

private:
    ClipPtr mask_;
    Alpha alpha_;
};

void NeedRgb32(const Arguments& args, std::size_t i, const ClipPtr& c) {
    if (c->Info().Format != PixelFormat::RGB32) {
        args.Fail(i, std::string("must be RGB32, got ") + PixelFormatName(c->Info().Format));
    }
}

EngineValue Mask(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args, 0);
    ClipPtr m = Video(args, 1);
    NeedRgb32(args, 0, c);
    NeedRgb32(args, 1, m);
    if (c->Info().Width != m->Info().Width || c->Info().Height != m->Info().Height) {
        args.Fail("image dimensions don't match");
    }
    // The mask's BT.601 luma, 15-bit fixed point, as Greyscale computes it.
    constexpr int cb = static_cast<int>(0.114 * 32768 + 0.5);
    constexpr int cr = static_cast<int>(0.299 * 32768 + 0.5);
    constexpr int cg = 32768 - cb - cr;
    return EngineValue::Of(
        std::make_shared<AlphaClip>(c, m, "Mask", [](const std::uint8_t*, const std::uint8_t* q) {
            return static_cast<std::uint8_t>(
                std::min((cb * q[0] + cg * q[1] + cr * q[2] + 16384) >> 15, 255));
        }));
}

EngineValue ResetMask(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args, 0);
    NeedRgb32(args, 0, c);
    return EngineValue::Of(std::make_shared<AlphaClip>(
        c, nullptr, "ResetMask",
        [](const std::uint8_t*, const std::uint8_t*) { return static_cast<std::uint8_t>(255); }));
}

EngineValue ColorKeyMask(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args, 0);
    NeedRgb32(args, 0, c);
    const int color = args.Int(1, 0);
    const int tb = args.Int(2, 10);
    const int tg = args.Int(3, tb);
    const int tr = args.Int(4, tb);
    const int kb = color & 255;
    const int kg = (color >> 8) & 255;
    const int kr = (color >> 16) & 255;
    return EngineValue::Of(std::make_shared<AlphaClip>(
        c, nullptr, "ColorKeyMask", [=](const std::uint8_t* px, const std::uint8_t*) {
            const bool key = std::abs(px[0] - kb) <= tb && std::abs(px[1] - kg) <= tg &&
                             std::abs(px[2] - kr) <= tr;
            return key ? static_cast<std::uint8_t>(0) : px[3];
        }));
}

EngineValue MergeRGB(const Arguments& args, CallSite&) {
    ClipPtr r = Video(args, 0);
    ClipPtr g = Video(args, 1);
    ClipPtr b = Video(args, 2);
    for (std::size_t i = 0; i < 3; ++i) {
        if (args.Clip(i)->Info().Format == PixelFormat::Other) {
            args.Fail(i, "must be RGB or YUV");
        }
        if (args.Clip(i)->Info().Width != r->Info().Width ||
            args.Clip(i)->Info().Height != r->Info().Height) {
            args.Fail("All clips must have the same width and height.");
        }
    }
    ClipInfo vi = r->Info();
    vi.Format = PixelFormat::RGB32;
    vi.Matrix = ColourMatrix::Rgb;
    vi.Range = ColourRange::Unspecified;
    class MergeRgbClip : public EngineClip {
    public:
        MergeRgbClip(ClipPtr r, ClipPtr g, ClipPtr b, const ClipInfo& info)
            : EngineClip(r->Context(), "MergeRGB", info, Caching::Cached), r_(std::move(r)),
              g_(std::move(g)), b_(std::move(b)) {}

    protected:
        FramePtr MakeFrame(int n) override {
            FramePtr fr = r_->GetFrame(n);
            FramePtr fg = g_->GetFrame(n);
            FramePtr fb = b_->GetFrame(n);
            NewFrame out = NewFrameLike(vi_);
            // A YUV clip gives its luma, as AviSynth+ takes it from planar clips. (From YUY2
            // AviSynth+ reads the green channel from chroma bytes and the red one a pixel on;
            // the luma is what such a clip holds for every channel.)
            struct Channel {
                int offset;
                int step;
            };
            auto channel = [](const EngineFrame& f, int rgbOffset) {
                switch (f.Format()) {
                case PixelFormat::RGB32:
                    return Channel{rgbOffset, 4};
                case PixelFormat::RGB24:
                    return Channel{rgbOffset, 3};
                case PixelFormat::YUY2:
                    return Channel{0, 2};
                default:
                    return Channel{0, 1};
                }
            };
            const Channel cb = channel(*fb, 0);
            const Channel cg = channel(*fg, 1);
            const Channel cr = channel(*fr, 2);
            for (int y = 0; y < vi_.Height; ++y) {
                std::uint8_t* d = Row(*out, 0, y);
                const std::uint8_t* rb = Row(*fb, 0, y) + cb.offset;
                const std::uint8_t* rg = Row(*fg, 0, y) + cg.offset;
                const std::uint8_t* rr = Row(*fr, 0, y) + cr.offset;
                for (int x = 0; x < vi_.Width; ++x) {
                    d[x * 4] = rb[x * cb.step];
                    d[x * 4 + 1] = rg[x * cg.step];
                    d[x * 4 + 2] = rr[x * cr.step];
                    d[x * 4 + 3] = 0; // MergeRGB leaves alpha clear; MergeARGB would set it
                }
            }
            return out;
        }

    private:
        ClipPtr r_, g_, b_;
    };
    return EngineValue::Of(std::make_shared<MergeRgbClip>(r, g, b, vi));
}

// Overlay puts a second clip over the first at (x, y), clipped to the first.
struct Placement {
    int dx = 0, dy = 0; // where in the base
    int sx = 0, sy = 0; // from where in the overlay
    int w = 0, h = 0;
};

Placement Place(const ClipInfo& base, const ClipInfo& over, int x, int y) {
    // Offsets this far out leave nothing of the overlay; bounded, they cannot overflow when
    // negated. What lies outside the base gives a width or height of 0, nothing copied.
    constexpr int far = 1 << 30;
    x = std::clamp(x, -far, far);
    y = std::clamp(y, -far, far);
    Placement p;
    p.dx = std::max(x, 0);
    p.dy = std::max(y, 0);
    p.sx = std::max(-x, 0);
    p.sy = std::max(-y, 0);
    p.w = std::min(base.Width - p.dx, over.Width - p.sx);
    p.h = std::min(base.Height - p.dy, over.Height - p.sy);
    if (p.w <= 0 || p.h <= 0) {
        p.w = p.h = 0;
    }
    return p;
}

class OverlayClip : public EngineClip {
public:
    OverlayClip(ClipPtr base, ClipPtr over, const ClipInfo& info, int x, int y)
        : EngineClip(base->Context(), "Overlay", info, Caching::Cached), base_(std::move(base)),
          over_(std::move(over)), x_(x), y_(y) {
        const ClipInfo& o = over_->Info();
        if (o.Format != vi_.Format) {
            convert_ = std::make_unique<ColorConverter>(o.Format, vi_.Format, o.Width, o.Height,
                                                        o.LimitedRgb());
        }
    }
    bool Parity(int n) override { return base_->GetParity(n); }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr base = base_->GetFrame(n);
        FramePtr over = over_->GetFrame(n);
        if (convert_) {
            NewFrame c = context_.Pool.New(vi_.Format, over->Width(), over->Height());
            convert_->Convert(*over, *c, context_.Pool, context_.Workers);
            over = c;
        }
        NewFrame out = Copy(context_, *base);
        Placement pl = Place(vi_, over_->Info(), x_, y_);
        const int sub = vi_.SubsamplingX();
        const int subY = vi_.SubsamplingY();
        const int bpp =
            vi_.Format == PixelFormat::RGB32
                ? 4
                : (vi_.Format == PixelFormat::RGB24 ? 3
                                                    : (vi_.Format == PixelFormat::YUY2 ? 2 : 1));
        for (int p = 0; p < out->PlaneCount(); ++p) {
            const int fx = p > 0 && out->PlaneCount() == 3 ? sub : 1;
            const int fy = p > 0 && out->PlaneCount() == 3 ? subY : 1;
            for (int y = 0; y < pl.h / fy; ++y) {
                std::memcpy(Row(*out, p, pl.dy / fy + y) + (pl.dx / fx) * bpp,
                            Row(*over, p, pl.sy / fy + y) + (pl.sx / fx) * bpp,
                            static_cast<std::size_t>((pl.w / fx) * bpp));
            }
        }
        return out;
    }

private:
    ClipPtr base_;
    ClipPtr over_;
    int x_, y_;
    std::unique_ptr<ColorConverter> convert_;
};

EngineValue Overlay(const Arguments& args, CallSite&) {
    ClipPtr base = Video(args, 0);
    ClipPtr over = Video(args, 1);
    ClipInfo vi = base->Info();
    int x = args.Int(2, 0);
    int y = args.Int(3, 0);
    // Offsets stay on chroma sample boundaries.
    x &= ~(vi.SubsamplingX() - 1);
    y &= ~(vi.SubsamplingY() - 1);
    if ((over->Info().Width % vi.SubsamplingX()) != 0 ||
        (over->Info().Height % vi.SubsamplingY()) != 0) {
        args.Fail(1, "must have a size on the base clip's chroma grid");
    }
    return EngineValue::Of(std::make_shared<OverlayClip>(base, over, vi, x, y));
}

// Layer: the overlay blended into the base by one of six operations, at an offset.
class LayerClip : public EngineClip {
public:
    LayerClip(ClipPtr base, ClipPtr over, const ClipInfo& info, LayerBlend blend)
        : EngineClip(base->Context(), "Layer", info, Caching::Cached), base_(std::move(base)),
          over_(std::move(over)), blend_(blend) {}
    bool Parity(int n) override { return base_->GetParity(n); }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr base = base_->GetFrame(n);
        if (!blend_.Covers()) {
            return base;
        }
        // A shorter overlay holds its last frame.
        FramePtr over = over_->GetFrame(std::min(n, over_->Info().FrameCount - 1));
        NewFrame out = Copy(context_, *base);
        blend_.Apply(*out, *over);
        return out;
    }

private:
    ClipPtr base_;
    ClipPtr over_;
    LayerBlend blend_;
};

EngineValue Layer(const Arguments& args, CallSite&) {
    ClipPtr base = Video(args, 0);
    ClipPtr over = Video(args, 1);
    const ClipInfo& vi = base->Info();
    const ClipInfo& ov = over->Info();
    if (vi.Format != ov.Format) {
        args.Fail(std::string("image formats don't match (") + PixelFormatName(vi.Format) +
                  " and " + PixelFormatName(ov.Format) + ")");
    }
    const std::string name = args.String(2, "add");
    const std::optional<LayerOp> op = LayerBlend::ParseOp(name);
    if (!op) {
        args.Fail(2, "must be \"add\", \"subtract\", \"lighten\", \"darken\", \"fast\" or "
                     "\"mul\", got \"" +
                         name + "\"");
    }
    if (vi.Format == PixelFormat::Other) {
        args.Fail(0, "has a colour format the built-in engine does not layer");
    }
    LayerBlend blend(vi.Format, *op, args.Int(3, -1), args.Int(4, 0), args.Int(5, 0), vi.Width,
                     vi.Height, ov.Width, ov.Height);
    return EngineValue::Of(std::make_shared<LayerClip>(base, over, vi, blend));
}

} // namespace

void AddLayerFunctions(FunctionTable& t) {
    t.Add("Merge", "clip clip1, clip clip2, float weight?",
          [](const Arguments& a, CallSite&) { return Merge(a, Part::All, 0.5f); });
    t.Add("MergeLuma", "clip clip, clip lumaclip, float weight?",
          [](const Arguments& a, CallSite&) { return Merge(a, Part::Luma, 1.0f); });
    t.Add("MergeChroma", "clip clip, clip chromaclip, float weight?",
          [](const Arguments& a, CallSite&) { return Merge(a, Part::Chroma, 1.0f); });
    t.Add("MergeRGB", "clip R, clip G, clip B", MergeRGB);
    t.Add("Subtract", "clip clip1, clip clip2", Subtract);
    t.Add("Mask", "clip clip, clip mask_clip", Mask);
    t.Add("ResetMask", "clip clip", ResetMask);
    t.Add("ColorKeyMask", "clip clip, color color, int tolB?, int tolG?, int tolR?", ColorKeyMask);
    t.Add("Overlay", "clip base, clip overlay, int x?, int y?", Overlay);
    t.Add("Layer", "clip base_clip, clip overlay_clip, string op?, int level?, int x?, int y?",
          Layer);
}

} // namespace tov::engine
