#include "video/PreviewColours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tov {
namespace {

struct ColourCase {
    PixelFormat format;
    int width, height;
    int y, u, v;
    int r, g, b; // expected, within 1
};

FrameImage Flat(PixelFormat format, int width, int height, int y, int u, int v) {
    FrameImage f = FrameImage::Make(format, width, height);
    for (int row = 0; row < height; ++row) {
        if (format == PixelFormat::YUY2) {
            std::uint8_t* p = f.Row(0, row);
            for (int x = 0; x < width; x += 2) {
                p[2 * x] = static_cast<std::uint8_t>(y);
                p[2 * x + 1] = static_cast<std::uint8_t>(u);
                p[2 * x + 2] = static_cast<std::uint8_t>(y);
                p[2 * x + 3] = static_cast<std::uint8_t>(v);
            }
        } else {
            std::memset(f.Row(0, row), y, static_cast<std::size_t>(f.Planes[0].RowBytes));
        }
    }
    for (int p = 1; p < f.PlaneCount; ++p) {
        for (int row = 0; row < f.Planes[p].Rows; ++row) {
            std::memset(f.Row(p, row), p == 1 ? u : v,
                        static_cast<std::size_t>(f.Planes[p].RowBytes));
        }
    }
    return f;
}

class PreviewColoursTest : public testing::TestWithParam<ColourCase> {};

TEST_P(PreviewColoursTest, YuvIsShownWithTheMatrixOfTheClipsSize) {
    const ColourCase& c = GetParam();
    FrameImage yuv = Flat(c.format, c.width, c.height, c.y, c.u, c.v);
    FrameImage rgb = YuvToDisplay(yuv, MatrixForSize(c.width, c.height));
    ASSERT_EQ(rgb.Format, PixelFormat::RGB32);
    ASSERT_EQ(rgb.Width, c.width);
    for (int y : {0, c.height - 1}) {
        for (int x : {0, c.width - 1}) {
            const std::uint8_t* p = rgb.Row(0, y) + 4 * x;
            EXPECT_LE(std::abs(p[2] - c.r), 1) << "red at " << x << "," << y;
            EXPECT_LE(std::abs(p[1] - c.g), 1) << "green at " << x << "," << y;
            EXPECT_LE(std::abs(p[0] - c.b), 1) << "blue at " << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    }
}

// 75% colour bars as their standards define them: the same YUV is a different RGB colour in
// BT.601 (SD) and BT.709 (HD).
INSTANTIATE_TEST_SUITE_P(Bars, PreviewColoursTest,
                         testing::Values(
                             // Limited range: black and white are 16 and 235.
                             ColourCase{PixelFormat::YV12, 720, 576, 16, 128, 128, 0, 0, 0},
                             ColourCase{PixelFormat::YV12, 1920, 1080, 235, 128, 128, 255, 255,
                                        255},
                             ColourCase{PixelFormat::Y8, 64, 48, 126, 200, 30, 128, 128, 128},
                             // 75% red, BT.601: Y 65, U 100, V 212.
                             ColourCase{PixelFormat::YV12, 720, 576, 65, 100, 212, 191, 0, 0},
                             ColourCase{PixelFormat::YUY2, 640, 480, 65, 100, 212, 191, 0, 0},
                             ColourCase{PixelFormat::YV24, 352, 288, 65, 100, 212, 191, 0, 0},
                             // 75% red, BT.709: Y 51, U 109, V 212.
                             ColourCase{PixelFormat::YV12, 1920, 1080, 51, 109, 212, 191, 0, 0},
                             ColourCase{PixelFormat::YUY2, 1280, 720, 51, 109, 212, 191, 0, 0}));

TEST(PreviewColoursTest, TheMatrixFollowsTheFrameSize) {
    EXPECT_EQ(MatrixForSize(720, 576), YuvMatrix::Bt601);
    EXPECT_EQ(MatrixForSize(720, 480), YuvMatrix::Bt601);
    EXPECT_EQ(MatrixForSize(1024, 576), YuvMatrix::Bt601);
    EXPECT_EQ(MatrixForSize(1280, 720), YuvMatrix::Bt709);
    EXPECT_EQ(MatrixForSize(960, 720), YuvMatrix::Bt709);
    EXPECT_EQ(MatrixForSize(3840, 2160), YuvMatrix::Bt709);
}

TEST(PreviewColoursTest, ChromaOfSubsampledFormatsStaysWithItsPixels) {
    // Left half red, right half blue, in a 4:2:0 frame with an odd width.
    FrameImage yuv = Flat(PixelFormat::YV12, 9, 4, 65, 100, 212);
    for (int row = 0; row < yuv.Planes[1].Rows; ++row) {
        for (int x = 3; x < yuv.Planes[1].RowBytes; ++x) {
            yuv.Row(1, row)[x] = 212;
            yuv.Row(2, row)[x] = 114;
        }
    }
    FrameImage rgb = YuvToDisplay(yuv, YuvMatrix::Bt601);
    EXPECT_GT(rgb.Row(0, 3)[4 * 5 + 2], 150); // x 5: red
    EXPECT_GT(rgb.Row(0, 3)[4 * 6 + 0], 150); // x 6: blue
    EXPECT_GT(rgb.Row(0, 0)[4 * 8 + 0], 150); // the odd last column has chroma too
}

} // namespace
} // namespace tov
