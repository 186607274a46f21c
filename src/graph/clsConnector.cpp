#include "graph/clsConnector.h"

#include "base/Errors.h"
#include "graph/IFilterIcon.h"
#include "graph/clsFilter.h"

namespace tov {

clsConnector::clsConnector(clsFilter& filter, std::string connectType, clsParameter* parameter,
                           bool isOptional)
    : filter_(&filter), connectType_(std::move(connectType)), parameter_(parameter),
      isOptional_(isOptional) {
    // Offsets from the icon's top-left corner; the icon is 64 by 64 pixels.
    if (connectType_ == "Parent") {
        offsetX_ = 32;
        offsetY_ = 60;
    } else if (connectType_ == "Child1") {
        offsetX_ = 18;
        offsetY_ = 4;
    } else if (connectType_ == "Child2") {
        offsetX_ = 32;
        offsetY_ = 4;
    } else if (connectType_ == "Child3") {
        offsetX_ = 48;
        offsetY_ = 4;
    } else {
        throw GraphError("unknown connector type '" + connectType_ + "'");
    }
}

int clsConnector::HotSpotX() const {
    return filter_->Control().Left() + offsetX_;
}
int clsConnector::HotSpotY() const {
    return filter_->Control().Top() + offsetY_;
}

bool clsConnector::CanConnect(int x, int y) const {
    int cx = HotSpotX();
    int cy = HotSpotY();
    return cx - HotSpotWidth / 2 < x && x < cx + HotSpotWidth / 2 && cy - HotSpotHeight / 2 < y &&
           y < cy + HotSpotHeight / 2;
}

ColorValue clsConnector::MarkColor() const {
    return isOptional_ ? MakeRgb(255, 255, 0) : MakeRgb(255, 0, 0);
}

} // namespace tov
