// Crop, borders, flips, turns and stacks: pixels moved, never changed.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace tov::engine {

namespace {

// Bytes of one pixel (plane 0) or one sample of a planar plane.
int ElementBytes(PixelFormat f) {
    // Planar formats fall to the default, so each plane is walked one byte-sized sample at a time;
    // YUY2's 2 bytes cover one luma sample plus half of its pair's shared chroma.
    switch (f) {
    case PixelFormat::RGB32:
        return 4;
    case PixelFormat::RGB24:
        return 3;
    case PixelFormat::YUY2:
        return 2;
    default:
        return 1;
    }
}

// Copies src into dst with its top-left corner at (x, y) in pixels of the first plane.
void Blit(const EngineFrame& src, EngineFrame& dst, int x, int y) {
    // bpp comes from the source format, so src and dst must share a format; callers keep src
    // entirely inside dst, since nothing here clips.
    const int bpp = ElementBytes(src.Format());
    for (int p = 0; p < src.PlaneCount(); ++p) {
        // YV12 chroma planes are halved both ways, so (x, y) is divided by 2 for them. For
        // example, a blit at (16, 8) lands at (8, 4) in U and V, which is why callers keep these
        // offsets even.
        const int sx = src.Format() == PixelFormat::YV12 && p > 0 ? 2 : 1;
        for (int row = 0; row < src.Rows(p); ++row) {
            // Whole rows of src are copied, so x and y are in pixels of plane 0 but the copy
            // length comes from each source plane's own RowBytes.
            std::memcpy(Row(dst, p, y / sx + row) + (x / sx) * bpp, Row(src, p, row),
                        static_cast<std::size_t>(src.RowBytes(p)));
        }
    }
}

// The even-boundary rules AviSynth makes for subsampled formats.
void CheckMod(const Arguments& args, const ClipInfo& vi, int left, int top, int right, int bottom,
              const char* what) {
    // A subsampling factor of 2 gives mask 1, so any odd value fails; a factor of 1 gives mask 0
    // and nothing can fail. The mask only works as a modulus because the factors are powers of
    // two.
    const int xmask = vi.SubsamplingX() - 1;
    const int ymask = vi.SubsamplingY() - 1;
    auto check = [&](int v, int mask, const char* side) {
        if ((v & mask) != 0) {
            args.Fail(std::string("YUV image can only ") + what + " by Mod " +
                      std::to_string(mask + 1) + " (" + side + "), got " + std::to_string(v));
        }
    };
    // RGB clips skip every check, since they have no chroma to keep aligned.
    if (vi.IsYuv()) {
        check(left, xmask, "left side");
        check(right, xmask, "right side");
        check(top, ymask, "top");
        check(bottom, ymask, "bottom");
    }
}

class CropClip : public FilterClip {
public:
    CropClip(ClipPtr child, std::string name, const ClipInfo& info, int left, int top)
        : FilterClip(std::move(child), std::move(name), info, Caching::PassThrough), left_(left),
          top_(top) {}

protected:
    FramePtr MakeFrame(int n) override {
        // No pixels are touched: the frame is a left_/top_-offset window of the child's frame,
        // sized to the cropped vi_.
        return FramePool::View(child_->GetFrame(n), left_, top_, vi_.Width, vi_.Height);
    }

private:
    int left_;
    int top_;
};

ClipPtr MakeCrop(const Arguments& args, ClipPtr c, int left, int top, int width, int height) {
    ClipInfo vi = c->Info();
    if (!vi.HasVideo()) {
        args.Fail("the clip has no video");
    }
    // Zero is accepted despite the message; only negative offsets fail.
    if (left < 0 || top < 0) {
        args.Fail("Top and Left must be more than 0");
    }
    // In 64 bits: offsets and sizes near the ends of the int range overflow otherwise.
    std::int64_t w = width;
    std::int64_t h = height;
    // A width of zero or less is measured from the right edge. For example, on a 640-wide clip,
    // left=8 and width=-10 give w = 640 - 8 - 10 = 622.
    if (w <= 0) {
        w = std::int64_t{vi.Width} - left + w;
    }
    if (h <= 0) {
        h = std::int64_t{vi.Height} - top + h;
    }
    // This is rechecked after the relative form, because a large negative width can still leave
    // nothing.
    if (w <= 0) {
        args.Fail("Destination width is 0 or less");
    }
    if (h <= 0) {
        args.Fail("Destination height is 0 or less");
    }
    // left is widened to 64 bits by w here, so the sum cannot overflow even near INT_MAX.
    if (left + w > vi.Width || top + h > vi.Height) {
        args.Fail("you cannot use crop to enlarge or 'shift' a clip");
    }
    // These narrowings cannot lose bits: the check above bounds w and h by the clip's int
    // dimensions.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // The result width and height are checked in the right/bottom slots, so a YV12 crop needs an
    // even size as well as an even offset.
    CheckMod(args, vi, left, top, width, height, "be cropped");
    vi.Width = width;
    vi.Height = height;
    return std::make_shared<CropClip>(std::move(c), args.Function(), vi, left, top);
}

EngineValue Crop(const Arguments& args, CallSite&) {
    return EngineValue::Of(MakeCrop(args, args.Clip(0), args.Int(1, 0), args.Int(2, 0),
                                    args.Int(3, 0), args.Int(4, 0)));
}

EngineValue CropBottom(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    // Keeps the full width and asks for Height - count rows from the top. The 64-bit clamp stops a
    // huge count from overflowing int before MakeCrop sees it.
    return EngineValue::Of(
        MakeCrop(args, c, 0, 0, c->Info().Width,
                 static_cast<int>(std::clamp<std::int64_t>(
                     std::int64_t{c->Info().Height} - args.Int(1, 0), INT_MIN, INT_MAX))));
}

class BorderClip : public FilterClip {
public:
    BorderClip(ClipPtr child, const ClipInfo& info, int left, int top, int color, bool yuv)
        : FilterClip(std::move(child), "AddBorders", info, Caching::Cached), left_(left), top_(top),
          color_(color), yuv_(yuv) {}

protected:
    // The whole frame is filled first and the source is then laid over it. Right and bottom
    // borders are whatever fill is left past the source, as vi_ already includes them.
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame f = NewFrameLike(vi_);
        FillFrameAs(*f, color_, yuv_);
        Blit(*src, *f, left_, top_);
        return f;
    }

private:
    int left_;
    int top_;
    int color_;
    bool yuv_;
};

// The border colour: color ($RRGGBB), or color_yuv ($YYUUVV) for a YUV clip; yuv says which.
int BorderColour(const Arguments& args, const ClipInfo& vi, std::size_t colorAt, bool& yuv) {
    int color = args.Int(colorAt, 0);
    yuv = false;
    // color_yuv sits in the slot right after color. A zero color counts as unset, so giving
    // color=0 alongside color_yuv passes.
    if (args.Defined(colorAt + 1)) {
        if (color != 0) {
            args.Fail("color and color_yuv are mutually exclusive");
        }
        if (vi.IsRgb()) {
            args.Fail("color_yuv only valid for YUV color spaces");
        }
        color = args.Int(colorAt + 1, 0);
        yuv = true;
    }
    return color;
}

ClipPtr MakeBorders(const Arguments& args, ClipPtr c, int left, int top, int right, int bottom,
                    int color, bool yuv) {
    ClipInfo vi = c->Info();
    if (!vi.HasVideo()) {
        args.Fail("the clip has no video");
    }
    // Negative border sizes are treated as no border rather than failing.
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::max(0, right);
    bottom = std::max(0, bottom);
    CheckMod(args, vi, left, top, right, bottom, "add");
    // Sums are taken in long long, so sizes near INT_MAX cannot wrap past the 16384 limit.
    if (static_cast<long long>(vi.Width) + left + right > 16384 ||
        static_cast<long long>(vi.Height) + top + bottom > 16384) {
        args.Fail("the result would be larger than 16384 pixels on a side");
    }
    vi.Width += left + right;
    vi.Height += top + bottom;
    return std::make_shared<BorderClip>(std::move(c), vi, left, top, color, yuv);
}

EngineValue AddBorders(const Arguments& args, CallSite&) {
    bool yuv = false;
    const int color = BorderColour(args, args.Clip(0)->Info(), 5, yuv);
    return EngineValue::Of(MakeBorders(args, args.Clip(0), args.Int(1, 0), args.Int(2, 0),
                                       args.Int(3, 0), args.Int(4, 0), color, yuv));
}

EngineValue Letterbox(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    const ClipInfo& vi = c->Info();
    // Arguments come in top, bottom, x1, x2 order, and x1 and x2 are the left and right widths.
    const int top = args.Int(1, 0);
    const int bottom = args.Int(2, 0);
    const int left = args.Int(3, 0);
    const int right = args.Int(4, 0);
    if (top < 0 || bottom < 0 || left < 0 || right < 0) {
        args.Fail("You cannot specify letterboxing less than 0");
    }
    // These checks use >= so at least one row and one column of picture remain after cropping.
    if (std::int64_t{top} + bottom >= vi.Height) {
        args.Fail("You cannot specify letterboxing that is bigger than the picture (height)");
    }
    if (std::int64_t{right} + left >= vi.Width) {
        args.Fail("You cannot specify letterboxing that is bigger than the picture (width)");
    }
    // The same margins are checked before the crop, so MakeCrop's and MakeBorders' own checks
    // cannot fail on them later.
    CheckMod(args, vi, left, top, right, bottom, "be letterboxed");
    // The edges are cropped away and borders of the same sizes are added back, so the output keeps
    // the input size with its edges replaced. For example, 640x480 with top=bottom=60 crops to
    // 640x360 at (0, 60), then pads back to 640x480.
    ClipPtr inner = MakeCrop(args, c, left, top, vi.Width - left - right, vi.Height - top - bottom);
    bool yuv = false;
    const int color = BorderColour(args, vi, 5, yuv);
    return EngineValue::Of(MakeBorders(args, inner, left, top, right, bottom, color, yuv));
}

enum class Motion { FlipH, FlipV, Left, Right, Half };

class MotionClip : public FilterClip {
public:
    MotionClip(ClipPtr child, std::string name, const ClipInfo& info, Motion motion)
        : FilterClip(std::move(child), std::move(name), info, Caching::Cached), motion_(motion) {}

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        // vi_ already has width and height swapped for turns, so dst is sized for the output.
        NewFrame dst = NewFrameLike(vi_);
        if (src->Format() == PixelFormat::YUY2) {
            Yuy2(*src, *dst);
        } else {
            const int bpp = ElementBytes(src->Format());
            for (int p = 0; p < src->PlaneCount(); ++p) {
                Plane(*src, *dst, p, bpp);
            }
        }
        return dst;
    }

private:
    // One plane of bpp-byte elements, (x, y) in the source going where the motion says.
    void Plane(const EngineFrame& s, EngineFrame& d, int p, int bpp) const {
        // The element count comes from the row bytes, so each YV12 chroma plane uses its own
        // halved width and height.
        const int w = s.RowBytes(p) / bpp;
        const int h = s.Rows(p);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = Row(s, p, y);
            for (int x = 0; x < w; ++x) {
                int dx = x;
                int dy = y;
                switch (motion_) {
                case Motion::FlipH:
                    dx = w - 1 - x;
                    break;
                case Motion::FlipV:
                    dy = h - 1 - y;
                    break;
                // Clockwise: with w=4 and h=2, source (0, 0) goes to (1, 0), the top-right of the
                // 2-wide output.
                case Motion::Right: // clockwise
                    dx = h - 1 - y;
                    dy = x;
                    break;
                case Motion::Left:
                    dx = y;
                    dy = w - 1 - x;
                    break;
                case Motion::Half:
                    dx = w - 1 - x;
                    dy = h - 1 - y;
                    break;
                }
                // Every source element is written exactly once, and each motion maps distinct
                // sources to distinct destinations, so dst ends up fully written.
                std::memcpy(Row(d, p, dy) + dx * bpp, row + x * bpp, static_cast<std::size_t>(bpp));
            }
        }
    }

    // YUY2 keeps chroma with its pixel pair; turned pairs average the chroma of the two
    // source rows that become one output pair, as AviSynth does.
    void Yuy2(const EngineFrame& s, EngineFrame& d) const {
        const int w = s.Width();
        const int h = s.Height();
        auto luma = [&](int x, int y) { return Row(s, 0, y)[x * 2]; };
        // (x & ~1) finds the start of x's pixel pair; k=0 reads U at byte 1 and k=1 reads V at
        // byte 3.
        auto chroma = [&](int x, int y, int k) { return Row(s, 0, y)[(x & ~1) * 2 + 1 + 2 * k]; };
        switch (motion_) {
        case Motion::FlipV:
            for (int y = 0; y < h; ++y) {
                // Row order alone changes, so whole rows are copied unchanged.
                std::memcpy(Row(d, 0, h - 1 - y), Row(s, 0, y), static_cast<std::size_t>(w * 2));
            }
            return;
        case Motion::FlipH:
        case Motion::Half:
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* sr = Row(s, 0, y);
                std::uint8_t* dr = Row(d, 0, motion_ == Motion::Half ? h - 1 - y : y);
                for (int x = 0; x < w; x += 2) {
                    // Each pair lands mirrored at w-2-x with its two luma bytes swapped and U/V
                    // kept in place. For example, with w=4, pair 0 (Y0 U Y1 V) is written at x=2
                    // as Y1 U Y0 V.
                    std::uint8_t* o = dr + (w - 2 - x) * 2;
                    o[0] = sr[x * 2 + 2];
                    o[1] = sr[x * 2 + 1];
                    o[2] = sr[x * 2];
                    o[3] = sr[x * 2 + 3];
                }
            }
            return;
        case Motion::Right:
        case Motion::Left:
            break;
        }
        // Output is h wide and w high; output pair (X, X+1) on row Y comes from source rows
        // that are neighbours.
        for (int Y = 0; Y < w; ++Y) {
            std::uint8_t* dr = Row(d, 0, Y);
            for (int X = 0; X < h; X += 2) {
                int sx;
                int y0;
                int y1;
                if (motion_ == Motion::Right) {
                    sx = Y;
                    // Two neighbouring source rows feed one output pair. With h=4 and X=0,
                    // TurnRight reads rows 3 then 2, so pairTop is 2.
                    y0 = h - 1 - X;
                    y1 = h - 2 - X;
                } else {
                    sx = w - 1 - Y;
                    y0 = X;
                    y1 = X + 1;
                }
                const int pairTop = std::min(y0, y1);
                // The +1 rounds the two-row chroma average half up: 10 and 13 give 12.
                const int u = (chroma(sx, pairTop, 0) + chroma(sx, pairTop + 1, 0) + 1) / 2;
                const int v = (chroma(sx, pairTop, 1) + chroma(sx, pairTop + 1, 1) + 1) / 2;
                dr[X * 2] = luma(sx, y0);
                dr[X * 2 + 1] = static_cast<std::uint8_t>(u);
                dr[X * 2 + 2] = luma(sx, y1);
                dr[X * 2 + 3] = static_cast<std::uint8_t>(v);
            }
        }
    }

    Motion motion_;
};

EngineValue MakeMotion(const Arguments& args, Motion motion) {
    ClipPtr c = args.Clip(0);
    ClipInfo vi = c->Info();
    if (!vi.HasVideo()) {
        args.Fail("the clip has no video");
    }
    if (motion == Motion::Left || motion == Motion::Right) {
        // Even height is needed because output pairs are built from source row pairs; odd heights
        // would leave a row with no partner.
        if (vi.Format == PixelFormat::YUY2 && (vi.Height & 1) != 0) {
            args.Fail("YUY2 data must have mod2 height");
        }
        // A turn is the only motion that changes the frame shape.
        std::swap(vi.Width, vi.Height);
    }
    return EngineValue::Of(std::make_shared<MotionClip>(c, args.Function(), vi, motion));
}

class StackClip : public EngineClip {
public:
    StackClip(std::vector<ClipPtr> children, std::string name, const ClipInfo& info,
              bool horizontal)
        : EngineClip(children[0]->Context(), std::move(name), info, Caching::Cached),
          children_(std::move(children)), horizontal_(horizontal) {}
    // Field parity comes from the first clip alone.
    bool Parity(int n) override { return children_[0]->GetParity(n); }

protected:
    FramePtr MakeFrame(int n) override {
        NewFrame dst = NewFrameLike(vi_);
        int offset = 0;
        for (const ClipPtr& c : children_) {
            FramePtr src = c->GetFrame(n);
            Blit(*src, *dst, horizontal_ ? offset : 0, horizontal_ ? 0 : offset);
            // Each clip is placed after the previous ones, so they lie side by side or top to
            // bottom in argument order.
            offset += horizontal_ ? src->Width() : src->Height();
        }
        return dst;
    }

private:
    std::vector<ClipPtr> children_;
    bool horizontal_;
};

EngineValue Stack(const Arguments& args, bool horizontal) {
    std::vector<ClipPtr> children;
    for (std::size_t i = 0; i < args.Count(); ++i) {
        children.push_back(args.Clip(i));
    }
    // The first clip's info is the base that the others are checked against and grown onto.
    ClipInfo vi = children[0]->Info();
    for (std::size_t i = 1; i < children.size(); ++i) {
        const ClipInfo& v = children[i]->Info();
        if (horizontal && vi.Height != v.Height) {
            args.Fail("image heights don't match");
        }
        if (!horizontal && vi.Width != v.Width) {
            args.Fail("image widths don't match");
        }
        if (vi.Format != v.Format) {
            args.Fail("image formats don't match");
        }
        // The stacked clip is as long as the longest input.
        vi.FrameCount = std::max(vi.FrameCount, v.FrameCount);
        (horizontal ? vi.Width : vi.Height) += horizontal ? v.Width : v.Height;
    }
    if (!vi.HasVideo()) {
        args.Fail("the clips have no video");
    }
    // The limit is checked only after every clip has been added, on the summed size.
    if (vi.Width > 16384 || vi.Height > 16384) {
        args.Fail("the result would be larger than 16384 pixels on a side");
    }
    return EngineValue::Of(
        std::make_shared<StackClip>(std::move(children), args.Function(), vi, horizontal));
}

} // namespace

void AddGeometryFunctions(FunctionTable& t) {
    t.Add("Crop", "clip clip, int left, int top, int width, int height", Crop);
    t.Add("CropBottom", "clip clip, int count", CropBottom);
    t.Add("AddBorders", "clip clip, int left, int top, int right, int bottom, color color?",
          AddBorders);
    t.Add("Letterbox", "clip clip, int top, int bottom, int x1?, int x2?, color color?", Letterbox);
    // AddBorders is registered a second time with a color_yuv slot after color; BorderColour reads
    // it only when it is defined, so one handler serves both.
    t.Add("AddBorders",
          "clip clip, int left, int top, int right, int bottom, color color?, int color_yuv?",
          AddBorders);
    t.Add("Letterbox",
          "clip clip, int top, int bottom, int x1?, int x2?, color color?, int color_yuv?",
          Letterbox);
    t.Add("FlipHorizontal", "clip clip",
          [](const Arguments& a, CallSite&) { return MakeMotion(a, Motion::FlipH); });
    t.Add("FlipVertical", "clip clip",
          [](const Arguments& a, CallSite&) { return MakeMotion(a, Motion::FlipV); });
    t.Add("TurnLeft", "clip clip",
          [](const Arguments& a, CallSite&) { return MakeMotion(a, Motion::Left); });
    t.Add("TurnRight", "clip clip",
          [](const Arguments& a, CallSite&) { return MakeMotion(a, Motion::Right); });
    t.Add("Turn180", "clip clip",
          [](const Arguments& a, CallSite&) { return MakeMotion(a, Motion::Half); });
    // The two-clip forms and the clips+ forms share the handler, which takes every argument as a
    // clip.
    t.Add("StackHorizontal", "clip clip1, clip clip2",
          [](const Arguments& a, CallSite&) { return Stack(a, true); });
    t.Add("StackVertical", "clip clip1, clip clip2",
          [](const Arguments& a, CallSite&) { return Stack(a, false); });
    t.Add("StackHorizontal", "clip clip1, clip clips+",
          [](const Arguments& a, CallSite&) { return Stack(a, true); });
    t.Add("StackVertical", "clip clip1, clip clips+",
          [](const Arguments& a, CallSite&) { return Stack(a, false); });
}

} // namespace tov::engine
