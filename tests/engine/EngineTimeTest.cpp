// Frame maps and rates of the time functions, as AviSynth+ 3.7.5 computes them (the expected
// values were taken from it). The source is a lossless clip whose frames tell their number.
#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tov::test {
namespace {

using testing::HasSubstr;

// One row of the frame-map table: call follows "v2 = " in the script, frames is the FrameCount v2
// must report, and served pairs output frames with the number the source frame shown there
// carries; frames not listed go unchecked.
struct MapCase {
    const char* call; // with v1 the 100-frame numbered clip
    int frames;
    std::vector<std::pair<int, int>> served; // output frame -> source frame
};

// Fixture for the table; the TEST_F tests further down reuse it without a parameter, so they must
// not call GetParam.
class FrameMapTest : public EngineFixture, public testing::WithParamInterface<MapCase> {};

// Builds a three-line script: v1 the numbered clip, v9 its reverse so that two-clip calls join
// pictures numbered the other way, and v2 the call under test, which is the variable served. The
// length is checked first, then each listed frame by the number read from its picture.
TEST_P(FrameMapTest, LengthAndFrameMapAreAviSynths) {
    const MapCase& c = GetParam();
    OpenResult r = Open("map.avs",
                        {"v1 = AVISource( \"" + NumberedClip() + "\", False)", "v9 = Reverse( v1)",
                         std::string("v2 = ") + c.call},
                        "v2");
    // ASSERT rather than EXPECT, so that Reader is not touched after a failed open; Detail holds
    // the engine's reason.
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Reader->Properties().FrameCount, c.frames) << c.call;
    for (auto [out, in] : c.served) {
        // The number is read from the native picture, so a wrong map reports the source frame
        // actually served: for Reverse( v1), output 0 must read 99.
        EXPECT_EQ(FrameNumber(r.Reader->NativeFrame(out)), in) << c.call << " frame " << out;
    }
}

// Worked rows. Trim( v1, 10, -5) takes a negative end as a length, frames 10 to 14. Loop( v1, 3,
// 10, 20) plays the eleven frames 10 to 20 three times, so 100 + 2 * 11 = 122 frames; output 21
// starts the second pass at 10 and output 43 is source 21. Dissolve( v1, v9, 20) overlaps 20
// frames, giving 200 - 20 = 180, and output 100 is v9's frame 20, numbered 99 - 20 = 79.
// SelectEvery( v1, 10, 7, 2, 2) keeps its offsets in the order given and repeats 2, so it takes
// three frames per ten, 30 in all.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameMapTest,
    testing::Values(
        MapCase{"Trim( v1, 10, 20)", 11, {{0, 10}, {10, 20}}},
        MapCase{"Trim( v1, 10, -5)", 5, {{0, 10}, {4, 14}}},
        MapCase{"Trim( v1, 90, 200)", 10, {{9, 99}}},
        MapCase{"Trim( v1, 0, 0)", 100, {{0, 0}, {99, 99}}},
        MapCase{"Trim( v1, 50, 10)", 1, {{0, 50}}}, MapCase{"Trim( v1, 120, 5)", 1, {{0, 99}}},
        MapCase{"Loop( v1, 3, 10, 20)",
                122,
                {{9, 9}, {10, 10}, {21, 10}, {42, 20}, {43, 21}, {121, 99}}},
        MapCase{"Loop( v1, 0, 10, 20)", 89, {{9, 9}, {10, 21}, {88, 99}}},
        MapCase{"Loop( v1, -1, 0, 10)", 10000000, {{5, 5}, {11, 0}, {9999999, 9}}},
        MapCase{"Loop( v1, 2, 0, 100)", 200, {{99, 99}, {100, 0}, {199, 99}}},
        MapCase{"Reverse( v1)", 100, {{0, 99}, {99, 0}}},
        MapCase{"SelectEven( v1)", 50, {{0, 0}, {49, 98}}},
        MapCase{"SelectOdd( v1)", 50, {{0, 1}, {49, 99}}},
        MapCase{"SelectEvery( v1, 3, 1)", 33, {{0, 1}, {32, 97}}},
        MapCase{"SelectEvery( v1, 7, 5)", 14, {{0, 5}, {13, 96}}},
        MapCase{"SelectEvery( v1, 4, 99)", 1, {{0, 99}}},
        MapCase{"SelectRangeEvery( v1, 10, 3, 5)", 30, {{0, 5}, {4, 16}, {29, 97}}},
        MapCase{"SelectRangeEvery( v1, 1500, 50, 0)", 50, {{49, 49}}},
        MapCase{"ChangeFPS( v1, 60.0, True)", 240, {{0, 0}, {12, 5}, {239, 99}}},
        MapCase{"ChangeFPS( v1, 10.0, False)", 40, {{1, 2}, {39, 97}}},
        MapCase{"ConvertFPS( v1, 50.0)", 200, {{0, 0}, {2, 1}, {198, 99}}},
        MapCase{"FreezeFrame( v1, 5, 10, 50)", 100, {{4, 4}, {5, 50}, {10, 50}, {11, 11}}},
        MapCase{"DuplicateFrame( v1, 10)", 101, {{10, 10}, {11, 10}, {12, 11}, {100, 99}}},
        MapCase{"DeleteFrame( v1, 10)", 99, {{9, 9}, {10, 11}, {98, 99}}},
        MapCase{"DeleteFrame( v1, 500)", 99, {{98, 98}}},
        MapCase{"Interleave( v1, v9)", 200, {{0, 0}, {1, 99}, {198, 99}, {199, 0}}},
        MapCase{"AlignedSplice( v1, v9)", 200, {{99, 99}, {100, 99}, {199, 0}}},
        MapCase{"UnalignedSplice( v9, v1)", 200, {{0, 99}, {100, 0}}},
        MapCase{"Dissolve( v1, v9, 0)", 200, {{99, 99}, {100, 99}}},
        MapCase{"Dissolve( v1, v9, 20)", 180, {{79, 79}, {100, 79}, {179, 0}}},
        MapCase{"FadeIn0( v1, 10, $000000)", 100, {{10, 10}, {99, 99}}},
        MapCase{"FadeOut2( v1, 5, $000000)", 102, {{94, 94}}},
        // AviSynth+'s further forms: a length or an end by name, several offsets, frames or
        // clips.
        MapCase{"Trim( v1, 10, length = 5)", 5, {{0, 10}, {4, 14}}},
        MapCase{"Trim( v1, 95, length = 20)", 5, {{4, 99}}},
        MapCase{"Trim( v1, 10, end = 12)", 3, {{0, 10}, {2, 12}}},
        MapCase{"Trim( v1, 10, end = 10)", 1, {{0, 10}}},
        MapCase{"Trim( v1, 10, 20, false)", 11, {{10, 20}}},
        MapCase{"SelectEvery( v1, 4, 0, 3)", 50, {{0, 0}, {1, 3}, {2, 4}, {49, 99}}},
        MapCase{"SelectEvery( v1, 10, 7, 2, 2)", 30, {{0, 7}, {1, 2}, {2, 2}, {3, 17}}},
        MapCase{"DeleteFrame( v1, 30, 10, 30, 11)", 97, {{9, 9}, {10, 12}, {27, 29}, {28, 31}}},
        MapCase{"DuplicateFrame( v1, 20, 5, 5)", 103, {{5, 5}, {7, 5}, {8, 6}, {22, 20}, {23, 20}}},
        MapCase{"Interleave( v1, v9, v1)", 300, {{0, 0}, {1, 99}, {2, 0}, {4, 98}, {299, 99}}},
        MapCase{"Interleave( v9)", 100, {{0, 99}}},
        MapCase{"UnalignedSplice( v1, v9, v1)", 300, {{100, 99}, {200, 0}, {299, 99}}},
        MapCase{"AlignedSplice( v9, Trim( v1, 0, 9), v9)", 210, {{109, 9}, {110, 99}}}));

// The fps literal as written into AssumeFPS, and the numerator and denominator the reader must
// report; they are compared one by one, so an equal but unreduced ratio fails.
struct RateCase {
    const char* fps;
    unsigned num, den;
};

class AssumeFpsTest : public EngineFixture, public testing::WithParamInterface<RateCase> {};

// A ten-frame 16x16 blank clip is given the float rate, and only the stored fraction is checked.
TEST_P(AssumeFpsTest, AFloatRateBecomesAviSynthsFraction) {
    OpenResult r = Open("fps.avs",
                        {"v1 = BlankClip( 10, 16, 16)",
                         std::string("v2 = AssumeFPS( v1, ") + GetParam().fps + ", False)"},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Reader->Properties().FpsNumerator, GetParam().num) << GetParam().fps;
    EXPECT_EQ(r.Reader->Properties().FpsDenominator, GetParam().den) << GetParam().fps;
}

// Most fractions are the decimal reduced (23.976 gives 23976/1000 = 2997/125), but 1000.123 must
// give 187023/187 rather than 1000123/1000.
INSTANTIATE_TEST_SUITE_P(Table, AssumeFpsTest,
                         testing::Values(RateCase{"25.0", 25, 1}, RateCase{"29.97", 2997, 100},
                                         RateCase{"23.976", 2997, 125}, RateCase{"59.94", 2997, 50},
                                         RateCase{"7.3", 73, 10}, RateCase{"12.5", 25, 2},
                                         RateCase{"1000.123", 187023, 187}, RateCase{"0.3", 3, 10},
                                         RateCase{"14.985", 2997, 200},
                                         RateCase{"119.88", 2997, 25}, RateCase{"2.5", 5, 2},
                                         RateCase{"47.952", 5994, 125}, RateCase{"15", 15, 1}));

// The numbered clip runs at 25 frames a second (ChangeFPS( v1, 60.0, True) above gives 100 * 60 /
// 25 = 240 frames). SelectEvery by three makes that 25/3, and interleaving two clips doubles it to
// 50/3, expected as numerator 50 and denominator 3.
TEST_F(FrameMapTest, RatesFollowTheFunctions) {
    OpenResult r = Open("rates.avs",
                        {"v1 = AVISource( \"" + NumberedClip() + "\", False)",
                         "v2 = SelectEvery( v1, 3, 0)", "v3 = Interleave( v2, v2)"},
                        "v3");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(r.Reader->Properties().FpsNumerator, 50u);
    EXPECT_EQ(r.Reader->Properties().FpsDenominator, 3u);
}

TEST_F(FrameMapTest, FadesBlendTowardsTheColourWithAviSynthsWeights) {
    // FadeOut( 10) over a flat clip of luma 100: one more frame, the last ten blend to 16.
    OpenResult r = Open("fade.avs",
                        {"v1 = BlankClip( 20, 16, 16, \"YV12\", 25, 1, 44100, True, True, "
                         "$646464)",
                         "v2 = FadeOut( v1, 10, $000000)"},
                        "v2");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    // FadeOut adds one frame to the twenty; the ASSERT keeps frame 20 below within range.
    ASSERT_EQ(r.Reader->Properties().FrameCount, 21);
    std::vector<int> luma;
    // Reads frames 8 to 20: the two before the fade keep the flat level, then one value for each
    // faded frame. Frame 10 has weight (10 - 19 + 10) / 11 = 1/11, so 102 - 86 / 11 = 94.2, read
    // as 94; frame 20 has weight 11/11 and is 16.
    for (int n = 8; n <= 20; ++n) {
        // Row( 0, 0)[0] is the first sample of plane 0's first row. In YV12 that sample is luma,
        // and since the clip is flat, one sample stands for the whole picture.
        luma.push_back(r.Reader->NativeFrame(n).Row(0, 0)[0]);
    }
    // weight (n - 19 + 10) / 11 towards black (16), luma of $646464 is 102.
    EXPECT_EQ(luma, (std::vector<int>{102, 102, 94, 86, 79, 71, 63, 55, 47, 39, 32, 24, 16}));
}

// A script call, and a piece of the reason the engine must give when it refuses that call.
struct RefusedCase {
    const char* call;
    const char* says;
};

class TimeErrorTest : public EngineFixture, public testing::WithParamInterface<RefusedCase> {};

// v1 is the reference clip; v8 differs from it in width, v7 in format, and v6 gives a rate
// explicitly, so each join or interleave case is refused for one reason. OpenError returns the
// detail of the failed open, and only a substring of it is matched.
TEST_P(TimeErrorTest, RefusedWithAviSynthsReason) {
    std::string detail = OpenError(
        {"v1 = BlankClip( 100, 64, 48, \"YV12\")", "v8 = BlankClip( 100, 32, 48, \"YV12\")",
         "v7 = BlankClip( 100, 64, 48, \"RGB32\")",
         "v6 = BlankClip( 100, 64, 48, \"YV12\", 30.0, 1)", std::string("v2 = ") + GetParam().call},
        "v2");
    EXPECT_THAT(detail, HasSubstr(GetParam().says)) << GetParam().call;
}

// Refusals at the edges of the numbers: Loop( v1, 1000000000, 0, 99) would make 100 * 1000000000
// frames. FadeOut's one added frame gives the 1000000001 in its expected message. The other rows
// check each function's own wording for a bad step, rate, ratio or overlap, or for clips that
// differ.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeErrorTest,
    testing::Values(
        RefusedCase{"SelectEvery( v1, 0, 0)", "SelectEvery: Parameter 'every' of SelectEvery"},
        RefusedCase{"Trim( v1, 10)", "Trim: Invalid arguments to function \"Trim\""},
        RefusedCase{"Trim( v1, 10, end = 5)", "Trim: End must be >= Start"},
        RefusedCase{"Trim( v1, 10, length = -1)", "Trim: Length must be >= 0"},
        RefusedCase{"SelectEvery( v1, -2, 0)", "the step must be positive"},
        RefusedCase{"AssumeFPS( v1, 0.0, False)", "argument 2 (fps) must be greater than 0"},
        RefusedCase{"ChangeFPS( v1, 2.0, True)", "Ratio must be less than 10"},
        RefusedCase{"ConvertFPS( v1, 10.0)", "ConvertFPS: New frame rate too small"},
        RefusedCase{"Interleave( v1, v8)", "Interleave: videos must be of the same size"},
        RefusedCase{"Interleave( v1, v7)", "Interleave: video formats don't match"},
        RefusedCase{"AlignedSplice( v1, v8)", "AlignedSplice: Frame sizes don't match"},
        RefusedCase{"UnalignedSplice( v1, v7)", "Video formats don't match"},
        RefusedCase{"AlignedSplice( v1, v6)", "Video framerate doesn't match"},
        RefusedCase{"Dissolve( v1, v1, -1)", "Cannot dissolve if overlap is less than zero"},
        RefusedCase{"Dissolve( v1, v7, 5)", "Dissolve: video formats don't match"},
        RefusedCase{"Loop( v1, 1000000000, 0, 99)", "Loop: Maximum number of frames exceeded"},
        // Sound lengths past 64 bits, where AviSynth+'s sample counts overflow.
        RefusedCase{"FadeOut( AssumeFPS( v1, 1, 1073741823), 1000000000)",
                    "the sound of 1000000001 frames at 1/1073741823 frames a second is more "
                    "samples than the engine can count"},
        RefusedCase{"UnalignedSplice( Tone( 104166666666666.0), Tone( 104166666666666.0))",
                    "the joined sound is more samples than the engine can count"},
        RefusedCase{"Dissolve( AssumeFPS( AudioDub( BlankClip( 100000, 64, 48), Tone( "
                    "104166666666666.0)), 1, 1073741823), AssumeFPS( AudioDub( BlankClip( "
                    "100000, 64, 48), Tone( 104166666666666.0)), 1, 1073741823), 0)",
                    "the joined sound is more samples than the engine can count"},
        RefusedCase{"AlignedSplice( AssumeFPS( AudioDub( BlankClip( 100000, 64, 48), Tone( "
                    "104166666666666.0)), 1, 1073741823), AssumeFPS( AudioDub( BlankClip( "
                    "100000, 64, 48), Tone( 104166666666666.0)), 1, 1073741823))",
                    "the joined sound is more samples than the engine can count"}));

} // namespace
} // namespace tov::test
