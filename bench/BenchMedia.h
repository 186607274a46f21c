#pragma once
// Media for the export benchmarks, made once with the FFmpeg libraries in
// $TOVALIS_BENCH_MEDIA or /tmp/tovalis-bench: busy pictures, so that decoders, filters and
// encoders do real work.
#include "../tests/support/TestMedia.h"
#include "base/FileIo.h"
#include "video/FrameServer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tov::bench {

inline std::string MediaFolder() {
    const char* env = std::getenv("TOVALIS_BENCH_MEDIA");
    std::string dir = env != nullptr && env[0] != '\0' ? env : "/tmp/tovalis-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// A moving pattern in luma, slow waves in chroma.
inline void PaintBusy(int n, AVFrame* f, int w, int h) {
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < w; ++x) {
            row[x] = static_cast<std::uint8_t>(16 + ((x + n * 3) ^ (y * 2)) % 200);
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] =
                static_cast<std::uint8_t>(128 + 40 * std::sin((x + n) / 30.0));
            f->data[2][y * f->linesize[2] + x] =
                static_cast<std::uint8_t>(128 + 40 * std::cos((y - n) / 20.0));
        }
    }
}

// The clip of that name, made when missing: codec, size and length as given.
inline std::string BenchClip(const std::string& name, const std::string& codec, int width,
                             int height, int frames, int gop) {
    std::string path = MediaFolder() + "/" + name;
    if (!std::filesystem::exists(path)) {
        tov::test::TestClip c;
        c.path = path + ".part" + std::filesystem::path(name).extension().string();
        c.codec = codec;
        c.width = width;
        c.height = height;
        c.frames = frames;
        c.gop = gop;
        c.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        c.paint = [width, height](int n, AVFrame* f) { PaintBusy(n, f, width, height); };
        tov::test::WriteTestClip(c);
        std::filesystem::rename(c.path, path);
    }
    return path;
}

// 720x576 25 fps MPEG-4 AVI, 30 s.
inline std::string PalClip() {
    return BenchClip("pal576.avi", "mpeg4", 720, 576, 750, 12);
}

// 1920x1080 25 fps H.264, 60 s.
inline std::string HdClip() {
    return BenchClip("hd1080.mp4", "libx264", 1920, 1080, 1500, 250);
}

// A generated script in the media folder; the lines are "vN = ..." and the result names one.
inline std::string BenchScript(const std::string& name, const std::string& lines,
                               const std::string& result) {
    std::string text = "### Tovalis Workbench          #\r\n"
                       "### Code Section               #\r\n" +
                       lines + "\r\n" + result;
    std::string path = MediaFolder() + "/" + name;
    tov::WriteFileAtomic(path, text);
    return path;
}

inline tov::FrameServerOptions BuiltinOptions() {
    tov::FrameServerOptions o;
    o.Choice = tov::Backend::Builtin;
    o.IndexFolder = MediaFolder() + "/index";
    return o;
}

// The process's peak resident size in KiB (VmHWM), and a reset of it.
inline long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

inline void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace tov::bench
