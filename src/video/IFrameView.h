#pragma once
// What the AVI reader needs of the control it draws into: its size, a stretched drawing of
// an RGB32 frame into the control's persistent picture, and a refresh that shows it. The
// preview window implements it with QPainter; tests fake it.
#include "frames/FrameImage.h"

namespace tov {

class IFrameView {
public:
    virtual ~IFrameView() = default;
    virtual int ViewWidth() const = 0;
    virtual int ViewHeight() const = 0;
    // Draws the whole image stretched to the rectangle, without regard to its aspect ratio.
    virtual void DrawImage(const FrameImage& rgb32, int x, int y, int width, int height) = 0;
    virtual void Refresh() = 0;
};

} // namespace tov
