#include "engine/pixels/LayerBlend.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace tov::engine {

// One channel of a picture as samples: which plane of the frame, where its first sample sits
// and how far apart samples are (packed formats interleave several channels in one plane),
// and its subsampling as shifts of the luma size.
struct LayerBlend::Plane {
    int index = 0;
    int offset = 0;
    int step = 1;
    int ws = 0, hs = 0;
    bool chroma = false; // YUV U or V: centred on 128
};

namespace {

// x / 255 for the blend sums, as the multiply-and-shift AviSynth+ uses: the results must
// match it to the level, including where the shift rounds differently from a true division.
inline int Div255(std::uint32_t t) {
    return static_cast<int>((t * 0x8081u) >> 23);
}

// The weighted mean of d and t with weight a of 255, rounded.
inline std::uint8_t Blend(int d, int t, int a) {
    return static_cast<std::uint8_t>(
        Div255(static_cast<std::uint32_t>(d * (255 - a) + t * a + 127)));
}

// BT.601 luma of B, G, R in 15-bit fixed point, truncated, as Layer weighs lighter and darker.
inline int Luma(int b, int g, int r) {
    return (3736 * b + 19234 * g + 9798 * r) >> 15;
}

} // namespace

std::optional<LayerOp> LayerBlend::ParseOp(const std::string& name) {
    std::string lower;
    for (char ch : name) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    static const std::array<std::pair<const char*, LayerOp>, 6> names{
        {{"add", LayerOp::Add},
         {"subtract", LayerOp::Subtract},
         {"lighten", LayerOp::Lighten},
         {"darken", LayerOp::Darken},
         {"fast", LayerOp::Fast},
         {"mul", LayerOp::Mul}}};
    for (const auto& [text, op] : names) {
        if (lower == text) {
            return op;
        }
    }
    return std::nullopt;
}

LayerBlend::LayerBlend(PixelFormat format, LayerOp op, int level, int x, int y, int baseWidth,
                       int baseHeight, int overlayWidth, int overlayHeight)
    : format_(format), op_(op) {
    // Only RGB32 carries alpha; its full level is 257 so that alpha 255 times the level
    // reaches the whole range, 256 elsewhere. A negative level is taken as not given.
    if (level >= 0) {
        strength_ = static_cast<float>(level) / (format == PixelFormat::RGB32 ? 257.0f : 256.0f);
        strength_ = std::clamp(strength_, 0.0f, 1.0f);
    }
    opacity_ = static_cast<int>(strength_ * 255.0f + 0.5f);
    // Offsets this far out leave nothing of the overlay either way; bounded, they cannot
    // overflow when negated.
    constexpr int far = 1 << 30;
    x = std::clamp(x, -far, far);
    y = std::clamp(y, -far, far);
    xdest_ = std::max(x, 0);
    ydest_ = std::max(y, 0);
    xsrc_ = std::max(-x, 0);
    ysrc_ = std::max(-y, 0);
    width_ = std::min(baseWidth - xdest_, overlayWidth - xsrc_);
    height_ = std::min(baseHeight - ydest_, overlayHeight - ysrc_);
}

namespace {

std::vector<LayerBlend::Plane> Planes(PixelFormat format, bool withAlpha) {
    using P = LayerBlend::Plane;
    switch (format) {
    case PixelFormat::RGB32: {
        std::vector<P> planes{P{0, 0, 4, 0, 0, false}, P{0, 1, 4, 0, 0, false},
                              P{0, 2, 4, 0, 0, false}};
        if (withAlpha) {
            planes.push_back(P{0, 3, 4, 0, 0, false});
        }
        return planes;
    }
    case PixelFormat::RGB24:
        return {P{0, 0, 3, 0, 0, false}, P{0, 1, 3, 0, 0, false}, P{0, 2, 3, 0, 0, false}};
    case PixelFormat::YUY2:
        return {P{0, 0, 2, 0, 0, false}, P{0, 1, 4, 1, 0, true}, P{0, 3, 4, 1, 0, true}};
    case PixelFormat::YV12:
        return {P{0, 0, 1, 0, 0, false}, P{1, 0, 1, 1, 1, true}, P{2, 0, 1, 1, 1, true}};
    case PixelFormat::YV24:
        return {P{0, 0, 1, 0, 0, false}, P{1, 0, 1, 0, 0, true}, P{2, 0, 1, 0, 0, true}};
    case PixelFormat::Y8:
        return {P{0, 0, 1, 0, 0, false}};
    case PixelFormat::Other:
        break;
    }
    return {};
}

// A channel's samples in one frame, by sample coordinates.
template <class Frame> class Samples {
public:
    Samples(Frame& frame, const LayerBlend::Plane& plane)
        : plane_(plane), pitch_(frame.Pitch(plane.index)),
          width_((frame.Width() + (1 << plane.ws) - 1) >> plane.ws),
          height_((frame.Height() + (1 << plane.hs) - 1) >> plane.hs) {
        if constexpr (std::is_const_v<Frame>) {
            data_ = frame.Read(plane.index) + plane.offset;
        } else {
            data_ = frame.Write(plane.index) + plane.offset;
        }
    }
    auto& At(int x, int y) const {
        return data_[static_cast<std::ptrdiff_t>(y) * pitch_ +
                     static_cast<std::ptrdiff_t>(x) * plane_.step];
    }
    // Reads stay inside the picture: a chroma run that starts on an odd luma offset covers
    // one sample more than the overlay has, and takes its last one again.
    int Clamped(int x, int y) const {
        return At(std::min(x, width_ - 1), std::min(y, height_ - 1));
    }

private:
    LayerBlend::Plane plane_;
    std::ptrdiff_t pitch_;
    int width_, height_;
    std::conditional_t<std::is_const_v<Frame>, const std::uint8_t*, std::uint8_t*> data_ = nullptr;
};

} // namespace

void LayerBlend::Apply(EngineFrame& base, const EngineFrame& over) const {
    if (!Covers()) {
        return;
    }
    const bool rgb = format_ == PixelFormat::RGB32 || format_ == PixelFormat::RGB24;
    switch (op_) {
    case LayerOp::Fast:
        Merge(base, over);
        break;
    case LayerOp::Add:
    case LayerOp::Subtract:
        // With alpha every pixel has its own weight; without, one weight for the picture.
        if (format_ == PixelFormat::RGB32) {
            PerPixelRgb(base, over);
        } else {
            Merge(base, over);
        }
        break;
    case LayerOp::Mul:
        if (rgb) {
            PerPixelRgb(base, over);
        } else {
            MulYuv(base, over);
        }
        break;
    case LayerOp::Lighten:
    case LayerOp::Darken:
        if (rgb) {
            PerPixelRgb(base, over);
        } else {
            LightenDarkenYuv(base, over);
        }
        break;
    }
}

// Calls f(base sample, overlay sample, plane) for every sample of every channel the overlay
// covers. In a plane of half the luma size an odd offset leaves the first chroma sample half
// covered, and it is blended too.
template <class F>
void LayerBlend::EachSample(EngineFrame& base, const EngineFrame& over, bool withAlpha, F f) const {
    for (const Plane& p : Planes(format_, withAlpha)) {
        Samples<EngineFrame> d(base, p);
        Samples<const EngineFrame> o(over, p);
        const int mx = (1 << p.ws) - 1;
        const int my = (1 << p.hs) - 1;
        const int w = ((xdest_ & mx) + width_ + mx) >> p.ws;
        const int h = ((ydest_ & my) + height_ + my) >> p.hs;
        const int bx = xdest_ >> p.ws, by = ydest_ >> p.hs;
        const int ox = xsrc_ >> p.ws, oy = ysrc_ >> p.hs;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                f(d.At(bx + i, by + j), o.Clamped(ox + i, oy + j), p);
            }
        }
    }
}

void LayerBlend::Merge(EngineFrame& base, const EngineFrame& over) const {
    const bool fast = op_ == LayerOp::Fast;
    const bool subtract = op_ == LayerOp::Subtract;
    // 15-bit weights as AviSynth+'s plane merge; half and half is the rounded average.
    const int weight = fast ? 16384 : static_cast<int>(strength_ * 32768.0f + 0.5f);
    if (weight == 0) {
        return;
    }
    EachSample(base, over, fast, [=](std::uint8_t& b, int v, const Plane& p) {
        if (subtract) {
            v = p.chroma ? std::min(256 - v, 255) : 255 - v;
        }
        b = static_cast<std::uint8_t>(
            weight == 16384 ? (b + v + 1) >> 1 : (b * (32768 - weight) + v * weight + 16384) >> 15);
    });
}

void LayerBlend::MulYuv(EngineFrame& base, const EngineFrame& over) const {
    const int a = opacity_;
    EachSample(base, over, false, [a](std::uint8_t& b, int v, const Plane& p) {
        // Luma is multiplied (floored, so 255 times 255 stays 255); chroma is simply taken
        // from the overlay, in proportion to the level.
        const int target = p.chroma ? v : Div255(static_cast<std::uint32_t>(v) * b);
        b = Blend(b, target, a);
    });
}

void LayerBlend::PerPixelRgb(EngineFrame& base, const EngineFrame& over) const {
    const bool alpha = format_ == PixelFormat::RGB32;
    const std::vector<Plane> planes = Planes(format_, alpha);
    const int channels = static_cast<int>(planes.size());
    const int bpp = alpha ? 4 : 3;
    for (int j = 0; j < height_; ++j) {
        std::uint8_t* d =
            base.Write(0) + static_cast<std::ptrdiff_t>(ydest_ + j) * base.Pitch(0) + xdest_ * bpp;
        const std::uint8_t* o =
            over.Read(0) + static_cast<std::ptrdiff_t>(ysrc_ + j) * over.Pitch(0) + xsrc_ * bpp;
        for (int i = 0; i < width_; ++i, d += bpp, o += bpp) {
            int a = alpha ? Div255(static_cast<std::uint32_t>(o[3] * opacity_ + 127)) : opacity_;
            if (op_ == LayerOp::Lighten || op_ == LayerOp::Darken) {
                const int lo = Luma(o[0], o[1], o[2]);
                const int ld = Luma(d[0], d[1], d[2]);
                if (op_ == LayerOp::Lighten ? !(lo > ld) : !(lo < ld)) {
                    a = 0;
                }
            }
            for (int c = 0; c < channels; ++c) {
                int t = o[c];
                if (op_ == LayerOp::Subtract) {
                    t = 255 - t;
                } else if (op_ == LayerOp::Mul) {
                    t = Div255(static_cast<std::uint32_t>(t * d[c]));
                }
                d[c] = Blend(d[c], t, a);
            }
        }
    }
}

void LayerBlend::LightenDarkenYuv(EngineFrame& base, const EngineFrame& over) const {
    const std::vector<Plane> planes = Planes(format_, false);
    const bool lighten = op_ == LayerOp::Lighten;
    auto take = [lighten](int o, int d) { return lighten ? o > d : o < d; };
    Samples<EngineFrame> dy(base, planes[0]);
    Samples<const EngineFrame> oy(over, planes[0]);
    const int a = opacity_;
    if (planes.size() == 3) {
        const Plane& pu = planes[1];
        Samples<EngineFrame> du(base, pu), dv(base, planes[2]);
        Samples<const EngineFrame> ou(over, pu), ov(over, planes[2]);
        // Chroma first, while the base luma is still unchanged: each chroma sample is decided
        // on the luma of the samples it covers, weighted 1-2-1 across (MPEG-2 placement),
        // and over both rows for 4:2:0. Odd leftovers at the right and bottom stay as they are.
        const int ws = pu.ws, hs = pu.hs;
        const int w = width_ >> ws, h = height_ >> hs;
        auto around = [ws, hs](const auto& luma, int x0, int y0, int i) -> int {
            if (ws == 0) {
                return luma.At(x0 + i, y0);
            }
            auto column = [&](int c) {
                return hs != 0 ? luma.At(x0 + c, y0) + luma.At(x0 + c, y0 + 1)
                               : static_cast<int>(luma.At(x0 + c, y0));
            };
            const int left = column(i == 0 ? 0 : 2 * i - 1);
            const int sum = left + 2 * column(2 * i) + column(2 * i + 1);
            return hs != 0 ? (sum + 4) >> 3 : (sum + 2) >> 2;
        };
        for (int j = 0; j < h; ++j) {
            const int baseRow = ydest_ + (j << hs);
            const int overRow = ysrc_ + (j << hs);
            const int cbx = xdest_ >> ws, cby = (ydest_ >> hs) + j;
            const int cox = xsrc_ >> ws, coy = (ysrc_ >> hs) + j;
            for (int i = 0; i < w; ++i) {
                const int lo = around(oy, xsrc_, overRow, i);
                const int ld = around(dy, xdest_, baseRow, i);
                const int weight = take(lo, ld) ? a : 0;
                std::uint8_t& u = du.At(cbx + i, cby);
                std::uint8_t& v = dv.At(cbx + i, cby);
                u = Blend(u, ou.At(cox + i, coy), weight);
                v = Blend(v, ov.At(cox + i, coy), weight);
            }
        }
    }
    for (int j = 0; j < height_; ++j) {
        for (int i = 0; i < width_; ++i) {
            std::uint8_t& d = dy.At(xdest_ + i, ydest_ + j);
            const int o = oy.At(xsrc_ + i, ysrc_ + j);
            d = Blend(d, o, take(o, d) ? a : 0);
        }
    }
}

} // namespace tov::engine
