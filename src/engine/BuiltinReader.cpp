/*
 * Wraps an evaluated clip as a FrameReader. Evaluating the script, pulling a frame, converting it
 * and tearing the graph down all go through context_->Runner, so they run on the engine's
 * deep-stack thread. Fetch checks the frame number, runs a convert function there and rewrites
 * what it throws: Error and a lack of memory become Error, any other exception InternalError, each
 * prefixed with "frame N". Frame converts to RGB32 through ToRgb32, which keeps one ColorConverter
 * in display_; NativeFrame copies the planes in the frame's own format.
 */
#include "engine/BuiltinReader.h"

#include "base/Errors.h"
#include "base/InternalError.h"
#include "engine/FunctionTable.h"
#include "engine/ScriptEvaluator.h"
#include "engine/pixels/ColorConvert.h"

#include <cstring>
#include <exception>

namespace tov::engine {

BuiltinReader::BuiltinReader(std::shared_ptr<EngineContext> context, ClipPtr clip)
    : context_(std::move(context)), clip_(std::move(clip)) {
    // The cast copies only the VideoProperties part of the clip's ClipInfo; FormatName, which
    // ClipInfo leaves empty, is filled in on the next line.
    properties_ = static_cast<const VideoProperties&>(clip_->Info());
    properties_.FormatName = PixelFormatName(properties_.Format);
}

BuiltinReader::~BuiltinReader() {
    // A long chain is torn down by recursion, on the engine's deep stack.
    context_->Runner.Run([this] {
        // Both are let go inside the work, so the graph's recursive destructors and the
        // converter's release run on the runner's thread and not on the caller's.
        clip_.reset();
        display_.reset();
    });
}

FrameImage BuiltinReader::Fetch(int n,
                                const std::function<FrameImage(const EngineFrame&)>& convert) {
    // Checked here, before the runner is entered, because EngineClip::GetFrame would clamp an
    // outside number to the clip's first or last frame rather than fail.
    if (n < 0 || n >= properties_.FrameCount) {
        throw Error("frame " + std::to_string(n) + " is outside the clip, which has " +
                    std::to_string(properties_.FrameCount) + " frames (0 to " +
                    std::to_string(properties_.FrameCount - 1) + ")");
    }
    FrameImage image;
    try {
        // The frame is pulled and let go on the engine's thread: the pool and the cache are
        // that thread's alone.
        context_->Runner.Run([&] {
            FramePtr f = clip_->GetFrame(n);
            image = convert(*f);
        });
    } catch (const std::bad_alloc&) {
        // A lack of memory becomes an ordinary Error, as in "frame 12: out of memory", so the
        // command reports it with status 2.
        throw Error("frame " + std::to_string(n) + ": out of memory");
    } catch (const Error& e) {
        throw Error("frame " + std::to_string(n) + ": " + e.what());
    } catch (const InternalError& e) {
        // InternalError is caught before std::exception so that its Reason() is kept; Error is
        // caught before both so that it stays the script's error.
        throw InternalError("frame " + std::to_string(n) + ": " + e.Reason());
    } catch (const std::exception& e) {
        // Anything but the engine's own errors is a fault of the engine, not of the script.
        throw InternalError("frame " + std::to_string(n) + ": " + e.what());
    }
    return image;
}

FrameImage BuiltinReader::NativeFrame(int n) {
    return Fetch(n, [](const EngineFrame& f) {
        // MakeUnfilled is kept only when the copy below covers every byte: the same plane count,
        // and for each plane the same rows and row bytes. Otherwise Make is used, so no part of
        // the image is left as MakeUnfilled leaves it.
        FrameImage image = FrameImage::MakeUnfilled(f.Format(), f.Width(), f.Height());
        bool whole = f.PlaneCount() == image.PlaneCount;
        for (int p = 0; p < f.PlaneCount() && p < image.PlaneCount; ++p) {
            whole = whole && f.Rows(p) == image.Planes[p].Rows &&
                    f.RowBytes(p) == image.Planes[p].RowBytes;
        }
        if (!whole) {
            image = FrameImage::Make(f.Format(), f.Width(), f.Height());
        }
        // Rows go one at a time because the frame's pitch may be wider than its row bytes; only
        // RowBytes of each row are copied, so the padding never reaches the image.
        for (int p = 0; p < f.PlaneCount() && p < image.PlaneCount; ++p) {
            for (int y = 0; y < f.Rows(p); ++y) {
                std::memcpy(image.Row(p, y),
                            f.Read(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p),
                            static_cast<std::size_t>(f.RowBytes(p)));
            }
        }
        return image;
    });
}

FrameImage BuiltinReader::Frame(int n) {
    // ToRgb32 uses display_ and the pool, and it runs only inside Fetch's work, on the engine's
    // thread.
    return Fetch(n, [this](const EngineFrame& f) { return ToRgb32(f); });
}

FrameImage BuiltinReader::ToRgb32(const EngineFrame& frame) {
    const EngineFrame* f = &frame;
    FrameImage image = FrameImage::MakeUnfilled(PixelFormat::RGB32, f->Width(), f->Height());
    switch (f->Format()) {
    case PixelFormat::RGB32:
        for (int y = 0; y < f->Height(); ++y) {
            std::memcpy(image.Row(0, y), f->Read(0) + static_cast<std::ptrdiff_t>(y) * f->Pitch(0),
                        static_cast<std::size_t>(f->RowBytes(0)));
        }
        break;
    case PixelFormat::RGB24:
        for (int y = 0; y < f->Height(); ++y) {
            const std::uint8_t* s = f->Read(0) + static_cast<std::ptrdiff_t>(y) * f->Pitch(0);
            std::uint8_t* d = image.Row(0, y);
            for (int x = 0; x < f->Width(); ++x) {
                // Each 3-byte pixel keeps its byte order in the first three bytes of a 4-byte
                // pixel, and the fourth byte is 255. For a width of 2, source bytes 0–5 go to 0–2
                // and 4–6, and bytes 3 and 7 are 255.
                d[x * 4] = s[x * 3];
                d[x * 4 + 1] = s[x * 3 + 1];
                d[x * 4 + 2] = s[x * 3 + 2];
                d[x * 4 + 3] = 255;
            }
        }
        break;
    default: {
        // Shown as ConvertToRGB32 makes it, since AviSynth displays its YUV that way too.
        if (!display_ || display_->From() != f->Format() || display_->Width() != f->Width() ||
            display_->Height() != f->Height()) {
            // The clip's own marks, as ConvertToRGB32 reads them; a clip marked with a matrix
            // that has no weights is shown as BT.601 rather than not at all.
            ConversionColours colours;
            if (!ColoursFor(clip_->Info(), PixelFormat::RGB32, colours)) {
                colours = ConversionColours{};
                colours.FullYuv = clip_->Info().Range == ColourRange::Full;
            }
            // And 4:2:0 chroma where the clip says it sits, as ConvertToRGB32 takes it.
            ChromaOptions chroma;
            if (f->Format() == PixelFormat::YV12 && clip_->Info().Chroma != ChromaSite::Unset) {
                chroma.In = clip_->Info().Chroma;
            }
            // The converter is rebuilt only when the format or size changes; the colours and the
            // chroma come from the clip's info, which the check does not compare.
            display_ = std::make_unique<ColorConverter>(f->Format(), PixelFormat::RGB32, f->Width(),
                                                        f->Height(), colours, chroma);
        }
        // The conversion writes into a frame from the engine's pool, and its rows are then copied
        // out by pitch into the image that is returned.
        NewFrame rgb = context_->Pool.New(PixelFormat::RGB32, f->Width(), f->Height());
        display_->Convert(*f, *rgb, context_->Pool, context_->Workers);
        for (int y = 0; y < f->Height(); ++y) {
            std::memcpy(image.Row(0, y),
                        rgb->Read(0) + static_cast<std::ptrdiff_t>(y) * rgb->Pitch(0),
                        static_cast<std::size_t>(rgb->RowBytes(0)));
        }
        break;
    }
    }
    return image;
}

OpenResult OpenBuiltin(const std::shared_ptr<EngineContext>& context, const std::string& path) {
    return OpenBuiltin(context, path, FunctionTable::Builtin());
}

OpenResult OpenBuiltin(const std::shared_ptr<EngineContext>& context, const std::string& path,
                       const FunctionTable& functions) {
    OpenResult result;
    // Set before any return, so a failed opening also names the built-in backend.
    result.UsedBackend = Backend::Builtin;
    ClipPtr clip;
    try {
        // Evaluated (and, on failure, torn down) on the engine's deep stack.
        context->Runner.Run([&] {
            ScriptEvaluator evaluator(*context, functions);
            EngineValue value = evaluator.EvaluateFile(path);
            // Only the clip of the script's value is kept; the evaluator is destroyed inside the
            // lambda, on the runner's thread.
            clip = value.clip;
        });
    } catch (const std::bad_alloc&) {
        // CantLoad with a Detail; the info and frame commands print these as "Can't load video:
        // <detail>" with status 2.
        result.Failure = OpenFailure::CantLoad;
        result.Detail = "out of memory while the script was evaluated";
        return result;
    } catch (const Error& e) {
        result.Failure = OpenFailure::CantLoad;
        result.Detail = e.what();
        return result;
    } catch (const InternalError&) {
        throw;
    } catch (const std::exception& e) {
        // A fault of the engine: never the script's error.
        throw InternalError(e.what());
    }
    if (!clip->Info().HasVideo()) {
        result.Failure = OpenFailure::NoVideo;
        result.Detail = "the script's result is audio only";
        // The audio-only clip is released on the runner's thread before the result goes back, as
        // the destructor does.
        context->Runner.Run([&] { clip.reset(); });
        return result;
    }
    // Properties is copied from the reader before the reader moves into the result; Failure keeps
    // the value OpenResult starts with.
    auto reader = std::make_unique<BuiltinReader>(context, std::move(clip));
    result.Properties = reader->Properties();
    result.Reader = std::move(reader);
    return result;
}

} // namespace tov::engine
