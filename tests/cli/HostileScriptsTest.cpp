// Scripts a hostile user could wire up, run through tovalis-cli on the built-in engine in a
// process of their own (a crash or a hang shows as a status, not as a dead test binary): each
// ends with its right result, or with status 2, one line naming the function and what is
// wrong, and nothing written.
#include "app/AppTestSupport.h"
#include "base/FileIo.h"
#include "engine/EngineTestSupport.h"
#include "support/CliRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tov::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// A case: the code lines (the result is the last variable assigned), the command ("info" or
// "frame N"), and either the exact output of info or what the one-line error says.
struct Hostile {
    const char* name;
    std::vector<std::string> code;
    std::string command;
    std::string info; // for status 0 with info
    std::vector<std::string> says;
    int status = 2;
};

// The shared runner on the built-in engine; its kill after 60 s makes a hang a failure, not a
// stuck run.
class HostileCli : public CliFixture {
protected:
    CliRun Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--backend", "builtin"});
        return CliFixture::Cli(args);
    }

    std::string Script(const std::string& name, const std::vector<std::string>& code) {
        std::string text = GeneratedScript({}, "");
        text.erase(text.size() - 2); // the empty result line
        std::string result;
        for (const std::string& line : code) {
            text += line + "\r\n";
            result = line.substr(0, line.find(' '));
        }
        return dir.Write(name, text + "\r\n" + result);
    }
};

class HostileScriptsTest : public HostileCli, public testing::WithParamInterface<Hostile> {};

std::vector<std::string> Chain(int count, const std::string& call) {
    std::vector<std::string> code{"v1 = BlankClip( 10, 64, 48)"};
    for (int i = 2; i <= count + 1; ++i) {
        std::string line = "v" + std::to_string(i) + " = " + call;
        line.replace(line.find("%"), 1, "v" + std::to_string(i - 1));
        code.push_back(line);
    }
    return code;
}

TEST_P(HostileScriptsTest, EndsWithTheRightResultOrOneClearLine) {
    const Hostile& h = GetParam();
    mkfifo((dir / "fifo.avi").c_str(), 0600);
    mkfifo((dir / "fifo.wav").c_str(), 0600);
    mkfifo((dir / "fifo.png").c_str(), 0600);
    std::string script = Script("hostile.avs", h.code);
    std::string png = dir / "out.png";
    std::vector<std::string> args;
    if (h.command == "info") {
        args = {"info", script};
    } else {
        args = {"frame", script, h.command.substr(6), "-o", png};
    }
    CliRun r = Cli(args);
    ASSERT_EQ(r.status, h.status) << h.name << ": " << r.err
                                  << (r.killed ? " (killed: no answer in 60 s)" : "");
    if (h.status == 0) {
        if (h.command == "info") {
            EXPECT_EQ(r.out, h.info) << h.name;
        } else {
            EXPECT_TRUE(fs::exists(png)) << h.name;
        }
        return;
    }
    for (const std::string& part : h.says) {
        EXPECT_THAT(r.err, HasSubstr(part)) << h.name;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << h.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(png)) << h.name << ": a picture for a failed frame";
}

const std::string kBlank = "v1 = BlankClip( 240, 640, 480, \"RGB32\", 25.0, 1)";

INSTANTIATE_TEST_SUITE_P(
    Table, HostileScriptsTest,
    testing::Values(
        // Crashes.
        Hostile{"ConvertFpsOfARateBelowOne",
                {"v1 = BlankClip( 240, 640, 480, \"RGB32\", 0.4, 1)", "v2 = ConvertFPS( v1, 25.0)"},
                "info",
                "width=640 height=480 frames=15000 fps=25/1 format=RGB32\n",
                {},
                0},
        Hostile{"OverlayFarRight",
                {"v1 = BlankClip( 10, 64, 48)", "v2 = BlankClip( 10, 32, 32)",
                 "v3 = Overlay( v1, v2, 100, 4)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{"OverlayExtremeOffsets",
                {"v1 = BlankClip( 10, 64, 48)", "v2 = BlankClip( 10, 32, 32)",
                 "v3 = Overlay( v1, v2, $80000000, 2147483647)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{
            "TemporalSoftenOfTheLastFrameOfTheLongestClip",
            {"v1 = BlankClip( 2147483647, 64, 48, \"YV12\")", "v2 = TemporalSoften( v1, 7, 4, 8)"},
            "frame 2147483646",
            "",
            {},
            0},
        // A frame number before the first asked of a node's parity (Info asks it): it used
        // to reach Interleave's choice of input and Reverse's arithmetic unclamped.
        Hostile{"ParityOfAFrameBeforeTheFirst",
                {"v1 = BlankClip( 10, 64, 48)", "v2 = Interleave( v1, v1)",
                 "v3 = FreezeFrame( v2, 0, 5, -999)", "v4 = Info( v3)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{"ParityOfTheLowestFrameNumber",
                {"v1 = BlankClip( 10, 64, 48)", "v2 = Reverse( v1)",
                 "v3 = FreezeFrame( v2, 0, 5, $80000000)", "v4 = Info( v3)"},
                "frame 0",
                "",
                {},
                0},
        // Hangs.
        Hostile{"AviSourceOfAFifo",
                {"v1 = AVISource( \"fifo.avi\", True)"},
                "info",
                "",
                {"AVISource", "fifo.avi", "not a regular file"}},
        Hostile{"DirectShowSourceOfAFifo",
                {"v1 = DirectShowSource( \"fifo.avi\")"},
                "info",
                "",
                {"DirectShowSource", "fifo.avi", "not a regular file"}},
        Hostile{"WavSourceOfAFifo",
                {"v1 = WavSource( \"fifo.wav\")"},
                "info",
                "",
                {"WavSource", "fifo.wav", "not a regular file"}},
        Hostile{"ImageSourceOfAFifo",
                {"v1 = ImageSource( \"fifo.png\", 0, 0, 25.0)"},
                "info",
                "",
                {"ImageSource", "fifo.png", "not a regular file"}},
        Hostile{"AssumeFpsSmall",
                {kBlank, "v2 = AssumeFPS( v1, 0.0001, False)",
                 "v3 = AssumeFPS( v2, 0.00001234, False)", "v4 = AssumeFPS( v3, 25.0, False)"},
                "info",
                "width=640 height=480 frames=240 fps=25/1 format=RGB32\n",
                {},
                0},
        Hostile{"AssumeFpsTiny",
                {kBlank, "v2 = AssumeFPS( v1, 0.000000001, False)"},
                "info",
                "",
                {"AssumeFPS: argument 2 (fps) is too small a frame rate"}},
        Hostile{"AssumeFpsBelowAFloat",
                {kBlank, "v2 = AssumeFPS( v1, 0.0000000000000000000000000000000000000000000001)"},
                "info",
                "",
                {"AssumeFPS: argument 2 (fps)"}},
        Hostile{"ChangeFpsHuge",
                {kBlank, "v2 = ChangeFPS( v1, 5000000.0, False)"},
                "info",
                "",
                {"ChangeFPS: argument 2 (fps) is too large a frame rate"}},
        Hostile{"AHugeFrame",
                {"v1 = BlankClip( 10, 64, 48)", "v2 = BilinearResize( v1, 16384, 16384)"},
                "frame 0",
                "",
                {"BilinearResize", "16384x16384 RGB32", "1024 MB", "256 MB"}},
        // A tall strip made wide: each end is 4 MB, the picture between the resizer's passes
        // 1 GB.
        Hostile{
            "AHugePictureBetweenTheResizersPasses",
            {"v1 = BlankClip( 10, 16384, 64)", "v2 = BilinearResize( v1, 64, 16384)"},
            "frame 0",
            "",
            {"BilinearResize", "between its two passes", "16384x16384 RGB32", "1024 MB", "256 MB"}},
        // The sources draw their picture when they are made: the ceiling comes first.
        Hostile{"ColorBarsOfTheLargestSide",
                {"v1 = ColorBars( 16384, 16384)"},
                "info",
                "",
                {"ColorBars", "16384x16384 RGB32", "1024 MB", "256 MB"}},
        Hostile{"AHundredThousandSquare",
                {"v1 = BlankClip( 10, 100000, 100000)"},
                "info",
                "",
                {"BlankClip", "100000x100000"}},
        Hostile{"ChainedUpwardResizes",
                Chain(40, "BilinearResize( %, 8192, 8192)"),
                "frame 0",
                "",
                {"BilinearResize", "8192x8192 RGB32", "4096 MB"}},
        // Wrong results.
        Hostile{"BlankClipRateBelowOne",
                {"v1 = BlankClip( 240, 640, 480, \"RGB32\", 0.4, 1)"},
                "info",
                "width=640 height=480 frames=240 fps=2/5 format=RGB32\n",
                {},
                0},
        Hostile{"BobOfTwoToTheThirty",
                {"v1 = BlankClip( 1073741824, 64, 48)", "v2 = Bob( v1, 0.0, 1.0)"},
                "info",
                "",
                {"Bob", "1073741824 frames"}},
        Hostile{"SeparateFieldsOfTheLongestClip",
                {"v1 = BlankClip( 2147483647, 64, 48)", "v2 = SeparateFields( v1)"},
                "info",
                "",
                {"SeparateFields", "2147483647 frames"}},
        Hostile{"FadeOfTheLongestDuration",
                {kBlank, "v2 = FadeIn( v1, 2147483647, $000000)"},
                "info",
                "",
                {"FadeIn: argument 2 (num_frames)"}},
        Hostile{"ImageSourceOfTheWidestRange",
                {"v1 = ImageSource( \"a%d.png\", $80000000, 2147483647, 25.0)"},
                "info",
                "",
                {"ImageSource", "more frames than a clip holds"}},
        Hostile{"LevelsWithExtremeOutputs",
                {"v1 = BlankClip( 10, 64, 48, \"YV12\")",
                 "v2 = Levels( v1, -2147483647, 1.0, 2147483647, -2147483647, 2147483647)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{"ToneOfAnAge",
                {"v1 = Tone( 100000000000000000000000000000.0, 440.0, 48000, 2, \"Sine\")"},
                "info",
                "",
                {"Tone: argument 1 (length)"}},
        Hostile{"NegatedLowestNumber",
                {kBlank, "v2 = AddBorders( v1, -$80000000, 0, 0, 0, $000000)"},
                "info",
                "",
                {"-$80000000", "lowest whole number"}},
        // Frames of 66 days each: the time of the last one in milliseconds passes 64 bits.
        Hostile{"ShowSmpteOfTheLastFrameAtATinyRate",
                {"v1 = BlankClip( 2147483647, 64, 48)", "v2 = KillAudio( v1)",
                 "v3 = AssumeFPS( v2, 188, 1073741823)", "v4 = ShowSMPTE( v3)"},
                "frame 2147483646",
                "",
                {},
                0},
        // Drop-frame numbering of the last frames of the longest clip passes the int range.
        Hostile{"ShowSmpteDropFrameOfTheLastFrame",
                {"v1 = BlankClip( 2147483647, 64, 48)", "v2 = KillAudio( v1)",
                 "v3 = AssumeFPS( v2, 30000, 1001)", "v4 = ShowSMPTE( v3)"},
                "frame 2147483646",
                "",
                {},
                0},
        Hostile{"ShowSmpteDropFrameAt23976OfTheLastFrame",
                {"v1 = BlankClip( 2147483647, 64, 48)", "v2 = KillAudio( v1)",
                 "v3 = AssumeFPS( v2, 24000, 1001)", "v4 = ShowSMPTE( v3)"},
                "frame 2147483646",
                "",
                {},
                0},
        Hostile{"AssumeFpsSyncedToAHugeAudioRate",
                {kBlank, "v2 = AssumeFPS( v1, 1, 1)", "v3 = AssumeFPS( v2, 4000000, 1, True)"},
                "info",
                "",
                {"AssumeFPS: argument 4 (sync_audio)"}},
        Hostile{"ANumberPastADouble",
                {"v1 = BlankClip( 10, 64, 48, \"RGB32\", 1" + std::string(400, '0') + ".0, 1)"},
                "info",
                "",
                {"is too large"}},
        Hostile{"CropPastTheIntRange",
                {kBlank, "v2 = Crop( v1, 8, 8, 2147483647, 16)"},
                "info",
                "",
                {"Crop", "enlarge"}},
        Hostile{"CropWithExtremeMargins",
                {kBlank, "v2 = Crop( v1, 2147483647, 0, -2147483647, 0)"},
                "info",
                "",
                {"Crop", "width is 0 or less"}},
        Hostile{"CropBottomOfTheLowestNumber",
                {kBlank, "v2 = CropBottom( v1, $80000000)"},
                "info",
                "",
                {"CropBottom", "enlarge"}},
        Hostile{"SelectEveryFromTheLowestNumber",
                {kBlank, "v2 = SelectEvery( v1, 2, $80000000)"},
                "frame 5",
                "",
                {},
                0},
        Hostile{"ColorYuvPastTheIntRange",
                {"v1 = BlankClip( 10, 64, 48, \"YV12\")",
                 "v2 = ColorYUV( v1, -50000000000000000000000000000000.0, 0.0, 0.0, 0.0)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{"TweakPastTheIntRange",
                {"v1 = BlankClip( 10, 64, 48, \"YUY2\")",
                 "v2 = Tweak( v1, 45.0, 50000000000000000.0, 1.0, 50000000000000000.0)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{"BicubicWithAHostileKernel",
                {kBlank, "v2 = BicubicResize( v1, 320, 240, 100000000.0, -100000000.0)"},
                "frame 0",
                "",
                {},
                0},
        // Not-a-number (Log of a negative) and infinity (Exp of 1000) pass comparisons written
        // as "refuse below or above": each is refused with the argument named.
        Hostile{"BlurOfNotANumber",
                {kBlank, "v2 = Log( -1.0)", "v3 = Blur( v1, v2)"},
                "frame 0",
                "",
                {"Blur: argument 2 (amount) must be in the range", "nan"}},
        Hostile{"SharpenOfNotANumber",
                {kBlank, "v2 = Log( -1.0)", "v3 = Sharpen( v1, v2)"},
                "frame 0",
                "",
                {"Sharpen: argument 2 (amount) must be in the range", "nan"}},
        Hostile{"MergeLumaOfNotANumber",
                {"v1 = BlankClip( 10, 64, 48, \"YV12\")", "v2 = Log( -1.0)",
                 "v3 = MergeLuma( v1, v1, v2)"},
                "frame 0",
                "",
                {"MergeLuma: argument 3", "must be between 0.0 and 1.0", "nan"}},
        Hostile{"RgbAdjustOfInfinity",
                {kBlank, "v2 = Exp( 1000.0)", "v3 = RGBAdjust( v1, 1.0, v2)"},
                "frame 0",
                "",
                {"RGBAdjust: argument 3", "must be a finite number, got inf"}},
        Hostile{"ChromaLanczosTapsOfNotANumber",
                {"v1 = BlankClip( 10, 64, 48, \"YV12\")", "v2 = Log( -1.0)",
                 "v3 = ConvertToYV24( v1, chromaresample=\"lanczos\", param1=v2)"},
                "frame 0",
                "",
                {"ConvertToYV24: argument 6 (param1) must be a number of taps, got nan"}},
        Hostile{"InfoOfANegativeSampleRate",
                {"v1 = BlankClip( 16, 8, 8, \"Y8\")", "v2 = AssumeSampleRate( v1, -379)",
                 "v3 = Info( v2)"},
                "frame 0",
                "",
                {"AssumeSampleRate: argument 2 (samplerate) must not be negative, got -379"}},
        // 2^31 frames at one frame in 2^31 seconds last past 2^64 ms.
        Hostile{"InfoOfTheLongestClipAtATinyRate",
                {"v1 = BlankClip( 2147483647, 64, 48)", "v2 = AssumeFPS( v1, 1, 2147483647)",
                 "v3 = Info( v2)"},
                "frame 2147483646",
                "",
                {},
                0},
        // Its sound would be 5.2e22 samples: past 64 bits, where AviSynth+ overflows.
        Hostile{"AudioOfTheLongestClipAtATinyRate",
                {"v1 = BlankClip( 1073741823, 64, 48, \"RGB32\", 24.0, 1, 48000)",
                 "v2 = AssumeFPS( v1, 1, 1000000000)", "v3 = Trim( v2, 5, 0)"},
                "info",
                "",
                {"the sound of 1073741823 frames at 1/1000000000 frames a second is more "
                 "samples than the engine can count"},
                2},
        Hostile{"LevelsOfTheLowestInput",
                {kBlank, "v2 = Levels( v1, $80000000, 1.0, 255, 0, 255)"},
                "frame 0",
                "",
                {},
                0},
        Hostile{"LetterboxPastTheIntRange",
                {kBlank, "v2 = Letterbox( v1, 2147483647, 2147483647)"},
                "info",
                "",
                {"Letterbox", "bigger than the picture (height)"}},
        Hostile{"CompareOfTheLongestClip",
                {"v1 = BlankClip( 2147483647, 64, 240)", "v2 = Compare( v1, v1)"},
                "frame 2147483646",
                "",
                {},
                0},
        Hostile{"TrimOfTheLowestLength",
                {kBlank, "v2 = Trim( v1, 21, $80000000)"},
                "info",
                "width=640 height=480 frames=219 fps=25/1 format=RGB32\n",
                {},
                0},
        // AviSynth+'s other signatures.
        Hostile{"ChangeFpsNumeratorDenominator",
                {kBlank, "v2 = ChangeFPS( v1, 15, 1)"},
                "info",
                "width=640 height=480 frames=144 fps=15/1 format=RGB32\n",
                {},
                0},
        Hostile{"AssumeFpsNumeratorDenominator",
                {kBlank, "v2 = AssumeFPS( v1, 30000, 1001)"},
                "info",
                "width=640 height=480 frames=240 fps=30000/1001 format=RGB32\n",
                {},
                0},
        Hostile{"AssumeFpsNumeratorDenominatorSynced",
                {kBlank, "v2 = AssumeFPS( v1, 50, 1, True)"},
                "info",
                "width=640 height=480 frames=240 fps=50/1 format=RGB32\n",
                {},
                0},
        Hostile{"AssumeFpsPreset",
                {kBlank, "v2 = AssumeFPS( v1, \"ntsc_film\")"},
                "info",
                "width=640 height=480 frames=240 fps=24000/1001 format=RGB32\n",
                {},
                0},
        Hostile{"ConvertFpsPreset",
                {kBlank, "v2 = ConvertFPS( v1, \"PAL_double\")"},
                "info",
                "width=640 height=480 frames=480 fps=50/1 format=RGB32\n",
                {},
                0},
        Hostile{
            "ChangeFpsFromAClip",
            {kBlank, "v2 = BlankClip( 10, 64, 48, \"RGB32\", 50.0, 1)", "v3 = ChangeFPS( v1, v2)"},
            "info",
            "width=640 height=480 frames=480 fps=50/1 format=RGB32\n",
            {},
            0},
        Hostile{"AssumeFpsUnknownPreset",
                {kBlank, "v2 = AssumeFPS( v1, \"ntsc_fast\")"},
                "info",
                "",
                {"AssumeFPS: argument 2 (preset)", "ntsc_fast"}},
        Hostile{"ChangeFpsZeroDenominator",
                {kBlank, "v2 = ChangeFPS( v1, 15, 0)"},
                "info",
                "",
                {"ChangeFPS: argument 3 (fps_denominator)"}},
        Hostile{"AssumeFpsNegativeNumerator",
                {kBlank, "v2 = AssumeFPS( v1, -30, 1)"},
                "info",
                "",
                {"AssumeFPS: argument 2 (fps_numerator)"}}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST_F(HostileCli, FiveThousandChainedTinyRatesAnswer) {
    std::string script = Script("chain.avs", Chain(5000, "AssumeFPS( %, 0.0001, False)"));
    CliRun r = Cli({"info", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("frames=10 fps=1/10000 "));
}

TEST_F(HostileCli, FrameIntoASymbolicLinkWritesWhereItPoints) {
    std::string script = Script("bars.avs", {"v1 = BlankClip( 10, 64, 48)"});
    fs::create_directories(dir / "pictures");
    fs::create_symlink("pictures/real.png", dir / "link.png");
    CliRun r = Cli({"frame", script, "0", "-o", dir / "link.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(ReadFileWhole(dir / "pictures/real.png").substr(1, 3), "PNG");
}

TEST_F(HostileCli, FrameIntoAFifoNobodyReadsIsRefusedAndTheFifoStays) {
    std::string script = Script("bars.avs", {"v1 = BlankClip( 10, 64, 48)"});
    ASSERT_EQ(mkfifo((dir / "out.png").c_str(), 0600), 0);
    CliRun r = Cli({"frame", script, "0", "-o", dir / "out.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("out.png"));
    EXPECT_THAT(r.err, HasSubstr("FIFO"));
    EXPECT_EQ(fs::status(dir / "out.png").type(), fs::file_type::fifo);
}

TEST_F(HostileCli, FrameIntoAFifoWithAReaderGoesThroughIt) {
    std::string script = Script("bars.avs", {"v1 = BlankClip( 10, 64, 48)"});
    ASSERT_EQ(mkfifo((dir / "out.png").c_str(), 0600), 0);
    // A reader in the background, as a viewer on the other end would be.
    std::string copy = "cat " + Quoted(dir / "out.png") + " > " + Quoted(dir / "copy.png") + " &";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    CliRun r;
    for (int attempt = 0; attempt < 50; ++attempt) {
        r = Cli({"frame", script, "0", "-o", dir / "out.png"});
        if (r.status == 0) {
            break;
        }
        ::usleep(100000); // the reader has not opened its end yet
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(dir / "out.png").type(), fs::file_type::fifo);
    for (int attempt = 0; attempt < 50 && fs::file_size(dir / "copy.png") == 0; ++attempt) {
        ::usleep(100000);
    }
    EXPECT_EQ(ReadFileWhole(dir / "copy.png").substr(1, 3), "PNG");
}

} // namespace
} // namespace tov::test
