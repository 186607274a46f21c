// Graph files: placing a saved graph.
#include "graph/clsWorkplace.h"

#include "catalogue/clsObject.h"
#include "graph/Errors.h"

namespace tov {

void clsWorkplace::PlaceGraph(const clsObject& entry, int, int) {
    throw GraphError("placing the saved graph '" + entry.ObjectName + "' is not available yet");
}

} // namespace tov
