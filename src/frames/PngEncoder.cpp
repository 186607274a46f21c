/*
 * Turns an RGB32 FrameImage into PNG bytes with FFmpeg's PNG encoder, and WritePng stores those
 * bytes in a file. EncodePng checks the picture and opens the encoder for RGB24. It copies the
 * pixels into an FFmpeg frame, sends that frame and then a flush, and gathers packets until the
 * encoder reports end of stream. The context, frame and packet are held by unique_ptrs with
 * FFmpeg's free functions, so each is released on every throw.
 */
#include "frames/PngEncoder.h"

#include "base/Errors.h"
#include "base/FileIo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <memory>

namespace tov {

namespace {

struct CodecContextFree {
    // The FFmpeg free functions take the pointer's address, so the deleter hands them its own
    // copy.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

std::string EncodePng(const FrameImage& image) {
    if (image.Format != PixelFormat::RGB32 || image.Width <= 0 || image.Height <= 0) {
        throw Error("a PNG is made from an RGB32 picture with a size");
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) {
        throw Error("this FFmpeg has no PNG encoder");
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!ctx || !frame || !packet) {
        throw std::bad_alloc();
    }
    ctx->width = image.Width;
    ctx->height = image.Height;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    ctx->time_base = AVRational{1, 25};
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        throw Error("the PNG encoder cannot start: " + AvError(rc));
    }
    frame->width = image.Width;
    frame->height = image.Height;
    frame->format = AV_PIX_FMT_RGB24;
    if (int rc = av_frame_get_buffer(frame.get(), 0); rc < 0) {
        throw Error("no memory for a PNG picture: " + AvError(rc));
    }
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* s = image.Row(0, y);
        // Rows are addressed by the frame's linesize, which may be wider than Width * 3.
        std::uint8_t* d = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        // Each 4-byte source pixel becomes 3 bytes, with its first and third bytes swapped and its
        // fourth dropped: pixel x = 2 reads source bytes 8 to 11 and writes frame bytes 6 to 8.
        for (int x = 0; x < image.Width; ++x) {
            d[x * 3] = s[x * 4 + 2];
            d[x * 3 + 1] = s[x * 4 + 1];
            d[x * 3 + 2] = s[x * 4];
        }
    }
    int rc = avcodec_send_frame(ctx.get(), frame.get());
    if (rc >= 0) {
        // The null frame flushes the encoder, so the receive loop below ends on AVERROR_EOF rather
        // than on a request for more input.
        rc = avcodec_send_frame(ctx.get(), nullptr);
    }
    if (rc < 0) {
        throw Error("the PNG encoder refused the picture: " + AvError(rc));
    }
    std::string out;
    while ((rc = avcodec_receive_packet(ctx.get(), packet.get())) >= 0) {
        out.append(reinterpret_cast<const char*>(packet->data),
                   static_cast<std::size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    if (rc != AVERROR_EOF || out.empty()) {
        throw Error("the PNG encoder failed: " + AvError(rc));
    }
    return out;
}

void WritePng(const FrameImage& image, const std::string& path) {
    // The whole PNG is built before WriteFileAtomic is called, so an encoder error throws without
    // touching the file.
    WriteFileAtomic(path, EncodePng(image));
}

} // namespace tov
