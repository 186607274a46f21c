#pragma once
// AviSynth+'s 8-bit resampler: a kernel turned into a fixed program of integer weights per
// output sample (14-bit fixed point, each row of weights summing to exactly 1 << 14), and the
// horizontal and vertical passes that apply it with the same rounding. The program is built
// once per filter; applying it costs only integer multiply-adds.
#include <cstdint>
#include <vector>

namespace tov::engine {

enum class ResampleKernel { Bilinear, Bicubic, Lanczos, Spline16, Spline36, Gauss };

// A kernel with its parameters: b and c for Bicubic, taps for Lanczos.
class ResampleFilter {
public:
    ResampleFilter(ResampleKernel kernel, double b = 1.0 / 3, double c = 1.0 / 3, int taps = 3);
    // Gauss with its p, base and support (0: the support where the kernel falls to 0.01),
    // held to the ranges AviSynth+ holds them to.
    static ResampleFilter Gauss(double p, double base, double support);

    // The distance from the centre beyond which the kernel is zero.
    double Support() const { return support_; }
    double Value(double x) const;

private:
    ResampleKernel kernel_;
    double support_ = 1;
    // Bicubic's polynomial, |x| < 1 and 1 <= |x| < 2.
    double p0_ = 0, p2_ = 0, p3_ = 0, q0_ = 0, q1_ = 0, q2_ = 0, q3_ = 0;
    double taps_ = 3;
    double gaussP_ = 0;
    double gaussB_ = 2;
};

// The weights for one dimension: output sample i is the sum over k < Taps of
// Weights[i * Taps + k] * source[Offsets[i] + k], plus 1 << 13, shifted right by 14 and
// clamped to 0..255. Offsets[i] + Taps never passes the source's end.
struct ResamplingProgram {
    int SourceSize = 0;
    int TargetSize = 0;
    int Taps = 0;
    std::vector<int> Offsets;
    std::vector<std::int16_t> Weights;
    // The same weights in rows of Chunks * 8 (zeros after Taps), for the SIMD pass that
    // reads 8 samples at a time; it serves the first Vectorised outputs, whose reads stay
    // inside the source.
    int Chunks = 1;
    int Vectorised = 0;
    std::vector<std::int16_t> Weights8;

    // centre: where a sample sits inside its cell (0.5 for luma; 0.25 for chroma beside the
    // left luma sample of a 2:1 subsampled plane). start and window: where the source window
    // begins and how long it is, in source samples (0: the whole source; Bob moves it by a
    // quarter of a line, the resizers' src_left ... take part of it).
    static ResamplingProgram Build(const ResampleFilter& filter, int sourceSize, int targetSize,
                                   double centre = 0.5, double start = 0.0, double window = 0.0);

    // How many programs have been built in this process: filters build theirs when they are
    // made, never per frame.
    static long Built();
};

// The passes over one plane of 8-bit samples. step: bytes between one sample and the next of
// the same channel along a row (1 planar, 3 or 4 packed RGB, 2 luma of YUY2, 4 its chroma);
// rows [first, last) of the output are written, count samples each.
void ResampleRowsH(const ResamplingProgram& program, const std::uint8_t* src, int srcPitch,
                   std::uint8_t* dst, int dstPitch, int first, int last, int step);

// Output rows [first, last) from the source rows the program names, count bytes each.
// bottomUp: rows are counted from the bottom of the picture (packed RGB, as AviSynth stores
// it), so output row r is the program's row (rows - 1 - r).
void ResampleRowsV(const ResamplingProgram& program, const std::uint8_t* src, int srcPitch,
                   std::uint8_t* dst, int dstPitch, int first, int last, int count, bool bottomUp);

} // namespace tov::engine
