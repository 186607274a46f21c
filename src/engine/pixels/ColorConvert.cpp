/*
 * Converts frames between packed RGB (RGB24, RGB32), YUY2 and the planar YV12, YV24 and Y8 formats
 * with AviSynth+'s integer arithmetic and rounding. ColoursFor and WeightsOf turn a clip's range
 * and matrix into ConversionColours, and the Make functions build fixed-point tables from those.
 * The ColorConverter constructor picks the route Convert will take for one pair of formats and one
 * size, and builds the chroma resampling passes that route needs. Convert either runs one direct
 * row kernel or goes through luma plus separately resampled chroma planes, with 4:4:4 in between
 * for RGB. Rows are split over RowWorkers, and temporary planes come from the FramePool and are
 * held only for one Convert call.
 */
#include "engine/pixels/ColorConvert.h"

#include "base/Errors.h"
#include "engine/EngineFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tov::engine {

namespace {

// AviSynth+ rounds its coefficients as (int)(v + 0.5): negative ones round half towards zero.
int RoundCoefficient(double v) {
    // 3.5 gives 4 and -3.5 gives -3: the cast truncates towards zero after the half is added.
    return static_cast<int>(v + 0.5);
}

// Only the two packed RGB formats count; every YUV format, Y8 included, is false.
bool IsRgb(PixelFormat f) {
    return f == PixelFormat::RGB32 || f == PixelFormat::RGB24;
}

// Saturates a fixed-point result to a byte: -3 becomes 0 and 300 becomes 255.
std::uint8_t Clamp8(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Widens y before multiplying, so the byte offset of a row is computed in ptrdiff_t rather than in
// int.
template <typename T> T* Row(T* base, int pitch, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * pitch;
}

// The per-row kernels, with the bytes per pixel fixed so that the loops vectorise.
template <int SB, int DB> void CopyRgbRow(const std::uint8_t* s, std::uint8_t* d, int w) {
    // Copies the three colour bytes of each pixel; with SB 4 and DB 3 the source's fourth byte is
    // dropped.
    for (int x = 0; x < w; ++x) {
        d[x * DB] = s[x * SB];
        d[x * DB + 1] = s[x * SB + 1];
        d[x * DB + 2] = s[x * SB + 2];
        if constexpr (DB == 4) {
            // A new RGB32 frame gets alpha 255, as AviSynth gives it.
            d[x * DB + 3] = 255;
        }
    }
}

// Converts one row of packed pixels (bytes B, G, R) to 4:4:4 YUV with coefficients scaled by 2^15.
// Luma gets its own loop, and a null du asks for luma only, as for a Y8 target, in which case dv
// is never touched.
template <int SB>
void RgbRowToYuv(const std::uint8_t* s, std::uint8_t* dy, std::uint8_t* du, std::uint8_t* dv, int w,
                 const RgbToYuvMatrix& m) {
    // 16384 is half of 2^15 for rounding, and the offset shifted up by 15 lands as 16 or 0 after
    // the shift: full-range white with Yr + Yg + Yb = 32768 gives (255·32768 + 16384) >> 15 = 255.
    const int yRound = 16384 + (m.OffsetY << 15);
    constexpr int cRound = 16384 + (128 << 15);
    // -16 for studio RGB, so its black at 16 enters the matrix as 0.
    const int o = m.RgbOffset;
    for (int x = 0; x < w; ++x) {
        const int b = s[x * SB] + o;
        const int g = s[x * SB + 1] + o;
        const int r = s[x * SB + 2] + o;
        dy[x] = Clamp8((m.Yg * g + m.Yb * b + m.Yr * r + yRound) >> 15);
    }
    if (du == nullptr) {
        return;
    }
    for (int x = 0; x < w; ++x) {
        const int b = s[x * SB] + o;
        const int g = s[x * SB + 1] + o;
        const int r = s[x * SB + 2] + o;
        du[x] = Clamp8((m.Ug * g + m.Ub * b + m.Ur * r + cRound) >> 15);
        dv[x] = Clamp8((m.Vg * g + m.Vb * b + m.Vr * r + cRound) >> 15);
    }
}

// Converts one 4:4:4 row back to packed B, G, R with coefficients scaled by 2^13; sy, su and sv
// are all at full width.
template <int DB>
void YuvRowToRgb(const std::uint8_t* sy, const std::uint8_t* su, const std::uint8_t* sv,
                 std::uint8_t* d, int w, const YuvToRgbMatrix& m) {
    // 4096 is half of 2^13; OffsetRgb shifted up by 13 comes out as 16 for studio RGB and 0 for
    // full range.
    const int round = 4096 + (m.OffsetRgb << 13);
    for (int x = 0; x < w; ++x) {
        // Luma loses its 16 (studio) or 0 (full) offset and chroma its 128 before the matrix.
        const int Y = sy[x] - m.OffsetY;
        const int U = su[x] - 128;
        const int V = sv[x] - 128;
        d[x * DB] = Clamp8((m.Yb * Y + m.Ub * U + m.Vb * V + round) >> 13);
        d[x * DB + 1] = Clamp8((m.Yg * Y + m.Ug * U + m.Vg * V + round) >> 13);
        d[x * DB + 2] = Clamp8((m.Yr * Y + m.Ur * U + m.Vr * V + round) >> 13);
        if constexpr (DB == 4) {
            d[x * DB + 3] = 255;
        }
    }
}

// AviSynth+'s own conversions between YV12 and YUY2 and from RGB to YUY2, which do not go
// through 4:4:4 and its resampler.

// YV12 to YUY2, one output row: the first two and last two rows take their chroma row as it
// is; the others weigh their own chroma row 3:1 with the nearer neighbour, in two rounded
// halvings.
void Yv12RowToYuy2(const EngineFrame& src, std::uint8_t* d, int y, int w, int h) {
    const std::uint8_t* sy = Row(src.Read(0), src.Pitch(0), y);
    // Output rows 2k and 2k + 1 share chroma row k.
    const int cy = y / 2;
    const std::uint8_t* u = Row(src.Read(1), src.Pitch(1), cy);
    const std::uint8_t* v = Row(src.Read(2), src.Pitch(2), cy);
    // The first and last two rows have a chroma neighbour on one side only, so they take their own
    // row unblended; for them c is the same row that cy already names.
    const bool edge = y < 2 || y >= h - 2;
    if (edge) {
        const int c = y < 2 ? 0 : h / 2 - 1;
        u = Row(src.Read(1), src.Pitch(1), c);
        v = Row(src.Read(2), src.Pitch(2), c);
    }
    // An even row blends with the chroma row above its own, an odd row with the one below; the
    // edge test keeps both of them inside the plane.
    const int other = y % 2 == 0 ? cy - 1 : cy + 1;
    const std::uint8_t* u2 = edge ? u : Row(src.Read(1), src.Pitch(1), other);
    const std::uint8_t* v2 = edge ? v : Row(src.Read(2), src.Pitch(2), other);
    // YV12 chroma has one sample per pair of luma samples, so pair x reads u[x] and v[x].
    for (int x = 0; x < w / 2; ++x) {
        d[x * 4] = sy[x * 2];
        d[x * 4 + 2] = sy[x * 2 + 1];
        if (edge) {
            d[x * 4 + 1] = u[x];
            d[x * 4 + 3] = v[x];
        } else {
            // About (3u + u2) / 4: u = 100 and u2 = 60 give (161 / 2 = 80, then (80 + 100) / 2) =
            // 90, the second halving truncating.
            d[x * 4 + 1] = static_cast<std::uint8_t>((((u2[x] + u[x] + 1) / 2) + u[x]) / 2);
            d[x * 4 + 3] = static_cast<std::uint8_t>((((v2[x] + v[x] + 1) / 2) + v[x]) / 2);
        }
    }
}

// YV12 to YUY2 per field, one output row: as Yv12RowToYuy2 within the row's field, whose
// chroma rows are every other one of the frame's.
void Yv12FieldRowToYuy2(const EngineFrame& src, std::uint8_t* d, int y, int w, int h) {
    const std::uint8_t* sy = Row(src.Read(0), src.Pitch(0), y);
    // Rows 4k and 4k + 2 belong to the top field and take chroma row 2k; rows 4k + 1 and 4k + 3
    // belong to the bottom field and take 2k + 1. For y = 6: block 1, inBlock 2, cy = 2.
    const int block = y / 4;
    const int inBlock = y % 4;
    const int cy = block * 2 + (inBlock % 2);
    // Within a field the first and last two field rows are the edges, which is four frame rows at
    // each end.
    const bool edge = y < 4 || y >= h - 4;
    // The neighbour is the same field's chroma row, two frame chroma rows away: above for the
    // first two rows of a block, below for the last two, so y = 6 blends row 2 with row 4.
    const int other = inBlock < 2 ? cy - 2 : cy + 2;
    const std::uint8_t* u = Row(src.Read(1), src.Pitch(1), cy);
    const std::uint8_t* v = Row(src.Read(2), src.Pitch(2), cy);
    const std::uint8_t* u2 = edge ? u : Row(src.Read(1), src.Pitch(1), other);
    const std::uint8_t* v2 = edge ? v : Row(src.Read(2), src.Pitch(2), other);
    for (int x = 0; x < w / 2; ++x) {
        d[x * 4] = sy[x * 2];
        d[x * 4 + 2] = sy[x * 2 + 1];
        if (edge) {
            d[x * 4 + 1] = u[x];
            d[x * 4 + 3] = v[x];
        } else {
            d[x * 4 + 1] = static_cast<std::uint8_t>((((u2[x] + u[x] + 1) / 2) + u[x]) / 2);
            d[x * 4 + 3] = static_cast<std::uint8_t>((((v2[x] + v[x] + 1) / 2) + v[x]) / 2);
        }
    }
}

// YUY2 to YV12, one chroma row: the rounded mean of the two rows it covers; per field, the
// two rows of its field around it, weighted 3:1 towards the nearer one in two rounded halvings.
void Yuy2RowsToYv12(const EngineFrame& src, EngineFrame& dst, int cy, int w, bool interlaced) {
    // Each call owns chroma row cy and both luma rows it covers, 2cy and 2cy + 1, so calls for
    // different cy write disjoint rows.
    const std::uint8_t* s0 = Row(src.Read(0), src.Pitch(0), cy * 2);
    const std::uint8_t* s1 = Row(src.Read(0), src.Pitch(0), cy * 2 + 1);
    std::uint8_t* y0 = Row(dst.Write(0), dst.Pitch(0), cy * 2);
    std::uint8_t* y1 = Row(dst.Write(0), dst.Pitch(0), cy * 2 + 1);
    std::uint8_t* u = Row(dst.Write(1), dst.Pitch(1), cy);
    std::uint8_t* v = Row(dst.Write(2), dst.Pitch(2), cy);
    for (int x = 0; x < w / 2; ++x) {
        y0[x * 2] = s0[x * 4];
        y0[x * 2 + 1] = s0[x * 4 + 2];
        y1[x * 2] = s1[x * 4];
        y1[x * 2 + 1] = s1[x * 4 + 2];
    }
    if (!interlaced) {
        for (int x = 0; x < w / 2; ++x) {
            // Rounded mean of the two rows: 100 and 61 give 81.
            u[x] = static_cast<std::uint8_t>((s0[x * 4 + 1] + s1[x * 4 + 1] + 1) / 2);
            v[x] = static_cast<std::uint8_t>((s0[x * 4 + 3] + s1[x * 4 + 3] + 1) / 2);
        }
        return;
    }
    // Rows 4k and 4k + 2 make chroma row 2k (nearer 4k); rows 4k + 1 and 4k + 3 make row
    // 2k + 1 (nearer 4k + 3).
    const int top = (cy / 2) * 4 + (cy % 2);
    const std::uint8_t* a = Row(src.Read(0), src.Pitch(0), top);
    const std::uint8_t* b = Row(src.Read(0), src.Pitch(0), top + 2);
    const std::uint8_t* near = cy % 2 == 0 ? a : b;
    for (int x = 0; x < w / 2; ++x) {
        // The same two rounded halvings as the YV12-to-YUY2 kernels: a = 100, b = 60 and near = a
        // give (80 + 100) / 2 = 90.
        u[x] = static_cast<std::uint8_t>(((a[x * 4 + 1] + b[x * 4 + 1] + 1) / 2 + near[x * 4 + 1]) /
                                         2);
        v[x] = static_cast<std::uint8_t>(((a[x * 4 + 3] + b[x * 4 + 3] + 1) / 2 + near[x * 4 + 3]) /
                                         2);
    }
}

// RGB to YUY2, one row: luma per pixel; chroma of each pair from a 1-2-1 kernel centred on its
// left pixel (the row's first pixel repeated before it), with the factors ku and kv scaled
// from B - Y and R - Y. Full-range RGB takes AviSynth+'s SIMD arithmetic, studio RGB its C
// arithmetic (one form for studio-range YUV, another for full range), as AviSynth+ chooses.
template <int SB>
void RgbRowToYuy2(const std::uint8_t* s, std::uint8_t* d, int w, const RgbToYuvMatrix& m) {
    const int o = m.RgbOffset;
    const bool fullYuv = m.OffsetY == 0;
    // Luma keeps its offset and is not clamped here, so that ySum can take 4·OffsetY back off
    // exactly; only the stored bytes are clamped.
    const int lumaRound = (m.OffsetY << 15) + 0x4000;
    auto luma = [&](const std::uint8_t* p) {
        return (m.Yb * (p[0] + o) + m.Yg * (p[1] + o) + m.Yr * (p[2] + o) + lumaRound) >> 15;
    };
    // prev starts at the row's first pixel, so the first pair's kernel is p0 + 2·p0 + p1. After
    // each pair, prev and y0 move to that pair's right pixel, which is the left neighbour of the
    // next pair's left pixel.
    const std::uint8_t* prev = s;
    int y0 = luma(prev);
    for (int x = 0; x < w; x += 2) {
        const std::uint8_t* cur = s + x * SB;
        const std::uint8_t* next = cur + SB;
        const int y1 = luma(cur);
        const int y2 = luma(next);
        d[x * 2] = Clamp8(y1);
        d[x * 2 + 2] = Clamp8(y2);
        // The 1-2-1 sums carry a factor of 4, so the RGB offset and the luma offset are applied
        // four times as well.
        const int bSum = prev[0] + cur[0] * 2 + next[0] + 4 * o;
        const int rSum = prev[2] + cur[2] * 2 + next[2] + 4 * o;
        const int ySum = y0 + y1 * 2 + y2 - 4 * m.OffsetY;
        if (o == 0) {
            // Full-range RGB: Ku is scaled by 2^15 and the sums by 4, so the products are at 2^17;
            // >> 1 leaves 2^16, and 0x808000 is 128 << 16 plus half of 2^16 before the final >>
            // 16. KuLuma brings Y back to RGB levels before it is taken from B.
            const int u = ((ySum * m.KuLuma + bSum * m.Ku) >> 1) + 0x808000;
            const int v = ((ySum * m.KvLuma + rSum * m.Kv) >> 1) + 0x808000;
            d[x * 2 + 1] = Clamp8(u >> 16);
            d[x * 2 + 3] = Clamp8(v >> 16);
        } else if (fullYuv) {
            // (bSum - ySum) is 4x and Ku is at 2^15, so the product is at 2^17 and 1 << 16 is its
            // rounding half.
            d[x * 2 + 1] = Clamp8(((bSum - ySum) * m.Ku + (128 << 17) + (1 << 16)) >> 17);
            d[x * 2 + 3] = Clamp8(((rSum - ySum) * m.Kv + (128 << 17) + (1 << 16)) >> 17);
        } else {
            // Multiplying by 2^15 and shifting right by 11 leaves the difference at 2^6 (4x times
            // 16); times Ku it is at 2^21, matched by the >> 21.
            const int by = (bSum - ySum) * 32768;
            const int ry = (rSum - ySum) * 32768;
            d[x * 2 + 1] = Clamp8(((by >> 11) * m.Ku + (128 << 21) + (1 << 20)) >> 21);
            d[x * 2 + 3] = Clamp8(((ry >> 11) * m.Kv + (128 << 21) + (1 << 20)) >> 21);
        }
        y0 = y2;
        prev = next;
    }
}

// YUY2 to packed RGB, one row, as AviSynth+'s SIMD code does it (14-bit factors taken from
// its 16-bit matrix): an even pixel takes its pair's chroma, an odd one the mean of its pair's
// and the next pair's (the last pixel its own pair's).
template <int DB>
void Yuy2RowToRgb(const std::uint8_t* s, std::uint8_t* d, int w, const Yuy2ToRgbFactors& k) {
    // Each two pixels share four bytes Y0 U Y1 V, so pixel x's luma is byte 2x and its pair p's
    // chroma bytes are 4p + 1 and 4p + 3.
    const int pairs = w / 2;
    for (int x = 0; x < w; ++x) {
        const int p = x / 2;
        const int u0 = s[p * 4 + 1] - 128;
        const int v0 = s[p * 4 + 3] - 128;
        // Chroma is always a sum of two samples: an even pixel doubles its own and an odd one adds
        // the next pair's, so one scale serves the 13-bit chroma factors.
        int u = u0 * 2;
        int v = v0 * 2;
        if (x % 2 == 1 && p + 1 < pairs) {
            u = u0 + s[p * 4 + 5] - 128;
            v = v0 + s[p * 4 + 7] - 128;
        }
        // 8192 is half of 2^14, and the RGB offset is shifted up so that it lands as 16 or 0 after
        // the >> 14.
        const int luma = (s[x * 2] - k.OffsetY) * k.Y + 8192 + (k.OffsetRgb << 14);
        d[x * DB] = Clamp8((luma + u * k.Ub) >> 14);
        d[x * DB + 1] = Clamp8((luma + u * k.Ug + v * k.Vg) >> 14);
        d[x * DB + 2] = Clamp8((luma + v * k.Vr) >> 14);
        if constexpr (DB == 4) {
            d[x * DB + 3] = 255;
        }
    }
}

} // namespace

// Fills Kr and Kb for a matrix it knows. For any other value, Unspecified included, it returns
// false and leaves colours unchanged.
bool WeightsOf(ColourMatrix m, ConversionColours& colours) {
    switch (m) {
    case ColourMatrix::Bt470bg:
    case ColourMatrix::Smpte170m:
        colours.Kr = 0.299;
        colours.Kb = 0.114;
        return true;
    case ColourMatrix::Bt709:
        colours.Kr = 0.2126;
        colours.Kb = 0.0722;
        return true;
    case ColourMatrix::Bt2020Ncl:
    case ColourMatrix::Bt2020Cl:
        colours.Kr = 0.2627;
        colours.Kb = 0.0593;
        return true;
    case ColourMatrix::Fcc:
        colours.Kr = 0.3;
        colours.Kb = 0.11;
        return true;
    case ColourMatrix::Smpte240m:
        colours.Kr = 0.212;
        colours.Kb = 0.087;
        return true;
    case ColourMatrix::Rgb:
        // AviSynth+ builds this one from weights of zero rather than refusing it.
        colours.Kr = 0.0;
        colours.Kb = 0.0;
        return true;
    default:
        return false;
    }
}

// Resets colours and fills only what the direction needs. From RGB only the RGB range is read, and
// Kr and Kb keep ConversionColours' defaults. YUV to YUV keeps the defaults, and YUV to RGB also
// reads the YUV range and the matrix. The result is false only when WeightsOf has no weights for
// that matrix.
bool ColoursFor(const ClipInfo& in, PixelFormat to, ConversionColours& colours) {
    colours = ConversionColours{};
    const bool rgbIn = IsRgb(in.Format);
    if (rgbIn) {
        colours.LimitedRgb = in.Range == ColourRange::Limited;
        // Full-range YUV comes out only for a Y8 target from full-range RGB; every other RGB
        // source gives studio-range YUV.
        colours.FullYuv = to == PixelFormat::Y8 && !colours.LimitedRgb;
        return true;
    }
    if (!IsRgb(to)) {
        return true;
    }
    colours.FullYuv = in.Range == ColourRange::Full;
    // An unmarked clip is taken as BT.601, as AviSynth+ takes it.
    return WeightsOf(in.Matrix == ColourMatrix::Unspecified ? ColourMatrix::Smpte170m : in.Matrix,
                     colours);
}

// Builds RGB-to-YUV coefficients at 2^15 plus the ku and kv factors of RgbRowToYuy2. Ub and Vr
// carry suv alone; Ug and Ur divide by kb - 1, and Vb and Vg by kr - 1, which are negative, so
// those four come out negative.
RgbToYuvMatrix RgbToYuvMatrix::Make(const ConversionColours& c) {
    const double kr = c.Kr;
    const double kb = c.Kb;
    const double kg = 1. - kr - kb;
    // AviSynth+ scales RGB by 255.5 (studio range: 219.5), not 255, and leaves the rounding
    // errors where they fall; real pictures show it as one level in a tenth of the samples.
    // The expressions keep its order of operations, so that each coefficient rounds alike.
    const double srgb = 255 * (c.LimitedRgb ? 219.0 / 255.0 : 1.0) + 0.5;
    // Luma spans 219 levels in studio range and 255 in full range; chroma spans 112 or 127 each
    // way from 128.
    const double sy = c.FullYuv ? 255.0 : 219.0;
    const double suv = c.FullYuv ? 127.0 : 112.0; // (255 - 0) / 2 in integers
    const double mul = 32768.0;
    RgbToYuvMatrix m;
    m.Yb = RoundCoefficient(sy * kb * mul / srgb);
    m.Yg = RoundCoefficient(sy * kg * mul / srgb);
    m.Yr = RoundCoefficient(sy * kr * mul / srgb);
    m.Ub = RoundCoefficient(suv * mul / srgb);
    m.Ug = RoundCoefficient(suv * kg / (kb - 1) * mul / srgb);
    m.Ur = RoundCoefficient(suv * kr / (kb - 1) * mul / srgb);
    m.Vb = RoundCoefficient(suv * kb / (kr - 1) * mul / srgb);
    m.Vg = RoundCoefficient(suv * kg / (kr - 1) * mul / srgb);
    m.Vr = RoundCoefficient(suv * mul / srgb);
    m.OffsetY = c.FullYuv ? 0 : 16;
    // Because srgb is 255.5, the rounded luma weights sum to about 32768·255/255.5 ≈ 32704. With
    // Kr 0.299 and Kb 0.114 they are 9778 + 19197 + 3728 = 32703, and Yg becomes 19262.
    if (m.OffsetY == 0 && m.Yr + m.Yg + m.Yb != 32768) {
        // Full-range luma: white must stay 255, so green takes what the rounding lost.
        m.Yg = 32768 - (m.Yr + m.Yb);
    }
    // ku and kv scale the B - Y and R - Y sums to U and V in RgbRowToYuy2. KuLuma and KvLuma are
    // the same factors times srgb / sy, negated, so that Y in YUV levels can be taken off in RGB
    // levels.
    const double dku = suv / (srgb * (1.0 - kb)) * mul;
    const double dkv = suv / (srgb * (1.0 - kr)) * mul;
    m.Ku = static_cast<int>(dku + 0.5);
    m.Kv = static_cast<int>(dkv + 0.5);
    m.KuLuma = -static_cast<int>(dku * srgb / sy + 0.5);
    m.KvLuma = -static_cast<int>(dkv * srgb / sy + 0.5);
    // The row kernels add this to each RGB byte; the YUV-to-RGB tables add 16 back through
    // OffsetRgb instead.
    m.RgbOffset = c.LimitedRgb ? -16 : 0;
    return m;
}

// The inverse coefficients at 2^13: one luma factor for all three outputs, U feeding only B and G,
// and V only G and R, so Vb and Ur stay 0.
YuvToRgbMatrix YuvToRgbMatrix::Make(const ConversionColours& c) {
    const double kr = c.Kr;
    const double kb = c.Kb;
    const double kg = 1. - kr - kb;
    const double sy = c.FullYuv ? 255.0 : 219.0;
    const double suv = c.FullYuv ? 127.0 : 112.0;
    const double srgb = 255 * (c.LimitedRgb ? 219.0 / 255.0 : 1.0) + 0.5;
    const double mul = 8192.0;
    YuvToRgbMatrix m;
    m.Yb = m.Yg = m.Yr = RoundCoefficient(srgb * 1.000 * mul / sy);
    m.Ub = RoundCoefficient(srgb * (1 - kb) * mul / suv);
    m.Vb = 0;
    m.Ug = RoundCoefficient(srgb * (kb - 1) * kb / kg * mul / suv);
    m.Vg = RoundCoefficient(srgb * (kr - 1) * kr / kg * mul / suv);
    m.Ur = 0;
    m.Vr = RoundCoefficient(srgb * (1 - kr) * mul / suv);
    m.OffsetY = c.FullYuv ? 0 : 16;
    m.OffsetRgb = c.LimitedRgb ? 16 : 0;
    return m;
}

Yuy2ToRgbFactors Yuy2ToRgbFactors::Make(const ConversionColours& c) {
    // Its 16-bit matrix, divided (truncating) by 4 for luma and 8 for chroma, whose sums of
    // two samples carry one more bit.
    const double kr = c.Kr;
    const double kb = c.Kb;
    const double kg = 1. - kr - kb;
    const double sy = c.FullYuv ? 255.0 : 219.0;
    const double suv = c.FullYuv ? 127.0 : 112.0;
    const double srgb = 255 * (c.LimitedRgb ? 219.0 / 255.0 : 1.0) + 0.5;
    const double mul = 65536.0;
    Yuy2ToRgbFactors k;
    // Integer division truncates towards zero, for the negative Ug and Vg as well as for the
    // positive factors.
    k.Y = RoundCoefficient(srgb * 1.000 * mul / sy) / 4;
    k.Ub = RoundCoefficient(srgb * (1 - kb) * mul / suv) / 8;
    k.Ug = RoundCoefficient(srgb * (kb - 1) * kb / kg * mul / suv) / 8;
    k.Vg = RoundCoefficient(srgb * (kr - 1) * kr / kg * mul / suv) / 8;
    k.Vr = RoundCoefficient(srgb * (1 - kr) * mul / suv) / 8;
    k.OffsetY = c.FullYuv ? 0 : 16;
    k.OffsetRgb = c.LimitedRgb ? 16 : 0;
    return k;
}

// 2 for YV12 and YUY2 and 1 for the rest, packed RGB included; the constructor's size checks use
// it for both formats.
int ColorConverter::SubX(PixelFormat f) {
    return f == PixelFormat::YV12 || f == PixelFormat::YUY2 ? 2 : 1;
}

// Only YV12 halves vertically.
int ColorConverter::SubY(PixelFormat f) {
    return f == PixelFormat::YV12 ? 2 : 1;
}

namespace {

// Where U or V sits inside its cell, in luma samples from the cell's top left: for the frame,
// and for the top and the bottom field of interlaced 4:2:0, as AviSynth+ places them.
struct Siting {
    // Offsets are in luma samples of the format's own grid; TopY and BottomY place chroma within a
    // field, whose rows are every other one of the frame's.
    float X = 0, Y = 0, TopX = 0, TopY = 0, BottomX = 0, BottomY = 0;
};

// False for a site that chroma of this subsampling cannot have. plane: 0 U, 1 V.
bool SitingOf(int subX, int subY, ChromaSite site, int plane, Siting& s) {
    // 4:4:4 sits on its luma sample, so every site is accepted and all offsets stay 0.
    s = Siting{};
    if (subX == 1 && subY == 1) {
        return true;
    }
    // 4:2:2 moves only horizontally. Center puts chroma half a sample right, while Unset and the
    // left-aligned sites leave it at 0. Top, Bottom and Dv are refused.
    if (subY == 1) {
        switch (site) {
        case ChromaSite::Center:
            s = {0.5f, 0, 0.5f, 0, 0.5f, 0};
            return true;
        case ChromaSite::Unset:
        case ChromaSite::Left:
        case ChromaSite::TopLeft:
        case ChromaSite::BottomLeft:
            return true;
        default:
            return false;
        }
    }
    // 4:2:0 example: Left places chroma 0.5 down in the frame, 0.25 down in the top field and 0.75
    // down in the bottom field.
    switch (site) {
    case ChromaSite::Dv:
        // U on the lines below, V on those of the luma.
        if (plane == 0) {
            s = {0, 1, 0, 1, 0, 1};
        }
        return true;
    case ChromaSite::Top:
        s = {0.5f, 0, 0.5f, 0, 0.5f, 0.5f};
        return true;
    case ChromaSite::Center:
        s = {0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.75f};
        return true;
    case ChromaSite::Bottom:
        s = {0.5f, 1, 0.5f, 0.5f, 0.5f, 1};
        return true;
    case ChromaSite::TopLeft:
        s = {0, 0, 0, 0, 0, 0.5f};
        return true;
    case ChromaSite::Unset:
    case ChromaSite::Left:
        s = {0, 0.5f, 0, 0.25f, 0, 0.75f};
        return true;
    case ChromaSite::BottomLeft:
        s = {0, 1, 0, 0.5f, 0, 1};
        return true;
    }
    // Reached only for a value outside the enumerators listed.
    return false;
}

// Where the resampler's window starts in source chroma samples, in single precision as
// AviSynth+ works it out.
double ChromaOffset(int subIn, float siteIn, int subOut, float siteOut) {
    // The same subsampling and site give 0.5 - 0.5 = 0. YV12 with Left (Y 0.5, sub 2) to YV24 (0,
    // sub 1) gives vertically 0.5 + (0 - 0.5 - 0.5) / 2 = 0 and horizontally 0.5 + (0 - 0 - 0.5) /
    // 2 = 0.25. The float result is widened to double only on return.
    return 0.5f +
           (siteOut - siteIn - 0.5f * static_cast<float>(subOut)) / static_cast<float>(subIn);
}

// Names for error messages; Unset prints as auto.
const char* ChromaSiteName(ChromaSite site) {
    switch (site) {
    case ChromaSite::Left:
        return "left";
    case ChromaSite::Center:
        return "center";
    case ChromaSite::TopLeft:
        return "top_left";
    case ChromaSite::Top:
        return "top";
    case ChromaSite::BottomLeft:
        return "bottom_left";
    case ChromaSite::Bottom:
        return "bottom";
    case ChromaSite::Dv:
        return "dv";
    case ChromaSite::Unset:
        break;
    }
    return "auto";
}

// Only the RGB range is set; the weights and the YUV range keep ConversionColours' defaults.
ConversionColours Bt601Colours(bool limitedRgb) {
    ConversionColours c;
    c.LimitedRgb = limitedRgb;
    return c;
}

} // namespace

// Short form: default colours with the given RGB range, and the default chroma options.
ColorConverter::ColorConverter(PixelFormat from, PixelFormat to, int width, int height,
                               bool limitedRgb)
    : ColorConverter(from, to, width, height, Bt601Colours(limitedRgb)) {}

// All three fixed-point tables are built from colours whatever the pair of formats. The body
// checks the size, picks between the direct kernels and the resampled route, and for the latter
// builds one ChromaPass per chroma plane and field, which Convert then only reads.
ColorConverter::ColorConverter(PixelFormat from, PixelFormat to, int width, int height,
                               const ConversionColours& colours, const ChromaOptions& chroma)
    : from_(from), to_(to), width_(width), height_(height), toYuv_(RgbToYuvMatrix::Make(colours)),
      toRgb_(YuvToRgbMatrix::Make(colours)), yuy2ToRgb_(Yuy2ToRgbFactors::Make(colours)) {
    auto known = [](PixelFormat f) { return f != PixelFormat::Other; };
    if (!known(from) || !known(to) || width <= 0 || height <= 0) {
        throw Error(std::string("a colour conversion needs known formats and a positive size, "
                                "got ") +
                    PixelFormatName(from) + " to " + PixelFormatName(to) + " at " +
                    std::to_string(width) + "x" + std::to_string(height));
    }
    // Each dimension must divide by the larger subsampling of the two formats: YV12 to RGB24 at
    // 720x481 fails on the odd height.
    if (width % std::max(SubX(from), SubX(to)) != 0 ||
        height % std::max(SubY(from), SubY(to)) != 0) {
        throw Error("a colour conversion from " + std::string(PixelFormatName(from)) + " to " +
                    PixelFormatName(to) + " cannot take a size of " + std::to_string(width) + "x" +
                    std::to_string(height));
    }
    // Chroma is resampled only between two formats that both carry it; RGB counts as 4:4:4.
    const bool chromaIn = from != PixelFormat::Y8;
    const bool chromaOut = to != PixelFormat::Y8;
    // Chroma subsampling of each side, with packed RGB treated as 4:4:4.
    const int sx = IsRgb(from) ? 1 : SubX(from);
    const int sy = IsRgb(from) ? 1 : SubY(from);
    const int tx = IsRgb(to) ? 1 : SubX(to);
    const int ty = IsRgb(to) ? 1 : SubY(to);
    srcChromaW_ = width / sx;
    srcChromaH_ = height / sy;
    dstChromaW_ = width / tx;
    dstChromaH_ = height / ty;
    // A direct route moves chroma straight between YV12 and YUY2 rows with the fixed weights of
    // the row kernels, without the resampler.
    const bool yv12Yuy2 = (from == PixelFormat::YV12 && to == PixelFormat::YUY2) ||
                          (from == PixelFormat::YUY2 && to == PixelFormat::YV12);
    direct_ = yv12Yuy2 && chroma.Direct;
    const bool rgbYuy2 =
        (IsRgb(from) && to == PixelFormat::YUY2) || (from == PixelFormat::YUY2 && IsRgb(to));
    // Only the general route through chroma planes uses ResamplingProgram passes. RGB to RGB, the
    // direct kernels and the RGB-YUY2 kernels never read passes_.
    const bool resampled =
        chromaIn && chromaOut && !(IsRgb(from) && IsRgb(to)) && !direct_ && !rgbYuy2;
    // Interlacing changes only YV12 chroma on the resampled or direct route; for any other pair
    // the option is dropped.
    interlaced_ = chroma.Interlaced && (from == PixelFormat::YV12 || to == PixelFormat::YV12) &&
                  (resampled || direct_);
    if (interlaced_ && height % 4 != 0) {
        // Fields of 4:2:0 chroma need whole chroma rows each.
        throw Error("an interlaced colour conversion from " + std::string(PixelFormatName(from)) +
                    " to " + PixelFormatName(to) + " needs a height that is a multiple of 4, got " +
                    std::to_string(height));
    }
    if (!resampled) {
        return;
    }
    Siting in[2];
    Siting out[2];
    // Both planes are checked, because Dv gives U and V different sitings.
    for (int c = 0; c < 2; ++c) {
        if (!SitingOf(sx, sy, chroma.In, c, in[c])) {
            throw Error("the chroma placement " + std::string(ChromaSiteName(chroma.In)) +
                        " cannot be used for the chroma of " + PixelFormatName(from));
        }
        if (!SitingOf(tx, ty, chroma.Out, c, out[c])) {
            throw Error("the chroma placement " + std::string(ChromaSiteName(chroma.Out)) +
                        " cannot be used for the chroma of " + PixelFormatName(to));
        }
    }
    const int fields = interlaced_ ? 2 : 1;
    // Each field has half the chroma rows and is resampled as a picture of its own.
    const int srcH = srcChromaH_ / fields;
    const int dstH = dstChromaH_ / fields;
    for (int c = 0; c < 2; ++c) {
        for (int f = 0; f < fields; ++f) {
            // Progressive chroma takes the frame's siting, each field its own.
            auto pick = [&](const Siting& s, bool across) {
                if (!interlaced_) {
                    return across ? s.X : s.Y;
                }
                if (f == 0) {
                    return across ? s.TopX : s.TopY;
                }
                return across ? s.BottomX : s.BottomY;
            };
            const double offX = ChromaOffset(sx, pick(in[c], true), tx, pick(out[c], true));
            const double offY = ChromaOffset(sy, pick(in[c], false), ty, pick(out[c], false));
            ChromaPass& p = passes_[c][f];
            // An axis is skipped when its pass would only copy: no shift and no size change, as
            // between two formats with the same subsampling and siting along that axis.
            p.H = !(offX == 0 && srcChromaW_ == dstChromaW_);
            p.V = !(offY == 0 && srcH == dstH);
            // AviSynth+ keeps the larger picture in between.
            p.HFirst = !(static_cast<double>(srcH) * dstChromaW_ <
                         static_cast<double>(srcChromaW_) * dstH);
            if (p.H) {
                p.ProgramH =
                    ResamplingProgram::Build(chroma.Filter, srcChromaW_, dstChromaW_, 0.5, offX);
            }
            if (p.V) {
                p.ProgramV = ResamplingProgram::Build(chroma.Filter, srcH, dstH, 0.5, offY);
            }
        }
    }
}

// Runs one plane's pass over one picture: a field when interlaced, whose rows the caller spaces
// with a doubled pitch. srcH and dstH are that picture's chroma heights; the widths come from the
// converter.
void ColorConverter::ResampleChroma(const ChromaPass& pass, const std::uint8_t* src, int srcPitch,
                                    std::uint8_t* dst, int dstPitch, int srcH, int dstH,
                                    FramePool& pool, RowWorkers& workers) const {
    const int srcW = srcChromaW_;
    const int dstW = dstChromaW_;
    if (pass.H && pass.V) {
        // The intermediate has the size the first pass leaves and is held until this call returns.
        NewFrame mid = pass.HFirst ? pool.New(PixelFormat::Y8, dstW, srcH)
                                   : pool.New(PixelFormat::Y8, srcW, dstH);
        std::uint8_t* m = mid->Write(0);
        const int mp = mid->Pitch(0);
        if (pass.HFirst) {
            workers.Run(srcH, [&](int first, int last) {
                ResampleRowsH(pass.ProgramH, src, srcPitch, m, mp, first, last, 1);
            });
            // The vertical pass reads rows of mid that any worker of the first Run may have
            // written, so the first Run must finish before the second starts.
            workers.Run(dstH, [&](int first, int last) {
                ResampleRowsV(pass.ProgramV, m, mp, dst, dstPitch, first, last, dstW, false);
            });
        } else {
            workers.Run(dstH, [&](int first, int last) {
                ResampleRowsV(pass.ProgramV, src, srcPitch, m, mp, first, last, srcW, false);
            });
            workers.Run(dstH, [&](int first, int last) {
                ResampleRowsH(pass.ProgramH, m, mp, dst, dstPitch, first, last, 1);
            });
        }
    } else if (pass.H) {
        // Without a vertical pass srcH equals dstH, so dstH rows also cover the source.
        workers.Run(dstH, [&](int first, int last) {
            ResampleRowsH(pass.ProgramH, src, srcPitch, dst, dstPitch, first, last, 1);
        });
    } else if (pass.V) {
        workers.Run(dstH, [&](int first, int last) {
            ResampleRowsV(pass.ProgramV, src, srcPitch, dst, dstPitch, first, last, dstW, false);
        });
    } else {
        // Neither pass: the picture is copied row by row, dstW bytes each.
        workers.Run(dstH, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                std::memcpy(Row(dst, dstPitch, y), Row(src, srcPitch, y),
                            static_cast<std::size_t>(dstW));
            }
        });
    }
}

// Needs frames of exactly the constructor's formats and size. The first five routes each write dst
// with one kind of row kernel and return. The rest gather planes into in, copy luma, resample
// chroma into out and, for packed targets, interleave or convert at the end.
void ColorConverter::Convert(const EngineFrame& src, EngineFrame& dst, FramePool& pool,
                             RowWorkers& workers) const {
    if (src.Format() != from_ || dst.Format() != to_ || src.Width() != width_ ||
        src.Height() != height_ || dst.Width() != width_ || dst.Height() != height_) {
        throw Error("a colour conversion was given frames of another format or size than it "
                    "was made for");
    }
    const int w = width_;
    const int h = height_;

    // from32 selects 4-to-3-byte copying, and otherwise 3 to 4.
    if (IsRgb(from_) && IsRgb(to_)) {
        const bool from32 = from_ == PixelFormat::RGB32;
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const std::uint8_t* s = Row(src.Read(0), src.Pitch(0), y);
                std::uint8_t* d = Row(dst.Write(0), dst.Pitch(0), y);
                if (from32) {
                    CopyRgbRow<4, 3>(s, d, w);
                } else {
                    CopyRgbRow<3, 4>(s, d, w);
                }
            }
        });
        return;
    }

    // Direct YV12 to YUY2 works per output row. Each row reads only the chroma rows it needs, so
    // rows can be split freely among workers.
    if (direct_ && from_ == PixelFormat::YV12) {
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                std::uint8_t* d = Row(dst.Write(0), dst.Pitch(0), y);
                if (interlaced_) {
                    Yv12FieldRowToYuy2(src, d, y, w, h);
                } else {
                    Yv12RowToYuy2(src, d, y, w, h);
                }
            }
        });
        return;
    }
    if (from_ == PixelFormat::YUY2 && IsRgb(to_)) {
        const bool to32 = to_ == PixelFormat::RGB32;
        const Yuy2ToRgbFactors& k = yuy2ToRgb_;
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const std::uint8_t* s = Row(src.Read(0), src.Pitch(0), y);
                std::uint8_t* d = Row(dst.Write(0), dst.Pitch(0), y);
                if (to32) {
                    Yuy2RowToRgb<4>(s, d, w, k);
                } else {
                    Yuy2RowToRgb<3>(s, d, w, k);
                }
            }
        });
        return;
    }
    // Direct YUY2 to YV12 works per chroma row, h / 2 of them, each writing two luma rows.
    if (direct_ && from_ == PixelFormat::YUY2) {
        workers.Run(h / 2, [&](int first, int last) {
            for (int cy = first; cy < last; ++cy) {
                Yuy2RowsToYv12(src, dst, cy, w, interlaced_);
            }
        });
        return;
    }
    if (IsRgb(from_) && to_ == PixelFormat::YUY2) {
        const bool from32 = from_ == PixelFormat::RGB32;
        const RgbToYuvMatrix& m = toYuv_;
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const std::uint8_t* s = Row(src.Read(0), src.Pitch(0), y);
                std::uint8_t* d = Row(dst.Write(0), dst.Pitch(0), y);
                if (from32) {
                    RgbRowToYuy2<4>(s, d, w, m);
                } else {
                    RgbRowToYuy2<3>(s, d, w, m);
                }
            }
        });
        return;
    }

    // in holds the Y, U and V planes the general route reads; keep holds, for the rest of the
    // call, the pooled frames that some of them point into.
    Planes in;
    NewFrame keep[3];

    if (IsRgb(from_)) {
        const bool from32 = from_ == PixelFormat::RGB32;
        const bool lumaOnly = to_ == PixelFormat::Y8;
        EngineFrame* yuv = &dst;
        // A YV24 target takes the 4:4:4 result directly in dst, and so does a Y8 target, which
        // gets luma only; both then need nothing more. Other targets get a pooled YV24 to resample
        // from.
        if (to_ != PixelFormat::YV24 && !lumaOnly) {
            keep[0] = pool.New(PixelFormat::YV24, w, h);
            yuv = keep[0].get();
        }
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const std::uint8_t* s = Row(src.Read(0), src.Pitch(0), y);
                std::uint8_t* dy = Row(yuv->Write(0), yuv->Pitch(0), y);
                std::uint8_t* du = lumaOnly ? nullptr : Row(yuv->Write(1), yuv->Pitch(1), y);
                std::uint8_t* dv = lumaOnly ? nullptr : Row(yuv->Write(2), yuv->Pitch(2), y);
                if (from32) {
                    RgbRowToYuv<4>(s, dy, du, dv, w, toYuv_);
                } else {
                    RgbRowToYuv<3>(s, dy, du, dv, w, toYuv_);
                }
            }
        });
        if (yuv == &dst) {
            return;
        }
        for (int p = 0; p < 3; ++p) {
            in.Data[p] = yuv->Read(p);
            in.Pitch[p] = yuv->Pitch(p);
        }
    } else if (from_ == PixelFormat::YUY2) {
        // Taken apart into planes of 4:2:2 first, as AviSynth does.
        keep[0] = pool.New(PixelFormat::Y8, w, h);
        // The chroma planes are half width and full height (4:2:2), matching srcChromaW_ and
        // srcChromaH_.
        keep[1] = pool.New(PixelFormat::Y8, w / 2, h);
        keep[2] = pool.New(PixelFormat::Y8, w / 2, h);
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const std::uint8_t* s = Row(src.Read(0), src.Pitch(0), y);
                std::uint8_t* dy = Row(keep[0]->Write(0), keep[0]->Pitch(0), y);
                std::uint8_t* du = Row(keep[1]->Write(0), keep[1]->Pitch(0), y);
                std::uint8_t* dv = Row(keep[2]->Write(0), keep[2]->Pitch(0), y);
                for (int x = 0; x < w / 2; ++x) {
                    dy[x * 2] = s[x * 4];
                    du[x] = s[x * 4 + 1];
                    dy[x * 2 + 1] = s[x * 4 + 2];
                    dv[x] = s[x * 4 + 3];
                }
            }
        });
        for (int p = 0; p < 3; ++p) {
            in.Data[p] = keep[p]->Read(0);
            in.Pitch[p] = keep[p]->Pitch(0);
        }
    } else {
        // Planar sources are read in place. A Y8 source fills only plane 0, and its U and V are
        // never read below.
        for (int p = 0; p < src.PlaneCount(); ++p) {
            in.Data[p] = src.Read(p);
            in.Pitch[p] = src.Pitch(p);
        }
    }

    const bool planarOut =
        to_ == PixelFormat::YV12 || to_ == PixelFormat::YV24 || to_ == PixelFormat::Y8;
    // Luma needs no resampling: it is copied at full size into planar targets, and packed targets
    // read it from in at the end.
    if (planarOut) {
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                std::memcpy(Row(dst.Write(0), dst.Pitch(0), y), Row(in.Data[0], in.Pitch[0], y),
                            static_cast<std::size_t>(w));
            }
        });
        if (to_ == PixelFormat::Y8) {
            return;
        }
    }

    // Chroma at the target's subsampling (4:4:4 for RGB).
    Planes out;
    NewFrame outKeep[2];
    // Planar targets get their chroma written in place. YUY2 and RGB targets get two pooled planes
    // at the target chroma size: w/2 x h for YUY2 and w x h for RGB.
    for (int c = 0; c < 2; ++c) {
        if (planarOut) {
            out.Data[c + 1] = dst.Write(c + 1);
            out.Pitch[c + 1] = dst.Pitch(c + 1);
        } else {
            outKeep[c] = pool.New(PixelFormat::Y8, dstChromaW_, dstChromaH_);
            out.Data[c + 1] = outKeep[c]->Write(0);
            out.Pitch[c + 1] = outKeep[c]->Pitch(0);
        }
    }
    const int fields = interlaced_ ? 2 : 1;
    for (int c = 1; c <= 2; ++c) {
        // out.Data holds pointers that came from Write, so removing const only restores what they
        // were.
        auto* d = const_cast<std::uint8_t*>(out.Data[c]);
        const int dp = out.Pitch[c];
        // A grey source gets the neutral chroma value 128 in every target sample.
        if (from_ == PixelFormat::Y8) {
            workers.Run(dstChromaH_, [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    std::memset(Row(d, dp, y), 128, static_cast<std::size_t>(dstChromaW_));
                }
            });
            continue;
        }
        const std::uint8_t* s = in.Data[c];
        const int sp = in.Pitch[c];
        // Fields are every other row, top first.
        for (int f = 0; f < fields; ++f) {
            // Field f starts at row f and steps two rows, so the pitch doubles and the heights
            // halve; with one field this is the whole plane.
            ResampleChroma(passes_[c - 1][f], Row(s, sp, f), sp * fields, Row(d, dp, f),
                           dp * fields, srcChromaH_ / fields, dstChromaH_ / fields, pool, workers);
        }
    }
    if (planarOut) {
        return;
    }

    // Interleaves luma from in with the resampled 4:2:2 chroma as Y0 U Y1 V.
    if (to_ == PixelFormat::YUY2) {
        workers.Run(h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const std::uint8_t* sy = Row(in.Data[0], in.Pitch[0], y);
                const std::uint8_t* su = Row(out.Data[1], out.Pitch[1], y);
                const std::uint8_t* sv = Row(out.Data[2], out.Pitch[2], y);
                std::uint8_t* d = Row(dst.Write(0), dst.Pitch(0), y);
                for (int x = 0; x < w / 2; ++x) {
                    d[x * 4] = sy[x * 2];
                    d[x * 4 + 1] = su[x];
                    d[x * 4 + 2] = sy[x * 2 + 1];
                    d[x * 4 + 3] = sv[x];
                }
            }
        });
        return;
    }

    // 4:4:4 to packed RGB.
    const bool to32 = to_ == PixelFormat::RGB32;
    // Chroma was resampled to full size, so each pixel has its own U and V for YuvRowToRgb.
    workers.Run(h, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* sy = Row(in.Data[0], in.Pitch[0], y);
            const std::uint8_t* su = Row(out.Data[1], out.Pitch[1], y);
            const std::uint8_t* sv = Row(out.Data[2], out.Pitch[2], y);
            std::uint8_t* d = Row(dst.Write(0), dst.Pitch(0), y);
            if (to32) {
                YuvRowToRgb<4>(sy, su, sv, d, w, toRgb_);
            } else {
                YuvRowToRgb<3>(sy, su, sv, d, w, toRgb_);
            }
        }
    });
}

} // namespace tov::engine
