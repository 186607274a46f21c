/*
 * Turns a numbered file name pattern into a file name, and decodes the first picture of an image
 * file into a FrameImage. SequenceFileName reads the pattern once, copying plain characters,
 * turning each %% into a percent sign and expanding exactly one %[0][width]d or %[0][width]i
 * conversion. DecodeImageFile checks that the path is a regular file, opens it with libavformat
 * and decodes the first frame of its best video stream with libavcodec. It then converts that
 * frame at the same size with libswscale into packed BGR24 or BGRA. The small deleter structs let
 * unique_ptr free each libav object when a failure throws early.
 */
#include "engine/media/ImageFile.h"

#include "base/Errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cctype>
#include <filesystem>
#include <memory>

namespace tov::engine {

// Throws Error, prefixed with function, for a second conversion, a lone or trailing '%', any
// conversion letter other than d or i, or a width above 32. A pattern with no conversion comes
// back unchanged except that each %% becomes %.
std::string SequenceFileName(const std::string& pattern, int n, const std::string& function) {
    std::string out;
    bool converted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // "%%" gives one percent sign and skips both characters, so it never counts as the
        // conversion.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // A 0 straight after % selects zero padding; "%0d" then has width 0 and pads nothing.
        bool zero = j < pattern.size() && pattern[j] == '0';
        if (zero) {
            ++j;
        }
        int width = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) != 0) {
            width = width * 10 + (pattern[j] - '0');
            // Checked inside the loop, so a long run of digits throws before width can overflow an
            // int.
            if (width > 32) {
                throw Error(function + ": the number width in the file name pattern '" + pattern +
                            "' is more than 32");
            }
            ++j;
        }
        if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i') || converted) {
            throw Error(function + ": the file name pattern '" + pattern +
                        "' may hold one number conversion such as %d or %05d, and '%%' for a "
                        "percent sign");
        }
        // The magnitude is taken in long long so that INT_MIN negates without overflow; the sign
        // is added back separately so that zero padding goes between it and the digits.
        std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
        std::string sign = n < 0 ? "-" : "";
        std::size_t len = digits.size() + sign.size();
        if (static_cast<std::size_t>(width) > len) {
            std::size_t pad = static_cast<std::size_t>(width) - len;
            // Example: %05d with n = -42 gives "-0042", while %5d gives "  -42"; a width no larger
            // than the text, as %2d with 123, leaves "123" as it is.
            digits = zero ? sign + std::string(pad, '0') + digits
                          : std::string(pad, ' ') + sign + digits;
        } else {
            digits = sign + digits;
        }
        out += digits;
        converted = true;
        // The loop's ++i then resumes just past the conversion letter.
        i = j;
    }
    return out;
}

namespace {

// Each deleter takes the pointer by value and passes its address, because these libav free
// functions take a pointer to the pointer.
struct FormatClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

} // namespace

// RGB32 yields a BGRA picture and every other format yields RGB24 as packed BGR; any failure
// throws Error as "function: 'path' reason".
FrameImage DecodeImageFile(const std::string& path, PixelFormat format,
                           const std::string& function) {
    auto fail = [&](const std::string& why) { throw Error(function + ": '" + path + "' " + why); };
    std::error_code ec;
    // Error codes are ignored: a path whose status cannot be read counts as missing.
    if (!std::filesystem::exists(path, ec)) {
        fail("does not exist");
    }
    if (std::filesystem::is_directory(path, ec)) {
        fail("is a folder, not a picture");
    }
    // Checking for a regular file before avformat_open_input keeps the open from blocking on a
    // pipe or device.
    if (!std::filesystem::is_regular_file(path, ec)) {
        fail("is not a regular file (a FIFO, device or socket): only files are read, since "
             "opening anything else can wait forever");
    }
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0 || raw == nullptr) {
        fail("is not a picture that can be read");
    }
    std::unique_ptr<AVFormatContext, FormatClose> fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) {
        fail("is not a picture that can be read");
    }
    int stream = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        fail("holds no picture");
    }
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) {
        fail("is in a picture format this FFmpeg cannot decode");
    }
    std::unique_ptr<AVCodecContext, CodecFree> dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), par) < 0 ||
        avcodec_open2(dec.get(), codec, nullptr) < 0) {
        fail("cannot be decoded");
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    bool got = false;
    // Packets from other streams are dropped, and a packet the decoder refuses just moves on to
    // the next one; the loop stops at the first frame received.
    while (!got && av_read_frame(fmt.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(dec.get(), packet.get()) >= 0) {
            got = avcodec_receive_frame(dec.get(), frame.get()) >= 0;
        }
        av_packet_unref(packet.get());
    }
    if (!got) {
        // A null packet drains the decoder, releasing a frame it held back until the end of input.
        avcodec_send_packet(dec.get(), nullptr);
        got = avcodec_receive_frame(dec.get(), frame.get()) >= 0;
    }
    if (!got || frame->width <= 0 || frame->height <= 0) {
        fail("cannot be decoded");
    }
    if (frame->width > 16384 || frame->height > 16384) {
        fail("is larger than 16384 pixels on a side");
    }
    const bool alpha = format == PixelFormat::RGB32;
    FrameImage image = FrameImage::Make(alpha ? PixelFormat::RGB32 : PixelFormat::RGB24,
                                        frame->width, frame->height);
    // Source and destination sizes match, so the context converts only the pixel format; point
    // sampling and full chroma interpolation avoid blending neighbouring pixels.
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
        SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!sws) {
        fail("has a pixel format that cannot be converted to RGB");
    }
    // The destination is one packed plane, given by the image's first row and its stride.
    std::uint8_t* dst[4] = {image.Row(0, 0), nullptr, nullptr, nullptr};
    int dstStride[4] = {image.Stride(), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return image;
}

} // namespace tov::engine
