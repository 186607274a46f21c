// Colour format conversions: ConvertToRGB, ConvertToRGB32, ConvertToRGB24, ConvertToYUY2,
// ConvertToYV12, ConvertToYV24, ConvertToY8. Matrix BT.601 with limited-range YUV, as
// AviSynth's default; the pixel work is one libswscale context per node.
#include "graph/Errors.h"
#include "video/EngineFunctions.h"
#include "video/SwsConverter.h"

#include <algorithm>
#include <cstring>

namespace tov::engine {

namespace {

// A cached filter that converts its child's frames to the format in vi_; it builds a converter at
// construction except for RGB24 to RGB32 and back, which MakeFrame copies by hand.
class ConvertClip : public FilterClip {
public:
    ConvertClip(ClipPtr child, std::string name, const ClipInfo& info)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached) {
        // child_ is used because the constructor's child parameter has already been moved into the
        // base.
        const ClipInfo& in = child_->Info();
        if (!Direct(in.Format, vi_.Format)) {
            // AviSynth resamples chroma with its bicubic (Mitchell-Netravali, b = c = 1/3).
            const double mitchell[2] = {1.0 / 3, 1.0 / 3};
            // libswscale takes grey as full range; AviSynth's Y8 is limited like its YUV, so
            // grey goes through YV24 with neutral chroma.
            PixelFormat from = in.Format == PixelFormat::Y8 ? PixelFormat::YV24 : in.Format;
            // The converter's source format is YV24 for Y8 input, matching the YV24 frames that
            // MakeFrame feeds it after GreyAsYv24.
            converter_ =
                std::make_unique<SwsConverter>(from, in.Width, in.Height, vi_.Format, vi_.Width,
                                               vi_.Height, ScaleKernel::Bicubic, mitchell);
        }
    }

protected:
    // The order matters: grey becomes YV24 first, studio RGB is stretched next, and only then is
    // the frame converted or copied.
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        if (src->Format() == PixelFormat::Y8) {
            src = GreyAsYv24(*src);
        }
        // The stretch happens only when the output is YUV; RGB-to-RGB keeps the limited range,
        // which Convert records by keeping LimitedRgb.
        if (child_->Info().LimitedRgb && !vi_.IsRgb()) {
            src = ExpandStudioRgb(*src);
        }
        if (converter_) {
            converter_->Convert(*src, *dst);
            // The alpha byte of an RGB32 result is forced to 255 after the converter has written
            // the colours.
            if (vi_.Format == PixelFormat::RGB32) {
                SetAlpha(*dst);
            }
            return dst;
        }
        // RGB24 <-> RGB32 by hand: the alpha AviSynth gives a new RGB32 frame is 255.
        const int w = vi_.Width;
        for (int y = 0; y < vi_.Height; ++y) {
            const std::uint8_t* s = src->Read(0) + static_cast<std::ptrdiff_t>(y) * src->Pitch(0);
            std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
            if (vi_.Format == PixelFormat::RGB32) {
                for (int x = 0; x < w; ++x) {
                    d[x * 4] = s[x * 3];
                    d[x * 4 + 1] = s[x * 3 + 1];
                    d[x * 4 + 2] = s[x * 3 + 2];
                    d[x * 4 + 3] = 255;
                }
            } else {
                // RGB32 to RGB24 keeps the first three bytes of each pixel and drops the fourth.
                for (int x = 0; x < w; ++x) {
                    d[x * 3] = s[x * 4];
                    d[x * 3 + 1] = s[x * 4 + 1];
                    d[x * 3 + 2] = s[x * 4 + 2];
                }
            }
        }
        return dst;
    }

private:
    static bool Direct(PixelFormat from, PixelFormat to) {
        return (from == PixelFormat::RGB24 && to == PixelFormat::RGB32) ||
               (from == PixelFormat::RGB32 && to == PixelFormat::RGB24);
    }
    // Luma rows are copied as they are, and both chroma planes are filled with 128 at full width,
    // since YV24 chroma is not subsampled.
    FramePtr GreyAsYv24(const EngineFrame& grey) {
        NewFrame f = context_.Pool.New(PixelFormat::YV24, grey.Width(), grey.Height());
        for (int y = 0; y < grey.Height(); ++y) {
            std::memcpy(f->Write(0) + static_cast<std::ptrdiff_t>(y) * f->Pitch(0),
                        grey.Read(0) + static_cast<std::ptrdiff_t>(y) * grey.Pitch(0),
                        static_cast<std::size_t>(grey.Width()));
            std::memset(f->Write(1) + static_cast<std::ptrdiff_t>(y) * f->Pitch(1), 128,
                        static_cast<std::size_t>(grey.Width()));
            std::memset(f->Write(2) + static_cast<std::ptrdiff_t>(y) * f->Pitch(2), 128,
                        static_cast<std::size_t>(grey.Width()));
        }
        return f;
    }

    // Studio-range RGB stretched to full range, so that libswscale's full-range matrix gives
    // what AviSynth's limited-to-limited matrix gives.
    FramePtr ExpandStudioRgb(const EngineFrame& rgb) {
        NewFrame f = context_.Pool.New(rgb.Format(), rgb.Width(), rgb.Height());
        std::uint8_t lut[256];
        // Example: 16 gives 0.5 and becomes 0, 126 gives about 128.6 and becomes 128, and 235
        // gives 255.5 and is clamped to 255; values below 16 clamp to 0.
        for (int i = 0; i < 256; ++i) {
            lut[i] =
                static_cast<std::uint8_t>(std::clamp((i - 16) * 255.0 / 219.0 + 0.5, 0.0, 255.0));
        }
        for (int y = 0; y < rgb.Height(); ++y) {
            const std::uint8_t* s = rgb.Read(0) + static_cast<std::ptrdiff_t>(y) * rgb.Pitch(0);
            std::uint8_t* d = f->Write(0) + static_cast<std::ptrdiff_t>(y) * f->Pitch(0);
            // Every byte of the row goes through the table, so for RGB32 the fourth byte is
            // stretched as well.
            for (int x = 0; x < rgb.RowBytes(0); ++x) {
                d[x] = lut[s[x]];
            }
        }
        return f;
    }

    // Writes 255 into the fourth byte of every pixel of plane 0, leaving colours untouched.
    static void SetAlpha(EngineFrame& f) {
        for (int y = 0; y < f.Height(); ++y) {
            std::uint8_t* d = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
            for (int x = 0; x < f.Width(); ++x) {
                d[x * 4 + 3] = 255;
            }
        }
    }

    std::unique_ptr<SwsConverter> converter_;
};

EngineValue Convert(const Arguments& args, PixelFormat to) {
    ClipPtr c = args.Clip(0);
    const ClipInfo& in = c->Info();
    if (!in.HasVideo()) {
        args.Fail("the clip has no video");
    }
    // When the clip is already in the target format, the clip itself is returned and no node is
    // added.
    if (in.Format == to) {
        return EngineValue::Of(c);
    }
    // YV12 needs even width and height, so 641x480 fails; YUY2 needs only an even width.
    if (to == PixelFormat::YV12 && ((in.Width & 1) != 0 || (in.Height & 1) != 0)) {
        args.Fail("Image width and height must be multiples of 2 for YV12, got " +
                  std::to_string(in.Width) + "x" + std::to_string(in.Height));
    }
    if (to == PixelFormat::YUY2 && (in.Width & 1) != 0) {
        args.Fail("Image width must be even for YUY2, got " + std::to_string(in.Width));
    }
    ClipInfo vi = in;
    vi.Format = to;
    // LimitedRgb survives only into an RGB target; for a YUV target, MakeFrame has already
    // stretched the range.
    vi.LimitedRgb = in.LimitedRgb && vi.IsRgb();
    // ChromaLeft is set for YV12 and YUY2 targets and cleared for every other target, whatever the
    // input had.
    vi.ChromaLeft = to == PixelFormat::YV12 || to == PixelFormat::YUY2;
    return EngineValue::Of(std::make_shared<ConvertClip>(c, args.Function(), vi));
}

} // namespace

// Registers seven names; ConvertToRGB and ConvertToRGB32 both produce RGB32.
void AddConvertFunctions(FunctionTable& t) {
    struct Target {
        const char* name;
        PixelFormat format;
    };
    for (Target target :
         {Target{"ConvertToRGB", PixelFormat::RGB32}, Target{"ConvertToRGB32", PixelFormat::RGB32},
          Target{"ConvertToRGB24", PixelFormat::RGB24}, Target{"ConvertToYUY2", PixelFormat::YUY2},
          Target{"ConvertToYV12", PixelFormat::YV12}, Target{"ConvertToYV24", PixelFormat::YV24},
          Target{"ConvertToY8", PixelFormat::Y8}}) {
        // The lambda captures the target by value, so each registered name keeps its own format
        // after the loop ends.
        t.Add(target.name, "clip clip",
              [target](const Arguments& a, CallSite&) { return Convert(a, target.format); });
    }
}

} // namespace tov::engine
