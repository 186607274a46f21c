// The resizers, with AviSynth+'s own 8-bit resampler; and the fixed 2:1 reductions.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/ScriptEvaluator.h"
#include "engine/pixels/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tov::engine {

namespace {

// Where AviSynth+'s resizers take 4:2:0 chroma to sit inside its cell, from the clip's chroma
// mark: across a row, beside the left luma sample for the left-hand placements, else centred;
// down, a quarter of the cell for the top ones and three quarters for the bottom ones (DV's V
// as its U), else centred. YUY2 chroma is centred whatever its mark, as AviSynth+ does not
// read the mark of a packed format.
double ChromaCentre(const ClipInfo& info, bool horizontal) {
    if (info.Format != PixelFormat::YV12) {
        return 0.5;
    }
    const ChromaSite site = info.Chroma;
    if (horizontal) {
        const bool left = site == ChromaSite::Left || site == ChromaSite::Dv ||
                          site == ChromaSite::TopLeft || site == ChromaSite::BottomLeft;
        return left ? 0.25 : 0.5;
    }
    switch (site) {
    case ChromaSite::Dv:
    case ChromaSite::TopLeft:
    case ChromaSite::Top:
        return 0.25;
    case ChromaSite::BottomLeft:
    case ChromaSite::Bottom:
        return 0.75;
    default:
        return 0.5;
    }
}

// The part of the source a resizer reads (src_left, src_top, src_width, src_height), and
// which passes it must run although their size does not change (force).
struct Window {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    int Force = 0;
};

// A resize as AviSynth+ makes it: a horizontal and a vertical pass of its 8-bit resampler,
// the one that keeps the picture in between larger going first, and a pass left out when
// it would read the whole source at its own size. Programs are built here, once; frames only
// run them.
class ResizeClip : public FilterClip {
public:
    ResizeClip(ClipPtr child, std::string name, const ClipInfo& info, const ResampleFilter& filter,
               const Window& w)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached) {
        const ClipInfo& in = child_->Info();
        const bool forceH = w.Force == 1 || w.Force == 3;
        const bool forceV = w.Force == 2 || w.Force == 3;
        const bool widthChanges =
            forceH || w.Left != 0 || w.Width != vi_.Width || w.Width != in.Width;
        const bool heightChanges =
            forceV || w.Top != 0 || w.Height != vi_.Height || w.Height != in.Height;
        const double areaFirstH = w.Height * vi_.Width;
        const double areaFirstV = w.Width * vi_.Height;
        ClipInfo mid = in;
        auto addH = [&] {
            if (widthChanges) {
                mid.Width = vi_.Width;
                passes_.push_back(
                    MakePass(true, filter, in.Width, vi_.Width, w.Left, w.Width, mid));
            }
        };
        auto addV = [&] {
            if (heightChanges) {
                mid.Height = vi_.Height;
                // Packed RGB is stored bottom-up, so its window is counted from the bottom.
                const double top = in.IsRgb() ? in.Height - w.Top - w.Height : w.Top;
                passes_.push_back(
                    MakePass(false, filter, in.Height, vi_.Height, top, w.Height, mid));
            }
        };
        if (areaFirstH < areaFirstV) {
            addV();
            addH();
        } else {
            addH();
            addV();
        }
        // The picture between the passes can be far larger than either end (a tall strip
        // made wide); the engine's ceiling on a frame holds for it too.
        if (passes_.size() == 2) {
            const ClipInfo& between = passes_[0].Out;
            const std::uint64_t bytes = FrameBytes(between);
            if (bytes > context_.MaxFrameBytes) {
                Fail("the picture between its two passes, " + std::to_string(between.Width) + "x" +
                     std::to_string(between.Height) + " " + PixelFormatName(between.Format) +
                     ", needs " + Megabytes(bytes) + ", more than the engine's limit of " +
                     Megabytes(context_.MaxFrameBytes) + " a frame");
            }
        }
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr frame = child_->GetFrame(n);
        for (const Pass& pass : passes_) {
            NewFrame out = NewFrameLike(pass.Out);
            Run(pass, *frame, *out);
            frame = std::move(out);
        }
        return frame;
    }

private:
    struct Pass {
        bool Horizontal = true;
        ClipInfo Out;
        ResamplingProgram Luma;
        ResamplingProgram Chroma;
    };

    Pass MakePass(bool horizontal, const ResampleFilter& filter, int from, int to, double start,
                  double window, const ClipInfo& out) const {
        Pass pass;
        pass.Horizontal = horizontal;
        pass.Out = out;
        pass.Luma = ResamplingProgram::Build(filter, from, to, 0.5, start, window);
        const PixelFormat f = out.Format;
        if (f == PixelFormat::YV12 || f == PixelFormat::YV24 ||
            (f == PixelFormat::YUY2 && horizontal)) {
            const int sub = horizontal ? out.SubsamplingX() : out.SubsamplingY();
            const double centre = ChromaCentre(child_->Info(), horizontal);
            pass.Chroma = ResamplingProgram::Build(filter, from / sub, to / sub, centre,
                                                   start / sub, window / sub);
        }
        return pass;
    }

    void Run(const Pass& pass, const EngineFrame& src, EngineFrame& dst) const {
        const PixelFormat f = pass.Out.Format;
        std::vector<int> rows;
        for (int p = 0; p < dst.PlaneCount(); ++p) {
            rows.push_back(dst.Rows(p));
        }
        context_.Workers.RunPlanes(rows, [&](int p, int y0, int y1) {
            const std::uint8_t* s = src.Read(p);
            std::uint8_t* d = dst.Write(p);
            const int sp = src.Pitch(p);
            const int dp = dst.Pitch(p);
            const ResamplingProgram& program = p == 0 ? pass.Luma : pass.Chroma;
            if (!pass.Horizontal) {
                // Packed RGB is filtered from its bottom row up, as AviSynth stores it.
                ResampleRowsV(program, s, sp, d, dp, y0, y1, dst.RowBytes(p),
                              f == PixelFormat::RGB32 || f == PixelFormat::RGB24);
            } else if (f == PixelFormat::RGB32 || f == PixelFormat::RGB24) {
                const int bpp = f == PixelFormat::RGB32 ? 4 : 3;
                for (int c = 0; c < bpp; ++c) {
                    ResampleRowsH(program, s + c, sp, d + c, dp, y0, y1, bpp);
                }
            } else if (f == PixelFormat::YUY2) {
                // Luma on its own, U and V as the planes of 4:2:2 they interleave.
                ResampleRowsH(pass.Luma, s, sp, d, dp, y0, y1, 2);
                ResampleRowsH(pass.Chroma, s + 1, sp, d + 1, dp, y0, y1, 4);
                ResampleRowsH(pass.Chroma, s + 3, sp, d + 3, dp, y0, y1, 4);
            } else {
                ResampleRowsH(program, s, sp, d, dp, y0, y1, 1);
            }
        });
    }

    std::vector<Pass> passes_;
};

// The checks every resizer makes, and the size of its result.
ClipInfo ResizedInfo(const Arguments& args, const ClipPtr& c, int width, int height) {
    ClipInfo vi = c->Info();
    if (!vi.HasVideo()) {
        args.Fail("the clip has no video");
    }
    if (width <= 0 || height <= 0) {
        args.Fail("target width and height must be positive, got " + std::to_string(width) + "x" +
                  std::to_string(height));
    }
    if (width > 16384 || height > 16384) {
        args.Fail("a target of " + std::to_string(width) + "x" + std::to_string(height) +
                  " is larger than the engine serves (16384 on a side)");
    }
    if (vi.SubsamplingX() > 1 && (width % vi.SubsamplingX()) != 0) {
        args.Fail(std::string("width must be a multiple of ") + std::to_string(vi.SubsamplingX()) +
                  " for " + PixelFormatName(vi.Format) + ", got " + std::to_string(width));
    }
    if (vi.SubsamplingY() > 1 && (height % vi.SubsamplingY()) != 0) {
        args.Fail(std::string("height must be a multiple of ") + std::to_string(vi.SubsamplingY()) +
                  " for " + PixelFormatName(vi.Format) + ", got " + std::to_string(height));
    }
    vi.Width = width;
    vi.Height = height;
    return vi;
}

// The window from the four arguments from index first on, and force after them where the
// signature has it; a width or height of 0 or less is a margin from the right or bottom edge,
// as in Crop.
Window WindowOf(const Arguments& args, const ClipInfo& in, std::size_t first, std::size_t force) {
    Window w;
    w.Left = args.Float(first, 0);
    w.Top = args.Float(first + 1, 0);
    w.Width = args.Float(first + 2, in.Width);
    w.Height = args.Float(first + 3, in.Height);
    if (w.Width <= 0.0) {
        w.Width = in.Width - w.Left + w.Width;
    }
    if (w.Height <= 0.0) {
        w.Height = in.Height - w.Top + w.Height;
    }
    // Sample positions are counted in int: a window far past any picture (1e300) is refused
    // rather than cast out of range.
    constexpr double Farthest = 1000000.0;
    for (std::size_t i = first; i < first + 4; ++i) {
        if (args.Defined(i) && !std::isfinite(args.Float(i, 0))) {
            args.Fail(i, "must be a finite number");
        }
        if (args.Defined(i) && std::abs(args.Float(i, 0)) > Farthest) {
            args.Fail(i, "must be between -1000000 and 1000000");
        }
    }
    if (w.Width <= 0.0 || w.Height <= 0.0) {
        args.Fail("the source window " + std::to_string(w.Width) + "x" + std::to_string(w.Height) +
                  " is empty");
    }
    w.Force = force != 0 ? args.Int(force, 0) : 0;
    return w;
}

EngineValue Resize(const Arguments& args, const ResampleFilter& filter, std::size_t window = 0,
                   std::size_t force = 0) {
    ClipPtr c = args.Clip(0);
    const ClipInfo vi = ResizedInfo(args, c, args.Int(1, 0), args.Int(2, 0));
    Window w;
    if (window != 0) {
        w = WindowOf(args, c->Info(), window, force);
    } else {
        w.Width = c->Info().Width;
        w.Height = c->Info().Height;
    }
    return EngineValue::Of(
        std::make_shared<ResizeClip>(std::move(c), args.Function(), vi, filter, w));
}

// PointResize by hand: AviSynth's sample choice differs from libswscale's point mode.
class PointClip : public FilterClip {
public:
    PointClip(ClipPtr child, const ClipInfo& info, const Window& w)
        : FilterClip(std::move(child), "PointResize", info, Caching::Cached), w_(w) {
        // Packed RGB is stored bottom-up, so its window is counted from the bottom.
        if (child_->Info().IsRgb()) {
            w_.Top = child_->Info().Height - w_.Top - w_.Height;
        }
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        const ClipInfo& in = child_->Info();
        if (vi_.Format == PixelFormat::YUY2) {
            // Luma per pixel, chroma per pixel pair.
            for (int y = 0; y < vi_.Height; ++y) {
                const std::uint8_t* s =
                    src->Read(0) +
                    static_cast<std::ptrdiff_t>(Map(y, in.Height, vi_.Height, w_.Top, w_.Height)) *
                        src->Pitch(0);
                std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
                for (int x = 0; x < vi_.Width; ++x) {
                    d[x * 2] = s[Map(x, in.Width, vi_.Width, w_.Left, w_.Width) * 2];
                }
                for (int x = 0; x < vi_.Width / 2; ++x) {
                    const int sx = Map(x, in.Width / 2, vi_.Width / 2, w_.Left / 2, w_.Width / 2);
                    d[x * 4 + 1] = s[sx * 4 + 1];
                    d[x * 4 + 3] = s[sx * 4 + 3];
                }
            }
            return dst;
        }
        const int bpp =
            vi_.Format == PixelFormat::RGB32 ? 4 : (vi_.Format == PixelFormat::RGB24 ? 3 : 1);
        for (int p = 0; p < dst->PlaneCount(); ++p) {
            const int sw = src->RowBytes(p) / bpp;
            const int sh = src->Rows(p);
            const int dw = dst->RowBytes(p) / bpp;
            const int dh = dst->Rows(p);
            const double subX = static_cast<double>(in.Width) / sw;
            const double subY = static_cast<double>(in.Height) / sh;
            const double left = w_.Left / subX;
            const double width = w_.Width / subX;
            const double top = w_.Top / subY;
            const double height = w_.Height / subY;
            for (int y = 0; y < dh; ++y) {
                // Packed RGB is stepped through from its bottom row, as AviSynth stores it.
                const int sy = vi_.IsRgb() ? sh - 1 - Map(dh - 1 - y, sh, dh, top, height)
                                           : Map(y, sh, dh, top, height);
                const std::uint8_t* s =
                    src->Read(p) + static_cast<std::ptrdiff_t>(sy) * src->Pitch(p);
                std::uint8_t* d = dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                for (int x = 0; x < dw; ++x) {
                    std::memcpy(d + x * bpp, s + Map(x, sw, dw, left, width) * bpp,
                                static_cast<std::size_t>(bpp));
                }
            }
        }
        return dst;
    }

private:
    // AviSynth steps through the source from its first sample, without the half-sample
    // centring of the other kernels.
    static int Map(int i, int from, int to, double start, double window) {
        return std::clamp(static_cast<int>(start + i * (window / to) + 0.0001), 0, from - 1);
    }

    Window w_;
};

// The fixed 2:1 reductions, [1 2 1] / 4 with the last sample averaged with its neighbour.
// Packed RGB rows run bottom-up in AviSynth, so its vertical filter is taken from the bottom.
class ReduceClip : public FilterClip {
public:
    ReduceClip(ClipPtr child, std::string name, const ClipInfo& info, bool horizontal)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached),
          horizontal_(horizontal) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        for (int p = 0; p < src->PlaneCount(); ++p) {
            if (horizontal_) {
                Horizontal(*src, *dst, p);
            } else {
                Vertical(*src, *dst, p);
            }
        }
        return dst;
    }

private:
    void Vertical(const EngineFrame& s, EngineFrame& d, int p) const {
        const bool bottomUp = vi_.IsRgb();
        const int rows = d.Rows(p);
        const int srows = s.Rows(p);
        auto src = [&](int memoryRow) {
            int row = bottomUp ? srows - 1 - memoryRow : memoryRow;
            return s.Read(p) + static_cast<std::ptrdiff_t>(row) * s.Pitch(p);
        };
        for (int k = 0; k < rows; ++k) {
            const int row = bottomUp ? rows - 1 - k : k;
            std::uint8_t* out = d.Write(p) + static_cast<std::ptrdiff_t>(row) * d.Pitch(p);
            const std::uint8_t* a = src(2 * k);
            const std::uint8_t* b = src(2 * k + 1);
            if (k < rows - 1) {
                const std::uint8_t* c = src(2 * k + 2);
                for (int x = 0; x < d.RowBytes(p); ++x) {
                    out[x] = static_cast<std::uint8_t>((a[x] + 2 * b[x] + c[x] + 2) / 4);
                }
            } else {
                for (int x = 0; x < d.RowBytes(p); ++x) {
                    out[x] = static_cast<std::uint8_t>((a[x] + 3 * b[x] + 2) / 4);
                }
            }
        }
    }

    void Horizontal(const EngineFrame& s, EngineFrame& d, int p) const {
        for (int y = 0; y < d.Rows(p); ++y) {
            const std::uint8_t* sp = s.Read(p) + static_cast<std::ptrdiff_t>(y) * s.Pitch(p);
            std::uint8_t* dp = d.Write(p) + static_cast<std::ptrdiff_t>(y) * d.Pitch(p);
            if (vi_.Format == PixelFormat::YUY2) {
                const int groups = vi_.Width / 2;
                for (int g = 0; g < groups; ++g) {
                    const std::uint8_t* q = sp + g * 8;
                    std::uint8_t* o = dp + g * 4;
                    if (g < groups - 1) {
                        o[0] = static_cast<std::uint8_t>((q[0] + 2 * q[2] + q[4] + 2) >> 2);
                        o[1] = static_cast<std::uint8_t>((q[1] + 2 * q[5] + q[9] + 2) >> 2);
                        o[2] = static_cast<std::uint8_t>((q[4] + 2 * q[6] + q[8] + 2) >> 2);
                        o[3] = static_cast<std::uint8_t>((q[3] + 2 * q[7] + q[11] + 2) >> 2);
                    } else {
                        o[0] = static_cast<std::uint8_t>((q[0] + 2 * q[2] + q[4] + 2) >> 2);
                        o[1] = static_cast<std::uint8_t>((q[1] + q[5] + 1) >> 1);
                        o[2] = static_cast<std::uint8_t>((q[4] + q[6] + 1) >> 1);
                        o[3] = static_cast<std::uint8_t>((q[3] + q[7] + 1) >> 1);
                    }
                }
                continue;
            }
            const int bpp =
                vi_.Format == PixelFormat::RGB32 ? 4 : (vi_.Format == PixelFormat::RGB24 ? 3 : 1);
            const int count = d.RowBytes(p) / bpp;
            for (int i = 0; i < count; ++i) {
                for (int c = 0; c < bpp; ++c) {
                    const std::uint8_t* q = sp + i * 2 * bpp + c;
                    dp[i * bpp + c] = static_cast<std::uint8_t>(
                        i < count - 1 ? (q[0] + 2 * q[bpp] + q[2 * bpp] + 2) / 4
                                      : (q[0] + q[bpp] + 1) / 2);
                }
            }
        }
    }

    bool horizontal_;
};

EngineValue Reduce(const Arguments& args, bool horizontal, bool vertical) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    if (vertical) {
        ClipInfo vi = c->Info();
        const int mod = vi.Format == PixelFormat::YV12 ? 4 : 2;
        if (vi.Height % mod != 0) {
            args.Fail("Image height must be divisible by " + std::to_string(mod) + ", got " +
                      std::to_string(vi.Height));
        }
        vi.Height /= 2;
        if (vi.Height < 3) {
            args.Fail("Image too small to be reduced by 2");
        }
        c = std::make_shared<ReduceClip>(c, args.Function(), vi, false);
    }
    if (horizontal) {
        ClipInfo vi = c->Info();
        const int mod = vi.Format == PixelFormat::YV12 || vi.Format == PixelFormat::YUY2 ? 4 : 2;
        if (vi.Width % mod != 0) {
            args.Fail("Image width must be divisible by " + std::to_string(mod) + ", got " +
                      std::to_string(vi.Width));
        }
        vi.Width /= 2;
        c = std::make_shared<ReduceClip>(c, args.Function(), vi, true);
    }
    return EngineValue::Of(c);
}

} // namespace

void AddResizeFunctions(FunctionTable& t) {
    // Each resizer as the workbench's definitions list it, then with AviSynth+'s further
    // arguments in its order.
    const std::string size = "clip clip, int target_width, int target_height";
    const std::string window = ", float src_left?, float src_top?, float src_width?, "
                               "float src_height?";
    auto point = [](const Arguments& a, CallSite&) {
        ClipPtr c = a.Clip(0);
        const ClipInfo vi = ResizedInfo(a, c, a.Int(1, 0), a.Int(2, 0));
        return EngineValue::Of(std::make_shared<PointClip>(c, vi, WindowOf(a, c->Info(), 3, 7)));
    };
    t.Add("PointResize", size, point);
    t.Add("PointResize", size + window + ", int force?", point);
    struct Plain {
        const char* name;
        ResampleFilter filter;
    };
    for (const Plain& r :
         {Plain{"BilinearResize", ResampleFilter(ResampleKernel::Bilinear)},
          Plain{"Lanczos4Resize", ResampleFilter(ResampleKernel::Lanczos, 0, 0, 4)},
          Plain{"Spline16Resize", ResampleFilter(ResampleKernel::Spline16)},
          Plain{"Spline36Resize", ResampleFilter(ResampleKernel::Spline36)}}) {
        const ResampleFilter filter = r.filter;
        t.Add(r.name, size, [filter](const Arguments& a, CallSite&) { return Resize(a, filter); });
        t.Add(r.name, size + window + ", int force?",
              [filter](const Arguments& a, CallSite&) { return Resize(a, filter, 3, 7); });
    }
    auto bicubic = [](const Arguments& a, CallSite&) {
        return Resize(
            a, ResampleFilter(ResampleKernel::Bicubic, a.Float(3, 1.0 / 3), a.Float(4, 1.0 / 3)), 5,
            9);
    };
    t.Add("BicubicResize", size + ", float b?, float c?", bicubic);
    t.Add("BicubicResize", size + ", float b?, float c?" + window + ", int force?", bicubic);
    t.Add("LanczosResize", size, [](const Arguments& a, CallSite&) {
        return Resize(a, ResampleFilter(ResampleKernel::Lanczos, 0, 0, 3));
    });
    t.Add("LanczosResize", size + window + ", int taps?, int force?",
          [](const Arguments& a, CallSite&) {
              const int taps = std::clamp(a.Int(7, 3), 1, 100);
              return Resize(a, ResampleFilter(ResampleKernel::Lanczos, 0, 0, taps), 3, 8);
          });
    t.Add("GaussResize", size, [](const Arguments& a, CallSite&) {
        return Resize(a, ResampleFilter(ResampleKernel::Gauss));
    });
    t.Add("GaussResize", size + window + ", float p?, float b?, float s?, int force?",
          [](const Arguments& a, CallSite&) {
              for (std::size_t i = 7; i < 10; ++i) {
                  if (a.Defined(i) && !std::isfinite(a.Float(i, 0))) {
                      a.Fail(i, "must be a finite number");
                  }
              }
              return Resize(a, ResampleFilter::Gauss(a.Float(7, 30), a.Float(8, 2), a.Float(9, 4)),
                            3, 10);
          });
    t.Add("ReduceBy2", "clip clip",
          [](const Arguments& a, CallSite&) { return Reduce(a, true, true); });
    t.Add("HorizontalReduceBy2", "clip clip",
          [](const Arguments& a, CallSite&) { return Reduce(a, true, false); });
    t.Add("VerticalReduceBy2", "clip clip",
          [](const Arguments& a, CallSite&) { return Reduce(a, false, true); });
}

} // namespace tov::engine
