// A real decoded source (FFmpeg's testsrc2 pictures, 320x240, FFV1 in AVI) through the
// colour conversions and the display, fingerprinted plane by plane against AviSynth+ 3.7.5
// with FFMS2's plug-in (FFVideoSource) on the same file. Flat or synthetic frames hide
// rounding differences that the edges, gradients and text of a real picture show.
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tov::test {
namespace {

// A chain of functions, each applied to the result of the one before, starting from the decoded
// YV12 source, together with the hash of each plane of frame 37 of the result.
struct DecodedCase {
    std::vector<std::string> chain; // functions applied in turn to the decoded source
    // One hash per plane, in plane order: three for YV12 and YV24, one for packed YUY2, RGB and
    // Y8, so the count also checks the format.
    std::vector<std::uint64_t> planes;
};

// Fixture that writes its test clips into dir on first use and opens scripts over them. A file
// already there is taken as it is, so changing the painted pictures or the clip settings here
// needs the old files deleted.
class DecodedSource : public EngineFixture {
protected:
    // `ffmpeg -f lavfi -i testsrc2=size=320x240:rate=25 -frames 50 -c:v ffv1 testsrc2.avi`;
    // with a colour space or range, the same pictures in Matroska, which carries those marks
    // (`-colorspace bt709 -color_range pc`, for example).
    std::string TestSrc2(AVColorSpace space = AVCOL_SPC_UNSPECIFIED,
                         AVColorRange range = AVCOL_RANGE_UNSPECIFIED) {
        // The marks decide the container. With none, the clip is the AVI file; with a colour space
        // or range, it is a Matroska file whose name holds both enum values. Each pair of marks
        // therefore has its own file, and the unmarked clip is never overwritten.
        const bool tagged = space != AVCOL_SPC_UNSPECIFIED || range != AVCOL_RANGE_UNSPECIFIED;
        std::string path = tagged ? dir / ("testsrc2-" + std::to_string(static_cast<int>(space)) +
                                           "-" + std::to_string(static_cast<int>(range)) + ".mkv")
                                  : dir / "testsrc2.avi";
        // Checked per path, so each variant is written once and reused by every later case that
        // asks for it.
        if (!std::filesystem::exists(path)) {
            TestClip c;
            c.path = path;
            c.codec = "ffv1";
            c.width = 320;
            c.height = 240;
            c.frames = 50;
            // Both helpers paint from the same filter description at the same size and frame
            // count. The tests rely on this when they compare a marked or sited clip's hashes with
            // the unmarked clip's.
            c.paint = FilterPainter("testsrc2=size=320x240:rate=25");
            c.colorSpace = space;
            c.colorRange = range;
            WriteTestClip(c);
        }
        return path;
    }

    // The same pictures in Matroska with the chroma siting the stream declares.
    std::string SitedSrc2(AVChromaLocation location) {
        // Keyed by the siting enum's value alone; colour space and range are not set here.
        std::string path =
            dir / ("testsrc2-site-" + std::to_string(static_cast<int>(location)) + ".mkv");
        if (!std::filesystem::exists(path)) {
            TestClip c;
            c.path = path;
            c.codec = "ffv1";
            c.width = 320;
            c.height = 240;
            c.frames = 50;
            c.paint = FilterPainter("testsrc2=size=320x240:rate=25");
            c.chromaLocation = location;
            WriteTestClip(c);
        }
        return path;
    }

    // The source through the functions of `chain` in turn, opened.
    OpenResult OpenChain(const std::string& source, const std::vector<std::string>& chain) {
        // The source line comes first, then one line per function. The chain {"ConvertToRGB32",
        // "Invert"} adds v2 = ConvertToRGB32( v1) and v3 = Invert( v2), and v3 is served; an empty
        // chain serves v1 as decoded.
        std::string lines = "v1 = AVISource( \"" + source + "\", True)";
        for (std::size_t i = 0; i < chain.size(); ++i) {
            lines += "\r\nv" + std::to_string(i + 2) + " = " + chain[i] + "( v" +
                     std::to_string(i + 1) + ")";
        }
        // The lines reach Open as a single string joined with CRLF, and the served variable is v
        // followed by the chain size plus one.
        return Open("decoded.avs", {lines}, "v" + std::to_string(chain.size() + 1));
    }

    // Label for failure messages, for example "source ConvertToY8 ConvertToRGB32".
    static std::string Name(const std::vector<std::string>& chain) {
        std::string name = "source";
        for (const std::string& f : chain) {
            name += " " + f;
        }
        return name;
    }
};

class DecodedSourceTest : public DecodedSource, public testing::WithParamInterface<DecodedCase> {};

// Takes the PlaneHash of each plane in turn, so the vector's length equals the frame's PlaneCount
// and a change of format shows as a length mismatch.
std::vector<std::uint64_t> Hashes(const FrameImage& f) {
    std::vector<std::uint64_t> h;
    for (int p = 0; p < f.PlaneCount; ++p) {
        h.push_back(PlaneHash(f, p));
    }
    return h;
}

// Each case opens its own chain over the unmarked source and compares every plane of frame 37, one
// of the fifty frames written.
TEST_P(DecodedSourceTest, FrameMatchesAviSynth) {
    const DecodedCase& c = GetParam();
    OpenResult r = OpenChain(TestSrc2(), c.chain);
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    // NativeFrame keeps the result's own format, so YUY2 and RGB hashes are taken over their
    // packed samples, not over a display conversion.
    EXPECT_EQ(Hashes(r.Reader->NativeFrame(37)), c.planes) << Name(c.chain);
}

// What the preview shows of a YUV clip is what AviSynth+'s ConvertToRGB32 gives of it.
TEST_F(DecodedSource, DisplayIsAviSynthsConvertToRgb32) {
    struct Shown {
        std::vector<std::string> chain; // empty for the source as decoded (YV12)
        std::uint64_t rgb32;
    };
    // The first and third rows expect the hash of the table's ConvertToRGB32 row below, so YV12
    // and YV24 are shown alike. The two greyscale-from-RGB rows expect the hash that the table
    // gives for RGB32, then Y8, then RGB32.
    for (const Shown& c :
         {Shown{{}, 0x9cff372fabc04300ull}, Shown{{"ConvertToYUY2"}, 0xd86fbb05b8626060ull},
          Shown{{"ConvertToYV24"}, 0x9cff372fabc04300ull},
          Shown{{"ConvertToY8"}, 0xd26cdf660cba8103ull},
          // Greyscale made from RGB is full range and marked so: shown with its levels as
          // they are.
          Shown{{"ConvertToRGB32", "ConvertToY8"}, 0x470111ddb881c178ull},
          Shown{{"ConvertToRGB24", "ConvertToY8", "ConvertToYV12"}, 0x470111ddb881c178ull}}) {
        OpenResult r = OpenChain(TestSrc2(), c.chain);
        ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        // Frame gives what the preview shows, asserted here to be RGB32 for every chain;
        // NativeFrame would keep the clip's own format.
        FrameImage shown = r.Reader->Frame(37);
        ASSERT_EQ(shown.Format, PixelFormat::RGB32);
        EXPECT_EQ(PlaneHash(shown, 0), c.rgb32) << Name(c.chain);
    }
}

// Equal hashes mark equal results. RGB24 taken back to RGB32 matches the direct RGB32, and YV12
// through YV24 keeps the luma hash. After ConvertToY8, the U and V planes of YV12 or YV24 hash
// alike. ConvertToY8 from any YUV format keeps the source's luma hash, while ConvertToY8 from RGB
// gives the RGB luma hash.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodedSourceTest,
    testing::Values(
        DecodedCase{{}, {0x64598f351cba523aull, 0x38384c9e5d7d49e1ull, 0x412831e3a939c8c7ull}},
        DecodedCase{{"ConvertToRGB32"}, {0x9cff372fabc04300ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToRGB24"}, {0x0effba78362cbfcaull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToYUY2"}, {0xcd776925f4ba01a6ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToYV12"},
                    {0x9c992b9b201e77aeull, 0xc8e0c5f9bf1b65d0ull, 0x3a5fde5c08c11329ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToYV24"},
                    {0x9c992b9b201e77aeull, 0x904a51fa03f18c3full, 0x9c5a13a3beb711eaull}},
        // RGB to greyscale is full-range luma (and marked full range, so that it goes back to
        // RGB without expansion).
        DecodedCase{{"ConvertToRGB32", "ConvertToY8"}, {0x7446451ba9c79ea8ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToRGB32"}, {0x470111ddb881c178ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToRGB24"}, {0x06914a2936b80f76ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToYUY2"}, {0x2a29b3b8949fec7eull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToYUY2", "ConvertToRGB32"},
                    {0x470111ddb881c178ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToYV12"},
                    {0x7446451ba9c79ea8ull, 0x0c91294045238783ull, 0x0c91294045238783ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToYV24", "ConvertToRGB24"},
                    {0x06914a2936b80f76ull}},
        DecodedCase{{"ConvertToRGB32", "ConvertToY8", "ConvertToRGB32", "ConvertToY8"},
                    {0x7446451ba9c79ea8ull}},
        DecodedCase{{"ConvertToRGB24", "ConvertToY8"}, {0x7446451ba9c79ea8ull}},
        DecodedCase{{"Invert"},
                    {0x7c61f3a9eadcfe0aull, 0xdf2e0f3b3600a111ull, 0xe6b2e065907a195bull}},
        DecodedCase{{"ConvertToRGB32", "Invert"}, {0xfbb63bc3bb81aee0ull}},
        DecodedCase{{"ConvertToYUY2", "Invert"}, {0x264091b66d6f5b94ull}},
        // RGB greyscale is that luma written back into R, G and B.
        DecodedCase{{"ConvertToRGB32", "Greyscale"}, {0x470111ddb881c178ull}},
        DecodedCase{{"ConvertToRGB24", "Greyscale"}, {0x06914a2936b80f76ull}},
        DecodedCase{{"ConvertToRGB24"}, {0x0effba78362cbfcaull}},
        DecodedCase{{"ConvertToRGB24", "ConvertToRGB32"}, {0x9cff372fabc04300ull}},
        DecodedCase{{"ConvertToRGB24", "ConvertToYUY2"}, {0xcd776925f4ba01a6ull}},
        DecodedCase{{"ConvertToRGB24", "ConvertToYV12"},
                    {0x9c992b9b201e77aeull, 0xc8e0c5f9bf1b65d0ull, 0x3a5fde5c08c11329ull}},
        DecodedCase{{"ConvertToRGB24", "ConvertToYV24"},
                    {0x9c992b9b201e77aeull, 0x904a51fa03f18c3full, 0x9c5a13a3beb711eaull}},
        DecodedCase{{"ConvertToYUY2"}, {0x438f8b94f6847b18ull}},
        DecodedCase{{"ConvertToYUY2", "ConvertToRGB32"}, {0xd86fbb05b8626060ull}},
        DecodedCase{{"ConvertToYUY2", "ConvertToRGB24"}, {0x5bd172c487f3f54cull}},
        DecodedCase{{"ConvertToYUY2", "ConvertToYV12"},
                    {0x64598f351cba523aull, 0x383dd1e2a0e99c19ull, 0xc10dac85c41ed427ull}},
        DecodedCase{{"ConvertToYUY2", "ConvertToYV24"},
                    {0x64598f351cba523aull, 0x22e4bcd3ea6fffc9ull, 0xa3267f5d6de41cdfull}},
        DecodedCase{{"ConvertToYUY2", "ConvertToY8"}, {0x64598f351cba523aull}},
        DecodedCase{{"ConvertToYV12", "ConvertToRGB32"}, {0x9cff372fabc04300ull}},
        DecodedCase{{"ConvertToYV12", "ConvertToRGB24"}, {0x0effba78362cbfcaull}},
        DecodedCase{{"ConvertToYV12", "ConvertToYUY2"}, {0x438f8b94f6847b18ull}},
        DecodedCase{{"ConvertToYV12", "ConvertToYV24"},
                    {0x64598f351cba523aull, 0xa375d8b720ec6bc0ull, 0x46380bd11c435e68ull}},
        DecodedCase{{"ConvertToYV12", "ConvertToY8"}, {0x64598f351cba523aull}},
        DecodedCase{{"ConvertToYV24"},
                    {0x64598f351cba523aull, 0xa375d8b720ec6bc0ull, 0x46380bd11c435e68ull}},
        DecodedCase{{"ConvertToYV24", "ConvertToRGB32"}, {0x9cff372fabc04300ull}},
        DecodedCase{{"ConvertToYV24", "ConvertToRGB24"}, {0x0effba78362cbfcaull}},
        DecodedCase{{"ConvertToYV24", "ConvertToYUY2"}, {0xa482265c630aef54ull}},
        DecodedCase{{"ConvertToYV24", "ConvertToYV12"},
                    {0x64598f351cba523aull, 0x7168d29a2ded2b3cull, 0x4a2245be4e85817eull}},
        DecodedCase{{"ConvertToYV24", "ConvertToY8"}, {0x64598f351cba523aull}},
        DecodedCase{{"ConvertToY8"}, {0x64598f351cba523aull}},
        DecodedCase{{"ConvertToY8", "ConvertToRGB32"}, {0xd26cdf660cba8103ull}},
        DecodedCase{{"ConvertToY8", "ConvertToRGB24"}, {0x8e973ab8262b2d5bull}},
        DecodedCase{{"ConvertToY8", "ConvertToYUY2"}, {0x046e008f24a467baull}},
        DecodedCase{{"ConvertToY8", "ConvertToYV12"},
                    {0x64598f351cba523aull, 0x0c91294045238783ull, 0x0c91294045238783ull}},
        DecodedCase{{"ConvertToY8", "ConvertToYV24"},
                    {0x64598f351cba523aull, 0x39ff0a16d1d71383ull, 0x39ff0a16d1d71383ull}}));

// Thresholds as large as a script can write: every neighbour counts, and the sums that
// compare them wrap as AviSynth+'s unsigned ones do instead of overflowing.
TEST_F(DecodedSource, SpatialSoftenTakesTheLargestThresholds) {
    // Radius 1, with both thresholds at the largest int, over the YUY2 picture. YUY2 is one packed
    // plane, so plane 0 holds the whole result.
    OpenResult r = Open("soft.avs",
                        {"v1 = AVISource( \"" + TestSrc2() + "\", True)", "v2 = ConvertToYUY2( v1)",
                         "v3 = SpatialSoften( v2, 1, 2147483647, 2147483647)"},
                        "v3");
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    EXPECT_EQ(PlaneHash(r.Reader->NativeFrame(37), 0), 0xf75e6ec7a7110a35ull);
}

// The same pictures with the chroma siting the stream declares: the conversions take it as
// their input placement and the resizers place chroma by it, as AviSynth+ 3.7.5 does with
// FFMS2's _ChromaLocation.
TEST_F(DecodedSource, StreamChromaSitingIsFollowed) {
    struct Sited {
        AVChromaLocation location;
        std::string chain;
        std::vector<std::uint64_t> planes;
    };
    // Each chain is appended to "v1.", so an entry may carry its own arguments. A plain
    // ConvertToYV12 on centre-sited chroma gives the chroma hashes of ChromaCase's ConvertToYV12
    // with ChromaInPlacement center and ChromaOutPlacement mpeg2. The interlaced centre-to-centre
    // case gives the unmarked source's own chroma hashes.
    const Sited cases[] = {
        {AVCHROMA_LOC_CENTER, "ConvertToRGB32", {0xd6c79c12dcd44230ull}},
        {AVCHROMA_LOC_TOPLEFT, "ConvertToRGB32", {0xa45676dc28276502ull}},
        {AVCHROMA_LOC_TOPLEFT,
         "ConvertToYUY2( chromaresample=\"bicubic\")",
         {0xa6cdd98d61596c55ull}},
        // A plain ConvertToYV12 moves centred chroma to the left; the same placement both
        // sides leaves the clip as it is, and the direct YUY2 arithmetic does not look.
        {AVCHROMA_LOC_CENTER,
         "ConvertToYV12()",
         {0x64598f351cba523aull, 0xaa56d9f1734db11cull, 0x73987a26de363c96ull}},
        {AVCHROMA_LOC_CENTER,
         "ConvertToYV12( interlaced=true, ChromaOutPlacement=\"center\")",
         {0x64598f351cba523aull, 0x38384c9e5d7d49e1ull, 0x412831e3a939c8c7ull}},
        {AVCHROMA_LOC_CENTER, "ConvertToYUY2()", {0x438f8b94f6847b18ull}},
        {AVCHROMA_LOC_CENTER,
         "BilinearResize( 200, 150)",
         {0x1ed01040c16be132ull, 0x7d1650ca56816285ull, 0x5452fdc7525af926ull}},
        {AVCHROMA_LOC_TOPLEFT,
         "BilinearResize( 200, 150)",
         {0x1ed01040c16be132ull, 0xdc67ea2ab1593cbfull, 0x8f6bf4753087ba4eull}},
    };
    // The display shows YUV as ConvertToRGB32 makes it, so from where the chroma sits.
    for (AVChromaLocation location : {AVCHROMA_LOC_CENTER, AVCHROMA_LOC_TOPLEFT}) {
        // With no chain, each sited source's preview must equal ConvertToRGB32 on it, which is the
        // hash of the first or second entry of cases.
        OpenResult r =
            Open("shown.avs", {"v1 = AVISource( \"" + SitedSrc2(location) + "\", True)"}, "v1");
        ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        EXPECT_EQ(PlaneHash(r.Reader->Frame(37), 0),
                  location == AVCHROMA_LOC_CENTER ? 0xd6c79c12dcd44230ull : 0xa45676dc28276502ull)
            << location;
    }
    for (const Sited& c : cases) {
        // Dot syntax applies the chain to v1 without rebuilding the call around it.
        const std::string call = "v2 = v1." + c.chain;
        OpenResult r = Open(
            "sited.avs", {"v1 = AVISource( \"" + SitedSrc2(c.location) + "\", True)", call}, "v2");
        ASSERT_EQ(r.Failure, OpenFailure::None) << call << ": " << r.Detail;
        // The siting enum prints as its integer value in the message.
        EXPECT_EQ(Hashes(r.Reader->NativeFrame(37)), c.planes) << c.location << " " << call;
    }
}

// The same pictures marked with a colour matrix and range: conversions to RGB follow the marks
// as AviSynth+ 3.7.5 follows FFMS2's _Matrix and _ColorRange; conversions from RGB do not.
struct TaggedCase {
    // The marks written into the Matroska source, the chain applied to it, and the expected plane
    // hashes of frame 37.
    AVColorSpace space;
    AVColorRange range;
    std::vector<std::string> chain;
    std::vector<std::uint64_t> planes;
};

class TaggedSourceTest : public DecodedSource, public testing::WithParamInterface<TaggedCase> {};

// With marks given, TestSrc2 writes or reuses the Matroska variant, which holds the same pictures
// as the unmarked AVI.
TEST_P(TaggedSourceTest, FrameMatchesAviSynth) {
    const TaggedCase& c = GetParam();
    OpenResult r = OpenChain(TestSrc2(c.space, c.range), c.chain);
    ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
    // On failure, the marks print as their integer enum values next to the chain's label.
    EXPECT_EQ(Hashes(r.Reader->NativeFrame(37)), c.planes)
        << "space " << c.space << " range " << c.range << " " << Name(c.chain);
}

// Short names: kTv is FFmpeg's MPEG (limited) range and kPc its JPEG (full) range. kNoSpace leaves
// the matrix unmarked, so only the range mark acts.
constexpr AVColorSpace kBt709 = AVCOL_SPC_BT709;
constexpr AVColorSpace kNoSpace = AVCOL_SPC_UNSPECIFIED;
constexpr AVColorRange kTv = AVCOL_RANGE_MPEG;
constexpr AVColorRange kPc = AVCOL_RANGE_JPEG;

// Read against the unmarked table: BT.709 limited with no chain keeps the source's hashes, so the
// marks change no decoded sample. BT.470BG to RGB32 gives the unmarked ConvertToRGB32 hash. Y8 to
// RGB32 follows the range mark alone, since both full-range rows share one hash and BT.709 limited
// gives the unmarked one. The ColorYUV rows give the BT.709 limited hashes, although the source is
// marked full.
INSTANTIATE_TEST_SUITE_P(
    Table, TaggedSourceTest,
    testing::Values(
        TaggedCase{
            kBt709, kTv, {}, {0x64598f351cba523aull, 0x38384c9e5d7d49e1ull, 0x412831e3a939c8c7ull}},
        TaggedCase{kBt709, kTv, {"ConvertToRGB32"}, {0x5be026a0b2968d83ull}},
        TaggedCase{kBt709, kTv, {"ConvertToRGB24"}, {0x9a0b2bc96d043e8full}},
        TaggedCase{kBt709, kTv, {"ConvertToYUY2", "ConvertToRGB32"}, {0x9a1c2369806ef299ull}},
        TaggedCase{kBt709, kTv, {"ConvertToYUY2", "ConvertToRGB24"}, {0xd476d7f6c6e07f09ull}},
        TaggedCase{kBt709, kTv, {"ConvertToYV24", "ConvertToRGB32"}, {0x5be026a0b2968d83ull}},
        TaggedCase{kBt709, kTv, {"ConvertToY8", "ConvertToRGB32"}, {0xd26cdf660cba8103ull}},
        TaggedCase{kBt709,
                   kTv,
                   {"ConvertToRGB32", "ConvertToYV12"},
                   {0x9411d3d5545662eeull, 0xf281bc571a36a0ebull, 0xd1bb853a27f4b597ull}},
        TaggedCase{kBt709, kTv, {"ConvertToRGB32", "ConvertToY8"}, {0xd24742985a3e049bull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToRGB32"}, {0xd8eafa9ff7b41dbfull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToRGB24"}, {0x6b3d252564ce6fedull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToYUY2", "ConvertToRGB32"}, {0xbe0343cd6b07c7afull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToYUY2", "ConvertToRGB24"}, {0x6efb2632cbf7e6b9ull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToYV24", "ConvertToRGB32"}, {0xd8eafa9ff7b41dbfull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToY8", "ConvertToRGB32"}, {0x46d85d26b8c4daa4ull}},
        TaggedCase{kNoSpace,
                   kPc,
                   {"ConvertToRGB32", "ConvertToYV12"},
                   {0x367cf78115d93de0ull, 0x02378358626338efull, 0x649f6e22cdd55cddull}},
        TaggedCase{kNoSpace, kPc, {"ConvertToRGB32", "ConvertToY8"}, {0x7dd521f4a0c04a56ull}},
        TaggedCase{kBt709, kPc, {"ConvertToRGB32"}, {0x231efe012d7fb29cull}},
        TaggedCase{kBt709, kPc, {"ConvertToYUY2", "ConvertToRGB32"}, {0xa85a5f76d9d8e491ull}},
        TaggedCase{kBt709, kPc, {"ConvertToYUY2", "ConvertToRGB24"}, {0x52dfcf7fbc4e07b9ull}},
        TaggedCase{kBt709, kPc, {"ConvertToY8", "ConvertToRGB32"}, {0x46d85d26b8c4daa4ull}},
        TaggedCase{kBt709,
                   kPc,
                   {"ConvertToRGB32", "ConvertToYV12"},
                   {0x81545ae6dbcdc6c7ull, 0x6192c8c078a000ceull, 0xa3b73a5c9e588378ull}},
        // ColorYUV marks its result limited range, whatever its input says.
        TaggedCase{kBt709, kPc, {"ColorYUV", "ConvertToRGB32"}, {0x5be026a0b2968d83ull}},
        TaggedCase{
            kBt709, kPc, {"ConvertToYUY2", "ColorYUV", "ConvertToRGB32"}, {0x9a1c2369806ef299ull}},
        TaggedCase{
            kBt709, kPc, {"ConvertToY8", "ColorYUV", "ConvertToRGB32"}, {0xd26cdf660cba8103ull}},
        TaggedCase{AVCOL_SPC_BT2020_NCL, kTv, {"ConvertToRGB32"}, {0x9d5d9ee7afda1b36ull}},
        TaggedCase{AVCOL_SPC_BT2020_NCL,
                   kTv,
                   {"ConvertToYUY2", "ConvertToRGB32"},
                   {0x81346eac6dff0690ull}},
        TaggedCase{AVCOL_SPC_SMPTE240M, kTv, {"ConvertToRGB32"}, {0x4f35a25a211d2f2aull}},
        TaggedCase{AVCOL_SPC_FCC, kTv, {"ConvertToRGB32"}, {0xbb6627ce013b24f9ull}},
        TaggedCase{AVCOL_SPC_BT470BG, kTv, {"ConvertToRGB32"}, {0x9cff372fabc04300ull}}));

// The preview follows the marks the way ConvertToRGB32 does.
TEST_F(DecodedSource, DisplayFollowsTheSourcesMarks) {
    struct Shown {
        AVColorSpace space;
        AVColorRange range;
        std::vector<std::string> chain;
        std::uint64_t rgb32;
    };
    // Each expectation repeats the TaggedCase hash for ConvertToRGB32 on the same marks and chain,
    // so the preview and the explicit conversion must read the marks alike.
    for (const Shown& c : {Shown{kBt709, kTv, {}, 0x5be026a0b2968d83ull},
                           Shown{kBt709, kTv, {"ConvertToYUY2"}, 0x9a1c2369806ef299ull},
                           Shown{kNoSpace, kPc, {}, 0xd8eafa9ff7b41dbfull},
                           Shown{kBt709, kPc, {"ConvertToY8"}, 0x46d85d26b8c4daa4ull}}) {
        OpenResult r = OpenChain(TestSrc2(c.space, c.range), c.chain);
        ASSERT_EQ(r.Failure, OpenFailure::None) << r.Detail;
        EXPECT_EQ(PlaneHash(r.Reader->Frame(37), 0), c.rgb32)
            << "space " << c.space << " range " << c.range << " " << Name(c.chain);
    }
}

// A matrix without RGB weights (YCgCo) is refused by name, as AviSynth+ refuses it; the
// clip itself still opens and is shown.
TEST_F(DecodedSource, RefusesToConvertAMatrixWithoutWeights) {
    // A source marked YCgCo: opening it with no chain must succeed, while each explicit conversion
    // to RGB must fail.
    const std::string source = TestSrc2(AVCOL_SPC_YCGCO, kTv);
    OpenResult plain = OpenChain(source, {});
    ASSERT_EQ(plain.Failure, OpenFailure::None) << plain.Detail;
    // Frame converts for display, so showing must still work for a matrix that the explicit
    // conversions refuse.
    EXPECT_EQ(plain.Reader->Frame(37).Format, PixelFormat::RGB32);
    for (const char* f : {"ConvertToRGB32", "ConvertToRGB24"}) {
        // Both RGB formats are tried, straight from YV12 and after ConvertToYUY2, so both
        // conversion paths refuse.
        for (const std::vector<std::string>& chain :
             {std::vector<std::string>{f}, std::vector<std::string>{"ConvertToYUY2", f}}) {
            OpenResult r = OpenChain(source, chain);
            ASSERT_NE(r.Failure, OpenFailure::None) << Name(chain);
            // The detail must name the function that refused, as well as the matrix.
            EXPECT_NE(r.Detail.find(f), std::string::npos) << r.Detail;
            EXPECT_NE(r.Detail.find("matrix 8"), std::string::npos) << r.Detail;
        }
    }
}

// The conversions' matrix argument, in both directions and with the old and the new names:
// pictures and the marks left on the result as AviSynth+ 3.7.5 gives them. "PC." names keep
// the range the input has (so limited YUV gives studio-range RGB); "Rec" names are limited.
struct MatrixCase {
    // Script lines after the source line, each assigning the next v number; the last one is
    // served.
    std::vector<std::string> lines; // v2, v3, ... made from v1, the decoded source
    std::vector<std::uint64_t> planes;
    // Together with range, the marks the result must carry in its properties.
    ColourMatrix matrix;
    ColourRange range;
};

class MatrixArgumentTest : public DecodedSource, public testing::WithParamInterface<MatrixCase> {};

// The source line plus the case's lines, joined with CRLF into one string as in OpenChain. Two
// lines serve v3.
TEST_P(MatrixArgumentTest, FrameAndMarksMatchAviSynth) {
    const MatrixCase& c = GetParam();
    std::string lines = "v1 = AVISource( \"" + TestSrc2() + "\", True)";
    for (const std::string& line : c.lines) {
        lines += "\r\n" + line;
    }
    OpenResult r = Open("matrix.avs", {lines}, "v" + std::to_string(c.lines.size() + 1));
    // The last line holds the call under test, so it labels the messages.
    ASSERT_EQ(r.Failure, OpenFailure::None) << c.lines.back() << ": " << r.Detail;
    EXPECT_EQ(Hashes(r.Reader->NativeFrame(37)), c.planes) << c.lines.back();
    // The marks are checked as well as the planes, because a wrong mark can leave the samples
    // unchanged.
    EXPECT_EQ(r.Reader->Properties().Matrix, c.matrix) << c.lines.back();
    EXPECT_EQ(r.Reader->Properties().Range, c.range) << c.lines.back();
}

constexpr ColourMatrix kRgb = ColourMatrix::Rgb;
constexpr ColourRange kFull = ColourRange::Full;
constexpr ColourRange kLimited = ColourRange::Limited;
// The default RGB32 conversion of the source, used as the first step of the rows that convert RGB
// back to YUV.
const std::string kToRgb = "v2 = ConvertToRGB32( v1)";

// To RGB, "Rec601" matches the default ConvertToRGB32, "709:full" matches the BT.709 full-range
// marked source, and PC names mark the RGB limited. To YUV, the result carries the named matrix:
// "601" is marked Bt470bg, "PC.601" Smpte170m and "470m" Fcc. The ":f" and ":full" names mark full
// range, while "PC." and ":same" follow the RGB input's range.
INSTANTIATE_TEST_SUITE_P(
    Table, MatrixArgumentTest,
    testing::Values(
        MatrixCase{
            {"v2 = ConvertToRGB32( v1, matrix=\"Rec601\")"}, {0x9cff372fabc04300ull}, kRgb, kFull},
        MatrixCase{{"v2 = ConvertToRGB32( v1, matrix=\"PC.601\")"},
                   {0x4c39453b41ff7cd4ull},
                   kRgb,
                   kLimited},
        MatrixCase{{"v2 = ConvertToRGB32( v1, \"rec709\")"}, {0x5be026a0b2968d83ull}, kRgb, kFull},
        MatrixCase{{"v2 = ConvertToRGB24( v1, matrix=\"PC.709\")"},
                   {0x7b465c931b88ad57ull},
                   kRgb,
                   kLimited},
        MatrixCase{
            {"v2 = ConvertToRGB32( v1, matrix=\"REC2020\")"}, {0x9d5d9ee7afda1b36ull}, kRgb, kFull},
        MatrixCase{{"v2 = ConvertToRGB32( v1, matrix=\"PC.2020\")"},
                   {0xad4f35a76b0ad032ull},
                   kRgb,
                   kLimited},
        MatrixCase{{"v2 = ConvertToRGB32( v1, matrix=\"709:full\")"},
                   {0x231efe012d7fb29cull},
                   kRgb,
                   kFull},
        MatrixCase{{"v2 = ConvertToYUY2( v1)", "v3 = ConvertToRGB32( v2, matrix=\"Rec709\")"},
                   {0x9a1c2369806ef299ull},
                   kRgb,
                   kFull},
        MatrixCase{{"v2 = ConvertToYUY2( v1)", "v3 = ConvertToRGB24( v2, matrix=\"PC.2020\")"},
                   {0xbf0975a31dc086cfull},
                   kRgb,
                   kLimited},
        MatrixCase{{"v2 = ConvertToY8( v1)", "v3 = ConvertToRGB32( v2, matrix=\"PC.709\")"},
                   {0x46d85d26b8c4daa4ull},
                   kRgb,
                   kLimited},
        MatrixCase{{"v2 = ConvertToYV24( v1)", "v3 = ConvertToRGB32( v2, matrix=\"Rec2020\")"},
                   {0x9d5d9ee7afda1b36ull},
                   kRgb,
                   kFull},
        MatrixCase{{kToRgb, "v3 = ConvertToYV12( v2, matrix=\"Rec709\")"},
                   {0x8ee7c9d0a1e4c942ull, 0x1b07373081ad0e96ull, 0x2ff79919baa99427ull},
                   ColourMatrix::Bt709,
                   kLimited},
        MatrixCase{{kToRgb, "v3 = ConvertToYV12( v2, matrix=\"PC.2020\")"},
                   {0xb9eb976bdb5e7e5aull, 0x2216b3578b31e72full, 0x86cd0b015d07f581ull},
                   ColourMatrix::Bt2020Ncl,
                   kFull},
        MatrixCase{{kToRgb, "v3 = ConvertToYV12( v2, matrix=\"601\")"},
                   {0x9c992b9b201e77aeull, 0xc8e0c5f9bf1b65d0ull, 0x3a5fde5c08c11329ull},
                   ColourMatrix::Bt470bg,
                   kLimited},
        MatrixCase{{kToRgb, "v3 = ConvertToYV12( v2, matrix=\"709:same\")"},
                   {0x7c5744baed9bdc6full, 0xf84df5f47863fbacull, 0x4c8426bf322cd629ull},
                   ColourMatrix::Bt709,
                   kFull},
        MatrixCase{{kToRgb, "v3 = ConvertToYV24( v2, matrix=\"PC.601\")"},
                   {0x7446451ba9c79ea8ull, 0xc1c24cf47475df58ull, 0x3fd2fece82e4cb28ull},
                   ColourMatrix::Smpte170m,
                   kFull},
        MatrixCase{{kToRgb, "v3 = ConvertToYV24( v2, matrix=\"2020:f\")"},
                   {0xb9eb976bdb5e7e5aull, 0xb50bab02f639e046ull, 0x93ee17d76520b484ull},
                   ColourMatrix::Bt2020Ncl,
                   kFull},
        MatrixCase{{kToRgb, "v3 = ConvertToYV24( v2, matrix=\"470m\")"},
                   {0xd26751b5e4c3989eull, 0xf340846e34284f19ull, 0x1156f83e161501d3ull},
                   ColourMatrix::Fcc,
                   kLimited},
        MatrixCase{{kToRgb, "v3 = ConvertToYUY2( v2, matrix=\"Rec2020\")"},
                   {0x16c3c23bba007472ull},
                   ColourMatrix::Bt2020Ncl,
                   kLimited},
        MatrixCase{{kToRgb, "v3 = ConvertToYUY2( v2, false, \"rec709\")"},
                   {0x00ce73e34ac21690ull},
                   ColourMatrix::Bt709,
                   kLimited},
        MatrixCase{{kToRgb, "v3 = ConvertToY8( v2, matrix=\"Rec709\")"},
                   {0x8ee7c9d0a1e4c942ull},
                   ColourMatrix::Bt709,
                   kLimited},
        MatrixCase{{kToRgb, "v3 = ConvertToY8( v2, matrix=\"PC.709\")"},
                   {0x7c5744baed9bdc6full},
                   ColourMatrix::Bt709,
                   kFull},
        // Studio-range RGB made with PC.601 and taken back.
        MatrixCase{{"v2 = ConvertToRGB32( v1, matrix=\"PC.601\")",
                    "v3 = ConvertToYV12( v2, matrix=\"PC.601\")"},
                   {0xd41a885e857c7f4full, 0xa71b80639c14084bull, 0xabcccc1094da34baull},
                   ColourMatrix::Smpte170m,
                   kLimited},
        MatrixCase{{"v2 = ConvertToRGB32( v1, matrix=\"PC.601\")",
                    "v3 = ConvertToYV24( v2, matrix=\"Rec709\")"},
                   {0xce0a5e73c6cdf419ull, 0xb5a4c41237bb20abull, 0xc84316af12d49cbaull},
                   ColourMatrix::Bt709,
                   kLimited},
        // Full-range YUY2 straight from RGB: full RGB by AviSynth+'s SIMD arithmetic, studio
        // RGB by its C arithmetic; widths of 318 leave a pair past the last group of four.
        MatrixCase{{kToRgb, "v3 = ConvertToYUY2( v2, matrix=\"PC.601\")"},
                   {0x4511157e5ffd3cbfull},
                   ColourMatrix::Smpte170m,
                   kFull},
        MatrixCase{
            {kToRgb, "v3 = ConvertToRGB24( v2)", "v4 = ConvertToYUY2( v3, matrix=\"709:full\")"},
            {0x0fca80fb971fc203ull},
            ColourMatrix::Bt709,
            kFull},
        MatrixCase{{"v2 = ConvertToRGB32( v1, matrix=\"PC.601\")",
                    "v3 = ConvertToYUY2( v2, matrix=\"709:full\")"},
                   {0xcad53c0941193f95ull},
                   ColourMatrix::Bt709,
                   kFull},
        MatrixCase{{"v2 = ConvertToRGB24( v1, matrix=\"PC.709\")", "v3 = Crop( v2, 0, 0, -2, 0)",
                    "v4 = ConvertToYUY2( v3, matrix=\"PC.709\")"},
                   {0x2902b4bc5121445aull},
                   ColourMatrix::Bt709,
                   kLimited},
        MatrixCase{
            {kToRgb, "v3 = Crop( v2, 0, 0, -2, 0)", "v4 = ConvertToYUY2( v3, matrix=\"2020:f\")"},
            {0x2bd08a8f7a96f665ull},
            ColourMatrix::Bt2020Ncl,
            kFull},
        // The defaults of the arguments the engine does not serve otherwise, given explicitly.
        MatrixCase{{kToRgb, "v3 = ConvertToYV12( v2, false, \"Rec709\", \"left\", \"Bicubic\", "
                            "\"mpeg2\")"},
                   {0x8ee7c9d0a1e4c942ull, 0x1b07373081ad0e96ull, 0x2ff79919baa99427ull},
                   ColourMatrix::Bt709,
                   kLimited},
        MatrixCase{{"v2 = ConvertToRGB32( v1, \"PC.601\", false, \"auto\", \"bicubic\")"},
                   {0x4c39453b41ff7cd4ull},
                   kRgb,
                   kLimited}));

// The conversions' chroma options against AviSynth+ 3.7.5: the resampler and its parameters,
// where chroma sits on either side (U and V apart for DV), interlaced 4:2:0 taken per field,
// and which way AviSynth+ goes (its direct YV12 <-> YUY2 arithmetic without options, its
// general resampling with them). v1 is the decoded YV12 source, v2 it as RGB32; odd sizes
// come from the crops (chroma of 159x119).
struct ChromaCase {
    std::string call;
    std::vector<std::uint64_t> planes;
};

class ChromaOptionTest : public DecodedSource, public testing::WithParamInterface<ChromaCase> {};

// v1 is the decoded YV12 source and v2 is it as RGB32. The call, written with dot syntax, starts
// from either one and is served as v3.
TEST_P(ChromaOptionTest, FrameMatchesAviSynth) {
    const ChromaCase& c = GetParam();
    OpenResult r = Open("chroma.avs",
                        {"v1 = AVISource( \"" + TestSrc2() + "\", True)",
                         "v2 = ConvertToRGB32( v1)", "v3 = " + c.call},
                        "v3");
    ASSERT_EQ(r.Failure, OpenFailure::None) << c.call << ": " << r.Detail;
    EXPECT_EQ(Hashes(r.Reader->NativeFrame(37)), c.planes) << c.call;
}

// Cross-checks within the table: ConvertToRGB32 with ChromaInPlacement center gives the
// centre-sited stream's display hash. The dv and bottom_left inputs give the same U hash but
// different V hashes. Crops of two, four or six make odd chroma sizes, and interlaced=true rows
// take the 4:2:0 chroma per field.
INSTANTIATE_TEST_SUITE_P(
    Table, ChromaOptionTest,
    testing::Values(
        ChromaCase{"v1.ConvertToRGB32(chromaresample=\"bilinear\")", {0x538a7c773e008cffull}},
        ChromaCase{"v1.ConvertToRGB24(chromaresample=\"lanczos\", param1=4.7)",
                   {0xa990e5b6146d0227ull}},
        ChromaCase{"v1.ConvertToYV24(chromaresample=\"spline36\")",
                   {0x64598f351cba523aull, 0x4ef2301f050f8a6cull, 0x1b3b021a6bd99b20ull}},
        ChromaCase{"v1.ConvertToYV24(chromaresample=\"lanczos4\")",
                   {0x64598f351cba523aull, 0x179ff07c67aeade4ull, 0xf7f1f525e3f8af8full}},
        ChromaCase{"v1.Crop(0,0,-2,-2).ConvertToYV24(chromaresample=\"spline16\")",
                   {0x3876108e81b6ee2aull, 0xfb59342726ce70dfull, 0xaa30ba55bb7c05a3ull}},
        ChromaCase{"v2.ConvertToYV12(chromaresample=\"spline16\")",
                   {0x9c992b9b201e77aeull, 0xb0d1ebbdf986ff7cull, 0x8cf535ec29f9d13dull}},
        ChromaCase{"v2.ConvertToYV12(chromaresample=\"bicubic\", param1=0, param2=0.75)",
                   {0x9c992b9b201e77aeull, 0x39baf82f3f2bfd97ull, 0xad9707b778fd47e8ull}},
        ChromaCase{"v2.Crop(0,0,-2,-2).ConvertToYV12(chromaresample=\"lanczos\", param1=2)",
                   {0x0012f60f2b522ce4ull, 0x3e26e0a20821d2cfull, 0xb3ae3e65b3346590ull}},
        ChromaCase{"v1.ConvertToYUY2(chromaresample=\"gauss\", param1=50)",
                   {0xb8318cbad93974b6ull}},
        ChromaCase{"v1.ConvertToYUY2(chromaresample=\"gauss\", param1=20, param2=3, param3=0)",
                   {0xfdd8a35b20a47f35ull}},
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV12(chromaresample=\"bilinear\")",
                   {0x64598f351cba523aull, 0xaf9812309a5d8bcfull, 0xbcc4aceaf28e6be3ull}},
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV24(chromaresample=\"spline36\")",
                   {0x64598f351cba523aull, 0x81fb9774c7056ccdull, 0x75d89e2f3e0d28e8ull}},
        ChromaCase{"v1.ConvertToYV24().ConvertToYUY2(chromaresample=\"lanczos\")",
                   {0x85740d39aa8bd688ull}},
        ChromaCase{"v1.ConvertToRGB32(ChromaInPlacement=\"center\")", {0xd6c79c12dcd44230ull}},
        ChromaCase{"v1.ConvertToYV24(ChromaInPlacement=\"top_left\", chromaresample=\"bilinear\")",
                   {0x64598f351cba523aull, 0x2803304e7b55253cull, 0x6c7118fd397e3060ull}},
        ChromaCase{"v1.ConvertToYV24(ChromaInPlacement=\"dv\")",
                   {0x64598f351cba523aull, 0x6f1fe8af98d5779full, 0xbf3f13ff05ab1711ull}},
        ChromaCase{"v1.ConvertToYV24(ChromaInPlacement=\"bottom\")",
                   {0x64598f351cba523aull, 0xfd05924b353cd9c4ull, 0x45854fb80f049f8full}},
        ChromaCase{"v1.ConvertToYV24(ChromaInPlacement=\"top\")",
                   {0x64598f351cba523aull, 0x3c154c6472b4e23full, 0x6b1fd6713ce1b0eeull}},
        ChromaCase{"v1.ConvertToYV24(ChromaInPlacement=\"bottom_left\")",
                   {0x64598f351cba523aull, 0x6f1fe8af98d5779full, 0x8da3a312d2174913ull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"dv\")",
                   {0x9c992b9b201e77aeull, 0x27e1d09072998a6cull, 0x3f1df3ba6b8c78edull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"jpeg\")",
                   {0x9c992b9b201e77aeull, 0x5d14060b79bc95ddull, 0xe8768c56c6887641ull}},
        ChromaCase{"v1.ConvertToYV12(ChromaOutPlacement=\"top_left\")",
                   {0x64598f351cba523aull, 0x427f7d8cbf18d7faull, 0x2bec8baebb2f916cull}},
        ChromaCase{"v1.ConvertToYV12(ChromaInPlacement=\"center\", ChromaOutPlacement=\"mpeg2\")",
                   {0x64598f351cba523aull, 0xaa56d9f1734db11cull, 0x73987a26de363c96ull}},
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV12(ChromaInPlacement=\"center\")",
                   {0x64598f351cba523aull, 0xb6c4f9d04208fd7dull, 0xfde0589298fc7e0full}},
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV12(ChromaOutPlacement=\"center\", "
                   "chromaresample=\"spline36\")",
                   {0x64598f351cba523aull, 0x7cee33ec255b7d5bull, 0x6342d8e62614e299ull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"mpeg1\").ConvertToRGB32()",
                   {0x358427f7caedeb7eull}},
        ChromaCase{"v1.ConvertToYUY2(ChromaInPlacement=\"center\")", {0x8bc2acd032c1cfc7ull}},
        // The marks each way leaves for what follows: the direct YUY2 to YV12 leaves the
        // chroma unmarked (the resizer then centres it), the general way marks its placement.
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV12().BicubicResize(200,150)",
                   {0x74f5382f4f5668f0ull, 0x6c2c11cb323ffb3full, 0xd321f0ac2a9c8c9full}},
        ChromaCase{"v2.ConvertToYV12().BicubicResize(200,150)",
                   {0xfc26881a14b4b4cbull, 0xf789002a84d5668cull, 0xcddf24096bc64c4full}},
        ChromaCase{"v1.ConvertToYV12(ChromaOutPlacement=\"center\").ConvertToRGB24(chromaresample="
                   "\"spline16\")",
                   {0xc40a7f643abd8f33ull}},
        // Odd sizes, out-of-range parameters (held as AviSynth+ holds them), and chains that
        // read the placement an earlier conversion marked.
        ChromaCase{"v1.Crop(0,0,-6,-4).ConvertToRGB24(interlaced=true, "
                   "ChromaInPlacement=\"top_left\", chromaresample=\"lanczos\", param1=0)",
                   {0xb2a3a34935c96eecull}},
        ChromaCase{"v2.ConvertToRGB24().Crop(0,0,-6,-4).ConvertToYV12(interlaced=true, "
                   "chromaresample=\"gauss\", param1=100, param2=1, param3=0)",
                   {0x2d331ff852e116f4ull, 0x4a66bed5d46078dfull, 0xce72a48ef98ae8beull}},
        ChromaCase{"v1.ConvertToYUY2().Crop(0,0,-6,-4).ConvertToYV12(interlaced=true, "
                   "ChromaInPlacement=\"center\", ChromaOutPlacement=\"bottom\")",
                   {0xd77237cc9b465b3aull, 0x6a06dd18d7d3d644ull, 0xc3b4c4115082a6dcull}},
        ChromaCase{"v1.Crop(0,0,-6,-4).ConvertToYUY2(interlaced=true)", {0x90b774a4c8335175ull}},
        ChromaCase{"v1.Crop(0,0,-6,-4).ConvertToYUY2().ConvertToYV12(interlaced=true)",
                   {0xd77237cc9b465b3aull, 0x148c7d599b1c829cull, 0xe411a9eeebe682b6ull}},
        ChromaCase{"v1.ConvertToYV12(ChromaOutPlacement=\"dv\", interlaced=true)",
                   {0x64598f351cba523aull, 0xd1d5420fe2f31643ull, 0x3e81a7e39ad09039ull}},
        ChromaCase{
            "v1.ConvertToYV12(ChromaOutPlacement=\"dv\").ConvertToYV24(ChromaInPlacement=\"top\")",
            {0x64598f351cba523aull, 0x44265bbac904d5fbull, 0x00d46a2c84253a42ull}},
        ChromaCase{"v1.ConvertToYV24(chromaresample=\"bicubic\", param1=-2, param2=3)",
                   {0x64598f351cba523aull, 0xab57a278b789d8c7ull, 0x5bcbe9d48b4593ceull}},
        ChromaCase{"v1.ConvertToYV24(chromaresample=\"gauss\", param3=0.05)",
                   {0x64598f351cba523aull, 0x51f8d632aa83423dull, 0x5480b6865ac3f727ull}},
        ChromaCase{"v1.Crop(2,2,-8,-2).ConvertToYV24(chromaresample=\"spline36\", "
                   "ChromaInPlacement=\"bottom_left\")",
                   {0x9d20e8d73aaec262ull, 0x9b6765f11517696bull, 0x4b41256b0eef7602ull}},
        ChromaCase{"v1.ConvertToYUY2().Crop(0,0,-2,-1).ConvertToYV24(ChromaInPlacement=\"center\", "
                   "chromaresample=\"bilinear\")",
                   {0x60b627737acb38b2ull, 0x0f31a3b7a2ac4faaull, 0x4cc5eb7caa7e7296ull}},
        ChromaCase{"v1.ConvertToYV24().Crop(0,0,-2,-2).ConvertToYUY2(chromaresample=\"spline16\")",
                   {0x12d3821250d5cd72ull}},
        ChromaCase{"v1.ConvertToYV12(ChromaInPlacement=\"dv\", ChromaOutPlacement=\"center\", "
                   "chromaresample=\"bilinear\")",
                   {0x64598f351cba523aull, 0xc84b6e168a2097d2ull, 0x3f270c710ee33192ull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"top_left\").ConvertToYUY2()",
                   {0x3c0f8e6f3bcfae1aull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"top_left\").ConvertToYUY2(chromaresample="
                   "\"bilinear\")",
                   {0x04133262f103fddcull}},
        ChromaCase{"v1.ConvertToYV12(ChromaOutPlacement=\"center\").ConvertToYV12("
                   "ChromaOutPlacement=\"center\")",
                   {0x64598f351cba523aull, 0xff1f8bd76065fc92ull, 0x6dc8d35a23455a1full}},
        // The resizers read the placement the conversion marked: across for the left-hand
        // ones, down for the top and bottom ones; YUY2's mark (left, from the general path)
        // they do not read.
        ChromaCase{"v1.ConvertToYV24().ConvertToYUY2().BilinearResize(200,150)",
                   {0xb906649b7b6c4791ull}},
        ChromaCase{"v1.ConvertToYUY2().BilinearResize(200,150)", {0xca54a3cb90a8092dull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"top_left\").BicubicResize(200,150)",
                   {0xfc26881a14b4b4cbull, 0xdac424108b522865ull, 0x38e86b30faa54220ull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"bottom\").BicubicResize(200,150)",
                   {0xfc26881a14b4b4cbull, 0x500d8bf35ad08f11ull, 0x22157dd8754820ddull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"dv\").Spline36Resize(200,150)",
                   {0x124b68f07943b579ull, 0x194f9c03f138ec9eull, 0x6131c501834d2c12ull}},
        ChromaCase{"v2.ConvertToYV12(ChromaOutPlacement=\"center\").BilinearResize(200,150)",
                   {0xc1a8135fe0da2a17ull, 0x7db77ddb6b6fcbd2ull, 0xbc80e51560132e6full}},
        ChromaCase{"v2.ConvertToYV12(interlaced=true)",
                   {0x9c992b9b201e77aeull, 0xccbb4cdf6ddd4e43ull, 0xf7d079518ace50bfull}},
        ChromaCase{"v1.ConvertToRGB32(interlaced=true)", {0xd4047fbb813ddfb6ull}},
        ChromaCase{"v1.ConvertToYUY2(interlaced=true)", {0x0098ddded5e57fd6ull}},
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV12(interlaced=true)",
                   {0x64598f351cba523aull, 0x1304845c2d0f3db5ull, 0xa2a75dc2ec217680ull}},
        ChromaCase{"v1.ConvertToYV24(interlaced=true, ChromaInPlacement=\"center\", "
                   "chromaresample=\"bilinear\")",
                   {0x64598f351cba523aull, 0x30c4616f4b2e5fb2ull, 0xf4beb0d9537e619dull}},
        ChromaCase{"v2.ConvertToYV12(interlaced=true, ChromaOutPlacement=\"dv\")",
                   {0x9c992b9b201e77aeull, 0x1896df06c02c6348ull, 0xddf97f52a50a1427ull}},
        ChromaCase{"v1.ConvertToYUY2().ConvertToYV12(interlaced=true, chromaresample=\"spline16\")",
                   {0x64598f351cba523aull, 0xe32b685f3d4189dbull, 0x3cad8532c04d1639ull}},
        ChromaCase{"v1.ConvertToYUY2(interlaced=true, chromaresample=\"bicubic\")",
                   {0xcae5726947b273e8ull}},
        ChromaCase{
            "v2.Crop(0,0,-2,-4).ConvertToYV12(interlaced=true, ChromaOutPlacement=\"top_left\")",
            {0x827bf4360510a282ull, 0x40845a750d34e024ull, 0xd6d2575f275b52dbull}}));

// Matrix names and ranges AviSynth+ refuses, and the arguments the engine has no arithmetic
// for, are refused naming the function and the argument; nothing is silently ignored.
TEST_F(DecodedSource, RefusesMatrixArgumentsItCannotServe) {
    struct Refused {
        std::string call; // on v1, the decoded source, and v2, it as RGB32
        std::string says;
    };
    // Each row gives a piece the detail must contain: the function and argument, or the reason.
    // The last two rows crop two rows so that 240 - 2 = 238 is no longer a multiple of 4, which
    // interlaced 4:2:0 chroma needs.
    const Refused cases[] = {
        {"ConvertToRGB32( v1, matrix=\"bogus\")", "ConvertToRGB32: argument 2 (matrix)"},
        {"ConvertToYV12( v2, matrix=\"709:x\")", "unknown colour range"},
        {"ConvertToRGB24( v1, matrix=\"Rec709:full\")", "old-style"},
        {"ConvertToY8( v2, matrix=\"709:full:x\")", "too many parts"},
        {"ConvertToRGB32( v1, matrix=\"ycgco\")", "matrix 8"},
        {"ConvertToYV24( v2, matrix=\"AVERAGE\")", "not served by the built-in engine"},
        // Chroma options: kernels the engine has no arithmetic for, names nobody knows,
        // placements the subsampling cannot have, options where AviSynth+ takes none, and
        // fields of 4:2:0 chroma that would not hold whole rows.
        {"ConvertToRGB32( v1, chromaresample=\"sinc\")", "not served by the built-in engine"},
        {"ConvertToYV24( v1, chromaresample=\"spline64\")", "(chromaresample)"},
        {"ConvertToYV24( v1, chromaresample=\"nearest\")", "unknown chroma resampler"},
        {"ConvertToYUY2( v1, ChromaInPlacement=\"middle\")", "(ChromaInPlacement)"},
        {"ConvertToYV12( v2, ChromaOutPlacement=\"mpeg3\")", "(ChromaOutPlacement)"},
        {"ConvertToYV24( ConvertToYUY2( v1), ChromaInPlacement=\"dv\")", "placement dv"},
        {"ConvertToRGB24( ConvertToYUY2( v1), chromaresample=\"bilinear\")", "not supported"},
        {"ConvertToRGB24( v2, ChromaInPlacement=\"left\")", "not supported"},
        {"ConvertToYUY2( v2, param1=1.0)", "not supported from RGB"},
        {"ConvertToYV12( Crop( v2, 0, 0, 0, -2), interlaced=true)", "multiple of 4"},
        {"ConvertToYUY2( Crop( v1, 0, 0, 0, -2), interlaced=true)", "multiple of 4"},
    };
    // Each call is served as v3, after the source and its RGB32 form; it must fail, and its detail
    // must contain the expected piece.
    for (const Refused& c : cases) {
        OpenResult r = Open("refused.avs",
                            {"v1 = AVISource( \"" + TestSrc2() + "\", True)",
                             "v2 = ConvertToRGB32( v1)", "v3 = " + c.call},
                            "v3");
        // ASSERT_NE, so the detail is only searched after a refusal.
        ASSERT_NE(r.Failure, OpenFailure::None) << c.call;
        EXPECT_NE(r.Detail.find(c.says), std::string::npos) << c.call << ": " << r.Detail;
    }
}

// Between YUV formats and between RGB formats the matrix plays no part, and AviSynth+ does not
// even read it there.
TEST_F(DecodedSource, MatrixIsNotReadWithoutAnRgbYuvStep) {
    // A bogus matrix where no RGB-YUV step happens: YUV to YUV, YUV to Y8, and RGB32 to RGB24.
    // Each must still open.
    for (const std::string& call :
         {std::string("ConvertToYV12( v1, matrix=\"bogus\")"),
          std::string("ConvertToY8( v1, matrix=\"bogus\")"),
          std::string("ConvertToRGB24( ConvertToRGB32( v1), matrix=\"bogus\")")}) {
        OpenResult r = Open(
            "ignored.avs", {"v1 = AVISource( \"" + TestSrc2() + "\", True)", "v2 = " + call}, "v2");
        EXPECT_EQ(r.Failure, OpenFailure::None) << call << ": " << r.Detail;
    }
}

} // namespace
} // namespace tov::test
