#pragma once
// Where the connectors sit on a filter's 64 by 64 pixel icon: the hot spots that links start
// and end at, the strips the icon lights, and the zones where a press starts a link. The
// model, the icons and the gestures all read them from here.
#include <string_view>

namespace tov::ConnectorGeometry {

inline constexpr int IconSize = 64;

struct Point {
    int X = 0;
    int Y = 0;
};

struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// Hot-spot centre relative to the icon's top-left corner; false for an unknown type.
constexpr bool HotSpot(std::string_view type, Point& at) {
    if (type == "Parent") {
        at = {32, 60};
    } else if (type == "Child1") {
        at = {18, 4};
    } else if (type == "Child2") {
        at = {32, 4};
    } else if (type == "Child3") {
        at = {48, 4};
    } else {
        return false;
    }
    return true;
}

// The hit box around a hot spot.
inline constexpr int HotSpotWidth = 16;
inline constexpr int HotSpotHeight = 8;

// The strip an icon lights for a connector, in icon pixels; empty for an unknown type. The
// output strip runs along the bottom edge, the inputs share the top edge in thirds.
constexpr Rect Strip(std::string_view type) {
    if (type == "Parent") {
        return {0, 56, IconSize, IconSize - 56};
    }
    if (type == "Child1") {
        return {0, 0, 21, 8};
    }
    if (type == "Child2") {
        return {21, 0, 22, 8};
    }
    if (type == "Child3") {
        return {42, 0, 22, 8};
    }
    return {};
}

// A press this far down the icon (pixels) lands on a connector strip, not on the body.
constexpr bool InConnectorZone(double y) {
    return y < 8 || y > 54;
}

} // namespace tov::ConnectorGeometry
