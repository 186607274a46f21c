// Text functions: sizes and lengths as AviSynth+ gives them, text drawn where and when it
// should be, in the Terminus font at AviSynth+'s sizes and colours, and any text (quotes,
// colons, backslashes) taken literally.
#include "engine/EngineFunctions.h"
#include "engine/EngineTestSupport.h"
#include "engine/FramePool.h"
#include "engine/pixels/BitmapText.h"

#include <cstring>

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
                HasSubstr("Compare: Clips are not same colorspace."));
    EXPECT_THAT(OpenError({"v1 = ColorBars( 320, 240, \"YV12\")",
                           "v3 = ColorBars( 320, 480, \"YV12\")", "v2 = Compare( v1, v3)"},
                          "v2"),
                HasSubstr("Compare: Clips must have same size."));
}

// What a frame looks like with the renderer's own text drawn over it.
FrameImage Drawn(const FrameImage& plain, int size, int x, int y, const std::string& text,
                 const engine::TextLook& look) {
    engine::FramePool pool(1 << 20);
    engine::NewFrame f = pool.New(plain.Format, plain.Width, plain.Height);
    for (int p = 0; p < f->PlaneCount(); ++p) {
        for (int r = 0; r < f->Rows(p); ++r) {
            std::memcpy(f->Write(p) + static_cast<std::ptrdiff_t>(r) * f->Pitch(p), plain.Row(p, r),
                        static_cast<std::size_t>(f->RowBytes(p)));
        }
    }
    engine::BitmapText::Terminus(size, false)->Draw(*f, x, y, text, look);
    FrameImage out = plain;
    for (int p = 0; p < f->PlaneCount(); ++p) {
        for (int r = 0; r < f->Rows(p); ++r) {
            std::memcpy(out.Row(p, r), f->Read(p) + static_cast<std::ptrdiff_t>(r) * f->Pitch(p),
                        static_cast<std::size_t>(f->RowBytes(p)));
        }
    }
    return out;
}

int ChangedAnyPlane(const FrameImage& a, const FrameImage& b) {
    int n = 0;
    for (int p = 0; p < a.PlaneCount; ++p) {
        for (int y = 0; y < a.Planes[p].Rows; ++y) {
            n += std::memcmp(a.Row(p, y), b.Row(p, y),
                             static_cast<std::size_t>(a.Planes[p].RowBytes)) != 0
                     ? 1
                     : 0;
        }
    }
    return n;
}

struct Placed {
    const char* call;
    int size, x, y, align;
    const char* text;
};

class TextPlacementTest : public EngineTextTest,
                          public testing::WithParamInterface<std::tuple<const char*, Placed>> {};

// Yellow text with a black halo in 18-pixel Terminus at the given point, colours in YUV taken
// through BT.601 as AviSynth+ takes them.
TEST_P(TextPlacementTest, TextIsTheRenderersAtAviSynthsPlaceAndColour) {
    const char* format = std::get<0>(GetParam());
    const Placed& c = std::get<1>(GetParam());
    OpenResult r = Open("p.avs",
                        {std::string("v1 = BlankClip( 20, 162, 96, \"") + format +
                             "\", 25, 1, 44100, True, True, $405060)",
                         std::string("v2 = ") + c.call},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    OpenResult plain = Open("q.avs",
                            {std::string("v1 = BlankClip( 20, 162, 96, \"") + format +
                             "\", 25, 1, 44100, True, True, $405060)"},
                            "v1");
    ASSERT_EQ(plain.Failure, OpenFailure::None) << plain.Detail;
    const bool yuv = std::string(format) != "RGB32" && std::string(format) != "RGB24";
    engine::TextLook look;
    look.Color = yuv ? engine::RgbToYuvRec601(0xFFFF00) : 0xFFFF00;
    look.Halo = yuv ? engine::RgbToYuvRec601(0x000000) : 0x000000;
    look.Align = c.align;
    const FrameImage expected = Drawn(plain.Reader->NativeFrame(5), c.size, c.x, c.y, c.text, look);
    EXPECT_EQ(ChangedAnyPlane(r.Reader->NativeFrame(5), expected), 0) << format << " " << c.call;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextPlacementTest,
    testing::Combine(testing::Values("RGB32", "RGB24", "YUY2", "YV12"),
                     testing::Values(Placed{"Subtitle( v1, \"Hello\")", 18, 8, 0, 7, "Hello"},
                                     Placed{"Subtitle( v1, \"Hi: 'a' = \\\\\", 41, 23)", 18, 41, 23,
                                            7, "Hi: 'a' = \\\\"},
                                     Placed{"Subtitle( v1, \"Centre\", -1)", 18, -1, 94, 2,
                                            "Centre"},
                                     Placed{"ShowFrameNumber( v1, True)", 24, 161,
                                            24 + 24 * (5 % 4), 3, "00005"})));

TEST_F(EngineTextTest, ShowFrameNumberWithoutScrollFillsTheRightEdgeDownTheFrame) {
    OpenResult r = Open(
        "f.avs", {"v1 = BlankClip( 20, 160, 100, \"RGB32\")", "v2 = ShowFrameNumber( v1, False)"},
        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    const FrameImage f = r.Reader->NativeFrame(12);
    engine::TextLook look;
    look.Align = 3;
    FrameImage expected = FrameImage::Make(PixelFormat::RGB32, 160, 100);
    for (int y = 23; y < 100; y += 24) {
        expected = Drawn(expected, 24, 159, y, "00012", look);
    }
    EXPECT_EQ(ChangedAnyPlane(f, expected), 0);
}

TEST_F(EngineTextTest, ScrollingFrameNumbersInAFrameLowerThanALineStillShow) {
    OpenResult r =
        Open("l.avs", {"v1 = BlankClip( 20, 160, 16, \"YV12\")", "v2 = ShowFrameNumber( v1, True)"},
             "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage f;
    ASSERT_NO_THROW(f = r.Reader->NativeFrame(7));
    OpenResult plain = Open("m.avs", {"v1 = BlankClip( 20, 160, 16, \"YV12\")"}, "v1");
    EXPECT_GT(Changed(f, plain.Reader->NativeFrame(7)), 0);
}

TEST_F(EngineTextTest, CompareShowsEveryLineOfItsStatisticsFromTheTop) {
    OpenResult r =
        Open("c.avs",
             {"v1 = BlankClip( 20, 200, 150, \"RGB32\")",
              "v3 = BlankClip( 20, 200, 150, \"RGB32\", 25, 1, 44100, True, True, $102030)",
              "v2 = Compare( v1, v3)"},
             "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    const FrameImage f = r.Reader->NativeFrame(0);
    auto rowsChanged = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y) {
            for (int x = 0; x < f.Planes[0].RowBytes; ++x) {
                n += f.Row(0, y)[x] != 0 ? 1 : 0;
            }
        }
        return n;
    };
    // Seven lines of 16 pixels from row 1; nothing below them (no graph under 197 lines).
    for (int line = 0; line < 7; ++line) {
        EXPECT_GT(rowsChanged(1 + 16 * line, 1 + 16 * (line + 1)), 0) << "line " << line;
    }
    EXPECT_EQ(rowsChanged(1 + 16 * 7, 150), 0);
}

} // namespace
} // namespace tov::test
