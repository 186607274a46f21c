// Field and audio functions: lengths, rates and sizes as AviSynth+ 3.7.5 gives them (taken
// from it), clips without video, and refusals.
#include "engine/EngineFunctions.h"
#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace tov::test {
namespace {

using testing::HasSubstr;

struct ShapeCase {
    const char* call; // v1 = ColorBars 64x48 YV12, v4 = its fields, v5 = a BlankClip
    int width, height, frames;
    unsigned fpsNum, fpsDen;
};

class FieldShapeTest : public EngineFixture, public testing::WithParamInterface<ShapeCase> {};

TEST_P(FieldShapeTest, SizeLengthAndRateAreAviSynths) {
    const ShapeCase& c = GetParam();
    OpenResult r = Open("f.avs",
                        {"v1 = ColorBars( 64, 48, \"YV12\")", "v4 = SeparateFields( v1)",
                         "v5 = BlankClip( 10, 16, 16)", std::string("v2 = ") + c.call},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << c.call << ": " << r.Detail;
    const VideoProperties& p = r.Reader->Properties();
    EXPECT_EQ(p.Width, c.width) << c.call;
    EXPECT_EQ(p.Height, c.height) << c.call;
    EXPECT_EQ(p.FrameCount, c.frames) << c.call;
    EXPECT_EQ(p.FpsNumerator, c.fpsNum) << c.call;
    EXPECT_EQ(p.FpsDenominator, c.fpsDen) << c.call;
    EXPECT_NO_THROW(r.Reader->Frame(p.FrameCount - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldShapeTest,
    testing::Values(ShapeCase{"SeparateFields( v1)", 64, 24, 215784, 60000, 1001},
                    ShapeCase{"Weave( v4)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"DoubleWeave( v1)", 64, 48, 215784, 60000, 1001},
                    ShapeCase{"DoubleWeave( v4)", 64, 48, 215784, 60000, 1001},
                    ShapeCase{"SwapFields( v1)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"Pulldown( v1, 0, 2)", 64, 48, 43157, 12000, 1001},
                    // Negative phases near the end of the int range: AviSynth+'s
                    // int arithmetic overflows, the count is 2 * 429496730.
                    ShapeCase{"Pulldown( BlankClip( 2147483646, 64, 48, \"YV12\"), -3, -4)", 64, 48,
                              858993460, 48, 5},
                    ShapeCase{"Bob( v1, 0.0, 1.0)", 64, 48, 215784, 60000, 1001},
                    ShapeCase{"Bob( v4, 0.333, 0.333)", 64, 48, 215784, 60000, 1001},
                    ShapeCase{"AssumeTFF( v1)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"AudioDub( v1, v5)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"KillAudio( v1)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"ConvertToMono( v1)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"ResampleAudio( v1, 22050)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"Amplify( v1, 2.0)", 64, 48, 107892, 30000, 1001},
                    ShapeCase{"MonoToStereo( v5, v5)", 16, 16, 10, 24, 1}));

// DoubleWeave of frames mixes the fields of neighbours in its odd frames; SeparateFields
// takes such a frame's lines apart again. The numbered clip's frames tell their number.
TEST_F(FieldShapeTest, FieldsComeFromAlternateLines) {
    OpenResult r = Open("f.avs",
                        {"v1 = AVISource( \"" + NumberedClip(10) + "\", False)",
                         "v2 = DoubleWeave( v1)", "v3 = SeparateFields( v2)"},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    FrameImage mixed = r.Reader->NativeFrame(1);
    EXPECT_EQ(mixed.Row(0, 0)[7], LumaOf(0)) << "top field from frame 0";
    EXPECT_EQ(mixed.Row(0, 1)[7], LumaOf(1)) << "bottom field from frame 1";
    EXPECT_EQ(mixed.Row(0, 46)[7], LumaOf(0));
    EXPECT_EQ(mixed.Row(0, 47)[7], LumaOf(1));
    EXPECT_EQ(FrameNumber(r.Reader->NativeFrame(2)), 1);

    OpenResult fields = Open("g.avs",
                             {"v1 = AVISource( \"" + NumberedClip(10) + "\", False)",
                              "v2 = DoubleWeave( v1)", "v3 = SeparateFields( v2)"},
                             "v3");
    ASSERT_EQ(fields.Failure, OpenFailure::None) << fields.Detail;
    EXPECT_EQ(fields.Reader->Properties().Height, 24);
    EXPECT_EQ(fields.Reader->NativeFrame(2).Row(0, 5)[3], LumaOf(0));
    EXPECT_EQ(fields.Reader->NativeFrame(3).Row(0, 5)[3], LumaOf(1));
}

// Bob on a black-over-white step: each field stretched with the Mitchell-Netravali kernel and
// moved a quarter line, top fields up and bottom fields down. Values taken from AviSynth+
// 3.7.5; packed RGB, which AviSynth keeps bottom-up, lands on the same lines.
TEST_F(FieldShapeTest, BobPlacesBothFieldsOnTheFrameLinesAsAviSynth) {
    struct Expect {
        const char* format;
        int step; // bytes from one pixel to the next in the first plane
        std::array<int, 8> even, odd;
    };
    const Expect cases[] = {
        {"YV24", 1, {16, 16, 8, 28, 126, 223, 243, 235}, {16, 8, 28, 126, 223, 243, 235, 235}},
        {"RGB32", 4, {0, 0, 0, 14, 128, 241, 255, 255}, {0, 0, 14, 128, 241, 255, 255, 255}},
    };
    for (const Expect& c : cases) {
        const std::string blank =
            std::string("BlankClip( 2, 8, 4, \"") + c.format + "\", 25, 1, 44100, True, False, ";
        OpenResult r = Open("bob.avs",
                            {"v1 = " + blank + "$000000)", "v2 = " + blank + "$FFFFFF)",
                             "v3 = StackVertical( v1, v2)", "v4 = Bob( v3, 0.333, 0.333)"},
                            "v4");
        ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        for (int n : {0, 1}) {
            const FrameImage f = r.Reader->NativeFrame(n);
            const std::array<int, 8>& want = n == 0 ? c.even : c.odd;
            for (int y = 0; y < 8; ++y) {
                EXPECT_EQ(f.Row(0, y)[7 * c.step], want[static_cast<std::size_t>(y)])
                    << c.format << " frame " << n << " line " << y;
            }
        }
    }
}

struct AudioError {
    const char* call;
    const char* says;
    OpenFailure failure;
};

class AudioFunctionTest : public EngineFixture, public testing::WithParamInterface<AudioError> {};

TEST_P(AudioFunctionTest, RefusedOrWithoutVideoAsAviSynth) {
    OpenResult r = Open("a.avs",
                        {"v1 = ColorBars( 64, 48, \"YV12\")", "v5 = KillAudio( v1)",
                         "v6 = BlankClip( 10, 64, 48, \"YV12\", 25, 1, 22050, True, True, $000000)",
                         std::string("v2 = ") + GetParam().call},
                        "v2");
    EXPECT_EQ(r.Failure, GetParam().failure) << GetParam().call;
    EXPECT_THAT(r.Detail, HasSubstr(GetParam().says)) << GetParam().call;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioFunctionTest,
    testing::Values(
        AudioError{"AudioDub( v5, v5)", "AudioDub: need an audio and a video track",
                   OpenFailure::CantLoad},
        AudioError{"GetLeftChannel( v5)", "Attempted to request a channel that didn't exist",
                   OpenFailure::CantLoad},
        AudioError{"MixAudio( v1, v6, 0.5, 0.5)", "MixAudio: Clips must have same sample rate",
                   OpenFailure::CantLoad},
        AudioError{"KillVideo( v1)", "audio only", OpenFailure::NoVideo},
        // Where AviSynth+'s 64-bit sample count overflows, the engine refuses.
        AudioError{"ResampleAudio( Tone( 104166666666666.0), 96000)",
                   "ResampleAudio: argument 2 (new_rate_numerator) makes the sound more "
                   "samples than the engine can count",
                   OpenFailure::CantLoad},
        AudioError{"Tone( 2.0, 440.0, 48000, 2, \"sine\")", "audio only", OpenFailure::NoVideo},
        AudioError{"Weave( v1)", "Weave: Weave should be applied on field-based material",
                   OpenFailure::CantLoad},
        // A call inside an argument is read since the engine reads the whole language; the
        // error is then AviSynth+'s own.
        AudioError{"SeparateFields( SeparateFields( v1))",
                   "SeparateFields should be applied on frame-based material: use "
                   "AssumeFrameBased() beforehand",
                   OpenFailure::CantLoad}));

// AviSynth+ writes its factor only after the sound was read; frames served on their own (as
// the engine always serves them) carry its "not yet" text, in its colour, top left.
class NormalizeTest : public EngineFixture {};

TEST_F(NormalizeTest, ShowWritesThatNothingWasCalculatedYet) {
    auto open = [this](const std::string& format, const char* show) {
        OpenResult r = Open("n.avs",
                            {"v1 = BlankClip( 10, 640, 480, \"" + format +
                                 "\", 25, 1, 44100, True, False, $404040)",
                             std::string("v2 = Normalize( v1, 1.0, ") + show + ")"},
                            "v2");
        EXPECT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        return std::move(r.Reader);
    };
    std::unique_ptr<FrameReader> plain = open("RGB32", "False");
    std::unique_ptr<FrameReader> shown = open("RGB32", "True");
    ASSERT_TRUE(plain && shown);
    const FrameImage before = plain->NativeFrame(0);
    const FrameImage after = shown->NativeFrame(0);
    int text = 0;
    int halo = 0;
    int lowest = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t* b = before.Row(0, y) + x * 4;
            const std::uint8_t* a = after.Row(0, y) + x * 4;
            ASSERT_EQ(b[0], 0x40) << "without show the video passes through";
            if (a[0] == 0x80 && a[1] == 0xF0 && a[2] == 0xF0) {
                ++text;
                lowest = y;
                EXPECT_GE(x, 3);
                EXPECT_GE(y, 3);
            } else if (a[0] == 0 && a[1] == 0 && a[2] == 0) {
                ++halo;
            } else {
                ASSERT_EQ(a[0], 0x40) << x << "," << y;
            }
        }
    }
    EXPECT_GT(text, 200) << "the text in $F0F080";
    EXPECT_GT(halo, text) << "around it a black halo";
    EXPECT_LT(lowest, 4 + 20 + 2) << "one line of the 20-pixel font for a 640-wide clip";
    // On YUV the colour is converted as AviSynth+ converts it.
    std::unique_ptr<FrameReader> yuv = open("YV12", "True");
    ASSERT_TRUE(yuv);
    const FrameImage f = yuv->NativeFrame(0);
    const int luma = (engine::RgbToYuvRec601(0xF0F080) >> 16) & 0xFF;
    int lit = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 640; ++x) {
            lit += f.Row(0, y)[x] == luma;
        }
    }
    EXPECT_GT(lit, 200);
}

} // namespace
} // namespace tov::test
