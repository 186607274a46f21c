// Export through FFmpeg, served by the built-in engine.
//   Encode/<encoder>: frames/s of a 720x576 MPEG-4 clip exported with each offered encoder
//                     (300 frames), beside the source served alone (Source).
//   Chain:            1080p H.264 -> Blur -> BicubicResize 1280x720 -> Tweak into FFV1 AVI,
//                     against the ffmpeg program doing the equivalent chain and encoder in
//                     the same run (target ratio >= 1.5).
//   ChainRaw:         the same chain served in-process (frames fetched, nothing written)
//                     against exported to rawvideo into memory (/dev/shm): the export's cost
//                     over serving (target ratio >= 0.95).
//   Segments:         tovalis-cli exporting the chain into FFV1 as one process, against 4
//                     segments by 2 processes side by side then joined (wall times).
//   Join:             joining the 4 segments, against copying their bytes (MB/s).
//   Memory:           peak resident size while a ten-minute clip (the PAL clip looped) is
//                     exported to MPEG-4, against a 30-second one.
// Media go to $TOVALIS_BENCH_MEDIA or /tmp/tovalis-bench (made once).
#include "BenchMedia.h"
#include "video/ExportEncoders.h"
#include "video/VideoExport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tov;
using namespace tov::bench;

constexpr int kPalFrames = 300;
constexpr int kChainFrames = 300;

std::string PalScript() {
    return BenchScript("export-pal.avs",
                       "v1 = DirectShowSource( \"" + PalClip() + "\")\r\nv2 = Trim( v1, 0, " +
                           std::to_string(kPalFrames - 1) + ")\r\n",
                       "v2");
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Exports the script once; frames/s, or the error in the state.
double ExportFps(benchmark::State& state, const std::string& script, const std::string& target,
                 const std::string& encoder, int frames) {
    FrameServer server(BuiltinOptions());
    auto start = Clock::now();
    ExportResult r = ExportScript(server, script, {target, encoder, std::nullopt}, {});
    double s = Seconds(start);
    if (r.Outcome != ExportOutcome::Written) {
        state.SkipWithError((r.FailedFile + ": " + r.Reason).c_str());
        return 0;
    }
    return frames / s;
}

void Source(benchmark::State& state) {
    std::string script = PalScript();
    for (auto _ : state) {
        FrameServer server(BuiltinOptions());
        OpenResult r = server.Open(script);
        auto start = Clock::now();
        for (int n = 0; n < kPalFrames; ++n) {
            benchmark::DoNotOptimize(r.Reader->NativeFrame(n));
        }
        state.counters["fps"] = kPalFrames / Seconds(start);
    }
}

void Encode(benchmark::State& state, const std::string& encoder) {
    std::string script = PalScript();
    std::string target = MediaFolder() + "/export-" + encoder + ".avi";
    for (auto _ : state) {
        state.counters["fps"] = ExportFps(state, script, target, encoder, kPalFrames);
    }
    if (fs::exists(target)) {
        state.counters["MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
        fs::remove(target);
    }
}

std::string ChainScript() {
    const std::string media = HdClip();
    return BenchScript("export-chain.avs",
                       "v1 = DirectShowSource( \"" + media +
                           "\")\r\n"
                           "v2 = Trim( v1, 0, " +
                           std::to_string(kChainFrames - 1) +
                           ")\r\n"
                           "v3 = Blur( v2, 1.0)\r\n"
                           "v4 = BicubicResize( v3, 1280, 720, 0.333, 0.333)\r\n"
                           "v5 = Tweak( v4, 10.0, 1.2, 5.0, 1.1)\r\n",
                       "v5");
}

void Chain(benchmark::State& state) {
    const std::string media = HdClip();
    const std::string script = ChainScript();
    std::string ours = MediaFolder() + "/export-chain.avi";
    std::string theirs = MediaFolder() + "/export-chain-ffmpeg.avi";
    // The command line's chain: the same 3x3 blur, bicubic scaling, brightness, contrast,
    // hue and saturation; FFV1 version 3 with slices on every core, as we write it.
    std::string command = "ffmpeg -v error -nostdin -y -threads 0 -i '" + media + "' -frames:v " +
                          std::to_string(kChainFrames) +
                          " -vf \"convolution=0m='1 2 1 2 4 2 1 2 1':1m='1 2 1 2 4 2 1 2 1':"
                          "2m='1 2 1 2 4 2 1 2 1':0rdiv=1/16:1rdiv=1/16:2rdiv=1/16,"
                          "scale=1280:720:flags=bicubic,"
                          "eq=contrast=1.1:brightness=0.02:saturation=1.2,hue=h=10\""
                          " -an -c:v ffv1 -level 3 -threads 0 '" +
                          theirs + "'";
    // Index the source once, outside the timing.
    ExportFps(state, script, ours, "ffv1", kChainFrames);
    for (auto _ : state) {
        double engine = ExportFps(state, script, ours, "ffv1", kChainFrames);
        auto start = Clock::now();
        int rc = std::system(command.c_str());
        double ffmpeg = kChainFrames / Seconds(start);
        if (rc != 0) {
            state.SkipWithError("the ffmpeg program failed");
            break;
        }
        state.counters["export_fps"] = engine;
        state.counters["ffmpeg_fps"] = ffmpeg;
        state.counters["ratio"] = engine / ffmpeg;
    }
    fs::remove(ours);
    fs::remove(theirs);
}

void ChainRaw(benchmark::State& state) {
    const std::string script = ChainScript();
    const std::string target = "/dev/shm/tovalis-export-chain-raw.avi";
    // Index the source once, outside the timing.
    ExportFps(state, script, target, "rawvideo", kChainFrames);
    for (auto _ : state) {
        double served = 0;
        {
            FrameServer server(BuiltinOptions());
            OpenResult r = server.Open(script);
            auto start = Clock::now();
            for (int n = 0; n < kChainFrames; ++n) {
                benchmark::DoNotOptimize(r.Reader->NativeFrame(n));
            }
            served = kChainFrames / Seconds(start);
        }
        double exported = ExportFps(state, script, target, "rawvideo", kChainFrames);
        state.counters["serve_fps"] = served;
        state.counters["export_fps"] = exported;
        state.counters["ratio"] = exported / served;
    }
    fs::remove(target);
}

// Runs a shell command; its wall time in seconds, or a negative number when it failed.
double Timed(const std::string& command) {
    auto start = Clock::now();
    int rc = std::system(command.c_str());
    return rc == 0 ? Seconds(start) : -1;
}

std::string Cli() {
    return std::string("'") + TOVALIS_CLI_PATH + "' --backend builtin ";
}

constexpr int kSegmentFrames = 600;

std::string SegmentScript() {
    return BenchScript("export-segments.avs",
                       "v1 = DirectShowSource( \"" + HdClip() +
                           "\")\r\n"
                           "v2 = Trim( v1, 0, " +
                           std::to_string(kSegmentFrames - 1) +
                           ")\r\n"
                           "v3 = Blur( v2, 1.0)\r\n"
                           "v4 = BicubicResize( v3, 1280, 720, 0.333, 0.333)\r\n"
                           "v5 = Tweak( v4, 10.0, 1.2, 5.0, 1.1)\r\n",
                       "v5");
}

std::string SegmentPath(int i) {
    return MediaFolder() + "/export-segment" + std::to_string(i) + ".mkv";
}

std::string SegmentList() {
    std::string list;
    for (int i = 0; i < 4; ++i) {
        list += " '" + SegmentPath(i) + "'";
    }
    return list;
}

void Segments(benchmark::State& state) {
    const std::string script = SegmentScript();
    const std::string whole = MediaFolder() + "/export-whole.mkv";
    const std::string joined = MediaFolder() + "/export-joined.mkv";
    const std::string env = "XDG_CACHE_HOME='" + MediaFolder() + "/cache' ";
    auto segment = [&](int i) {
        const int step = kSegmentFrames / 4;
        return env + Cli() + "export '" + script + "' -o '" + SegmentPath(i) +
               "' --codec ffv1 --frames " + std::to_string(i * step) + "-" +
               std::to_string((i + 1) * step - 1);
    };
    // The index made once, outside the timing.
    std::system((env + Cli() + "info '" + script + "' > /dev/null").c_str());
    for (auto _ : state) {
        double one = Timed(env + Cli() + "export '" + script + "' -o '" + whole + "' --codec ffv1");
        // Two processes, each exporting two segments one after the other.
        double split = Timed("(" + segment(0) + " && " + segment(1) + ") & (" + segment(2) +
                             " && " + segment(3) + ") & wait");
        double join = Timed(Cli() + "join '" + joined + "'" + SegmentList() + " > /dev/null");
        if (one < 0 || split < 0 || join < 0) {
            state.SkipWithError("tovalis-cli failed");
            break;
        }
        state.counters["one_export_s"] = one;
        state.counters["segments_s"] = split;
        state.counters["join_s"] = join;
        state.counters["ratio"] = (split + join) / one;
    }
    fs::remove(whole);
    fs::remove(joined);
}

void Join(benchmark::State& state) {
    const std::string joined = MediaFolder() + "/export-joined.mkv";
    const std::string copied = MediaFolder() + "/export-copied.mkv";
    if (!fs::exists(SegmentPath(3))) {
        state.SkipWithError("run Segments first");
        return;
    }
    double bytes = 0;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<double>(fs::file_size(SegmentPath(i)));
    }
    for (auto _ : state) {
        // Both end with the data on disk, as the join's atomic write does.
        double join = Timed(Cli() + "join '" + joined + "'" + SegmentList() + " > /dev/null");
        double copy = Timed("cat" + SegmentList() + " > '" + copied + "' && sync '" + copied + "'");
        if (join < 0 || copy < 0) {
            state.SkipWithError("the join or the copy failed");
            break;
        }
        state.counters["join_MBps"] = bytes / 1e6 / join;
        state.counters["copy_MBps"] = bytes / 1e6 / copy;
        state.counters["ratio"] = copy / join;
    }
    fs::remove(joined);
    fs::remove(copied);
    for (int i = 0; i < 4; ++i) {
        fs::remove(SegmentPath(i));
    }
}

void Memory(benchmark::State& state) {
    const std::string media = PalClip();
    std::string shortScript =
        BenchScript("export-30s.avs", "v1 = DirectShowSource( \"" + media + "\")\r\n", "v1");
    std::string longScript = BenchScript("export-10min.avs",
                                         "v1 = DirectShowSource( \"" + media +
                                             "\")\r\n"
                                             "v2 = Loop( v1, 20)\r\n",
                                         "v2");
    std::string target = MediaFolder() + "/export-memory.avi";
    for (auto _ : state) {
        ResetPeakResident();
        double fps30 = ExportFps(state, shortScript, target, "mpeg4", 750);
        long short30 = PeakResidentKiB();
        ResetPeakResident();
        double fps600 = ExportFps(state, longScript, target, "mpeg4", 15000);
        long long600 = PeakResidentKiB();
        state.counters["peak_rss_30s_mb"] = short30 / 1024.0;
        state.counters["peak_rss_10min_mb"] = long600 / 1024.0;
        state.counters["fps_30s"] = fps30;
        state.counters["fps_10min"] = fps600;
    }
    fs::remove(target);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Source", Source)->Iterations(1)->Unit(benchmark::kSecond);
    for (const ExportEncoder& e : AvailableEncoders()) {
        benchmark::RegisterBenchmark(("Encode/" + e.Name).c_str(), Encode, e.Name)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark("Chain", Chain)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("ChainRaw", ChainRaw)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Segments", Segments)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Join", Join)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Memory", Memory)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
