// Colour format conversions: ConvertToRGB, ConvertToRGB32, ConvertToRGB24, ConvertToYUY2,
// ConvertToYV12, ConvertToYV24, ConvertToY8, with the matrix and ranges AviSynth+ 3.7.5 takes
// from the clip's marks and its own integer arithmetic (ColorConverter).
#include "base/Errors.h"
#include "base/Text.h"
#include "engine/EngineFunctions.h"
#include "engine/pixels/ColorConvert.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tov::engine {

namespace {

// An RGB <-> YUV conversion's matrix and the ranges of its two sides, in AviSynth+'s numbers.
struct MatrixChoice {
    ColourMatrix Matrix = ColourMatrix::Smpte170m;
    // In is the range of the clip being converted and Out the range of the result; for a
    // conversion from RGB, In is the RGB side and Out the YUV side, and the other way round for a
    // conversion to RGB.
    ColourRange In = ColourRange::Limited;
    ColourRange Out = ColourRange::Limited;
};

// Callers lowercase the text first, so "AUTO" and "Auto" also count here; an absent or empty
// argument counts as auto too.
bool IsAuto(const std::string& s) {
    return s.empty() || s == "auto";
}

// "<before>"<the argument>"<after>", built by appending (GCC 12 warns wrongly on the
// operator+ chain).
[[noreturn]] void RefuseNamed(const Arguments& args, std::size_t i, const char* before,
                              const char* after) {
    std::string text = before;
    text += '"';
    // The argument's own text goes into the message as given, not the lowercased copy the callers
    // compare, so the message shows exactly what was written.
    text += args.String(i, "");
    text += '"';
    text += after;
    args.Fail(i, text);
}

// The matrix argument as AviSynth+ 3.7.5 reads it: an old name ("Rec709", "PC.601", ...) or a
// matrix name optionally followed by ":range" ("709:full", "2020:same"), merged with the clip's
// marks. Greyscale made from RGB keeps the RGB's range by default, as AviSynth+ does.
MatrixChoice ChooseMatrix(const Arguments& args, std::size_t argIndex, const ClipInfo& in,
                          PixelFormat to) {
    const bool rgbIn = in.IsRgb();
    // Y8 made from RGB counts as an RGB output for the range rules, so greyscale from full-range
    // RGB stays full unless the argument says otherwise.
    const bool rgbOut =
        to == PixelFormat::RGB32 || to == PixelFormat::RGB24 || (rgbIn && to == PixelFormat::Y8);
    MatrixChoice c;
    // Without a range mark on the clip, RGB is taken as full and YUV as limited; the same split
    // sets the output side's default.
    ColourRange rangeIn = rgbIn ? ColourRange::Full : ColourRange::Limited;
    ColourRange defaultOut = rgbOut ? ColourRange::Full : ColourRange::Limited;
    // Only an explicit Full or Limited mark replaces these defaults; any other mark value leaves
    // them as they are.
    if (in.Range == ColourRange::Full || in.Range == ColourRange::Limited) {
        rangeIn = in.Range;
        if (rgbIn && rgbOut) {
            defaultOut = rangeIn;
        }
    }
    ColourMatrix matrixDefault = ColourMatrix::Smpte170m;
    // Only a YUV clip's matrix mark becomes the default; an RGB clip's mark is ignored, and
    // Unspecified falls back to Smpte170m.
    if (!rgbIn && in.Matrix != ColourMatrix::Unspecified) {
        matrixDefault = in.Matrix;
    }

    // Splitting at the first colon turns "709:full" into name "709" and range "full"; with no
    // colon the whole text is the name and range stays empty, which IsAuto treats as auto.
    const std::string text = Lower(args.String(argIndex, ""));
    std::string name = text;
    std::string range;
    if (const auto colon = text.find(':'); colon != std::string::npos) {
        name = text.substr(0, colon);
        range = text.substr(colon + 1);
        // A second colon, as in "709:full:x", is refused, because the range part would still
        // contain one.
        if (range.find(':') != std::string::npos) {
            RefuseNamed(args, argIndex, "is not a valid matrix: too many parts in ", "");
        }
    }

    struct OldName {
        const char* name;
        ColourMatrix matrix;
        bool limited; // else the range stays as it is
    };
    static const OldName oldNames[] = {
        {"rec601", ColourMatrix::Smpte170m, true},  {"rec709", ColourMatrix::Bt709, true},
        {"pc.601", ColourMatrix::Smpte170m, false}, {"pc.709", ColourMatrix::Bt709, false},
        {"pc601", ColourMatrix::Smpte170m, false},  {"pc709", ColourMatrix::Bt709, false},
        {"rec2020", ColourMatrix::Bt2020Ncl, true}, {"pc.2020", ColourMatrix::Bt2020Ncl, false},
        {"pc2020", ColourMatrix::Bt2020Ncl, false},
    };
    // Old names are checked before the new table, so "pc.709" never reaches the unknown-matrix
    // error.
    for (const OldName& o : oldNames) {
        if (name != o.name) {
            continue;
        }
        // "rec709" and "rec709:auto" are accepted; "rec709:full" is refused.
        if (!IsAuto(range)) {
            RefuseNamed(args, argIndex, "",
                        ": an old-style matrix name can only be followed by 'auto' colour "
                        "range");
        }
        c.Matrix = o.matrix;
        // The pc names keep the input range on both sides: full-range RGB through "pc.709" gives
        // full-range YUV.
        if (!o.limited) {
            c.In = rangeIn;
            c.Out = rangeIn;
        } else if (rgbIn) {
            c.In = rangeIn;
            c.Out = ColourRange::Limited;
        } else {
            c.In = ColourRange::Limited;
            c.Out = defaultOut;
        }
        return c;
    }
    if (name == "average") {
        args.Fail(argIndex, "\"AVERAGE\" is not served by the built-in engine");
    }

    struct NewName {
        const char* name;
        ColourMatrix matrix;
    };
    static const NewName newNames[] = {
        {"rgb", ColourMatrix::Rgb},
        {"709", ColourMatrix::Bt709},
        {"unspec", ColourMatrix::Unspecified},
        {"170m", ColourMatrix::Smpte170m},
        {"240m", ColourMatrix::Smpte240m},
        {"470bg", ColourMatrix::Bt470bg},
        {"fcc", ColourMatrix::Fcc},
        {"470m", ColourMatrix::Fcc},
        {"ycgco", ColourMatrix::YCgCo},
        {"2020ncl", ColourMatrix::Bt2020Ncl},
        {"2020cl", ColourMatrix::Bt2020Cl},
        {"chromacl", ColourMatrix::ChromaticityCl},
        {"chromancl", ColourMatrix::ChromaticityNcl},
        {"ictcp", ColourMatrix::ICtCp},
        {"601", ColourMatrix::Bt470bg},
        {"2020", ColourMatrix::Bt2020Ncl},
    };
    // With no name, or "auto", the matrix is the default chosen above; a named matrix replaces it.
    c.Matrix = matrixDefault;
    if (!IsAuto(name)) {
        bool found = false;
        for (const NewName& n : newNames) {
            if (name == n.name) {
                c.Matrix = n.matrix;
                found = true;
                break;
            }
        }
        if (!found) {
            RefuseNamed(args, argIndex, "names an unknown matrix: ", "");
        }
    }
    // "unspec" names a matrix with no weights, so it falls back to the default; the default itself
    // is never Unspecified.
    if (c.Matrix == ColourMatrix::Unspecified) {
        c.Matrix = matrixDefault;
    }

    // "same" carries the input range to both sides, ignoring the output default.
    if (range == "same") {
        c.In = rangeIn;
        c.Out = rangeIn;
        return c;
    }
    c.In = rangeIn;
    c.Out = defaultOut;
    if (IsAuto(range)) {
        return c;
    }
    // Every branch below either sets this or refuses the argument through the no-return
    // RefuseNamed, so it is never read unset.
    ColourRange named;
    if (range == "limited" || range == "l") {
        named = ColourRange::Limited;
    } else if (range == "full" || range == "f") {
        named = ColourRange::Full;
    } else {
        RefuseNamed(args, argIndex, "names an unknown colour range in ",
                    ", must be 'auto', 'full', 'f', 'limited' or 'l'");
    }
    // A named range applies to the YUV side: from RGB it sets the output, towards RGB it sets the
    // input. For example, "709:limited" on a YUV clip converted to RGB gives In Limited and Out
    // Full.
    if (rgbIn) {
        c.Out = named;
    } else {
        c.In = named;
    }
    return c;
}

// A chroma placement argument as AviSynth+ 3.7.5 names them; `site` is left as it is for
// "auto" or none.
void ReadChromaSite(const Arguments& args, int i, ChromaSite& site) {
    // A negative index is a Layout slot the conversion does not have.
    if (i < 0) {
        return;
    }
    const std::string name = Lower(args.String(static_cast<std::size_t>(i), ""));
    if (IsAuto(name)) {
        return;
    }
    struct Named {
        const char* name;
        ChromaSite site;
    };
    static const Named names[] = {
        {"left", ChromaSite::Left},
        {"center", ChromaSite::Center},
        {"top_left", ChromaSite::TopLeft},
        {"top", ChromaSite::Top},
        {"bottom_left", ChromaSite::BottomLeft},
        {"bottom", ChromaSite::Bottom},
        {"dv", ChromaSite::Dv},
        {"mpeg1", ChromaSite::Center},
        {"mpeg2", ChromaSite::Left},
        {"jpeg", ChromaSite::Center},
    };
    // The mpeg1, mpeg2 and jpeg aliases are resolved through the same table, so mpeg2 gives the
    // same site as "left".
    for (const Named& n : names) {
        if (name == n.name) {
            site = n.site;
            return;
        }
    }
    RefuseNamed(args, static_cast<std::size_t>(i), "names an unknown chroma placement: ", "");
}

// The chroma resampler and its parameters, as AviSynth+ reads them: b and c for bicubic,
// taps for lanczos, p, base and support for gauss; the others take none. Kernels the engine
// has no arithmetic for are refused; names AviSynth+ does not know are refused as such.
ResampleFilter ReadChromaResampler(const Arguments& args, int at, int firstParam) {
    const auto i = static_cast<std::size_t>(at);
    // With no resampler given, bicubic is used, and it reads its b and c from param1 and param2 if
    // they are present.
    const std::string name = Lower(args.String(i, "bicubic"));
    // Parameter k is the argument at firstParam + k, so k = 0, 1 and 2 are param1, param2 and
    // param3.
    auto param = [&args, firstParam](int k, double fallback) {
        return args.Float(static_cast<std::size_t>(firstParam + k), fallback);
    };
    auto taps = [&](double fallback) {
        const double t = param(0, fallback);
        // NaN is the only value that compares unequal to itself, so this catches a NaN tap count
        // before the clamp.
        if (t != t) {
            args.Fail(static_cast<std::size_t>(firstParam), "must be a number of taps, got nan");
        }
        // Truncated as AviSynth+ truncates it, held inside int first.
        return static_cast<int>(std::clamp(t, -1.0e6, 1.0e6));
    };
    if (name == "bicubic") {
        // Both b and c default to 1/3 when param1 or param2 is missing.
        return ResampleFilter(ResampleKernel::Bicubic, param(0, 1.0 / 3), param(1, 1.0 / 3));
    }
    if (name == "bilinear") {
        return ResampleFilter(ResampleKernel::Bilinear);
    }
    if (name == "lanczos") {
        return ResampleFilter(ResampleKernel::Lanczos, 0, 0, taps(3));
    }
    if (name == "lanczos4") {
        // lanczos4 is Lanczos with a fixed 4 taps and reads no parameter.
        return ResampleFilter(ResampleKernel::Lanczos, 0, 0, 4);
    }
    if (name == "spline16") {
        return ResampleFilter(ResampleKernel::Spline16);
    }
    if (name == "spline36") {
        return ResampleFilter(ResampleKernel::Spline36);
    }
    if (name == "gauss") {
        // The gauss defaults are p = 30, base = 2 and support = 4.
        return ResampleFilter::Gauss(param(0, 30.0), param(1, 2.0), param(2, 4.0));
    }
    // Names AviSynth+ knows but the engine cannot compute get their own message; anything else
    // falls through to the unknown-resampler refusal.
    for (const char* other :
         {"point", "blackman", "spline64", "sinc", "sinpow", "sinclin2", "userdefined2"}) {
        if (name == other) {
            RefuseNamed(args, i, "", " is not served by the built-in engine as a chroma resampler");
        }
    }
    RefuseNamed(args, i, "names an unknown chroma resampler: ", "");
}

class ConvertClip : public FilterClip {
public:
    // The child pointer has already been moved into the base, so the converter reads the source
    // format from child_, and reads the target format and size from vi_.
    ConvertClip(ClipPtr child, std::string name, const ClipInfo& info,
                const ConversionColours& colours, const ChromaOptions& chroma)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached),
          converter_(child_->Info().Format, vi_.Format, vi_.Width, vi_.Height, colours, chroma) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        // The converter fills the whole destination frame, splitting the work over the context's
        // worker pool.
        converter_.Convert(*src, *dst, context_.Pool, context_.Workers);
        return dst;
    }

private:
    ColorConverter converter_;
};

// Where each conversion keeps its optional arguments; -1 where it has none.
struct Layout {
    // Each field is an argument index into the function's signature; param2 and param3 follow
    // firstParam directly.
    int matrix;
    int interlaced;
    int chromaIn;
    int resample;
    int chromaOut;
    int firstParam;
};

EngineValue Convert(const Arguments& args, PixelFormat to, const Layout& at) {
    ClipPtr c = args.Clip(0);
    const ClipInfo& in = c->Info();
    if (!in.HasVideo()) {
        args.Fail("the clip has no video");
    }
    // An option counts as given only when its slot exists and the call defined it.
    auto given = [&args](int i) { return i >= 0 && args.Defined(static_cast<std::size_t>(i)); };
    // Placement names are checked wherever they are given, even where AviSynth+ would not
    // read them.
    ChromaSite inSite = in.Chroma == ChromaSite::Unset ? ChromaSite::Left : in.Chroma;
    // A clip with no placement mark is taken as left-sited; the result defaults to left as well.
    ChromaSite outSite = ChromaSite::Left;
    ReadChromaSite(args, at.chromaIn, inSite);
    ReadChromaSite(args, at.chromaOut, outSite);
    const bool toRgb = to == PixelFormat::RGB32 || to == PixelFormat::RGB24;
    const bool subsampledIn = in.Format == PixelFormat::YV12 || in.Format == PixelFormat::YUY2;
    // Options given at all, as AviSynth+ counts them for the paths that take none.
    const bool placementOrResampler = given(at.chromaIn) || given(at.resample);
    bool anyOption = placementOrResampler || given(at.chromaOut);
    // The Y8 layout has no parameters, so the loop does not run and param indices are never formed
    // from -1.
    for (int k = 0; k < 3 && at.firstParam >= 0; ++k) {
        anyOption = anyOption || given(at.firstParam + k);
    }
    // This check comes before the same-format return, so ConvertToRGB32 on an RGB32 clip with a
    // resampler given still fails.
    if (toRgb && (in.IsRgb() || in.Format == PixelFormat::YUY2) && placementOrResampler) {
        args.Fail("ChromaPlacement and ChromaResample options are not supported from " +
                  std::string(PixelFormatName(in.Format)));
    }
    // A conversion to the same format returns the clip itself, except YV12 to YV12 with different
    // placements: YV12 sited left with ChromaOutPlacement "center" is resampled.
    if (in.Format == to && !(to == PixelFormat::YV12 && inSite != outSite)) {
        return EngineValue::Of(c);
    }
    if (to == PixelFormat::YUY2 && in.IsRgb() && anyOption) {
        args.Fail("ChromaPlacement, ChromaResample, param1, param2 or param3 options are not "
                  "supported from RGB");
    }
    // Each 2x2 luma block shares one chroma sample in YV12, so an odd width or height is refused.
    if (to == PixelFormat::YV12 && ((in.Width & 1) != 0 || (in.Height & 1) != 0)) {
        args.Fail("Image width and height must be multiples of 2 for YV12, got " +
                  std::to_string(in.Width) + "x" + std::to_string(in.Height));
    }
    if (to == PixelFormat::YUY2 && (in.Width & 1) != 0) {
        args.Fail("Image width must be even for YUY2, got " + std::to_string(in.Width));
    }

    // Which way AviSynth+ goes: its direct YV12 <-> YUY2 arithmetic when no chroma option is
    // given (for YUY2 to YV12 param3 does not count), else through its general resampling of
    // chroma, which alone reads the placements and the resampler.
    ChromaOptions chroma;
    // Only layouts that have an interlaced slot read it; Y8 is always progressive.
    chroma.Interlaced =
        at.interlaced >= 0 && args.Bool(static_cast<std::size_t>(at.interlaced), false);
    chroma.In = inSite;
    // Only a YV12 target takes an output placement; every other target is computed as left-sited.
    chroma.Out = to == PixelFormat::YV12 ? outSite : ChromaSite::Left;
    bool direct = false;
    if (to == PixelFormat::YUY2 && in.Format == PixelFormat::YV12) {
        direct = !anyOption;
    } else if (to == PixelFormat::YV12 && in.Format == PixelFormat::YUY2) {
        // A YUY2 clip with only param3 given still takes the direct path.
        direct = !(placementOrResampler || given(at.chromaOut) || given(at.firstParam) ||
                   given(at.firstParam + 1));
    }
    chroma.Direct = direct;
    // The resampler is read only where the general path actually resamples chroma; elsewhere its
    // argument is not read, so its name is not checked.
    const bool resamples =
        !direct && in.Format != PixelFormat::Y8 && to != PixelFormat::Y8 &&
        !(in.IsRgb() && (toRgb || to == PixelFormat::YUY2 || to == PixelFormat::YV24)) &&
        !(in.Format == PixelFormat::YUY2 && toRgb) && !(in.Format == PixelFormat::YV24 && toRgb);
    if (resamples && at.resample >= 0) {
        chroma.Filter = ReadChromaResampler(args, at.resample, at.firstParam);
    }
    // A source without subsampling has no placement to honour, so its site is treated as left.
    if (!subsampledIn) {
        chroma.In = ChromaSite::Left;
    }

    ConversionColours colours;
    ClipInfo vi = in;
    vi.Format = to;
    // The matrix argument is consulted only when the conversion crosses between RGB and YUV,
    // judged by the new format against the old.
    if (vi.IsRgb() != in.IsRgb()) {
        const MatrixChoice m = ChooseMatrix(args, static_cast<std::size_t>(at.matrix), in, to);
        if (!WeightsOf(m.Matrix, colours)) {
            args.Fail("colour matrix " + std::to_string(static_cast<int>(m.Matrix)) +
                      " has no weights for a conversion between RGB and YUV");
        }
        const bool rgbIn = in.IsRgb();
        // The choice's In and Out are per direction, so they are mapped to the RGB and YUV sides
        // here. "709:full" from YUV to RGB gives a full YUV input, so FullYuv is true, and a full
        // RGB output, so LimitedRgb is false.
        const ColourRange rgbRange = rgbIn ? m.In : m.Out;
        const ColourRange yuvRange = rgbIn ? m.Out : m.In;
        colours.LimitedRgb = rgbRange == ColourRange::Limited;
        colours.FullYuv = yuvRange == ColourRange::Full;
        // The result is marked with the RGB matrix when it is RGB, otherwise with the chosen
        // matrix, and with the output side's range.
        vi.Matrix = vi.IsRgb() ? ColourMatrix::Rgb : m.Matrix;
        vi.Range = m.Out;
    } else if (!ColoursFor(in, to, colours)) {
        args.Fail("the clip is marked with colour matrix " +
                  std::to_string(static_cast<int>(in.Matrix)) +
                  ", which has no weights for this conversion");
    }
    // The general path marks where it put the chroma; the direct ones leave the mark alone.
    const bool directPath = direct || (in.IsRgb() && to == PixelFormat::YUY2) ||
                            (in.Format == PixelFormat::YUY2 && toRgb);
    // Only YV12 and YUY2 results carry a placement mark; the direct paths keep the clip's mark,
    // and every other target has it cleared.
    if (to == PixelFormat::YV12 || to == PixelFormat::YUY2) {
        vi.Chroma = directPath ? in.Chroma : chroma.Out;
    } else {
        vi.Chroma = ChromaSite::Unset;
    }
    // An error raised while building the converter is reported as a failure of this call.
    try {
        return EngineValue::Of(
            std::make_shared<ConvertClip>(c, args.Function(), vi, colours, chroma));
    } catch (const Error& e) {
        args.Fail(e.what());
    }
}

// Back to YUY2 from YV24 that was YUY2: each pair's chroma from its left pixel, no filter.
class BackToYuy2Clip : public FilterClip {
public:
    BackToYuy2Clip(ClipPtr child, const ClipInfo& info)
        : FilterClip(std::move(child), "ConvertBackToYUY2", info, Caching::Cached) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        for (int y = 0; y < vi_.Height; ++y) {
            // Rows are stepped by each plane's pitch, which can exceed the width, rather than by
            // the width.
            const std::uint8_t* sy = src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
            const std::uint8_t* su = src->Read(1) + static_cast<std::ptrdiff_t>(y) * src->Pitch(1);
            const std::uint8_t* sv = src->Read(2) + static_cast<std::ptrdiff_t>(y) * src->Pitch(2);
            std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
            // Each pair of pixels packs as Y, U, Y, V using the left pixel's chroma, and the right
            // pixel's chroma is dropped. At x = 2, d[4] is Y2, d[5] is U2, d[6] is Y3 and d[7] is
            // V2.
            for (int x = 0; x + 1 < vi_.Width; x += 2) {
                d[x * 2] = sy[x];
                d[x * 2 + 1] = su[x];
                d[x * 2 + 2] = sy[x + 1];
                d[x * 2 + 3] = sv[x];
            }
        }
        return dst;
    }
};

EngineValue ConvertBackToYuy2(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    const ClipInfo& in = c->Info();
    if (!in.HasVideo()) {
        args.Fail("the clip has no video");
    }
    // A YUY2 clip needs no work and passes through unchanged.
    if (in.Format == PixelFormat::YUY2) {
        return EngineValue::Of(c);
    }
    if (in.IsRgb()) {
        args.Fail("from RGB the built-in engine does not serve it; use ConvertToYUY2");
    }
    // Only YV24 has the one chroma sample per pixel that the pair packing reads.
    if (in.Format != PixelFormat::YV24) {
        args.Fail("Use ConvertToYUY2 to convert non-RGB material to YUY2.");
    }
    if ((in.Width & 1) != 0) {
        args.Fail("Image width must be even for YUY2, got " + std::to_string(in.Width));
    }
    ClipInfo vi = in;
    vi.Format = PixelFormat::YUY2;
    // The packing takes no placement into account, so the result carries no placement mark.
    vi.Chroma = ChromaSite::Unset;
    return EngineValue::Of(std::make_shared<BackToYuy2Clip>(c, vi));
}

} // namespace

void AddConvertFunctions(FunctionTable& t) {
    // The RGB targets take the matrix before interlaced and the YUV targets the reverse; the
    // layouts below follow each order.
    const std::string toRgb = "clip clip, string matrix?, bool interlaced?, "
                              "string ChromaInPlacement?, string chromaresample?, "
                              "float param1?, float param2?, float param3?";
    const std::string toYuv = "clip clip, bool interlaced?, string matrix?, "
                              "string ChromaInPlacement?, string chromaresample?, "
                              "float param1?, float param2?, float param3?";
    const std::string toYv12 = "clip clip, bool interlaced?, string matrix?, "
                               "string ChromaInPlacement?, string chromaresample?, "
                               "string ChromaOutPlacement?, float param1?, float param2?, "
                               "float param3?";
    // The fields are in order matrix, interlaced, chromaIn, resample, chromaOut, firstParam. yv12
    // has ChromaOutPlacement at 5, which pushes its parameters to 6.
    const Layout rgb{1, 2, 3, 4, -1, 5};
    const Layout yuv{2, 1, 3, 4, -1, 5};
    const Layout yv12{2, 1, 3, 4, 5, 6};
    const Layout y8{1, -1, -1, -1, -1, -1};
    struct Target {
        const char* name;
        PixelFormat format;
        // A reference is enough here because every Target is used within the loop, while the
        // signature strings live to the end of the function.
        const std::string& signature;
        Layout layout;
    };
    const std::string y8Signature = "clip clip, string matrix?";
    // ConvertToRGB and ConvertToRGB32 both produce RGB32.
    for (const Target& target : {Target{"ConvertToRGB", PixelFormat::RGB32, toRgb, rgb},
                                 Target{"ConvertToRGB32", PixelFormat::RGB32, toRgb, rgb},
                                 Target{"ConvertToRGB24", PixelFormat::RGB24, toRgb, rgb},
                                 Target{"ConvertToYUY2", PixelFormat::YUY2, toYuv, yuv},
                                 Target{"ConvertToYV12", PixelFormat::YV12, toYv12, yv12},
                                 Target{"ConvertToYV24", PixelFormat::YV24, toYuv, yuv},
                                 Target{"ConvertToY8", PixelFormat::Y8, y8Signature, y8}}) {
        const PixelFormat format = target.format;
        const Layout layout = target.layout;
        // The closure copies format and layout, because it is stored in the table and outlives the
        // loop's Target temporaries.
        auto code = [format, layout](const Arguments& a, CallSite&) {
            return Convert(a, format, layout);
        };
        // The clip alone first, as the workbench's definitions describe the conversions;
        // AviSynth+'s full parameter list serves calls that give more.
        t.Add(target.name, "clip clip", code);
        t.Add(target.name, target.signature, code);
    }
    // AviSynth+'s names that name the format by its subsampling; at 8 bits they are the
    // conversions above.
    for (const Target& target : {Target{"ConvertToYUV420", PixelFormat::YV12, toYv12, yv12},
                                 Target{"ConvertToYUV444", PixelFormat::YV24, toYuv, yuv},
                                 Target{"ConvertToY", PixelFormat::Y8, y8Signature, y8}}) {
        const PixelFormat format = target.format;
        const Layout layout = target.layout;
        // These aliases are registered with the full signature only, without the clip-only form.
        t.Add(target.name, target.signature, [format, layout](const Arguments& a, CallSite&) {
            return Convert(a, format, layout);
        });
    }
    // ConvertBackToYUY2 shares the signature "clip clip, string matrix?" that Y8 uses.
    t.Add("ConvertBackToYUY2", y8Signature, ConvertBackToYuy2);
}

} // namespace tov::engine
