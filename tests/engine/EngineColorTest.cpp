// Colour functions, conversions, Blur and the resizers against pixel values taken from
// AviSynth+ 3.7.5 on flat frames of $FF8040 (orange), exactly.
#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include <array>

namespace tov::test {
namespace {

using testing::HasSubstr;

// One row of the table: a flat orange source in one format, a call on it, and the first pixel that
// must come out.
struct PixelCase {
    const char* format;          // of the flat source
    const char* call;            // on v1
    // Entries a format lacks stay 0, since FirstPixel fills those places with 0.
    std::array<int, 4> expected; // first pixel: Y U V (planar), Y U Y V (YUY2), B G R A (RGB32)
};

// Each case in the Table instantiation below runs MatchesAviSynth once.
class PixelTest : public EngineFixture, public testing::WithParamInterface<PixelCase> {};

// Gets the first pixel in the layout the expected arrays use. Planar YV12 and YV24 take sample
// (0,0) of each of the three planes. RGB24 takes the first three bytes of plane 0. Every other
// format, which covers YUY2 and RGB32, takes the first four bytes of plane 0: Y U Y V for YUY2 and
// B G R A for RGB32.
std::array<int, 4> FirstPixel(const FrameImage& f) {
    switch (f.Format) {
    case PixelFormat::YV12:
    case PixelFormat::YV24:
        // The fourth place is 0 so the array compares equal to cases that write 0 there.
        return {f.Row(0, 0)[0], f.Row(1, 0)[0], f.Row(2, 0)[0], 0};
    case PixelFormat::RGB24:
        return {f.Row(0, 0)[0], f.Row(0, 0)[1], f.Row(0, 0)[2], 0};
    default:
        return {f.Row(0, 0)[0], f.Row(0, 0)[1], f.Row(0, 0)[2], f.Row(0, 0)[3]};
    }
}

// Builds a two-frame 16x16 source of $FF8040 in the case's format and applies the call to it as
// v2. It then checks the first pixel of frame 1, the second frame.
TEST_P(PixelTest, MatchesAviSynth) {
    const PixelCase& c = GetParam();
    OpenResult r = Open("px.avs",
                        {std::string("v1 = BlankClip( 2, 16, 16, \"") + c.format +
                             "\", 25, 1, 44100, True, True, $FF8040)",
                         std::string("v2 = ") + c.call},
                        "v2");
    // Stops the test before r.Reader is used when the script fails, and prints the engine's
    // reason.
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(FirstPixel(r.Reader->NativeFrame(1)), c.expected) << c.format << " " << c.call;
}

// Some rows trace from others. Greyscale and SwapUV show that the YUV source is Y 152, U 81, V
// 189. Invert gives 255-152=103, 255-81=174 and 255-189=66. On RGB32, ShowAlpha shows alpha 0, so
// Invert turns B 64 G 128 R 255 A 0 into 191 127 0 255. GeneralConvolution with bias 10 on a flat
// frame adds 10 to every channel: 74, 138, 255 after clamping, and alpha 10.
INSTANTIATE_TEST_SUITE_P(
    Table, PixelTest,
    testing::Values(PixelCase{"YV12", "Invert( v1)", {103, 174, 66, 0}},
                    PixelCase{"YV24", "Invert( v1)", {103, 174, 66, 0}},
                    PixelCase{"YV12", "Greyscale( v1)", {152, 128, 128, 0}},
                    PixelCase{"YV12", "Tweak( v1, 20.0, 1.3, 10.0, 1.2)", {189, 97, 223, 0}},
                    PixelCase{"YV12", "Levels( v1, 16, 1.5, 235, 0, 255)", {180, 73, 199, 0}},
                    PixelCase{"YV12", "ColorYUV( v1, 20.0, 5.0, 10.0, -10.0)", {170, 81, 189, 0}},
                    PixelCase{"YV12", "Limiter( v1, 30, 200, 40, 210)", {152, 81, 189, 0}},
                    PixelCase{"YV12", "SwapUV( v1)", {152, 189, 81, 0}},
                    PixelCase{"YV12", "Blur( v1, 1.0)", {152, 81, 189, 0}},
                    PixelCase{"YV12", "ConvertToRGB32( v1)", {64, 127, 255, 255}},
                    PixelCase{"YUY2", "Invert( v1)", {103, 174, 103, 66}},
                    PixelCase{"YUY2", "Greyscale( v1)", {152, 128, 152, 128}},
                    PixelCase{"YUY2", "Tweak( v1, 20.0, 1.3, 10.0, 1.2)", {189, 97, 189, 223}},
                    PixelCase{"YUY2", "Levels( v1, 16, 1.5, 235, 0, 255)", {180, 73, 180, 199}},
                    PixelCase{"YUY2", "SwapUV( v1)", {152, 189, 152, 81}},
                    PixelCase{"YUY2", "ConvertToRGB32( v1)", {64, 127, 255, 255}},
                    PixelCase{"RGB32", "Invert( v1)", {191, 127, 0, 255}},
                    PixelCase{"RGB32", "Greyscale( v1)", {159, 159, 159, 0}},
                    PixelCase{"RGB32", "Levels( v1, 16, 1.5, 235, 0, 255)", {93, 163, 255, 0}},
                    PixelCase{"RGB32", "RGBAdjust( v1, 1.2, 0.8, 1.5, 0.5)", {96, 102, 255, 0}},
                    PixelCase{"RGB32", "ShowRed( v1)", {255, 255, 255, 0}},
                    PixelCase{"RGB32", "ShowGreen( v1)", {128, 128, 128, 0}},
                    PixelCase{"RGB32", "ShowBlue( v1)", {64, 64, 64, 0}},
                    PixelCase{"RGB32", "ShowAlpha( v1)", {0, 0, 0, 0}},
                    PixelCase{"RGB32", "ConvertToYV12( v1)", {152, 81, 188, 0}},
                    PixelCase{"RGB32", "ConvertToYUY2( v1)", {152, 81, 152, 188}},
                    PixelCase{"RGB32", "ConvertToRGB24( v1)", {64, 128, 255, 0}},
                    PixelCase{"RGB32", "BilinearResize( v1, 40, 30)", {64, 128, 255, 0}},
                    PixelCase{"RGB32",
                              "GeneralConvolution( v1, 10, \"1 1 1 1 1 1 1 1 1\")",
                              {74, 138, 255, 10}},
                    PixelCase{"RGB32", "TemporalSoften( v1, 2, 10, 10)", {64, 128, 255, 0}},
                    PixelCase{"YUY2", "SpatialSoften( v1, 2, 4, 8)", {152, 81, 152, 189}},
                    PixelCase{"YV12", "LanczosResize( v1, 40, 30)", {152, 81, 189, 0}}));

// A frame whose left half is black and right half white, through a filter: the row of
// first-plane samples that AviSynth+ gives.
struct EdgeCase {
    // Format of both the black and the white half.
    const char* format;
    // Filter call applied to v1, the stacked 16-sample-wide frame.
    const char* call;
    int from;             // first x of the eight samples looked at
    std::vector<int> row; // luma (YV12) or blue bytes (RGB32) of row 0
};

// Each case of the Table instantiation below runs FiltersSpreadAnEdgeAsAviSynthDoes.
// BlurWeighsLongAndShortRowsAsAviSynthDoes also uses this fixture.
class EdgeTest : public EngineFixture, public testing::WithParamInterface<EdgeCase> {};

// Two 8x16 halves, black and white, are stacked side by side, so the edge lies between x=7 and
// x=8. With from=4, samples 4 to 11 straddle it.
TEST_P(EdgeTest, FiltersSpreadAnEdgeAsAviSynthDoes) {
    const EdgeCase& c = GetParam();
    const std::string f = c.format;
    OpenResult r =
        Open("edge.avs",
             {"v7 = BlankClip( 2, 8, 16, \"" + f + "\", 25, 1, 44100, True, True, $000000)",
              "v8 = BlankClip( 2, 8, 16, \"" + f + "\", 25, 1, 44100, True, True, $FFFFFF)",
              "v1 = StackHorizontal( v7, v8)", std::string("v2 = ") + c.call},
             "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    // RGB32 steps four bytes per pixel, so only the blue byte is read. YV12 reads luma samples one
    // by one.
    const int step = img.Format == PixelFormat::RGB32 ? 4 : 1;
    std::vector<int> row;
    for (int x = c.from; x < c.from + 8; ++x) {
        row.push_back(img.Row(0, 0)[x * step]);
    }
    EXPECT_EQ(row, c.row) << c.call;
}

// YV12's black and white are luma 16 and 235, RGB32's are 0 and 255. HorizontalReduceBy2 and the
// resizers to 8 wide make the row 8 samples long, so their cases start at 0 and read it whole.
// Blur's RGB row is symmetric about the edge: 64 + 191 = 255.
INSTANTIATE_TEST_SUITE_P(
    Table, EdgeTest,
    testing::Values(
        EdgeCase{"YV12", "Blur( v1, 1.0)", 4, {16, 16, 16, 71, 180, 235, 235, 235}},
        EdgeCase{"RGB32", "Blur( v1, 1.0)", 4, {0, 0, 0, 64, 191, 255, 255, 255}},
        EdgeCase{"RGB32", "Sharpen( v1, 1.0)", 4, {0, 0, 0, 0, 255, 255, 255, 255}},
        EdgeCase{"RGB32", "HorizontalReduceBy2( v1)", 0, {0, 0, 0, 64, 255, 255, 255, 255}},
        EdgeCase{"RGB32", "PointResize( v1, 8, 16)", 0, {0, 0, 0, 0, 255, 255, 255, 255}},
        EdgeCase{"RGB32", "BilinearResize( v1, 8, 16)", 0, {0, 0, 0, 32, 223, 255, 255, 255}}));

// AviSynth+ blurs rows long enough for its SIMD code with weights in 1/64, shorter ones with
// 16-bit weights: Blur(0.5) across a black-white edge gives 49 and 202 on a 64-sample row
// and 48 and 203 on an 8-sample one (values from AviSynth+ 3.7.5).
TEST_F(EdgeTest, BlurWeighsLongAndShortRowsAsAviSynthDoes) {
    // half is the width of each half, so the rows are 64 and 8 samples long. dark and light are
    // the values expected on either side of the edge.
    for (auto [half, dark, light] : {std::tuple{32, 49, 202}, std::tuple{4, 48, 203}}) {
        // Left open before the colour argument, so the same prefix serves both halves.
        const std::string blank =
            "BlankClip( 1, " + std::to_string(half) + ", 4, \"Y8\", 25, 1, 44100, True, True, ";
        OpenResult r = Open("blur.avs",
                            {"v7 = " + blank + "$000000)", "v8 = " + blank + "$FFFFFF)",
                             "v1 = StackHorizontal( v7, v8)", "v2 = Blur( v1, 0.5)"},
                            "v2");
        ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        const FrameImage img = r.Reader->NativeFrame(0);
        for (int y = 0; y < 4; ++y) {
            // half-1 is the last black sample and half is the first white one. Every one of the
            // four rows must match.
            EXPECT_EQ(img.Row(0, y)[half - 1], dark) << half * 2 << " samples, row " << y;
            EXPECT_EQ(img.Row(0, y)[half], light) << half * 2 << " samples, row " << y;
        }
    }
}

// AviSynth+'s resizers take 4:2:0 chroma to be centred unless a conversion (or the source)
// placed it beside the left luma sample; the same chroma edge then lands elsewhere.
struct SitingCase {
    // Must be a format that the conversion below turns into YV12, since the test asserts YV12.
    const char* format;     // of the two blank halves
    const char* conversion; // v3 from v1
    std::vector<int> row;   // U samples 0..15 of row 0 after BilinearResize to 32x16
};

// Each case of the Table instantiation below runs ResizerPlacesChromaWhereTheClipSaysItSits.
class ChromaSitingTest : public EngineFixture, public testing::WithParamInterface<SitingCase> {};

// Black and $0000FF halves are stacked into a 16x16 clip, converted, then resized to 32x16. The U
// row then shows where the resizer puts the chroma edge.
TEST_P(ChromaSitingTest, ResizerPlacesChromaWhereTheClipSaysItSits) {
    const SitingCase& c = GetParam();
    const std::string f = c.format;
    OpenResult r =
        Open("siting.avs",
             {"v7 = BlankClip( 2, 8, 16, \"" + f + "\", 25, 1, 44100, True, True, $000000)",
              "v8 = BlankClip( 2, 8, 16, \"" + f + "\", 25, 1, 44100, True, True, $0000FF)",
              "v1 = StackHorizontal( v7, v8)", std::string("v3 = ") + c.conversion,
              "v2 = BilinearResize( v3, 32, 16)"},
             "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    // With YV12 at width 32, U row 0 holds 16 samples, which the next line copies.
    ASSERT_EQ(img.Format, PixelFormat::YV12);
    std::vector<int> row(img.Row(1, 0), img.Row(1, 0) + 16);
    EXPECT_EQ(row, c.row) << c.format << " " << c.conversion;
}

// The crop of a YV12 source and the plain YUY2 conversion give the same row. The bicubic chroma
// resample moves the ramp to 170 and 226. The RGB conversion rises through 238 and 241 before
// settling at 240.
INSTANTIATE_TEST_SUITE_P(Table, ChromaSitingTest,
                         testing::Values(SitingCase{"YV12",
                                                    "Crop( v1, 0, 0, 0, 0)",
                                                    {128, 128, 128, 128, 128, 128, 128, 156, 212,
                                                     240, 240, 240, 240, 240, 240, 240}},
                                         // The direct YUY2 to YV12 conversion leaves the
                                         // chroma unmarked, so it is centred.
                                         SitingCase{"YUY2",
                                                    "ConvertToYV12( v1)",
                                                    {128, 128, 128, 128, 128, 128, 128, 156, 212,
                                                     240, 240, 240, 240, 240, 240, 240}},
                                         SitingCase{
                                             "YUY2",
                                             "ConvertToYV12( v1, chromaresample=\"bicubic\")",
                                             {128, 128, 128, 128, 128, 128, 128, 170, 226, 240, 240,
                                              240, 240, 240, 240, 240}},
                                         SitingCase{"RGB32",
                                                    "ConvertToYV12( v1)",
                                                    {128, 128, 128, 128, 128, 128, 129, 159, 199,
                                                     221, 238, 241, 240, 240, 240, 240}}));

// Call and the text that the engine's error must contain.
struct RefusedCase {
    const char* call;
    const char* says;
};

// Each case of the Table instantiation below runs RefusedWithAReason.
class ColorErrorTest : public EngineFixture, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ColorErrorTest, RefusedWithAReason) {
    // The script offers three sources: v1 is 64x48 RGB32, v6 is 64x48 YV12 and v5 is 63x47 RGB32
    // with odd dimensions. Each case's call picks the one that provokes its error.
    std::string detail = OpenError(
        {"v1 = BlankClip( 10, 64, 48, \"RGB32\")", "v6 = BlankClip( 10, 64, 48, \"YV12\")",
         "v5 = BlankClip( 10, 63, 47, \"RGB32\")", std::string("v2 = ") + GetParam().call},
        "v2");
    EXPECT_THAT(detail, HasSubstr(GetParam().says)) << GetParam().call;
}

// YUV-only filters are given v1, RGB-only ones v6, and even-size rules the odd-sized v5. The
// remaining cases break an argument range or the kernel text.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorErrorTest,
    testing::Values(
        RefusedCase{"Tweak( v1, 0.0, 1.0, 0.0, 1.0)", "Tweak: YUV data only (no RGB)"},
        RefusedCase{"ColorYUV( v1, 0.0, 0.0, 0.0, 0.0)", "ColorYUV: YUV data only"},
        RefusedCase{"Limiter( v1, 16, 235, 16, 240)", "Limiter: Source must be YUV"},
        RefusedCase{"SwapUV( v1)", "SwapUV: YUV data with chroma only"},
        RefusedCase{"RGBAdjust( v6, 1.0, 1.0, 1.0, 1.0)", "RGBAdjust: clip must be RGB24 or RGB32"},
        RefusedCase{"ShowRed( v6)", "ShowRed: plane is valid only with RGB"},
        RefusedCase{"Levels( v1, 0, 0.0, 255, 0, 255)", "Levels: gamma must be positive"},
        RefusedCase{"Blur( v1, 2.0)",
                    "Blur: argument 2 (amount) must be in the range -1.0 to 1.58"},
        RefusedCase{"Sharpen( v1, 1.5)", "Sharpen: argument 2 (amount) must be in the range"},
        RefusedCase{"ConvertToYV12( v5)",
                    "ConvertToYV12: Image width and height must be multiples of 2"},
        RefusedCase{"ConvertToYUY2( v5)", "ConvertToYUY2: Image width must be even"},
        RefusedCase{"BilinearResize( v6, 33, 24)", "width must be a multiple of 2 for YV12"},
        RefusedCase{"BicubicResize( v1, 0, 24, 0.3, 0.3)",
                    "target width and height must be positive"},
        RefusedCase{"ReduceBy2( v5)", "Image height must be divisible by 2"},
        RefusedCase{"SpatialSoften( v1, 2, 4, 8)", "SpatialSoften: requires YUY2 input"},
        RefusedCase{"GeneralConvolution( v6, 0, \"1 1 1\")",
                    "GeneralConvolution: both luma and chroma cannot be set"},
        RefusedCase{"GeneralConvolution( v1, 0, \"1 1 1 1\")", "must hold 9, 25, 49 or 81 numbers"},
        RefusedCase{"GeneralConvolution( v1, 0, \"1 1 x 1 1 1 1 1 1\")", "must hold numbers"},
        RefusedCase{"TemporalSoften( v5, 2, 4, 8)", "RGB32/64 source must be multiple of 2"},
        RefusedCase{"LanczosResize( v1, 20000, 24)", "larger than the engine serves"}));

// Takes ColorBars through five conversions, ending in YV24. It checks that the format name, the
// frame count and the width come out as expected.
TEST_F(PixelTest, ConversionsKeepLengthRateAndSize) {
    OpenResult r = Open("conv.avs",
                        {"v1 = ColorBars( 320, 240, \"RGB32\")", "v2 = ConvertToYV12( v1)",
                         "v3 = ConvertToYUY2( v2)", "v4 = ConvertToRGB24( v3)",
                         "v5 = ConvertToY8( v4)", "v6 = ConvertToYV24( v5)"},
                        "v6");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Reader->Properties().FormatName, "YV24");
    // The frame count that the ColorBars source is expected to have, unchanged after every
    // conversion.
    EXPECT_EQ(r.Reader->Properties().FrameCount, 107892);
    EXPECT_EQ(r.Reader->Properties().Width, 320);
    FrameImage f = r.Reader->NativeFrame(5);
    // The studio white bar (RGB 235, ColorBars RGB is studio range) through five conversions:
    // back in RGB it is full-range white, and greyscale of full-range RGB is full range: luma
    // 254 as in AviSynth+, no colour.
    EXPECT_EQ(f.Row(0, 220)[80], 254);
    // U and V at 128 mean the white bar ends with no colour.
    EXPECT_EQ(f.Row(1, 220)[80], 128);
    EXPECT_EQ(f.Row(2, 220)[80], 128);
}

// RGB greyscale takes the luma of AviSynth+'s conversion to Y8 in the RGB's own range: colours
// whose luma rounds differently with plain BT.601 weights, and studio-range bars.
TEST_F(EngineFixture, RgbGreyscaleIsAviSynthsLuma) {
    // A colour as a BlankClip argument and the grey value every channel must take.
    struct Grey {
        const char* colour;
        int grey;
    };
    for (const std::string format : {"RGB32", "RGB24"}) {
        // Bytes per pixel, used to step to the second pixel and across the bars.
        const int step = format == "RGB32" ? 4 : 3;
        // Red shows BT.601's weight: 0.299 * 255 = 76.2, which rounds to 76. White stays 255, as
        // befits full range.
        for (Grey c : {Grey{"$C36ED8", 147}, Grey{"$FD77B0", 165}, Grey{"$A9EA0E", 190},
                       Grey{"$FF0000", 76}, Grey{"$FFFFFF", 255}}) {
            std::unique_ptr<FrameReader> r =
                Clip("Greyscale( BlankClip( 1, 8, 2, \"" + format +
                     "\", 25, 1, 44100, True, True, " + c.colour + "))");
            ASSERT_NE(r, nullptr);
            const FrameImage f = r->NativeFrame(0);
            for (int k = 0; k < 3; ++k) {
                // Reads the three colour bytes of pixel 1 on row 1; all must equal the grey.
                EXPECT_EQ(f.Row(0, 1)[step + k], c.grey) << c.colour << " " << format;
            }
        }
        std::unique_ptr<FrameReader> bars =
            Clip("Greyscale( ColorBars( 8, 2, \"" + format + "\"))");
        ASSERT_NE(bars, nullptr);
        const FrameImage f = bars->NativeFrame(0);
        // Greyscale of the eight studio-range bars, read from each pixel's first byte.
        const int want[8] = {180, 161, 131, 112, 112, 84, 65, 35};
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(f.Row(0, 0)[x * step], want[x]) << format << " bar " << x;
        }
    }
}

// The matrix and range a clip is marked with, as AviSynth+ 3.7.5 marks its frames (_Matrix,
// _ColorRange): its sources' own marks, conversions without a matrix argument, and filters
// that pass them on.
TEST_F(EngineFixture, ClipsCarryTheMatrixAndRangeAviSynthMarksThemWith) {
    // A call and the matrix and range its result must be marked with.
    struct Case {
        std::string call; // on the sources of the script below
        ColourMatrix matrix;
        ColourRange range;
    };
    const Case cases[] = {
        {"v1", ColourMatrix::Rgb, ColourRange::Limited},
        {"v2", ColourMatrix::Rgb, ColourRange::Full},
        {"v3", ColourMatrix::Bt709, ColourRange::Limited},
        {"v4", ColourMatrix::Smpte170m, ColourRange::Limited},
        {"ConvertToYV12( v1)", ColourMatrix::Smpte170m, ColourRange::Limited},
        // Greyscale keeps the range of the RGB it was made from.
        {"ConvertToY8( v2)", ColourMatrix::Smpte170m, ColourRange::Full},
        {"ConvertToY8( v1)", ColourMatrix::Smpte170m, ColourRange::Limited},
        {"ConvertToY8( v3)", ColourMatrix::Bt709, ColourRange::Limited},
        {"ConvertToYV12( ConvertToY8( v2))", ColourMatrix::Smpte170m, ColourRange::Full},
        {"ConvertToRGB24( v1)", ColourMatrix::Rgb, ColourRange::Limited},
        {"ConvertToRGB32( v3)", ColourMatrix::Rgb, ColourRange::Full},
        {"ConvertToYUY2( v3)", ColourMatrix::Bt709, ColourRange::Limited},
        {"BilinearResize( v4, 32, 24)", ColourMatrix::Smpte170m, ColourRange::Limited},
        {"Trim( v3, 5, 9)", ColourMatrix::Bt709, ColourRange::Limited},
    };
    for (const Case& c : cases) {
        // A source alone is the script's result; a call on them is one more line.
        const bool source = c.call.size() == 2;
        // For a source the fifth line is empty and the script's result is the source itself.
        // Otherwise the call becomes v5 and v5 is the result.
        OpenResult r =
            Open("marks.avs",
                 {"v1 = ColorBars( 64, 48, \"RGB32\")", "v2 = BlankClip( 10, 64, 48, \"RGB32\")",
                  "v3 = ColorBars( 64, 48, \"YV12\")", "v4 = BlankClip( 10, 64, 48, \"YUY2\")",
                  source ? "" : "v5 = " + c.call},
                 source ? c.call : "v5");
        ASSERT_EQ(r.Failure, OpenFailure::None) << c.call << ": " << r.Detail;
        // Matrix and Range are checked one after the other, each naming the failing call.
        EXPECT_EQ(r.Reader->Properties().Matrix, c.matrix) << c.call;
        EXPECT_EQ(r.Reader->Properties().Range, c.range) << c.call;
    }
}

} // namespace
} // namespace tov::test
