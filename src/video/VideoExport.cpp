/*
 * Exports a range of a clip's frames to an AVI, Matroska or MP4 file through FFmpeg, writing into
 * an AtomicFile's part file that is committed only when the whole stream and trailer are written.
 * ExportVideo checks the request and the clip, opens a Writer, then reads each frame and pushes it
 * into the Writer's bounded queue. The Writer's own thread converts, encodes and muxes the queued
 * frames. Progress and cancellation go through one callback, asked per frame and at every wait
 * step. Failures of any kind come back in the ExportResult, never as exceptions.
 */
#include "video/VideoExport.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/InternalError.h"
#include "video/ExportEncoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>

namespace tov {

namespace {

// Frames read ahead of the encoder: enough to keep both busy, few enough to bound memory.
constexpr std::size_t kQueuedFrames = 4;
// How often the progress callback is asked while the exporter waits for the encoder.
constexpr auto kWaitStep = std::chrono::milliseconds(100);

// A failure that names the file it concerns (the target, or the source clip) beside its reason;
// ExportVideo copies both into the result's FailedFile and Reason.
class ExportFailure : public Error {
public:
    ExportFailure(std::string file, const std::string& reason)
        : Error(reason), File(std::move(file)) {}
    std::string File;
};

// FFmpeg's own words on an error, caught for the thread that asked for them; everything
// else takes FFmpeg's usual way (which the engine keeps quiet).
thread_local std::string* tLogCapture = nullptr;

// Called by FFmpeg for every log message on any thread; only threads that hold a LogCapture, and
// only messages of error level or worse, are recorded.
void LogCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (tLogCapture != nullptr && level <= AV_LOG_ERROR) {
        char line[512];
        int prefix = 0;
        // The va_list is formatted here and again by the default callback, so this formatting must
        // use a copy of it.
        va_list copy;
        va_copy(copy, vl);
        av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &prefix);
        va_end(copy);
        std::string text = line;
        // Trailing newlines and spaces are cut so the line fits into the middle of a Reason
        // sentence; a message that is only whitespace leaves the earlier text in place.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        // Each later error line replaces the earlier one, so Reason reports the last error FFmpeg
        // printed.
        if (!text.empty()) {
            *tLogCapture = text;
        }
    }
    // Every message still goes to FFmpeg's default handling, captured or not.
    av_log_default_callback(avcl, level, fmt, vl);
}

// Scoped capture of FFmpeg's error lines on the current thread. The constructor saves the thread's
// previous capture and the destructor puts it back, so captures nest. Because the pointer is
// thread_local, the encoding thread needs its own LogCapture.
class LogCapture {
public:
    LogCapture() : previous_(tLogCapture) {
        static std::once_flag installed;
        // Installed once per process; later captures only repoint the thread's pointer.
        std::call_once(installed, [] { av_log_set_callback(LogCallback); });
        tLogCapture = &text_;
    }
    ~LogCapture() { tLogCapture = previous_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "what failed: FFmpeg's last error line (the error code's text)".
    std::string Reason(const std::string& what, int rc) const {
        // Zero-filled so the text is still a valid empty string if av_strerror writes nothing.
        char code[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, code, sizeof code);
        // With no captured line the code text stands alone, for example "cannot write: <code
        // text>".
        return what + ": " + (text_.empty() ? std::string(code) : text_ + " (" + code + ")");
    }

private:
    std::string text_;
    std::string* previous_;
};

// PixelFormat::Other maps to AV_PIX_FMT_NONE, which ExportVideo takes as "not native" and serves
// as RGB32 instead.
AVPixelFormat AvFormatOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB32:
        return AV_PIX_FMT_BGRA;
    case PixelFormat::RGB24:
        return AV_PIX_FMT_BGR24;
    case PixelFormat::YUY2:
        return AV_PIX_FMT_YUYV422;
    case PixelFormat::YV12:
        return AV_PIX_FMT_YUV420P;
    case PixelFormat::Y8:
        return AV_PIX_FMT_GRAY8;
    case PixelFormat::YV24:
        return AV_PIX_FMT_YUV444P;
    case PixelFormat::Other:
        break;
    }
    return AV_PIX_FMT_NONE;
}

// The clip's own format when the encoder takes it, so nothing is converted; otherwise 4:2:0
// for lossy encoders, as players expect, and the closest format for lossless ones.
AVPixelFormat ChooseFormat(const AVCodec* codec, AVPixelFormat source, bool lossless) {
    // An encoder that lists no formats is handed the clip's format as it is.
    const AVPixelFormat* list = codec->pix_fmts;
    if (list == nullptr) {
        return source;
    }
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == source) {
            return source;
        }
    }
    if (!lossless) {
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p) {
            if (*p == AV_PIX_FMT_YUV420P) {
                return *p;
            }
        }
    }
    // The loss flags are not used; any format the library ranks closest is accepted.
    int loss = 0;
    return avcodec_find_best_pix_fmt_of_list(list, source, 0, &loss);
}

// FFmpeg's short muxer names; a container not listed falls through to an empty name.
const char* MuxerName(Container container) {
    switch (container) {
    case Container::Avi:
        return "avi";
    case Container::Mkv:
        return "matroska";
    case Container::Mp4:
        return "mp4";
    }
    return "";
}

// The encoder and the muxer writing into the part file. Frames are pushed by the exporting
// thread and encoded on a thread of the writer's own, so serving and encoding overlap.
class Writer {
public:
    // The target is only the name put into this writer's ExportFailures; the file actually written
    // is the part path given to Open.
    explicit Writer(std::string shownTarget) : target_(std::move(shownTarget)) {}

    // Opens the encoder and the muxer and starts encoding; throws ExportFailure. Whatever was
    // made goes with the writer.
    void Open(const ExportEncoder& encoder, std::optional<int> quality, Container container,
              const VideoProperties& props, AVPixelFormat source, const std::string& partPath) {
        // Kept for MakeFrame and the raw-packet path, which describe the served pixels in this
        // format.
        source_ = source;
        // Catches FFmpeg's error lines for the steps below, so each ExportFailure can quote them.
        LogCapture log;
        const AVCodec* codec = avcodec_find_encoder_by_name(encoder.Name.c_str());
        if (codec == nullptr) {
            throw ExportFailure(target_, "FFmpeg has no encoder " + encoder.Name);
        }
        int rc = avformat_alloc_output_context2(&oc_, nullptr, MuxerName(container), nullptr);
        if (rc < 0) {
            throw ExportFailure(
                target_, log.Reason("no " + std::string(ContainerName(container)) + " writer", rc));
        }
        AVPixelFormat format = ChooseFormat(codec, source, encoder.Lossless);
        // The width test is enough because BGR24 rows are 3×Width bytes, a multiple of 4 only when
        // Width is; for example 638 pixels give 1914 bytes, which leave 2 over.
        if (encoder.Name == "rawvideo" && container == Container::Avi &&
            format == AV_PIX_FMT_BGR24 && props.Width % 4 != 0) {
            // AVI readers expect the rows of uncompressed RGB padded to 4 bytes, which FFmpeg
            // does not write; 32-bit rows need no padding and keep every pixel.
            format = AV_PIX_FMT_BGRA;
        }
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        if (desc == nullptr) {
            throw ExportFailure(target_, "the encoder " + encoder.Name +
                                             " takes no picture format of this clip");
        }
        // Chroma subsampling steps of the chosen format: YUV420P gives 2x2, so a 641x480 clip is
        // refused here, while 4:4:4 and RGB formats give 1x1 and take any size.
        int wStep = 1 << desc->log2_chroma_w;
        int hStep = 1 << desc->log2_chroma_h;
        if (props.Width % wStep != 0 || props.Height % hStep != 0) {
            throw ExportFailure(target_, "the encoder " + encoder.Name + " writes " + desc->name +
                                             ", which needs a size divisible by " +
                                             std::to_string(wStep) + "x" + std::to_string(hStep) +
                                             "; the clip is " + std::to_string(props.Width) + "x" +
                                             std::to_string(props.Height));
        }
        c_ = avcodec_alloc_context3(codec);
        c_->width = props.Width;
        c_->height = props.Height;
        c_->pix_fmt = format;
        int num = 0;
        int den = 0;
        // Some encoders (MPEG-4 part 2) keep the time base in 16 bits.
        av_reduce(&num, &den, props.FpsDenominator, props.FpsNumerator, 65535);
        c_->time_base = AVRational{num, den};
        // The frame rate is the exact inverse of the reduced time base, so one pts step is always
        // one frame.
        c_->framerate = AVRational{den, num};
        // Zero lets FFmpeg choose the number of encoding threads.
        c_->thread_count = 0;
        if ((desc->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
            // YUV passed on keeps what the clip is marked with (the conversion between YUV
            // layouts leaves levels alone); otherwise, and for YUV made from RGB, AviSynth's:
            // BT.601 in studio range.
            const bool yuvIn = (av_pix_fmt_desc_get(source)->flags & AV_PIX_FMT_FLAG_RGB) == 0;
            const bool weights =
                props.Matrix != ColourMatrix::Unspecified && props.Matrix != ColourMatrix::Rgb;
            // The cast takes ColourMatrix's numeric value as an AVColorSpace; only YUV sources
            // with real matrix weights are passed on, every other case gets SMPTE 170M.
            c_->colorspace =
                yuvIn && weights ? static_cast<AVColorSpace>(props.Matrix) : AVCOL_SPC_SMPTE170M;
            c_->color_range =
                yuvIn && props.Range == ColourRange::Full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        }
        // Muxers such as MP4 and Matroska want the codec headers in the stream's extradata rather
        // than in every keyframe.
        if ((oc_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            c_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (encoder.Name == "mjpeg" || encoder.Name == "mpeg2video") {
            // Studio-range JPEG and frame rates outside MPEG-2's list: every FFmpeg-based
            // player reads them.
            c_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        }
        if (encoder.Name == "ffv1") {
            // Version 3: slices, so it encodes on every core, and a checksum per slice.
            c_->level = 3;
        }
        // A quality is set only when the encoder has a quality setting and the request resolved a
        // value for it. A Quantiser becomes a fixed qscale, converted to lambda units; any other
        // label is passed as the encoder's private "crf" option.
        if (encoder.Quality && quality) {
            if (encoder.Quality->Label == "Quantiser") {
                c_->flags |= AV_CODEC_FLAG_QSCALE;
                c_->global_quality = *quality * FF_QP2LAMBDA;
            } else {
                av_opt_set_int(c_->priv_data, "crf", *quality, 0);
            }
        }
        rc = avcodec_open2(c_, codec, nullptr);
        if (rc < 0) {
            throw ExportFailure(
                target_, log.Reason("the encoder " + encoder.Name + " refused the clip", rc));
        }
        st_ = avformat_new_stream(oc_, nullptr);
        if (st_ == nullptr) {
            throw std::bad_alloc();
        }
        // Copied after avcodec_open2, so the stream gets the extradata and settings the encoder
        // fixed on opening.
        avcodec_parameters_from_context(st_->codecpar, c_);
        if (encoder.Name == "rawvideo" && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
            // Uncompressed YUV needs its FourCC ("I420", "YUY2"); plain RGB is the default.
            st_->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(format);
        }
        st_->time_base = c_->time_base;
        st_->avg_frame_rate = c_->framerate;
        // The "file:" prefix makes FFmpeg treat the path as a plain file even when it contains a
        // colon.
        rc = avio_open(&oc_->pb, ("file:" + partPath).c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            throw ExportFailure(target_, log.Reason("cannot write", rc));
        }
        // The muxer may change the stream's time base here, which is why packets are rescaled from
        // the codec's time base before writing.
        rc = avformat_write_header(oc_, nullptr);
        if (rc < 0) {
            throw ExportFailure(target_, log.Reason("cannot write the header", rc));
        }
        // A scaler is made only when the encoder's format differs from the served one; MakeFrame
        // and rawPackets_ test sws_ to decide the path.
        if (format != source) {
            sws_ =
                sws_getContext(props.Width, props.Height, source, props.Width, props.Height, format,
                               SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
            if (sws_ == nullptr) {
                throw ExportFailure(target_, std::string("no conversion from ") +
                                                 av_get_pix_fmt_name(source) + " to " + desc->name);
            }
        }
        packet_ = av_packet_alloc();
        rawPackets_ = encoder.Name == "rawvideo" && sws_ == nullptr;
        // Started last, so the thread sees a fully opened writer; if any step above throws, no
        // thread runs and the destructor frees whatever was already made.
        thread_ = std::thread([this] { Encode(); });
    }

    // Sets stop_ and joins the encoding thread before freeing the contexts it uses. A Writer that
    // is not finished is abandoned this way, with any queued frames dropped.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        av_packet_free(&packet_);
        sws_freeContext(sws_);
        avcodec_free_context(&c_);
        if (oc_ != nullptr) {
            // After a successful Encode the file is already closed and pb is null, so this only
            // closes files left open by a failure or a stop.
            avio_closep(&oc_->pb);
            avformat_free_context(oc_);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Waits until ready() holds, asking stillWanted (without the lock) at every wait step;
    // false as soon as it says no.
    template <class Ready>
    bool WaitWhileWanted(std::unique_lock<std::mutex>& lock, Ready ready,
                         const std::function<bool()>& stillWanted) {
        while (!ready()) {
            // wait_for with a predicate returns false only on a timeout with ready() still false;
            // the lock is released while stillWanted runs, so a slow callback does not hold up the
            // encoding thread.
            if (!changed_.wait_for(lock, kWaitStep, ready)) {
                lock.unlock();
                const bool wanted = stillWanted();
                lock.lock();
                if (!wanted) {
                    return false;
                }
            }
        }
        return true;
    }

    // Queues a frame, waiting while the queue is full. False when the progress callback
    // cancelled during the wait; throws the encoder's failure.
    bool Push(FrameImage frame, const std::function<bool()>& stillWanted) {
        std::unique_lock lock(mutex_);
        // Also wakes on an encoder failure, so a full queue cannot block the exporter once the
        // encoding thread has stopped taking frames.
        if (!WaitWhileWanted(
                lock, [&] { return frames_.size() < kQueuedFrames || !error_.empty(); },
                stillWanted)) {
            return false;
        }
        // Checked after the wait because an error can arrive while there is room in the queue; a
        // failed encoder gets no more frames.
        if (!error_.empty()) {
            throw ExportFailure(target_, error_);
        }
        frames_.push_back(std::move(frame));
        // Wakes the encoding thread, which may be waiting on an empty queue.
        changed_.notify_all();
        return true;
    }

    // Ends the stream and waits for the encoder to write everything and the trailer.
    bool Finish(const std::function<bool()>& stillWanted) {
        std::unique_lock lock(mutex_);
        // The encoding thread takes every frame still queued before it sees end_ with an empty
        // queue, then flushes the encoder and writes the trailer.
        end_ = true;
        changed_.notify_all();
        if (!WaitWhileWanted(
                lock, [&] { return done_; }, stillWanted)) {
            return false;
        }
        if (!error_.empty()) {
            throw ExportFailure(target_, error_);
        }
        return true;
    }

    // Read only after Finish saw done_ under the lock, so the encoding thread's last count is
    // visible.
    int FramesWritten() const { return written_; }

private:
    // Runs on the writer's thread. It takes frames one at a time under the lock and encodes them
    // outside it. At the end it flushes the encoder, writes the trailer and closes the file. Any
    // exception becomes error_ for Push or Finish to rethrow on the exporting thread.
    void Encode() {
        LogCapture log;
        try {
            std::int64_t pts = 0;
            for (;;) {
                FrameImage image;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return !frames_.empty() || end_ || stop_; });
                    // stop_ wins over queued frames: the destructor ends encoding at once; this
                    // return skips done_, which nobody waits on after the destructor has begun.
                    if (stop_) {
                        return;
                    }
                    // Only reached with end_ set: the queue is empty and Finish asked for the end,
                    // so encoding moves on to the flush.
                    if (frames_.empty()) {
                        break;
                    }
                    image = std::move(frames_.front());
                    frames_.pop_front();
                }
                // A slot has been freed, which wakes a Push waiting on a full queue.
                changed_.notify_all();
                // Served frames that already match rawvideo's byte layout are muxed directly;
                // others take the encoder path even when rawPackets_ is set.
                if (rawPackets_ && PacketsAsServed(image)) {
                    if (!WriteAsPacket(std::move(image), pts++, log)) {
                        return;
                    }
                    ++written_;
                    continue;
                }
                AVFrame* frame = MakeFrame(std::move(image));
                // pts counts frames from 0 within the export, matching the one-frame time base.
                frame->pts = pts++;
                // A fixed quantiser is read from every frame.
                frame->quality = c_->global_quality;
                int rc = avcodec_send_frame(c_, frame);
                // The encoder keeps its own reference to the frame's buffers, so this frees only
                // the wrapper and this reference.
                av_frame_free(&frame);
                if (rc < 0) {
                    throw Error(log.Reason("the encoder failed", rc));
                }
                if (!Drain(log)) {
                    return;
                }
                ++written_;
            }
            // A null frame puts the encoder into draining, and Drain then stops at AVERROR_EOF
            // after the last delayed packets.
            int rc = avcodec_send_frame(c_, nullptr);
            if (rc < 0) {
                throw Error(log.Reason("the encoder failed", rc));
            }
            if (!Drain(log)) {
                return;
            }
            rc = av_write_trailer(oc_);
            if (rc < 0) {
                throw Error(log.Reason("cannot write", rc));
            }
            // Closed here so an error while flushing the file to disk is reported; afterwards pb
            // is null for the destructor.
            rc = avio_closep(&oc_->pb);
            if (rc < 0) {
                throw Error(log.Reason("cannot write", rc));
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            error_ = e.what();
        }
        {
            std::lock_guard lock(mutex_);
            // Set on success and on failure alike, so Finish always wakes with either a finished
            // file or error_.
            done_ = true;
        }
        changed_.notify_all();
    }

    // Writes the packets the encoder has ready; false when the export was called off.
    bool Drain(const LogCapture& log) {
        for (;;) {
            // EAGAIN means the encoder needs more input before it has another packet; EOF appears
            // only after the flush.
            int rc = avcodec_receive_packet(c_, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                throw Error(log.Reason("the encoder failed", rc));
            }
            av_packet_rescale_ts(packet_, c_->time_base, st_->time_base);
            packet_->stream_index = st_->index;
            rc = av_interleaved_write_frame(oc_, packet_);
            if (rc < 0) {
                throw Error(log.Reason("cannot write", rc));
            }
            // Checked after each written packet, so a destructor does not wait for a long flush to
            // finish.
            std::lock_guard lock(mutex_);
            if (stop_) {
                return false;
            }
        }
    }

    // Whether the served pixels are, byte for byte, what the raw encoder would write: its
    // planes one after the other, rows without padding.
    bool PacketsAsServed(const FrameImage& image) const {
        // For example YV12 at 640x480: plane 0 sits at offset 0 with stride 640 over 480 rows
        // (307200 bytes); plane 1 at 307200 with stride 320 over 240 rows; plane 2 at 384000. The
        // total, 460800, equals the tight buffer size, so the frame qualifies.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source_);
        std::size_t offset = 0;
        for (int i = 0; i < image.PlaneCount; ++i) {
            const int rows =
                i == 0 ? image.Height : AV_CEIL_RSHIFT(image.Height, desc->log2_chroma_h);
            const int bytes = av_image_get_linesize(source_, image.Width, i);
            if (image.Planes[i].Offset != offset || image.Planes[i].Stride != bytes) {
                return false;
            }
            offset += static_cast<std::size_t>(bytes) * static_cast<std::size_t>(rows);
        }
        // The size check against Data guarantees that WriteAsPacket's buffer lies inside the
        // frame's own bytes.
        return offset == static_cast<std::size_t>(
                             av_image_get_buffer_size(source_, image.Width, image.Height, 1)) &&
               offset <= image.Data.size();
    }

    // Uncompressed video needs no encoder: the served frame goes to the writer as its packet,
    // without the copy the raw encoder would make. False when the export was called off.
    bool WriteAsPacket(FrameImage image, std::int64_t pts, const LogCapture& log) {
        // The frame moves to the heap and the buffer's free callback deletes it once FFmpeg drops
        // its last reference, which may be after this call returns.
        auto* owned = new FrameImage(std::move(image));
        const int size = av_image_get_buffer_size(source_, owned->Width, owned->Height, 1);
        AVBufferRef* buffer = av_buffer_create(
            owned->Data.data(), static_cast<std::size_t>(size),
            [](void* opaque, uint8_t*) { delete static_cast<FrameImage*>(opaque); }, owned, 0);
        if (buffer == nullptr) {
            // av_buffer_create failed and the callback will never run, so the frame is deleted
            // here.
            delete owned;
            throw std::bad_alloc();
        }
        packet_->buf = buffer;
        packet_->data = buffer->data;
        packet_->size = size;
        packet_->pts = pts;
        packet_->dts = pts;
        // Every raw frame lasts one time-base unit, one frame, and stands alone, so each packet is
        // marked as a keyframe.
        packet_->duration = 1;
        packet_->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet_, c_->time_base, st_->time_base);
        packet_->stream_index = st_->index;
        const int rc = av_interleaved_write_frame(oc_, packet_);
        // Drops this packet's reference; the pixels live on only if the muxer kept its own.
        av_packet_unref(packet_);
        if (rc < 0) {
            throw Error(log.Reason("cannot write", rc));
        }
        std::lock_guard lock(mutex_);
        return !stop_;
    }

    // The frame as the encoder takes it: the served pixels themselves when no conversion is
    // needed (the frame then owns them), else converted.
    AVFrame* MakeFrame(FrameImage image) {
        // Plane pointers and strides are collected from the served frame for both paths; planes
        // beyond PlaneCount stay null with stride 0.
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr) {
            throw std::bad_alloc();
        }
        auto* owned = new FrameImage(std::move(image));
        const uint8_t* data[4] = {};
        int linesize[4] = {};
        for (int i = 0; i < owned->PlaneCount; ++i) {
            data[i] = owned->Data.data() + owned->Planes[i].Offset;
            linesize[i] = owned->Planes[i].Stride;
        }
        // Conversion path: the scaler writes into a new frame buffer, so the served pixels are
        // freed at once, whether or not the allocation worked.
        if (sws_ != nullptr) {
            frame->format = c_->pix_fmt;
            frame->width = c_->width;
            frame->height = c_->height;
            int rc = av_frame_get_buffer(frame, 0);
            if (rc >= 0) {
                sws_scale(sws_, data, linesize, 0, c_->height, frame->data, frame->linesize);
            }
            delete owned;
            if (rc < 0) {
                av_frame_free(&frame);
                throw std::bad_alloc();
            }
            return frame;
        }
        // Direct path: the whole Data vector becomes one reference-counted buffer, and the plane
        // pointers point into it, so the frame owns the served pixels until the encoder releases
        // them.
        frame->format = source_;
        frame->width = c_->width;
        frame->height = c_->height;
        frame->buf[0] = av_buffer_create(
            owned->Data.data(), owned->Data.size(),
            [](void* opaque, uint8_t*) { delete static_cast<FrameImage*>(opaque); }, owned, 0);
        if (frame->buf[0] == nullptr) {
            delete owned;
            av_frame_free(&frame);
            throw std::bad_alloc();
        }
        for (int i = 0; i < 4; ++i) {
            frame->data[i] = const_cast<uint8_t*>(data[i]);
            frame->linesize[i] = linesize[i];
        }
        return frame;
    }

    std::string target_;
    AVPixelFormat source_ = AV_PIX_FMT_NONE;
    // The muxer context; it owns pb, the open part file, from Open until Encode closes it or the
    // destructor does.
    AVFormatContext* oc_ = nullptr;
    // The encoder context, opened in Open and used only by the encoding thread after that.
    AVCodecContext* c_ = nullptr;
    AVStream* st_ = nullptr;
    // Null when no conversion is needed.
    SwsContext* sws_ = nullptr;
    // Reused for every packet and unreferenced after each write, by av_interleaved_write_frame or
    // av_packet_unref.
    AVPacket* packet_ = nullptr;
    bool rawPackets_ = false; // rawvideo without conversion: frames are written as packets

    // Guards frames_, end_, stop_, done_ and error_; changed_ is notified on every change to them.
    std::mutex mutex_;
    std::condition_variable changed_;
    // At most kQueuedFrames frames, a bound kept by Push.
    std::deque<FrameImage> frames_;
    // end_ is set by Finish, stop_ by the destructor and done_ by the encoding thread when it has
    // ended normally or with a failure.
    bool end_ = false;
    bool stop_ = false;
    bool done_ = false;
    // Empty while all is well; otherwise the message of the exception that ended encoding.
    std::string error_;
    int written_ = 0; // on the encoding thread until done_
    std::thread thread_;
};

// The encoder and container of a request, or an ExportFailure naming the target.
const ExportEncoder& CheckRequest(const ExportRequest& request, Container& container,
                                  std::optional<int>& quality) {
    // The checks run in this order: encoder name, file extension, whether the encoder fits the
    // container, and the quality value. The first that fails throws an ExportFailure naming the
    // target.
    const ExportEncoder* encoder = FindEncoder(request.Encoder);
    if (encoder == nullptr) {
        throw ExportFailure(request.Target, "no encoder '" + request.Encoder +
                                                "'; this FFmpeg offers " + EncoderNames());
    }
    std::optional<Container> c = ContainerForPath(request.Target);
    if (!c) {
        throw ExportFailure(request.Target, "the file name must end in .avi, .mkv or .mp4");
    }
    if (!encoder->Fits(*c)) {
        throw ExportFailure(request.Target, "the encoder " + encoder->Name +
                                                " cannot be written into " + ContainerName(*c));
    }
    try {
        // QualityFor's own Error, for example a value out of range, is passed on with the target's
        // name attached.
        quality = encoder->QualityFor(request.Quality);
    } catch (const Error& e) {
        throw ExportFailure(request.Target, e.what());
    }
    // The out parameters are set only once every check has passed.
    container = *c;
    return *encoder;
}

} // namespace

ExportResult ExportVideo(FrameReader& reader, const std::string& sourceName,
                         const ExportRequest& request, const ExportProgressFn& progress) {
    ExportResult result;
    int percent = 0;
    // Captures percent by reference, so each call reports the current progress; with no callback
    // the export is always wanted.
    auto stillWanted = [&] { return !progress || progress(percent); };
    try {
        Container container = Container::Avi;
        std::optional<int> quality;
        const ExportEncoder& encoder = CheckRequest(request, container, quality);
        const VideoProperties props = reader.Properties();
        // Empty, pictureless or rate-less clips are refused before any file is created.
        if (props.FrameCount <= 0) {
            throw ExportFailure(sourceName, "the clip has no frames");
        }
        if (props.Width <= 0 || props.Height <= 0) {
            throw ExportFailure(sourceName, "the clip has no picture");
        }
        if (props.FpsNumerator == 0 || props.FpsDenominator == 0) {
            throw ExportFailure(sourceName, "the clip has no frame rate");
        }
        const int first = request.FirstFrame.value_or(0);
        // Either end may be left out: the range then starts at 0 or ends at the last frame.
        const int last = request.LastFrame.value_or(props.FrameCount - 1);
        if (first < 0 || last >= props.FrameCount || first > last) {
            // A bound that was left out shows as empty, for example "-500" when only the last
            // frame was given.
            const std::string asked =
                (request.FirstFrame ? std::to_string(*request.FirstFrame) : "") + "-" +
                (request.LastFrame ? std::to_string(*request.LastFrame) : "");
            throw ExportFailure(sourceName, "frames " + asked +
                                                " are not in the clip, whose frames are 0-" +
                                                std::to_string(props.FrameCount - 1));
        }
        AVPixelFormat source = AvFormatOf(props.Format);
        const bool native = source != AV_PIX_FMT_NONE;
        if (!native) {
            // Clips in formats without a mapping are served as RGB32, which is BGRA in FFmpeg's
            // naming.
            source = AV_PIX_FMT_BGRA;
        }
        std::optional<AtomicFile> part;
        try {
            part.emplace(request.Target);
        } catch (const AtomicFileError& e) {
            throw ExportFailure(request.Target, e.Reason());
        }
        // Declared after the part file, so on any early return the writer, and with it the
        // encoding thread, goes first and the part file is not committed.
        std::optional<Writer> writer;
        writer.emplace(request.Target);
        writer->Open(encoder, quality, container, props, source, part->TemporaryPath());
        const PixelFormat expected = native ? props.Format : PixelFormat::RGB32;
        const int count = last - first + 1;
        for (int n = first; n <= last; ++n) {
            // The 64-bit product avoids overflow on long ranges; frames 10-109 give count 100, so
            // frame 60 reports 50.
            percent = static_cast<int>(static_cast<std::int64_t>(n - first) * 100 / count);
            if (!stillWanted()) {
                result.Outcome = ExportOutcome::Cancelled;
                return result;
            }
            FrameImage image;
            try {
                image = native ? reader.NativeFrame(n) : reader.Frame(n);
            } catch (const InternalError&) {
                throw;
            } catch (const std::exception& e) {
                throw ExportFailure(sourceName, e.what());
            }
            // Every frame must match the format and size the Writer was opened with, since the
            // scaler and the raw-packet path assume them.
            if (image.Format != expected || image.Width != props.Width ||
                image.Height != props.Height) {
                throw ExportFailure(sourceName, "frame " + std::to_string(n) +
                                                    " differs in size or format from the clip");
            }
            if (!writer->Push(std::move(image), stillWanted)) {
                result.Outcome = ExportOutcome::Cancelled;
                return result;
            }
        }
        percent = 100;
        if (!writer->Finish(stillWanted)) {
            result.Outcome = ExportOutcome::Cancelled;
            return result;
        }
        result.FramesWritten = writer->FramesWritten();
        // The writer is destroyed before the commit, so all its contexts are freed before the part
        // file becomes the target.
        writer.reset();
        try {
            part->Commit();
        } catch (const AtomicFileError& e) {
            throw ExportFailure(request.Target, "cannot write: " + e.Reason());
        }
        result.Outcome = ExportOutcome::Written;
        if (progress) {
            // The final call reports completion; its answer no longer matters, since the file is
            // already committed.
            progress(100);
        }
    } catch (const ExportFailure& f) {
        // Earlier fields such as FramesWritten are cleared so a failed result carries only the
        // failure.
        result = {};
        result.Outcome = ExportOutcome::Failed;
        result.FailedFile = f.File;
        result.Reason = f.what();
    } catch (const std::bad_alloc&) {
        result = {};
        result.FailedFile = request.Target;
        result.Reason = "out of memory";
    } catch (const InternalError& e) {
        result = {};
        result.FailedFile = sourceName;
        result.Reason = e.what();
        result.Internal = true;
    } catch (const std::exception& e) {
        result = {};
        result.FailedFile = request.Target;
        result.Reason = e.what();
    }
    return result;
}

// Joins the failure's heading with the detail; with no failure only the detail is returned, and
// with neither the text is empty.
std::string OpenFailureText(const OpenResult& result) {
    std::string text;
    switch (result.Failure) {
    case OpenFailure::CantLoad:
        text = "Can't load video";
        break;
    case OpenFailure::NoVideo:
        text = "Filter outputs no video stream";
        break;
    case OpenFailure::NoPicture:
        text = "Can't extract picture from stream";
        break;
    case OpenFailure::None:
        break;
    }
    if (!result.Detail.empty()) {
        text += (text.empty() ? "" : ": ") + result.Detail;
    }
    return text;
}

ExportResult ExportScript(IFrameServer& server, const std::string& script,
                          const ExportRequest& request, const ExportProgressFn& progress) {
    OpenResult opened;
    // Any exception from Open other than an InternalError counts as a load failure with the
    // exception's text as the detail.
    try {
        opened = server.Open(script);
    } catch (const InternalError& e) {
        ExportResult result;
        result.FailedFile = script;
        result.Reason = e.what();
        result.Internal = true;
        return result;
    } catch (const std::exception& e) {
        opened.Failure = OpenFailure::CantLoad;
        opened.Detail = e.what();
    }
    // A result with no reader is refused even if it reports no failure.
    if (opened.Failure != OpenFailure::None || !opened.Reader) {
        ExportResult result;
        result.FailedFile = script;
        result.Reason = OpenFailureText(opened);
        return result;
    }
    // The script's name stands for the source in any failure about the clip.
    return ExportVideo(*opened.Reader, script, request, progress);
}

} // namespace tov
