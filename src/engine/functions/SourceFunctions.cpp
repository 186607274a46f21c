// Sources that need no media: ColorBars, BlankClip; and Import.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/ScriptEvaluator.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>

namespace tov::engine {

namespace {

// Returns an ASCII-uppercased copy. The cast to unsigned char keeps std::toupper defined for bytes
// above 127, and it makes pixel type and sample_type names case-insensitive.
std::string Upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// The bars of AviSynth's ColorBars (Rec. ITU-R BT.801-1 at 75 %), as 8-bit studio-range
// values: top two thirds, the narrow middle band, and the bottom quarter (-I, white, +Q,
// black, then the PLUGE steps -4 %, 0, +4 % and black).
struct Rgb {
    std::uint8_t r, g, b;
};
struct Yuv {
    std::uint8_t y, u, v;
};
// Each top and middle table has seven entries, indexed by TopBar's 0..6. The bottom tables have
// eight, indexed by BottomBar's 0..7. Entries are stored as R, G, B, but DrawColorBars writes them
// to memory as B, G, R.
constexpr Rgb kTopRgb[7] = {{180, 180, 180}, {180, 180, 16}, {16, 180, 180}, {16, 180, 16},
                            {180, 16, 180},  {180, 16, 16},  {16, 16, 180}};
constexpr Rgb kMiddleRgb[7] = {{16, 16, 180},  {16, 16, 16}, {180, 16, 180}, {16, 16, 16},
                               {16, 180, 180}, {16, 16, 16}, {180, 180, 180}};
// In RGB, -I and +Q are AviSynth+'s studio-range values (luma 13.4 %); the YUV forms keep
// the legacy zero-luma ones.
constexpr Rgb kBottomRgb[8] = {{16, 70, 106}, {235, 235, 235}, {72, 16, 118}, {16, 16, 16},
                               {7, 7, 7},     {16, 16, 16},    {25, 25, 25},  {16, 16, 16}};
constexpr Yuv kTopYuv[7] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                            {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};
constexpr Yuv kMiddleYuv[7] = {{35, 212, 114}, {16, 128, 128}, {84, 184, 198}, {16, 128, 128},
                               {131, 156, 44}, {16, 128, 128}, {180, 128, 128}};
constexpr Yuv kBottomYuv[8] = {{16, 158, 95}, {235, 128, 128}, {16, 174, 149}, {16, 128, 128},
                               {7, 128, 128}, {16, 128, 128},  {25, 128, 128}, {16, 128, 128}};

// Which bar column x of a w-wide band falls in.
int TopBar(int x, int w) {
    // Each column boundary is (w*(i+1)+3)/7. For w=640 the first boundary is 643/7=91, so x 0..90
    // is bar 0 and x=91 starts bar 1. The last boundary is 3843/7=549, so x from 549 is bar 6. The
    // loop stops at 6, so the result always indexes a seven-entry table.
    int i = 0;
    while (i < 6 && x >= (w * (i + 1) + 3) / 7) {
        ++i;
    }
    return i;
}

// The first four bars are 5/28 of the width each. For w=640 their boundaries are 114, 229, 343 and
// 457. The three narrow steps end at (w*(j+12)+10)/21, which is 488, 518 and 549. Everything from
// 549 on is bar 7, the same column where TopBar's last bar starts.
int BottomBar(int x, int w) {
    for (int i = 0; i < 4; ++i) {
        if (x < (w * (i + 1) * 5 + 14) / 28) {
            return i;
        }
    }
    for (int j = 4; j < 7; ++j) {
        if (x < (w * (j + 12) + 10) / 21) {
            return j;
        }
    }
    return 7;
}

enum class Band { Top, Middle, Bottom };

// Packed RGB is drawn bottom-up: the bottom quarter first, then the band up to a third.
Band RgbBand(int rowFromTop, int h) {
    // Bands are counted up from the last row. For h=480, rows with fromBottom under 120 (y
    // 360..479) are Bottom, and rows with fromBottom under 160 (y 320..359) are Middle.
    int fromBottom = h - 1 - rowFromTop;
    if (fromBottom < h / 4) {
        return Band::Bottom;
    }
    if (fromBottom < h / 3) {
        return Band::Middle;
    }
    return Band::Top;
}

// YUV is drawn top-down in chroma rows.
Band YuvBand(int chromaRow, int chromaHeight) {
    // The test is done in integers: chroma rows below two thirds of the height are Top, and rows
    // below three quarters are Middle. For chromaHeight=240 (YV12 at 480 lines), rows 0..159 are
    // Top, 160..179 are Middle and 180..239 are Bottom.
    if (chromaRow * 3 < chromaHeight * 2) {
        return Band::Top;
    }
    if (chromaRow * 4 < chromaHeight * 3) {
        return Band::Middle;
    }
    return Band::Bottom;
}

template <class T>
const T& BarColour(Band band, int x, int w, const T* top, const T* middle, const T* bottom) {
    // The middle band reuses TopBar's seven columns with its own colours; only the bottom band
    // uses BottomBar's eight-column layout. Band::Bottom breaks out of the switch to the lookup
    // after it.
    switch (band) {
    case Band::Top:
        return top[TopBar(x, w)];
    case Band::Middle:
        return middle[TopBar(x, w)];
    case Band::Bottom:
        break;
    }
    return bottom[BottomBar(x, w)];
}

void DrawColorBars(EngineFrame& f) {
    const int w = f.Width();
    const int h = f.Height();
    switch (f.Format()) {
    case PixelFormat::RGB32:
    case PixelFormat::RGB24: {
        // Each pixel takes bpp bytes in B, G, R order. For RGB32 the fourth byte is set to 0.
        const int bpp = f.Format() == PixelFormat::RGB32 ? 4 : 3;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
            Band band = RgbBand(y, h);
            for (int x = 0; x < w; ++x) {
                const Rgb& c = BarColour(band, x, w, kTopRgb, kMiddleRgb, kBottomRgb);
                row[x * bpp] = c.b;
                row[x * bpp + 1] = c.g;
                row[x * bpp + 2] = c.r;
                if (bpp == 4) {
                    row[x * bpp + 3] = 0;
                }
            }
        }
        break;
    }
    case PixelFormat::YUY2: {
        // YUY2 packs two luma samples sharing one U and one V into four bytes. Bars are therefore
        // chosen per pixel pair over cw=w/2 columns, and x*4 addresses the pair. CheckSize has
        // already required an even width.
        const int cw = w / 2;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
            Band band = YuvBand(y, h);
            for (int x = 0; x < cw; ++x) {
                const Yuv& c = BarColour(band, x, cw, kTopYuv, kMiddleYuv, kBottomYuv);
                row[x * 4] = c.y;
                row[x * 4 + 1] = c.u;
                row[x * 4 + 2] = c.y;
                row[x * 4 + 3] = c.v;
            }
        }
        break;
    }
    case PixelFormat::YV12:
    case PixelFormat::YV24:
    case PixelFormat::Y8: {
        // sx is the chroma subsampling factor: 2 for YV12, 1 for YV24 and Y8. Each chroma sample
        // covers sx by sx luma samples, and the band is chosen per chroma row. For 640x480 YV12
        // that gives cw=320 and ch=240.
        const int sx = f.Format() == PixelFormat::YV12 ? 2 : 1;
        const int cw = w / sx;
        const int ch = h / sx;
        for (int cy = 0; cy < ch; ++cy) {
            Band band = YuvBand(cy, ch);
            for (int cx = 0; cx < cw; ++cx) {
                const Yuv& c = BarColour(band, cx, cw, kTopYuv, kMiddleYuv, kBottomYuv);
                for (int dy = 0; dy < sx; ++dy) {
                    std::uint8_t* row =
                        f.Write(0) + static_cast<std::ptrdiff_t>(cy * sx + dy) * f.Pitch(0);
                    for (int dx = 0; dx < sx; ++dx) {
                        row[cx * sx + dx] = c.y;
                    }
                }
                // U and V are written only to three-plane formats; a one-plane frame gets luma
                // alone.
                if (f.PlaneCount() == 3) {
                    f.Write(1)[static_cast<std::ptrdiff_t>(cy) * f.Pitch(1) + cx] = c.u;
                    f.Write(2)[static_cast<std::ptrdiff_t>(cy) * f.Pitch(2) + cx] = c.v;
                }
            }
        }
        break;
    }
    case PixelFormat::Other:
        break;
    }
}

// The checks run in order: positive size first, then the 16384 side limit, then the parity that
// the subsampled formats need, then the frame byte ceiling. Each failure is reported through
// args.Fail with the offending numbers.
void CheckSize(const Arguments& args, const CallSite& site, const ClipInfo& vi) {
    if (vi.Width <= 0 || vi.Height <= 0) {
        args.Fail("width and height must be positive, got " + std::to_string(vi.Width) + "x" +
                  std::to_string(vi.Height));
    }
    if (vi.Width > 16384 || vi.Height > 16384) {
        args.Fail("a frame of " + std::to_string(vi.Width) + "x" + std::to_string(vi.Height) +
                  " is larger than the engine serves (16384 on a side)");
    }
    // Each YUY2 pixel pair shares chroma, so the width must be even. YV12 shares chroma over 2x2
    // blocks, so both sides must be even.
    if (vi.Format == PixelFormat::YUY2 && (vi.Width & 1) != 0) {
        args.Fail("YUY2 width must be even, got " + std::to_string(vi.Width));
    }
    if (vi.Format == PixelFormat::YV12 && ((vi.Width & 1) != 0 || (vi.Height & 1) != 0)) {
        args.Fail("for YV12 both height and width must be even, got " + std::to_string(vi.Width) +
                  "x" + std::to_string(vi.Height));
    }
    // Both sources draw their picture at once, so the engine's ceiling on a frame is checked
    // before it is drawn, not after.
    if (FrameBytes(vi) > site.Context.MaxFrameBytes) {
        args.Fail(FrameOverCeiling(vi, site.Context.MaxFrameBytes));
    }
}

// Reads string argument i, or the fallback name if it is not given, and maps it through
// PixelFormatFromName, which also accepts I420 and IYUV. A name it does not recognise is reported
// against argument i.
PixelFormat PixelTypeArgument(const Arguments& args, std::size_t i, const char* fallback) {
    std::string name = args.String(i, fallback);
    PixelFormat f = PixelFormatFromName(name);
    if (f == PixelFormat::Other) {
        args.Fail(i,
                  "must be \"RGB32\", \"RGB24\", \"YUY2\", \"YV12\", \"YV24\" or \"Y8\", got \"" +
                      name + "\"");
    }
    return f;
}

EngineValue ColorBars(const Arguments& args, CallSite& site) {
    ClipInfo vi;
    vi.Width = args.Int(0, 640);
    vi.Height = args.Int(1, 480);
    vi.Format = PixelTypeArgument(args, 2, "RGB32");
    if (vi.Format == PixelFormat::Y8) {
        // AviSynth+ has no greyscale bars either.
        args.Fail(2, "\"Y8\" is not supported; ColorBars draws RGB32, RGB24, YUY2, YV12 or YV24");
    }
    CheckSize(args, site, vi);
    // 107892 frames at 30000/1001 last 107892*1001/30000, about 3599.996 seconds.
    vi.FpsNumerator = 30000;
    vi.FpsDenominator = 1001;
    vi.FrameCount = 107892; // one hour
    // As AviSynth+ 3.7.5 marks its bars: studio-range RGB, and YUV as BT.709 although its
    // values are BT.601's.
    vi.Matrix = vi.IsRgb() ? ColourMatrix::Rgb : ColourMatrix::Bt709;
    vi.Range = ColourRange::Limited;
    // The audio is 48 kHz stereo 32-bit float. AudioSamplesFromFrames derives its length from the
    // frame count, so audio and video end together.
    vi.AudioRate = 48000;
    vi.Channels = 2;
    vi.FloatSamples = true;
    vi.BytesPerSample = 4;
    vi.AudioSamples = vi.AudioSamplesFromFrames(vi.FrameCount);
    // The bars are drawn into one pool frame, which StaticClip receives together with vi.
    NewFrame frame = site.Context.Pool.New(vi.Format, vi.Width, vi.Height);
    DrawColorBars(*frame);
    return EngineValue::Of(std::make_shared<StaticClip>(site.Context, "ColorBars", vi, frame));
}

// BlankClip in all of AviSynth+'s forms. The values sit at AviSynth+'s places from length
// on, after the template clip where the form has one; from audio_rate on, the forms with
// channels and sample_type take those where the others take stereo and sixteen_bit; color,
// color_yuv, clip and colors follow. A template clip (given first or as clip) lends its
// properties to what is not given.
struct BlankForm {
    // templateFirst selects the forms whose first argument is the template clip, which moves every
    // other argument one place right. channels selects the forms taking channels and sample_type.
    bool templateFirst = false;
    bool channels = false;
};

EngineValue BlankClipOf(const Arguments& args, CallSite& site, BlankForm form) {
    // at maps AviSynth's 1-based index to this call's slot. Length, AviSynth index 1, is slot 0 in
    // the plain forms and slot 1 with a leading template. Colors, index 13, is slot 12 or 13.
    const std::size_t k = form.templateFirst ? 1 : 0;
    auto at = [k](std::size_t avsIndex) { return avsIndex - 1 + k; }; // AviSynth's args[i]
    // The indices beyond color (color_yuv, clip, colors) are read only for the extended forms, or
    // when more arguments arrive than the ten of the plain form.
    const bool extended = args.Count() > at(11) || form.templateFirst || form.channels;
    ClipPtr model;
    // A template given both first and as clip is rejected. Otherwise the clip argument, if
    // defined, becomes the template.
    if (form.templateFirst) {
        if (extended && args.Defined(at(12))) {
            args.Fail("Only 1 Template clip allowed.");
        }
        model = args.Clip(0);
    } else if (extended && args.Defined(at(12))) {
        model = args.Clip(at(12));
    }
    // Without a template the defaults are 640x480 RGB32, 24 fps, 240 frames, and 44.1 kHz mono
    // 16-bit audio of 441000 samples. A template replaces all of them at once.
    ClipInfo def;
    def.FpsNumerator = 24;
    def.FpsDenominator = 1;
    def.Width = 640;
    def.Height = 480;
    def.Format = PixelFormat::RGB32;
    def.FrameCount = 240;
    def.AudioRate = 44100;
    def.Channels = 1;
    def.AudioSamples = 44100 * 10;
    def.BytesPerSample = 2;
    def.FloatSamples = false;
    if (model) {
        def = model->Info();
    }
    const bool modelVideo = def.HasVideo();
    const bool modelAudio = def.HasAudio();
    // A template without video lends no rate or length. If any of width, height or pixel_type is
    // given, its geometry and field flags fall back to the defaults, so the parameters left out do
    // not come from the absent video.
    if (!modelVideo) {
        def.FpsNumerator = 24;
        def.FpsDenominator = 1;
        def.FrameCount = 240;
        if (args.Defined(at(2)) || args.Defined(at(3)) || args.Defined(at(4))) {
            def.Width = 640;
            def.Height = 480;
            def.Format = PixelFormat::RGB32;
            def.FieldBased = false;
            def.Tff = false;
            def.Bff = false;
        }
    }
    // This does the same for audio: a template without audio is reset to the default sound format
    // when any audio parameter is given.
    if (!modelAudio && (args.Defined(at(7)) || args.Defined(at(8)) || args.Defined(at(9)))) {
        def.AudioRate = 44100;
        def.Channels = 1;
        def.BytesPerSample = 2;
        def.FloatSamples = false;
    }
    ClipInfo vi;
    vi.Width = args.Int(at(2), def.Width);
    vi.Height = args.Int(at(3), def.Height);
    vi.Format = args.Defined(at(4)) ? PixelTypeArgument(args, at(4), "RGB32") : def.Format;
    // A template in a format this code cannot fill falls back to RGB32. A parsed pixel_type never
    // yields Other, because PixelTypeArgument rejects it.
    if (vi.Format == PixelFormat::Other) {
        vi.Format = PixelFormat::RGB32;
    }
    CheckSize(args, site, vi);
    const std::size_t fpsAt = at(5);
    const std::size_t denAt = at(6);
    // Without fps, the default is the template's numerator; for 30000/1001 that is 30000, and the
    // else branch below pairs it with the template's denominator. The negated comparison also
    // rejects NaN.
    double fps = args.Float(fpsAt, def.FpsNumerator);
    if (!(fps > 0.0) || fps > 1e6) {
        args.Fail(fpsAt, "must be a positive frame rate, got " + std::to_string(fps));
    }
    if (args.Defined(fpsAt) && !args.Defined(denAt)) {
        // A rate alone is turned into a fraction with a power-of-two denominator.
        double n = fps;
        // n and d are doubled until either reaches 2^24, so d stays a power of two. For fps=25
        // this stops at 26214400/1048576. For fps=0.4, d reaches 16777216 with n about 6710886.4,
        // which rounds to 6710886.
        std::uint32_t d = 1;
        while (n < 16777216 && d < 16777216) {
            n *= 2;
            d *= 2;
        }
        vi.SetFps(static_cast<std::uint32_t>(n + 0.5), d);
    } else {
        // If neither fps nor fps_denominator is given, the default or template rate passes through
        // unchanged. Its numerator is a whole number, so the +0.5 rounding keeps it exact.
        const int den =
            args.Defined(denAt) ? args.Int(denAt, 1) : static_cast<int>(def.FpsDenominator);
        if (den <= 0) {
            args.Fail(denAt, "must be positive, got " + std::to_string(den));
        }
        vi.SetFps(static_cast<std::uint32_t>(fps + 0.5), static_cast<std::uint32_t>(den));
    }
    // Only the branch with an explicit denominator can round to 0, for example fps=0.4 with
    // fps_denominator=1. FrameRateFromFloat gives 2/5, and the denominator argument (default 1)
    // multiplies d. With fps_denominator=3 the result is 2/15.
    if (vi.FpsNumerator == 0) {
        // Rounded to a whole numerator, a rate below one half would be 0/1, which nothing
        // downstream can divide by: the rate's own fraction instead (0.4 -> 2/5).
        std::uint32_t num = 0;
        std::uint32_t d = 1;
        FrameRateFromFloat(args, fpsAt, static_cast<float>(fps), num, d);
        const std::uint64_t wide =
            std::uint64_t{d} * static_cast<std::uint32_t>(args.Int(denAt, 1));
        // The product of the two denominators is formed in 64 bits. A result wider than 32 bits is
        // reported instead of being truncated into the 32-bit rate.
        if (wide > 0xFFFFFFFFu) {
            args.Fail(fpsAt, "is too small a frame rate, got " + std::to_string(fps));
        }
        vi.SetFps(num, static_cast<std::uint32_t>(wide));
    }
    vi.FieldBased = def.FieldBased;
    vi.Tff = def.Tff;
    vi.Bff = def.Bff;
    // A negative audio_rate is rejected; 0 passes.
    vi.AudioRate = args.Int(at(7), def.AudioRate);
    if (vi.AudioRate < 0) {
        args.Fail(at(7), "must not be negative, got " + std::to_string(vi.AudioRate));
    }
    vi.Channels = def.Channels;
    vi.BytesPerSample = def.BytesPerSample;
    vi.FloatSamples = def.FloatSamples;
    // In the channels forms, channels must be 0..1024 and sample_type is matched
    // case-insensitively. "32bit" and "float" both use 4 bytes and differ only in FloatSamples.
    if (form.channels) {
        if (args.Defined(at(8))) {
            vi.Channels = args.Int(at(8), 1);
            if (vi.Channels < 0 || vi.Channels > 1024) {
                args.Fail(at(8), "must be 0 to 1024, got " + std::to_string(vi.Channels));
            }
        }
        if (args.Defined(at(9))) {
            const std::string type = Upper(args.String(at(9), ""));
            const int bytes = type == "8BIT"    ? 1
                              : type == "16BIT" ? 2
                              : type == "24BIT" ? 3
                              : type == "32BIT" ? 4
                              : type == "FLOAT" ? 4
                                                : 0;
            if (bytes == 0) {
                args.Fail("sample_type must be \"8bit\", \"16bit\", \"24bit\", \"32bit\" or "
                          "\"float\"");
            }
            vi.BytesPerSample = bytes;
            vi.FloatSamples = type == "FLOAT";
        }
    } else {
        // In the older forms, stereo chooses 2 or 1 channels, and sixteen_bit chooses 2-byte
        // integer or 4-byte float samples.
        if (args.Defined(at(8))) {
            vi.Channels = args.Bool(at(8), false) ? 2 : 1;
        }
        if (args.Defined(at(9))) {
            const bool sixteen = args.Bool(at(9), true);
            vi.FloatSamples = !sixteen;
            vi.BytesPerSample = sixteen ? 2 : 4;
        }
    }
    // This is ceil(samples * fpsNum / (fpsDen * rate)), using the rate just chosen. For example,
    // 441001 samples at 44100 Hz and 24/1 give (10584024+44099)/44100 = 241 frames. The result is
    // capped at INT_MAX.
    if (!modelVideo && modelAudio) {
        // An audio-only template lends its duration, rounded up to whole frames.
        const std::int64_t denom = std::int64_t{vi.FpsDenominator} * def.AudioRate;
        def.FrameCount = static_cast<int>(std::min<std::int64_t>(
            (def.AudioSamples * vi.FpsNumerator + denom - 1) / denom, INT_MAX));
    }
    // An explicit length overrides the template's. Audio is then recomputed from whole frames, so
    // it ends with the video.
    vi.FrameCount = args.Int(at(1), def.FrameCount);
    if (vi.FrameCount < 0) {
        args.Fail(at(1), "must not be negative, got " + std::to_string(vi.FrameCount));
    }
    vi.AudioSamples = vi.AudioSamplesFromFrames(vi.FrameCount);
    // RGB output is marked full range. YUV output is marked limited range with the SMPTE 170M
    // matrix.
    vi.Matrix = vi.IsRgb() ? ColourMatrix::Rgb : ColourMatrix::Smpte170m;
    vi.Range = vi.IsRgb() ? ColourRange::Full : ColourRange::Limited;
    // color defaults to 0. color_yuv must come without a nonzero color and only with YUV formats.
    // yuvGiven tells FillFrameAs to use the value as packed Y, U, V without converting it.
    int color = args.Int(at(10), 0);
    bool yuvGiven = false;
    if (extended && args.Defined(at(11))) {
        if (color != 0) {
            args.Fail("color and color_yuv are mutually exclusive");
        }
        if (vi.IsRgb()) {
            args.Fail("color_yuv only valid for YUV color spaces");
        }
        color = args.Int(at(11), 0);
        yuvGiven = true;
    }
    if (extended && args.Defined(at(13))) {
        // Each component as it is: R, G, B, A or Y, U, V.
        const EngineValue& given = args.Value(at(13));
        if (given.type != EngineValue::Type::Array) {
            args.Fail("colors must be an array");
        }
        // The number of components is 4 for RGB32 (R, G, B, A), 1 for Y8 and 3 for the other
        // formats. Extra array entries are ignored.
        const int components = vi.Format == PixelFormat::RGB32 ? 4
                               : vi.Format == PixelFormat::Y8  ? 1
                                                               : 3;
        if (static_cast<int>(given.ArraySize()) < components) {
            args.Fail("'colors' size " + std::to_string(given.ArraySize()) +
                      " is less than component count " + std::to_string(components));
        }
        int c[4] = {0, 0, 0, 0};
        for (int i = 0; i < components; ++i) {
            const EngineValue& v = (*given.array)[static_cast<std::size_t>(i)];
            if (v.type != EngineValue::Type::Int && v.type != EngineValue::Type::Float) {
                args.Fail("colors must hold numbers, got " + v.Describe());
            }
            const double x = v.type == EngineValue::Type::Int ? v.integer : v.number;
            // The value is rounded by adding 0.5 as a float and then truncating: 127.6 becomes 128
            // and -0.3 becomes 0. Anything outside 0..255 after rounding is rejected.
            const int level = static_cast<int>(static_cast<float>(x) + 0.5f);
            if (level < 0 || level > 255) {
                args.Fail("invalid color value (" + std::to_string(level) +
                          ") for 8-bit video format");
            }
            c[i] = level;
        }
        // RGB packs alpha into the top byte, then R, G, B. For example {255, 0, 0, 255} gives
        // 0xFFFF0000, which is negative as an int. YUV packs Y, U, V into the low 24 bits; for Y8,
        // U and V stay 0.
        if (vi.IsRgb()) {
            color = static_cast<int>((static_cast<std::uint32_t>(c[3]) << 24) |
                                     static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]));
        } else {
            color = c[0] << 16 | c[1] << 8 | c[2];
            yuvGiven = true;
        }
    }
    NewFrame frame = site.Context.Pool.New(vi.Format, vi.Width, vi.Height);
    FillFrameAs(*frame, color, yuvGiven);
    return EngineValue::Of(std::make_shared<StaticClip>(site.Context, "BlankClip", vi, frame));
}

// The plain signature uses the default form: no leading template, with stereo and sixteen_bit.
EngineValue BlankClip(const Arguments& args, CallSite& site) {
    return BlankClipOf(args, site, {});
}

EngineValue Import(const Arguments& args, CallSite& site) {
    // A relative filename is resolved against the calling script's folder, and the result of
    // evaluating that file is returned.
    std::string path = ResolvePath(site, args.String(0, ""));
    return site.Evaluator.EvaluateFile(path);
}

} // namespace

// The name is matched case-insensitively, and I420 and IYUV are both accepted as YV12. An unknown
// name yields Other, which PixelTypeArgument reports as an error.
PixelFormat PixelFormatFromName(const std::string& name) {
    std::string u = Upper(name);
    if (u == "RGB32") {
        return PixelFormat::RGB32;
    }
    if (u == "RGB24") {
        return PixelFormat::RGB24;
    }
    if (u == "YUY2") {
        return PixelFormat::YUY2;
    }
    if (u == "YV12" || u == "I420" || u == "IYUV") {
        return PixelFormat::YV12;
    }
    if (u == "YV24") {
        return PixelFormat::YV24;
    }
    if (u == "Y8") {
        return PixelFormat::Y8;
    }
    return PixelFormat::Other;
}

std::string ResolvePath(const CallSite& site, const std::string& file) {
    // A path passes through unchanged when it is absolute or when no script folder is known;
    // otherwise it is joined to that folder.
    std::filesystem::path p(file);
    if (p.is_absolute() || site.ScriptFolder.empty()) {
        return file;
    }
    return (std::filesystem::path(site.ScriptFolder) / p).string();
}

int RgbToYuvRec601(int rgb) {
    // Fixed point, 16 fractional bits, as AviSynth rounds it.
    const int cyb = static_cast<int>(0.114 * 219 / 255 * 65536 + 0.5);
    const int cyg = static_cast<int>(0.587 * 219 / 255 * 65536 + 0.5);
    const int cyr = static_cast<int>(0.299 * 219 / 255 * 65536 + 0.5);
    const int r = (rgb >> 16) & 255;
    const int g = (rgb >> 8) & 255;
    const int b = rgb & 255;
    const int y = (cyb * b + cyg * g + cyr * r + 0x108000) >> 16;
    // scaledY stretches luma back to a 0..255 scale in 16.16 fixed point. B-Y and R-Y are cut to
    // 10 fractional bits and multiplied by 10-bit reciprocals, which returns them to 16.16. Adding
    // 0x800000 (128<<16) centres them, and clip rounds and clamps to 0..255. The result packs Y, U
    // and V into bits 16–23, 8–15 and 0–7.
    const int scaledY = (y - 16) * static_cast<int>(255.0 / 219.0 * 65536 + 0.5);
    auto clip = [](int v) { return std::clamp((v + 32768) >> 16, 0, 255); };
    const int u =
        clip((((b << 16) - scaledY) >> 10) * static_cast<int>(1 / 2.018 * 1024 + 0.5) + 0x800000);
    const int v =
        clip((((r << 16) - scaledY) >> 10) * static_cast<int>(1 / 1.596 * 1024 + 0.5) + 0x800000);
    return (y << 16) | (u << 8) | v;
}

void FillFrame(EngineFrame& f, int rgb) {
    // FillFrame always treats the value as RGB and converts it for YUV frames.
    FillFrameAs(f, rgb, false);
}

void FillFrameAs(EngineFrame& f, int rgb, bool yuvGiven) {
    const int w = f.Width();
    const int h = f.Height();
    switch (f.Format()) {
    case PixelFormat::RGB32:
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
            for (int x = 0; x < w; ++x) {
                // RGB32 copies the 32-bit value in host byte order; on a little-endian host that
                // puts B, G, R, A in memory. RGB24 writes the low byte first explicitly on any
                // host.
                std::uint32_t c = static_cast<std::uint32_t>(rgb);
                std::memcpy(row + x * 4, &c, 4);
            }
        }
        break;
    case PixelFormat::RGB24:
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
            for (int x = 0; x < w; ++x) {
                row[x * 3] = static_cast<std::uint8_t>(rgb);
                row[x * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
                row[x * 3 + 2] = static_cast<std::uint8_t>(rgb >> 16);
            }
        }
        break;
    case PixelFormat::YUY2: {
        int yuv = yuvGiven ? rgb : RgbToYuvRec601(rgb);
        std::uint8_t Y = static_cast<std::uint8_t>(yuv >> 16);
        std::uint8_t U = static_cast<std::uint8_t>(yuv >> 8);
        std::uint8_t V = static_cast<std::uint8_t>(yuv);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
            // The loop steps one pixel pair at a time. The x+1<w test leaves out a trailing odd
            // column.
            for (int x = 0; x + 1 < w; x += 2) {
                row[x * 2] = Y;
                row[x * 2 + 1] = U;
                row[x * 2 + 2] = Y;
                row[x * 2 + 3] = V;
            }
        }
        break;
    }
    case PixelFormat::YV12:
    case PixelFormat::YV24:
    case PixelFormat::Y8: {
        int yuv = yuvGiven ? rgb : RgbToYuvRec601(rgb);
        int values[3] = {(yuv >> 16) & 255, (yuv >> 8) & 255, yuv & 255};
        // Each plane row is filled with that plane's component. Y8 has one plane, so only
        // values[0] is used. RowBytes limits each fill to the visible bytes, leaving the pitch
        // padding untouched.
        for (int p = 0; p < f.PlaneCount(); ++p) {
            for (int y = 0; y < f.Rows(p); ++y) {
                std::memset(f.Write(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p), values[p],
                            static_cast<std::size_t>(f.RowBytes(p)));
            }
        }
        break;
    }
    case PixelFormat::Other:
        break;
    }
}

// Allocates a pool frame in info's format and size and fills it with an RGB colour, converted when
// the format is YUV.
NewFrame BlankFrame(EngineContext& context, const ClipInfo& info, int rgb) {
    NewFrame frame = context.Pool.New(info.Format, info.Width, info.Height);
    FillFrame(*frame, rgb);
    return frame;
}

void AddSourceFunctions(FunctionTable& t) {
    // ColorBars takes width, height and pixel_type, matching its argument slots 0..2.
    t.Add("ColorBars", "int width?, int height?, string pixel_type?", ColorBars);
    t.Add("BlankClip",
          "int length?, int width?, int height?, string pixel_type?, float fps?, "
          "int fps_denominator?, int audio_rate?, bool stereo?, bool sixteen_bit?, "
          "color color?",
          BlankClip);
    // AviSynth+'s further forms: color_yuv, a template clip (first, or by name as clip) and
    // colors; channels and sample_type instead of stereo and sixteen_bit.
    const std::string head = "int length?, int width?, int height?, string pixel_type?, "
                             "float fps?, int fps_denominator?, int audio_rate?, ";
    const std::string tail = ", color color?, int color_yuv?, clip clip?, val colors?";
    // These loops register four further BlankClip signatures, one for each pairing of sound
    // parameters with a template placement. Without a template the slots are: length 0, the sound
    // parameters 7 and 8, color 9, color_yuv 10, clip 11 and colors 12, matching at(1) through
    // at(13). Each lambda captures channels by value, so each registration keeps its own form.
    for (const bool channels : {false, true}) {
        const std::string sound =
            channels ? "int channels?, string sample_type?" : "bool stereo?, bool sixteen_bit?";
        t.Add("BlankClip", head + sound + tail, [channels](const Arguments& a, CallSite& s) {
            return BlankClipOf(a, s, {false, channels});
        });
    }
    // A leading "clip template" shifts every slot by one, which BlankClipOf matches through k=1.
    for (const bool channels : {false, true}) {
        const std::string sound =
            channels ? "int channels?, string sample_type?" : "bool stereo?, bool sixteen_bit?";
        t.Add("BlankClip", "clip template, " + head + sound + tail,
              [channels](const Arguments& a, CallSite& s) {
                  return BlankClipOf(a, s, {true, channels});
              });
    }
    // Import takes a single filename.
    t.Add("Import", "string filename", Import);
}

} // namespace tov::engine
