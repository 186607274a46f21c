// Text functions: sizes and lengths as AviSynth+ gives them, text drawn where and when it
// should be, and any text (quotes, colons, backslashes) taken literally.
#include "video/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tov::test {
namespace {

using testing::HasSubstr;

class EngineTextTest : public EngineFixture {
protected:
    // How many bytes of the first plane differ between two frames.
    static int Changed(const FrameImage& a, const FrameImage& b) {
        int n = 0;
        for (int y = 0; y < a.Planes[0].Rows; ++y) {
            for (int x = 0; x < a.Planes[0].RowBytes; ++x) {
                n += a.Row(0, y)[x] != b.Row(0, y)[x] ? 1 : 0;
            }
        }
        return n;
    }
};

struct Shape {
    const char* call;
    int width, height, frames;
    const char* format;
};

class TextShapeTest : public EngineTextTest, public testing::WithParamInterface<Shape> {};

TEST_P(TextShapeTest, SizeLengthAndFormat) {
    OpenResult r =
        Open("t.avs",
             {"v1 = ColorBars( 320, 240, \"YV12\")", std::string("v2 = ") + GetParam().call}, "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Reader->Properties().Width, GetParam().width);
    EXPECT_EQ(r.Reader->Properties().Height, GetParam().height);
    EXPECT_EQ(r.Reader->Properties().FrameCount, GetParam().frames);
    EXPECT_EQ(r.Reader->Properties().FormatName, GetParam().format);
    EXPECT_NO_THROW(r.Reader->Frame(GetParam().frames - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextShapeTest,
    testing::Values(Shape{"Version()", 440, 106, 240, "RGB24"},
                    Shape{"MessageClip( \"Hello\")", 72, 34, 240, "RGB32"},
                    Shape{"Subtitle( v1, \"Hi\", 8, 24, 0, 250)", 320, 240, 107892, "YV12"},
                    Shape{"ShowFrameNumber( v1, False)", 320, 240, 107892, "YV12"},
                    Shape{"ShowSMPTE( v1)", 320, 240, 107892, "YV12"},
                    Shape{"Info( v1)", 320, 240, 107892, "YV12"},
                    Shape{"Compare( v1, v1)", 320, 240, 107892, "YV12"}));

TEST_F(EngineTextTest, SubtitleDrawsOnlyOnItsFramesAndNearItsPlace) {
    for (const char* format : {"YV12", "YUY2", "RGB32", "RGB24"}) {
        OpenResult r = Open("s.avs",
                            {std::string("v1 = BlankClip( 20, 160, 120, \"") + format +
                                 "\", 25, 1, 44100, True, True, $000000)",
                             "v2 = Subtitle( v1, \"TEXT: 'a' = \\\\ %{n}\", 40, 60, 5, 9)"},
                            "v2");
        ASSERT_EQ(r.Failure, OpenFailure::None) << format << ": " << r.Detail;
        FrameImage plain = r.Reader->NativeFrame(4);
        FrameImage lettered = r.Reader->NativeFrame(7);
        EXPECT_EQ(Changed(plain, r.Reader->NativeFrame(10)), 0) << format;
        EXPECT_GT(Changed(plain, lettered), 50) << format;
        // Nothing above the text's line or left of its start.
        const int bpp = lettered.Planes[0].RowBytes / lettered.Width;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < lettered.Planes[0].RowBytes; ++x) {
                ASSERT_EQ(lettered.Row(0, y)[x], plain.Row(0, y)[x]) << format << " y " << y;
            }
        }
        for (int y = 0; y < lettered.Height; ++y) {
            for (int x = 0; x < 38 * bpp; ++x) {
                ASSERT_EQ(lettered.Row(0, y)[x], plain.Row(0, y)[x]) << format << " x " << x;
            }
        }
    }
}

TEST_F(EngineTextTest, FrameNumbersChangeFromFrameToFrame) {
    OpenResult r =
        Open("n.avs",
             {"v1 = BlankClip( 20, 160, 120, \"YV12\")", "v2 = ShowFrameNumber( v1, False)"}, "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_GT(Changed(r.Reader->NativeFrame(3), r.Reader->NativeFrame(4)), 0);
    EXPECT_EQ(Changed(r.Reader->NativeFrame(4), r.Reader->NativeFrame(4)), 0);
}

TEST_F(EngineTextTest, CompareOfAClipWithItselfIsTheClipWithItsVerdict) {
    OpenResult r =
        Open("c.avs", {"v1 = BlankClip( 20, 160, 120, \"RGB32\")", "v2 = Compare( v1, v1)"}, "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_GT(Changed(r.Reader->NativeFrame(0), FrameImage::Make(PixelFormat::RGB32, 160, 120)), 0);
}

TEST_F(EngineTextTest, RefusalsNameTheReason) {
    EXPECT_THAT(
        OpenError({"v1 = BlankClip( 10, 64, 48, \"YV12\", 25, 2)", "v2 = ShowSMPTE( v1)"}, "v2"),
        HasSubstr("ShowSMPTE: rate argument must be 23.976, 29.97 or an integer"));
    EXPECT_THAT(OpenError({"v1 = ColorBars( 320, 240, \"YV12\")",
                           "v3 = ColorBars( 320, 240, \"RGB32\")", "v2 = Compare( v1, v3)"},
                          "v2"),
                HasSubstr("Compare: Clips are not the same size and colour format"));
}

} // namespace
} // namespace tov::test
