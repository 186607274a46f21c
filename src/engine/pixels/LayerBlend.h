#pragma once
// Layer's arithmetic on 8-bit pictures: one overlay frame blended into a copy of the base
// frame, with AviSynth+'s integer rounding for every format the engine serves.
#include "engine/EngineFrame.h"
#include "frames/FrameImage.h"

#include <optional>
#include <string>

namespace tov::engine {

enum class LayerOp { Add, Subtract, Lighten, Darken, Fast, Mul };

class LayerBlend {
public:
    // The operation named as scripts write it ("add", "Mul" ...); nothing for other words.
    static std::optional<LayerOp> ParseOp(const std::string& name);

    // level: strength, 257 (formats with alpha) or 256 (without) is full strength; a negative
    // level means "not given", which is full strength too. x, y: where the overlay's top left
    // corner goes in the base, negative values cutting the overlay.
    LayerBlend(PixelFormat format, LayerOp op, int level, int x, int y, int baseWidth,
               int baseHeight, int overlayWidth, int overlayHeight);

    // False where the overlay lies wholly outside the base, and the base is served unchanged.
    bool Covers() const { return width_ > 0 && height_ > 0; }

    // Blends over (the overlay's frame) into base, which holds a copy of the base frame.
    void Apply(EngineFrame& base, const EngineFrame& over) const;

    // The strength as a weight of 0..255, the form the blends take it in.
    int Opacity() const { return opacity_; }

    // One channel of a picture (defined with the blends).
    struct Plane;

private:
    template <class F>
    void EachSample(EngineFrame& base, const EngineFrame& over, bool withAlpha, F f) const;
    void Merge(EngineFrame& base, const EngineFrame& over) const;
    void MulYuv(EngineFrame& base, const EngineFrame& over) const;
    void PerPixelRgb(EngineFrame& base, const EngineFrame& over) const;
    void LightenDarkenYuv(EngineFrame& base, const EngineFrame& over) const;

    PixelFormat format_;
    LayerOp op_;
    float strength_ = 1.0f; // 0..1
    int opacity_ = 255;
    int xdest_ = 0, ydest_ = 0; // where in the base
    int xsrc_ = 0, ysrc_ = 0;   // from where in the overlay
    int width_ = 0, height_ = 0;
};

} // namespace tov::engine
