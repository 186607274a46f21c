// Neighbourhood filters: Blur and Sharpen as AviSynth's separable [o, c, o] kernel
// (vertical pass, then horizontal, 8-bit rounding between them, edge samples repeated).
#include "graph/Errors.h"
#include "video/EngineFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tov::engine {

namespace {

inline std::uint8_t ScaledClip(int v) {
    return static_cast<std::uint8_t>(std::clamp((v + 32768) >> 16, 0, 255));
}

class FocusClip : public FilterClip {
public:
    // amount as AviSynth's AdjustFocus takes it: positive sharpens, negative blurs.
    FocusClip(ClipPtr child, std::string name, double amount)
        : FilterClip(std::move(child), std::move(name), child->Info(), Caching::Cached) {
        const int half = static_cast<int>(32768 * std::pow(2.0, amount) + 0.5);
        centre_ = half * 2;
        outer_ = 32768 - half;
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame mid = NewFrameLike(vi_);
        NewFrame dst = NewFrameLike(vi_);
        for (int p = 0; p < src->PlaneCount(); ++p) {
            Vertical(*src, *mid, p);
            Horizontal(*mid, *dst, p);
        }
        return dst;
    }

private:
    int Apply(int centre, int left, int right) const {
        return ScaledClip(centre * centre_ + (left + right) * outer_);
    }

    void Vertical(const EngineFrame& s, EngineFrame& d, int p) const {
        const int rows = s.Rows(p);
        const int bytes = s.RowBytes(p);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* up =
                s.Read(p) + static_cast<std::ptrdiff_t>(std::max(y - 1, 0)) * s.Pitch(p);
            const std::uint8_t* row = s.Read(p) + static_cast<std::ptrdiff_t>(y) * s.Pitch(p);
            const std::uint8_t* down =
                s.Read(p) + static_cast<std::ptrdiff_t>(std::min(y + 1, rows - 1)) * s.Pitch(p);
            std::uint8_t* out = d.Write(p) + static_cast<std::ptrdiff_t>(y) * d.Pitch(p);
            for (int x = 0; x < bytes; ++x) {
                out[x] = static_cast<std::uint8_t>(Apply(row[x], up[x], down[x]));
            }
        }
    }

    // Neighbours are the same channel one pixel (packed RGB), one sample (planar, luma of
    // YUY2) or one pixel pair (chroma of YUY2) away; at the edges the sample itself.
    void Horizontal(const EngineFrame& s, EngineFrame& d, int p) const {
        const int bytes = s.RowBytes(p);
        for (int y = 0; y < s.Rows(p); ++y) {
            const std::uint8_t* row = s.Read(p) + static_cast<std::ptrdiff_t>(y) * s.Pitch(p);
            std::uint8_t* out = d.Write(p) + static_cast<std::ptrdiff_t>(y) * d.Pitch(p);
            for (int x = 0; x < bytes; ++x) {
                int step = 1;
                switch (vi_.Format) {
                case PixelFormat::RGB32:
                    step = 4;
                    break;
                case PixelFormat::RGB24:
                    step = 3;
                    break;
                case PixelFormat::YUY2:
                    step = (x & 1) == 0 ? 2 : 4;
                    break;
                default:
                    break;
                }
                const int left = x - step >= 0 ? row[x - step] : row[x];
                const int right = x + step < bytes ? row[x + step] : row[x];
                out[x] = static_cast<std::uint8_t>(Apply(row[x], left, right));
            }
        }
    }

    int centre_ = 0;
    int outer_ = 0;
};

EngineValue Focus(const Arguments& args, bool blur) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasVideo()) {
        args.Fail("the clip has no video");
    }
    const double amount = args.Float(1, 0.0);
    if (blur && (amount < -1.0 || amount > 1.5849625)) {
        args.Fail(1, "must be in the range -1.0 to 1.58, got " + std::to_string(amount));
    }
    if (!blur && (amount < -1.5849625 || amount > 1.0)) {
        args.Fail(1, "must be in the range -1.58 to 1.0, got " + std::to_string(amount));
    }
    if (std::fabs(amount) < 0.00002201361136) { // log2(1 + 1/65536): no change
        return EngineValue::Of(c);
    }
    return EngineValue::Of(
        std::make_shared<FocusClip>(c, args.Function(), blur ? -amount : amount));
}

} // namespace

void AddFilterFunctions(FunctionTable& t) {
    t.Add("Blur", "clip clip, float amount",
          [](const Arguments& a, CallSite&) { return Focus(a, true); });
    t.Add("Sharpen", "clip clip, float amount",
          [](const Arguments& a, CallSite&) { return Focus(a, false); });
}

} // namespace tov::engine
