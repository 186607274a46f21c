#pragma once
// A link from one filter's output to another filter's input, drawn as a straight line
// between their hot spots wherever the filters stand.
#include "graph/modCode.h"

#include <array>

namespace tov {

class clsConnector;
class IPaintSurface;

class clsConnection {
public:
    static constexpr ColorValue BackgroundColor = MakeRgb(124, 131, 132);
    static constexpr ColorValue LineColor = MakeRgb(242, 147, 35);

    clsConnection(clsConnector& parentConnector, clsConnector& childConnector, int index,
                  IPaintSurface* paintObject);

    clsConnector& ParentConnector() const { return *parent_; }
    clsConnector& ChildConnector() const { return *child_; }
    int Index() const { return index_; }
    void SetPaintObject(IPaintSurface* surface) { paintObject_ = surface; }
    const std::array<int, 4>& DrawnLine() const { return drawnLine_; }

    // Draws the line between the two hot spots as they are now; Paint(false) forgets it.
    void Paint(bool paint = true);

private:
    clsConnector* parent_;
    clsConnector* child_;
    int index_;
    IPaintSurface* paintObject_;
    std::array<int, 4> drawnLine_{0, 0, 0, 0};
};

} // namespace tov
