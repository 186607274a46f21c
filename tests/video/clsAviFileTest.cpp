#include "video/clsAviFile.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <map>

namespace tov {
namespace {

// A reader whose frame n is a 2x2 picture with n in every blue byte.
class FakeReader : public FrameReader {
public:
    FakeReader(VideoProperties p, int* alive) : p_(std::move(p)), alive_(alive) { ++*alive_; }
    ~FakeReader() override { --*alive_; }
    const VideoProperties& Properties() const override { return p_; }
    FrameImage Frame(int n) override {
        if (n < 0 || n >= p_.FrameCount) {
            throw Error("frame " + std::to_string(n) + " is outside the clip");
        }
        FrameImage image = FrameImage::Make(PixelFormat::RGB32, 2, 2);
        for (int y = 0; y < 2; ++y) {
            image.Row(0, y)[0] = static_cast<std::uint8_t>(n);
            image.Row(0, y)[4] = static_cast<std::uint8_t>(n);
        }
        return image;
    }
    FrameImage NativeFrame(int n) override { return Frame(n); }

private:
    VideoProperties p_;
    int* alive_;
};

// Answers each path as the test told it to.
class FakeServer : public IFrameServer {
public:
    struct Answer {
        OpenFailure failure = OpenFailure::None;
        std::string detail;
        VideoProperties properties;
    };
    OpenResult Open(const std::string& path) override {
        ++opens;
        OpenResult r;
        auto it = answers.find(path);
        if (it == answers.end()) {
            r.Failure = OpenFailure::CantLoad;
            r.Detail = "the script '" + path + "' does not exist";
            return r;
        }
        r.Failure = it->second.failure;
        r.Detail = it->second.detail;
        r.Properties = it->second.properties;
        if (r.Failure == OpenFailure::None) {
            r.Reader = std::make_unique<FakeReader>(r.Properties, &alive);
        }
        return r;
    }
    std::map<std::string, Answer> answers;
    int opens = 0;
    int alive = 0;
};

struct Drawing {
    int blue;
    int x, y, width, height;
};

class FakeView : public IFrameView {
public:
    int ViewWidth() const override { return 400; }
    int ViewHeight() const override { return 300; }
    void DrawImage(const FrameImage& image, int x, int y, int width, int height) override {
        drawings.push_back({image.Row(0, 0)[0], x, y, width, height});
    }
    void Refresh() override { ++refreshes; }
    std::vector<Drawing> drawings;
    int refreshes = 0;
};

VideoProperties Props(int w, int h, int frames) {
    VideoProperties p;
    p.Width = w;
    p.Height = h;
    p.FrameCount = frames;
    p.FpsNumerator = 25;
    p.Format = PixelFormat::YV12;
    p.FormatName = "YV12";
    return p;
}

class AviFileTest : public testing::Test {
protected:
    AviFileTest() {
        server.answers["pal.avs"] = {OpenFailure::None, "", Props(720, 576, 100)};
        server.answers["audio.avs"] = {
            OpenFailure::NoVideo, "the script's result is audio only", {}};
        server.answers["broken.avs"] = {
            OpenFailure::CantLoad, "There is no function named 'Foo' (broken.avs, line 3)", {}};
        server.answers["odd.avs"] = {OpenFailure::NoPicture, "", Props(64, 48, 7)};
    }
    FakeServer server;
    FakeView view;
};

TEST_F(AviFileTest, BeforeAnOpenTheSizeIs320By240) {
    clsAviFile avi(server);
    EXPECT_EQ(avi.AviWidth(), 320);
    EXPECT_EQ(avi.AviHeight(), 240);
    EXPECT_FALSE(avi.VideoLoaded());
    EXPECT_EQ(avi.FrameCount(), 0);
    EXPECT_EQ(avi.CurFrame(), 0);
}

TEST_F(AviFileTest, OpeningTakesSizeAndLengthFromTheStream) {
    clsAviFile avi(server);
    avi.SetFilename("pal.avs");
    EXPECT_EQ(avi.OpenAVIFile(), "");
    EXPECT_TRUE(avi.VideoLoaded());
    EXPECT_EQ(avi.AviWidth(), 720);
    EXPECT_EQ(avi.AviHeight(), 576);
    EXPECT_EQ(avi.FrameCount(), 100);
    EXPECT_EQ(avi.RequestImageSize(), 1244160);
    ASSERT_NE(avi.Reader(), nullptr);
}

struct FailureCase {
    const char* file;
    const char* message;
};

class AviFileFailureTest : public AviFileTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(AviFileFailureTest, FailuresReturnTheirMessageAndKeepVideoLoaded) {
    clsAviFile avi(server);
    avi.SetFilename("pal.avs");
    ASSERT_EQ(avi.OpenAVIFile(), "");
    avi.SetFilename(GetParam().file);
    EXPECT_EQ(avi.OpenAVIFile(), GetParam().message);
    EXPECT_TRUE(avi.VideoLoaded()) << "a failed open keeps the former value";
    EXPECT_EQ(avi.Reader(), nullptr);
    EXPECT_EQ(server.alive, 0) << "the former stream is closed before the new open";
}

INSTANTIATE_TEST_SUITE_P(
    Messages, AviFileFailureTest,
    testing::Values(
        FailureCase{"missing.avs", "Can't load video\nthe script 'missing.avs' does not exist"},
        FailureCase{"broken.avs",
                    "Can't load video\nThere is no function named 'Foo' (broken.avs, line 3)"},
        FailureCase{"audio.avs",
                    "Filter outputs no video stream\nthe script's result is audio only"},
        FailureCase{"odd.avs", "Can't extract picture from stream"}));

TEST_F(AviFileTest, APictureThatCannotBeHadStillGivesSizeAndLength) {
    clsAviFile avi(server);
    avi.SetFilename("odd.avs");
    EXPECT_EQ(avi.OpenAVIFile(), "Can't extract picture from stream");
    EXPECT_FALSE(avi.VideoLoaded());
    EXPECT_EQ(avi.AviWidth(), 64);
    EXPECT_EQ(avi.FrameCount(), 7);
}

TEST_F(AviFileTest, DisplayFrameDrawsCurFrameStretchedOverTheView) {
    clsAviFile avi(server);
    avi.SetFilename("pal.avs");
    ASSERT_EQ(avi.OpenAVIFile(), "");
    avi.SetCtlView(&view);
    avi.SetCurFrame(1);
    avi.DisplayFrame();
    avi.SetCurFrame(100);
    avi.DisplayFrame();
    ASSERT_EQ(view.drawings.size(), 2u);
    EXPECT_EQ(view.drawings[0].blue, 0) << "CurFrame 1 is the stream's first frame";
    EXPECT_EQ(view.drawings[1].blue, 99);
    EXPECT_EQ(view.drawings[0].x, 0);
    EXPECT_EQ(view.drawings[0].y, 0);
    EXPECT_EQ(view.drawings[0].width, 400);
    EXPECT_EQ(view.drawings[0].height, 300);
    EXPECT_EQ(view.refreshes, 2);
    EXPECT_EQ(avi.LastDrawError(), "");
}

TEST_F(AviFileTest, AFrameThatFailsLeavesThePictureAndSaysWhy) {
    clsAviFile avi(server);
    avi.SetCtlView(&view);
    avi.SetCurFrame(1);
    avi.DisplayFrame();
    EXPECT_EQ(avi.LastDrawError(), "no video is open");
    avi.SetFilename("pal.avs");
    ASSERT_EQ(avi.OpenAVIFile(), "");
    avi.SetCurFrame(0); // never set by the preview; frame -1 does not exist
    avi.DisplayFrame();
    avi.SetCurFrame(101);
    avi.DisplayFrame();
    EXPECT_TRUE(view.drawings.empty());
    EXPECT_EQ(view.refreshes, 0);
    EXPECT_EQ(avi.LastDrawError(), "frame 100 is outside the clip");
}

TEST_F(AviFileTest, TheStreamIsReleasedWithTheReaderAndOnReopen) {
    {
        clsAviFile avi(server);
        avi.SetFilename("pal.avs");
        ASSERT_EQ(avi.OpenAVIFile(), "");
        ASSERT_EQ(avi.OpenAVIFile(), "");
        EXPECT_EQ(server.alive, 1);
    }
    EXPECT_EQ(server.alive, 0);
    EXPECT_EQ(server.opens, 2);
}

} // namespace
} // namespace tov
