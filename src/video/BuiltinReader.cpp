/*
 * Evaluates a script file with the built-in evaluator and serves the resulting clip's frames,
 * either in the clip's own format or as RGB32. OpenBuiltin evaluates the file and turns any
 * failure into a CantLoad result rather than throwing. It reports an audio-only result as NoVideo,
 * and otherwise wraps the clip in a BuiltinReader whose properties it copies into the result. The
 * reader fills its properties once at construction, and every frame request goes through Fetch,
 * which checks the range and turns exceptions into Error. Frame keeps a converter between calls
 * and makes a new one only when the frame's format or size no longer fits it.
 */
#include "video/BuiltinReader.h"

#include "graph/Errors.h"
#include "video/ScriptEvaluator.h"
#include "video/SwsConverter.h"

#include <cstring>
#include <exception>

namespace tov::engine {

// The properties are taken once from the clip's info, and Fetch's range check later relies on
// FrameCount from here.
BuiltinReader::BuiltinReader(std::shared_ptr<EngineContext> context, ClipPtr clip)
    : context_(std::move(context)), clip_(std::move(clip)) {
    const ClipInfo& vi = clip_->Info();
    properties_.Width = vi.Width;
    properties_.Height = vi.Height;
    properties_.FrameCount = vi.NumFrames;
    properties_.FpsNumerator = vi.FpsNumerator;
    properties_.FpsDenominator = vi.FpsDenominator;
    properties_.Format = vi.Format;
    properties_.FormatName = PixelFormatName(vi.Format);
}

// The clip is released in the body, before any member is destroyed, so it goes while context_ is
// still held.
BuiltinReader::~BuiltinReader() {
    clip_.reset();
}

FramePtr BuiltinReader::Fetch(int n) {
    // With 100 frames, n = 100 throws and the message reads "0 to 99"; a clip with 0 frames
    // rejects every n.
    if (n < 0 || n >= properties_.FrameCount) {
        throw Error("frame " + std::to_string(n) + " is outside the clip, which has " +
                    std::to_string(properties_.FrameCount) + " frames (0 to " +
                    std::to_string(properties_.FrameCount - 1) + ")");
    }
    // bad_alloc is caught first because it also derives from std::exception; either way the
    // message names the frame.
    try {
        return clip_->GetFrame(n);
    } catch (const std::bad_alloc&) {
        throw Error("frame " + std::to_string(n) + ": out of memory");
    } catch (const std::exception& e) {
        throw Error("frame " + std::to_string(n) + ": " + e.what());
    }
}

FrameImage BuiltinReader::NativeFrame(int n) {
    FramePtr f = Fetch(n);
    FrameImage image = FrameImage::Make(f->Format(), f->Width(), f->Height());
    // Only planes present in both frames are copied, and each row copies RowBytes rather than
    // Pitch, so the source's row padding is left behind.
    for (int p = 0; p < f->PlaneCount() && p < image.PlaneCount; ++p) {
        for (int y = 0; y < f->Rows(p); ++y) {
            std::memcpy(image.Row(p, y), f->Read(p) + static_cast<std::ptrdiff_t>(y) * f->Pitch(p),
                        static_cast<std::size_t>(f->RowBytes(p)));
        }
    }
    return image;
}

FrameImage BuiltinReader::Frame(int n) {
    FramePtr f = Fetch(n);
    // The output is always RGB32 at the source's width and height, whatever the source format.
    FrameImage image = FrameImage::Make(PixelFormat::RGB32, f->Width(), f->Height());
    switch (f->Format()) {
    case PixelFormat::RGB32:
        for (int y = 0; y < f->Height(); ++y) {
            std::memcpy(image.Row(0, y), f->Read(0) + static_cast<std::ptrdiff_t>(y) * f->Pitch(0),
                        static_cast<std::size_t>(f->RowBytes(0)));
        }
        break;
    // RGB24 is widened by hand: with width 2, source bytes 0..5 land in bytes 0..2 and 4..6, and
    // bytes 3 and 7 are set to 255.
    case PixelFormat::RGB24:
        for (int y = 0; y < f->Height(); ++y) {
            const std::uint8_t* s = f->Read(0) + static_cast<std::ptrdiff_t>(y) * f->Pitch(0);
            std::uint8_t* d = image.Row(0, y);
            for (int x = 0; x < f->Width(); ++x) {
                d[x * 4] = s[x * 3];
                d[x * 4 + 1] = s[x * 3 + 1];
                d[x * 4 + 2] = s[x * 3 + 2];
                d[x * 4 + 3] = 255;
            }
        }
        break;
    default: {
        // A converter is made on first use, or made anew when the cached one does not fit this
        // frame's format and size.
        if (!display_ || !display_->Fits(f->Format(), f->Width(), f->Height(), PixelFormat::RGB32,
                                         f->Width(), f->Height())) {
            display_ = std::make_unique<SwsConverter>(f->Format(), f->Width(), f->Height(),
                                                      PixelFormat::RGB32, f->Width(), f->Height());
        }
        // Only plane 0 is set, since RGB32 is a single packed plane.
        WritablePlaneRefs dst;
        dst.data[0] = image.Row(0, 0);
        dst.pitch[0] = image.Stride();
        display_->Convert(SwsConverter::Planes(*f), dst);
        break;
    }
    }
    return image;
}

OpenResult OpenBuiltin(const std::shared_ptr<EngineContext>& context, const std::string& path) {
    OpenResult result;
    result.UsedBackend = Backend::Builtin;
    ClipPtr clip;
    try {
        ScriptEvaluator evaluator(*context, FunctionTable::Builtin());
        EngineValue value = evaluator.EvaluateFile(path);
        clip = value.clip;
    } catch (const std::bad_alloc&) {
        result.Failure = OpenFailure::CantLoad;
        result.Detail = "out of memory while the script was evaluated";
        return result;
    } catch (const std::exception& e) {
        result.Failure = OpenFailure::CantLoad;
        result.Detail = e.what();
        return result;
    }
    // A clip without video is reported as NoVideo instead of being handed to a reader.
    if (!clip->Info().HasVideo()) {
        result.Failure = OpenFailure::NoVideo;
        result.Detail = "the script's result is audio only";
        return result;
    }
    auto reader = std::make_unique<BuiltinReader>(context, std::move(clip));
    // Properties are read from the reader before ownership moves into the result.
    result.Properties = reader->Properties();
    result.Reader = std::move(reader);
    return result;
}

} // namespace tov::engine
