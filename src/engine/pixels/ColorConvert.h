#pragma once
// Colour conversions between RGB32, RGB24, YUY2, YV12, YV24 and Y8 with AviSynth+'s 8-bit
// arithmetic: integer matrices for the weights and ranges of ConversionColours (15-bit scale
// towards YUV, 13-bit towards RGB, the same rounding and clamping) and chroma resampled as a plane
// of its own with the resampler and chroma sites of ChromaOptions. Everything that depends on
// the sizes is worked out once, when the converter is made.
#include "engine/ClipInfo.h"
#include "engine/FramePool.h"
#include "engine/RowWorkers.h"
#include "engine/pixels/Resampler.h"
#include "frames/FrameImage.h"

#include <cstdint>

namespace tov::engine {

class EngineFrame;

// What the two sides of a conversion mean: the weights of the YUV side's matrix and each
// side's range. AviSynth+ 3.7.5 takes them from the source clip's _Matrix and _ColorRange
// marks when no matrix is named (ColoursFor).
struct ConversionColours {
    double Kr = 0.299;
    double Kb = 0.114;
    bool FullYuv = false;    // YUV at 0-255 instead of 16-235/16-240
    bool LimitedRgb = false; // RGB at 16-235, as ColorBars makes it
};

// The colours AviSynth+ 3.7.5 converts a clip of `in` to `to` with when no matrix is named:
// towards RGB, the clip's matrix and range marks (BT.601 and limited range where it has none);
// from RGB, BT.601 from the RGB's range to limited range, except that greyscale keeps the
// RGB's range (full unless marked studio range). False for a matrix mark that has no
// weights (YCgCo, ICtCp, ...), which AviSynth+ refuses.
bool ColoursFor(const ClipInfo& in, PixelFormat to, ConversionColours& colours);

// The weights AviSynth+ builds its integer matrices from; false for a matrix it has none for
// (an unspecified one among them).
bool WeightsOf(ColourMatrix m, ConversionColours& colours);

// RGB to YUV, 15-bit fixed point: Y = (yr*r + yg*g + yb*b + round) >> 15 + OffsetY and so on,
// after RgbOffset is added to each of r, g, b.
struct RgbToYuvMatrix {
    int Yr = 0, Yg = 0, Yb = 0;
    int Ur = 0, Ug = 0, Ub = 0;
    int Vr = 0, Vg = 0, Vb = 0;
    int RgbOffset = 0;
    int OffsetY = 16;
    // The chroma factors of AviSynth+'s direct RGB to YUY2 conversion (B - Y and R - Y).
    int Ku = 0, Kv = 0, KuLuma = 0, KvLuma = 0;

    static RgbToYuvMatrix Make(const ConversionColours& c);
};

// YUV to RGB, 13-bit fixed point, from Y - OffsetY, U - 128, V - 128; OffsetRgb is added to
// the result.
struct YuvToRgbMatrix {
    int Yr = 0, Yg = 0, Yb = 0;
    int Ur = 0, Ug = 0, Ub = 0;
    int Vr = 0, Vg = 0, Vb = 0;
    int OffsetY = 16;
    int OffsetRgb = 0;

    static YuvToRgbMatrix Make(const ConversionColours& c);
};

// AviSynth+'s direct YUY2 to RGB conversion: 14-bit factors for Y - OffsetY and for chroma
// offsets counted twice (a sample doubled, or two neighbours summed).
struct Yuy2ToRgbFactors {
    int Y = 0, Ub = 0, Ug = 0, Vg = 0, Vr = 0;
    int OffsetY = 16;
    int OffsetRgb = 0;

    static Yuy2ToRgbFactors Make(const ConversionColours& c);
};

// How chroma is taken from one subsampling to another: the resampler, where the source's and
// the target's chroma sit (read only for 4:2:0 and 4:2:2; Unset counts as Left), whether
// 4:2:0 chroma is handled per field, and whether AviSynth+'s direct YV12 <-> YUY2 arithmetic
// is used (it is unless chroma options were given).
struct ChromaOptions {
    ResampleFilter Filter{ResampleKernel::Bicubic};
    ChromaSite In = ChromaSite::Left;
    ChromaSite Out = ChromaSite::Left;
    bool Interlaced = false;
    bool Direct = true;
};

class ColorConverter {
public:
    // Throws Error for a chroma site the source's or target's subsampling cannot have.
    ColorConverter(PixelFormat from, PixelFormat to, int width, int height,
                   const ConversionColours& colours, const ChromaOptions& chroma = {});
    // limitedRgb: an RGB source holds studio-range levels; YUV is BT.601 in limited range.
    ColorConverter(PixelFormat from, PixelFormat to, int width, int height, bool limitedRgb);

    PixelFormat From() const { return from_; }
    PixelFormat To() const { return to_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // src and dst: frames of the formats and size given when the converter was made.
    void Convert(const EngineFrame& src, EngineFrame& dst, FramePool& pool,
                 RowWorkers& workers) const;

private:
    struct Planes {
        const std::uint8_t* Data[3] = {nullptr, nullptr, nullptr};
        int Pitch[3] = {0, 0, 0};
    };
    static int SubX(PixelFormat f);
    static int SubY(PixelFormat f);

    PixelFormat from_;
    PixelFormat to_;
    int width_;
    int height_;
    RgbToYuvMatrix toYuv_;
    YuvToRgbMatrix toRgb_;
    Yuy2ToRgbFactors yuy2ToRgb_;
    // Chroma from the source's subsampling and site to the target's, per plane (U, V) and,
    // interlaced, per field (top, bottom): a horizontal and a vertical pass, each present only
    // when it moves or resizes, in the order AviSynth+'s resizer takes them.
    struct ChromaPass {
        bool H = false;
        bool V = false;
        bool HFirst = true;
        ResamplingProgram ProgramH;
        ResamplingProgram ProgramV;
    };
    void ResampleChroma(const ChromaPass& pass, const std::uint8_t* src, int srcPitch,
                        std::uint8_t* dst, int dstPitch, int srcH, int dstH, FramePool& pool,
                        RowWorkers& workers) const;
    ChromaPass passes_[2][2];
    bool interlaced_ = false;
    bool direct_ = true;
    int srcChromaW_ = 0, srcChromaH_ = 0;
    int dstChromaW_ = 0, dstChromaH_ = 0;
};

} // namespace tov::engine
