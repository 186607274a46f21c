// The bitmap text renderer: glyphs, halo and chroma pixels per format, clipping at every
// edge, lines, characters the font lacks, and a missing font file.
#include "engine/pixels/BitmapText.h"
#include "base/Errors.h"
#include "engine/FramePool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace tov::test {
namespace {

using engine::BitmapText;
using engine::EngineFrame;
using engine::FramePool;
using engine::NewFrame;
using engine::TextLook;
using testing::HasSubstr;

constexpr const char* kBlock = "\u2588"; // Terminus' full block: every pixel of the cell lit

// Background bytes per plane (B, G, R, A for RGB32; Y, U, V for YUV) and every padding byte
// beyond a row's pixels set to 0xEE, so that writes outside the picture show.
void Fill(EngineFrame& f, const std::vector<std::uint8_t>& pattern) {
    for (int p = 0; p < f.PlaneCount(); ++p) {
        for (int y = 0; y < f.Rows(p); ++y) {
            std::uint8_t* row = f.Write(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p);
            std::memset(row, 0xEE, static_cast<std::size_t>(f.Pitch(p)));
            for (int x = 0; x < f.RowBytes(p); ++x) {
                row[x] = f.PlaneCount() == 1 ? pattern[static_cast<std::size_t>(x) % pattern.size()]
                                             : pattern[static_cast<std::size_t>(p)];
            }
        }
    }
}

std::vector<std::uint8_t> Background(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB32:
        return {10, 20, 30, 77};
    case PixelFormat::RGB24:
        return {10, 20, 30};
    case PixelFormat::YUY2:
        return {100, 60, 100, 200}; // Y U Y V
    case PixelFormat::Y8:
        return {100};
    default:
        return {100, 60, 200};
    }
}

std::uint8_t At(const EngineFrame& f, int plane, int row, int byte) {
    return f.Read(plane)[static_cast<std::ptrdiff_t>(row) * f.Pitch(plane) + byte];
}

bool SamePixels(const EngineFrame& a, int ax, int ay, const EngineFrame& b, int width, int height,
                std::string* where) {
    for (int p = 0; p < a.PlaneCount(); ++p) {
        const int bytesPerPixel = a.RowBytes(p) / a.Width() > 0 ? a.RowBytes(p) / a.Width() : 1;
        const int subX = a.RowBytes(p) * 2 <= a.Width() ? 2 : 1; // YV12 chroma
        const int subY = a.Rows(p) * 2 <= a.Height() ? 2 : 1;
        const int step = subX == 2 ? 1 : bytesPerPixel;
        for (int y = 0; y < height / subY; ++y) {
            for (int x = 0; x < width / subX * step; ++x) {
                const std::uint8_t va = At(a, p, ay / subY + y, ax / subX * step + x);
                const std::uint8_t vb = At(b, p, y, x);
                if (va != vb) {
                    *where = "plane " + std::to_string(p) + " row " + std::to_string(y) + " byte " +
                             std::to_string(x) + ": " + std::to_string(va) + " vs " +
                             std::to_string(vb);
                    return false;
                }
            }
        }
    }
    return true;
}

// Padding bytes beyond every row's pixels are still 0xEE.
bool PaddingIntact(const EngineFrame& f) {
    for (int p = 0; p < f.PlaneCount(); ++p) {
        for (int y = 0; y < f.Rows(p); ++y) {
            for (int x = f.RowBytes(p); x < f.Pitch(p); ++x) {
                if (At(f, p, y, x) != 0xEE) {
                    return false;
                }
            }
        }
    }
    return true;
}

class BitmapTextTest : public testing::Test {
protected:
    NewFrame Frame(PixelFormat format, int width, int height) {
        NewFrame f = pool.New(format, width, height);
        Fill(*f, Background(format));
        return f;
    }
    static TextLook Look(PixelFormat format) {
        TextLook look;
        const bool rgb = format == PixelFormat::RGB32 || format == PixelFormat::RGB24;
        look.Color = rgb ? 0xFFFF00 : 0xD21092; // yellow; Y 210, U 16, V 146
        look.Halo = rgb ? 0x000000 : 0x108080;
        return look;
    }
    FramePool pool{1 << 20};
};

TEST_F(BitmapTextTest, StrikesAreChosenAsAviSynthPicksThem) {
    const struct {
        int asked, height, width;
    } table[] = {{12, 12, 6},  {13, 12, 6},  {14, 14, 8},  {16, 16, 8},  {18, 18, 10},
                 {20, 20, 10}, {22, 22, 11}, {24, 24, 12}, {26, 24, 12}, {28, 28, 14},
                 {32, 32, 16}, {40, 32, 16}, {8, 12, 6},   {0, 12, 6}};
    for (const auto& row : table) {
        auto font = BitmapText::Terminus(row.asked, false);
        EXPECT_EQ(font->CellHeight(), row.height) << row.asked;
        EXPECT_EQ(font->CellWidth(), row.width) << row.asked;
    }
    EXPECT_EQ(BitmapText::Terminus(16, false), BitmapText::Terminus(16, false)) << "cached";
    EXPECT_NE(BitmapText::Terminus(16, false), BitmapText::Terminus(16, true));
}

TEST_F(BitmapTextTest, GlyphsComeFromTheTerminusFont) {
    // Terminus' "A" in 8x16: a bar over rows 2..11 with its cross bar on row 7.
    NewFrame f = Frame(PixelFormat::Y8, 16, 20);
    TextLook look = Look(PixelFormat::Y8);
    look.UseHalo = false;
    BitmapText::Terminus(16, false)->DrawLine(*f, 0, 0, "A", look);
    const char* expected[] = {"........", "........", "..####..", ".#....#.",
                              ".#....#.", ".#....#.", ".#....#.", ".######.",
                              ".#....#.", ".#....#.", ".#....#.", ".#....#.",
                              "........", "........", "........", "........"};
    for (int y = 0; y < 16; ++y) {
        std::string row;
        for (int x = 0; x < 8; ++x) {
            row += At(*f, 0, y, x) == 210 ? '#' : At(*f, 0, y, x) == 100 ? '.' : '?';
        }
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
    EXPECT_EQ(At(*f, 0, 16, 0), 100);
}

// A full block at (8, 4) in 8x16 cells: lit over columns 8..15 and rows 4..19, its halo one
// pixel round it. Chroma beside the left luma sample weighs 1-2-1 across (and both rows of
// a 4:2:0 pair), so samples on the edge mix text, halo and background.
struct Probe {
    int plane, row, byte, expected;
    const char* what;
};
struct FormatProbes {
    PixelFormat format;
    std::vector<Probe> probes;
};

class BitmapTextPixelTest : public BitmapTextTest,
                            public testing::WithParamInterface<FormatProbes> {};

TEST_P(BitmapTextPixelTest, TextHaloAndChromaAtKnownPixels) {
    const FormatProbes& c = GetParam();
    NewFrame f = Frame(c.format, 32, 24);
    BitmapText::Terminus(16, false)->DrawLine(*f, 8, 4, kBlock, Look(c.format));
    for (const Probe& p : c.probes) {
        EXPECT_EQ(At(*f, p.plane, p.row, p.byte), p.expected)
            << PixelFormatName(c.format) << ": " << p.what;
    }
    EXPECT_TRUE(PaddingIntact(*f));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapTextPixelTest,
    testing::Values(
        FormatProbes{PixelFormat::RGB32,
                     {{0, 4, 8 * 4 + 0, 0, "text blue"},
                      {0, 4, 8 * 4 + 1, 255, "text green"},
                      {0, 4, 8 * 4 + 2, 255, "text red"},
                      {0, 4, 8 * 4 + 3, 77, "alpha kept"},
                      {0, 19, 15 * 4 + 2, 255, "last text pixel"},
                      {0, 4, 7 * 4 + 2, 0, "halo left"},
                      {0, 3, 16 * 4 + 1, 0, "halo corner top right"},
                      {0, 20, 7 * 4 + 0, 0, "halo corner bottom left"},
                      {0, 4, 17 * 4 + 2, 30, "background right of the halo"},
                      {0, 2, 8 * 4 + 2, 30, "background above the halo"}}},
        FormatProbes{PixelFormat::RGB24,
                     {{0, 4, 8 * 3 + 1, 255, "text green"},
                      {0, 4, 8 * 3 + 0, 0, "text blue"},
                      {0, 12, 7 * 3 + 2, 0, "halo left"},
                      {0, 21, 9 * 3 + 2, 30, "background below the halo"}}},
        FormatProbes{PixelFormat::Y8,
                     {{0, 4, 8, 210, "text"},
                      {0, 4, 7, 16, "halo left"},
                      {0, 20, 16, 16, "halo corner"},
                      {0, 4, 17, 100, "background"}}},
        FormatProbes{PixelFormat::YV24,
                     {{0, 10, 12, 210, "text luma"},
                      {1, 10, 12, 16, "text U"},
                      {2, 10, 12, 146, "text V"},
                      {1, 10, 7, 128, "halo U"},
                      {2, 3, 10, 128, "halo V"},
                      {1, 10, 17, 60, "background U"}}},
        FormatProbes{PixelFormat::YV12,
                     {{0, 4, 8, 210, "text luma"},
                      {0, 3, 8, 16, "halo luma"},
                      {1, 2, 5, 16, "U inside"},
                      {2, 2, 5, 146, "V inside"},
                      {1, 2, 4, 44, "U on the left edge: text 6, halo 2 of 8"},
                      {2, 2, 4, 142, "V on the left edge"},
                      {1, 2, 8, 83, "U on the right edge: text 2, halo 4, background 2"},
                      {2, 2, 8, 151, "V on the right edge"},
                      {1, 1, 5, 94, "U over the top halo row: halo 4, background 4"},
                      {2, 1, 5, 164, "V over the top halo row"},
                      {1, 2, 12, 60, "U untouched"}}},
        FormatProbes{PixelFormat::YUY2,
                     {{0, 4, 8 * 2, 210, "text luma"},
                      {0, 4, 7 * 2, 16, "halo luma"},
                      {0, 4, 4 * 5 + 1, 16, "U inside"},
                      {0, 4, 4 * 5 + 3, 146, "V inside"},
                      {0, 4, 4 * 4 + 1, 44, "U on the left edge: text 3, halo 1 of 4"},
                      {0, 4, 4 * 4 + 3, 142, "V on the left edge"},
                      {0, 4, 4 * 8 + 1, 83, "U on the right edge: text 1, halo 2, bg 1"},
                      {0, 4, 4 * 8 + 3, 151, "V on the right edge"},
                      {0, 2, 4 * 5 + 1, 60, "U above the halo"}}}),
    [](const testing::TestParamInfo<FormatProbes>& info) {
        return std::string(PixelFormatName(info.param.format));
    });

TEST_F(BitmapTextTest, CentredChromaWeighsItsTwoLumaSamplesAlike) {
    NewFrame f = Frame(PixelFormat::YV12, 32, 24);
    TextLook look = Look(PixelFormat::YV12);
    look.ChromaCentred = true;
    BitmapText::Terminus(16, false)->DrawLine(*f, 9, 4, kBlock, look);
    // Block over columns 9..16, halo at 8 and 17. Sample 4 covers halo 8 and text 9 (rows
    // 4, 5): 2 text, 2 halo of 4.
    EXPECT_EQ(At(*f, 1, 2, 4), (16 * 2 + 128 * 2 + 2) >> 2);
    EXPECT_EQ(At(*f, 1, 2, 5), 16);
    // Sample 8 covers text 16 and halo 17.
    EXPECT_EQ(At(*f, 2, 2, 8), (146 * 2 + 128 * 2 + 2) >> 2);
    // Sample 9 (columns 18, 19) holds no text and keeps its colour.
    EXPECT_EQ(At(*f, 1, 2, 9), 60);
}

TEST_F(BitmapTextTest, FadeDarkensTheBackgroundOfTheCellsOnly) {
    for (PixelFormat format : {PixelFormat::RGB32, PixelFormat::Y8, PixelFormat::YV24}) {
        NewFrame f = Frame(format, 32, 24);
        TextLook look = Look(format);
        look.UseHalo = false;
        look.Fade = true;
        BitmapText::Terminus(16, false)->DrawLine(*f, 4, 4, "A", look);
        const int bpp = format == PixelFormat::RGB32 ? 4 : 1;
        // (4, 4) is an unlit corner of the "A" cell; (20, 4) is outside it.
        const int faded = format == PixelFormat::RGB32 ? (30 * 7) >> 3 : ((100 * 7) >> 3) + 2;
        const int plane0Byte = format == PixelFormat::RGB32 ? 2 : 0;
        EXPECT_EQ(At(*f, 0, 4, 4 * bpp + plane0Byte), faded) << PixelFormatName(format);
        EXPECT_EQ(At(*f, 0, 4, 20 * bpp + plane0Byte), format == PixelFormat::RGB32 ? 30 : 100);
        if (format == PixelFormat::YV24) {
            // Chroma fades towards grey, not towards the luma floor.
            EXPECT_EQ(At(*f, 1, 4, 4), ((60 * 7) >> 3) + 16);
            EXPECT_EQ(At(*f, 2, 4, 4), ((200 * 7) >> 3) + 16);
        }
    }
}

// A text cut by a frame edge shows exactly the part of it a larger frame shows there.
struct Cut {
    PixelFormat format;
    int x, y;
};

class BitmapTextClipTest : public BitmapTextTest, public testing::WithParamInterface<Cut> {};

TEST_P(BitmapTextClipTest, ClippedTextIsAWindowOfTheWholeText) {
    const Cut c = GetParam();
    const std::string text = "Wg|Ay";
    auto font = BitmapText::Terminus(18, false);
    // The small frame is the window of the big one at (40, 30).
    NewFrame big = Frame(c.format, 160, 90);
    NewFrame small = Frame(c.format, 40, 20);
    font->DrawLine(*big, 40 + c.x, 30 + c.y, text, Look(c.format));
    font->DrawLine(*small, c.x, c.y, text, Look(c.format));
    std::string where;
    EXPECT_TRUE(SamePixels(*big, 40, 30, *small, 40, 20, &where))
        << PixelFormatName(c.format) << " at " << c.x << ", " << c.y << ": " << where;
    EXPECT_TRUE(PaddingIntact(*small));
}

std::vector<Cut> Cuts() {
    std::vector<Cut> cuts;
    for (PixelFormat f : {PixelFormat::RGB32, PixelFormat::RGB24, PixelFormat::YUY2,
                          PixelFormat::YV12, PixelFormat::Y8, PixelFormat::YV24}) {
        // Left (inside a character and on a character's edge), top, right, bottom, corners.
        // Odd y keeps the halo's top row on an even row for 4:2:0 in both frames.
        for (Cut c : {Cut{f, -14, 3}, Cut{f, -20, 3}, Cut{f, -3, -5}, Cut{f, 4, -7}, Cut{f, 12, 3},
                      Cut{f, 2, 7}, Cut{f, 30, 9}, Cut{f, -36, -9}}) {
            cuts.push_back(c);
        }
    }
    return cuts;
}

INSTANTIATE_TEST_SUITE_P(Edges, BitmapTextClipTest, testing::ValuesIn(Cuts()),
                         [](const testing::TestParamInfo<Cut>& info) {
                             auto number = [](int v) {
                                 return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
                             };
                             return std::string(PixelFormatName(info.param.format)) + "_x" +
                                    number(info.param.x) + "_y" + number(info.param.y);
                         });

TEST_F(BitmapTextTest, TextWhollyOutsideTheFrameDrawsNothing) {
    auto font = BitmapText::Terminus(16, false);
    for (PixelFormat format : {PixelFormat::RGB32, PixelFormat::YUY2, PixelFormat::YV12}) {
        for (auto [x, y] :
             {std::pair{-200, 4}, std::pair{41, 4}, std::pair{4, -40}, std::pair{4, 40},
              std::pair{-100000, -100000}, std::pair{100000, 100000}}) {
            NewFrame f = Frame(format, 40, 20);
            NewFrame plain = Frame(format, 40, 20);
            font->DrawLine(*f, x, y, "Hello", Look(format));
            std::string where;
            EXPECT_TRUE(SamePixels(*f, 0, 0, *plain, 40, 20, &where))
                << PixelFormatName(format) << " at " << x << ", " << y << ": " << where;
        }
    }
}

TEST_F(BitmapTextTest, FarPositionsAndLongTextsAreCutWithoutOverflow) {
    auto font = BitmapText::Terminus(16, false);
    const TextLook look = Look(PixelFormat::YV12);
    // A long line far to the left shows only its tail, exactly as the tail alone.
    const std::string tail = "AB";
    const std::string text = std::string(200000, 'x') + tail;
    NewFrame cut = Frame(PixelFormat::YV12, 40, 20);
    font->DrawLine(*cut, -200000 * 8 + 6, 2, text, look);
    std::string where;
    NewFrame reference = Frame(PixelFormat::YV12, 40, 20);
    font->DrawLine(*reference, 6 - 8, 2, "x" + tail, look);
    EXPECT_TRUE(SamePixels(*cut, 0, 0, *reference, 40, 20, &where)) << where;
    // The ends of int, as positions and with every alignment, draw nothing and do not trap.
    for (int align = 1; align <= 9; ++align) {
        TextLook far = look;
        far.Align = align;
        far.LineSpacing = -1000;
        for (auto [x, y] : {std::pair{INT_MIN, 0}, std::pair{INT_MAX, 0}, std::pair{0, INT_MIN},
                            std::pair{0, INT_MAX}, std::pair{INT_MIN, INT_MIN}}) {
            NewFrame f = Frame(PixelFormat::YV12, 40, 20);
            font->Draw(*f, x, y, "far\naway\n" + text, far);
            EXPECT_TRUE(SamePixels(*f, 0, 0, *Frame(PixelFormat::YV12, 40, 20), 40, 20, &where))
                << "align " << align << " at " << x << ", " << y << ": " << where;
        }
    }
}

TEST_F(BitmapTextTest, SubsampledChromaStaysInsideRowsAtTheRightEdge) {
    // An odd start with the text ending on the last column: the chroma loop covers one
    // sample more than the row holds.
    auto font = BitmapText::Terminus(16, false);
    for (PixelFormat format : {PixelFormat::YUY2, PixelFormat::YV12}) {
        for (int x = 31; x <= 37; ++x) {
            NewFrame f = Frame(format, 40, 20);
            font->DrawLine(*f, x, 1, kBlock, Look(format));
            EXPECT_TRUE(PaddingIntact(*f)) << PixelFormatName(format) << " x " << x;
        }
    }
}

TEST_F(BitmapTextTest, LinesStackOneCellApartAndAlignAsABlock) {
    auto font = BitmapText::Terminus(14, false);
    const TextLook look = Look(PixelFormat::RGB32);
    NewFrame lines = Frame(PixelFormat::RGB32, 80, 60);
    font->Draw(*lines, 5, 3, "Ab\n\ncd", look);
    NewFrame separate = Frame(PixelFormat::RGB32, 80, 60);
    font->DrawLine(*separate, 5, 3, "Ab", look);
    font->DrawLine(*separate, 5, 3 + 28, "cd", look);
    std::string where;
    EXPECT_TRUE(SamePixels(*lines, 0, 0, *separate, 80, 60, &where)) << where;

    // Bottom alignment lifts the whole block; a final line feed opens no line; spacing is
    // in eighths of a pixel.
    NewFrame bottom = Frame(PixelFormat::RGB32, 80, 60);
    TextLook low = look;
    low.Align = 1;
    low.LineSpacing = 16;
    font->Draw(*bottom, 5, 50, "Ab\ncd\n", low);
    NewFrame expected = Frame(PixelFormat::RGB32, 80, 60);
    font->DrawLine(*expected, 5, 50 - 16, "Ab", low);
    font->DrawLine(*expected, 5, 50, "cd", low);
    EXPECT_TRUE(SamePixels(*bottom, 0, 0, *expected, 80, 60, &where)) << where;

    EXPECT_EQ(BitmapText::LineCount("Ab\n\ncd"), 3);
    EXPECT_EQ(BitmapText::LineCount("Ab\n"), 1);
    EXPECT_EQ(BitmapText::LineCount(""), 0);
    EXPECT_EQ(font->TextWidth("Ab\ncdef\ng"), 4 * 8);
}

TEST_F(BitmapTextTest, RightAndCentreAlignmentMeasureTheLine) {
    auto font = BitmapText::Terminus(16, false);
    TextLook look = Look(PixelFormat::Y8);
    look.UseHalo = false;
    const struct {
        int align, x, y, left, top;
    } table[] = {{7, 20, 5, 20, 5},  {9, 20, 5, 20 - 15, 5}, {8, 20, 5, 20 - 8, 5},
                 {1, 20, 20, 20, 5}, {5, 20, 13, 12, 5},     {4, 20, 13, 20, 5},
                 {0, 20, 13, 20, 5}};
    for (const auto& row : table) {
        look.Align = row.align;
        NewFrame f = Frame(PixelFormat::Y8, 60, 40);
        font->DrawLine(*f, row.x, row.y, "\u2588\u2588", look);
        // The block pair is 16x16: its top left pixel is lit and the ones before it are not.
        EXPECT_EQ(At(*f, 0, row.top, row.left), 210) << "align " << row.align;
        EXPECT_EQ(At(*f, 0, row.top, row.left - 1), 100) << "align " << row.align;
        EXPECT_EQ(At(*f, 0, row.top - 1, row.left), 100) << "align " << row.align;
        EXPECT_EQ(At(*f, 0, row.top + 15, row.left + 15), 210) << "align " << row.align;
    }
}

TEST_F(BitmapTextTest, CharactersTheFontLacksShowOneMissingGlyphEach) {
    auto font = BitmapText::Terminus(16, false);
    EXPECT_TRUE(font->HasGlyph(U'A'));
    EXPECT_TRUE(font->HasGlyph(U'\u00FC'));
    EXPECT_FALSE(font->HasGlyph(U'\u2603'));
    const TextLook look = Look(PixelFormat::RGB32);
    auto draw = [&](const std::string& text) {
        NewFrame f = Frame(PixelFormat::RGB32, 60, 20);
        font->DrawLine(*f, 2, 1, text, look);
        return f;
    };
    NewFrame snowman = draw("a\u2603b");
    NewFrame emoji = draw("a\U0001F600b");
    NewFrame blank = draw("a b");
    std::string where;
    EXPECT_TRUE(SamePixels(*snowman, 0, 0, *emoji, 60, 20, &where)) << where;
    EXPECT_FALSE(SamePixels(*snowman, 0, 0, *blank, 60, 20, &where));
    // Bytes that start no UTF-8 sequence, and a sequence cut short at the end, show one
    // missing glyph per byte and read nothing beyond the text.
    EXPECT_EQ(font->TextWidth("\xFF"), 8);
    EXPECT_EQ(font->TextWidth("a\xE2\x98"), 3 * 8);
    EXPECT_EQ(font->TextWidth("\xC3\xBC"), 8);
    NewFrame broken = draw("a\xFF"
                           "b");
    EXPECT_TRUE(SamePixels(*snowman, 0, 0, *broken, 60, 20, &where)) << where;
}

TEST_F(BitmapTextTest, AMissingFontFileIsAnErrorNamingTheFileAndThePackage) {
    const std::string missing = std::string(TOVALIS_TEST_TMP) + "/no-such-dir/terminus-normal.otb";
    try {
        BitmapText::Load(missing, 16);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(missing));
        EXPECT_THAT(e.what(), HasSubstr("fonts-terminus-otb"));
    }
    EXPECT_THAT(
        [] {
            try {
                BitmapText::Load(BitmapText::TerminusPath(false), 17);
            } catch (const FileError& e) {
                return std::string(e.what());
            }
            return std::string();
        }(),
        HasSubstr("has no bitmap strike 17 pixels high"));
}

} // namespace
} // namespace tov::test
