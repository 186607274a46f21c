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

// A resize as AviSynth+ makes it: a horizontal and a vertical pass of its 8-bit resampler,
// the one that keeps the picture in between larger going first, and a pass left out when
// its size does not change. Programs are built here, once; frames only run them.
class ResizeClip : public FilterClip {
public:
    ResizeClip(ClipPtr child, std::string name, const ClipInfo& info, const ResampleFilter& filter)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached) {
        const ClipInfo& in = child_->Info();
        const bool widthChanges = in.Width != vi_.Width;
        const bool heightChanges = in.Height != vi_.Height;
        const double areaFirstH = static_cast<double>(in.Height) * vi_.Width;
        const double areaFirstV = static_cast<double>(in.Width) * vi_.Height;
        ClipInfo mid = in;
        auto addH = [&] {
            if (widthChanges) {
                mid.Width = vi_.Width;
                passes_.push_back(MakePass(true, filter, in.Width, vi_.Width, mid));
            }
        };
        auto addV = [&] {
            if (heightChanges) {
                mid.Height = vi_.Height;
                passes_.push_back(MakePass(false, filter, in.Height, vi_.Height, mid));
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

    Pass MakePass(bool horizontal, const ResampleFilter& filter, int from, int to,
                  const ClipInfo& out) const {
        Pass pass;
        pass.Horizontal = horizontal;
        pass.Out = out;
        pass.Luma = ResamplingProgram::Build(filter, from, to);
        const PixelFormat f = out.Format;
        if (f == PixelFormat::YV12 || f == PixelFormat::YV24 ||
            (f == PixelFormat::YUY2 && horizontal)) {
            const int sub = horizontal ? out.SubsamplingX() : out.SubsamplingY();
            const double centre = ChromaCentre(child_->Info(), horizontal);
            pass.Chroma = ResamplingProgram::Build(filter, from / sub, to / sub, centre);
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

EngineValue Resize(const Arguments& args, const ResampleFilter& filter) {
    ClipPtr c = args.Clip(0);
    const ClipInfo vi = ResizedInfo(args, c, args.Int(1, 0), args.Int(2, 0));
    return EngineValue::Of(std::make_shared<ResizeClip>(std::move(c), args.Function(), vi, filter));
}

// PointResize by hand: AviSynth's sample choice differs from libswscale's point mode.
class PointClip : public FilterClip {
public:
    PointClip(ClipPtr child, const ClipInfo& info)
        : FilterClip(std::move(child), "PointResize", info, Caching::Cached) {}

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
                    static_cast<std::ptrdiff_t>(Map(y, in.Height, vi_.Height)) * src->Pitch(0);
                std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
                for (int x = 0; x < vi_.Width; ++x) {
                    d[x * 2] = s[Map(x, in.Width, vi_.Width) * 2];
                }
                for (int x = 0; x < vi_.Width / 2; ++x) {
                    const int sx = Map(x, in.Width / 2, vi_.Width / 2);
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
            for (int y = 0; y < dh; ++y) {
                // Packed RGB is stepped through from its bottom row, as AviSynth stores it.
                const int sy = vi_.IsRgb() ? sh - 1 - Map(dh - 1 - y, sh, dh) : Map(y, sh, dh);
                const std::uint8_t* s =
                    src->Read(p) + static_cast<std::ptrdiff_t>(sy) * src->Pitch(p);
                std::uint8_t* d = dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                for (int x = 0; x < dw; ++x) {
                    std::memcpy(d + x * bpp, s + Map(x, sw, dw) * bpp,
                                static_cast<std::size_t>(bpp));
                }
            }
        }
        return dst;
    }

private:
    // AviSynth steps through the source from its first sample, without the half-sample
    // centring of the other kernels.
    static int Map(int i, int from, int to) {
        return std::min(static_cast<int>(i * (static_cast<double>(from) / to) + 0.0001), from - 1);
    }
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
    t.Add("PointResize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              ClipPtr c = a.Clip(0);
              const ClipInfo vi = ResizedInfo(a, c, a.Int(1, 0), a.Int(2, 0));
              return EngineValue::Of(std::make_shared<PointClip>(c, vi));
          });
    t.Add("BilinearResize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Bilinear));
          });
    t.Add("BicubicResize", "clip clip, int target_width, int target_height, float b?, float c?",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Bicubic, a.Float(3, 1.0 / 3),
                                              a.Float(4, 1.0 / 3)));
          });
    t.Add("LanczosResize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Lanczos, 0, 0, 3));
          });
    t.Add("Lanczos4Resize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Lanczos, 0, 0, 4));
          });
    t.Add("Spline16Resize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Spline16));
          });
    t.Add("Spline36Resize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Spline36));
          });
    t.Add("GaussResize", "clip clip, int target_width, int target_height",
          [](const Arguments& a, CallSite&) {
              return Resize(a, ResampleFilter(ResampleKernel::Gauss));
          });
    t.Add("ReduceBy2", "clip clip",
          [](const Arguments& a, CallSite&) { return Reduce(a, true, true); });
    t.Add("HorizontalReduceBy2", "clip clip",
          [](const Arguments& a, CallSite&) { return Reduce(a, true, false); });
    t.Add("VerticalReduceBy2", "clip clip",
          [](const Arguments& a, CallSite&) { return Reduce(a, false, true); });
}

} // namespace tov::engine
