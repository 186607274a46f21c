#include "catalogue/clsObject.h"

namespace tov {

void clsObject::TakeChildrenOf(pugi::xml_node element) {
    xmlParamNodes.clear();
    pugi::xml_node parameters = element.first_child();
    for (pugi::xml_node n = parameters.first_child(); n; n = n.next_sibling()) {
        xmlParamNodes.push_back(n);
    }
    xmlCodelinesNode = parameters.next_sibling();
}

} // namespace tov
