// Histogram: each mode's size and format, the pictures it draws for flat clips (figures as
// AviSynth+ 3.7.5 draws them), and the refusals: formats a mode does not take and the sound
// modes, which the engine cannot draw.
#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace tov::test {
namespace {

using testing::HasSubstr;

// Adds two helpers to the shared engine fixture: Flat, which returns frame 0 of one mode drawn
// over a flat clip, and At, which reads one byte. The parameterised suites below derive from this
// class, so they have both as well.
class EngineHistogramTest : public EngineFixture {
protected:
    // The mode's picture of a flat 64x48 clip of $808080 (luma 126, chroma 128).
    FrameImage Flat(const std::string& mode, const std::string& format = "YV12") {
        // The script makes the flat clip v1 and its histogram v2. The last argument names v2 as
        // the clip that is opened, so only the histogram's picture comes back.
        OpenResult r = Open(
            "flat.avs",
            {"v1 = BlankClip( 10, 64, 48, \"" + format + "\", 25, 1, 44100, True, True, $808080)",
             "v2 = Histogram( v1, \"" + mode + "\")"},
            "v2");
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // only compile where it returns void. The failure is still recorded, with the mode and the
        // engine's detail.
        EXPECT_EQ(r.Failure, OpenFailure::None) << mode << ": " << r.Detail;
        // Without a reader an empty image comes back instead of a null dereference, so the
        // caller's width or height check fails cleanly.
        return r.Reader ? r.Reader->NativeFrame(0) : FrameImage();
    }
    // x is a byte offset within the row, not a pixel index: in packed YUY2 each pixel takes two
    // bytes, and YV12 chroma planes are read at their own half-size coordinates. No bounds are
    // checked.
    static int At(const FrameImage& f, int plane, int x, int y) { return f.Row(plane, y)[x]; }
};

// One row of the size table: the clip expression assigned to v1, the mode, and the width, height
// and format name the histogram must report.
struct Shape {
    const char* source;
    const char* mode;
    int width, height;
    const char* format;
};

class HistogramShapeTest : public EngineHistogramTest, public testing::WithParamInterface<Shape> {};

TEST_P(HistogramShapeTest, SizeLengthAndFormat) {
    const Shape& s = GetParam();
    // The same two-line script as Flat, but built from the table's source, so odd sizes and
    // formats other than the flat clip's are covered.
    OpenResult r = Open(
        "h.avs",
        {std::string("v1 = ") + s.source, std::string("v2 = Histogram( v1, \"") + s.mode + "\")"},
        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Reader->Properties().Width, s.width);
    EXPECT_EQ(r.Reader->Properties().Height, s.height);
    // Every source clip has 10 frames, and the histogram keeps that length.
    EXPECT_EQ(r.Reader->Properties().FrameCount, 10);
    EXPECT_EQ(r.Reader->Properties().FormatName, s.format);
    // Frame 9 is the last frame. Fetching it makes the filter draw a picture, not only report its
    // shape, and this must not throw.
    EXPECT_NO_THROW(r.Reader->Frame(9));
}

// The panel is 256 wide beside the picture; levels and the vectorscopes are at least 256 high.
INSTANTIATE_TEST_SUITE_P(
    Table, HistogramShapeTest,
    testing::Values(Shape{"BlankClip( 10, 320, 240, \"YV12\")", "classic", 576, 240, "YV12"},
                    Shape{"BlankClip( 10, 130, 97, \"YUY2\")", "classic", 386, 97, "YUY2"},
                    Shape{"BlankClip( 10, 64, 48, \"Y8\")", "classic", 320, 48, "Y8"},
                    Shape{"BlankClip( 10, 64, 48, \"YV12\")", "levels", 320, 256, "YV12"},
                    Shape{"BlankClip( 10, 98, 300, \"YV12\")", "levels", 354, 300, "YV12"},
                    Shape{"BlankClip( 10, 65, 47, \"YV24\")", "levels", 321, 256, "YV24"},
                    Shape{"BlankClip( 10, 64, 48, \"Y8\")", "levels", 320, 256, "Y8"},
                    Shape{"BlankClip( 10, 64, 48, \"RGB32\")", "levels", 320, 256, "RGB32"},
                    Shape{"BlankClip( 10, 63, 300, \"RGB24\")", "levels", 319, 300, "RGB24"},
                    Shape{"BlankClip( 10, 720, 576, \"YV12\")", "color", 976, 576, "YV12"},
                    Shape{"BlankClip( 10, 66, 46, \"YV12\")", "color", 322, 256, "YV12"},
                    Shape{"BlankClip( 10, 98, 300, \"YV12\")", "color2", 354, 300, "YV12"},
                    Shape{"BlankClip( 10, 65, 47, \"YV24\")", "color2", 321, 256, "YV24"},
                    Shape{"BlankClip( 10, 130, 97, \"YUY2\")", "luma", 130, 97, "YUY2"},
                    Shape{"BlankClip( 10, 64, 48, \"YV12\")", "Luma", 64, 48, "YV12"}));

// With the 64x48 flat clip the picture takes columns 0..63 and the 256-wide panel starts at 64, so
// panel column v sits at 64 + v; the width 320 is 64 + 256.
TEST_F(EngineHistogramTest, ClassicOfAFlatClipIsOneBrightColumnBesideTheMarkers) {
    const FrameImage f = Flat("classic");
    ASSERT_EQ(f.Width, 320);
    // Rows 0 and 47 are the first and last lines of the picture, so the panel is checked over its
    // whole height.
    for (int y : {0, 47}) {
        EXPECT_EQ(At(f, 0, 64 + 126, y), 187) << "64 pixels of luma 126 on the line";
        EXPECT_EQ(At(f, 0, 64 + 0, y), 84) << "off-limit columns are brighter";
        EXPECT_EQ(At(f, 0, 64 + 15, y), 84);
        EXPECT_EQ(At(f, 0, 64 + 16, y), 16);
        EXPECT_EQ(At(f, 0, 64 + 125, y), 84) << "the middle mark";
        EXPECT_EQ(At(f, 0, 64 + 127, y), 16);
        EXPECT_EQ(At(f, 0, 64 + 235, y), 16);
        EXPECT_EQ(At(f, 0, 64 + 236, y), 84);
        EXPECT_EQ(At(f, 0, 0, y), 126) << "the picture is kept";
    }
    // YV12 chroma planes are half width and half height, so in them the panel starts at column 32
    // and row 23 is the last of 24 lines.
    EXPECT_EQ(At(f, 1, 32 + 0, 0), 16);
    EXPECT_EQ(At(f, 2, 32 + 0, 0), 160);
    EXPECT_EQ(At(f, 1, 32 + 64, 0), 128);
    EXPECT_EQ(At(f, 2, 32 + 127, 23), 160);
}

TEST_F(EngineHistogramTest, ClassicInYuy2MarksTheMiddleOnItsPairsFirstLuma) {
    // Packed pairs share chroma: the mark sits on luma 124 with U 160 / V 16, and 125 is
    // plain, unlike the planar formats.
    const FrameImage f = Flat("classic", "YUY2");
    ASSERT_EQ(f.Width, 320);
    // YUY2 has one packed plane; row 10 is just one line of the flat picture.
    const std::uint8_t* row = f.Row(0, 10);
    // Each pixel takes two bytes, so the 64-pixel picture ends at byte 128 and the luma of panel
    // column v is at byte 128 + 2v.
    const int panel = 2 * 64;
    // For a pair starting at even column v, bytes 2v, 2v+1, 2v+2 and 2v+3 hold Y of v, U, Y of v+1
    // and V. So +1 and +3 below are this pair's U and V, and 2 * 125 is the pair's second luma.
    EXPECT_EQ(row[panel + 2 * 124], 84);
    EXPECT_EQ(row[panel + 2 * 124 + 1], 160);
    EXPECT_EQ(row[panel + 2 * 125], 16);
    EXPECT_EQ(row[panel + 2 * 124 + 3], 16);
    // Column 126 starts the next pair, whose U byte is 128, unlike the U of the mark's pair.
    EXPECT_EQ(row[panel + 2 * 126], 187);
    EXPECT_EQ(row[panel + 2 * 126 + 1], 128);
    // Panel column 0 has off-limit luma 84 with U 16 and V 160, the same chroma as column 0 in the
    // planar test.
    EXPECT_EQ(row[panel + 2 * 0], 84);
    EXPECT_EQ(row[panel + 1], 16);
    EXPECT_EQ(row[panel + 3], 160);
}

// Levels keeps the 64-pixel picture on the left and raises the height to 256, because the clip has
// only 48 lines.
TEST_F(EngineHistogramTest, LevelsOfAFlatClipIsOneFullBarPerPlane) {
    const FrameImage f = Flat("levels");
    ASSERT_EQ(f.Height, 256);
    struct Bar {
        int column, top, bottom;
    };
    // Each bar is 64 high and stands on the line below its scale's base (64, 144, 224).
    for (Bar b : {Bar{126, 2, 65}, Bar{128, 82, 145}, Bar{128, 162, 225}}) {
        // The line above each bar must not be full white, so the bar's top edge is pinned, not
        // only the rows down to its bottom.
        EXPECT_NE(At(f, 0, 64 + b.column, b.top - 1), 235) << b.column << " " << b.top;
        for (int y = b.top; y <= b.bottom; ++y) {
            // ASSERT stops at the first unlit row instead of reporting up to 64 failures.
            ASSERT_EQ(At(f, 0, 64 + b.column, y), 235) << b.column << " " << y;
        }
    }
    // Column 125 at row 30 lies within the luma bar's height, beside the bar, and stays black.
    EXPECT_EQ(At(f, 0, 64 + 125, 30), 16) << "no other value has a bar";
    // The scales: off-limit zones of the luma scale, the gradient behind the U scale, the
    // dotted middle line.
    EXPECT_EQ(At(f, 0, 64 + 0, 0), 32);
    EXPECT_EQ(At(f, 0, 64 + 16, 0), 16);
    EXPECT_EQ(At(f, 0, 64 + 0, 100), 105);
    EXPECT_EQ(At(f, 0, 64 + 15, 100), 211);
    EXPECT_EQ(At(f, 0, 64 + 120, 100), 15);
    EXPECT_EQ(At(f, 0, 64 + 129, 100), 0);
    // Rows 2 and 1 of column 128 differ, 128 against 16, so the middle line is checked as dotted
    // rather than solid.
    EXPECT_EQ(At(f, 0, 64 + 128, 2), 128);
    EXPECT_EQ(At(f, 0, 64 + 128, 1), 16);
    // Below the 48 lines of picture: black.
    EXPECT_EQ(At(f, 0, 10, 200), 16);
    // Chroma below the picture is 128, so together with luma 16 the lower part is black. Chroma
    // row 100 is well below the picture's 24 chroma rows.
    EXPECT_EQ(At(f, 1, 10, 100), 128);
}

// The colour puts red $20, green $40 and blue $C0 in the picture, which the stacked scales show at
// three different columns.
TEST_F(EngineHistogramTest, LevelsInRgbStacksRedGreenAndBlueScales) {
    OpenResult r = Open("rgb.avs",
                        {"v1 = BlankClip( 10, 64, 48, \"RGB32\", 25, 1, 44100, True, True, "
                         "$FF2040C0)",
                         "v2 = Histogram( v1, \"levels\")"},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    const FrameImage f = r.Reader->NativeFrame(0);
    auto pixel = [&](int x, int y) {
        // RGB32 keeps four bytes per pixel in one plane, so panel column x starts at byte 4 * (64
        // + x).
        const std::uint8_t* p = f.Row(0, y) + 4 * (64 + x);
        return std::vector<int>{p[0], p[1], p[2], p[3]}; // B, G, R, A
    };
    using V = std::vector<int>;
    EXPECT_EQ(pixel(100, 10), (V{0, 0, 100, 0})) << "the red scale on top";
    EXPECT_EQ(pixel(100, 100), (V{0, 100, 0, 0})) << "then green";
    EXPECT_EQ(pixel(100, 200), (V{100, 0, 0, 0})) << "then blue";
    EXPECT_EQ(pixel(128, 2), (V{128, 128, 128, 0})) << "the dotted middle line";
    // One full white bar per channel at its value: red $20, green $40, blue $C0.
    EXPECT_EQ(pixel(0x20, 2), (V{255, 255, 255, 0}));
    EXPECT_EQ(pixel(0x20, 65), (V{255, 255, 255, 0}));
    EXPECT_EQ(pixel(0x20, 66), (V{0, 0, 0, 0}));
    EXPECT_EQ(pixel(0x40, 82), (V{255, 255, 255, 0}));
    EXPECT_EQ(pixel(0xC0, 225), (V{255, 255, 255, 0}));
    // Row 161 is just above the blue bar, which starts at 162, so it shows the blue scale at
    // column $C0.
    EXPECT_EQ(pixel(0xC0, 161), (V{0xC0, 0, 0, 0})) << "the blue scale above the bar";
    EXPECT_EQ(f.Row(0, 200)[0], 0) << "black, transparent below the picture";
    EXPECT_EQ(f.Row(0, 200)[3], 0);
    // Row 40 lies inside the picture, whose alpha byte is 255, while the area below the picture
    // has alpha 0.
    EXPECT_EQ(f.Row(0, 40)[3], 255) << "the picture keeps its alpha";
}

TEST_F(EngineHistogramTest, VectorscopesOfAFlatClipShowOnePoint) {
    const FrameImage color = Flat("color");
    // The vectorscope is 256 high because the clip has only 48 lines.
    ASSERT_EQ(color.Height, 256);
    // All 256 by 256 panel pixels are checked. Only (128, 128), where U and V are both 128, is lit
    // at 235; the border outside 16..240 is 0 and the rest is 16.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int expected = x == 128 && y == 128                     ? 235
                                 : x < 16 || x > 240 || y < 16 || y > 240 ? 0
                                                                          : 16;
            ASSERT_EQ(At(color, 0, 64 + x, y), expected) << x << "," << y;
        }
    }
    // The panel's chroma, again offset by the half-width picture at column 32.
    EXPECT_EQ(At(color, 1, 32 + 100, 10), 200) << "U rises to the right";
    EXPECT_EQ(At(color, 2, 32 + 100, 10), 20) << "V rises downwards";

    const FrameImage color2 = Flat("color2");
    // color2 draws the pixel's luma, 126, at its U, V position rather than a fixed brightness.
    EXPECT_EQ(At(color2, 0, 64 + 128, 128), 126) << "the pixel's luma at its U, V";
    EXPECT_EQ(At(color2, 0, 64 + 16, 16), 128) << "the legal square";
    EXPECT_EQ(At(color2, 0, 64 + 15, 16), 16);
    // Columns 253 and 254 on row 127 are neighbours: one lies on a mark, the next on the ring.
    EXPECT_EQ(At(color2, 0, 64 + 253, 127), 235) << "a 15 degree mark";
    EXPECT_EQ(At(color2, 0, 64 + 254, 127), 29) << "the ring";
}

// A 300-line clip is taller than the 256-line scope, so the panel's lowest lines have nothing
// drawn on them.
TEST_F(EngineHistogramTest, PanelsOfATallClipEndInBlack) {
    OpenResult r = Open("tall.avs",
                        {"v1 = BlankClip( 10, 98, 300, \"YV12\", 25, 1, 44100, True, True, "
                         "$FFFFFF)",
                         "v2 = Histogram( v1, \"color2\")"},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    const FrameImage f = r.Reader->NativeFrame(0);
    // The picture is 98 wide, so panel column 10 is byte 108; row 299 is the last line, below the
    // 256-line scope.
    EXPECT_EQ(At(f, 0, 98 + 10, 299), 16);
    // Chroma coordinates are halved: column 49 is where the panel starts and row 149 is the last
    // chroma row.
    EXPECT_EQ(At(f, 1, 49 + 10, 149), 128);
    // The picture itself keeps all 300 lines of white, luma 235.
    EXPECT_EQ(At(f, 0, 10, 299), 235) << "the picture is whole";
}

TEST_F(EngineHistogramTest, LumaFoldsEverySixteenLevels) {
    const FrameImage planar = Flat("luma");
    EXPECT_EQ(At(planar, 0, 5, 5), 31); // 126 * 16 = 2016: past an odd fold, 255 - 224
    // Luma mode leaves chroma at the flat clip's 128.
    EXPECT_EQ(At(planar, 1, 5, 5), 128);
    const FrameImage packed = Flat("luma", "YUY2");
    // In YUY2, byte 10 is the luma of pixel 5 and byte 11 is the V of the pair 4/5.
    EXPECT_EQ(packed.Row(0, 5)[10], 31);
    EXPECT_EQ(packed.Row(0, 5)[11], 128);
}

TEST_F(EngineHistogramTest, ASoundOnlyClipHasOnlyTheStereoGraphsToOfferAndTheyAreRefused) {
    // The video modes and audiolevels all stop at the missing video with the same message.
    for (const char* mode : {"classic", "levels", "audiolevels"}) {
        EXPECT_THAT(OpenError({"v1 = ColorBars( 320, 240, \"YV12\")", "v3 = KillVideo( v1)",
                               std::string("v2 = Histogram( v3, \"") + mode + "\")"},
                              "v2"),
                    HasSubstr("Histogram: the clip has no video"))
            << mode;
    }
    // Stereo passes the video check and is refused because it draws the sound.
    EXPECT_THAT(OpenError({"v1 = ColorBars( 320, 240, \"YV12\")", "v3 = KillVideo( v1)",
                           "v2 = Histogram( v3, \"stereo\")"},
                          "v2"),
                HasSubstr("mode \"stereo\" draws the sound"));
}

// One refused case: the clip expression for v1, the mode, and text the error must contain.
struct Refusal {
    const char* source;
    const char* mode;
    const char* message;
};

class HistogramRefusalTest : public EngineHistogramTest,
                             public testing::WithParamInterface<Refusal> {};

TEST_P(HistogramRefusalTest, NamesModeFormatAndRule) {
    const Refusal& c = GetParam();
    // This is a substring match, so a row may give the whole message or only its telling part; the
    // StereoOverlay row expects the mode in lower case.
    EXPECT_THAT(OpenError({std::string("v1 = ") + c.source,
                           std::string("v2 = Histogram( v1, \"") + c.mode + "\")"},
                          "v2"),
                HasSubstr(c.message));
}

// A YV12 BlankClip whose sound arguments differ from kMono's. In the table, stereo on it is
// refused for having no samples, while audiolevels still gets the sound message.
constexpr const char* kSilent = "BlankClip( 10, 64, 48, \"YV12\", 25, 1, 0)";
// With BlankClip's default sound, stereo is refused for not having two channels.
constexpr const char* kMono = "BlankClip( 10, 64, 48, \"YV12\")";

// The last row uses an unknown mode name, which is answered with the list of every accepted mode.
INSTANTIATE_TEST_SUITE_P(
    Table, HistogramRefusalTest,
    testing::Values(
        Refusal{"ColorBars( 320, 240, \"RGB32\")", "classic",
                "Histogram: mode \"classic\" needs YUV data (YV12, YUY2, YV24 or Y8), got RGB32"},
        Refusal{
            "ColorBars( 320, 240, \"YUY2\")", "levels",
            "Histogram: mode \"levels\" needs a planar format (YV12, YV24 or Y8) or RGB, got YUY2"},
        Refusal{"ColorBars( 320, 240, \"YUY2\")", "color",
                "mode \"color\" needs planar YUV with colour (YV12 or YV24), got YUY2"},
        Refusal{"BlankClip( 10, 64, 48, \"Y8\")", "color2",
                "mode \"color2\" needs planar YUV with colour (YV12 or YV24), got Y8"},
        Refusal{"ColorBars( 320, 240, \"RGB32\")", "luma", "mode \"luma\" needs YUV data"},
        Refusal{"ColorBars( 320, 240, \"YV12\")", "stereo",
                "Histogram: mode \"stereo\" draws the sound, which the built-in engine does not "
                "decode; AviSynth+ does"},
        Refusal{"ColorBars( 320, 240, \"YV12\")", "StereoOverlay",
                "mode \"stereooverlay\" draws the sound"},
        Refusal{"ColorBars( 320, 240, \"YV12\")", "audiolevels",
                "mode \"audiolevels\" draws the sound"},
        Refusal{kSilent, "audiolevels", "mode \"audiolevels\" draws the sound"},
        Refusal{kSilent, "stereo", "Histogram: Stereo mode requires samples!"},
        Refusal{kMono, "stereo", "Stereo mode only works on two audio channels"},
        Refusal{"ColorBars( 320, 240, \"YUY2\")", "stereooverlay",
                "mode \"stereooverlay\" needs planar YUV (YV12, YV24 or Y8), got YUY2"},
        Refusal{"ColorBars( 320, 240, \"YUY2\")", "audiolevels",
                "mode \"audiolevels\" needs planar YUV with colour (YV12 or YV24), got YUY2"},
        Refusal{"ColorBars( 320, 240, \"YV12\")", "waveform",
                "Histogram: argument 2 (mode) must be one of classic, levels, color, color2, "
                "luma, stereo, stereoY8, stereooverlay, audiolevels; got \"waveform\""}));

} // namespace
} // namespace tov::test
