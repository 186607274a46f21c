#pragma once
#include "graph/modCode.h"

namespace tov {

// The workplace canvas as the connections see it: straight lines in pixels.
class IPaintSurface {
public:
    virtual ~IPaintSurface() = default;
    virtual void DrawLine(int x1, int y1, int x2, int y2, ColorValue color) = 0;
};

} // namespace tov
