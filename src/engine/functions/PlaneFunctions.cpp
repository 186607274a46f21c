// Functions that move planes and rows between clips and frames: ExtractY/U/V/R/G/B/A,
// PlaneToY, UToY/VToY (and their 8 forms), SeparateRows/Columns, WeaveRows/Columns; and the
// functions that leave the frames alone (Preroll, EnsureVBRMP3Sync).
#include "base/Errors.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace tov::engine {

namespace {

ClipPtr Video(const Arguments& args) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    return c;
}

// Where a sample of a plane lives: plane p of the frame, from offset with step bytes between
// samples (packed formats hold several channels in one plane).
struct Source {
    int plane = 0;
    int offset = 0;
    int step = 1;
};

// One channel of the source as a picture of its own: as Y8 (toY8), or as luma of the
// source's format with neutral chroma (UToY, VToY).
class PlaneClip : public FilterClip {
public:
    PlaneClip(ClipPtr child, std::string name, const ClipInfo& info, Source from)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached), from_(from) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame dst = NewFrameLike(vi_);
        const bool yuy2 = vi_.Format == PixelFormat::YUY2;
        for (int y = 0; y < vi_.Height; ++y) {
            const std::uint8_t* s = src->Read(from_.plane) +
                                    static_cast<std::ptrdiff_t>(y) * src->Pitch(from_.plane) +
                                    from_.offset;
            std::uint8_t* d = dst->Write(0) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(0);
            for (int x = 0; x < vi_.Width; ++x) {
                if (yuy2) {
                    d[x * 2] = s[x * from_.step];
                    d[x * 2 + 1] = 128;
                } else {
                    d[x] = s[x * from_.step];
                }
            }
        }
        for (int p = 1; p < dst->PlaneCount(); ++p) {
            for (int y = 0; y < dst->Rows(p); ++y) {
                std::memset(dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p), 128,
                            static_cast<std::size_t>(dst->RowBytes(p)));
            }
        }
        return dst;
    }

private:
    Source from_;
};

// plane: 'Y', 'U', 'V', 'R', 'G', 'B' or 'A'; toY8: the result is Y8, else (U and V only)
// the source's format at the size of the chroma plane.
EngineValue PlaneOf(const Arguments& args, char plane, bool toY8) {
    ClipPtr c = Video(args);
    const ClipInfo& in = c->Info();
    const bool yuvPlane = plane == 'Y' || plane == 'U' || plane == 'V';
    if (plane == 'A' && in.Format != PixelFormat::RGB32) {
        args.Fail("Clip has no Alpha channel!");
    }
    if (yuvPlane && in.IsRgb()) {
        args.Fail("clip is not YUV!");
    }
    if (!yuvPlane && plane != 'A' && !in.IsRgb()) {
        args.Fail("clip is not planar RGB!");
    }
    if (plane != 'Y' && yuvPlane && in.Format == PixelFormat::Y8) {
        args.Fail("channel cannot be extracted from a greyscale clip!");
    }
    if (plane == 'Y' && in.Format == PixelFormat::Y8) {
        return EngineValue::Of(c);
    }
    ClipInfo vi = in;
    Source from;
    if (in.IsRgb()) {
        const int bpp = in.Format == PixelFormat::RGB32 ? 4 : 3;
        from.step = bpp;
        from.offset = plane == 'B' ? 0 : plane == 'G' ? 1 : plane == 'R' ? 2 : 3;
        if (plane == 'A') {
            vi.Range = ColourRange::Full;
        }
    } else if (in.Format == PixelFormat::YUY2) {
        from.step = plane == 'Y' ? 2 : 4;
        from.offset = plane == 'Y' ? 0 : plane == 'U' ? 1 : 3;
    } else {
        from.plane = plane == 'Y' ? 0 : plane == 'U' ? 1 : 2;
    }
    if (plane == 'U' || plane == 'V') {
        vi.Width /= in.SubsamplingX();
        vi.Height /= in.SubsamplingY();
    }
    vi.Chroma = ChromaSite::Unset;
    if (toY8) {
        vi.Format = PixelFormat::Y8;
    } else {
        vi.Chroma = in.Chroma;
        if ((vi.Format == PixelFormat::YUY2 || vi.Format == PixelFormat::YV12) &&
            (vi.Width % 2 != 0 || (vi.Format == PixelFormat::YV12 && vi.Height % 2 != 0))) {
            args.Fail("the chroma plane, " + std::to_string(vi.Width) + "x" +
                      std::to_string(vi.Height) + ", is no size a " + PixelFormatName(vi.Format) +
                      " clip can have");
        }
    }
    return EngineValue::Of(std::make_shared<PlaneClip>(c, args.Function(), vi, from));
}

EngineValue PlaneToY(const Arguments& args, CallSite&) {
    const std::string name = args.String(1, "Y");
    const char plane =
        name.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))) : 0;
    if (std::string("YUVRGBA").find(plane) == std::string::npos || plane == 0) {
        args.Fail("Invalid plane!");
    }
    return PlaneOf(args, plane, true);
}

// Rows and columns of frames interleaved into frames of their own, and back; AviSynth+'s
// sample orders, which for YUY2 columns and subsampled chroma are its own.
class SeparateClip : public FilterClip {
public:
    SeparateClip(ClipPtr child, std::string name, const ClipInfo& info, int interval, bool rows)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached), interval_(interval),
          rows_(rows) {}

protected:
    FramePtr MakeFrame(int n) override {
        const int m = n % interval_;
        FramePtr src = child_->GetFrame(n / interval_);
        NewFrame dst = NewFrameLike(vi_);
        for (int p = 0; p < dst->PlaneCount(); ++p) {
            for (int y = 0; y < dst->Rows(p); ++y) {
                std::uint8_t* d = dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p);
                if (rows_) {
                    std::memcpy(d,
                                src->Read(p) +
                                    static_cast<std::ptrdiff_t>(y * interval_ + m) * src->Pitch(p),
                                static_cast<std::size_t>(dst->RowBytes(p)));
                    continue;
                }
                const std::uint8_t* s =
                    src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p);
                Columns(s, d, dst->RowBytes(p), m);
            }
        }
        return dst;
    }

private:
    void Columns(const std::uint8_t* s, std::uint8_t* d, int bytes, int m) const {
        switch (vi_.Format) {
        case PixelFormat::YUY2:
            for (int i = m * 2, j = 0; j < bytes; i += interval_ * 4, j += 4) {
                d[j] = s[i];
                d[j + 2] = s[i + interval_ * 2];
                d[j + 1] = s[i + m * 2 + 1];
                d[j + 3] = s[i + m * 2 + 3];
            }
            break;
        case PixelFormat::RGB32:
        case PixelFormat::RGB24: {
            const int bpp = vi_.Format == PixelFormat::RGB32 ? 4 : 3;
            for (int j = 0; j < bytes / bpp; ++j) {
                std::memcpy(d + j * bpp, s + (m + j * interval_) * bpp,
                            static_cast<std::size_t>(bpp));
            }
            break;
        }
        default:
            for (int j = 0; j < bytes; ++j) {
                d[j] = s[m + j * interval_];
            }
            break;
        }
    }

    int interval_;
    bool rows_;
};

class WeaveClip : public FilterClip {
public:
    WeaveClip(ClipPtr child, std::string name, const ClipInfo& info, int period, bool rows)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached), period_(period),
          rows_(rows) {}

protected:
    FramePtr MakeFrame(int n) override {
        NewFrame dst = NewFrameLike(vi_);
        const int frames = child_->Info().FrameCount;
        for (int m = 0; m < period_; ++m) {
            const std::int64_t k = std::int64_t{n} * period_ + m;
            FramePtr src =
                child_->GetFrame(static_cast<int>(std::min<std::int64_t>(k, frames - 1)));
            for (int p = 0; p < src->PlaneCount(); ++p) {
                for (int y = 0; y < src->Rows(p); ++y) {
                    const std::uint8_t* s =
                        src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p);
                    if (rows_) {
                        std::memcpy(dst->Write(p) + static_cast<std::ptrdiff_t>(y * period_ + m) *
                                                        dst->Pitch(p),
                                    s, static_cast<std::size_t>(src->RowBytes(p)));
                        continue;
                    }
                    Columns(s, dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p),
                            src->RowBytes(p), m);
                }
            }
        }
        return dst;
    }

private:
    void Columns(const std::uint8_t* s, std::uint8_t* d, int bytes, int m) const {
        switch (vi_.Format) {
        case PixelFormat::YUY2:
            for (int i = m * 2, j = 0; j < bytes; i += period_ * 4, j += 4) {
                d[i] = s[j];
                d[i + period_ * 2] = s[j + 2];
                d[i + m * 2 + 1] = s[j + 1];
                d[i + m * 2 + 3] = s[j + 3];
            }
            break;
        case PixelFormat::RGB32:
        case PixelFormat::RGB24: {
            const int bpp = vi_.Format == PixelFormat::RGB32 ? 4 : 3;
            for (int j = 0; j < bytes / bpp; ++j) {
                std::memcpy(d + (m + j * period_) * bpp, s + j * bpp,
                            static_cast<std::size_t>(bpp));
            }
            break;
        }
        default:
            for (int j = 0; j < bytes; ++j) {
                d[m + j * period_] = s[j];
            }
            break;
        }
    }

    int period_;
    bool rows_;
};

EngineValue Separate(const Arguments& args, bool rows) {
    ClipPtr c = Video(args);
    const int interval = args.Int(1, 1);
    if (interval == 1) {
        return EngineValue::Of(c);
    }
    ClipInfo vi = c->Info();
    const std::string what = rows ? "height" : "width";
    const int size = rows ? vi.Height : vi.Width;
    if (interval <= 0) {
        args.Fail("interval must be greater than zero.");
    }
    if (interval > size) {
        args.Fail("interval must be less than or equal " + what + ".");
    }
    if (size % interval != 0) {
        args.Fail(what + " must be mod " + std::to_string(interval) + ".");
    }
    (rows ? vi.Height : vi.Width) /= interval;
    vi.MulDivFps(static_cast<std::uint32_t>(interval), 1);
    const std::int64_t frames = std::int64_t{vi.FrameCount} * interval;
    if (frames > INT_MAX) {
        args.Fail("Maximum number of frames exceeded.");
    }
    vi.FrameCount = static_cast<int>(frames);
    if (!rows && (vi.Format == PixelFormat::YUY2 || vi.Format == PixelFormat::YV12) &&
        (vi.Width & 1) != 0) {
        args.Fail(std::string(vi.Format == PixelFormat::YUY2 ? "YUY2" : "YUV420") +
                  " output width must be even.");
    }
    if (rows && vi.Format == PixelFormat::YV12 && (vi.Height & 1) != 0) {
        args.Fail("YUV420 output height must be even.");
    }
    return EngineValue::Of(std::make_shared<SeparateClip>(c, args.Function(), vi, interval, rows));
}

EngineValue Weave(const Arguments& args, bool rows) {
    ClipPtr c = Video(args);
    const int period = args.Int(1, 1);
    if (period == 1) {
        return EngineValue::Of(c);
    }
    if (period <= 0) {
        args.Fail("period must be greater than zero.");
    }
    ClipInfo vi = c->Info();
    const std::int64_t size = std::int64_t{rows ? vi.Height : vi.Width} * period;
    if (size > 16384) {
        args.Fail("the result would be larger than 16384 pixels on a side");
    }
    (rows ? vi.Height : vi.Width) = static_cast<int>(size);
    vi.MulDivFps(1, static_cast<std::uint32_t>(period));
    vi.FrameCount = static_cast<int>((std::int64_t{vi.FrameCount} + period - 1) / period);
    return EngineValue::Of(std::make_shared<WeaveClip>(c, args.Function(), vi, period, rows));
}

} // namespace

void AddPlaneFunctions(FunctionTable& t) {
    struct Extract {
        const char* name;
        char plane;
        bool toY8;
    };
    for (const Extract e :
         {Extract{"ExtractY", 'Y', true}, Extract{"ExtractU", 'U', true},
          Extract{"ExtractV", 'V', true}, Extract{"ExtractR", 'R', true},
          Extract{"ExtractG", 'G', true}, Extract{"ExtractB", 'B', true},
          Extract{"ExtractA", 'A', true}, Extract{"UToY8", 'U', true}, Extract{"VToY8", 'V', true},
          Extract{"UToY", 'U', false}, Extract{"VToY", 'V', false}}) {
        const char plane = e.plane;
        const bool toY8 = e.toY8;
        t.Add(e.name, "clip clip",
              [plane, toY8](const Arguments& a, CallSite&) { return PlaneOf(a, plane, toY8); });
    }
    t.Add("PlaneToY", "clip clip, string plane?", PlaneToY);
    t.Add("SeparateRows", "clip clip, int interval",
          [](const Arguments& a, CallSite&) { return Separate(a, true); });
    t.Add("SeparateColumns", "clip clip, int interval",
          [](const Arguments& a, CallSite&) { return Separate(a, false); });
    t.Add("WeaveRows", "clip clip, int period",
          [](const Arguments& a, CallSite&) { return Weave(a, true); });
    t.Add("WeaveColumns", "clip clip, int period",
          [](const Arguments& a, CallSite&) { return Weave(a, false); });
    // Frames and sound are served as they are: the engine reads sources frame by frame and
    // never decodes sound, so there is nothing to roll or resynchronise.
    t.Add("Preroll", "clip clip, int video?, float audio?",
          [](const Arguments& a, CallSite&) { return EngineValue::Of(a.Clip(0)); });
    t.Add("EnsureVBRMP3Sync", "clip clip",
          [](const Arguments& a, CallSite&) { return EngineValue::Of(a.Clip(0)); });
}

} // namespace tov::engine
