// The preview through the worker process against serving in the window's own process, on the
// same 1080p H.264 clip and the same frames:
//   FirstFrame/*:  open the script and get its first frame (the worker already running, its
//                  sources indexed: what a click on a filter costs)
//   Step/*:        the next frame, one after another (frames/s of stepping)
//   Source/*:      the source alone, so that what the worker adds per 1080p frame shows
//                  without the chain's cost around it
//   CachedFrame/*: a frame from the engine's cache, copied out and nothing else: the native
//                  YV12 frame (3 MB) of the source, or the RGB32 frame (8 MB) of the source
//                  converted in the script; what the worker adds is the crossing alone
//   Display/*:     a cached 1080p YV12 frame to RGB32 by the same conversion (the frame
//                  server's, as ConvertToRGB32 makes it) either in the frame server, the RGB32
//                  frame crossing (8 MB), or in the window's process after the native frame
//                  crossed (3 MB)
// The worker is $TOVALIS_WORKER or ../src/worker/tovalis-worker beside this program.
#include "PreviewBenchMedia.h"
#include "base/FileIo.h"
#include "engine/ClipInfo.h"
#include "engine/FramePool.h"
#include "engine/RowWorkers.h"
#include "engine/pixels/ColorConvert.h"
#include "video/FrameServer.h"
#include "video/PreviewColours.h"
#include "video/WorkerFrameServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string WorkerProgram() {
    const char* env = std::getenv("TOVALIS_WORKER");
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "worker" /
            "tovalis-worker")
        .string();
}

tov::FrameServerOptions ServerOptions() {
    tov::FrameServerOptions o;
    o.Choice = tov::Backend::Builtin;
    o.IndexFolder = tov::bench::MediaFolder() + "/index";
    return o;
}

std::unique_ptr<tov::IFrameServer> MakeServer(bool worker) {
    if (!worker) {
        return std::make_unique<tov::FrameServer>(ServerOptions());
    }
    tov::WorkerOptions o;
    o.WorkerPath = WorkerProgram();
    o.Server = ServerOptions();
    return std::make_unique<tov::WorkerFrameServer>(o);
}

std::unique_ptr<tov::FrameReader> Open(tov::IFrameServer& server, const std::string& script) {
    tov::OpenResult r = server.Open(script);
    if (!r.Reader) {
        throw std::runtime_error(script + ": " + r.Detail);
    }
    return std::move(r.Reader);
}

// arg 0: 0 in-process, 1 worker.
void FirstFrame(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    const std::string script = tov::bench::PreviewScript("preview-chain.avs", true);
    auto server = MakeServer(worker);
    Open(*server, script)->Frame(0); // index the source, start the worker
    for (auto _ : state) {
        auto reader = Open(*server, script);
        benchmark::DoNotOptimize(tov::PreviewFrame(*reader, 0));
    }
    state.SetLabel(worker ? "worker" : "in-process");
}

void Step(benchmark::State& state, bool chain) {
    const bool worker = state.range(0) != 0;
    const std::string script =
        tov::bench::PreviewScript(chain ? "preview-chain.avs" : "preview-source.avs", chain);
    auto server = MakeServer(worker);
    auto reader = Open(*server, script);
    const int count = reader->Properties().FrameCount;
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tov::PreviewFrame(*reader, n));
        n = (n + 1) % count;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(worker ? "worker" : "in-process");
}

void StepChain(benchmark::State& state) {
    Step(state, true);
}
void StepSource(benchmark::State& state) {
    Step(state, false);
}

// The source converted to RGB32 in the script: its frames sit in the engine's cache as RGB32.
std::string RgbSourceScript() {
    const std::string path = tov::bench::MediaFolder() + "/preview-source-rgb32.avs";
    tov::WriteFileAtomic(path, "v1 = DirectShowSource( \"" + tov::bench::PreviewHdClip() +
                                   "\")\r\nv2 = ConvertToRGB32( v1)\r\n\r\nv2");
    return path;
}

// The cost of the crossing alone: the same frame over and over, served from the engine's
// cache, so that only the copy into and out of the shared memory is left. arg 1: 0 the
// native YV12 frame (3 MB), 1 an RGB32 frame (8 MB), both copies of a cached frame.
void CachedFrame(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    const bool rgb = state.range(1) != 0;
    auto server = MakeServer(worker);
    auto reader = Open(*server, rgb ? RgbSourceScript()
                                    : tov::bench::PreviewScript("preview-source.avs", false));
    if (reader->Properties().Format != (rgb ? tov::PixelFormat::RGB32 : tov::PixelFormat::YV12)) {
        throw std::runtime_error("the cached frame is not of the format measured");
    }
    reader->NativeFrame(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader->NativeFrame(0));
    }
    state.SetLabel(std::string(worker ? "worker" : "in-process") + (rgb ? " RGB32" : " YV12"));
}

// The frame server's YUV to RGB32 (what Frame gives), done in this process on a native frame
// that has crossed: the window's side of Display.
class WindowConversion {
public:
    explicit WindowConversion(const tov::VideoProperties& p) : pool_(std::size_t{64} << 20) {
        tov::engine::ClipInfo info;
        static_cast<tov::VideoProperties&>(info) = p;
        tov::engine::ConversionColours colours;
        if (!tov::engine::ColoursFor(info, tov::PixelFormat::RGB32, colours)) {
            throw std::runtime_error("the clip's colours have no conversion");
        }
        converter_ = std::make_unique<tov::engine::ColorConverter>(
            p.Format, tov::PixelFormat::RGB32, p.Width, p.Height, colours);
    }
    tov::FrameImage operator()(const tov::FrameImage& yuv) {
        tov::engine::NewFrame in = pool_.New(yuv.Format, yuv.Width, yuv.Height);
        for (int p = 0; p < yuv.PlaneCount; ++p) {
            for (int y = 0; y < yuv.Planes[p].Rows; ++y) {
                std::memcpy(tov::engine::Row(*in, p, y), yuv.Row(p, y),
                            static_cast<std::size_t>(yuv.Planes[p].RowBytes));
            }
        }
        tov::engine::NewFrame rgb = pool_.New(tov::PixelFormat::RGB32, yuv.Width, yuv.Height);
        converter_->Convert(*in, *rgb, pool_, workers_);
        tov::FrameImage out =
            tov::FrameImage::MakeUnfilled(tov::PixelFormat::RGB32, yuv.Width, yuv.Height);
        for (int y = 0; y < yuv.Height; ++y) {
            std::memcpy(out.Row(0, y),
                        rgb->Read(0) + static_cast<std::ptrdiff_t>(y) * rgb->Pitch(0),
                        static_cast<std::size_t>(rgb->RowBytes(0)));
        }
        return out;
    }

private:
    tov::engine::FramePool pool_;
    tov::engine::RowWorkers workers_{
        static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))};
    std::unique_ptr<tov::engine::ColorConverter> converter_;
};

bool SamePicture(const tov::FrameImage& a, const tov::FrameImage& b) {
    if (a.Format != b.Format || a.Width != b.Width || a.Height != b.Height) {
        return false;
    }
    for (int y = 0; y < a.Height; ++y) {
        if (std::memcmp(a.Row(0, y), b.Row(0, y), static_cast<std::size_t>(a.Planes[0].RowBytes)) !=
            0) {
            return false;
        }
    }
    return true;
}

// arg 0: 0 in-process, 1 worker; arg 1: 0 native crossing + conversion in the window, 1
// conversion in the frame server + RGB32 crossing. The same conversion either way (checked
// once: both give the same picture).
void Display(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    const bool rgb = state.range(1) != 0;
    auto server = MakeServer(worker);
    auto reader = Open(*server, tov::bench::PreviewScript("preview-source.avs", false));
    WindowConversion convert(reader->Properties());
    if (!SamePicture(convert(reader->NativeFrame(0)), reader->Frame(0))) {
        throw std::runtime_error("the window's conversion differs from the frame server's");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(rgb ? reader->Frame(0) : convert(reader->NativeFrame(0)));
    }
    state.SetLabel(
        std::string(worker ? "worker" : "in-process") +
        (rgb ? " server conversion + RGB32 crossing" : " YV12 crossing + window conversion"));
}

} // namespace

BENCHMARK(FirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StepChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(StepSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(CachedFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(Display)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
