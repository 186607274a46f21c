#include "graph/clsConnection.h"

#include "graph/IPaintSurface.h"
#include "graph/clsConnector.h"

namespace tov {

clsConnection::clsConnection(clsConnector& parentConnector, clsConnector& childConnector, int index,
                             IPaintSurface* paintObject)
    : parent_(&parentConnector), child_(&childConnector), index_(index), paintObject_(paintObject) {
}

void clsConnection::Paint(bool paint) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (paint) {
        x1 = parent_->HotSpotX();
        y1 = parent_->HotSpotY();
        x2 = child_->HotSpotX();
        y2 = child_->HotSpotY();
    }
    if (paintObject_ != nullptr) {
        paintObject_->DrawLine(drawnLine_[0], drawnLine_[1], drawnLine_[2], drawnLine_[3],
                               BackgroundColor);
        if (paint) {
            paintObject_->DrawLine(x1, y1, x2, y2, LineColor);
        }
    }
    if (paint) {
        drawnLine_ = {x1, y1, x2, y2};
    }
}

} // namespace tov
