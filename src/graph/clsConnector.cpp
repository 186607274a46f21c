/*
 * Gives each filter port a fixed hot-spot offset from its icon, tests pointer positions against
 * it, and keeps the connections leaving an output. The constructor looks up the offset once by
 * connector type. HotSpotX/Y add it to the filter's current corner, so the spot follows the icon.
 * AddLink and RemoveLink both reset Connection and Target to the first remaining link.
 */
#include "graph/clsConnector.h"

#include "base/Errors.h"
#include "graph/ConnectorGeometry.h"
#include "graph/clsConnection.h"
#include "graph/clsFilter.h"

#include <algorithm>

namespace tov {

clsConnector::clsConnector(clsFilter& filter, std::string connectType, clsParameter* parameter,
                           bool isOptional)
    : filter_(&filter), connectType_(std::move(connectType)), parameter_(parameter),
      isOptional_(isOptional) {
    ConnectorGeometry::Point at;
    // An unknown type throws, so no connector exists without a hot spot.
    if (!ConnectorGeometry::HotSpot(connectType_, at)) {
        throw GraphError("unknown connector type '" + connectType_ + "'");
    }
    offsetX_ = at.X;
    offsetY_ = at.Y;
}

int clsConnector::HotSpotX() const {
    return filter_->Left() + offsetX_;
}
int clsConnector::HotSpotY() const {
    return filter_->Top() + offsetY_;
}

bool clsConnector::CanConnect(int x, int y) const {
    int cx = HotSpotX();
    int cy = HotSpotY();
    // The bounds are strict: with a width of 16, a hot spot centred at x 100 accepts 93 to 107 but
    // not 92 or 108.
    return cx - ConnectorGeometry::HotSpotWidth / 2 < x &&
           x < cx + ConnectorGeometry::HotSpotWidth / 2 &&
           cy - ConnectorGeometry::HotSpotHeight / 2 < y &&
           y < cy + ConnectorGeometry::HotSpotHeight / 2;
}

void clsConnector::AddLink(clsConnection& connection) {
    links_.push_back(&connection);
    SetConnection(links_.front(), &links_.front()->ChildConnector().Filter());
}

void clsConnector::RemoveLink(const clsConnection& connection) {
    auto it = std::find(links_.begin(), links_.end(), &connection);
    if (it != links_.end()) {
        links_.erase(it);
    }
    if (links_.empty()) {
        SetConnection(nullptr, nullptr);
    } else {
        SetConnection(links_.front(), &links_.front()->ChildConnector().Filter());
    }
}

ColorValue clsConnector::MarkColor() const {
    return isOptional_ ? MakeRgb(255, 255, 0) : MakeRgb(255, 0, 0);
}

} // namespace tov
