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
        NewFrame dst = NewFrameLike(vi_);
        for (int p = 0; p < src->PlaneCount(); ++p) {
            // Row by row, the vertical pass into a line buffer and the horizontal pass from
            // it, so each row is touched while it is still in the cache.
            context_.Workers.Run(src->Rows(p), [&](int y0, int y1) {
                std::vector<std::uint8_t> line(static_cast<std::size_t>(src->RowBytes(p)));
                for (int y = y0; y < y1; ++y) {
                    Vertical(*src, p, y, line.data());
                    Horizontal(line.data(), src->RowBytes(p),
                               dst->Write(p) + static_cast<std::ptrdiff_t>(y) * dst->Pitch(p));
                }
            });
        }
        return dst;
    }

private:
    // Written as plain loops over bytes without branches so that the compiler vectorises them.
    // Built twice, for AVX2 and for the baseline, the right one chosen when the program loads.
    [[gnu::target_clones("avx2", "default")]] static void
    Row3(const std::uint8_t* __restrict centre, const std::uint8_t* __restrict a,
         const std::uint8_t* __restrict b, std::uint8_t* __restrict out, int count, int cw,
         int ow) {
        for (int x = 0; x < count; ++x) {
            const int v = (centre[x] * cw + (a[x] + b[x]) * ow + 32768) >> 16;
            out[x] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }

    void Vertical(const EngineFrame& s, int p, int y, std::uint8_t* out) const {
        const int rows = s.Rows(p);
        const std::uint8_t* up =
            s.Read(p) + static_cast<std::ptrdiff_t>(std::max(y - 1, 0)) * s.Pitch(p);
        const std::uint8_t* row = s.Read(p) + static_cast<std::ptrdiff_t>(y) * s.Pitch(p);
        const std::uint8_t* down =
            s.Read(p) + static_cast<std::ptrdiff_t>(std::min(y + 1, rows - 1)) * s.Pitch(p);
        Row3(row, up, down, out, s.RowBytes(p), centre_, outer_);
    }

    // Neighbours are the same channel one pixel (packed RGB), one sample (planar, luma of
    // YUY2) or one pixel pair (chroma of YUY2) away; at the edges the sample itself.
    void Horizontal(const std::uint8_t* row, int bytes, std::uint8_t* out) const {
        int step = 1;
        if (vi_.Format == PixelFormat::RGB32) {
            step = 4;
        } else if (vi_.Format == PixelFormat::RGB24) {
            step = 3;
        }
        if (vi_.Format == PixelFormat::YUY2 || bytes <= 2 * step) {
            for (int x = 0; x < bytes; ++x) {
                const int st = vi_.Format == PixelFormat::YUY2 ? ((x & 1) == 0 ? 2 : 4) : step;
                const int left = x - st >= 0 ? row[x - st] : row[x];
                const int right = x + st < bytes ? row[x + st] : row[x];
                const int v = (row[x] * centre_ + (left + right) * outer_ + 32768) >> 16;
                out[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
            return;
        }
        // First and last pixel take themselves as their outer neighbour.
        Row3(row, row, row + step, out, step, centre_, outer_);
        Row3(row + step, row, row + 2 * step, out + step, bytes - 2 * step, centre_, outer_);
        Row3(row + bytes - step, row + bytes - 2 * step, row + bytes - step, out + bytes - step,
             step, centre_, outer_);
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
