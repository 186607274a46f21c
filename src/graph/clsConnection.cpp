#include "graph/clsConnection.h"

#include "graph/IPaintSurface.h"
#include "graph/clsConnector.h"

namespace tov {

clsConnection::clsConnection(clsConnector& parentConnector, clsConnector& childConnector, int index,
                             IPaintSurface* paintObject)
    : parent_(&parentConnector), child_(&childConnector), index_(index), paintObject_(paintObject) {
}

void clsConnection::Paint(bool paint) {
    // The canvas is drawn afresh from the model on every paint: nothing is erased.
    if (!paint) {
        drawnLine_ = {0, 0, 0, 0};
        return;
    }
    drawnLine_ = {parent_->HotSpotX(), parent_->HotSpotY(), child_->HotSpotX(), child_->HotSpotY()};
    if (paintObject_ != nullptr) {
        paintObject_->DrawLine(drawnLine_[0], drawnLine_[1], drawnLine_[2], drawnLine_[3],
                               LineColor);
    }
}

} // namespace tov
