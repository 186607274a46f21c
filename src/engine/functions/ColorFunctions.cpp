// Colour functions that work sample by sample: Greyscale, Invert, Tweak, Levels, RGBAdjust,
// ColorYUV, Limiter, SwapUV, ShowRed/Green/Blue/Alpha. Tables are built once per node, with
// AviSynth's formulas and rounding for 8-bit samples.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/pixels/ColorConvert.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tov::engine {

namespace {

// A double taken to an int as AviSynth's casts take it, held inside the int's range (a
// cast of anything outside is undefined); NaN gives 0.
int SaturatedInt(double v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(
        std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

using Lut = std::array<std::uint8_t, 256>;

// d[x] = lut[s[x]]; the table in a register-held pointer and nothing aliased, so the loop is
// not held up reloading what the stores might have changed.
void ApplyLut(const std::uint8_t* __restrict s, std::uint8_t* __restrict d, int count,
              const std::uint8_t* __restrict lut) {
    for (int x = 0; x < count; ++x) {
        d[x] = lut[s[x]];
    }
}

Lut Identity() {
    Lut l;
    for (int i = 0; i < 256; ++i) {
        l[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    return l;
}

Lut Constant(int v) {
    Lut l;
    l.fill(static_cast<std::uint8_t>(v));
    return l;
}

// Which table each byte of a packed pixel group, or each plane, uses.
enum Channel { kY, kU, kV, kB, kG, kR, kA };

// Applies one table per channel: packed formats byte by byte, planar formats plane by plane.
class LutClip : public FilterClip {
public:
    LutClip(ClipPtr child, std::string name, std::array<Lut, 7> luts)
        : LutClip(child, std::move(name), std::move(luts), child->Info()) {}
    LutClip(ClipPtr child, std::string name, std::array<Lut, 7> luts, const ClipInfo& info)
        : FilterClip(child, std::move(name), info, Caching::Cached), luts_(std::move(luts)) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        std::vector<const Lut*> group;
        switch (vi_.Format) {
        case PixelFormat::RGB32:
            group = {&luts_[kB], &luts_[kG], &luts_[kR], &luts_[kA]};
            break;
        case PixelFormat::RGB24:
            group = {&luts_[kB], &luts_[kG], &luts_[kR]};
            break;
        case PixelFormat::YUY2:
            group = {&luts_[kY], &luts_[kU], &luts_[kY], &luts_[kV]};
            break;
        default:
            break;
        }
        for (int p = 0; p < src->PlaneCount(); ++p) {
            const Lut& planeLut = p == 0 ? luts_[kY] : (p == 1 ? luts_[kU] : luts_[kV]);
            const int k = static_cast<int>(group.size());
            context_.Workers.Run(src->Rows(p), [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* s =
                        src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p);
                    std::uint8_t* d =
                        dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                    const int bytes = src->RowBytes(p);
                    if (k == 0) {
                        for (int x = 0; x < bytes; ++x) {
                            d[x] = planeLut[s[x]];
                        }
                    } else {
                        for (int x = 0; x < bytes; ++x) {
                            d[x] = (*group[static_cast<std::size_t>(x % k)])[s[x]];
                        }
                    }
                }
            });
        }
        return dst;
    }

private:
    std::array<Lut, 7> luts_;
};

std::array<Lut, 7> AllIdentity() {
    std::array<Lut, 7> l;
    l.fill(Identity());
    return l;
}

ClipPtr Video(const Arguments& args) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    return c;
}

// RGB greyscale with the BT.601 luma weights, full range in and out, 15-bit fixed point.
// RGB greyscale is the luma of a conversion to Y8 written back into R, G and B: the same
// coefficients, from the RGB's own range to the same range, as AviSynth+ 3.7.5 computes it.
class GreyRgbClip : public FilterClip {
public:
    explicit GreyRgbClip(ClipPtr child)
        : FilterClip(child, "Greyscale", child->Info(), Caching::Cached),
          matrix_(RgbToYuvMatrix::Make(Colours(child->Info()))) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        const int bpp = vi_.Format == PixelFormat::RGB32 ? 4 : 3;
        const RgbToYuvMatrix& m = matrix_;
        const int o = m.RgbOffset;
        const int round = 16384 + (m.OffsetY << 15);
        for (int y = 0; y < vi_.Height; ++y) {
            const std::uint8_t* s = src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
            std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
            for (int x = 0; x < vi_.Width; ++x) {
                const std::uint8_t* p = s + x * bpp;
                const int v =
                    (m.Yb * (p[0] + o) + m.Yg * (p[1] + o) + m.Yr * (p[2] + o) + round) >> 15;
                const auto g = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                d[x * bpp] = d[x * bpp + 1] = d[x * bpp + 2] = g;
                if (bpp == 4) {
                    d[x * 4 + 3] = p[3];
                }
            }
        }
        return dst;
    }

private:
    static ConversionColours Colours(const ClipInfo& info) {
        ConversionColours c;
        ColoursFor(info, PixelFormat::Y8, c);
        return c;
    }

    RgbToYuvMatrix matrix_;
};

EngineValue Greyscale(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    if (c->Info().Format == PixelFormat::Y8) {
        return EngineValue::Of(c);
    }
    if (c->Info().IsRgb()) {
        return EngineValue::Of(std::make_shared<GreyRgbClip>(c));
    }
    std::array<Lut, 7> l = AllIdentity();
    l[kU] = Constant(128);
    l[kV] = Constant(128);
    return EngineValue::Of(std::make_shared<LutClip>(c, "Greyscale", l));
}

EngineValue Invert(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    Lut inverse;
    for (int i = 0; i < 256; ++i) {
        inverse[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    // Every byte flipped, chroma too (255 - x, so 128 becomes 127), as AviSynth+ 3.7.5 does in
    // every 8-bit format.
    // channels: the letters of those to flip, in any case; the rest pass unchanged.
    const std::string channels = args.String(1, c->Info().IsRgb() ? "RGBA" : "YUVA");
    std::array<Lut, 7> l = AllIdentity();
    for (const char letter : channels) {
        switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'b':
            l[kB] = inverse;
            break;
        case 'g':
            l[kG] = inverse;
            break;
        case 'r':
            l[kR] = inverse;
            break;
        case 'a':
            l[kA] = inverse;
            break;
        case 'y':
            l[kY] = inverse;
            break;
        case 'u':
            l[kU] = inverse;
            break;
        case 'v':
            l[kV] = inverse;
            break;
        default:
            break;
        }
    }
    return EngineValue::Of(std::make_shared<LutClip>(c, "Invert", l));
}

// Levels with dither: a table per level and position in a 16x16 ordered-dither pattern,
// AviSynth+'s arithmetic (its sums in float where it has them).
struct DitherTables {
    std::vector<std::uint8_t> luma;   // [level << 8 | dither]
    std::vector<std::uint8_t> chroma; // empty without chroma
};

DitherTables DitherLevelsTables(int inMin, int inMax, int outMin, int outMax, double gamma,
                                bool coring, bool chroma) {
    const double divisor = (inMin == inMax ? 1.0 : static_cast<double>(inMax) - inMin) * 256;
    const double low = static_cast<double>(inMin) * 256;
    const double range = static_cast<double>(outMax) - outMin;
    const float bias = -(256.0f - 1) / 2;
    DitherTables t;
    t.luma.resize(65536);
    if (chroma) {
        t.chroma.resize(65536);
    }
    for (int i = 0; i < 65536; ++i) {
        const float level = bias + static_cast<float>(i);
        double p = coring ? ((level - 16 * 256) * (255.0 / 219) - low) / divisor
                          : static_cast<double>((level - static_cast<float>(low)) /
                                                static_cast<float>(divisor));
        p = std::pow(std::clamp(p, 0.0, 1.0), gamma);
        p = p * range + outMin;
        const int v = coring ? std::clamp(SaturatedInt(p * (219.0 / 255) + 16 + 0.5), 16, 235)
                             : std::clamp(SaturatedInt(p + 0.5), 0, 255);
        t.luma[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
        if (chroma) {
            const float scaled =
                (level - 128 * 256) * static_cast<float>(range) / static_cast<float>(divisor) +
                128 + 0.5f;
            const int q = SaturatedInt(scaled);
            t.chroma[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(coring ? std::clamp(q, 16, 240) : std::clamp(q, 0, 255));
        }
    }
    return t;
}

// The 16x16 pattern: a 4x4 ordered-dither matrix in the high four bits, the same matrix
// stepped once per 4x4 block in the low four.
int DitherAt(int x, int y) {
    static constexpr int kMatrix[16] = {0, 11, 6, 13, 12, 7, 9, 2, 3, 8, 5, 14, 15, 4, 10, 1};
    return kMatrix[(y & 3) * 4 + (x & 3)] << 4 | kMatrix[((y >> 2) & 3) * 4 + ((x >> 2) & 3)];
}

class DitherLevelsClip : public FilterClip {
public:
    DitherLevelsClip(ClipPtr child, DitherTables tables)
        : FilterClip(child, "Levels", child->Info(), Caching::Cached), t_(std::move(tables)) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        const std::uint8_t* luma = t_.luma.data();
        const std::uint8_t* chroma = t_.chroma.empty() ? luma : t_.chroma.data();
        for (int p = 0; p < src->PlaneCount(); ++p) {
            const int rows = src->Rows(p);
            context_.Workers.Run(rows, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* s =
                        src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p);
                    std::uint8_t* d =
                        dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                    switch (vi_.Format) {
                    case PixelFormat::RGB32:
                    case PixelFormat::RGB24: {
                        // The pattern runs from the bottom row, as AviSynth stores packed RGB.
                        const int k = vi_.Format == PixelFormat::RGB32 ? 4 : 3;
                        const int row = rows - 1 - y;
                        for (int x = 0; x < vi_.Width; ++x) {
                            const int dither = DitherAt(x, row);
                            for (int c = 0; c < k; ++c) {
                                d[x * k + c] = luma[s[x * k + c] << 8 | dither];
                            }
                        }
                        break;
                    }
                    case PixelFormat::YUY2:
                        for (int x = 0; x < vi_.Width; ++x) {
                            d[x * 2] = luma[s[x * 2] << 8 | DitherAt(x, y)];
                        }
                        for (int z = 0; z < vi_.Width / 2; ++z) {
                            const int dither = DitherAt(z, y);
                            d[z * 4 + 1] = chroma[s[z * 4 + 1] << 8 | dither];
                            d[z * 4 + 3] = chroma[s[z * 4 + 3] << 8 | dither];
                        }
                        break;
                    default: {
                        const std::uint8_t* table = p == 0 ? luma : chroma;
                        for (int x = 0; x < src->RowBytes(p); ++x) {
                            d[x] = table[s[x] << 8 | DitherAt(x, y)];
                        }
                        break;
                    }
                    }
                }
            });
        }
        return dst;
    }

private:
    DitherTables t_;
};

EngineValue Levels(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    const ClipInfo& vi = c->Info();
    const float inMinF = static_cast<float>(args.Float(1, 0));
    double gamma = args.Float(2, 1.0);
    const float inMaxF = static_cast<float>(args.Float(3, 255));
    const float outMinF = static_cast<float>(args.Float(4, 0));
    const float outMaxF = static_cast<float>(args.Float(5, 255));
    if (gamma <= 0.0) {
        args.Fail("gamma must be positive");
    }
    // Not-a-number passes every range check and the clamp below into an int cast.
    for (std::size_t i = 1; i <= 5; ++i) {
        if (args.Defined(i) && std::isnan(args.Float(i, 0))) {
            args.Fail(i, "must be a number");
        }
    }
    gamma = 1 / gamma;
    // As whole numbers the way AviSynth takes them, held inside an int: 2^31 - 1 is
    // 2147483648 as a float.
    auto whole = [](float v) { return static_cast<int>(std::clamp<double>(v, INT_MIN, INT_MAX)); };
    const int inMin = whole(inMinF);
    const int inMax = whole(inMaxF);
    const int outMin = whole(outMinF);
    const int outMax = whole(outMaxF);
    // In doubles: the differences of extreme whole numbers overflow an int.
    const double divisor = inMin == inMax ? 1.0 : static_cast<double>(inMax) - inMin;
    const double range = static_cast<double>(outMax) - outMin;
    const bool coring = !vi.IsRgb() && args.Bool(6, true);
    const bool chroma = vi.IsYuv() && vi.Format != PixelFormat::Y8;
    if (args.Bool(7, false)) {
        return EngineValue::Of(std::make_shared<DitherLevelsClip>(
            c, DitherLevelsTables(inMin, inMax, outMin, outMax, gamma, coring, chroma)));
    }
    Lut luma;
    Lut chromaLut = Identity();
    for (int i = 0; i < 256; ++i) {
        double p = coring ? ((i - 16) * (255.0 / 219) - inMin) / divisor
                          : (static_cast<double>(i) - inMin) / divisor;
        p = std::pow(std::clamp(p, 0.0, 1.0), gamma);
        p = p * range + outMin;
        int v = coring ? static_cast<int>(std::clamp(p * (219.0 / 255) + 16 + 0.5, 16.0, 235.0))
                       : static_cast<int>(std::clamp(p + 0.5, 0.0, 255.0));
        luma[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
        if (chroma) {
            const double scaled = static_cast<double>(i - 128) * range / divisor + 128 + 0.5;
            int q = static_cast<int>(std::clamp(scaled, -1.0e9, 1.0e9));
            q = coring ? std::clamp(q, 16, 240) : std::clamp(q, 0, 255);
            chromaLut[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(q);
        }
    }
    std::array<Lut, 7> l = AllIdentity();
    l[kY] = luma;
    // RGB32's alpha goes through the table too, as in AviSynth.
    l[kB] = l[kG] = l[kR] = l[kA] = luma;
    l[kU] = l[kV] = chromaLut;
    return EngineValue::Of(std::make_shared<LutClip>(c, "Levels", l));
}

EngineValue RGBAdjust(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    if (!c->Info().IsRgb()) {
        args.Fail("clip must be RGB24 or RGB32, got " +
                  std::string(PixelFormatName(c->Info().Format)));
    }
    auto table = [](double scale) {
        Lut l;
        for (int i = 0; i < 256; ++i) {
            double v = std::pow(std::clamp((0.0 + i * scale) / 255.0, 0.0, 1.0), 1.0) * 255.0 + 0.5;
            l[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
        }
        return l;
    };
    // An infinite or not-a-number scale has no table (0 times infinity is not a number).
    auto scale = [&args](std::size_t i) {
        const double s = args.Float(i, 1.0);
        if (!std::isfinite(s)) {
            args.Fail(i, "must be a finite number, got " + std::to_string(s));
        }
        return s;
    };
    std::array<Lut, 7> l = AllIdentity();
    l[kR] = table(scale(1));
    l[kG] = table(scale(2));
    l[kB] = table(scale(3));
    l[kA] = table(scale(4));
    return EngineValue::Of(std::make_shared<LutClip>(c, "RGBAdjust", l));
}

EngineValue ColorYUV(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    if (c->Info().IsRgb()) {
        args.Fail("YUV data only (no RGB), got " + std::string(PixelFormatName(c->Info().Format)));
    }
    const double gain = args.Float(1, 0.0) / 256 + 1.0;
    const double offset = args.Float(2, 0.0) / 256;
    const double gamma = args.Float(3, 0.0) / 256 + 1.0;
    const double contrast = args.Float(4, 0.0) / 256 + 1.0;
    Lut luma;
    for (int i = 0; i < 256; ++i) {
        double value = i / 256.0;
        value *= gain;
        value = (value - 0.5) * contrast + 0.5;
        value += offset;
        if (gamma != 0 && value > 0) {
            value = std::pow(value, 1.0 / gamma);
        }
        value = value * 256.0 + 0.5;
        luma[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::clamp(SaturatedInt(value), 0, 255));
    }
    std::array<Lut, 7> l = AllIdentity();
    l[kY] = luma;
    // AviSynth+ 3.7.5 marks ColorYUV's result limited range whatever its input was marked,
    // and a later conversion to RGB reads that mark.
    ClipInfo vi = c->Info();
    vi.Range = ColourRange::Limited;
    return EngineValue::Of(std::make_shared<LutClip>(c, "ColorYUV", l, vi));
}

EngineValue Limiter(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    if (c->Info().IsRgb()) {
        args.Fail("Source must be YUV or YUVA");
    }
    auto range = [](int lo, int hi) {
        Lut l;
        for (int i = 0; i < 256; ++i) {
            l[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(std::clamp(i, lo, std::max(lo, hi)));
        }
        return l;
    };
    std::array<Lut, 7> l = AllIdentity();
    l[kY] = range(args.Int(1, 16), args.Int(2, 235));
    l[kU] = l[kV] = range(args.Int(3, 16), args.Int(4, 240));
    return EngineValue::Of(std::make_shared<LutClip>(c, "Limiter", l));
}

// Tweak: luma through brightness and contrast, chroma rotated by the hue and scaled by the
// saturation, both with AviSynth's coring to 16-235 / 16-240.
class TweakClip : public FilterClip {
public:
    TweakClip(ClipPtr child, double hue, double sat, double bright, double cont)
        : FilterClip(child, "Tweak", child->Info(), Caching::Cached) {
        for (int i = 0; i < 256; ++i) {
            int y = SaturatedInt((i - 16) * cont + bright + 16 + 0.5);
            luma_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(y, 16, 235));
        }
        FindLinearLuma(cont, bright);
        const int satFixed = SaturatedInt(sat * 512);
        const double angle = hue * std::numbers::pi / 180.0;
        const double sine = std::sin(angle);
        const double cosine = std::cos(angle);
        uv_.resize(256 * 256);
        for (int u = 0; u < 256; ++u) {
            const double du0 = u - 128;
            for (int v = 0; v < 256; ++v) {
                const double dv0 = v - 128;
                int du = SaturatedInt((du0 * cosine + dv0 * sine) * satFixed) >> 9;
                int dv = SaturatedInt((dv0 * cosine - du0 * sine) * satFixed) >> 9;
                du = std::clamp(du + 128, 16, 240);
                dv = std::clamp(dv + 128, 16, 240);
                uv_[static_cast<std::size_t>((u << 8) | v)] =
                    static_cast<std::uint16_t>(du | (dv << 8));
            }
        }
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        if (vi_.Format == PixelFormat::YUY2) {
            context_.Workers.Run(vi_.Height, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* s =
                        src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
                    std::uint8_t* d =
                        dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
                    const int bytes = src->RowBytes(0);
                    const std::uint8_t* luma = luma_.data();
                    const std::uint16_t* table = uv_.data();
                    for (int x = 0; x + 3 < bytes; x += 4) {
                        std::uint16_t uv = table[(s[x + 1] << 8) | s[x + 3]];
                        d[x] = luma[s[x]];
                        d[x + 1] = static_cast<std::uint8_t>(uv & 0xFF);
                        d[x + 2] = luma[s[x + 2]];
                        d[x + 3] = static_cast<std::uint8_t>(uv >> 8);
                    }
                }
            });
            return dst;
        }
        // Luma and chroma in one hand-over; plane 2 is done together with plane 1.
        std::vector<int> rows{src->Rows(0)};
        if (src->PlaneCount() == 3) {
            rows.push_back(src->Rows(1));
        }
        context_.Workers.RunPlanes(rows, [&](int p, int y0, int y1) {
            if (p == 0) {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* s =
                        src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
                    std::uint8_t* d =
                        dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
                    if (linear_) {
                        LinearLuma(s, d, src->RowBytes(0), a_, b_);
                    } else {
                        ApplyLut(s, d, src->RowBytes(0), luma_.data());
                    }
                }
            } else {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* su =
                        src->Read(1) + static_cast<std::ptrdiff_t>(y) * src->Pitch(1);
                    const std::uint8_t* sv =
                        src->Read(2) + static_cast<std::ptrdiff_t>(y) * src->Pitch(2);
                    std::uint8_t* du =
                        dst->Write(1) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(1);
                    std::uint8_t* dv =
                        dst->Write(2) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(2);
                    const int bytes = src->RowBytes(1);
                    const std::uint16_t* table = uv_.data();
                    for (int x = 0; x < bytes; ++x) {
                        std::uint16_t uv = table[(su[x] << 8) | sv[x]];
                        du[x] = static_cast<std::uint8_t>(uv & 0xFF);
                        dv[x] = static_cast<std::uint8_t>(uv >> 8);
                    }
                }
            }
        });
        return dst;
    }

private:
    // The luma table is a straight line clamped to 16..235; in 16-bit fixed point it can be
    // computed sixteen samples at a time instead of looked up one by one. Taken only when it
    // gives every entry of the table exactly.
    void FindLinearLuma(double cont, double bright) {
        const double a1 = cont * 65536;
        const double b1 = (bright + 16.5 - 16 * cont) * 65536;
        if (!(std::fabs(a1) <= (1 << 20)) || !(std::fabs(b1) <= (1 << 26))) {
            return;
        }
        const int a0 = static_cast<int>(std::lround(a1));
        const int b0 = static_cast<int>(std::lround(b1));
        for (int da : {0, -1, 1}) {
            for (int db = -256; db <= 256; ++db) {
                const int a = a0 + da;
                const int b = b0 + db;
                bool same = true;
                for (int i = 0; i < 256 && same; ++i) {
                    const int v = std::clamp((a * i + b) >> 16, 16, 235);
                    same = v == luma_[static_cast<std::size_t>(i)];
                }
                if (same) {
                    linear_ = true;
                    a_ = a;
                    b_ = b;
                    return;
                }
            }
        }
    }

    [[gnu::target_clones("avx2", "default")]] static void
    LinearLuma(const std::uint8_t* __restrict s, std::uint8_t* __restrict d, int count, int a,
               int b) {
        for (int x = 0; x < count; ++x) {
            const int v = (a * s[x] + b) >> 16;
            d[x] = static_cast<std::uint8_t>(v < 16 ? 16 : (v > 235 ? 235 : v));
        }
    }

    Lut luma_;
    bool linear_ = false;
    int a_ = 0;
    int b_ = 0;
    std::vector<std::uint16_t> uv_;
};

EngineValue Tweak(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    if (c->Info().IsRgb()) {
        args.Fail("YUV data only (no RGB), got " + std::string(PixelFormatName(c->Info().Format)));
    }
    const double hue = args.Float(1, 0.0);
    const double sat = args.Float(2, 1.0);
    if (c->Info().Format == PixelFormat::Y8 && (hue != 0.0 || sat != 1.0)) {
        args.Fail("bright and cont are the only options available for greyscale");
    }
    return EngineValue::Of(
        std::make_shared<TweakClip>(c, hue, sat, args.Float(3, 0.0), args.Float(4, 1.0)));
}

EngineValue SwapUV(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    if (c->Info().IsRgb() || c->Info().Format == PixelFormat::Y8) {
        args.Fail("YUV data with chroma only, got " +
                  std::string(PixelFormatName(c->Info().Format)));
    }
    class SwapClip : public FilterClip {
    public:
        explicit SwapClip(ClipPtr child)
            : FilterClip(child, "SwapUV", child->Info(), Caching::Cached) {}

    protected:
        FramePtr MakeFrame(int n) override {
            FramePtr src = child_->GetFrame(n);
            NewFrame dst = NewFrameLike(vi_);
            for (int p = 0; p < src->PlaneCount(); ++p) {
                const int from = src->PlaneCount() == 3 && p > 0 ? 3 - p : p;
                for (int y = 0; y < src->Rows(p); ++y) {
                    const std::uint8_t* s =
                        src->Read(from) + static_cast<std::ptrdiff_t>(y) * src->Pitch(from);
                    std::uint8_t* d =
                        dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                    std::memcpy(d, s, static_cast<std::size_t>(src->RowBytes(p)));
                    if (vi_.Format == PixelFormat::YUY2) {
                        for (int x = 0; x + 3 < src->RowBytes(p); x += 4) {
                            std::swap(d[x + 1], d[x + 3]);
                        }
                    }
                }
            }
            return dst;
        }
    };
    return EngineValue::Of(std::make_shared<SwapClip>(c));
}

// ShowRed, ShowGreen, ShowBlue, ShowAlpha: one channel of an RGB clip as a grey RGB32 picture.
class ShowChannelClip : public FilterClip {
public:
    ShowChannelClip(ClipPtr child, std::string name, const ClipInfo& info, int channel)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached), channel_(channel) {}

protected:
    // The channel as grey: in each of R, G and B of an RGB result (alpha from the source, or
    // 255), or as luma of a YUV one with neutral chroma.
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        const int bpp = src->Format() == PixelFormat::RGB32 ? 4 : 3;
        const PixelFormat to = vi_.Format;
        for (int y = 0; y < vi_.Height; ++y) {
            const std::uint8_t* s = src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
            std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
            for (int x = 0; x < vi_.Width; ++x) {
                const std::uint8_t v = s[x * bpp + channel_];
                switch (to) {
                case PixelFormat::RGB32:
                    d[x * 4] = d[x * 4 + 1] = d[x * 4 + 2] = v;
                    d[x * 4 + 3] = bpp == 4 ? s[x * 4 + 3] : 255;
                    break;
                case PixelFormat::RGB24:
                    d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = v;
                    break;
                case PixelFormat::YUY2:
                    d[x * 2] = v;
                    d[x * 2 + 1] = 128;
                    break;
                default:
                    d[x] = v;
                    break;
                }
            }
        }
        for (int p = 1; p < dst->PlaneCount(); ++p) {
            for (int y = 0; y < dst->Rows(p); ++y) {
                std::memset(dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p), 128,
                            static_cast<std::size_t>(dst->RowBytes(p)));
            }
        }
        return dst;
    }

private:
    int channel_;
};

EngineValue ShowChannel(const Arguments& args, int channel) {
    ClipPtr c = Video(args);
    if (channel == 3 && c->Info().Format != PixelFormat::RGB32) {
        args.Fail("RGB32, RGB64, Planar RGBA or YUVA data only");
    }
    if (!c->Info().IsRgb()) {
        args.Fail("plane is valid only with RGB or planar RGB(A) source");
    }
    ClipInfo vi = c->Info();
    // pixel_type: "rgb" (RGB32 here) and "yuv" (4:4:4) or a format the engine has, named as
    // AviSynth+ names it ("Y", "YUV420" ... take the bit depth of the source).
    std::string name = args.String(1, "rgb");
    std::string lower;
    for (const char ch : name) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    PixelFormat to = PixelFormat::Other;
    if (lower == "rgb") {
        to = PixelFormat::RGB32;
    } else if (lower == "yuv" || lower == "yuv444" || lower == "yuv444p8") {
        to = PixelFormat::YV24;
    } else if (lower == "y") {
        to = PixelFormat::Y8;
    } else if (lower == "yuv420" || lower == "yuv420p8") {
        to = PixelFormat::YV12;
    } else {
        to = PixelFormatFromName(name);
    }
    if (to == PixelFormat::Other) {
        args.Fail(1, "is not a format the built-in engine has: \"" + name + "\"");
    }
    if ((to == PixelFormat::YUY2 || to == PixelFormat::YV12) && (vi.Width & 1) != 0) {
        args.Fail("width must be mod 2 for " + std::string(PixelFormatName(to)));
    }
    if (to == PixelFormat::YV12 && (vi.Height & 1) != 0) {
        args.Fail("height must be mod 2 for 4:2:0 target");
    }
    vi.Format = to;
    if (!vi.IsRgb()) {
        vi.Matrix = ColourMatrix::Unspecified;
        vi.Chroma = ChromaSite::Unset;
    }
    return EngineValue::Of(std::make_shared<ShowChannelClip>(c, args.Function(), vi, channel));
}

} // namespace

void AddColorFunctions(FunctionTable& t) {
    t.Add("Greyscale", "clip clip", Greyscale);
    t.Add("Grayscale", "clip clip", Greyscale);
    t.Add("Invert", "clip clip", Invert);
    t.Add("Invert", "clip clip, string channels?", Invert);
    t.Add("Tweak", "clip clip, float hue?, float sat?, float bright?, float cont?", Tweak);
    t.Add("Levels",
          "clip clip, int input_low, float gamma, int input_high, int output_low, int output_high",
          Levels);
    t.Add("Levels",
          "clip clip, float input_low, float gamma, float input_high, float output_low, "
          "float output_high, bool coring?, bool dither?",
          Levels);
    t.Add("RGBAdjust", "clip clip, float r?, float g?, float b?, float a?", RGBAdjust);
    t.Add("ColorYUV", "clip clip, float gain_y?, float off_y?, float gamma_y?, float cont_y?",
          ColorYUV);
    t.Add("Limiter", "clip clip, int min_luma?, int max_luma?, int min_chroma?, int max_chroma?",
          Limiter);
    t.Add("SwapUV", "clip clip", SwapUV);
    t.Add("ShowRed", "clip clip", [](const Arguments& a, CallSite&) { return ShowChannel(a, 2); });
    t.Add("ShowGreen", "clip clip",
          [](const Arguments& a, CallSite&) { return ShowChannel(a, 1); });
    t.Add("ShowBlue", "clip clip", [](const Arguments& a, CallSite&) { return ShowChannel(a, 0); });
    t.Add("ShowAlpha", "clip clip",
          [](const Arguments& a, CallSite&) { return ShowChannel(a, 3); });
    t.Add("ShowRed", "clip clip, string pixel_type?",
          [](const Arguments& a, CallSite&) { return ShowChannel(a, 2); });
    t.Add("ShowGreen", "clip clip, string pixel_type?",
          [](const Arguments& a, CallSite&) { return ShowChannel(a, 1); });
    t.Add("ShowBlue", "clip clip, string pixel_type?",
          [](const Arguments& a, CallSite&) { return ShowChannel(a, 0); });
    t.Add("ShowAlpha", "clip clip, string pixel_type?",
          [](const Arguments& a, CallSite&) { return ShowChannel(a, 3); });
}

} // namespace tov::engine
