// Frame serving on real media, made here with the FFmpeg libraries: a 1920x1080 25 fps
// H.264 clip of a minute and a 720x576 MPEG-4 AVI. The chain is the graph source, Blur,
// BicubicResize to 1280x720 and Tweak, served by the built-in engine and, for comparison,
// decoded and filtered by FFmpeg's own libraries the way its command line runs such a chain
// (no ffmpeg program is installed here).
//   sequential: frames/s of both, and their ratio (engine / FFmpeg, target >= 0.8)
//   random:     median latency of 50 random frames through the chain, against FFMS2's own
//               random access plus the chain's cost per frame (target ratio <= 1.5)
//   reopen:     a script re-opened with its sources open, then the frame after the last
//               one served (target < 50 ms)
//   memory:     peak resident size while walking the whole clip, against the cache limit
// Media go to $TOVALIS_BENCH_MEDIA or /tmp/tovalis-bench (made once, about a minute).
#include "../tests/support/TestMedia.h"
#include "BenchMedia.h"
#include "base/FileIo.h"
#include "engine/EngineFrame.h"
#include "engine/FramePool.h"
#include "engine/media/MediaSource.h"
#include "video/FrameServer.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string& HdClip() {
    static const std::string path = [] {
        std::string p = tov::bench::MediaFolder() + "/hd1080.mp4";
        if (!fs::exists(p)) {
            tov::test::TestClip c;
            c.path = p + ".part.mp4";
            c.codec = "libx264";
            c.width = 1920;
            c.height = 1080;
            c.frames = 1500;
            c.gop = 250;
            c.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
            c.paint = [](int n, AVFrame* f) { tov::bench::PaintBusy(n, f, 1920, 1080); };
            tov::test::WriteTestClip(c);
            fs::rename(c.path, p);
        }
        return p;
    }();
    return path;
}

const std::string& PalClip() {
    static const std::string path = [] {
        std::string p = tov::bench::MediaFolder() + "/pal576.avi";
        if (!fs::exists(p)) {
            tov::test::TestClip c;
            c.path = p + ".part.avi";
            c.codec = "mpeg4";
            c.width = 720;
            c.height = 576;
            c.frames = 750;
            c.gop = 12;
            c.paint = [](int n, AVFrame* f) { tov::bench::PaintBusy(n, f, 720, 576); };
            tov::test::WriteTestClip(c);
            fs::rename(c.path, p);
        }
        return p;
    }();
    return path;
}

std::string ChainScript(const std::string& media, bool filters) {
    std::string s = "v1 = DirectShowSource( \"" + media + "\")\r\n";
    if (!filters) {
        return s + "\r\nv1";
    }
    s += "v2 = Blur( v1, 1.0)\r\n"
         "v3 = BicubicResize( v2, 1280, 720, 0.333, 0.333)\r\n"
         "v4 = Tweak( v3, 10.0, 1.2, 5.0, 1.1)\r\n\r\nv4";
    return s;
}

std::string WriteScript(const std::string& name, const std::string& text) {
    std::string path = tov::bench::MediaFolder() + "/" + name;
    tov::WriteFileAtomic(path, text);
    return path;
}

tov::FrameServerOptions Options(std::size_t cache = tov::kDefaultFrameCacheBytes) {
    tov::FrameServerOptions o;
    o.Choice = tov::Backend::Builtin;
    o.IndexFolder = tov::bench::MediaFolder() + "/index";
    o.CacheBytes = cache;
    return o;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The engine serving frames 0 .. count-1 of the chain; frames per second.
double EngineFps(const std::string& media, int count, bool filters) {
    tov::FrameServer server(Options());
    tov::OpenResult r =
        server.Open(WriteScript(filters ? "chain.avs" : "source.avs", ChainScript(media, filters)));
    if (!r.Reader) {
        throw std::runtime_error(r.Detail);
    }
    auto start = Clock::now();
    for (int n = 0; n < count; ++n) {
        benchmark::DoNotOptimize(r.Reader->NativeFrame(n));
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

// FFmpeg decoding and filtering the same chain, threads as its command line picks them for
// this machine's cores; frames per second.
double FfmpegFps(const std::string& media, int count) {
    AVFormatContext* fmt = nullptr;
    tov::test::Check(avformat_open_input(&fmt, media.c_str(), nullptr, nullptr), "open");
    tov::test::Check(avformat_find_stream_info(fmt, nullptr), "info");
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, par);
    dec->thread_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    tov::test::Check(avcodec_open2(dec, codec, nullptr), "decoder");

    AVFilterGraph* graph = avfilter_graph_alloc();
    graph->nb_threads = dec->thread_count;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1",
                  dec->width, dec->height, dec->pix_fmt);
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    tov::test::Check(avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args,
                                                  nullptr, graph),
                     "buffer");
    tov::test::Check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                                  nullptr, nullptr, graph),
                     "sink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const char* chain = "convolution=0m='1 2 1 2 4 2 1 2 1':1m='1 2 1 2 4 2 1 2 1':"
                        "2m='1 2 1 2 4 2 1 2 1':0rdiv=1/16:1rdiv=1/16:2rdiv=1/16,"
                        "scale=1280:720:flags=bicubic,"
                        "eq=contrast=1.1:brightness=0.02:saturation=1.2,hue=h=10";
    tov::test::Check(avfilter_graph_parse_ptr(graph, chain, &inputs, &outputs, nullptr), "graph");
    tov::test::Check(avfilter_graph_config(graph, nullptr), "config");
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);

    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    int done = 0;
    auto start = Clock::now();
    auto pull = [&]() {
        while (av_buffersink_get_frame(sink, out) >= 0) {
            ++done;
            av_frame_unref(out);
        }
    };
    while (done < count && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) {
            while (done < count && avcodec_receive_frame(dec, frame) >= 0) {
                tov::test::Check(av_buffersrc_add_frame(src, frame), "filter");
                pull();
            }
        }
        av_packet_unref(pkt);
    }
    double fps = done / std::chrono::duration<double>(Clock::now() - start).count();
    av_frame_free(&out);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avfilter_graph_free(&graph);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return fps;
}

void Sequential(benchmark::State& state, const std::string& (*clip)()) {
    const int count = 300;
    for (auto _ : state) {
        double engine = EngineFps(clip(), count, true);
        double ffmpeg = FfmpegFps(clip(), count);
        state.counters["engine_fps"] = engine;
        state.counters["ffmpeg_fps"] = ffmpeg;
        state.counters["ratio"] = engine / ffmpeg;
    }
}
BENCHMARK_CAPTURE(Sequential, hd1080_h264, &HdClip)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Sequential, pal576_mpeg4, &PalClip)->Iterations(1)->Unit(benchmark::kSecond);

// 50 random frames: the chain's median latency, FFMS2's own median on the same frames, and
// the chain's cost per frame measured sequentially.
void RandomAccess(benchmark::State& state) {
    std::mt19937 random(2024);
    std::vector<int> frames;
    for (int i = 0; i < 50; ++i) {
        frames.push_back(static_cast<int>(random() % 1500));
    }
    for (auto _ : state) {
        tov::FrameServer server(Options());
        tov::OpenResult r = server.Open(WriteScript("chain.avs", ChainScript(HdClip(), true)));
        std::vector<double> chain;
        for (int n : frames) {
            auto t = Clock::now();
            benchmark::DoNotOptimize(r.Reader->NativeFrame(n));
            chain.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        }
        tov::engine::MediaSource source(
            HdClip(), "FFMS2", tov::bench::MediaFolder() + "/index", {},
            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        tov::engine::FramePool pool(std::size_t{64} << 20);
        std::vector<double> ffms;
        for (int n : frames) {
            auto t = Clock::now();
            benchmark::DoNotOptimize(source.ReadFrame(n, pool, "FFMS2"));
            ffms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        }
        const double filterMs =
            1000.0 / EngineFps(HdClip(), 200, true) - 1000.0 / EngineFps(HdClip(), 200, false);
        state.counters["chain_median_ms"] = Median(chain);
        state.counters["ffms2_median_ms"] = Median(ffms);
        state.counters["filters_ms"] = filterMs;
        state.counters["ratio"] = Median(chain) / (Median(ffms) + std::max(0.0, filterMs));
    }
}
BENCHMARK(RandomAccess)->Iterations(1)->Unit(benchmark::kSecond);

// The preview re-opens its script at every click: the sources stay open in the server.
void Reopen(benchmark::State& state) {
    tov::FrameServer server(Options());
    const std::string script = WriteScript("chain.avs", ChainScript(HdClip(), true));
    int n = 700;
    {
        tov::OpenResult first = server.Open(script);
        first.Reader->Frame(n);
    }
    std::vector<double> times;
    for (auto _ : state) {
        auto t = Clock::now();
        tov::OpenResult r = server.Open(script);
        benchmark::DoNotOptimize(r.Reader->Frame(++n));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    state.counters["reopen_median_ms"] = Median(times);
}
BENCHMARK(Reopen)->Iterations(20)->Unit(benchmark::kMillisecond);

long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

long CurrentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Walks the whole clip with a 64 MB cache; the peak must stay near that plus a fixed
// overhead (decoder, index, buffers in flight). Run alone for a clean peak:
// --benchmark_filter=Memory
void Memory(benchmark::State& state) {
    const std::size_t cache = std::size_t{64} << 20;
    for (auto _ : state) {
        long before = CurrentKiB();
        tov::FrameServer server(Options(cache));
        tov::OpenResult r = server.Open(WriteScript("chain.avs", ChainScript(HdClip(), true)));
        for (int n = 0; n < r.Reader->Properties().FrameCount; ++n) {
            benchmark::DoNotOptimize(r.Reader->NativeFrame(n));
        }
        state.counters["cache_mb"] = static_cast<double>(cache >> 20);
        state.counters["peak_rss_mb"] = PeakKiB() / 1024.0;
        state.counters["start_rss_mb"] = before / 1024.0;
    }
}
BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
