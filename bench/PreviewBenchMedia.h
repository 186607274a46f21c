#pragma once
// Media for the preview benchmark, made once with the FFmpeg libraries: a 1080p 25 fps H.264
// clip of ten seconds with busy pictures, and the scripts the preview would open on it.
// Media go to $TOVALIS_BENCH_MEDIA or /tmp/tovalis-bench.
#include "../tests/support/TestMedia.h"
#include "BenchMedia.h"
#include "base/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace tov::bench {

// 1920x1080, 25 fps, 250 frames, H.264 in MP4.
inline const std::string& PreviewHdClip() {
    static const std::string path = [] {
        std::string p = MediaFolder() + "/preview1080.mp4";
        if (!std::filesystem::exists(p)) {
            test::TestClip c;
            c.path = p + ".part.mp4";
            c.codec = "libx264";
            c.width = 1920;
            c.height = 1080;
            c.frames = 250;
            c.gop = 50;
            c.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
            c.paint = [](int n, AVFrame* f) { PaintBusy(n, f, 1920, 1080); };
            test::WriteTestClip(c);
            std::filesystem::rename(c.path, p);
        }
        return p;
    }();
    return path;
}

// The source alone, or source -> Blur -> BicubicResize 1280x720 -> Tweak, as the graph
// writes them.
inline std::string PreviewScript(const std::string& name, bool chain) {
    std::string s = "v1 = DirectShowSource( \"" + PreviewHdClip() + "\")\r\n";
    if (chain) {
        s += "v2 = Blur( v1, 1.0)\r\n"
             "v3 = BicubicResize( v2, 1280, 720, 0.333, 0.333)\r\n"
             "v4 = Tweak( v3, 10.0, 1.2, 5.0, 1.1)\r\n\r\nv4";
    } else {
        s += "\r\nv1";
    }
    std::string path = MediaFolder() + "/" + name;
    WriteFileAtomic(path, s);
    return path;
}

} // namespace tov::bench
