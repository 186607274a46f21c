// The weights are worked out in double precision in the same order of operations as
// AviSynth+, so that every weight, and with it every output sample, comes out identical.
#include "engine/pixels/Resampler.h"

#include "engine/pixels/x86/ResamplerAvx2.h"

#include "base/Errors.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace tov::engine {

namespace {

constexpr int WeightBits = kResampleWeightBits;
constexpr int WeightOne = 1 << WeightBits;
constexpr int Rounder = 1 << (WeightBits - 1);

std::atomic<long> built{0};

double Sinc(double x) {
    if (x > 0.000001) {
        x *= M_PI;
        return std::sin(x) / x;
    }
    return 1.0;
}

// Sums are kept modulo 2^32, as the SIMD passes' 32-bit lanes keep them: hostile kernel
// parameters make weights whose sums leave the int range, and every path, whatever order it
// adds in, must then still give the same sample (and no undefined arithmetic).
using Sum = std::uint32_t;

std::uint8_t Clamp8(Sum sum) {
    const int v = static_cast<std::int32_t>(sum) >> WeightBits;
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The rounded difference of two running sums in fixed point, so that rounding errors do not
// pile up along a row of weights.
// Held inside the int range (hostile kernel parameters make weights of any size; a cast of
// those would be undefined), in 64 bits until the difference is taken.
std::int64_t FixedPoint(double v) {
    const double scaled = v * WeightOne + 0.5;
    if (!(scaled == scaled)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

int FixedStep(double from, double to) {
    return static_cast<int>(
        std::clamp<std::int64_t>(FixedPoint(to) - FixedPoint(from), INT_MIN, INT_MAX));
}

} // namespace

ResampleFilter::ResampleFilter(ResampleKernel kernel, double b, double c, int taps)
    : kernel_(kernel) {
    switch (kernel) {
    case ResampleKernel::Bilinear:
        support_ = 1.0;
        break;
    case ResampleKernel::Bicubic:
        support_ = 2.0;
        p0_ = (6. - 2. * b) / 6.;
        p2_ = (-18. + 12. * b + 6. * c) / 6.;
        p3_ = (12. - 9. * b - 6. * c) / 6.;
        q0_ = (8. * b + 24. * c) / 6.;
        q1_ = (-12. * b - 48. * c) / 6.;
        q2_ = (6. * b + 30. * c) / 6.;
        q3_ = (-b - 6. * c) / 6.;
        break;
    case ResampleKernel::Lanczos:
        taps_ = static_cast<double>(std::clamp(taps, 1, 100));
        support_ = taps_;
        break;
    case ResampleKernel::Spline16:
        support_ = 2.0;
        break;
    case ResampleKernel::Spline36:
        support_ = 3.0;
        break;
    case ResampleKernel::Gauss:
        // GaussResize's defaults: p 30, base 2, support 4.
        gaussP_ = 30.0;
        gaussB_ = 2.0;
        support_ = 4.0;
        break;
    }
}

ResampleFilter ResampleFilter::Gauss(double p, double base, double support) {
    ResampleFilter f(ResampleKernel::Gauss);
    f.gaussP_ = std::clamp(p, 0.01, 100.0);
    f.gaussB_ = std::clamp(base, 1.5, 3.5);
    double s = support;
    if (s == 0) {
        s = std::sqrt(4.6 / ((f.gaussP_ * 0.1) * std::log(f.gaussB_)));
    }
    // Not-a-number falls to the smallest support rather than through the clamp.
    f.support_ = s == s ? std::clamp(s, 0.1, 150.0) : 0.1;
    return f;
}

double ResampleFilter::Value(double x) const {
    x = std::fabs(x);
    switch (kernel_) {
    case ResampleKernel::Bilinear:
        return x < 1.0 ? 1.0 - x : 0.0;
    case ResampleKernel::Bicubic:
        if (x < 1) {
            return p0_ + x * x * (p2_ + x * p3_);
        }
        return x < 2 ? q0_ + x * (q1_ + x * (q2_ + x * q3_)) : 0.0;
    case ResampleKernel::Lanczos:
        return x < taps_ ? Sinc(x) * Sinc(x / taps_) : 0.0;
    case ResampleKernel::Spline16:
        if (x < 1.0) {
            return ((x - 9.0 / 5.0) * x - 1.0 / 5.0) * x + 1.0;
        }
        if (x < 2.0) {
            const double t = x - 1.0;
            return ((-1.0 / 3.0 * t + 4.0 / 5.0) * t - 7.0 / 15.0) * t;
        }
        return 0.0;
    case ResampleKernel::Spline36:
        if (x < 1.0) {
            return ((13.0 / 11.0 * x - 453.0 / 209.0) * x - 3.0 / 209.0) * x + 1.0;
        }
        if (x < 2.0) {
            const double t = x - 1.0;
            return ((-6.0 / 11.0 * t + 270.0 / 209.0) * t - 156.0 / 209.0) * t;
        }
        if (x < 3.0) {
            const double t = x - 2.0;
            return ((1.0 / 11.0 * t - 45.0 / 209.0) * t + 26.0 / 209.0) * t;
        }
        return 0.0;
    case ResampleKernel::Gauss: {
        const double p = gaussP_ * 0.1;
        return std::pow(gaussB_, -p * x * x);
    }
    }
    return 0.0;
}

ResamplingProgram ResamplingProgram::Build(const ResampleFilter& filter, int sourceSize,
                                           int targetSize, double centre, double start,
                                           double window) {
    if (sourceSize <= 0 || targetSize <= 0) {
        throw Error("a resampler needs positive sizes, got " + std::to_string(sourceSize) + " to " +
                    std::to_string(targetSize));
    }
    const double step =
        (window > 0.0 ? window : static_cast<double>(sourceSize)) / static_cast<double>(targetSize);
    const double widen = std::max(step, 1.0);
    const double kernelStep = 1.0 / widen;
    const double support = filter.Support() * widen;
    const int span = std::max(static_cast<int>(std::ceil(support * 2)), 1);
    const int lastLine = sourceSize - 1;

    std::vector<int> offsets(static_cast<std::size_t>(targetSize));
    std::vector<int> sizes(static_cast<std::size_t>(targetSize));
    std::vector<std::int16_t> raw(static_cast<std::size_t>(targetSize) *
                                  static_cast<std::size_t>(span));
    std::vector<double> values(static_cast<std::size_t>(span));

    // Samples sit at the centres of their cells, not on the cell edges.
    double pos = start;
    pos += step * centre - 1 * centre;

    int taps = 0;
    for (int i = 0; i < targetSize; ++i) {
        const int start = static_cast<int>(pos + support) - span + 1;
        offsets[i] = std::clamp(start, 0, lastLine);
        double total = 0.0;
        for (int k = 0; k < span; ++k) {
            values[k] = filter.Value((pos - (start + k)) * kernelStep);
            total += values[k];
        }
        if (total == 0.0) {
            total = 1.0;
        }
        // Weights of taps outside the source are added to the nearest sample inside it.
        std::int16_t* w = raw.data() + static_cast<std::ptrdiff_t>(i) * span;
        double pending = 0.0;
        double sum = 0.0;
        int size = 0;
        for (int k = 0; k < span; ++k) {
            pending += values[k];
            const int p = start + k;
            if (p >= 0 && p <= lastLine) {
                const double next = sum + pending / total;
                w[size++] = static_cast<std::int16_t>(FixedStep(sum, next));
                sum = next;
                pending = 0;
            }
        }
        if (pending != 0) {
            if (size > 0) {
                w[size - 1] = static_cast<std::int16_t>(
                    w[size - 1] + static_cast<std::int16_t>(FixedStep(sum, sum + pending / total)));
            } else {
                w[size++] = static_cast<std::int16_t>(FixedPoint(pending / total));
            }
        }
        if (size == 0) {
            w[size++] = static_cast<std::int16_t>(WeightOne);
        }
        sizes[i] = size;
        taps = std::max(taps, size);
        pos += step;
    }

    // One width for every output sample: near the end of the source the weights move right
    // within the row and the offset back, so that no tap reads past the last sample.
    ResamplingProgram program;
    program.SourceSize = sourceSize;
    program.TargetSize = targetSize;
    program.Taps = taps;
    program.Offsets.resize(static_cast<std::size_t>(targetSize));
    program.Weights.assign(static_cast<std::size_t>(targetSize) * static_cast<std::size_t>(taps),
                           0);
    for (int i = 0; i < targetSize; ++i) {
        const int shift = offsets[i] + taps - 1 > lastLine ? taps - sizes[i] : 0;
        for (int k = 0; k < sizes[i]; ++k) {
            program.Weights[static_cast<std::size_t>(i) * taps + shift + k] =
                raw[static_cast<std::size_t>(i) * span + k];
        }
        program.Offsets[i] = offsets[i] - shift;
    }
    program.Chunks = (taps + 7) / 8;
    const int stride = program.Chunks * 8;
    program.Weights8.assign(static_cast<std::size_t>(targetSize) * stride, 0);
    for (int i = 0; i < targetSize; ++i) {
        std::copy_n(program.Weights.begin() + static_cast<std::ptrdiff_t>(i) * taps, taps,
                    program.Weights8.begin() + static_cast<std::ptrdiff_t>(i) * stride);
    }
    while (program.Vectorised < targetSize &&
           program.Offsets[program.Vectorised] + stride <= sourceSize) {
        ++program.Vectorised;
    }
    built.fetch_add(1, std::memory_order_relaxed);
    return program;
}

long ResamplingProgram::Built() {
    return built.load(std::memory_order_relaxed);
}

namespace {

template <int Taps>
void RowH(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, const int* offsets,
          const std::int16_t* weights, int count) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* s = src + offsets[x];
        const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(x) * Taps;
        Sum sum = Rounder;
        for (int k = 0; k < Taps; ++k) {
            sum += static_cast<Sum>(w[k] * s[k]);
        }
        dst[x] = Clamp8(sum);
    }
}

void RowHStep(const std::uint8_t* src, std::uint8_t* dst, const int* offsets,
              const std::int16_t* weights, int taps, int count, int step) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(offsets[x]) * step;
        const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(x) * taps;
        Sum sum = Rounder;
        for (int k = 0; k < taps; ++k) {
            sum += static_cast<Sum>(w[k] * s[k * step]);
        }
        dst[static_cast<std::ptrdiff_t>(x) * step] = Clamp8(sum);
    }
}

const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Every tap in one sweep along the row, for the common tap counts (what the SIMD pass leaves,
// or all of it without AVX2).
template <int Taps>
void RowVFixed(const std::uint8_t* const* rows, const std::int16_t* weights,
               std::uint8_t* __restrict out, int count) {
    const std::uint8_t* r[Taps];
    int w[Taps];
    for (int k = 0; k < Taps; ++k) {
        r[k] = rows[k];
        w[k] = weights[k];
    }
    for (int x = 0; x < count; ++x) {
        Sum sum = Rounder;
        for (int k = 0; k < Taps; ++k) {
            sum += static_cast<Sum>(w[k] * r[k][x]);
        }
        out[x] = Clamp8(sum);
    }
}

// Plain loops over a row, one or two source rows at a time into 32-bit sums, that the
// compiler vectorises; built for AVX2 and the baseline, the right one chosen at load time.
[[gnu::target_clones("avx2", "default")]] void RowV(const std::uint8_t* const* rows,
                                                    const std::int16_t* weights, int taps,
                                                    std::uint8_t* __restrict out, int count,
                                                    Sum* __restrict sums) {
    {
        const std::uint8_t* __restrict a = rows[0];
        const int wa = weights[0];
        for (int x = 0; x < count; ++x) {
            sums[x] = static_cast<Sum>(Rounder + wa * a[x]);
        }
    }
    int k = 1;
    for (; k + 1 < taps; k += 2) {
        const std::uint8_t* __restrict a = rows[k];
        const std::uint8_t* __restrict b = rows[k + 1];
        const int wa = weights[k];
        const int wb = weights[k + 1];
        for (int x = 0; x < count; ++x) {
            sums[x] += static_cast<Sum>(wa * a[x] + wb * b[x]);
        }
    }
    if (k < taps) {
        const std::uint8_t* __restrict a = rows[k];
        const int wa = weights[k];
        for (int x = 0; x < count; ++x) {
            sums[x] += static_cast<Sum>(wa * a[x]);
        }
    }
    for (int x = 0; x < count; ++x) {
        out[x] = Clamp8(sums[x]);
    }
}

} // namespace

namespace {

// One row of contiguous samples: the SIMD passes as far as their windows stay inside the
// row, the rest one by one.
void RowHPlanar(const ResamplingProgram& program, const std::uint8_t* s, std::uint8_t* d) {
    const int* offsets = program.Offsets.data();
    const std::int16_t* weights = program.Weights.data();
    const int count = program.TargetSize;
    int done = 0;
    if (hasAvx2) {
        const std::int16_t* w8 = program.Weights8.data();
        if (program.Chunks == 1) {
            done = avx2::RowH8(s, d, offsets, w8, program.Vectorised);
        }
        done += avx2::RowH(s, d + done, offsets + done, w8 + done * 8, program.Chunks,
                           program.Vectorised - done);
    }
    const int* o = offsets + done;
    const std::int16_t* w = weights + static_cast<std::ptrdiff_t>(done) * program.Taps;
    std::uint8_t* out = d + done;
    const int rest = count - done;
    switch (program.Taps) {
    case 1:
        RowH<1>(s, out, o, w, rest);
        break;
    case 2:
        RowH<2>(s, out, o, w, rest);
        break;
    case 3:
        RowH<3>(s, out, o, w, rest);
        break;
    case 4:
        RowH<4>(s, out, o, w, rest);
        break;
    case 5:
        RowH<5>(s, out, o, w, rest);
        break;
    case 6:
        RowH<6>(s, out, o, w, rest);
        break;
    case 8:
        RowH<8>(s, out, o, w, rest);
        break;
    default:
        RowHStep(s, out, o, w, program.Taps, rest, 1);
        break;
    }
}

} // namespace

void ResampleRowsH(const ResamplingProgram& program, const std::uint8_t* src, int srcPitch,
                   std::uint8_t* dst, int dstPitch, int first, int last, int step) {
    if (step == 1) {
        for (int y = first; y < last; ++y) {
            RowHPlanar(program, src + static_cast<std::ptrdiff_t>(y) * srcPitch,
                       dst + static_cast<std::ptrdiff_t>(y) * dstPitch);
        }
        return;
    }
    // An interleaved channel is copied out to a row of its own, filtered as a plane would
    // be, and put back.
    // The sizes in locals: a byte store may alias anything, which would reload them per sample.
    const int sourceSize = program.SourceSize;
    const int targetSize = program.TargetSize;
    std::vector<std::uint8_t> in(static_cast<std::size_t>(sourceSize));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(targetSize));
    for (int y = first; y < last; ++y) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        for (int i = 0; i < sourceSize; ++i) {
            in[i] = s[static_cast<std::ptrdiff_t>(i) * step];
        }
        RowHPlanar(program, in.data(), out.data());
        for (int x = 0; x < targetSize; ++x) {
            d[static_cast<std::ptrdiff_t>(x) * step] = out[x];
        }
    }
}

void ResampleRowsV(const ResamplingProgram& program, const std::uint8_t* src, int srcPitch,
                   std::uint8_t* dst, int dstPitch, int first, int last, int count, bool bottomUp) {
    const int taps = program.Taps;
    const int rows = program.TargetSize;
    const int srcRows = program.SourceSize;
    std::vector<const std::uint8_t*> sources(static_cast<std::size_t>(taps));
    std::vector<Sum> sums(static_cast<std::size_t>(count));
    for (int r = first; r < last; ++r) {
        const int i = bottomUp ? rows - 1 - r : r;
        for (int k = 0; k < taps; ++k) {
            const int j = program.Offsets[i] + k;
            const int memoryRow = bottomUp ? srcRows - 1 - j : j;
            sources[k] = src + static_cast<std::ptrdiff_t>(memoryRow) * srcPitch;
        }
        const std::int16_t* w = program.Weights.data() + static_cast<std::ptrdiff_t>(i) * taps;
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(r) * dstPitch;
        int done = 0;
        if (hasAvx2) {
            done = avx2::RowV(sources.data(), w, taps, out, count);
            for (int k = 0; k < taps; ++k) {
                sources[k] += done;
            }
        }
        switch (taps) {
        case 2:
            RowVFixed<2>(sources.data(), w, out + done, count - done);
            break;
        case 3:
            RowVFixed<3>(sources.data(), w, out + done, count - done);
            break;
        case 4:
            RowVFixed<4>(sources.data(), w, out + done, count - done);
            break;
        case 6:
            RowVFixed<6>(sources.data(), w, out + done, count - done);
            break;
        default:
            RowV(sources.data(), w, taps, out + done, count - done, sums.data());
            break;
        }
    }
}

} // namespace tov::engine
