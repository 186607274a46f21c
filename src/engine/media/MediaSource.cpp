/*
 * Serves a video file's frames to AviSynth through FFMS2 and reports its audio through
 * libavformat. The MediaSource constructor checks the file and reuses a cached FFMS2 index that
 * still belongs to it, or builds and caches a new one. It then opens the first video track and,
 * from the first frame, chooses an AviSynth pixel format and the colour details for ClipInfo.
 * ReadFrame decodes into frames from the caller's FramePool; when frames are asked for in order,
 * it starts decoding the next one on the worker thread owned by Handles, and the next call waits
 * for that job before using the decoder again.
 */
#include "engine/media/MediaSource.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"

#include <ffms.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tov::engine {

namespace fs = std::filesystem;

namespace {

// call_once makes the FFMS2 setup and quiet logging happen once per process, however many sources
// are built and from whichever threads.
void InitFfms() {
    static std::once_flag once;
    std::call_once(once, [] {
        FFMS_Init(0, 0);
        FFMS_SetLogLevel(FFMS_LOG_QUIET);
    });
}

// info points into this object's own buffer, so an ErrorText must stay where it was made and not
// be copied for reuse; Text falls back to a fixed phrase when FFMS2 wrote nothing.
struct ErrorText {
    char buffer[1024] = {};
    FFMS_ErrorInfo info{};
    ErrorText() {
        info.Buffer = buffer;
        info.BufferSize = sizeof buffer;
    }
    std::string Text() const {
        return buffer[0] != '\0' ? std::string(buffer) : std::string("no reason given");
    }
};

struct IndexDeleter {
    void operator()(FFMS_Index* i) const { FFMS_DestroyIndex(i); }
};
struct VideoDeleter {
    void operator()(FFMS_VideoSource* v) const { FFMS_DestroyVideoSource(v); }
};
using IndexPtr = std::unique_ptr<FFMS_Index, IndexDeleter>;
using VideoPtr = std::unique_ptr<FFMS_VideoSource, VideoDeleter>;

// Both pointers refer to the constructor's locals, so the context is valid only while indexing
// runs.
struct ProgressContext {
    const IndexProgressFn* fn;
    const std::string* path;
};

int FFMS_CC OnProgress(int64_t current, int64_t total, void* priv) {
    auto* p = static_cast<ProgressContext*>(priv);
    if (p->fn != nullptr && *p->fn) {
        (*p->fn)(*p->path, current, total);
    }
    // Returning 0 lets the indexing continue.
    return 0;
}

// 64-bit FNV-1a with its standard offset basis and prime.
std::uint64_t Fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The colour format AviSynth serves a decoded format in, with libav's format to ask FFMS2 for.
struct OutputChoice {
    PixelFormat format;
    AVPixelFormat av;
};

// Examples: yuv420p at 1920x1080 has both chroma shifts at 1, so it gets YV12; yuv422p at 1921
// wide fails both the YUY2 and the YV12 width checks and falls back to RGB32; 8-bit
// three-component RGB without a palette gets RGB24; one- or two-component formats get Y8; an
// unknown format gets RGB32.
OutputChoice ChooseOutput(int encoded, int width, int height) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(encoded));
    OutputChoice rgb32{PixelFormat::RGB32, AV_PIX_FMT_BGRA};
    if (d == nullptr) {
        return rgb32;
    }
    if ((d->flags & AV_PIX_FMT_FLAG_RGB) != 0) {
        bool alpha = (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        if (!alpha && d->nb_components == 3 && d->comp[0].depth <= 8 &&
            (d->flags & AV_PIX_FMT_FLAG_PAL) == 0) {
            return {PixelFormat::RGB24, AV_PIX_FMT_BGR24};
        }
        return rgb32;
    }
    if ((d->flags & AV_PIX_FMT_FLAG_PAL) != 0) {
        return rgb32;
    }
    // Two-component formats such as grey with alpha also land here, so their alpha is not served.
    if (d->nb_components <= 2) {
        return {PixelFormat::Y8, AV_PIX_FMT_GRAY8};
    }
    if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) {
        return {PixelFormat::YV24, AV_PIX_FMT_YUV444P};
    }
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0 && width % 2 == 0) {
        return {PixelFormat::YUY2, AV_PIX_FMT_YUYV422};
    }
    if (width % 2 == 0 && height % 2 == 0) {
        return {PixelFormat::YV12, AV_PIX_FMT_YUV420P};
    }
    return rgb32;
}

std::int64_t LastWriteTime(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    // Returns 0 when the time cannot be read; otherwise the count is in the file clock's own
    // ticks.
    return ec ? 0 : static_cast<std::int64_t>(t.time_since_epoch().count());
}

} // namespace

// One decoded frame, or the decoder's complaint instead of it.
struct Decoded {
    // -1 marks an empty slot that no requested frame number can match.
    int n = -1;
    NewFrame frame;
    std::string error;
};

struct MediaSource::Handles {
    IndexPtr index;
    VideoPtr video;
    AVPixelFormat output = AV_PIX_FMT_NONE;
    // Sequential reading decodes the next frame on another thread while the filters work on
    // this one; only that thread or the caller touches the decoder, never both at once.
    // The decoding thread stays for the life of the source: starting one per frame cost
    // more than the decode itself on small pictures.
    Decoded next;
    // Starting at -2 means a first read of frame 0 is not treated as sequential: reading 0 then 1
    // starts the prefetch of frame 2.
    int lastServed = -2;

    // The worker is created on the first job. Callers must Wait first, since a new job replaces
    // pending and sets busy without checking for one still running.
    void Start(std::function<void()> job) {
        std::unique_lock lock(mutex);
        if (!worker.joinable()) {
            worker = std::thread([this] { Work(); });
        }
        pending = std::move(job);
        busy = true;
        wake.notify_all();
    }

    void Wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return !busy; });
    }

    // The body waits out any running job and joins the thread before the members are destroyed, so
    // a job never uses a freed decoder; reverse declaration order then destroys video before
    // index.
    ~Handles() {
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [this] { return !busy; });
            stopping = true;
            wake.notify_all();
        }
        if (worker.joinable()) {
            worker.join();
        }
    }

private:
    // The job runs with the lock released so that Wait can block on done without holding up the
    // worker; busy is cleared only after the job has finished.
    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || pending != nullptr; });
            if (pending == nullptr) {
                return;
            }
            std::function<void()> job = std::move(pending);
            pending = nullptr;
            lock.unlock();
            job();
            lock.lock();
            busy = false;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void()> pending;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

// Example: "/clips/My Film.mkv" becomes "My_Film.mkv-" plus 16 hex digits of the hash, plus
// ".ffindex". The hash covers the canonical full path, so files of the same name in different
// folders get different index files.
std::string IndexFileFor(const std::string& mediaPath, const std::string& indexFolder) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(mediaPath, ec);
    // If canonicalisation fails, the path as given is hashed instead.
    std::string key = ec ? mediaPath : full.string();
    std::string name = fs::path(mediaPath).filename().string();
    // Keep names readable and safe in any file system.
    for (char& c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ||
              c == '_')) {
            c = '_';
        }
    }
    // Only the readable name is cut to 80 characters; the hash still tells long names apart.
    if (name.size() > 80) {
        name.resize(80);
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
    return (fs::path(indexFolder) / (name + "-" + hash + ".ffindex")).string();
}

MediaSource::MediaSource(const std::string& path, const std::string& function,
                         const std::string& indexFolder, const IndexProgressFn& progress,
                         int threads)
    : path_(path), handles_(std::make_unique<Handles>()) {
    InitFfms();
    auto fail = [&](const std::string& why) -> void {
        throw Error(function + ": '" + path + "' " + why);
    };
    std::error_code ec;
    fs::path p(path);
    if (!fs::exists(p, ec)) {
        fail("does not exist");
    }
    if (fs::is_directory(p, ec)) {
        fail("is a folder, not a media file");
    }
    if (!fs::is_regular_file(p, ec)) {
        fail("is not a regular file (a FIFO, device or socket): only files are read, since "
             "opening anything else can wait forever");
    }
    {
        // Opening the file once shows early whether it can be read at all, before FFMS2 reports it
        // less clearly.
        std::ifstream probe(p, std::ios::binary);
        if (!probe) {
            fail("cannot be opened for reading");
        }
    }
    fileSize_ = fs::file_size(p, ec);
    fileTime_ = LastWriteTime(p);
    if (fileSize_ == 0) {
        fail("is empty");
    }

    // A cached index that still belongs to the file is taken as it is.
    if (!indexFolder.empty()) {
        indexFile_ = IndexFileFor(path, indexFolder);
        if (fs::exists(indexFile_, ec)) {
            ErrorText err;
            IndexPtr cached(FFMS_ReadIndex(indexFile_.c_str(), &err.info));
            ErrorText belongs;
            // FFMS_IndexBelongsToFile returns 0 when the index matches the file; a cached index
            // that does not match, or cannot be read, is dropped and the file is indexed again.
            if (cached && FFMS_IndexBelongsToFile(cached.get(), path.c_str(), &belongs.info) == 0) {
                handles_->index = std::move(cached);
                indexReused_ = true;
            }
        }
    }
    if (!handles_->index) {
        ErrorText err;
        FFMS_Indexer* indexer = FFMS_CreateIndexer(path.c_str(), &err.info);
        if (indexer == nullptr) {
            fail("is not a media file that can be read (" + err.Text() + ")");
        }
        // The progress callback gets path_, the member, so the path it reports outlives the
        // argument.
        ProgressContext pc{&progress, &path_};
        FFMS_SetProgressCallback(indexer, OnProgress, &pc);
        // Consumes the indexer whatever the outcome.
        handles_->index.reset(FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &err.info));
        if (!handles_->index) {
            fail("cannot be indexed, it may be damaged or truncated (" + err.Text() + ")");
        }
        if (!indexFile_.empty()) {
            // Written beside its final name and renamed, so a reader never sees half a file;
            // a folder we cannot write costs only the re-indexing next time.
            fs::create_directories(indexFolder, ec);
            ErrorText werr;
            uint8_t* buffer = nullptr;
            std::size_t size = 0;
            if (FFMS_WriteIndexToBuffer(&buffer, &size, handles_->index.get(), &werr.info) == 0) {
                try {
                    AtomicFile file(indexFile_);
                    file.Write(std::string_view(reinterpret_cast<const char*>(buffer), size));
                    file.Commit();
                } catch (const FileError&) {
                }
                // The buffer is freed only when FFMS2 allocated it; write failures from AtomicFile
                // are swallowed above.
                FFMS_FreeIndexBuffer(&buffer);
            }
        }
    }

    ErrorText err;
    int track = FFMS_GetFirstIndexedTrackOfType(handles_->index.get(), FFMS_TYPE_VIDEO, &err.info);
    if (track < 0) {
        fail("has no video track");
    }
    // At least one decoding thread is asked for even when threads is 0 or negative.
    handles_->video.reset(FFMS_CreateVideoSource(path.c_str(), track, handles_->index.get(),
                                                 std::max(1, threads), FFMS_SEEK_NORMAL,
                                                 &err.info));
    if (!handles_->video) {
        fail("has a video track that cannot be decoded (" + err.Text() + ")");
    }
    const FFMS_VideoProperties* vp = FFMS_GetVideoProperties(handles_->video.get());
    if (vp->NumFrames <= 0) {
        fail("has no video frames");
    }
    // Frame 0 is decoded before the output format is set, so its encoded format, size and colour
    // details describe the stream itself.
    const FFMS_Frame* first = FFMS_GetFrame(handles_->video.get(), 0, &err.info);
    if (first == nullptr) {
        fail("has a first frame that cannot be decoded (" + err.Text() + ")");
    }
    int width = first->EncodedWidth;
    int height = first->EncodedHeight;
    if (width <= 0 || height <= 0) {
        fail("has a video track without a picture size");
    }
    OutputChoice out = ChooseOutput(first->EncodedPixelFormat, width, height);
    // FFMS2 counts from "unspecified", one below AviSynth+'s numbers.
    const ChromaSite chroma =
        first->ChromaLocation >= FFMS_LOC_LEFT && first->ChromaLocation <= FFMS_LOC_BOTTOM
            ? static_cast<ChromaSite>(first->ChromaLocation - 1)
            : ChromaSite::Unset;
    // What the stream says its YUV means (FFMS2 keeps the range when it converts the layout);
    // RGB comes out of FFMS2's conversion in full range.
    const ColourMatrix matrix = ColourMatrixFromNumber(first->ColorSpace);
    const ColourRange range =
        first->ColorRange == FFMS_CR_JPEG
            ? ColourRange::Full
            : (first->ColorRange == FFMS_CR_MPEG ? ColourRange::Limited : ColourRange::Unspecified);
    // FFMS2 reads the target format list up to the -1; the width and height are the encoded ones,
    // so the resizer only converts and never scales.
    int targets[2] = {out.av, -1};
    if (FFMS_SetOutputFormatV2(handles_->video.get(), targets, width, height, FFMS_RESIZER_BICUBIC,
                               &err.info) != 0) {
        fail("cannot be converted to " + std::string(PixelFormatName(out.format)) + " (" +
             err.Text() + ")");
    }
    handles_->output = out.av;
    // The sound is not served, but AviSynth's lengths and checks depend on its presence.
    if (std::optional<ClipInfo> sound = FindAudio(path)) {
        info_.AudioRate = sound->AudioRate;
        info_.Channels = sound->Channels;
        info_.BytesPerSample = sound->BytesPerSample;
        info_.AudioSamples = sound->AudioSamples;
    }
    info_.Width = width;
    info_.Height = height;
    info_.Format = out.format;
    info_.Chroma = chroma;
    const bool rgb = out.format == PixelFormat::RGB32 || out.format == PixelFormat::RGB24;
    info_.Matrix = rgb ? ColourMatrix::Rgb : matrix;
    // RGB output is always reported as the Rgb matrix and full range, whatever the stream says.
    info_.Range = rgb ? ColourRange::Full : range;
    info_.FrameCount = vp->NumFrames;
    if (vp->FPSNumerator > 0 && vp->FPSDenominator > 0) {
        info_.SetFps(static_cast<std::uint32_t>(vp->FPSNumerator),
                     static_cast<std::uint32_t>(vp->FPSDenominator));
    } else {
        // When the stream gives no usable rate, 25/1 is used.
        info_.SetFps(25, 1);
    }
}

MediaSource::~MediaSource() = default;

namespace {

// Decodes frame n into the frame; a failure is kept as text.
void Decode(FFMS_VideoSource* video, int n, const ClipInfo& info, EngineFrame& dst,
            std::string& error) {
    error.clear();
    ErrorText err;
    const FFMS_Frame* f = FFMS_GetFrame(video, n, &err.info);
    if (f == nullptr) {
        error = "cannot be decoded (" + err.Text() + ")";
        return;
    }
    // A ScaledWidth of 0 skips the check; any other size than the clip's is refused, because the
    // copy below assumes the clip's row counts.
    if (f->ScaledWidth > 0 && (f->ScaledWidth != info.Width || f->ScaledHeight != info.Height)) {
        error = "changes the picture size, which a clip cannot do";
        return;
    }
    for (int p = 0; p < dst.PlaneCount(); ++p) {
        if (f->Data[p] == nullptr) {
            error = "came without its picture";
            return;
        }
        // Rows are copied one at a time because FFMS2's line size and the frame's pitch can
        // differ; only RowBytes of each row are copied.
        for (int y = 0; y < dst.Rows(p); ++y) {
            std::memcpy(dst.Write(p) + static_cast<std::ptrdiff_t>(y) * dst.Pitch(p),
                        f->Data[p] + static_cast<std::ptrdiff_t>(y) * f->Linesize[p],
                        static_cast<std::size_t>(dst.RowBytes(p)));
        }
    }
}

} // namespace

NewFrame MediaSource::ReadFrame(int n, FramePool& pool, const std::string& function) {
    // Out-of-range numbers are clamped: with 100 frames, -5 reads frame 0 and 103 reads frame 99.
    n = std::clamp(n, 0, info_.FrameCount - 1);
    Handles& h = *handles_;
    // Waiting first ensures the worker is done with the decoder and with h.next before this thread
    // touches either.
    h.Wait();
    Decoded current = std::move(h.next);
    // The slot is cleared so that a prefetched frame is used at most once; a prefetch for a
    // different frame is discarded and that frame is decoded here.
    h.next = Decoded{};
    if (current.n != n || !current.frame) {
        current.n = n;
        current.frame = pool.New(info_.Format, info_.Width, info_.Height);
        Decode(h.video.get(), n, info_, *current.frame, current.error);
    }
    // A failed prefetch is reported only here, when its frame is actually requested.
    if (!current.error.empty()) {
        throw Error(function + ": frame " + std::to_string(n) + " of '" + path_ + "' " +
                    current.error);
    }
    // Reading in order: the next frame is decoded while this one is filtered. The frame it
    // goes into is taken here, the pool being this thread's alone.
    const bool sequential = n == h.lastServed + 1;
    h.lastServed = n;
    if (sequential && n + 1 < info_.FrameCount) {
        h.next.n = n + 1;
        h.next.frame = pool.New(info_.Format, info_.Width, info_.Height);
        EngineFrame* target = h.next.frame.get();
        std::string* error = &h.next.error;
        FFMS_VideoSource* video = h.video.get();
        // The job captures copies of the decoder pointer and info, plus pointers into h.next,
        // which stays in place until the next ReadFrame has waited for the job.
        const ClipInfo info = info_;
        const int next = n + 1;
        h.Start([video, next, info, target, error] { Decode(video, next, info, *target, *error); });
    }
    return current.frame;
}

std::optional<ClipInfo> FindAudio(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0 || raw == nullptr) {
        return std::nullopt;
    }
    // The local struct closes the input on every return path below.
    struct Close {
        AVFormatContext* c;
        ~Close() { avformat_close_input(&c); }
    } close{raw};
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return std::nullopt;
    }
    int stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return std::nullopt;
    }
    const AVStream* s = raw->streams[stream];
    ClipInfo info;
    info.Width = 0;
    info.Height = 0;
    info.FrameCount = 0;
    info.AudioRate = s->codecpar->sample_rate;
    info.Channels = s->codecpar->ch_layout.nb_channels;
    // The sample size is fixed at 2 bytes whatever the stream holds.
    info.BytesPerSample = 2;
    double seconds = 0.0;
    // The stream's duration in its own time base is preferred; the container's, in AV_TIME_BASE
    // units, is the fallback, and with neither the length is 0.
    if (s->duration != AV_NOPTS_VALUE) {
        seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
    } else if (raw->duration != AV_NOPTS_VALUE) {
        seconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
    }
    // Rounded to the nearest sample: 10 s at 48000 Hz gives 480000.
    info.AudioSamples = static_cast<std::int64_t>(seconds * info.AudioRate + 0.5);
    // A stream without a positive rate or channel count counts as no audio.
    if (info.AudioRate <= 0 || info.Channels <= 0) {
        return std::nullopt;
    }
    return info;
}

// Applies the same file checks as the constructor, then throws instead of returning nothing when
// no readable audio stream is found.
ClipInfo ProbeAudio(const std::string& path, const std::string& function) {
    auto fail = [&](const std::string& why) { throw Error(function + ": '" + path + "' " + why); };
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        fail("does not exist");
    }
    if (fs::is_directory(path, ec)) {
        fail("is a folder, not a media file");
    }
    if (!fs::is_regular_file(path, ec)) {
        fail("is not a regular file (a FIFO, device or socket): only files are read, since "
             "opening anything else can wait forever");
    }
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            fail("cannot be opened for reading");
        }
    }
    std::optional<ClipInfo> sound = FindAudio(path);
    if (!sound) {
        fail("has no audio track that can be read");
    }
    return *sound;
}

} // namespace tov::engine
