// Text on pictures: Subtitle, ShowFrameNumber, ShowSMPTE, Info, Compare, MessageClip and
// Version, drawn with the Terminus bitmap font at the sizes, places and colours AviSynth+
// uses on Linux.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/pixels/BitmapText.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <unistd.h>

namespace tov::engine {

namespace {

std::shared_ptr<const BitmapText> FontFor(const std::string& function, int size, bool bold) {
    try {
        return BitmapText::Terminus(size, bold);
    } catch (const FileError& e) {
        throw FileError(function + ": " + e.what());
    }
}

// Colours are given as $RRGGBB; YUV frames take them as AviSynth+ converts them.
int FrameColor(const ClipInfo& vi, int rgb) {
    return vi.IsYuv() ? RgbToYuvRec601(rgb) : rgb;
}

// A clip with text over some of its frames; frames without text are the child's own.
class TextClip : public FilterClip {
public:
    using Shows = std::function<bool(int n)>;
    using Paint = std::function<void(int n, EngineFrame& frame)>;
    TextClip(ClipPtr child, std::string name, Shows shows, Paint paint)
        : FilterClip(child, std::move(name), child->Info(), Caching::Cached),
          shows_(std::move(shows)), paint_(std::move(paint)) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        if (!shows_(n)) {
            return src;
        }
        NewFrame out = NewFrameLike(vi_);
        CopyPlanes(*src, *out);
        paint_(n, *out);
        return out;
    }

private:
    Shows shows_;
    Paint paint_;
};

ClipPtr Video(const Arguments& args) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    return c;
}

EngineValue Subtitle(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    const ClipInfo& vi = c->Info();
    const std::string text = args.String(1, "");
    // An explicit x of -1 makes the text's bottom centre the point, still at x -1 (AviSynth+
    // 3.7.3 and later keep explicit coordinates).
    TextLook look;
    look.Align = args.Defined(2) && args.Int(2, 0) == -1 ? 2 : 7;
    look.Color = FrameColor(vi, 0xFFFF00);
    look.Halo = FrameColor(vi, 0x000000);
    const int x = args.Int(2, 8);
    const int y = args.Int(3, look.Align == 2 ? vi.Height - 2 : 0);
    const int first = args.Int(4, 0);
    const int last = args.Int(5, vi.FrameCount - 1);
    auto font = FontFor("Subtitle", 18, false);
    return EngineValue::Of(std::make_shared<TextClip>(
        c, "Subtitle", [first, last](int n) { return n >= first && n <= last; },
        [font, x, y, text, look](int, EngineFrame& f) { font->Draw(f, x, y, text, look); }));
}

EngineValue ShowFrameNumber(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    const ClipInfo vi = c->Info();
    const bool scroll = args.Bool(1, false);
    constexpr int size = 24;
    auto font = FontFor("ShowFrameNumber", size, false);
    TextLook look;
    look.Color = FrameColor(vi, 0xFFFF00);
    look.Halo = FrameColor(vi, 0x000000);
    EngineClip* parity = c.get();
    return EngineValue::Of(std::make_shared<TextClip>(
        c, "ShowFrameNumber", [](int) { return true; },
        [font, look, vi, scroll, parity](int n, EngineFrame& f) {
            char text[16];
            std::snprintf(text, sizeof text, "%05d", n);
            // Top field first: numbers on the left; otherwise on the right.
            TextLook at = look;
            const bool left = parity->GetParity(n);
            at.Align = left ? 1 : 3;
            const int x = left ? 4 : vi.Width - 1;
            if (scroll) {
                const int n1 = vi.FieldBased ? n / 2 : n;
                // A frame lower than one line still shows its number on the first line.
                const int lines = std::max(1, vi.Height / size);
                font->DrawLine(f, x, size + size * (n1 % lines), text, at);
            } else {
                for (int y = size - 1; y < vi.Height; y += size) {
                    font->DrawLine(f, x, y, text, at);
                }
            }
        }));
}

EngineValue ShowSMPTE(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    const ClipInfo& vi = c->Info();
    const double fps = static_cast<double>(vi.FpsNumerator) / vi.FpsDenominator;
    int rate = static_cast<int>(fps + 0.5);
    bool drop = false;
    const struct {
        double low, high;
        int rate;
    } dropRates[] = {{23.975, 23.977, 24},
                     {29.969, 29.971, 30},
                     {47.951, 47.953, 48},
                     {59.939, 59.941, 60},
                     {119.879, 119.881, 120}};
    for (const auto& d : dropRates) {
        if (fps > d.low && fps < d.high) {
            rate = d.rate;
            drop = true;
        }
    }
    if (!drop && std::fabs(fps - rate) > 0.001) {
        args.Fail("rate argument must be 23.976, 29.97 or an integer");
    }
    auto font = FontFor("ShowSMPTE", 24, false);
    TextLook look;
    look.Align = 2;
    look.UseHalo = false;
    look.Fade = true;
    look.Color = FrameColor(vi, 0xFFFF00);
    const int x = vi.Width / 2 + 2;
    const int y = vi.Height - 8 + 2;
    const std::uint32_t fpsNum = vi.FpsNumerator;
    const std::uint32_t fpsDen = vi.FpsDenominator;
    return EngineValue::Of(std::make_shared<TextClip>(
        c, "ShowSMPTE", [](int) { return true; },
        [=](int frame, EngineFrame& f) {
            // 64 bits: drop-frame numbering runs past the int range on the longest clips.
            std::int64_t n = frame;
            if (drop) {
                if (rate == 30 || rate == 60 || rate == 120) {
                    // Drop-frame numbering: two numbers (per 30 fps) skipped each minute but
                    // every tenth.
                    const int k = rate / 30;
                    const std::int64_t r = n % k;
                    n /= k;
                    const std::int64_t high = n / 17982;
                    std::int64_t low = n % 17982;
                    if (low >= 2) {
                        low += 2 * ((low - 2) / 1798);
                    }
                    n = k * (high * 18000 + low) + r;
                } else {
                    n += 2 * ((n + 1001) / 2002);
                }
            }
            char text[32];
            if (rate > 0) {
                const std::int64_t sec = n / rate;
                std::snprintf(text, sizeof text,
                              rate > 99 ? "%02lld:%02d:%02d:%03d" : "%02lld:%02d:%02d:%02d",
                              static_cast<long long>(sec / 3600), static_cast<int>(sec / 60 % 60),
                              static_cast<int>(sec % 60), static_cast<int>(n % rate));
            } else {
                // A rate below half a frame a second comes here (a clip of no rate at all
                // stands still). Frames can last years: the milliseconds come from the
                // remainder, since the whole count times 1000 passes 64 bits.
                const std::int64_t scaled = fpsNum == 0 ? 0 : n * fpsDen;
                const std::int64_t num = std::max<std::int64_t>(fpsNum, 1);
                const auto ms = static_cast<int>(scaled % num * 1000 / num);
                const std::int64_t sec = scaled / num;
                std::snprintf(text, sizeof text, "%02lld:%02d:%02d.%03d",
                              static_cast<long long>(sec / 3600), static_cast<int>(sec / 60 % 60),
                              static_cast<int>(sec % 60), ms);
            }
            text[15] = '\0';
            font->DrawLine(f, x, y, text, look);
        }));
}

// The processor's features as AviSynth+ lists them (x86 only): the line after "CPU: " and
// the AVX-512 line, empty when there is none.
struct CpuLines {
    std::string main;
    std::string avx512;
};

CpuLines CpuFeatures() {
    CpuLines lines;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return lines;
    }
    const unsigned c1 = c, d1 = d;
    auto bit = [](unsigned v, int i) { return ((v >> i) & 1u) != 0; };
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a7, b7, c7, d7);
    }
    bool avx = false;
    bool avx512 = false;
    if (bit(c1, 27) && bit(c1, 28)) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        avx = (lo & 0x6u) == 0x6u;
        avx512 = (lo & (0x7u << 5)) != 0 && (lo & (0x3u << 1)) != 0;
    }
    std::string& s = lines.main;
    unsigned ext = 0;
    unsigned extC = 0;
    unsigned extD = 0;
    __get_cpuid(0x80000000, &ext, &b, &c, &d);
    if (ext >= 0x80000001) {
        __get_cpuid(0x80000001, &a, &b, &extC, &extD);
    }
    if (!avx) {
        // The old extensions are listed only where AVX is missing.
        s += bit(d1, 23) ? "MMX " : "";
        s += bit(d1, 25) || bit(extD, 22) ? "ISSE " : "";
        s += bit(extD, 30) ? "3DNOW_EXT" : bit(extD, 31) ? "3DNOW " : "";
    }
    const std::pair<bool, const char*> basic[] = {
        {bit(d1, 25), "SSE "},  {bit(d1, 26), "SSE2 "},       {bit(c1, 0), "SSE3 "},
        {bit(c1, 9), "SSSE3 "}, {bit(c1, 19), "SSE4.1 "},     {bit(c1, 20), "SSE4.2 "},
        {avx, "AVX "},          {avx && bit(b7, 5), "AVX2 "}, {avx && bit(c1, 12), "FMA3 "}};
    for (const auto& [on, name] : basic) {
        if (on) {
            s += name;
        }
    }
    if (avx && bit(extC, 16)) {
        s += "FMA4 ";
    }
    if (bit(c1, 29)) {
        s += "F16C ";
    }
    if (!avx512) {
        return lines;
    }
    unsigned a71 = 0, b71 = 0, c71 = 0, d71 = 0;
    __cpuid_count(7, 1, a71, b71, c71, d71);
    const bool f = bit(b7, 16), dq = bit(b7, 17), cd = bit(b7, 28), bw = bit(b7, 30),
               vl = bit(b7, 31);
    const bool vbmi = bit(c7, 1), vbmi2 = bit(c7, 6), vnni = bit(c7, 11), bitalg = bit(c7, 12),
               popcnt = bit(c7, 14);
    const bool crypto = bit(c7, 7) || bit(c7, 8) || bit(c7, 9);
    const bool avx10 = a7 >= 1 && ((a71 >> 24) & 0xFF) == 10 && ((a71 >> 16) & 0xFF) >= 1;
    const bool fast = (f && cd && bw && dq && vl) &&
                      (((vbmi && vnni && vbmi2 && bitalg && popcnt) && crypto) || avx10);
    const bool ifma = bit(b7, 21), pf = bit(b7, 26), er = bit(b7, 27);
    const bool fp16 = bit(d71, 16), bf16 = bit(d71, 17);
    if (!(f || dq || cd || bw || vl || vbmi || vbmi2 || vnni || bitalg || popcnt || ifma || pf ||
          er || fp16 || bf16)) {
        return lines;
    }
    std::string& x = lines.avx512;
    x += "AVX512 ";
    x += fast ? "BASE (" : "";
    const std::pair<bool, const char*> base[] = {{f, "F "}, {cd, "CD "}, {bw, "BW "}, {dq, "DQ "}};
    for (const auto& [on, name] : base) {
        if (on) {
            x += name;
        }
    }
    if (vl) {
        x += fast ? "VL) " : "VL ";
    }
    x += fast ? "FAST (" : "";
    const std::pair<bool, const char*> ice[] = {
        {vnni, "VNNI "}, {vbmi, "VBMI "}, {vbmi2, "VBMI2 "}, {bitalg, "BITALG "}};
    for (const auto& [on, name] : ice) {
        if (on) {
            x += name;
        }
    }
    if (popcnt) {
        x += fast ? "VPOPCNTDQ) " : "VPOPCNTDQ ";
    }
    const std::pair<bool, const char*> rest[] = {
        {ifma, "IFMA "}, {bf16, "BF16 "}, {fp16, "FP16 "}, {pf, "PF "}, {er, "ER "}};
    for (const auto& [on, name] : rest) {
        if (on) {
            x += name;
        }
    }
#endif
    return lines;
}

// The size of the first level-2 cache, from the processor's own cache description.
std::string CacheLine() {
    std::size_t bytes = 0;
#if defined(__x86_64__) || defined(__i386__)
    for (unsigned i = 0; i < 16 && __get_cpuid_max(0, nullptr) >= 4; ++i) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(4, i, a, b, c, d);
        if ((a & 0x1F) == 0) {
            break;
        }
        if (((a >> 5) & 7) == 2) {
            bytes = static_cast<std::size_t>((b & 0xFFF) + 1) * (((b >> 12) & 0x3FF) + 1) *
                    (((b >> 22) & 0x3FF) + 1) * (static_cast<std::size_t>(c) + 1);
            break;
        }
    }
#endif
#ifdef _SC_LEVEL2_CACHE_SIZE
    if (bytes == 0) {
        const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
        bytes = l2 > 0 ? static_cast<std::size_t>(l2) : 0;
    }
#endif
    return bytes > 0 ? "L2 Cache Size: " + std::to_string(bytes) + " bytes\n" : std::string();
}

// The font size Info picks for a frame: 18 down to 12 in small frames, even sizes only.
int InfoFontSize(int width, int height) {
    const int byWidth = width < 480 ? 18 * width / 480 : 18;
    const int byHeight = height < 270 ? 18 * height / 270 : 18;
    const int size = std::min(32, std::max(12, std::min(byWidth, byHeight)));
    return size / 2 * 2;
}

// The row pitch AviSynth+ gives a new frame of this format: rows padded to 64 bytes.
int AvsPitch(const ClipInfo& vi) {
    int bytes = vi.Width;
    if (vi.Format == PixelFormat::RGB32) {
        bytes *= 4;
    } else if (vi.Format == PixelFormat::RGB24) {
        bytes *= 3;
    } else if (vi.Format == PixelFormat::YUY2) {
        bytes *= 2;
    }
    return (bytes + 63) / 64 * 64;
}

// A time in milliseconds as Info prints it. A long clip at a tiny rate (or a long sound at a
// low one) lasts past 2^64 ms; held there, as a cast past it would be undefined.
std::uint64_t InfoMilliseconds(double ms) {
    constexpr double largest = 18446744073709549568.0; // the largest double below 2^64
    return ms > 0 ? static_cast<std::uint64_t>(std::min(ms, largest)) : 0;
}

std::string InfoText(int n, EngineClip& clip) {
    const ClipInfo& vi = clip.Info();
    const char* parity;
    const bool top = clip.GetParity(n);
    if (vi.FieldBased) {
        parity = top ? "Top Field (Separated)      " : "Bottom Field (Separated)   ";
    } else if (top) {
        parity = vi.Tff ? "Assumed Top Field First    " : "Top Field First            ";
    } else {
        parity = vi.Bff ? "Assumed Bottom Field First " : "Bottom Field First         ";
    }
    const auto msecs = [&](double frames) {
        return vi.FpsNumerator == 0
                   ? std::uint64_t{0}
                   : InfoMilliseconds(1000.0 * frames * vi.FpsDenominator / vi.FpsNumerator);
    };
    const std::uint64_t length = msecs(vi.FrameCount);
    const std::uint64_t position = msecs(n);
    char text[1024];
    int used = std::snprintf(
        text, sizeof text,
        "Frame: %8u of %-8u\n"
        "Time: %02" PRIu64 ":%02d:%02d.%03d of %02" PRIu64 ":%02d:%02d.%03d\n"
        "ColorSpace: %s, BitsPerComponent: %u\n"
        "Width:%4u pixels, Height:%4u pixels\n"
        "Frames per second: %7.4f (%u/%u)\n"
        "FieldBased (Separated) Video: %s\n"
        "Parity: %s\n"
        "Video Pitch: %5u bytes.\n"
        "Has Audio: %s\n",
        static_cast<unsigned>(n), static_cast<unsigned>(vi.FrameCount), position / 3600000,
        static_cast<int>(position / 60000 % 60), static_cast<int>(position / 1000 % 60),
        static_cast<int>(position % 1000), length / 3600000, static_cast<int>(length / 60000 % 60),
        static_cast<int>(length / 1000 % 60), static_cast<int>(length % 1000),
        PixelFormatName(vi.Format), 8u, static_cast<unsigned>(vi.Width),
        static_cast<unsigned>(vi.Height),
        static_cast<double>(static_cast<float>(vi.FpsNumerator) /
                            static_cast<float>(vi.FpsDenominator)),
        vi.FpsNumerator, vi.FpsDenominator, vi.FieldBased ? "YES" : "NO", parity,
        static_cast<unsigned>(AvsPitch(vi)), vi.HasAudio() ? "YES" : "NO");
    std::string s(text, static_cast<std::size_t>(std::max(0, used)));
    if (vi.HasAudio()) {
        const char* type = "Integer 16 bit";
        switch (vi.BytesPerSample) {
        case 1:
            type = "Integer 8 bit";
            break;
        case 3:
            type = "Integer 24 bit";
            break;
        case 4:
            type = vi.FloatSamples ? "Float 32 bit" : "Integer 32 bit";
            break;
        default:
            break;
        }
        const std::uint64_t audioMs = InfoMilliseconds(
            1000.0 * static_cast<double>(vi.AudioSamples) / static_cast<double>(vi.AudioRate));
        used =
            std::snprintf(text, sizeof text,
                          "Audio Channels: %-8u\n"
                          "Sample Type: %s\n"
                          "Samples Per Second: %5d\n"
                          "Audio length: %" PRIu64 " samples. %02" PRIu64 ":%02d:%02d.%03d\n",
                          static_cast<unsigned>(vi.Channels), type, vi.AudioRate,
                          static_cast<std::uint64_t>(vi.AudioSamples), audioMs / 3600000,
                          static_cast<int>(audioMs / 60000 % 60),
                          static_cast<int>(audioMs / 1000 % 60), static_cast<int>(audioMs % 1000));
        s.append(text, static_cast<std::size_t>(std::max(0, used)));
    } else {
        s += "\n";
    }
    const CpuLines cpu = CpuFeatures();
    s += "CPU: " + cpu.main + "\n";
    if (!cpu.avx512.empty()) {
        s += cpu.avx512 + "\n";
    }
    s += CacheLine();
    return s;
}

EngineValue Info(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    const ClipInfo& vi = c->Info();
    auto font = FontFor("Info", InfoFontSize(vi.Width, vi.Height), false);
    TextLook look;
    look.Color = FrameColor(vi, 0xFFFF00);
    look.Halo = FrameColor(vi, 0x000000);
    EngineClip* clip = c.get();
    return EngineValue::Of(std::make_shared<TextClip>(
        c, "Info", [](int) { return true; },
        [font, look, clip](int n, EngineFrame& f) {
            font->Draw(f, 8, 0, InfoText(n, *clip), look);
        }));
}

// Compare: the differences of each frame pair over the first clip, with running minimum,
// average and maximum over the frames compared so far, and a graph of the PSNR along the
// bottom of frames taller than 196 lines.
class CompareClip : public EngineClip {
public:
    CompareClip(ClipPtr a, ClipPtr b, std::shared_ptr<const BitmapText> font)
        : EngineClip(a->Context(), "Compare", a->Info(), Caching::Cached), a_(std::move(a)),
          b_(std::move(b)), font_(std::move(font)) {
        look_.UseHalo = false;
        look_.Fade = true;
        // Given in the frame's own terms, not converted: AviSynth+'s magenta on YUV.
        look_.Color = vi_.IsYuv() ? 0xD21092 : 0xFFFF00;
        look_.Halo = vi_.IsYuv() ? 0x108080 : 0x000000;
    }
    bool Parity(int n) override { return a_->GetParity(n); }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr fa = a_->GetFrame(n);
        FramePtr fb = b_->GetFrame(n);
        std::int64_t sad = 0;
        std::int64_t sd = 0;
        int pos = 0;
        int neg = 0;
        double ssd = 0;
        long long bytes = 0;
        // Packed RGB compares B, G and R (not alpha); YUY2 and planar YUV every byte.
        const int step = vi_.Format == PixelFormat::RGB32   ? 4
                         : vi_.Format == PixelFormat::RGB24 ? 3
                                                            : 1;
        for (int p = 0; p < fa->PlaneCount(); ++p) {
            for (int y = 0; y < fa->Rows(p); ++y) {
                const std::uint8_t* pa =
                    fa->Read(p) + static_cast<std::ptrdiff_t>(y) * fa->Pitch(p);
                const std::uint8_t* pb =
                    fb->Read(p) + static_cast<std::ptrdiff_t>(y) * fb->Pitch(p);
                long long rowSsd = 0;
                for (int x = 0; x < fa->RowBytes(p); x += step) {
                    const int channels = step == 1 ? 1 : 3;
                    for (int k = 0; k < channels; ++k) {
                        const int d = pa[x + k] - pb[x + k];
                        sd += d;
                        sad += std::abs(d);
                        rowSsd += d * d;
                        pos = std::max(pos, d);
                        neg = std::min(neg, d);
                        ++bytes;
                    }
                }
                ssd += static_cast<double>(rowSsd);
            }
        }
        const double mad = bytes > 0 ? static_cast<double>(sad) / bytes : 0;
        const double md = bytes > 0 ? static_cast<double>(sd) / bytes : 0;
        if (ssd == 0.0) {
            ssd = 1.0;
        }
        const double psnr = 10.0 * std::log10(static_cast<double>(bytes) * 255 * 255 / ssd);

        char text[600];
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            if (count_ == 1) {
                madMin_ = madTotal_ = madMax_ = mad;
                mdMin_ = mdTotal_ = mdMax_ = md;
                psnrMin_ = psnrTotal_ = psnrMax_ = psnr;
                bytesOverall_ = static_cast<double>(bytes);
                ssdOverall_ = ssd;
            } else {
                madMin_ = std::min(madMin_, mad);
                madTotal_ += mad;
                madMax_ = std::max(madMax_, mad);
                mdMin_ = std::min(mdMin_, md);
                mdTotal_ += md;
                mdMax_ = std::max(mdMax_, md);
                psnrMin_ = std::min(psnrMin_, psnr);
                psnrTotal_ += psnr;
                psnrMax_ = std::max(psnrMax_, psnr);
                bytesOverall_ += static_cast<double>(bytes);
                ssdOverall_ += ssd;
            }
            const double overall = 10.0 * std::log10(bytesOverall_ * 255 * 255 / ssdOverall_);
            std::snprintf(text, sizeof text,
                          "       Frame:  %-8u(   min  /   avg  /   max  )\n"
                          "Mean Abs Dev:%8.4f  (%7.3f /%7.3f /%7.3f )\n"
                          "    Mean Dev:%+8.4f  (%+7.3f /%+7.3f /%+7.3f )\n"
                          " Max Pos Dev:%4d  \n"
                          " Max Neg Dev:%4d  \n"
                          "        PSNR:%6.2f dB ( %6.2f / %6.2f / %6.2f )\n"
                          "Overall PSNR:%6.2f dB\n",
                          static_cast<unsigned>(n), mad, madMin_, madTotal_ / count_, madMax_, md,
                          mdMin_, mdTotal_ / count_, mdMax_, pos, neg, psnr, psnrMin_,
                          psnrTotal_ / count_, psnrMax_, overall);
            if (n >= 0 && n < vi_.FrameCount) {
                psnrs_[n] = std::min(static_cast<int>(psnr + 0.5), 100);
            }
        }
        NewFrame out = NewFrameLike(vi_);
        CopyPlanes(*fa, *out);
        // Top left, every line shown (AviSynth+ on Linux centres the block on its first
        // line and so loses the top half of it).
        font_->Draw(*out, 2, 1, text, look_);
        if (vi_.Height > 196) {
            DrawGraph(*out, n);
        }
        return out;
    }

private:
    // Bars of the PSNR (0..100) of the frames up to n, one column each, ending at the right
    // edge: dark below a light top of two lines. Frames not compared yet count as 0.
    void DrawGraph(EngineFrame& f, int n) {
        const int w = vi_.Width;
        // Column x shows frame n - w + 1 + x.
        std::vector<int> values(static_cast<std::size_t>(std::max(w, 0)), 0);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const int first = n - w + 1;
            for (auto it = psnrs_.lower_bound(first); it != psnrs_.end() && it->first <= n; ++it) {
                values[static_cast<std::size_t>(it->first - first)] = it->second;
            }
        }
        for (int y = 0; y <= 100; ++y) {
            const int row = vi_.Height - 1 - y;
            std::uint8_t* line = f.Write(0) + static_cast<std::ptrdiff_t>(row) * f.Pitch(0);
            for (int x = std::max(0, w - n - 1); x < w; ++x) {
                const int value = values[static_cast<std::size_t>(x)];
                if (y > value) {
                    continue;
                }
                const bool dark = y <= value - 2;
                switch (vi_.Format) {
                case PixelFormat::RGB32:
                case PixelFormat::RGB24: {
                    const int bpp = vi_.Format == PixelFormat::RGB32 ? 4 : 3;
                    std::memset(line + x * bpp, dark ? 0 : 255, 3);
                    break;
                }
                case PixelFormat::YUY2:
                    line[2 * x] = dark ? 16 : 235;
                    line[2 * x + 1] = 0x80;
                    if (2 * x + 3 < f.RowBytes(0)) {
                        line[2 * x + 3] = 0x80;
                    }
                    break;
                default:
                    line[x] = dark ? 16 : 235;
                    break;
                }
            }
        }
    }

    ClipPtr a_;
    ClipPtr b_;
    std::shared_ptr<const BitmapText> font_;
    TextLook look_;
    std::mutex mutex_;
    // Only the frames compared so far: a clip may be 2^31 frames long.
    std::map<int, int> psnrs_;
    int count_ = 0;
    double madMin_ = 0, madTotal_ = 0, madMax_ = 0;
    double mdMin_ = 0, mdTotal_ = 0, mdMax_ = 0;
    double psnrMin_ = 0, psnrTotal_ = 0, psnrMax_ = 0;
    double bytesOverall_ = 0, ssdOverall_ = 0;
};

EngineValue Compare(const Arguments& args, CallSite&) {
    ClipPtr a = Video(args);
    ClipPtr b = args.Clip(1);
    if (a->Info().Format != b->Info().Format) {
        args.Fail("Clips are not same colorspace.");
    }
    if (a->Info().Width != b->Info().Width || a->Info().Height != b->Info().Height) {
        args.Fail("Clips must have same size.");
    }
    return EngineValue::Of(std::make_shared<CompareClip>(a, b, FontFor("Compare", 16, false)));
}

// A clip of one picture: text in bold 24-pixel Terminus on a plain background, sized to the
// text with a margin, 240 frames at 24 fps.
ClipPtr MessageClipOf(EngineContext& context, const std::string& name, const std::string& text,
                      PixelFormat format, int width, int height, int color, int background) {
    auto font = FontFor(name, 24, true);
    ClipInfo vi;
    vi.Format = format;
    vi.Width = width > 0 ? width : (std::max(1, font->TextWidth(text)) + 8 + 7) & ~7;
    vi.Height =
        height > 0 ? height : (1 + BitmapText::LineCount(text) * font->CellHeight() + 8 + 1) & ~1;
    vi.Width = std::min(vi.Width, 16384);
    vi.Height = std::min(vi.Height, 16384);
    vi.FrameCount = 240;
    vi.SetFps(24, 1);
    NewFrame frame = BlankFrame(context, vi, background);
    TextLook look;
    look.Color = FrameColor(vi, color);
    look.Halo = FrameColor(vi, 0x000000);
    look.ChromaCentred = vi.Width <= 720 || vi.Height <= 576;
    font->Draw(*frame, 4, 4, text, look);
    return std::make_shared<StaticClip>(context, name, vi, frame);
}

EngineValue MessageClip(const Arguments& args, CallSite& site) {
    return EngineValue::Of(MessageClipOf(site.Context, "MessageClip", args.String(0, ""),
                                         PixelFormat::RGB32, 0, 0, 0xFFFFFF, 0x000000));
}

EngineValue Version(const Arguments&, CallSite& site) {
    // The size and colours of AviSynth+'s own version clip; the words are ours.
    return EngineValue::Of(MessageClipOf(
        site.Context, "Version",
        "Tovalis Workbench built-in engine\nserving AviSynth scripts\nwithout AviSynth",
        PixelFormat::RGB24, 440, 106, 0xECF2BF, 0x404040));
}

} // namespace

void AddTextFunctions(FunctionTable& t) {
    t.Add("Subtitle", "clip clip, string text, int x?, int y?, int first_frame?, int last_frame?",
          Subtitle);
    t.Add("ShowFrameNumber", "clip clip, bool scroll?", ShowFrameNumber);
    t.Add("ShowSMPTE", "clip clip", ShowSMPTE);
    t.Add("Info", "clip clip", Info);
    t.Add("Compare", "clip clip_filtered, clip clip_original", Compare);
    t.Add("MessageClip", "string text", MessageClip);
    t.Add("Version", "", Version);
}

} // namespace tov::engine
