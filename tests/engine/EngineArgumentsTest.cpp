// AviSynth+'s further arguments and the plane and row functions: each call against another
// that must give the same picture by AviSynth+'s own arithmetic (an identity, a crop, the
// same window said two ways), and the values a few of them must give.
#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace tov::test {
namespace {

using testing::HasSubstr;

struct SameCase {
    const char* name;
    const char* call;
    const char* same; // a call that must give the same frame
    int frame = 0;
};

class SamePictureTest : public EngineFixture, public testing::WithParamInterface<SameCase> {};

TEST_P(SamePictureTest, BothCallsGiveTheSamePicture) {
    const SameCase& c = GetParam();
    std::unique_ptr<FrameReader> a = Clip(c.call);
    std::unique_ptr<FrameReader> b = Clip(c.same);
    ASSERT_TRUE(a && b);
    const FrameImage fa = a->NativeFrame(c.frame);
    const FrameImage fb = b->NativeFrame(0);
    ASSERT_EQ(fa.Format, fb.Format) << c.call;
    ASSERT_EQ(fa.Width, fb.Width) << c.call;
    ASSERT_EQ(fa.Height, fb.Height) << c.call;
    for (int p = 0; p < static_cast<int>(fa.Planes.size()); ++p) {
        EXPECT_EQ(PlaneHash(fa, p), PlaneHash(fb, p)) << c.call << " plane " << p;
    }
}

#define RGB "ColorBars(64, 48, \"RGB32\")"
#define YV12 "ColorBars(64, 48, \"YV12\")"
#define YUY2 "ColorBars(64, 48, \"YUY2\")"

INSTANTIATE_TEST_SUITE_P(
    Table, SamePictureTest,
    testing::Values(
        // A forced pass over the whole source at its own size changes nothing.
        SameCase{"ForcedBilinearRgb", "BilinearResize(" RGB ", 64, 48, force = 3)", RGB},
        SameCase{"ForcedBilinearYv12", "BilinearResize(" YV12 ", 64, 48, force = 3)", YV12},
        // The whole source as the window is no window; margins are the same window.
        SameCase{"WholeWindow",
                 "BicubicResize(" YV12 ", 32, 24, src_left = 0, src_top = 0, src_width = 64, "
                 "src_height = 48)",
                 "BicubicResize(" YV12 ", 32, 24)"},
        SameCase{"Margins", "LanczosResize(" RGB ", 40, 30, 4, 2, -4, -2)",
                 "LanczosResize(" RGB ", 40, 30, 4, 2, 56, 44)"},
        SameCase{"TapsThreeIsLanczos", "LanczosResize(" YUY2 ", 40, 30, taps = 3)",
                 "LanczosResize(" YUY2 ", 40, 30)"},
        SameCase{"GaussDefaults", "GaussResize(" YV12 ", 40, 30, p = 30)",
                 "GaussResize(" YV12 ", 40, 30)"},
        // A window moved by whole lines reads the lines below, packed RGB too.
        SameCase{"WindowDownRgb",
                 "Crop(BilinearResize(" RGB ", 64, 48, 0, 8, 64, 48), 0, 0, 64, 40)",
                 "Crop(" RGB ", 0, 8, 64, 40)"},
        SameCase{"WindowDownYv12",
                 "Crop(BilinearResize(" YV12 ", 64, 48, 0, 8, 64, 48), 0, 0, 64, 40)",
                 "Crop(" YV12 ", 0, 8, 64, 40)"},
        SameCase{"WindowRightYuy2",
                 "Crop(BilinearResize(" YUY2 ", 64, 48, 4, 0, 64, 48), 0, 0, 56, 48)",
                 "Crop(" YUY2 ", 4, 0, 56, 48)"},
        // Separate amounts: equal ones are one amount; none leaves the clip alone.
        SameCase{"BlurBothAmounts", "Blur(" YV12 ", 0.7, 0.7)", "Blur(" YV12 ", 0.7)"},
        SameCase{"BlurNoAmounts", "Sharpen(" RGB ", 0, 0)", RGB},
        // Invert's channels: the others pass unchanged.
        SameCase{"InvertRedKeepsGreen", "ShowGreen(Invert(" RGB ", \"R\"))", "ShowGreen(" RGB ")"},
        SameCase{"InvertRedFlipsRed", "ShowRed(Invert(" RGB ", \"r\"))",
                 "ShowRed(Invert(" RGB ", \"RGB\"))"},
        SameCase{"InvertLumaKeepsChroma", "ExtractU(Invert(" YV12 ", \"Y\"))",
                 "ExtractU(" YV12 ")"},
        // GeneralConvolution without chroma filters luma alone.
        SameCase{"ConvolutionLumaOnly",
                 "ExtractY(GeneralConvolution(" YV12 ", 0, \"1 2 1 2 4 2 1 2 1\", chroma = false))",
                 "GeneralConvolution(ConvertToY8(" YV12 "), 0, \"1 2 1 2 4 2 1 2 1\")"},
        SameCase{"ConvolutionKeepsChroma",
                 "ExtractV(GeneralConvolution(" YV12 ", 0, \"1 2 1 2 4 2 1 2 1\", chroma = false))",
                 "ExtractV(" YV12 ")"},
        SameCase{"ConvolutionDivisor",
                 "GeneralConvolution(" RGB ", 0, \"1 1 1 1 1 1 1 1 1\", 9.0, false)",
                 "GeneralConvolution(" RGB ", 0, \"1 1 1 1 1 1 1 1 1\")"},
        // Planes as clips of their own.
        SameCase{"ExtractYIsLuma", "ExtractY(" YUY2 ")", "ConvertToY8(" YUY2 ")"},
        SameCase{"UToY8IsExtractU", "UToY8(" YV12 ")", "ExtractU(" YV12 ")"},
        SameCase{"PlaneToYByName", "PlaneToY(" RGB ", \"b\")", "ExtractB(" RGB ")"},
        SameCase{"UToYKeepsTheFormat", "ExtractY(UToY(" YV12 "))", "ExtractU(" YV12 ")"},
        // Rows and columns apart and back again; a separated frame holds every other row.
        SameCase{"RowsRgb", "WeaveRows(SeparateRows(" RGB ", 4), 4)", RGB},
        SameCase{"RowsYv12", "WeaveRows(SeparateRows(" YV12 ", 2), 2)", YV12},
        SameCase{"ColumnsYuy2", "WeaveColumns(SeparateColumns(" YUY2 ", 2), 2)", YUY2},
        SameCase{"ColumnsRgb24", "WeaveColumns(SeparateColumns(ConvertToRGB24(" RGB "), 4), 4)",
                 "ConvertToRGB24(" RGB ")"},
        SameCase{"OddRowsYv12", "ExtractY(SeparateRows(" YV12 ", 2))",
                 "ExtractY(PointResize(" YV12 ", 64, 24, 0, 1, 64, 48))", 1},
        SameCase{"TopRowFirstRgb", "Crop(SeparateRows(" RGB ", 2), 0, 0, 64, 1)",
                 "Crop(" RGB ", 0, 0, 64, 1)"},
        // The conversions' other names.
        SameCase{"ConvertToYUV420", "ConvertToYUV420(" RGB ")", "ConvertToYV12(" RGB ")"},
        SameCase{"ConvertToYUV444", "ConvertToYUV444(" YUY2 ")", "ConvertToYV24(" YUY2 ")"},
        // Trim's forms of one range.
        SameCase{"TrimForms", "Trim(" YV12 ", 3, length = 4)", "Trim(" YV12 ", 3, end = 6)"}),
    [](const testing::TestParamInfo<SameCase>& info) { return std::string(info.param.name); });

#undef RGB
#undef YV12
#undef YUY2

class ArgumentValueTest : public EngineFixture {};

TEST_F(ArgumentValueTest, BlankClipTakesATemplateAndItsColours) {
    std::unique_ptr<FrameReader> t =
        Clip("BlankClip(BlankClip(10, 32, 16, \"YV24\", 25, 1), length = 3, color_yuv = $508040)");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Properties().FrameCount, 3);
    const FrameImage f = t->NativeFrame(0);
    EXPECT_EQ(f.Width, 32);
    EXPECT_EQ(f.Row(0, 5)[7], 0x50);
    EXPECT_EQ(f.Row(1, 5)[7], 0x80);
    EXPECT_EQ(f.Row(2, 5)[7], 0x40);
    std::unique_ptr<FrameReader> colours =
        Clip("BlankClip(2, 8, 8, \"RGB32\", colors = [10, 20, 30, 40])");
    ASSERT_TRUE(colours);
    const FrameImage c = colours->NativeFrame(0);
    EXPECT_EQ(c.Row(0, 3)[0], 30); // B, G, R, A in memory
    EXPECT_EQ(c.Row(0, 3)[1], 20);
    EXPECT_EQ(c.Row(0, 3)[2], 10);
    EXPECT_EQ(c.Row(0, 3)[3], 40);
}

TEST_F(ArgumentValueTest, LevelsDitherSpreadsALevelOverTheNeighbours) {
    // Half way between two output levels, dither makes some of each across the pattern.
    std::unique_ptr<FrameReader> r =
        Clip("Levels(BlankClip(1, 16, 16, \"Y8\", color_yuv = $650000), 0, 1.0, 255, 0, 127, "
             "coring = false, dither = true)");
    ASSERT_TRUE(r);
    const FrameImage f = r->NativeFrame(0);
    std::map<int, int> seen;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ++seen[f.Row(0, y)[x]];
        }
    }
    // 101 * 127 / 255 = 50.3 give or take a quarter: 50 where the pattern is low, 51 where it
    // is high (26 of its 256 steps).
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[51], 26);
    EXPECT_EQ(seen[50], 230);
}

struct RefusedCase {
    const char* call;
    const char* says;
};

class ArgumentErrorTest : public EngineFixture, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ArgumentErrorTest, RefusedWithTheReason) {
    EXPECT_THAT(OpenError({std::string("v1 = ") + GetParam().call}, "v1"),
                HasSubstr(GetParam().says))
        << GetParam().call;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrorTest,
    testing::Values(
        RefusedCase{"BlankClip(BlankClip(), clip = BlankClip())", "Only 1 Template clip allowed"},
        RefusedCase{"BlankClip(color = 1, color_yuv = 2, pixel_type = \"YV12\")",
                    "color and color_yuv are mutually exclusive"},
        RefusedCase{"BlankClip(color_yuv = $808080)", "color_yuv only valid for YUV"},
        RefusedCase{"BlankClip(pixel_type = \"RGB32\", colors = [1, 2, 3])",
                    "'colors' size 3 is less than component count 4"},
        RefusedCase{"BilinearResize(BlankClip(), 32, 24, 0, 0, -640, 0)", "source window"},
        RefusedCase{"GeneralConvolution(BlankClip(pixel_type = \"YV12\"), luma = true)",
                    "both luma and chroma cannot be set"},
        RefusedCase{"GeneralConvolution(BlankClip(), 0, \"1 1 1 1 1 1 1 1 1\", 0.0)",
                    "divisor cannot be zero"},
        RefusedCase{"TemporalSoften(BlankClip(), 2, 3, 3, 15)",
                    "Scenechange not available on RGB32"},
        RefusedCase{"SeparateRows(BlankClip(height = 48), 5)", "height must be mod 5"},
        RefusedCase{"ExtractA(BlankClip(pixel_type = \"YV12\"))", "Clip has no Alpha channel"},
        RefusedCase{"ExtractU(BlankClip(pixel_type = \"Y8\"))", "cannot be extracted"},
        RefusedCase{"ShowRed(BlankClip(), \"YV16\")", "is not a format the built-in engine has"},
        RefusedCase{"ConvertBackToYUY2(BlankClip())", "from RGB"}));

} // namespace
} // namespace tov::test
