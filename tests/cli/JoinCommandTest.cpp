// An export split into frame ranges (export --frames) and joined again (join) gives the very
// video of one export; segments that cannot follow each other without re-encoding are refused.
#include "app/AppTestSupport.h"
#include "base/FileIo.h"
#include "engine/EngineTestSupport.h"
#include "support/CliRunner.h"
#include "support/ReadBack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tov::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Every decoded frame of a file, its planes' rows packed one after the other.
std::vector<std::string> DecodedFrames(const std::string& path) {
    std::vector<std::string> frames;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return frames;
    }
    avformat_find_stream_info(ic, nullptr);
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* dec = avcodec_find_decoder(ic->streams[index]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(c, ic->streams[index]->codecpar);
    avcodec_open2(c, dec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(c, f) >= 0) {
            const auto format = static_cast<AVPixelFormat>(f->format);
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
            std::string bytes;
            for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
                const int rows =
                    p == 0 || p == 3 ? f->height : AV_CEIL_RSHIFT(f->height, d->log2_chroma_h);
                const int width = av_image_get_linesize(format, f->width, p);
                for (int y = 0; y < rows; ++y) {
                    bytes.append(reinterpret_cast<const char*>(f->data[p] + y * f->linesize[p]),
                                 static_cast<std::size_t>(width));
                }
            }
            frames.push_back(std::move(bytes));
            av_frame_unref(f);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == index) {
            avcodec_send_packet(c, pkt);
            receive();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(c, nullptr);
    receive();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&ic);
    return frames;
}

class JoinCommandTest : public CliFixture {
protected:
    // Frames that differ from each other: the frame number drawn on the bars.
    std::string Numbered(int frames, int width = 160, int height = 120) {
        return dir.Write("numbered.avs",
                         GeneratedScript({"v1 = ColorBars( " + std::to_string(width) + ", " +
                                              std::to_string(height) + ", \"YV12\")",
                                          "v2 = Trim( v1, 0, " + std::to_string(frames - 1) + ")",
                                          "v3 = ShowFrameNumber( v2)"},
                                         "v3"));
    }
    CliRun Export(const std::string& script, const std::string& target, const std::string& codec,
                  const std::string& frames = "") {
        std::vector<std::string> args = {"--backend", "builtin", "export",  script,
                                         "-o",        target,    "--codec", codec};
        if (!frames.empty()) {
            args.push_back("--frames=" + frames);
        }
        return Cli(args);
    }
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            if (e.path().filename().string().find(".part-") != std::string::npos) {
                names.push_back(e.path().filename().string());
            }
        }
        return names;
    }
};

TEST_F(JoinCommandTest, FourSegmentsJoinIntoTheVeryVideoOfOneExport) {
    const std::string script = Numbered(60);
    for (const std::string ext : {".mkv", ".avi"}) {
        SCOPED_TRACE(ext);
        const std::string whole = dir / ("whole" + ext);
        ASSERT_EQ(Export(script, whole, "ffv1").status, 0);
        // Open ends and uneven parts, as a split over machines gives them.
        std::vector<std::string> segments;
        int part = 0;
        for (const char* range : {"-13", "14-29", "30-30", "31-"}) {
            segments.push_back(dir / ("part" + std::to_string(part++) + ext));
            CliRun r = Export(script, segments.back(), "ffv1", range);
            ASSERT_EQ(r.status, 0) << range << ": " << r.err;
        }
        EXPECT_EQ(Read(segments[2]).frames, 1);
        EXPECT_EQ(Read(segments[3]).frames, 29);

        const std::string joined = dir / ("joined" + ext);
        std::vector<std::string> args = {"join", joined};
        args.insert(args.end(), segments.begin(), segments.end());
        CliRun r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "60 frames from 4 segments\n");
        EXPECT_EQ(r.err, "");

        ReadBack back = Read(joined);
        EXPECT_EQ(back.codec, "ffv1");
        EXPECT_EQ(back.frames, 60);
        EXPECT_EQ(back.rate.num * Read(whole).rate.den, Read(whole).rate.num * back.rate.den);
        const std::vector<std::string> expected = DecodedFrames(whole);
        const std::vector<std::string> got = DecodedFrames(joined);
        ASSERT_EQ(expected.size(), 60u);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t n = 0; n < got.size(); ++n) {
            EXPECT_TRUE(got[n] == expected[n]) << "frame " << n << " differs";
        }
        EXPECT_NE(expected[0], expected[1]) << "the frames must differ for the test to tell";
    }
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
}

struct Refused {
    std::vector<std::string> args; // after "join"; files are in the test's folder
    int status;
    const char* says;
};

class JoinRefusedTest : public JoinCommandTest, public testing::WithParamInterface<Refused> {};

// Segments that cannot be joined without re-encoding are named with what differs, and no
// file is written, nor a temporary left.
TEST_P(JoinRefusedTest, NamesTheSegmentAndWhatDiffers) {
    const std::string script = Numbered(10);
    ASSERT_EQ(Export(script, dir / "a.mkv", "ffv1", "0-4").status, 0);
    ASSERT_EQ(Export(script, dir / "b.mkv", "ffv1", "5-").status, 0);
    ASSERT_EQ(Export(Numbered(10, 320, 240), dir / "big.mkv", "ffv1", "5-").status, 0);
    ASSERT_EQ(Export(script, dir / "mjpeg.mkv", "mjpeg", "5-").status, 0);
    dir.Write("text.mkv", "no video in here");
    std::vector<std::string> args = {"join"};
    for (const std::string& a : GetParam().args) {
        args.push_back(a.rfind("--", 0) == 0 ? a : dir / a);
    }
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(GetParam().says));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.mkv"));
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinRefusedTest,
    testing::Values(
        Refused{{"out.mkv", "a.mkv", "big.mkv"}, 2, "big.mkv': was written differently from '"},
        Refused{{"out.mkv", "a.mkv", "big.mkv"}, 2, "the size is 320x240, not 160x120"},
        Refused{{"out.mkv", "a.mkv", "mjpeg.mkv"}, 2, "the codec is mjpeg, not ffv1"},
        Refused{{"out.mkv", "a.mkv", "missing.mkv"}, 2, "missing.mkv': cannot be read"},
        Refused{{"out.mkv", "a.mkv", "text.mkv"}, 2, "text.mkv': cannot be read"},
        Refused{{"out.webm", "a.mkv", "b.mkv"}, 2, "out.webm': the file name must end in"},
        Refused{{"out.mkv"}, 1, "SEGMENT is required"}));

struct BadRange {
    const char* frames;
    int status;
    const char* says;
};

TEST_F(JoinCommandTest, ABadFrameRangeIsRefusedClearly) {
    const std::string script = Numbered(10);
    for (const BadRange& c : {
             BadRange{"5-3", 1, "--frames 5-3 ends before it begins"},
             BadRange{"x", 1, "--frames is FIRST-LAST, counted from 0"},
             BadRange{"3", 1, "not '3'"},
             BadRange{"-", 1, "not '-'"},
             BadRange{"1-2-3", 1, "not '1-2-3'"},
             BadRange{"+1-4", 1, "not '+1-4'"},
             BadRange{"8-12", 2, "frames 8-12 are not in the clip, whose frames are 0-9"},
             BadRange{"10-", 2, "frames 10- are not in the clip, whose frames are 0-9"},
         }) {
        CliRun r = Export(script, dir / "out.mkv", "ffv1", c.frames);
        EXPECT_EQ(r.status, c.status) << c.frames << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.frames;
        EXPECT_FALSE(fs::exists(dir / "out.mkv")) << c.frames;
    }
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
}

} // namespace
} // namespace tov::test
