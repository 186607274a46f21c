/*
 * Maps a catalogue element onto its entry: ChildAt counts only nodes that take a position, and
 * TakeChildrenOf uses it to collect the parameter nodes and the code-lines node.
 */
#include "catalogue/clsObject.h"

namespace tov {

namespace {

bool TakesPosition(pugi::xml_node n) {
    return n.type() != pugi::node_comment && n.type() != pugi::node_pi &&
           n.type() != pugi::node_declaration;
}

} // namespace

pugi::xml_node clsObject::ChildAt(pugi::xml_node element, int k) {
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
        // k counts down only on positional nodes, so k = 1 skips one of them. A negative k matches
        // nothing, and the result is then a null node.
        if (TakesPosition(n) && k-- == 0) {
            return n;
        }
    }
    return {};
}

void clsObject::TakeChildrenOf(pugi::xml_node element) {
    xmlParamNodes.clear();
    pugi::xml_node parameters = ChildAt(element, 0);
    for (pugi::xml_node n = parameters.first_child(); n; n = n.next_sibling()) {
        if (TakesPosition(n)) {
            xmlParamNodes.push_back(n);
        }
    }
    xmlCodelinesNode = ChildAt(element, 1);
}

} // namespace tov
