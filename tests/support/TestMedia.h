#pragma once
// Small media files made with the FFmpeg libraries, so tests and benchmarks need no binary
// fixtures. Frame n of a made clip is flat: luma LumaOf(n), neutral chroma, so a decoded
// frame tells which frame it is even through a lossy codec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tov::test {

inline int LumaOf(int n) {
    return 16 + (n * 37) % 200;
}

struct TestClip {
    std::string path;            // the container follows the extension (.avi, .mkv, .mp4)
    std::string codec = "mpeg4"; // any FFmpeg encoder name ("libx264", "ffv1" ...)
    int width = 64;
    int height = 48;
    int frames = 30;
    int fpsNum = 25;
    int fpsDen = 1;
    int gop = 10;
    int threads = 1;
    // Paints frame n into a YUV 4:2:0 frame; null paints flat LumaOf(n).
    std::function<void(int, AVFrame*)> paint;
    // What the stream says its YUV means, where the container has room for it (.mkv does).
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    // Where the stream says its chroma sits (.mkv has room for it).
    AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;
};

inline void Check(int rc, const char* what) {
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

inline void WriteTestClip(const TestClip& sig) {
    AVFormatContext* oc = nullptr;
    Check(avformat_alloc_output_context2(&oc, nullptr, nullptr, sig.path.c_str()), "container");
    const AVCodec* codec = avcodec_find_encoder_by_name(sig.codec.c_str());
    if (codec == nullptr) {
        avformat_free_context(oc);
        throw std::runtime_error("no encoder " + sig.codec);
    }
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = sig.width;
    c->height = sig.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{sig.fpsDen, sig.fpsNum};
    c->framerate = AVRational{sig.fpsNum, sig.fpsDen};
    c->gop_size = sig.gop;
    c->max_b_frames = 0;
    c->thread_count = sig.threads;
    c->colorspace = sig.colorSpace;
    c->color_range = sig.colorRange;
    c->chroma_sample_location = sig.chromaLocation;
    if (sig.codec == "mpeg4") {
        c->bit_rate = 4000000;
        c->qmin = c->qmax = 2;
    }
    if (sig.codec == "libx264") {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "18", 0);
    }
    if ((oc->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Check(avcodec_open2(c, codec, nullptr), "encoder");
    Check(avcodec_parameters_from_context(st->codecpar, c), "parameters");
    st->time_base = c->time_base;
    st->avg_frame_rate = c->framerate;
    Check(avio_open(&oc->pb, sig.path.c_str(), AVIO_FLAG_WRITE), "file");
    Check(avformat_write_header(oc, nullptr), "header");
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    f->colorspace = c->colorspace;
    f->color_range = c->color_range;
    f->chroma_location = c->chroma_sample_location;
    Check(av_frame_get_buffer(f, 0), "frame");
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(c, pkt) >= 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            Check(av_interleaved_write_frame(oc, pkt), "write");
        }
    };
    for (int n = 0; n < sig.frames; ++n) {
        Check(av_frame_make_writable(f), "writable");
        if (sig.paint) {
            sig.paint(n, f);
        } else {
            for (int y = 0; y < c->height; ++y) {
                std::memset(f->data[0] + y * f->linesize[0], LumaOf(n), c->width);
            }
            for (int y = 0; y < c->height / 2; ++y) {
                std::memset(f->data[1] + y * f->linesize[1], 128, c->width / 2);
                std::memset(f->data[2] + y * f->linesize[2], 128, c->width / 2);
            }
        }
        f->pts = n;
        Check(avcodec_send_frame(c, f), "encode");
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    Check(av_write_trailer(oc), "trailer");
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

// A painter for TestClip that takes its pictures from a libavfilter source such as
// "testsrc2=size=320x240:rate=25" (FFmpeg's test pictures: edges, gradients, text), drawn
// straight in YUV 4:2:0 as `ffmpeg -f lavfi -i ...` gives them to a 4:2:0 encoder. Frames are
// taken in order, one per call.
inline std::function<void(int, AVFrame*)> FilterPainter(const std::string& source) {
    struct Graph {
        AVFilterGraph* graph = avfilter_graph_alloc();
        AVFilterContext* sink = nullptr;
        AVFrame* frame = av_frame_alloc();
        ~Graph() {
            av_frame_free(&frame);
            avfilter_graph_free(&graph);
        }
    };
    auto g = std::make_shared<Graph>();
    Check(avfilter_graph_create_filter(&g->sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                       nullptr, g->graph),
          "sink");
    AVFilterInOut* in = avfilter_inout_alloc();
    in->name = av_strdup("out");
    in->filter_ctx = g->sink;
    in->pad_idx = 0;
    in->next = nullptr;
    AVFilterInOut* out = nullptr;
    const std::string chain = source + ",format=yuv420p";
    int rc = avfilter_graph_parse_ptr(g->graph, chain.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    Check(rc, "filter graph");
    Check(avfilter_graph_config(g->graph, nullptr), "filter graph");
    return [g](int, AVFrame* f) {
        Check(av_buffersink_get_frame(g->sink, g->frame), "filter frame");
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? f->height : f->height / 2;
            const int bytes = p == 0 ? f->width : f->width / 2;
            for (int y = 0; y < rows; ++y) {
                std::memcpy(f->data[p] + y * f->linesize[p],
                            g->frame->data[p] + y * g->frame->linesize[p],
                            static_cast<std::size_t>(bytes));
            }
        }
        av_frame_unref(g->frame);
    };
}

// A WAV file of silence: audio only.
inline void WriteTestWav(const std::string& path, int rate = 44100, int seconds = 1) {
    AVFormatContext* oc = nullptr;
    Check(avformat_alloc_output_context2(&oc, nullptr, "wav", path.c_str()), "container");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = rate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, 2);
    c->time_base = AVRational{1, rate};
    Check(avcodec_open2(c, codec, nullptr), "encoder");
    Check(avcodec_parameters_from_context(st->codecpar, c), "parameters");
    st->time_base = c->time_base;
    Check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
    Check(avformat_write_header(oc, nullptr), "header");
    AVFrame* f = av_frame_alloc();
    f->format = c->sample_fmt;
    f->nb_samples = 1024;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->sample_rate = rate;
    Check(av_frame_get_buffer(f, 0), "frame");
    AVPacket* pkt = av_packet_alloc();
    std::int64_t total = static_cast<std::int64_t>(rate) * seconds;
    for (std::int64_t done = 0; done < total; done += 1024) {
        Check(av_frame_make_writable(f), "writable");
        std::memset(f->data[0], 0, static_cast<std::size_t>(f->linesize[0]));
        f->pts = done;
        Check(avcodec_send_frame(c, f), "encode");
        while (avcodec_receive_packet(c, pkt) >= 0) {
            pkt->stream_index = st->index;
            Check(av_interleaved_write_frame(oc, pkt), "write");
        }
    }
    avcodec_send_frame(c, nullptr);
    while (avcodec_receive_packet(c, pkt) >= 0) {
        pkt->stream_index = st->index;
        Check(av_interleaved_write_frame(oc, pkt), "write");
    }
    Check(av_write_trailer(oc), "trailer");
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

} // namespace tov::test
