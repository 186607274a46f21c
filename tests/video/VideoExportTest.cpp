// Export through FFmpeg: every offered encoder writes a file that FFmpeg reads back with the
// clip's codec, size and frame count; lossless ones give back the very pixels; a cancelled or
// failed export leaves nothing behind and names the file that failed.
#include "video/VideoExport.h"

#include "app/AppTestSupport.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "engine/EngineTestSupport.h"
#include "support/ReadBack.h"
#include "video/ExportEncoders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tov::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The codec an encoder writes, as FFmpeg names it on reading.
std::string CodecOf(const std::string& encoder) {
    // avcodec_find_encoder_by_name gives null for an encoder the linked FFmpeg lacks, and the
    // empty string then matches no codec read back from a file. Otherwise the codec id is turned
    // into the name a reader reports, so "libx264" would give "h264".
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    return codec == nullptr ? "" : avcodec_get_name(codec->id);
}

// Lists the bare file names directly in the folder, without recursing, sorted so the result does
// not depend on directory iteration order. The tests use it to check that no name containing
// ".part-" remains.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A reader of n frames of 16x16 RGB32 whose frame `failAt` throws.
class FailingReader : public FrameReader {
public:
    // Only the frame count and the failing frame vary. The rate is 25 over whatever denominator
    // VideoProperties defaults to, and every frame served is a blank 16x16 RGB32 image.
    FailingReader(int frames, int failAt) : failAt_(failAt) {
        p_.Width = 16;
        p_.Height = 16;
        p_.FrameCount = frames;
        p_.FpsNumerator = 25;
        p_.Format = PixelFormat::RGB32;
        p_.FormatName = "RGB32";
    }
    const VideoProperties& Properties() const override { return p_; }
    FrameImage Frame(int n) override {
        // The count goes up before the throw, so the failing request counts too: with failAt 7 and
        // frames asked in order, frames 0 to 7 give served == 8.
        ++served;
        if (n == failAt_) {
            throw Error("Blur: frame " + std::to_string(n) + " went wrong");
        }
        return FrameImage::Make(PixelFormat::RGB32, 16, 16);
    }
    // Forwarding means the native path counts and throws exactly like Frame.
    FrameImage NativeFrame(int n) override { return Frame(n); }
    int served = 0;

private:
    VideoProperties p_;
    int failAt_;
};

// A reader of flat 32x16 frames in one format, marked with a matrix and range.
class MarkedReader : public FrameReader {
public:
    // Properties carry the given format, matrix and range. NativeFrame returns an image in that
    // format, while Frame is always RGB32, so only the marks and the native format differ between
    // cases.
    MarkedReader(PixelFormat format, ColourMatrix matrix, ColourRange range) {
        p_.Width = 32;
        p_.Height = 16;
        p_.FrameCount = 2;
        p_.FpsNumerator = 25;
        p_.Format = format;
        p_.FormatName = PixelFormatName(format);
        p_.Matrix = matrix;
        p_.Range = range;
    }
    const VideoProperties& Properties() const override { return p_; }
    FrameImage Frame(int) override { return FrameImage::Make(PixelFormat::RGB32, 32, 16); }
    FrameImage NativeFrame(int) override { return FrameImage::Make(p_.Format, 32, 16); }

private:
    VideoProperties p_;
};

// dir and server come from EngineFixture. Each helper builds on them, so every test writes its
// scripts and exports into the fixture's folder.
class VideoExportTest : public EngineFixture {
protected:
    std::string Bars(const std::string& format, int width = 160, int height = 120, int frames = 10,
                     const std::string& convert = "") {
        // Builds a script of ColorBars trimmed to exactly `frames` frames, because Trim's end is
        // inclusive. Bars("YV12", 160, 120, 12) gives "v1 = ColorBars( 160, 120, \"YV12\")" and
        // "v2 = Trim( v1, 0, 11)". A non-empty convert adds "v3 = convert( v2)", and v3 becomes
        // the result.
        std::vector<std::string> code = {"v1 = ColorBars( " + std::to_string(width) + ", " +
                                             std::to_string(height) + ", \"" + format + "\")",
                                         "v2 = Trim( v1, 0, " + std::to_string(frames - 1) + ")"};
        std::string result = "v2";
        if (!convert.empty()) {
            code.push_back("v3 = " + convert + "( v2)");
            result = "v3";
        }
        // The generated text with no lines is taken as a preamble ending in CRLF. Cutting its last
        // two characters lets the lines go in before the blank line and the result name that close
        // the script.
        std::string text = GeneratedScript({}, "");
        text.resize(text.size() - 2); // the blank line before the result
        for (const std::string& line : code) {
            text += line + "\r\n";
        }
        // The return value is the written script's path, which callers pass straight to Export and
        // server.Open.
        return dir.Write("bars.avs", text + "\r\n" + result);
    }

    // Leaving progress empty leaves progress reporting to ExportScript. A quality of nullopt asks
    // for the encoder's default.
    ExportResult Export(const std::string& script, const std::string& target,
                        const std::string& encoder, std::optional<int> quality = std::nullopt,
                        ExportProgressFn progress = {}) {
        return ExportScript(server, script, {target, encoder, quality}, progress);
    }
};

// Every offered encoder must fit AVI. An encoder without a quality range must be lossless,
// rawvideo must be lossless either way, and any other encoder with a range must be lossy. Each
// range must hold its default.
TEST(ExportEncodersTest, OffersTheCommonEncodersForAvi) {
    std::vector<std::string> names;
    for (const ExportEncoder& e : AvailableEncoders()) {
        names.push_back(e.Name);
        EXPECT_TRUE(e.Fits(Container::Avi)) << e.Name;
        EXPECT_EQ(e.Lossless, !e.Quality.has_value() || e.Name == "rawvideo") << e.Name;
        if (e.Quality) {
            EXPECT_LE(e.Quality->Min, e.Quality->Default) << e.Name;
            EXPECT_LE(e.Quality->Default, e.Quality->Max) << e.Name;
        }
    }
    for (const char* required : {"ffv1", "huffyuv", "mjpeg", "mpeg4", "rawvideo"}) {
        EXPECT_THAT(names, testing::Contains(required));
    }
    // libx264 is offered exactly when the linked FFmpeg has it, while h264_vaapi is never offered.
    EXPECT_EQ(FindEncoder("libx264") != nullptr,
              avcodec_find_encoder_by_name("libx264") != nullptr);
    EXPECT_EQ(FindEncoder("h264_vaapi"), nullptr) << "no hardware encoders";
    EXPECT_TRUE(FindEncoder("ffv1")->Fits(Container::Mkv));
    EXPECT_TRUE(FindEncoder("mpeg4")->Fits(Container::Mp4));
    EXPECT_FALSE(FindEncoder("huffyuv")->Fits(Container::Mp4));
}

// The cases show that only the last extension of the file name counts, and without regard to case.
// A directory named like a container ("folder.avi/x"), a trailing ".part", a bare "avi", ".mov"
// and the empty path all give no container.
TEST(ExportEncodersTest, ContainerFollowsTheExtension) {
    struct Case {
        const char* path;
        std::optional<Container> container;
    };
    for (const Case& c :
         {Case{"/v/a.avi", Container::Avi}, Case{"A.AVI", Container::Avi},
          Case{"x.mkv", Container::Mkv}, Case{"x.Mp4", Container::Mp4}, Case{"x.mov", std::nullopt},
          Case{"avi", std::nullopt}, Case{"folder.avi/x", std::nullopt},
          Case{"x.avi.part", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(ContainerForPath(c.path), c.container) << c.path;
    }
}

// For mpeg4 the default is 3 and the range is 1 to 31 inclusive, so 31 passes while 0 and 32
// throw. ffv1 has no range, so it defaults to nullopt and throws on any explicit value.
TEST(ExportEncodersTest, QualityIsTheDefaultOrAValueInRange) {
    const ExportEncoder* mpeg4 = FindEncoder("mpeg4");
    ASSERT_NE(mpeg4, nullptr);
    EXPECT_EQ(mpeg4->QualityFor(std::nullopt), 3);
    EXPECT_EQ(mpeg4->QualityFor(31), 31);
    EXPECT_THROW(mpeg4->QualityFor(0), Error);
    EXPECT_THROW(mpeg4->QualityFor(32), Error);
    const ExportEncoder* ffv1 = FindEncoder("ffv1");
    EXPECT_EQ(ffv1->QualityFor(std::nullopt), std::nullopt);
    EXPECT_THROW(ffv1->QualityFor(5), Error);
}

// Every offered encoder, in every container it fits.
TEST_F(VideoExportTest, EveryEncoderWritesAFileFFmpegReadsBack) {
    // Twelve YV12 frames at 160x120 go through each encoder once per container it fits. The
    // read-back rate must be ColorBars' 30000/1001 exactly.
    std::string script = Bars("YV12", 160, 120, 12);
    for (const ExportEncoder& e : AvailableEncoders()) {
        for (Container c : e.Containers) {
            // Any container other than AVI or MKV gets ".mp4".
            std::string ext = c == Container::Avi ? ".avi" : c == Container::Mkv ? ".mkv" : ".mp4";
            std::string target = dir / (e.Name + ext);
            ExportResult r = Export(script, target, e.Name);
            ASSERT_EQ(r.Outcome, ExportOutcome::Written)
                << e.Name << ext << ": " << r.FailedFile << ": " << r.Reason;
            EXPECT_EQ(r.FramesWritten, 12);
            ReadBack back = Read(target);
            EXPECT_EQ(back.error, "") << e.Name << ext;
            EXPECT_EQ(back.codec, CodecOf(e.Name)) << e.Name << ext;
            EXPECT_EQ(back.width, 160) << e.Name << ext;
            EXPECT_EQ(back.height, 120) << e.Name << ext;
            EXPECT_EQ(back.frames, 12) << e.Name << ext;
            EXPECT_EQ(av_q2d(back.rate), 30000.0 / 1001) << e.Name << ext;
        }
    }
    // Names containing ".part-" are the export's working files, and none may remain after all the
    // exports.
    EXPECT_THAT(FilesIn(dir.Path()), testing::Not(testing::Contains(HasSubstr(".part-"))));
}

// One lossless case: the ColorBars format, an optional conversion filter ("" for none), the
// encoder and the extension with its dot.
struct Exact {
    const char* format;
    const char* convert;
    const char* encoder;
    const char* ext;
};

class VideoExportExactTest : public VideoExportTest, public testing::WithParamInterface<Exact> {};

// The pixels that went in come out: no rows turned round, no planes swapped.
TEST_P(VideoExportExactTest, LosslessEncodersGiveBackTheServedPixels) {
    // The clip is 64x48 with 3 frames. Only frame 0 is compared against the server's native frame,
    // so a plane order or row order that differed from the served one fails here.
    const Exact& p = GetParam();
    std::string script = Bars(p.format, 64, 48, 3, p.convert);
    std::string target = dir / (std::string("out") + p.ext);
    ExportResult r = Export(script, target, p.encoder);
    ASSERT_EQ(r.Outcome, ExportOutcome::Written) << r.Reason;
    ReadBack back = Read(target);
    ASSERT_EQ(back.frames, 3) << back.error;

    // The same script is opened again in-process to get the reference pixels the export was fed.
    OpenResult opened = server.Open(script);
    ASSERT_TRUE(opened.Reader);
    FrameImage served = opened.Reader->NativeFrame(0);
    // A plane count mismatch means the file holds a different layout, such as packed instead of
    // planar, and the read-back pixel format name is printed to show which.
    ASSERT_EQ(back.planes.size(), static_cast<std::size_t>(served.PlaneCount))
        << av_get_pix_fmt_name(back.format);
    for (int plane = 0; plane < served.PlaneCount; ++plane) {
        std::vector<std::uint8_t> expected;
        // Each served row contributes only RowBytes bytes, so any stride padding in the served
        // image is left out and expected is the plane's rows packed end to end. That packed form
        // is what back.planes is compared as.
        for (int y = 0; y < served.Planes[plane].Rows; ++y) {
            const std::uint8_t* row = served.Row(plane, y);
            expected.insert(expected.end(), row, row + served.Planes[plane].RowBytes);
        }
        EXPECT_EQ(back.planes[plane], expected) << "plane " << plane;
    }
}

// The cases cover planar YUV (YV12, YV24), single-plane Y8 and RGB32 through ffv1 in both AVI and
// MKV. Packed YUY2, RGB24 and RGB32 go through rawvideo, and RGB32 also through huffyuv. RGB24 at
// width 64 has 192-byte rows, a multiple of 4, so it stays 24-bit.
INSTANTIATE_TEST_SUITE_P(
    Formats, VideoExportExactTest,
    testing::Values(Exact{"YV12", "", "ffv1", ".avi"}, Exact{"RGB32", "", "ffv1", ".avi"},
                    Exact{"YV12", "ConvertToY8", "ffv1", ".mkv"},
                    Exact{"YV12", "ConvertToYV24", "ffv1", ".avi"},
                    Exact{"YV12", "", "rawvideo", ".avi"}, Exact{"YUY2", "", "rawvideo", ".avi"},
                    Exact{"RGB24", "", "rawvideo", ".avi"}, Exact{"RGB32", "", "rawvideo", ".avi"},
                    Exact{"RGB32", "", "huffyuv", ".avi"}, Exact{"YV12", "", "rawvideo", ".mkv"}));

// The written stream says what its YUV means: what the clip is marked with when its YUV is
// passed on, AviSynth's BT.601 studio range otherwise.
TEST_F(VideoExportTest, TheStreamIsTaggedWithTheClipsMatrixAndRange) {
    // Each case gives the clip's format and its matrix and range marks, the encoder, and the
    // colour space and range expected in the written stream. AVCOL_RANGE_JPEG is full range and
    // AVCOL_RANGE_MPEG is limited.
    struct Case {
        PixelFormat format;
        ColourMatrix matrix;
        ColourRange range;
        const char* encoder;
        AVColorSpace space;
        AVColorRange written;
    };
    // A YUV clip keeps a known matrix and a known range. An unspecified or Rgb matrix on YUV
    // becomes SMPTE170M (BT.601), and an unspecified range becomes limited.
    const Case cases[] = {
        {PixelFormat::YV12, ColourMatrix::Bt709, ColourRange::Full, "ffv1", AVCOL_SPC_BT709,
         AVCOL_RANGE_JPEG},
        {PixelFormat::YUY2, ColourMatrix::Bt2020Ncl, ColourRange::Limited, "ffv1",
         AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG},
        {PixelFormat::YV24, ColourMatrix::Bt470bg, ColourRange::Unspecified, "mpeg4",
         AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG},
        {PixelFormat::YV12, ColourMatrix::Unspecified, ColourRange::Unspecified, "ffv1",
         AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
        {PixelFormat::YV12, ColourMatrix::Rgb, ColourRange::Full, "ffv1", AVCOL_SPC_SMPTE170M,
         AVCOL_RANGE_JPEG},
        // Made YUV by the export's own conversion: BT.601 studio range, whatever the RGB says.
        {PixelFormat::RGB32, ColourMatrix::Rgb, ColourRange::Full, "mpeg4", AVCOL_SPC_SMPTE170M,
         AVCOL_RANGE_MPEG},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same target. ExportVideo takes the reader directly, with
        // "marked.avs" as the script name a failure would report.
        MarkedReader reader(c.format, c.matrix, c.range);
        const std::string target = dir / "tagged.mkv";
        ExportResult r = ExportVideo(reader, "marked.avs", {target, c.encoder, std::nullopt}, {});
        // The matrix goes in as its enum number, so a failure names the format, the matrix and the
        // encoder.
        const std::string what = std::string(PixelFormatName(c.format)) + " matrix " +
                                 std::to_string(static_cast<int>(c.matrix)) + " to " + c.encoder;
        ASSERT_EQ(r.Outcome, ExportOutcome::Written) << what << ": " << r.Reason;
        ReadBack back = Read(target);
        EXPECT_EQ(back.colorSpace, c.space) << what;
        EXPECT_EQ(back.colorRange, c.written) << what;
    }
}

// Formats the encoder does not take are converted; the file has the clip's size and length.
TEST_F(VideoExportTest, OtherFormatsAreConvertedForTheEncoder) {
    // Each of 3 non-YV12 formats goes through 4 encoders. At 96x64 both sides are even, so the 2x2
    // size rule mpeg4 applies (see the odd-size test) cannot refuse any case.
    for (const char* format : {"RGB32", "RGB24", "YUY2"}) {
        for (const char* encoder : {"mpeg4", "mjpeg", "ffv1", "huffyuv"}) {
            std::string script = Bars(format, 96, 64, 4);
            std::string target = dir / (std::string(format) + "-" + encoder + ".avi");
            ExportResult r = Export(script, target, encoder);
            ASSERT_EQ(r.Outcome, ExportOutcome::Written) << format << encoder << r.Reason;
            ReadBack back = Read(target);
            EXPECT_EQ(back.codec, CodecOf(encoder));
            EXPECT_EQ(back.frames, 4) << format << encoder;
            EXPECT_EQ(back.width, 96);
        }
    }
}

// AVI readers take rows of uncompressed RGB as padded to 4 bytes: a 24-bit width that would
// need padding is written as 32-bit rows instead, same pixels.
TEST_F(VideoExportTest, UncompressedRgbRowsNeedNoPadding) {
    // 66 RGB24 pixels make 198-byte rows, and 198 mod 4 = 2, so the file is BGRA at 4 bytes per
    // pixel. The read-back rows are 66*4 = 264 bytes, so pixel (1,1) starts at byte 264+4. Only
    // its first 3 bytes are compared, against bytes 3..5 of served row 1, and the fourth byte is
    // not checked.
    std::string script = Bars("RGB24", 66, 48, 2);
    ASSERT_EQ(Export(script, dir / "raw.avi", "rawvideo").Outcome, ExportOutcome::Written);
    ReadBack back = Read(dir / "raw.avi");
    EXPECT_EQ(back.format, AV_PIX_FMT_BGRA);
    OpenResult opened = server.Open(script);
    ASSERT_TRUE(opened.Reader);
    FrameImage served = opened.Reader->NativeFrame(0);
    ASSERT_EQ(back.planes.size(), 1u);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 66; ++x) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(back.planes[0][static_cast<std::size_t>(y * 66 * 4 + x * 4 + c)],
                          served.Row(0, y)[x * 3 + c])
                    << x << "," << y;
            }
        }
    }
    // A width whose rows need no padding keeps 24 bits.
    ASSERT_EQ(Export(Bars("RGB24", 64, 48, 2), dir / "raw64.avi", "rawvideo").Outcome,
              ExportOutcome::Written);
    // 64*3 = 192 bytes per row, a multiple of 4, so no widening is needed.
    EXPECT_EQ(Read(dir / "raw64.avi").format, AV_PIX_FMT_BGR24);
}

// With mpeg4 a lower number means better quality and a bigger file, so quality 1, the default 3
// and 31 must give strictly shrinking files. 40 lies outside the range, and the failure reason
// quotes it.
TEST_F(VideoExportTest, TheQualitySettingReachesTheEncoder) {
    std::string script = Bars("YV12", 320, 240, 5);
    ASSERT_EQ(Export(script, dir / "best.avi", "mpeg4", 1).Outcome, ExportOutcome::Written);
    ASSERT_EQ(Export(script, dir / "worst.avi", "mpeg4", 31).Outcome, ExportOutcome::Written);
    ASSERT_EQ(Export(script, dir / "usual.avi", "mpeg4").Outcome, ExportOutcome::Written);
    EXPECT_GT(fs::file_size(dir / "best.avi"), fs::file_size(dir / "usual.avi"));
    EXPECT_GT(fs::file_size(dir / "usual.avi"), fs::file_size(dir / "worst.avi"));
    ExportResult r = Export(script, dir / "bad.avi", "mpeg4", 40);
    EXPECT_EQ(r.Outcome, ExportOutcome::Failed);
    EXPECT_THAT(r.Reason, HasSubstr("1 to 31"));
}

// Fifty frames need at least 51 calls, one at 0 before any frame plus one per frame ending at 100,
// and the values must never go down. After 21 of 50 frames the share is exactly 42%, so 42 has to
// appear.
TEST_F(VideoExportTest, ProgressRunsFromZeroToAHundredOncePerFrameAtLeast) {
    std::vector<int> seen;
    ExportResult r =
        Export(Bars("YV12", 64, 48, 50), dir / "p.avi", "ffv1", std::nullopt, [&](int percent) {
            seen.push_back(percent);
            return true;
        });
    ASSERT_EQ(r.Outcome, ExportOutcome::Written);
    ASSERT_GE(seen.size(), 51u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_THAT(seen, testing::Contains(42));
}

// Forty frames add 2.5% each, so 50 is first reported at frame 20, on the 21st call counting the
// one at 0. That call returns false, and the limit of 22 allows one call more. The loop runs once
// with no file at the target and once with an older file that must survive untouched.
TEST_F(VideoExportTest, ACancelHalfwayLeavesNoFileAndKeepsAnOlderOne) {
    std::string script = Bars("YV12", 64, 48, 40);
    for (bool older : {false, true}) {
        std::string target = dir / "cancelled.avi";
        if (older) {
            dir.Write("cancelled.avi", "older file");
        }
        int calls = 0;
        ExportResult r = Export(script, target, "mpeg4", std::nullopt, [&](int percent) {
            ++calls;
            return percent < 50;
        });
        EXPECT_EQ(r.Outcome, ExportOutcome::Cancelled);
        EXPECT_EQ(r.FailedFile, "");
        EXPECT_LE(calls, 22) << "the cancel is seen at the next frame";
        if (older) {
            EXPECT_EQ(ReadFileWhole(target), "older file");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_THAT(FilesIn(dir.Path()), testing::Not(testing::Contains(HasSubstr(".part-"))));
    }
}

// A missing script names the script. Every fault of the target or the encoder names the target: a
// missing folder, a target that is a folder, a wrong extension, an unknown encoder, or an encoder
// that does not fit MP4.
TEST_F(VideoExportTest, FailuresNameTheScriptOrTheTarget) {
    std::string script = Bars("YV12", 64, 48, 5);
    fs::create_directories(dir / "folder.avi");
    struct Case {
        std::string script;
        std::string target;
        std::string encoder;
        std::string failed; // the file named
        std::string says;
    };
    // missing.avs is never written, so opening it fails.
    std::string missing = dir / "missing.avs";
    for (const Case& c : std::vector<Case>{
             {missing, dir / "a.avi", "ffv1", missing, "Can't load video"},
             {script, dir / "no/such/folder/a.avi", "ffv1", dir / "no/such/folder/a.avi",
              "cannot create a file in its folder: No such file or directory"},
             {script, dir / "folder.avi", "ffv1", dir / "folder.avi", "it is a folder"},
             {script, dir / "a.mov", "ffv1", dir / "a.mov", "must end in .avi, .mkv or .mp4"},
             {script, dir / "a.avi", "nosuch", dir / "a.avi", "no encoder 'nosuch'"},
             {script, dir / "a.mp4", "huffyuv", dir / "a.mp4", "cannot be written into MP4"},
         }) {
        ExportResult r = Export(c.script, c.target, c.encoder);
        EXPECT_EQ(r.Outcome, ExportOutcome::Failed) << c.target;
        EXPECT_EQ(r.FailedFile, c.failed);
        EXPECT_THAT(r.Reason, HasSubstr(c.says));
    }
    // Two failing cases aim at a.avi, and neither may leave it behind.
    EXPECT_FALSE(fs::exists(dir / "a.avi"));
}

// Twenty frames with frame 7 throwing. served == 8 shows the export asked for frames 0 to 7 once
// each and none after the error. The reader's message is carried into Reason, and FailedFile is
// the script name given to ExportVideo.
TEST_F(VideoExportTest, AFrameThatFailsNamesTheScriptAndLeavesNoFile) {
    FailingReader reader(20, 7);
    ExportResult r =
        ExportVideo(reader, "/work/avs/tov - Temp.avs", {dir / "f.avi", "ffv1", {}}, {});
    EXPECT_EQ(r.Outcome, ExportOutcome::Failed);
    EXPECT_EQ(r.FailedFile, "/work/avs/tov - Temp.avs");
    EXPECT_THAT(r.Reason, HasSubstr("Blur: frame 7 went wrong"));
    EXPECT_EQ(reader.served, 8);
    EXPECT_FALSE(fs::exists(dir / "f.avi"));
    EXPECT_THAT(FilesIn(dir.Path()), testing::Not(testing::Contains(HasSubstr(".part-"))));
}

// mpeg4 wants sizes divisible by 2x2, so a 65-wide clip fails with a reason giving both the rule
// and the size, and no file is created. ffv1 then writes the same clip.
TEST_F(VideoExportTest, ASizeTheEncoderCannotTakeIsRefusedClearly) {
    ExportResult r = Export(Bars("RGB32", 65, 48, 2), dir / "odd.avi", "mpeg4");
    EXPECT_EQ(r.Outcome, ExportOutcome::Failed);
    EXPECT_EQ(r.FailedFile, dir / "odd.avi");
    EXPECT_THAT(r.Reason, HasSubstr("divisible by 2x2; the clip is 65x48"));
    EXPECT_FALSE(fs::exists(dir / "odd.avi"));
    // A lossless encoder takes it.
    EXPECT_EQ(Export(Bars("RGB32", 65, 48, 2), dir / "odd.avi", "ffv1").Outcome,
              ExportOutcome::Written);
}

// The link holds a path relative to its own folder. After the export the link is still a link, and
// the two exported frames are in the file it points to.
TEST_F(VideoExportTest, ALinkedTargetIsWrittenWhereTheLinkPoints) {
    fs::create_directories(dir / "real");
    dir.Write("real/clip.avi", "old");
    fs::create_symlink("real/clip.avi", dir / "link.avi");
    ExportResult r = Export(Bars("YV12", 64, 48, 2), dir / "link.avi", "ffv1");
    ASSERT_EQ(r.Outcome, ExportOutcome::Written) << r.Reason;
    EXPECT_TRUE(fs::is_symlink(dir / "link.avi"));
    EXPECT_EQ(Read(dir / "real/clip.avi").frames, 2);
}

// The target is set to owner and group read/write beforehand. After it is replaced it must have
// exactly those permissions and hold the new 3 frames.
TEST_F(VideoExportTest, AReplacedFileKeepsItsPermissions) {
    const std::string target = dir.Write("shared.mkv", "older export");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write);
    ExportResult r = Export(Bars("YV12", 64, 48, 3), target, "ffv1");
    ASSERT_EQ(r.Outcome, ExportOutcome::Written) << r.Reason;
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::group_write);
    EXPECT_EQ(Read(target).frames, 3);
}

} // namespace
} // namespace tov::test
