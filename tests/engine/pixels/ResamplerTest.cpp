// The resizers against values AviSynth+ 3.7.5 gives for the same step edges, and the
// resampler's programs on their own.
#include "engine/pixels/Resampler.h"
#include "engine/EngineTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace tov::test {
namespace {

using engine::ResampleFilter;
using engine::ResampleKernel;
using engine::ResamplingProgram;

// Two 8x8 blank halves, black and `colour`, side by side (or one over the other), resized.
struct ResizeCase {
    const char* format;
    const char* colour;
    bool vertical;
    const char* call;
    int plane;
    std::vector<int> expected; // along row 0 (column 0 when vertical), first channel
};

// Gives each parameterised case the fixture's Open helper and one ResizeCase.
class ResizeEdgeTest : public EngineFixture, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeEdgeTest, EdgeComesOutAsAviSynthMakesIt) {
    const ResizeCase& c = GetParam();
    const std::string f = c.format;
    // The left (or top) half is black and the other half is `colour`. Each half is two frames of
    // 8x8 in `format`, so v1 is 16x8, or 8x16 when stacked vertically. The script's result is v2.
    OpenResult r = Open(
        "edge.avs",
        {"v7 = BlankClip( 2, 8, 8, \"" + f + "\", 25, 1, 44100, True, True, $000000)",
         "v8 = BlankClip( 2, 8, 8, \"" + f + "\", 25, 1, 44100, True, True, " + c.colour + ")",
         std::string(c.vertical ? "v1 = StackVertical( v7, v8)" : "v1 = StackHorizontal( v7, v8)"),
         std::string("v2 = ") + c.call},
        "v2");
    // Stops before Reader is used when the script did not open.
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    // Frame 0 in the clip's own pixel format, with its planes as the engine keeps them.
    FrameImage img = r.Reader->NativeFrame(0);
    // Bytes between the first channels of neighbouring pixels in plane 0. RGB32 uses 4, RGB24 uses
    // 3, and YUY2 uses 2, since its luma sits in every other byte. Planar formats use 1. Planes 1
    // and 2 keep the step of 1.
    int step = 1;
    if (c.plane == 0) {
        // With both halves black or white, every channel of an RGB pixel holds the same value, so
        // reading the pixel's first byte is enough.
        step = img.Format == PixelFormat::RGB32   ? 4
               : img.Format == PixelFormat::RGB24 ? 3
               : img.Format == PixelFormat::YUY2  ? 2
                                                  : 1;
    }
    // Width of the plane being read. Only YV12 halves it for chroma; YV24 chroma is full size. For
    // example, YV12 resized to 24 wide gives a 12-wide plane 1, which matches the 12 expected
    // values of the Spline16Resize case.
    const int pw =
        c.plane == 0 ? img.Width : (img.Format == PixelFormat::YV12 ? img.Width / 2 : img.Width);
    // Height follows the same rule, so a vertical YV12 chroma case would read half the rows.
    const int ph =
        c.plane == 0 ? img.Height : (img.Format == PixelFormat::YV12 ? img.Height / 2 : img.Height);
    std::vector<int> got;
    // Down the frame, byte 0 of each row of the plane.
    if (c.vertical) {
        for (int y = 0; y < ph; ++y) {
            got.push_back(img.Row(c.plane, y)[0]);
        }
    } else {
        // Along row 0, one sample per pixel, skipping the other channels of packed formats.
        for (int x = 0; x < pw; ++x) {
            got.push_back(img.Row(c.plane, 0)[x * step]);
        }
    }
    // The message names the format and the call, so a failing row of the table can be found.
    EXPECT_EQ(got, c.expected) << f << " " << c.call;
}

// Each expected list has one value per output pixel of the plane read. Black comes out as 16 and
// white as 235 in the YUV formats, and as 0 and 255 in RGB. Values beyond those, such as 0 and
// 251, are kernel overshoot clamped into 0..255. Resizing the 16x8 Y8 picture to 1x1 gives 126,
// between the two halves.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeEdgeTest,
    testing::Values(
        ResizeCase{"YV12", "$FFFFFF", false, "BilinearResize( v1, 24, 8)", 0, {16,  16,  16,  16,
                                                                               16,  16,  16,  16,
                                                                               16,  16,  16,  53,
                                                                               198, 235, 235, 235,
                                                                               235, 235, 235, 235,
                                                                               235, 235, 235, 235}},
        ResizeCase{"YV12",
                   "$FFFFFF",
                   false,
                   "BicubicResize( v1, 12, 8)",
                   0,
                   {16, 16, 16, 16, 15, 35, 216, 236, 235, 235, 235, 235}},
        ResizeCase{"YV12",
                   "$FFFFFF",
                   false,
                   "BicubicResize( v1, 22, 8, 0.0, 0.75)",
                   0,
                   {16,  16,  16,  16,  16,  16,  16,  16,  16,  0,   41,
                    210, 251, 235, 235, 235, 235, 235, 235, 235, 235, 235}},
        ResizeCase{
            "YV12", "$FFFFFF", false, "LanczosResize( v1, 32, 8)", 0, {16,  16,  16,  16,  16,  16,
                                                                       16,  16,  16,  16,  16,  18,
                                                                       23,  3,   0,   62,  189, 255,
                                                                       248, 228, 233, 235, 235, 235,
                                                                       235, 235, 235, 235, 235, 235,
                                                                       235, 235}},
        ResizeCase{"YV12",
                   "$FFFFFF",
                   false,
                   "Spline36Resize( v1, 10, 8)",
                   0,
                   {16, 16, 17, 13, 28, 223, 238, 234, 235, 235}},
        ResizeCase{"YV12", "$FFFFFF", false, "GaussResize( v1, 20, 8)", 0, {16,  16,  16,  16,
                                                                            16,  16,  16,  16,
                                                                            16,  49,  202, 235,
                                                                            235, 235, 235, 235,
                                                                            235, 235, 235, 235}},
        ResizeCase{"YV12",
                   "$0000FF",
                   false,
                   "Spline16Resize( v1, 24, 8)",
                   1,
                   {128, 128, 128, 128, 120, 143, 225, 248, 240, 240, 240, 240}},
        ResizeCase{"YV24", "$0000FF", false, "Lanczos4Resize( v1, 21, 8)", 2, {128, 128, 128, 128,
                                                                               128, 128, 128, 128,
                                                                               128, 130, 119, 108,
                                                                               110, 110, 110, 110,
                                                                               110, 110, 110, 110,
                                                                               110}},
        ResizeCase{"RGB32", "$FFFFFF", false, "BicubicResize( v1, 20, 8)", 0, {0,   0,   0,   0,
                                                                               0,   0,   0,   0,
                                                                               0,   30,  225, 255,
                                                                               255, 255, 255, 255,
                                                                               255, 255, 255, 255}},
        ResizeCase{"RGB32",
                   "$FFFFFF",
                   false,
                   "Spline16Resize( v1, 9, 8)",
                   0,
                   {0, 0, 0, 0, 128, 255, 255, 255, 255}},
        ResizeCase{"RGB24",
                   "$FFFFFF",
                   false,
                   "Lanczos4Resize( v1, 27, 8)",
                   0,
                   {0,   0,   0,   0,   0,   0,   0,   0,   0,   4,   11,  0,   0,  128,
                    255, 255, 244, 251, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        ResizeCase{"YUY2", "$0000FF", false, "LanczosResize( v1, 24, 8)", 0, {16, 16, 16, 16, 16,
                                                                              16, 16, 16, 16, 17,
                                                                              13, 19, 38, 44, 40,
                                                                              41, 41, 41, 41, 41,
                                                                              41, 41, 41, 41}},
        ResizeCase{"Y8",
                   "$FFFFFF",
                   false,
                   "Spline36Resize( v1, 13, 8)",
                   0,
                   {16, 16, 16, 16, 20, 0, 126, 254, 231, 235, 235, 235, 235}},
        ResizeCase{"Y8", "$FFFFFF", false, "BilinearResize( v1, 1, 1)", 0, {126}},
        ResizeCase{"RGB32", "$FFFFFF", true, "BicubicResize( v1, 8, 24)", 0, {0,   0,   0,   0,
                                                                              0,   0,   0,   0,
                                                                              0,   0,   0,   43,
                                                                              212, 255, 255, 255,
                                                                              255, 255, 255, 255,
                                                                              255, 255, 255, 255}},
        ResizeCase{"RGB24",
                   "$FFFFFF",
                   true,
                   "Spline36Resize( v1, 8, 11)",
                   0,
                   {0, 0, 0, 4, 0, 128, 255, 251, 255, 255, 255}},
        ResizeCase{"YV12",
                   "$FFFFFF",
                   true,
                   "LanczosResize( v1, 8, 10)",
                   0,
                   {16, 16, 17, 13, 26, 225, 238, 234, 235, 235}},
        ResizeCase{"YUY2",
                   "$FFFFFF",
                   true,
                   "BicubicResize( v1, 8, 30, 1.0, 0.0)",
                   0,
                   {16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  16,  29,  83,
                    168, 222, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235}},
        ResizeCase{
            "Y8", "$FFFFFF", true, "GaussResize( v1, 8, 7)", 0, {16, 16, 20, 126, 231, 235, 235}},
        ResizeCase{"Y8",
                   "$FFFFFF",
                   true,
                   "BilinearResize( v1, 1, 16)",
                   0,
                   {16, 16, 16, 16, 16, 16, 16, 16, 235, 235, 235, 235, 235, 235, 235, 235}}));

// A checkerboard of four 8x8 blocks resized in both directions: the pass that keeps the
// larger picture in between goes first, and its rounding shows in the result. The first
// plane is compared whole, by an FNV-1a hash of AviSynth+'s output.
struct CheckerCase {
    // Pixel type given to both BlankClips.
    const char* format;
    // Resize expression assigned to v2; it refers to the 16x16 checkerboard v1.
    const char* call;
    // Expected 64-bit FNV-1a hash of plane 0's visible bytes.
    std::uint64_t hash;
};

// Gives each parameterised case the fixture's Open helper and one CheckerCase.
class ResizeCheckerTest : public EngineFixture, public testing::WithParamInterface<CheckerCase> {};

TEST_P(ResizeCheckerTest, BothPassesInAviSynthsOrder) {
    const CheckerCase& c = GetParam();
    const std::string f = c.format;
    // v5 is black beside white and v6 is white beside black. v5 over v6 makes a 16x16 board of
    // four 8x8 blocks.
    OpenResult r =
        Open("checker.avs",
             {"v7 = BlankClip( 2, 8, 8, \"" + f + "\", 25, 1, 44100, True, True, $000000)",
              "v8 = BlankClip( 2, 8, 8, \"" + f + "\", 25, 1, 44100, True, True, $FFFFFF)",
              "v5 = StackHorizontal( v7, v8)", "v6 = StackHorizontal( v8, v7)",
              "v1 = StackVertical( v5, v6)", std::string("v2 = ") + c.call},
             "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    // Bytes of a row that are hashed. These are four per pixel for RGB32 and one for the YV12 luma
    // plane, the only two formats in the table. Bytes past the picture's width in a row are not
    // hashed.
    const int bytes = img.Width * (img.Format == PixelFormat::RGB32 ? 4 : 1);
    // Starts from the FNV-1a 64-bit offset basis. Each byte is XORed in, then the hash is
    // multiplied by the 64-bit FNV prime, row by row.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int y = 0; y < img.Height; ++y) {
        for (int x = 0; x < bytes; ++x) {
            hash = (hash ^ img.Row(0, y)[x]) * 0x100000001b3ull;
        }
    }
    EXPECT_EQ(hash, c.hash) << f << " " << c.call;
}

// Each resize appears with width and height swapped (22x10 and 10x22), so each order of the two
// passes is hashed. The bicubic cases use b 0 and c 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeCheckerTest,
    testing::Values(
        CheckerCase{"YV12", "LanczosResize( v1, 22, 10)", 0x41598f131d2c927bull},
        CheckerCase{"YV12", "LanczosResize( v1, 10, 22)", 0x35534deb6f6c5157ull},
        CheckerCase{"YV12", "BicubicResize( v1, 30, 6, 0.0, 1.0)", 0xd3d625aa68af66afull},
        CheckerCase{"RGB32", "LanczosResize( v1, 22, 10)", 0x04a23c8b46bc7895ull},
        CheckerCase{"RGB32", "LanczosResize( v1, 10, 22)", 0x941e1610e6f07db5ull},
        CheckerCase{"RGB32", "BicubicResize( v1, 30, 6, 0.0, 1.0)", 0xb8ed488f74a6f7d5ull}));

// Every output sample's weights add up to one in 14-bit fixed point, and no tap reads
// outside the source, whatever the sizes.
TEST(ResamplingProgramTest, WeightsSumToOneAndStayInside) {
    // Second and third arguments are the bicubic b and c, as in BicubicResize( v1, w, h, b, c).
    // The Lanczos one is built with a tap count of 4.
    const ResampleFilter filters[] = {
        ResampleFilter(ResampleKernel::Bilinear), ResampleFilter(ResampleKernel::Bicubic, 0, 0.75),
        ResampleFilter(ResampleKernel::Lanczos, 0, 0, 4), ResampleFilter(ResampleKernel::Spline36),
        ResampleFilter(ResampleKernel::Gauss)};
    // Pairs of source and output size. They include a single sample either way, up- and
    // down-sizing, and sizes that do not divide each other.
    const std::pair<int, int> sizes[] = {{1, 1},      {1, 7},       {7, 1},   {2, 3}, {5, 64},
                                         {720, 1280}, {1920, 1280}, {97, 13}, {16, 3}};
    for (const ResampleFilter& f : filters) {
        for (auto [from, to] : sizes) {
            ResamplingProgram p = ResamplingProgram::Build(f, from, to);
            // One offset per output sample.
            ASSERT_EQ(static_cast<int>(p.Offsets.size()), to);
            // Weights are flat: output i's Taps weights sit at [i*Taps, (i+1)*Taps).
            ASSERT_EQ(static_cast<int>(p.Weights.size()), to * p.Taps);
            ASSERT_GE(p.Taps, 1);
            for (int i = 0; i < to; ++i) {
                EXPECT_GE(p.Offsets[i], 0);
                // Each output reads the window [Offsets[i], Offsets[i] + Taps), which must lie
                // inside [0, from). From 1 sample, this together with Taps >= 1 forces Taps to be
                // exactly 1.
                EXPECT_LE(p.Offsets[i] + p.Taps, from) << from << "->" << to << " at " << i;
                const auto w = p.Weights.begin() + static_cast<std::ptrdiff_t>(i) * p.Taps;
                // A sum of 1 << 14 = 16384 passes a flat input through unchanged. With the
                // rounding half added, v*16384 + 8192 shifted right by 14 gives v again.
                EXPECT_EQ(std::accumulate(w, w + p.Taps, 0), 1 << 14)
                    << from << "->" << to << " at " << i;
            }
        }
    }
}

// Bilinear, 4 samples to 8: the first output sits a quarter sample before the first input,
// and its weight outside the picture goes to the edge sample.
TEST(ResamplingProgramTest, BilinearDoublingWeights) {
    // Bilinear from 4 samples to 8, the program checked entry by entry.
    ResamplingProgram p = ResamplingProgram::Build(ResampleFilter(ResampleKernel::Bilinear), 4, 8);
    ASSERT_EQ(p.Taps, 2);
    // Outputs 0 to 2 read from sample 0, outputs 3 and 4 from sample 1, and outputs 5 to 7 from
    // sample 2, with two taps each.
    EXPECT_EQ(p.Offsets, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2}));
    // Weights in pairs per output. Output 0 puts all 16384 on sample 0. Output 1 puts 0.75 (12288)
    // on sample 0 and 0.25 (4096) on sample 1. Output 7 mirrors output 0 on the last sample.
    EXPECT_EQ(p.Weights,
              (std::vector<std::int16_t>{16384, 0, 12288, 4096, 4096, 12288, 12288, 4096, 4096,
                                         12288, 12288, 4096, 4096, 12288, 0, 16384}));
    // A step between samples 1 and 2.
    std::vector<std::uint8_t> src{0, 0, 255, 255};
    std::vector<std::uint8_t> dst(8);
    // One row, with one byte between samples. The last argument is the distance between samples,
    // as the packed cases further on show.
    engine::ResampleRowsH(p, src.data(), 4, dst.data(), 8, 0, 1, 1);
    // Output 3 is 255*4096 + 8192 = 1052672, shifted right by 14 gives 64. Output 4 is 255*12288 +
    // 8192 = 3141632, which gives 191.
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{0, 0, 0, 64, 191, 255, 255, 255}));
}

// Sums beyond the 8-bit range are clamped, not wrapped: a sharp kernel overshoots a step.
TEST(ResamplingProgramTest, OvershootIsClamped) {
    // Three-lobe Lanczos, 8 samples up to 32 across a 0-to-255 step.
    ResamplingProgram p =
        ResamplingProgram::Build(ResampleFilter(ResampleKernel::Lanczos, 0, 0, 3), 8, 32);
    std::vector<std::uint8_t> src{0, 0, 0, 0, 255, 255, 255, 255};
    std::vector<std::uint8_t> dst(32);
    engine::ResampleRowsH(p, src.data(), 8, dst.data(), 32, 0, 1, 1);
    // At 13 the sum dips below 0 and at 18 it rises past 255; both are pinned to the range's ends.
    EXPECT_EQ(dst[13], 0);
    EXPECT_EQ(dst[18], 255);
    // Arguments are source pitch, destination pitch, first row, row count and width. A pitch of 1
    // with width 1 lays the same eight samples out as a column, one row per byte.
    std::vector<std::uint8_t> column(32);
    engine::ResampleRowsV(p, src.data(), 1, column.data(), 1, 0, 32, 1, false);
    // The vertical pass clamps the same way and gives the horizontal pass's 32 values.
    EXPECT_EQ(column, dst);
}

// The passes, whichever way they run (eight or four outputs at a time, one by one near the
// end of a row, one sweep per tap count), give what the program says sample by sample.
TEST(ResamplingProgramTest, PassesFollowTheProgram) {
    // Fixed-seed linear congruential generator, so the data is the same on every run.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat with short periods.
        return static_cast<std::uint8_t>(seed >> 24);
    };
    const int from = 300;
    // Three bytes per sample, so the same buffer also serves as a packed row read every third
    // byte.
    std::vector<std::uint8_t> src(static_cast<std::size_t>(from) * 3);
    for (auto& v : src) {
        v = next();
    }
    const ResampleFilter filters[] = {
        ResampleFilter(ResampleKernel::Bilinear), ResampleFilter(ResampleKernel::Bicubic, 0, 0.75),
        ResampleFilter(ResampleKernel::Lanczos, 0, 0, 4), ResampleFilter(ResampleKernel::Gauss)};
    for (const ResampleFilter& f : filters) {
        // Output sizes around 8 and its multiples, both below and above 300. These reach the wide
        // steps and the one-by-one tail of each pass, downsizing and upsizing.
        for (int to : {1, 7, 8, 13, 64, 150, 299, 301, 640, 1001}) {
            ResamplingProgram p = ResamplingProgram::Build(f, from, to);
            // Reference sample: the signed weighted sum plus the rounding half (1 << 13), shifted
            // right by 14 and clamped to 0..255. For example, a lone weight of 16384 on the value
            // 200 gives (3276800 + 8192) >> 14 = 200.
            auto expect = [&](int i, auto sample) {
                int sum = 1 << 13;
                for (int k = 0; k < p.Taps; ++k) {
                    sum += p.Weights[static_cast<std::size_t>(i) * p.Taps + k] *
                           sample(p.Offsets[i] + k);
                }
                return std::clamp(sum >> 14, 0, 255);
            };
            std::vector<std::uint8_t> row(static_cast<std::size_t>(to) * 3);
            // One row with a step of 1. Only one row is run, so the pitches of 0 are never stepped
            // over.
            engine::ResampleRowsH(p, src.data(), 0, row.data(), 0, 0, 1, 1);
            for (int i = 0; i < to; ++i) {
                ASSERT_EQ(row[i], expect(i, [&](int j) { return src[j]; }))
                    << "taps " << p.Taps << ", " << from << "->" << to << " at " << i;
            }
            // Step 3: every third source byte is read and every third byte of `row` is written.
            engine::ResampleRowsH(p, src.data(), 0, row.data(), 0, 0, 1, 3);
            for (int i = 0; i < to; ++i) {
                ASSERT_EQ(row[i * 3], expect(i, [&](int j) { return src[j * 3]; }))
                    << "packed, taps " << p.Taps << ", " << from << "->" << to << " at " << i;
            }
            // Three columns, the source's rows running down them.
            std::vector<std::uint8_t> column(static_cast<std::size_t>(to) * 3);
            // With a source pitch of 1, row j, column x is src[j + x]. The buffer's extra bytes
            // keep columns 1 and 2 inside it, and only column 0 is checked.
            engine::ResampleRowsV(p, src.data(), 1, column.data(), 3, 0, to, 3, false);
            for (int i = 0; i < to; ++i) {
                ASSERT_EQ(column[static_cast<std::size_t>(i) * 3],
                          expect(i, [&](int j) { return src[j]; }))
                    << "vertical, taps " << p.Taps << ", " << from << "->" << to << " at " << i;
            }
        }
    }
}

// A hostile bicubic (b 30000) makes weights whose sum, over a thousand taps that all read 255
// where the weight is negative, passes the int range: every pass keeps it modulo 2^32, as the
// SIMD lanes do, and all of them give the same samples.
TEST(ResamplingProgramTest, SumsPastTheIntRangeWrapAlikeOnEveryPass) {
    // A single output from 1000 inputs, so one output's window is as wide as the kernel makes it.
    const int from = 1000;
    const int to = 1;
    ResamplingProgram p =
        ResamplingProgram::Build(ResampleFilter(ResampleKernel::Bicubic, 30000, 1), from, to);
    // Sets 255 only under negative weights and 0 elsewhere, so no product is positive. `widest`
    // adds up the sum's magnitude in 64 bits.
    std::vector<std::uint8_t> src(from, 0);
    std::int64_t widest = 0;
    for (int k = 0; k < p.Taps; ++k) {
        if (p.Weights[k] < 0) {
            src[p.Offsets[0] + k] = 255;
            widest -= 255 * p.Weights[k];
        }
    }
    // Guards the premise: unless the magnitude passes 2^31, the passes would never wrap and the
    // test would prove nothing.
    ASSERT_GT(widest, std::int64_t{1} << 31) << "the fixture no longer passes the int range";
    std::vector<std::uint8_t> expected(to);
    for (int i = 0; i < to; ++i) {
        // The reference adds in uint32_t, where wrapping modulo 2^32 is defined. Each int product
        // is converted to it modulo 2^32. The cast back to int32_t reads the wrapped bits as
        // signed, which is modular from C++20.
        std::uint32_t sum = 1 << 13;
        for (int k = 0; k < p.Taps; ++k) {
            sum += static_cast<std::uint32_t>(p.Weights[static_cast<std::size_t>(i) * p.Taps + k] *
                                              src[p.Offsets[i] + k]);
        }
        expected[i] =
            static_cast<std::uint8_t>(std::clamp(static_cast<std::int32_t>(sum) >> 14, 0, 255));
    }
    std::vector<std::uint8_t> row(to);
    engine::ResampleRowsH(p, src.data(), 0, row.data(), 0, 0, 1, 1);
    EXPECT_EQ(row, expected);

    // Same samples at every third byte, for the packed horizontal pass.
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(from) * 3);
    for (int j = 0; j < from; ++j) {
        packed[static_cast<std::size_t>(j) * 3] = src[j];
    }
    std::vector<std::uint8_t> packedOut(static_cast<std::size_t>(to) * 3);
    engine::ResampleRowsH(p, packed.data(), 0, packedOut.data(), 0, 0, 1, 3);
    EXPECT_EQ(packedOut[0], expected[0]);

    // Down 40 columns alike: the SIMD pass takes 32 of them, the plain one the rest.
    const int columns = 40;
    // Every row of the 40-column plane holds one value, so each column has the same input and must
    // give the same expected sample.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(from) * columns);
    for (int j = 0; j < from; ++j) {
        std::fill_n(plane.begin() + static_cast<std::ptrdiff_t>(j) * columns, columns, src[j]);
    }
    std::vector<std::uint8_t> down(static_cast<std::size_t>(to) * columns);
    engine::ResampleRowsV(p, plane.data(), columns, down.data(), columns, 0, to, columns, false);
    for (int i = 0; i < to; ++i) {
        for (int x = 0; x < columns; ++x) {
            ASSERT_EQ(down[static_cast<std::size_t>(i) * columns + x], expected[i])
                << "row " << i << ", column " << x;
        }
    }
}

// A resize builds its programs when the script is opened; serving frames builds none.
TEST_F(EngineFixture, ResizeBuildsItsProgramsOnce) {
    // Built() is read before and after, so only this script's programs count, whatever other tests
    // built.
    const long before = ResamplingProgram::Built();
    // 64x48 YV12 to 100x70 changes both dimensions, so each plane kind needs a horizontal and a
    // vertical program.
    OpenResult r = Open("once.avs",
                        {"v1 = BlankClip( 20, 64, 48, \"YV12\", 25, 1, 44100, True, True, $336699)",
                         "v2 = BicubicResize( v1, 100, 70)"},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    const long built = ResamplingProgram::Built() - before;
    EXPECT_EQ(built, 4); // luma and chroma, each direction
    // Ten of the clip's 20 frames; any program built while serving would raise the count.
    for (int n = 0; n < 10; ++n) {
        r.Reader->NativeFrame(n);
    }
    // The count after serving equals the count after opening.
    EXPECT_EQ(ResamplingProgram::Built() - before, built);
}

// A size left as it was is no pass at all, as in AviSynth+: the picture comes through as is.
TEST_F(EngineFixture, UnchangedSizeIsUntouched) {
    // The same ColorBars twice, once through LanczosResize to its own size.
    OpenResult a = Open(
        "a.avs", {"v1 = ColorBars( 64, 48, \"YV24\")", "v2 = LanczosResize( v1, 64, 48)"}, "v2");
    OpenResult b = Open("b.avs", {"v1 = ColorBars( 64, 48, \"YV24\")"}, "v1");
    ASSERT_EQ(a.Failure, OpenFailure::None) << a.Detail;
    ASSERT_EQ(b.Failure, OpenFailure::None) << b.Detail;
    FrameImage x = a.Reader->NativeFrame(0);
    FrameImage y = b.Reader->NativeFrame(0);
    // Equal buffers byte for byte, padding included, not only equal pixels.
    ASSERT_EQ(x.Data.size(), y.Data.size());
    EXPECT_TRUE(std::equal(x.Data.begin(), x.Data.end(), y.Data.begin()));
}

} // namespace
} // namespace tov::test
