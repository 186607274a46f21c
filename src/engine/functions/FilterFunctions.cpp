// Neighbourhood filters: Blur and Sharpen as AviSynth's separable [o, c, o] kernel
// (vertical pass, then horizontal, 8-bit rounding between them, edge samples repeated).
#include "base/Errors.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tov::engine {

namespace {

class FocusClip : public FilterClip {
public:
    // amount as AviSynth's AdjustFocus takes it: positive sharpens, negative blurs.
    // A pass whose amount is left out (NaN) is not run, as AviSynth+ leaves out a pass of
    // no effect.
    FocusClip(ClipPtr child, std::string name, double amountH, double amountV)
        : FilterClip(child, std::move(name), child->Info(), Caching::Cached),
          doH_(amountH == amountH), doV_(amountV == amountV) {
        auto weights = [](double amount, Weights& fine, Weights& coarse) {
            const int half = static_cast<int>(32768 * std::pow(2.0, amount) + 0.5);
            fine = Weights{half * 2, 32768 - half, 16};
            const int t = (half + 256) >> 9;
            coarse = Weights{t * 2, 64 - t, 7};
        };
        weights(doH_ ? amountH : 0.0, fine_, coarse_);
        weights(doV_ ? amountV : 0.0, fineV_, coarseV_);
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        std::vector<int> rows;
        for (int p = 0; p < src->PlaneCount(); ++p) {
            rows.push_back(src->Rows(p));
        }
        // Row by row, the vertical pass into a line buffer and the horizontal pass from it,
        // so each row is touched while it is still in the cache.
        context_.Workers.RunPlanes(rows, [&](int p, int y0, int y1) {
            std::vector<std::uint8_t> line(static_cast<std::size_t>(src->RowBytes(p)));
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* out = dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                std::uint8_t* mid = doH_ ? line.data() : out;
                if (doV_) {
                    Vertical(*src, p, y, mid);
                } else {
                    std::memcpy(mid, src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p),
                                static_cast<std::size_t>(src->RowBytes(p)));
                }
                if (doH_) {
                    Horizontal(line.data(), src->RowBytes(p), out);
                }
            }
        });
        return dst;
    }

private:
    // AviSynth+ weighs in 16-bit fixed point in its plain code and in 1/64 in its SIMD code,
    // which it takes for rows long enough; the same row length picks the same weights here.
    struct Weights {
        int centre;
        int outer;
        int shift;
    };

    // Written as plain loops over bytes without branches so that the compiler vectorises them.
    // Built twice, for AVX2 and for the baseline, the right one chosen when the program loads.
    [[gnu::target_clones("avx2", "default")]] static void
    Row3(const std::uint8_t* __restrict centre, const std::uint8_t* __restrict a,
         const std::uint8_t* __restrict b, std::uint8_t* __restrict out, int count, int cw, int ow,
         int shift) {
        const int round = 1 << (shift - 1);
        for (int x = 0; x < count; ++x) {
            const int v = (centre[x] * cw + (a[x] + b[x]) * ow + round) >> shift;
            out[x] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }

    void Vertical(const EngineFrame& s, int p, int y, std::uint8_t* out) const {
        const int rows = s.Rows(p);
        const std::uint8_t* up =
            s.Read(p) + static_cast<std::ptrdiff_t>(std::max(y - 1, 0)) * s.Pitch(p);
        const std::uint8_t* row = s.Read(p) + static_cast<std::ptrdiff_t>(y) * s.Pitch(p);
        const std::uint8_t* down =
            s.Read(p) + static_cast<std::ptrdiff_t>(std::min(y + 1, rows - 1)) * s.Pitch(p);
        const Weights& w = s.RowBytes(p) >= 16 ? coarseV_ : fineV_;
        Row3(row, up, down, out, s.RowBytes(p), w.centre, w.outer, w.shift);
    }

    // Neighbours are the same channel one pixel (packed RGB), one sample (planar, luma of
    // YUY2) or one pixel pair (chroma of YUY2) away; at the edges the sample itself.
    void Horizontal(const std::uint8_t* row, int bytes, std::uint8_t* out) const {
        if (vi_.Format == PixelFormat::YUY2) {
            const Weights& w = bytes / 2 > 8 ? coarse_ : fine_;
            for (int x = 0; x < bytes; ++x) {
                const int st = (x & 1) == 0 ? 2 : 4;
                Single(row, bytes, out, x, st, w);
            }
            return;
        }
        if (vi_.Format == PixelFormat::RGB32) {
            Range(row, bytes, out, 4, 0, bytes, bytes / 4 > 4 ? coarse_ : fine_);
        } else if (vi_.Format == PixelFormat::RGB24) {
            Range(row, bytes, out, 3, 0, bytes, fine_);
        } else {
            // Planar rows: whole 32-sample (or, for short rows, 16-sample) blocks the coarse
            // way, what is left over the fine way.
            const int block = bytes > 32 ? 32 : (bytes > 16 ? 16 : 0);
            const int coarse = block == 0 ? 0 : bytes / block * block;
            Range(row, bytes, out, 1, 0, coarse, coarse_);
            Range(row, bytes, out, 1, coarse, bytes, fine_);
        }
    }

    static void Single(const std::uint8_t* row, int bytes, std::uint8_t* out, int x, int step,
                       const Weights& w) {
        const int left = x - step >= 0 ? row[x - step] : row[x];
        const int right = x + step < bytes ? row[x + step] : row[x];
        const int v =
            (row[x] * w.centre + (left + right) * w.outer + (1 << (w.shift - 1))) >> w.shift;
        out[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }

    // Samples [from, to) of the row; the first and last pixel take themselves as their outer
    // neighbour.
    static void Range(const std::uint8_t* row, int bytes, std::uint8_t* out, int step, int from,
                      int to, const Weights& w) {
        int x = from;
        for (; x < std::min(to, step); ++x) {
            Single(row, bytes, out, x, step, w);
        }
        const int middle = std::min(to, bytes - step);
        if (middle > x) {
            Row3(row + x, row + x - step, row + x + step, out + x, middle - x, w.centre, w.outer,
                 w.shift);
            x = middle;
        }
        for (; x < to; ++x) {
            Single(row, bytes, out, x, step, w);
        }
    }

    bool doH_ = true;
    bool doV_ = true;
    Weights fine_{};
    Weights coarse_{};
    Weights fineV_{};
    Weights coarseV_{};
};

// A vertical amount (index 2) apart from the horizontal one where given, as AviSynth+ takes
// it; a pass of no effect is left out.
EngineValue Focus(const Arguments& args, bool blur) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    const double amountH = args.Float(1, 0.0);
    const double amountV = args.Defined(2) ? args.Float(2, 0.0) : amountH;
    for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
        const double amount = i == 1 ? amountH : amountV;
        // Written so that not-a-number fails the range too.
        if (blur && !(amount >= -1.0 && amount <= 1.5849625)) {
            args.Fail(i, "must be in the range -1.0 to 1.58, got " + std::to_string(amount));
        }
        if (!blur && !(amount >= -1.5849625 && amount <= 1.0)) {
            args.Fail(i, "must be in the range -1.58 to 1.0, got " + std::to_string(amount));
        }
    }
    auto none = [](double amount) { return std::fabs(amount) < 0.00002201361136; };
    if (none(amountH) && none(amountV)) { // log2(1 + 1/65536): no change
        return EngineValue::Of(c);
    }
    const double skip = std::nan("");
    const double h = none(amountH) ? skip : (blur ? -amountH : amountH);
    const double v = none(amountV) ? skip : (blur ? -amountV : amountV);
    return EngineValue::Of(std::make_shared<FocusClip>(c, args.Function(), h, v));
}

// SpatialSoften (YUY2): each pixel the average of the pixels around it, within the radius,
// whose luma and chroma are close enough to its own; the outer columns stay as they were.
class SpatialSoftenClip : public FilterClip {
public:
    SpatialSoftenClip(ClipPtr child, int radius, int luma, int chroma)
        : FilterClip(child, "SpatialSoften", child->Info(), Caching::Cached),
          diameter_(radius * 2 + 1), luma_(luma), chroma_(chroma) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        const int rowSize = src->RowBytes(0);
        const int h = vi_.Height;
        // Thresholds are unsigned, as AviSynth+ takes them: the sums wrap instead of
        // overflowing, so huge or negative thresholds behave as they do there.
        auto close = [](int a, int b, int t) {
            const auto u = static_cast<unsigned>(t);
            return static_cast<unsigned>(a - b) + u <= u * 2u;
        };
        context_.Workers.Run(h, [&](int y0, int y1) {
            std::vector<const std::uint8_t*> line(static_cast<std::size_t>(diameter_));
            for (int y = y0; y < y1; ++y) {
                for (int k = 0; k < diameter_; ++k) {
                    line[static_cast<std::size_t>(k)] =
                        src->Read(0) +
                        static_cast<std::ptrdiff_t>(std::clamp(y + k - diameter_ / 2, 0, h - 1)) *
                            src->Pitch(0);
                }
                const std::uint8_t* s =
                    src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
                std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
                const int edge = (diameter_ + 1) & -4;
                int x = 0;
                for (; x < std::min(edge, rowSize); ++x) {
                    d[x] = s[x];
                }
                for (; x < rowSize - edge; x += 2) {
                    int count = 0;
                    int sy = 0;
                    int su = 0;
                    int sv = 0;
                    const int xx = x | 3;
                    const int Y = s[x];
                    const int U = s[xx - 2];
                    const int V = s[xx];
                    for (int k = 0; k < diameter_; ++k) {
                        const std::uint8_t* l = line[static_cast<std::size_t>(k)];
                        for (int w = -diameter_ + 1; w < diameter_; w += 2) {
                            const int xw = (x + w) | 3;
                            if (close(l[x + w], Y, luma_) && close(l[xw - 2], U, chroma_) &&
                                close(l[xw], V, chroma_)) {
                                ++count;
                                sy += l[x + w];
                                su += l[xw - 2];
                                sv += l[xw];
                            }
                        }
                    }
                    d[x] = static_cast<std::uint8_t>((sy + (count >> 1)) / count);
                    if ((x & 3) == 0) {
                        d[x + 1] = static_cast<std::uint8_t>((su + (count >> 1)) / count);
                        d[x + 3] = static_cast<std::uint8_t>((sv + (count >> 1)) / count);
                    }
                }
                for (; x < rowSize; ++x) {
                    d[x] = s[x];
                }
            }
        });
        return dst;
    }

private:
    int diameter_;
    int luma_;
    int chroma_;
};

EngineValue SpatialSoften(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    if (c->Info().Format != PixelFormat::YUY2) {
        args.Fail("requires YUY2 input");
    }
    const int radius = args.Int(1, 2);
    if (radius < 0 || radius > 31) {
        args.Fail(1, "must be between 0 and 31, got " + std::to_string(radius));
    }
    return EngineValue::Of(std::make_shared<SpatialSoftenClip>(
        c, radius, std::max(0, args.Int(2, 4)), std::max(0, args.Int(3, 8))));
}

// TemporalSoften: each sample averaged with the same sample of the frames around it, each
// neighbour counting only where it is within the threshold (else the sample itself counts).
class TemporalSoftenClip : public FilterClip {
public:
    // sceneChange: the sum of absolute differences of a plane (scaled as AviSynth+ scales
    // it) from which a neighbour counts as another scene; 0 for none.
    TemporalSoftenClip(ClipPtr child, int radius, int luma, int chroma, std::int64_t sceneChange)
        : FilterClip(child, "TemporalSoften", child->Info(), Caching::Cached), radius_(radius),
          luma_(luma), chroma_(chroma), sceneChange_(sceneChange) {}

protected:
    FramePtr MakeFrame(int n) override {
        std::vector<FramePtr> frames;
        // In 64 bits: near the last frame of a clip 2^31 - 1 frames long, n + radius overflows.
        for (std::int64_t k = std::int64_t{n} - radius_; k <= std::int64_t{n} + radius_; ++k) {
            frames.push_back(child_->GetFrame(
                static_cast<int>(std::clamp<std::int64_t>(k, 0, vi_.FrameCount - 1))));
        }
        const EngineFrame& centre = *frames[static_cast<std::size_t>(radius_)];
        NewFrame dst = NewFrameLike(vi_);
        // AviSynth+'s order of planes (Y, V, U); a neighbour found to be another scene in one
        // plane is left out of the planes after it, and when a plane has no neighbour left
        // the rest of the frame stays as it was.
        const bool planar = centre.PlaneCount() == 3;
        std::vector<int> order;
        if (planar) {
            if (luma_ > 0) {
                order.push_back(0);
            }
            if (chroma_ > 0) {
                order.push_back(2);
                order.push_back(1);
            }
        } else {
            order.push_back(0);
        }
        std::vector<bool> done(static_cast<std::size_t>(centre.PlaneCount()), false);
        std::vector<bool> disabled(static_cast<std::size_t>(2 * radius_), false);
        for (const int p : order) {
            std::vector<const EngineFrame*> neighbours;
            auto frameOf = [&](int i) {
                return frames[static_cast<std::size_t>(i < radius_ ? i : i + 1)].get();
            };
            if (sceneChange_ > 0) {
                auto scan = [&](int from, int to, int step) {
                    bool skip = false;
                    for (int i = from; i != to; i += step) {
                        const std::size_t k = static_cast<std::size_t>(i);
                        if (!skip && !disabled[k]) {
                            if (PlaneSad(centre, *frameOf(i), p) < sceneChange_) {
                                neighbours.push_back(frameOf(i));
                            } else {
                                skip = true;
                            }
                            disabled[k] = skip;
                        } else {
                            disabled[k] = true;
                        }
                    }
                };
                scan(radius_ - 1, -1, -1);
                scan(radius_, 2 * radius_, 1);
            } else {
                for (int i = 0; i < 2 * radius_; ++i) {
                    neighbours.push_back(frameOf(i));
                }
            }
            if (neighbours.empty()) {
                break;
            }
            Soften(centre, neighbours, *dst, p, planar && p > 0 ? chroma_ : luma_);
            done[static_cast<std::size_t>(p)] = true;
        }
        for (int p = 0; p < centre.PlaneCount(); ++p) {
            if (!done[static_cast<std::size_t>(p)]) {
                for (int y = 0; y < centre.Rows(p); ++y) {
                    std::memcpy(dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p),
                                centre.Read(p) + static_cast<std::ptrdiff_t>(y) * centre.Pitch(p),
                                static_cast<std::size_t>(centre.RowBytes(p)));
                }
            }
        }
        return dst;
    }

private:
    static std::int64_t PlaneSad(const EngineFrame& a, const EngineFrame& b, int p) {
        std::int64_t sum = 0;
        for (int y = 0; y < a.Rows(p); ++y) {
            const std::uint8_t* x = a.Read(p) + static_cast<std::ptrdiff_t>(y) * a.Pitch(p);
            const std::uint8_t* z = b.Read(p) + static_cast<std::ptrdiff_t>(y) * b.Pitch(p);
            int row = 0;
            for (int i = 0; i < a.RowBytes(p); ++i) {
                row += std::abs(x[i] - z[i]);
            }
            sum += row;
        }
        return sum;
    }

    void Soften(const EngineFrame& centre, const std::vector<const EngineFrame*>& frames,
                EngineFrame& dst, int p, int planeThreshold) {
        const int div = 32768 / (static_cast<int>(frames.size()) + 1);
        context_.Workers.Run(centre.Rows(p), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* c =
                    centre.Read(p) + static_cast<std::ptrdiff_t>(y) * centre.Pitch(p);
                std::uint8_t* d = dst.Write(p) + static_cast<std::ptrdiff_t>(y) * dst.Pitch(p);
                for (int x = 0; x < centre.RowBytes(p); ++x) {
                    const int t = vi_.Format == PixelFormat::YUY2 ? ((x & 1) == 0 ? luma_ : chroma_)
                                                                  : planeThreshold;
                    if (t <= 0) {
                        d[x] = c[x];
                        continue;
                    }
                    int sum = c[x];
                    for (const EngineFrame* f : frames) {
                        const int v = f->Read(p)[static_cast<std::ptrdiff_t>(y) * f->Pitch(p) + x];
                        sum += std::abs(c[x] - v) <= t ? v : c[x];
                    }
                    d[x] = static_cast<std::uint8_t>((sum * div + 16384) >> 15);
                }
            }
        });
    }

    int radius_;
    int luma_;
    int chroma_;
    std::int64_t sceneChange_;
};

EngineValue TemporalSoften(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    const ClipInfo& vi = c->Info();
    if (!vi.HasVideo()) {
        args.Fail("the clip has no video");
    }
    if (vi.Format == PixelFormat::RGB24) {
        args.Fail("RGB24/48 Not supported, use ConvertToRGB32/48()");
    }
    if (vi.Format == PixelFormat::RGB32 && (vi.Width & 1) != 0) {
        args.Fail("RGB32/64 source must be multiple of 2 in width");
    }
    if (vi.Format == PixelFormat::YUY2 && (vi.Width & 3) != 0) {
        args.Fail("YUY2 source must be multiple of 4 in width");
    }
    std::int64_t scene = args.Int(4, 0);
    if (scene >= 255) {
        scene = 0;
    }
    if (scene > 0 && vi.Format == PixelFormat::RGB32) {
        args.Fail("Scenechange not available on RGB32/64");
    }
    const int radius = std::clamp(args.Int(1, 2), 0, 7);
    const int luma = std::min(std::max(args.Int(2, 4), 0), 255);
    const int chroma = std::min(std::max(args.Int(3, 8), 0), 255);
    if ((luma == 0 && chroma == 0) || radius == 0) {
        return EngineValue::Of(c);
    }
    if (scene > 0) {
        // AviSynth+'s scale: per sample of a width rounded down to 32, YUY2's two bytes each.
        const int factor = vi.Format == PixelFormat::YUY2 ? 2 : 1;
        scene *= std::int64_t{vi.Width / 32} * 32 * vi.Height * factor;
    }
    // Packed RGB is softened with the luma threshold on every channel.
    const bool rgb = vi.IsRgb();
    return EngineValue::Of(
        std::make_shared<TemporalSoftenClip>(c, radius, luma, rgb ? luma : chroma, scene));
}

// GeneralConvolution: a square matrix over each channel, edges repeated, scaled by the sum
// of the matrix (or 1 when it sums to 0) in 20-bit fixed point, plus the bias.
class ConvolutionClip : public FilterClip {
public:
    // Which channels it filters; the others are copied.
    struct Channels {
        bool luma = true;
        bool chroma = true;
        bool alpha = true;
    };

    ConvolutionClip(ClipPtr child, std::vector<int> matrix, int size, int countDiv, int bias,
                    Channels channels)
        : FilterClip(child, "GeneralConvolution", child->Info(), Caching::Cached),
          matrix_(std::move(matrix)), size_(size), countDiv_(countDiv), bias_(bias),
          channels_(channels) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        // Each channel as AviSynth+ filters it: packed RGB as planar RGB(A), YUY2 as YV16.
        struct Channel {
            int plane, offset, step, width;
            bool on;
        };
        std::vector<Channel> channels;
        const int w = vi_.Width;
        switch (vi_.Format) {
        case PixelFormat::RGB32:
            for (int c = 0; c < 4; ++c) {
                channels.push_back({0, c, 4, w, c < 3 || channels_.alpha});
            }
            break;
        case PixelFormat::RGB24:
            for (int c = 0; c < 3; ++c) {
                channels.push_back({0, c, 3, w, true});
            }
            break;
        case PixelFormat::YUY2:
            channels.push_back({0, 0, 2, w, channels_.luma});
            channels.push_back({0, 1, 4, w / 2, channels_.chroma});
            channels.push_back({0, 3, 4, w / 2, channels_.chroma});
            break;
        default:
            for (int p = 0; p < src->PlaneCount(); ++p) {
                channels.push_back(
                    {p, 0, 1, src->RowBytes(p), p == 0 ? channels_.luma : channels_.chroma});
            }
            break;
        }
        const int limit = (size_ - 1) / 2;
        for (const Channel& ch : channels) {
            const int p = ch.plane;
            const int rows = src->Rows(p);
            const int width = ch.width;
            context_.Workers.Run(rows, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* own =
                        src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p);
                    std::uint8_t* d =
                        dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                    for (int x = 0; x < width; ++x) {
                        const int at = x * ch.step + ch.offset;
                        if (!ch.on) {
                            d[at] = own[at];
                            continue;
                        }
                        long long sum = 0;
                        for (int yy = -limit; yy <= limit; ++yy) {
                            const std::uint8_t* l =
                                src->Read(p) +
                                static_cast<std::ptrdiff_t>(std::clamp(y + yy, 0, rows - 1)) *
                                    src->Pitch(p);
                            for (int xx = -limit; xx <= limit; ++xx) {
                                const int sx = std::clamp(x + xx, 0, width - 1);
                                sum += static_cast<long long>(l[sx * ch.step + ch.offset]) *
                                       matrix_[static_cast<std::size_t>((yy + limit) * size_ + xx +
                                                                        limit)];
                            }
                        }
                        const long long v = ((sum * countDiv_ + (1 << 19)) >> 20) + bias_;
                        d[at] = static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255));
                    }
                }
            });
        }
        return dst;
    }

private:
    std::vector<int> matrix_;
    int size_;
    int countDiv_;
    int bias_;
    Channels channels_;
};

// AviSynth+'s arguments: bias, matrix, divisor, auto, luma, chroma, alpha.
EngineValue GeneralConvolution(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    ConvolutionClip::Channels channels;
    channels.luma = args.Bool(5, true);
    channels.chroma = args.Bool(6, true);
    channels.alpha = args.Bool(7, true);
    if ((c->Info().Format == PixelFormat::YUY2 || c->Info().Format == PixelFormat::YV12) &&
        channels.luma && channels.chroma) {
        args.Fail("both luma and chroma cannot be set for subsampled video formats");
    }
    const double divisor = args.Float(3, 1.0);
    if (divisor == 0.0) {
        args.Fail("divisor cannot be zero");
    }
    if (!std::isfinite(divisor)) {
        args.Fail(3, "must be a finite number");
    }
    const double biasGiven = args.Float(1, 0.0);
    if (!std::isfinite(biasGiven) || std::fabs(biasGiven) > 1e9) {
        args.Fail(1, "must be a finite number within 1e9");
    }
    const std::string text = args.String(2, "0 0 0 0 1 0 0 0 0");
    std::vector<int> matrix;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        std::size_t used = 0;
        double v = 0;
        try {
            v = std::stod(text.substr(i), &used);
        } catch (const std::exception&) {
            args.Fail(2, "must hold numbers separated by spaces, got \"" + text + "\"");
        }
        if (std::fabs(v) > 1e6) {
            args.Fail(2, "holds a number too large for a matrix");
        }
        matrix.push_back(static_cast<int>(std::lround(v)));
        i += used;
    }
    int size = 0;
    for (int s : {3, 5, 7, 9}) {
        if (static_cast<int>(matrix.size()) == s * s) {
            size = s;
        }
    }
    if (size == 0) {
        args.Fail(2, "must hold 9, 25, 49 or 81 numbers (a 3x3 to 9x9 matrix), got " +
                         std::to_string(matrix.size()));
    }
    long long total = 0;
    for (int m : matrix) {
        total += m;
    }
    // With auto (the default) the sum of the matrix divides too, unless it is 0.
    const double scale =
        args.Bool(4, true) && total != 0 ? static_cast<double>(total) * divisor : divisor;
    const double countDiv = 0x100000 / scale;
    if (!(std::fabs(countDiv) < 2147483648.0) || static_cast<int>(countDiv) == 0) {
        args.Fail("normalizing factor is zero, check for too large elements or divisor value");
    }
    return EngineValue::Of(std::make_shared<ConvolutionClip>(
        c, std::move(matrix), size, static_cast<int>(countDiv),
        static_cast<int>(static_cast<float>(biasGiven)), channels));
}

} // namespace

void AddFilterFunctions(FunctionTable& t) {
    t.Add("Blur", "clip clip, float amount",
          [](const Arguments& a, CallSite&) { return Focus(a, true); });
    t.Add("Sharpen", "clip clip, float amount",
          [](const Arguments& a, CallSite&) { return Focus(a, false); });
    t.Add("Blur", "clip clip, float amount, float amount_v?, bool mmx?",
          [](const Arguments& a, CallSite&) { return Focus(a, true); });
    t.Add("Sharpen", "clip clip, float amount, float amount_v?, bool mmx?",
          [](const Arguments& a, CallSite&) { return Focus(a, false); });
    t.Add("SpatialSoften", "clip clip, int radius, int luma_threshold, int chroma_threshold",
          SpatialSoften);
    t.Add("TemporalSoften", "clip clip, int radius, int luma_threshold, int chroma_threshold",
          TemporalSoften);
    t.Add("TemporalSoften",
          "clip clip, int radius, int luma_threshold, int chroma_threshold, int scenechange?, "
          "int mode?",
          TemporalSoften);
    t.Add("GeneralConvolution", "clip clip, int bias?, string matrix?", GeneralConvolution);
    t.Add("GeneralConvolution",
          "clip clip, float bias?, string matrix?, float divisor?, bool auto?, bool luma?, "
          "bool chroma?, bool alpha?",
          GeneralConvolution);
}

} // namespace tov::engine
