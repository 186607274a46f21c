// Text on pictures: Subtitle, ShowFrameNumber, ShowSMPTE, Info, Compare, MessageClip and
// Version through one libavfilter drawtext graph per node (the font from fontconfig, the
// text set as an option, never parsed as a filter description).
#include "graph/Errors.h"
#include "video/EngineFunctions.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tov::engine {

namespace {

struct TextStyle {
    int x = 8;
    int y = 24;           // the baseline
    int size = 20;        // about 12 pixels a character in the monospace font
    int color = 0xFFFF00; // $RRGGBB
    int halo = 0x000000;
};

// One drawtext filter between a buffer source and sink, for frames of one format and size.
class TextPainter {
public:
    TextPainter(PixelFormat format, int width, int height, const TextStyle& style,
                const std::string& function)
        : format_(format), width_(width), height_(height), function_(function) {
        planar_ = format == PixelFormat::YUY2 ? AV_PIX_FMT_YUV422P
                                              : static_cast<AVPixelFormat>(AvFormat(format));
        graph_ = avfilter_graph_alloc();
        if (graph_ == nullptr) {
            throw std::bad_alloc();
        }
        char args[160];
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", width, height,
                      static_cast<int>(planar_));
        Check(avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args,
                                           nullptr, graph_),
              "cannot start its text graph");
        Check(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph_),
              "cannot start its text graph");
        const AVFilter* drawtext = avfilter_get_by_name("drawtext");
        if (drawtext == nullptr) {
            Fail("this FFmpeg has no drawtext filter to draw text with");
        }
        text_ = avfilter_graph_alloc_filter(graph_, drawtext, "text");
        char colour[16];
        av_opt_set(text_, "font", "Monospace", AV_OPT_SEARCH_CHILDREN);
        av_opt_set_int(text_, "fontsize", style.size, AV_OPT_SEARCH_CHILDREN);
        std::snprintf(colour, sizeof colour, "0x%06X", style.color & 0xFFFFFF);
        av_opt_set(text_, "fontcolor", colour, AV_OPT_SEARCH_CHILDREN);
        std::snprintf(colour, sizeof colour, "0x%06X", style.halo & 0xFFFFFF);
        av_opt_set(text_, "bordercolor", colour, AV_OPT_SEARCH_CHILDREN);
        av_opt_set_int(text_, "borderw", 1, AV_OPT_SEARCH_CHILDREN);
        av_opt_set(text_, "expansion", "none", AV_OPT_SEARCH_CHILDREN);
        av_opt_set(text_, "text", " ", AV_OPT_SEARCH_CHILDREN);
        // The position is ours (numbers only); y is the baseline, as AviSynth places text.
        av_opt_set(text_, "x", std::to_string(style.x).c_str(), AV_OPT_SEARCH_CHILDREN);
        av_opt_set(text_, "y", (std::to_string(style.y) + "-ascent").c_str(),
                   AV_OPT_SEARCH_CHILDREN);
        Check(avfilter_init_str(text_, nullptr), "cannot draw text (no font found?)");
        Check(avfilter_link(source_, 0, text_, 0), "cannot start its text graph");
        Check(avfilter_link(text_, 0, sink_, 0), "cannot start its text graph");
        Check(avfilter_graph_config(graph_, nullptr), "cannot start its text graph");
        frame_ = av_frame_alloc();
        frame_->format = planar_;
        frame_->width = width;
        frame_->height = height;
        Check(av_frame_get_buffer(frame_, 0), "has no memory for text");
    }
    ~TextPainter() {
        av_frame_free(&frame_);
        avfilter_graph_free(&graph_);
    }
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Draws the text (lines split at line breaks) over the frame in place.
    void Draw(EngineFrame& f, const std::string& text) {
        if (text != current_) {
            // Options given as one string are parsed: the text is escaped for it.
            char* escaped = nullptr;
            if (av_escape(&escaped, text.c_str(), ":=\\'", AV_ESCAPE_MODE_BACKSLASH, 0) < 0) {
                throw std::bad_alloc();
            }
            std::string command = std::string("text=") + escaped;
            av_free(escaped);
            char reply[64] = {};
            Check(avfilter_graph_send_command(graph_, "text", "reinit", command.c_str(), reply,
                                              sizeof reply, 0),
                  "cannot set its text");
            current_ = text;
        }
        Check(av_frame_make_writable(frame_), "has no memory for text");
        CopyIn(f);
        frame_->pts = pts_++;
        Check(av_buffersrc_add_frame_flags(source_, frame_, AV_BUFFERSRC_FLAG_KEEP_REF),
              "cannot draw its text");
        AVFrame* out = av_frame_alloc();
        const int rc = av_buffersink_get_frame(sink_, out);
        if (rc >= 0) {
            CopyOut(*out, f);
        }
        av_frame_free(&out);
        Check(rc, "cannot draw its text");
    }

private:
    static int AvFormat(PixelFormat f) {
        switch (f) {
        case PixelFormat::RGB32:
            return AV_PIX_FMT_BGRA;
        case PixelFormat::RGB24:
            return AV_PIX_FMT_BGR24;
        case PixelFormat::YV12:
            return AV_PIX_FMT_YUV420P;
        case PixelFormat::YV24:
            return AV_PIX_FMT_YUV444P;
        case PixelFormat::Y8:
            return AV_PIX_FMT_GRAY8;
        default:
            return AV_PIX_FMT_YUV422P;
        }
    }

    void CopyIn(const EngineFrame& f) {
        if (format_ == PixelFormat::YUY2) {
            for (int y = 0; y < height_; ++y) {
                const std::uint8_t* s = f.Read(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
                for (int x = 0; x < width_ / 2; ++x) {
                    frame_->data[0][y * frame_->linesize[0] + 2 * x] = s[4 * x];
                    frame_->data[0][y * frame_->linesize[0] + 2 * x + 1] = s[4 * x + 2];
                    frame_->data[1][y * frame_->linesize[1] + x] = s[4 * x + 1];
                    frame_->data[2][y * frame_->linesize[2] + x] = s[4 * x + 3];
                }
            }
            return;
        }
        for (int p = 0; p < f.PlaneCount(); ++p) {
            for (int y = 0; y < f.Rows(p); ++y) {
                std::memcpy(frame_->data[p] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[p],
                            f.Read(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p),
                            static_cast<std::size_t>(f.RowBytes(p)));
            }
        }
    }

    void CopyOut(const AVFrame& out, EngineFrame& f) const {
        if (format_ == PixelFormat::YUY2) {
            for (int y = 0; y < height_; ++y) {
                std::uint8_t* d = f.Write(0) + static_cast<std::ptrdiff_t>(y) * f.Pitch(0);
                for (int x = 0; x < width_ / 2; ++x) {
                    d[4 * x] = out.data[0][y * out.linesize[0] + 2 * x];
                    d[4 * x + 2] = out.data[0][y * out.linesize[0] + 2 * x + 1];
                    d[4 * x + 1] = out.data[1][y * out.linesize[1] + x];
                    d[4 * x + 3] = out.data[2][y * out.linesize[2] + x];
                }
            }
            return;
        }
        for (int p = 0; p < f.PlaneCount(); ++p) {
            for (int y = 0; y < f.Rows(p); ++y) {
                std::memcpy(f.Write(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p),
                            out.data[p] + static_cast<std::ptrdiff_t>(y) * out.linesize[p],
                            static_cast<std::size_t>(f.RowBytes(p)));
            }
        }
    }

    [[noreturn]] void Fail(const std::string& why) const { throw Error(function_ + ": " + why); }
    void Check(int rc, const char* what) const {
        if (rc < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof text);
            Fail(std::string(what) + " (" + text + ")");
        }
    }

    PixelFormat format_;
    int width_;
    int height_;
    std::string function_;
    AVPixelFormat planar_;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* text_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::string current_;
    std::int64_t pts_ = 0;
};

// A clip with text over its frames; the text of frame n (empty: none) comes from a function.
class TextClip : public FilterClip {
public:
    using Text = std::function<std::string(int n, EngineClip& clip)>;
    TextClip(ClipPtr child, std::string name, const ClipInfo& info, const TextStyle& style,
             Text text)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached),
          text_(std::move(text)), painter_(info.Format, info.Width, info.Height, style, Name()) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        const std::string text = text_(n, *child_);
        if (text.empty()) {
            return src;
        }
        NewFrame out = NewFrameLike(vi_);
        for (int p = 0; p < src->PlaneCount(); ++p) {
            for (int y = 0; y < src->Rows(p); ++y) {
                std::memcpy(out->Write(p) + static_cast<std::ptrdiff_t>(y) * out->Pitch(p),
                            src->Read(p) + static_cast<std::ptrdiff_t>(y) * src->Pitch(p),
                            static_cast<std::size_t>(src->RowBytes(p)));
            }
        }
        painter_.Draw(*out, text);
        return out;
    }

private:
    Text text_;
    TextPainter painter_;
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
    TextStyle style;
    style.x = args.Int(2, 8);
    style.y = args.Int(3, 18);
    const int first = args.Int(4, 0);
    const int last = args.Int(5, c->Info().NumFrames - 1);
    const std::string text = args.String(1, "");
    return EngineValue::Of(
        std::make_shared<TextClip>(c, "Subtitle", c->Info(), style, [=](int n, EngineClip&) {
            return n >= first && n <= last ? text : std::string();
        }));
}

EngineValue ShowFrameNumber(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    TextStyle style;
    style.y = 24;
    return EngineValue::Of(
        std::make_shared<TextClip>(c, "ShowFrameNumber", c->Info(), style,
                                   [](int n, EngineClip&) { return std::to_string(n); }));
}

EngineValue ShowSMPTE(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    const ClipInfo& vi = c->Info();
    const double fps = static_cast<double>(vi.FpsNumerator) / vi.FpsDenominator;
    int rate = static_cast<int>(fps + 0.5);
    bool drop = false;
    for (double ntsc : {23.976, 29.97, 47.952, 59.94, 119.88}) {
        if (std::fabs(fps - ntsc) < 0.001) {
            drop = true;
        }
    }
    if (!drop && std::fabs(fps - rate) > 0.001) {
        args.Fail("rate argument must be 23.976, 29.97 or an integer");
    }
    TextStyle style;
    style.x = std::max(0, vi.Width / 2 - 66);
    style.y = std::max(24, vi.Height - 8);
    return EngineValue::Of(
        std::make_shared<TextClip>(c, "ShowSMPTE", vi, style, [rate, drop](int n, EngineClip&) {
            int frame = n;
            if (drop && (rate == 30 || rate == 60 || rate == 120)) {
                // Drop-frame numbering: two (four, eight) numbers skipped each minute but every
                // tenth.
                const int f = rate / 30;
                const int perTen = 17982 * f;
                const int perMinute = 1798 * f;
                const int tens = frame / perTen;
                int rest = frame % perTen;
                frame += 18 * f * tens;
                if (rest >= 2 * f) {
                    frame += 2 * f * ((rest - 2 * f) / perMinute);
                }
            }
            char text[32];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", frame / rate / 3600,
                          frame / rate / 60 % 60, frame / rate % 60, drop ? ';' : ':',
                          frame % rate);
            return std::string(text);
        }));
}

EngineValue Info(const Arguments& args, CallSite&) {
    ClipPtr c = Video(args);
    TextStyle style;
    style.y = 20;
    return EngineValue::Of(
        std::make_shared<TextClip>(c, "Info", c->Info(), style, [](int n, EngineClip& clip) {
            const ClipInfo& vi = clip.Info();
            const double fps = static_cast<double>(vi.FpsNumerator) / vi.FpsDenominator;
            const double seconds = fps > 0 ? n / fps : 0;
            char text[512];
            std::snprintf(text, sizeof text,
                          "Frame: %d of %d\nTime: %02d:%02d:%02d.%03d\nColorSpace: %s\n"
                          "Width: %d pixels, Height: %d pixels\nFrames per second: %.4f (%u/%u)\n"
                          "FieldBased (Separated) Video: %s\nParity: %s\nAudio: %s",
                          n, vi.NumFrames, static_cast<int>(seconds) / 3600,
                          static_cast<int>(seconds) / 60 % 60, static_cast<int>(seconds) % 60,
                          static_cast<int>(seconds * 1000) % 1000, PixelFormatName(vi.Format),
                          vi.Width, vi.Height, fps, vi.FpsNumerator, vi.FpsDenominator,
                          vi.FieldBased ? "YES" : "NO",
                          clip.GetParity(n) ? "Top Field First" : "Bottom Field First",
                          vi.HasAudio() ? "YES" : "NO");
            return std::string(text);
        }));
}

// Compare draws the PSNR of each frame pair over the filtered clip.
class CompareClip : public EngineClip {
public:
    CompareClip(ClipPtr a, ClipPtr b, const ClipInfo& info)
        : EngineClip(a->Context(), "Compare", info, Caching::Cached), a_(std::move(a)),
          b_(std::move(b)), painter_(info.Format, info.Width, info.Height, TextStyle{}, "Compare") {
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr fa = a_->GetFrame(n);
        FramePtr fb = b_->GetFrame(n);
        double sum = 0;
        double worst = 0;
        long long count = 0;
        for (int p = 0; p < fa->PlaneCount(); ++p) {
            for (int y = 0; y < fa->Rows(p); ++y) {
                const std::uint8_t* pa =
                    fa->Read(p) + static_cast<std::ptrdiff_t>(y) * fa->Pitch(p);
                const std::uint8_t* pb =
                    fb->Read(p) + static_cast<std::ptrdiff_t>(y) * fb->Pitch(p);
                for (int x = 0; x < fa->RowBytes(p); ++x) {
                    const double d = pa[x] - pb[x];
                    sum += d * d;
                    worst = std::max(worst, std::fabs(d));
                    ++count;
                }
            }
        }
        const double mse = count > 0 ? sum / count : 0;
        char text[160];
        if (mse == 0) {
            std::snprintf(text, sizeof text, "Frame %d: identical", n);
        } else {
            std::snprintf(text, sizeof text, "Frame %d: MSE %.3f, PSNR %.3f dB, max deviation %d",
                          n, mse, 10 * std::log10(255.0 * 255.0 / mse), static_cast<int>(worst));
        }
        NewFrame out = NewFrameLike(vi_);
        for (int p = 0; p < fa->PlaneCount(); ++p) {
            for (int y = 0; y < fa->Rows(p); ++y) {
                std::memcpy(out->Write(p) + static_cast<std::ptrdiff_t>(y) * out->Pitch(p),
                            fa->Read(p) + static_cast<std::ptrdiff_t>(y) * fa->Pitch(p),
                            static_cast<std::size_t>(fa->RowBytes(p)));
            }
        }
        painter_.Draw(*out, text);
        return out;
    }

private:
    ClipPtr a_;
    ClipPtr b_;
    TextPainter painter_;
};

EngineValue Compare(const Arguments& args, CallSite&) {
    ClipPtr a = Video(args);
    ClipPtr b = args.Clip(1);
    if (a->Info().Width != b->Info().Width || a->Info().Height != b->Info().Height ||
        a->Info().Format != b->Info().Format) {
        args.Fail("Clips are not the same size and colour format");
    }
    return EngineValue::Of(std::make_shared<CompareClip>(a, b, a->Info()));
}

// A clip of one picture: text on a plain background, 240 frames at 24 fps.
ClipPtr MessageClipOf(EngineContext& context, const std::string& name, const std::string& text,
                      PixelFormat format, int width, int height, int color, int background) {
    ClipInfo vi;
    vi.Width = width;
    vi.Height = height;
    vi.Format = format;
    vi.NumFrames = 240;
    vi.SetFps(24, 1);
    NewFrame frame = BlankFrame(context, vi, background);
    TextStyle style;
    style.color = color;
    style.x = 4;
    style.y = 20;
    TextPainter painter(format, width, height, style, name);
    painter.Draw(*frame, text);
    return std::make_shared<StaticClip>(context, name, vi, frame);
}

EngineValue MessageClip(const Arguments& args, CallSite& site) {
    const std::string text = args.String(0, "");
    // AviSynth sizes the clip to the text in its 12-by-24 pixel font, with a margin.
    std::size_t lines = 1;
    std::size_t longest = 0;
    std::size_t current = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++lines;
            current = 0;
        } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            longest = std::max(longest, ++current);
        }
    }
    const int width = std::min<int>(16384, static_cast<int>(longest * 12 + 2 + 8 + 7) & ~7);
    const int height = std::min<int>(16384, static_cast<int>(lines * 24 + 2 + 8 + 1) & ~1);
    return EngineValue::Of(MessageClipOf(site.Context, "MessageClip", text, PixelFormat::RGB32,
                                         std::max(width, 8), height, 0xFFFFFF, 0));
}

EngineValue Version(const Arguments&, CallSite& site) {
    // The size of AviSynth+ 3.7's own version clip; the words are ours.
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
