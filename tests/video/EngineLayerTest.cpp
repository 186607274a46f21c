// Two-clip functions and the alpha functions against values taken from AviSynth+ 3.7.5 on
// flat frames: v1 is $C08040, v2 is $3060A0 (both with alpha 0 in RGB32).
#include "video/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace tov::test {
namespace {

using testing::HasSubstr;

struct LayerCase {
    const char* format;
    const char* call;
    std::array<int, 4> expected; // B G R A (RGB32), Y U Y V (YUY2), Y U V (YV12)
};

class LayerTest : public EngineFixture, public testing::WithParamInterface<LayerCase> {};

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
    std::array<int, 4> got{};
    if (img.Format == PixelFormat::YV12) {
        got = {img.Row(0, 0)[0], img.Row(1, 0)[0], img.Row(2, 0)[0], 0};
    } else {
        got = {img.Row(0, 0)[0], img.Row(0, 0)[1], img.Row(0, 0)[2], img.Row(0, 0)[3]};
    }
    for (int i = 0; i < (img.Format == PixelFormat::YV12 ? 3 : 4); ++i) {
        EXPECT_NEAR(got[i], c.expected[i], 1) << f << " " << c.call << " #" << i;
    }
}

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
    EXPECT_EQ(img.Row(0, 0)[27 * 4], 0);
    EXPECT_EQ(img.Row(0, 0)[28 * 4], 255);
    EXPECT_EQ(img.Row(0, 3)[31 * 4], 255);
    EXPECT_EQ(img.Row(0, 4)[31 * 4], 0);
}

struct Refused {
    const char* call;
    const char* says;
};

class LayerErrorTest : public EngineFixture, public testing::WithParamInterface<Refused> {};

TEST_P(LayerErrorTest, RefusedWithAReason) {
    std::string detail =
        OpenError({"v1 = BlankClip( 2, 16, 16, \"RGB32\")", "v2 = BlankClip( 2, 16, 16, \"YUY2\")",
                   "v4 = BlankClip( 2, 8, 16, \"RGB32\")", "v5 = BlankClip( 2, 16, 16, \"YV12\")",
                   std::string("v3 = ") + GetParam().call},
                  "v3");
    EXPECT_THAT(detail, HasSubstr(GetParam().says)) << GetParam().call;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerErrorTest,
    testing::Values(Refused{"Merge( v1, v2, 0.5)", "Merge: image formats don't match"},
                    Refused{"Merge( v1, v4, 0.5)", "Merge: image dimensions don't match"},
                    Refused{"Merge( v1, v1, 1.5)", "argument 3 (weight) must be between"},
                    Refused{"MergeLuma( v1, v1, 1.0)", "MergeLuma: YUV data only"},
                    Refused{"Mask( v2, v2)", "Mask: argument 1 (clip) must be RGB32"},
                    Refused{"Mask( v1, v4)", "Mask: image dimensions don't match"},
                    Refused{"Layer( v1, v2, \"add\", 257, 0, 0)", "Layer: image formats"},
                    Refused{"Layer( v1, v1, \"blend\", 257, 0, 0)", "argument 3 (op) must be"},
                    Refused{"Layer( v5, v5, \"add\", 257, 0, 0)", "layers RGB32 and YUY2"},
                    Refused{"Layer( v2, v2, \"mul\", 257, 0, 0)",
                            "\"mul\" on YUY2 is not served"}));

} // namespace
} // namespace tov::test
