// Two-clip functions and the alpha functions against values taken from AviSynth+ 3.7.5 on
// flat frames: v1 is $C08040, v2 is $3060A0 (both with alpha 0 in RGB32). In YUV, v1 is
// Y 136 U 91 V 161 and v2 is Y 92 U 163 V 103.
#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tov::test {
namespace {

using testing::HasSubstr;

// One row of the first-pixel table: the format of both flat clips, the call that makes v3 from
// them, and the four values read back.
struct LayerCase {
    const char* format;
    const char* call;
    std::array<int, 4> expected; // B G R A (RGB32), Y U Y V (YUY2), Y U V (YV12)
};

// Parameterised over LayerCase; the MergeRGB test further down also uses this fixture as a plain
// TEST_F.
class LayerTest : public EngineFixture, public testing::WithParamInterface<LayerCase> {};

// Builds two flat 2-frame 16x16 clips, v1 and v2, in the row's format, then v3 from the call, and
// compares the first pixel of frame 0.
TEST_P(LayerTest, FirstPixelMatchesAviSynth) {
    const LayerCase& c = GetParam();
    const std::string f = c.format;
    OpenResult r =
        Open("l.avs",
             {"v1 = BlankClip( 2, 16, 16, \"" + f + "\", 25, 1, 44100, True, True, $C08040)",
              "v2 = BlankClip( 2, 16, 16, \"" + f + "\", 25, 1, 44100, True, True, $3060A0)",
              std::string("v3 = ") + c.call},
             "v3");
    ASSERT_EQ(r.Failure, OpenFailure::None) << c.call << ": " << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    // Zeroed first, so YV12's unused fourth slot matches the 0 in its rows.
    std::array<int, 4> got{};
    // Planar YV12: the first byte of each of the Y, U and V planes.
    if (img.Format == PixelFormat::YV12) {
        got = {img.Row(0, 0)[0], img.Row(1, 0)[0], img.Row(2, 0)[0], 0};
    } else {
        // Packed formats: the first four bytes of the single plane, which is one RGB32 pixel (B G
        // R A) or one YUY2 pair (Y U Y V).
        got = {img.Row(0, 0)[0], img.Row(0, 0)[1], img.Row(0, 0)[2], img.Row(0, 0)[3]};
    }
    EXPECT_EQ(got, c.expected) << f << " " << c.call;
}

// Merge's weight goes to the second clip. At 0.5 the RGB32 pixels (64, 128, 192) and (160, 96,
// 48), in B G R order, average to (112, 112, 120); at 0.25 blue is 64 + 0.25 * (160 - 64) = 88,
// and in YV12 luma is 136 - 0.25 * 44 = 125. Overlay lays v2's pixel over v1's unchanged, and
// Layer "fast" at 257 gives the same average as Merge at 0.5.
INSTANTIATE_TEST_SUITE_P(
    Table, LayerTest,
    testing::Values(LayerCase{"RGB32", "Merge( v1, v2, 0.5)", {112, 112, 120, 0}},
                    LayerCase{"RGB32", "Merge( v1, v2, 0.25)", {88, 120, 156, 0}},
                    LayerCase{"RGB32", "Subtract( v1, v2)", {32, 160, 255, 128}},
                    LayerCase{"RGB32", "Overlay( v1, v2, 0, 0)", {160, 96, 48, 0}},
                    LayerCase{"RGB32", "Layer( v1, v2, \"add\", 128, 0, 0)", {64, 128, 192, 0}},
                    LayerCase{"RGB32", "Layer( v1, v2, \"fast\", 257, 0, 0)", {112, 112, 120, 0}},
                    LayerCase{"RGB32", "ResetMask( v1)", {64, 128, 192, 255}},
                    LayerCase{"RGB32", "Mask( v1, v2)", {64, 128, 192, 89}},
                    LayerCase{"RGB32", "ColorKeyMask( v1, $C08040, 0, 0, 0)", {64, 128, 192, 0}},
                    LayerCase{"YUY2", "Merge( v1, v2, 0.5)", {114, 127, 114, 132}},
                    LayerCase{"YUY2", "MergeLuma( v1, v2, 1.0)", {92, 91, 92, 161}},
                    LayerCase{"YUY2", "MergeChroma( v1, v2, 0.5)", {136, 127, 136, 132}},
                    LayerCase{"YUY2", "Subtract( v1, v2)", {170, 56, 170, 186}},
                    LayerCase{"YUY2", "Overlay( v1, v2, 0, 0)", {92, 163, 92, 103}},
                    LayerCase{"YUY2", "Layer( v1, v2, \"add\", 128, 0, 0)", {114, 127, 114, 132}},
                    LayerCase{"YV12", "Merge( v1, v2, 0.25)", {125, 109, 147, 0}},
                    LayerCase{"YV12", "MergeLuma( v1, v2, 1.0)", {92, 91, 161, 0}},
                    LayerCase{"YV12", "MergeChroma( v1, v2, 0.5)", {136, 127, 132, 0}},
                    LayerCase{"YV12", "Subtract( v1, v2)", {170, 56, 186, 0}},
                    LayerCase{"YV12", "Overlay( v1, v2, 0, 0)", {92, 163, 103, 0}}));

TEST_F(LayerTest, OverlayPlacesTheSecondClipAndClipsItToTheFirst) {
    OpenResult r = Open("o.avs",
                        {"v1 = BlankClip( 2, 32, 16, \"RGB32\", 25, 1, 44100, True, True, $000000)",
                         "v2 = BlankClip( 2, 8, 8, \"RGB32\", 25, 1, 44100, True, True, $FFFFFF)",
                         "v3 = Overlay( v1, v2, 28, -4)"},
                        "v3");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    // Byte 4 * x is the blue byte of RGB32 pixel x, so column 27 is just left of the overlay and
    // column 28 is its first.
    EXPECT_EQ(img.Row(0, 0)[27 * 4], 0);
    EXPECT_EQ(img.Row(0, 0)[28 * 4], 255);
    // Row 3 is the last overlay row on the base (the overlay spans rows -4..3), and column 31 is
    // the base's last column; row 4 below is untouched.
    EXPECT_EQ(img.Row(0, 3)[31 * 4], 255);
    EXPECT_EQ(img.Row(0, 4)[31 * 4], 0);
}

// Layer's operations on every format, one flat pixel each. The expected values follow from
// AviSynth+'s integer arithmetic (checked against it): strength as a weight of 255 (level/257
// with alpha, level/256 without), blends divided by 255 with rounding, "mul" floored, plain
// "add" without alpha a 15-bit merge, "subtract" the "add" of the inverted overlay (chroma
// inverted around 128).
struct BlendCase {
    const char* format;
    const char* overlay; // a line making v3 from v2, or "" to layer v2 itself
    const char* call;
    std::vector<int> expected; // first pixel's bytes (packed) or Y, U, V (planar)
};

// Parameterised over BlendCase.
class LayerBlendTest : public EngineFixture, public testing::WithParamInterface<BlendCase> {};

TEST_P(LayerBlendTest, FirstPixelFollowsAviSynthArithmetic) {
    const BlendCase& c = GetParam();
    const std::string f = c.format;
    // Without an overlay line, v3 is Merge( v2, v2, 0.5), a clip blended with itself, so every
    // script has a v3 to layer.
    std::vector<std::string> lines{
        "v1 = BlankClip( 2, 16, 16, \"" + f + "\", 25, 1, 44100, True, True, $C08040)",
        "v2 = BlankClip( 2, 16, 16, \"" + f + "\", 25, 1, 44100, True, True, $3060A0)",
        std::string(*c.overlay != 0 ? c.overlay : "v3 = Merge( v2, v2, 0.5)"),
        std::string("v9 = ") + c.call};
    // The four lines are passed in order, and v9 is the clip that is opened.
    OpenResult r = Open("b.avs", {lines[0], lines[1], lines[2], lines[3]}, "v9");
    ASSERT_EQ(r.Failure, OpenFailure::None) << c.call << ": " << r.Detail;
    // Frame 1 is the second and last of the two frames each clip has.
    FrameImage img = r.Reader->NativeFrame(1);
    std::vector<int> got;
    // With three planes, the first byte of Y, U and V is read. Otherwise the first
    // c.expected.size() bytes of plane 0 are read, so the row's length sets how many: 3 for RGB24,
    // 4 for YUY2 and RGB32.
    if (img.PlaneCount == 3) {
        got = {img.Row(0, 0)[0], img.Row(1, 0)[0], img.Row(2, 0)[0]};
    } else {
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            got.push_back(img.Row(0, 0)[i]);
        }
    }
    EXPECT_EQ(got, c.expected) << f << " " << c.overlay << " " << c.call;
}

// Traced for YV12 "add" at 128, each value moves half way: Y 136 + (92 - 136) / 2 = 114, U 91 +
// (163 - 91) / 2 = 127, V 161 + (103 - 161) / 2 = 132. "mul" at 256 gives Y floor(136 * 92 / 255)
// = 49 with the overlay's chroma. "subtract" lays the inverted overlay: Y 255 - 92 = 163, U 128 -
// (163 - 128) = 93, V 128 + (128 - 103) = 153. In RGB32 an overlay with alpha 0 leaves v1; after
// ResetMask v2 shows fully.
INSTANTIATE_TEST_SUITE_P(
    Table, LayerBlendTest,
    testing::Values(
        BlendCase{"YV12", "", "Layer( v1, v3, \"add\", 256, 0, 0)", {92, 163, 103}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"add\", 128, 0, 0)", {114, 127, 132}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"add\", 64, 0, 0)", {125, 109, 147}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"add\", 0, 0, 0)", {136, 91, 161}},
        // A negative level counts as not given: full strength.
        BlendCase{"YV12", "", "Layer( v1, v3, \"add\", -1, 0, 0)", {92, 163, 103}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"add\", 300, 0, 0)", {92, 163, 103}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"subtract\", 256, 0, 0)", {163, 93, 153}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"mul\", 256, 0, 0)", {49, 163, 103}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"mul\", 128, 0, 0)", {92, 127, 132}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"lighten\", 256, 0, 0)", {136, 91, 161}},
        BlendCase{"YV12", "", "Layer( v3, v1, \"lighten\", 256, 0, 0)", {136, 91, 161}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"darken\", 256, 0, 0)", {92, 163, 103}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"darken\", 128, 0, 0)", {114, 127, 132}},
        BlendCase{"YV12", "", "Layer( v1, v3, \"Fast\", 256, 0, 0)", {114, 127, 132}},
        BlendCase{"YUY2", "", "Layer( v1, v3, \"add\", 256, 0, 0)", {92, 163, 92, 103}},
        BlendCase{"YUY2", "", "Layer( v1, v3, \"subtract\", 256, 0, 0)", {163, 93, 163, 153}},
        BlendCase{"YUY2", "", "Layer( v1, v3, \"mul\", 256, 0, 0)", {49, 163, 49, 103}},
        BlendCase{"YUY2", "", "Layer( v1, v3, \"mul\", 128, 0, 0)", {92, 127, 92, 132}},
        BlendCase{"YUY2", "", "Layer( v1, v3, \"lighten\", 256, 0, 0)", {136, 91, 136, 161}},
        BlendCase{"YUY2", "", "Layer( v1, v3, \"darken\", 256, 0, 0)", {92, 163, 92, 103}},
        BlendCase{"Y8", "", "Layer( v1, v3, \"add\", 128, 0, 0)", {114}},
        BlendCase{"Y8", "", "Layer( v1, v3, \"subtract\", 256, 0, 0)", {163}},
        BlendCase{"Y8", "", "Layer( v1, v3, \"mul\", 256, 0, 0)", {49}},
        BlendCase{"Y8", "", "Layer( v1, v3, \"darken\", 256, 0, 0)", {92}},
        BlendCase{"YV24", "", "Layer( v1, v3, \"subtract\", 256, 0, 0)", {163, 93, 153}},
        BlendCase{"YV24", "", "Layer( v1, v3, \"mul\", 256, 0, 0)", {49, 163, 103}},
        BlendCase{"YV24", "", "Layer( v1, v3, \"darken\", 256, 0, 0)", {92, 163, 103}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"add\", 128, 0, 0)", {112, 112, 120}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"add\", 64, 0, 0)", {88, 120, 156}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"subtract\", 256, 0, 0)", {95, 159, 207}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"mul\", 256, 0, 0)", {40, 48, 36}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"mul\", 128, 0, 0)", {52, 88, 114}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"lighten\", 256, 0, 0)", {64, 128, 192}},
        BlendCase{"RGB24", "", "Layer( v1, v3, \"darken\", 256, 0, 0)", {160, 96, 48}},
        // RGB32: the overlay's alpha times the level weighs each pixel, alpha included.
        BlendCase{"RGB32", "", "Layer( v1, v3, \"add\", 257, 0, 0)", {64, 128, 192, 0}},
        BlendCase{"RGB32",
                  "v3 = ResetMask( v2)",
                  "Layer( v1, v3, \"add\", 257, 0, 0)",
                  {160, 96, 48, 255}},
        BlendCase{"RGB32",
                  "v3 = ResetMask( v2)",
                  "Layer( v1, v3, \"add\", 128, 0, 0)",
                  {112, 112, 120, 127}},
        BlendCase{"RGB32",
                  "v3 = ResetMask( v2)",
                  "Layer( v1, v3, \"subtract\", 257, 0, 0)",
                  {95, 159, 207, 0}},
        BlendCase{
            "RGB32", "v3 = ResetMask( v2)", "Layer( v1, v3, \"mul\", 257, 0, 0)", {40, 48, 36, 0}},
        BlendCase{"RGB32",
                  "v3 = ResetMask( v2)",
                  "Layer( v1, v3, \"lighten\", 257, 0, 0)",
                  {64, 128, 192, 0}},
        BlendCase{"RGB32",
                  "v3 = ResetMask( v2)",
                  "Layer( v1, v3, \"darken\", 257, 0, 0)",
                  {160, 96, 48, 255}},
        BlendCase{"RGB32",
                  "v3 = ResetMask( v2)",
                  "Layer( v1, v3, \"fast\", 257, 0, 0)",
                  {112, 112, 120, 128}},
        // Mask gives the overlay alpha 140 (v1's luma).
        BlendCase{"RGB32",
                  "v3 = Mask( v2, v1)",
                  "Layer( v1, v3, \"add\", 257, 0, 0)",
                  {117, 110, 113, 77}},
        BlendCase{"RGB32",
                  "v3 = Mask( v2, v1)",
                  "Layer( v1, v3, \"subtract\", 257, 0, 0)",
                  {81, 145, 200, 63}}));

// Where the overlay lands: luma at the offset, chroma of subsampled formats from the chroma
// sample holding the offset on, over as many samples as the overlay touches.
class LayerPlacementTest : public EngineFixture {
protected:
    // A 4x4 overlay of four 2x2 colours (so each chroma sample of it differs) over a grey
    // 16x16 base, in the format.
    FrameImage Layered(const std::string& format, int x, int y, FrameImage* over) {
        // Builds one BlankClip line: a 1-frame clip named v, w by h, in the test's format, filled
        // with the colour.
        auto blank = [&](const std::string& v, int w, int h, const char* colour) {
            return v + " = BlankClip( 1, " + std::to_string(w) + ", " + std::to_string(h) + ", \"" +
                   format + "\", 25, 1, 44100, True, True, " + colour + ")";
        };
        // The offset, written as Layer's last two arguments.
        const std::string xy = std::to_string(x) + ", " + std::to_string(y);
        // Four 2x2 clips stacked two by two make the 4x4 overlay v8, which is laid with "add" at
        // full strength on the grey 16x16 base.
        OpenResult r = Open("p.avs",
                            {blank("v1", 16, 16, "$808080"), blank("v2", 2, 2, "$FF0000"),
                             blank("v3", 2, 2, "$00FF00"), blank("v4", 2, 2, "$0000FF"),
                             blank("v5", 2, 2, "$FFFF00"), "v6 = StackHorizontal( v2, v3)",
                             "v7 = StackHorizontal( v4, v5)", "v8 = StackVertical( v6, v7)",
                             "v9 = Layer( v1, v8, \"add\", 256, " + xy + ")"},
                            "v9");
        // EXPECT rather than ASSERT because the function returns a frame; after a failure here the
        // second script still runs.
        EXPECT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        // The overlay is opened alone, in the same format, so the tests compare against its own
        // pixel values instead of fixed numbers.
        OpenResult o = Open("o.avs",
                            {blank("v2", 2, 2, "$FF0000"), blank("v3", 2, 2, "$00FF00"),
                             blank("v4", 2, 2, "$0000FF"), blank("v5", 2, 2, "$FFFF00"),
                             "v6 = StackHorizontal( v2, v3)", "v7 = StackHorizontal( v4, v5)",
                             "v8 = StackVertical( v6, v7)"},
                            "v8");
        *over = o.Reader->NativeFrame(0);
        return r.Reader->NativeFrame(0);
    }
};

TEST_F(LayerPlacementTest, Yv12OddOffsetCoversEveryChromaSampleItTouches) {
    FrameImage over;
    FrameImage img = Layered("YV12", 5, 3, &over);
    // The base is flat, so its first chroma sample, which an overlay at (5, 3) does not touch, is
    // the grey of every chroma sample outside the overlay.
    const int grey = img.Row(1, 0)[0];
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            // The 4x4 overlay covers luma columns 5..8 and rows 3..6.
            const bool inside = col >= 5 && col < 9 && row >= 3 && row < 7;
            // Outside the overlay, the flat base equals its own top-left luma.
            const int expected = inside ? over.Row(0, row - 3)[col - 5] : img.Row(0, 0)[0];
            EXPECT_EQ(img.Row(0, row)[col], expected) << "Y " << col << "," << row;
        }
    }
    // Luma columns 5..8 touch chroma columns 2..4, rows 3..6 chroma rows 1..3: three by three
    // samples from the overlay's two by two, its last column and row taken again at the far
    // edge instead of reading past it.
    for (int p = 1; p < 3; ++p) {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const bool inside = col >= 2 && col <= 4 && row >= 1 && row <= 3;
                // The overlay's chroma index is the distance from chroma column 2 and row 1,
                // capped at 1, its last chroma column and row.
                const int expected =
                    inside ? over.Row(p, std::min(row - 1, 1))[std::min(col - 2, 1)] : grey;
                EXPECT_EQ(img.Row(p, row)[col], expected)
                    << "plane " << p << " " << col << "," << row;
            }
        }
    }
}

TEST_F(LayerPlacementTest, Yuy2OddOffsetIsNotMovedToAnEvenColumn) {
    FrameImage over;
    // Offset 3 is odd, so the overlay's first pixel is the second pixel of YUY2 pair 1.
    FrameImage img = Layered("YUY2", 3, 0, &over);
    const std::uint8_t* row0 = img.Row(0, 0);
    // Luma of pixels 3..6 is the overlay's, pixel 2 and 7 keep the base's.
    EXPECT_EQ(row0[2 * 2], row0[0]);
    for (int px = 3; px < 7; ++px) {
        EXPECT_EQ(row0[px * 2], over.Row(0, 0)[(px - 3) * 2]) << px;
    }
    EXPECT_EQ(row0[7 * 2], row0[0]);
    // Chroma pairs 1..3 (pixels 2..7) from the overlay's pairs 0, 1 and 1 again.
    for (int pair = 1; pair <= 3; ++pair) {
        // Pair 1 takes the overlay's pair 0, and pairs 2 and 3 take its pair 1, because the
        // overlay's four pixels make only two pairs.
        const int from = std::min(pair - 1, 1);
        // Within each pair, byte +1 is U and byte +3 is V.
        EXPECT_EQ(row0[pair * 4 + 1], over.Row(0, 0)[from * 4 + 1]) << pair;
        EXPECT_EQ(row0[pair * 4 + 3], over.Row(0, 0)[from * 4 + 3]) << pair;
    }
    // Pair 4 (pixels 8 and 9) lies past the overlay and keeps the base's U.
    EXPECT_EQ(row0[4 * 4 + 1], row0[1]);
}

TEST_F(LayerPlacementTest, NegativeOffsetsCutTheOverlay) {
    FrameImage over;
    // At (-3, -2) only the overlay's column 3 and rows 2..3 fall on the base, at column 0, rows
    // 0..1. YV24 chroma is full size, so the same coordinates hold in every plane.
    FrameImage img = Layered("YV24", -3, -2, &over);
    // Only the overlay's bottom-right 1x2 is left, at the base's top left corner.
    EXPECT_EQ(img.Row(0, 0)[0], over.Row(0, 2)[3]);
    EXPECT_EQ(img.Row(1, 1)[0], over.Row(1, 3)[3]);
    // Base pixels (1, 0) and (0, 2) lie just outside what is left and equal the far corner (15,
    // 15), which the overlay never reaches.
    EXPECT_EQ(img.Row(0, 0)[1], img.Row(0, 15)[15]);
    EXPECT_EQ(img.Row(0, 2)[0], img.Row(0, 15)[15]);
}

TEST_F(LayerPlacementTest, AnOverlayOutsideTheBaseLeavesItAsItIs) {
    // The largest value an int holds.
    const int most = 2147483647;
    // (16, 0) and (0, 16) start just past the right and bottom edges, while (-4, 0) and (3, -4)
    // end just before the left and top ones. The last two pairs use offsets at the ends of int's
    // range, where most + 4 would overflow.
    for (auto [x, y] : {std::pair{16, 0}, std::pair{0, 16}, std::pair{-4, 0}, std::pair{3, -4},
                        std::pair{-most, 0}, std::pair{most, -most}}) {
        FrameImage over;
        FrameImage img = Layered("RGB24", x, y, &over);
        for (int row = 0; row < 16; ++row) {
            // Every byte of the 16 RGB24 pixels in each row must stay the base's grey, 0x80.
            for (int b = 0; b < 16 * 3; ++b) {
                ASSERT_EQ(img.Row(0, row)[b], 0x80) << x << "," << y;
            }
        }
    }
}

TEST_F(LayerPlacementTest, AnOverlayBiggerThanTheBaseIsCutToIt) {
    // v4 is 16x16, two 8x16 colours side by side, and ResetMask gives it full alpha. At (-6, -4)
    // only its columns 6..13 and rows 4..11 land on the 8x8 base.
    OpenResult r = Open("big.avs",
                        {"v1 = BlankClip( 1, 8, 8, \"RGB32\", 25, 1, 44100, True, True, $000000)",
                         "v2 = BlankClip( 1, 8, 16, \"RGB32\", 25, 1, 44100, True, True, $102030)",
                         "v3 = BlankClip( 1, 8, 16, \"RGB32\", 25, 1, 44100, True, True, $405060)",
                         "v4 = StackHorizontal( v2, v3)", "v6 = ResetMask( v4)",
                         "v5 = Layer( v1, v6, \"add\", 257, -6, -4)"},
                        "v5");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(img.Row(0, row)[0], 0x30) << row; // overlay columns 6, 7: the first clip
        EXPECT_EQ(img.Row(0, row)[1 * 4], 0x30) << row;
        EXPECT_EQ(img.Row(0, row)[2 * 4], 0x60) << row; // from overlay column 8 on, the second
        // Byte 3 of an RGB32 pixel is alpha; the overlay's full alpha comes through on the last
        // column.
        EXPECT_EQ(img.Row(0, row)[7 * 4 + 3], 0xFF) << row;
    }
}

// Each overlay pixel is weighed by its own alpha in "subtract" as in "add" (AviSynth+ 3.7.5
// takes the alpha of the row mirrored top to bottom there, which this test would catch).
TEST_F(LayerPlacementTest, SubtractWeighsEachPixelByItsOwnAlpha) {
    // v4 has 2 rows with alpha 255 above 2 rows of v2. At y offset 1, base rows 1 and 2 get the
    // opaque rows and row 3 gets v2's row, while row 0 is untouched.
    OpenResult r = Open("sub.avs",
                        {"v1 = BlankClip( 1, 8, 4, \"RGB32\", 25, 1, 44100, True, True, $404040)",
                         "v2 = BlankClip( 1, 8, 2, \"RGB32\", 25, 1, 44100, True, True, $102030)",
                         "v3 = ResetMask( v2)", "v4 = StackVertical( v3, v2)",
                         "v5 = Layer( v1, v4, \"subtract\", 257, 0, 1)"},
                        "v5");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage img = r.Reader->NativeFrame(0);
    const std::vector<int> base{0x40, 0x40, 0x40, 0};
    // Subtract lays the inverted overlay: 255 minus blue 0x30, green 0x20 and red 0x10, with alpha
    // 0 in the result.
    const std::vector<int> inverted{0xFF - 0x30, 0xFF - 0x20, 0xFF - 0x10, 0};
    const std::vector<std::vector<int>> rows{base, inverted, inverted, base};
    for (int row = 0; row < 4; ++row) {
        // Column 5, at four bytes per pixel, lies well inside the overlay's 8 columns.
        const std::uint8_t* p = img.Row(0, row) + 5 * 4;
        EXPECT_EQ(std::vector<int>(p, p + 4), rows[row]) << "row " << row;
    }
}

TEST_F(LayerPlacementTest, AShorterOverlayHoldsItsLastFrame) {
    OpenResult r =
        Open("short.avs",
             {"v1 = BlankClip( 100, 64, 48, \"YV12\", 25, 1, 44100, True, True, $000000)",
              "v2 = AVISource( \"" + NumberedClip(5) + "\", False)",
              "v3 = Layer( v1, v2, \"add\", 256, 0, 0)"},
             "v3");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    // The result has the base's 100 frames, although the overlay has only 5.
    EXPECT_EQ(r.Reader->Properties().FrameCount, 100);
    EXPECT_EQ(FrameNumber(r.Reader->NativeFrame(2)), 2);
    // Frame 2 lies within the overlay's frames 0..4 and matches; frame 50 lies past them and shows
    // the last one, 4.
    EXPECT_EQ(FrameNumber(r.Reader->NativeFrame(50)), 4);
}

// One refused call on the fixture's fixed clips, with text the error must contain.
struct Refused {
    const char* call;
    const char* says;
};

// MergeRGB takes each channel from its own clip; a YUV clip gives its luma, as AviSynth+
// takes it from planar clips.
TEST_F(LayerTest, MergeRgbTakesEachChannelFromItsClip) {
    const std::string blank = "BlankClip( 3, 64, 48, \"";
    // Three-frame 64x48 clips; only the format and colour change between them.
    const std::string rest = "\", 25, 1, 44100, True, False, ";
    // Each pass puts a different YUV format in v2, the source of the green channel.
    for (const char* luma : {"YV12", "YUY2", "YV24", "Y8"}) {
        OpenResult r =
            Open("m.avs",
                 {"v1 = " + blank + "RGB32" + rest + "$102030)",
                  "v2 = " + blank + luma + rest + "$405060)",
                  "v3 = " + blank + "RGB24" + rest + "$708090)", "v4 = MergeRGB( v1, v2, v3)"},
                 "v4");
        ASSERT_EQ(r.Failure, OpenFailure::None) << luma << ": " << r.Detail;
        EXPECT_EQ(r.Reader->Properties().FormatName, "RGB32");
        // v2 is opened alone, so its luma in frame 2 gives the expected green without converting
        // $405060 by hand.
        OpenResult y = Open("y.avs", {"v2 = " + blank + luma + rest + "$405060)"}, "v2");
        ASSERT_EQ(y.Failure, OpenFailure::None) << y.Detail;
        const FrameImage grey = y.Reader->NativeFrame(2);
        const FrameImage f = r.Reader->NativeFrame(2);
        for (int row : {0, 47}) {
            for (int x : {0, 1, 63}) {
                const std::uint8_t* px = f.Row(0, row) + x * 4;
                EXPECT_EQ(px[0], 0x90) << luma << " blue from v3";
                // In YUY2 the luma of pixel x is at byte 2x; in planar formats it is at byte x.
                EXPECT_EQ(px[1], grey.Row(0, row)[std::string(luma) == "YUY2" ? x * 2 : x])
                    << luma << " green is the luma of v2";
                EXPECT_EQ(px[2], 0x10) << luma << " red from v1";
                // Alpha is 0 in every pixel checked.
                EXPECT_EQ(px[3], 0);
            }
        }
    }
}

// Parameterised over Refused.
class LayerErrorTest : public EngineFixture, public testing::WithParamInterface<Refused> {};

TEST_P(LayerErrorTest, RefusedWithAReason) {
    // v1 and v4 are both RGB32 but differ in width, v2 is YUY2 and v5 is YV12, all 16 high, so
    // each call can pick the mismatch it needs.
    std::string detail =
        OpenError({"v1 = BlankClip( 2, 16, 16, \"RGB32\")", "v2 = BlankClip( 2, 16, 16, \"YUY2\")",
                   "v4 = BlankClip( 2, 8, 16, \"RGB32\")", "v5 = BlankClip( 2, 16, 16, \"YV12\")",
                   std::string("v3 = ") + GetParam().call},
                  "v3");
    // A substring match, so a row gives only the part of the message it pins down.
    EXPECT_THAT(detail, HasSubstr(GetParam().says)) << GetParam().call;
}

// The Layer rows expect both formats named in the order the clips are given, and an empty op
// string is refused like an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Table, LayerErrorTest,
    testing::Values(Refused{"Merge( v1, v2, 0.5)", "Merge: image formats don't match"},
                    Refused{"Merge( v1, v4, 0.5)", "Merge: image dimensions don't match"},
                    Refused{"Merge( v1, v1, 1.5)", "argument 3 (weight) must be between"},
                    Refused{"MergeLuma( v1, v1, 1.0)", "MergeLuma: YUV data only"},
                    Refused{"Mask( v2, v2)", "Mask: argument 1 (clip) must be RGB32"},
                    Refused{"Mask( v1, v4)", "Mask: image dimensions don't match"},
                    Refused{"MergeRGB( v1, v4, v1)", "MergeRGB: All clips must have the same"},
                    Refused{"Layer( v1, v2, \"add\", 257, 0, 0)",
                            "Layer: image formats don't match (RGB32 and YUY2)"},
                    Refused{"Layer( v5, v2, \"mul\", 256, 0, 0)",
                            "Layer: image formats don't match (YV12 and YUY2)"},
                    Refused{"Layer( v1, v1, \"blend\", 257, 0, 0)",
                            "argument 3 (op) must be \"add\", \"subtract\", \"lighten\", "
                            "\"darken\", \"fast\" or \"mul\", got \"blend\""},
                    Refused{"Layer( v5, v5, \"\", 256, 0, 0)", "argument 3 (op) must be"}));

} // namespace
} // namespace tov::test
