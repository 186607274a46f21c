#pragma once
// One catalogue entry: a filter definition, a user function or a saved graph, linked to the
// XML element it was read from.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tov {

class clsObject {
public:
    std::string ObjectName;
    std::string ObjectType;
    std::string Description;
    std::string Picture;
    std::string HelpFile;
    std::string Instruction;
    std::string SourceFile;
    // Shared by every entry of one file; keeps the elements below alive.
    std::shared_ptr<pugi::xml_document> xmlDoc;
    pugi::xml_node xmlNode;
    // The child nodes of the element's first child (the parameter elements).
    std::vector<pugi::xml_node> xmlParamNodes;
    // The element's second child (the code lines).
    pugi::xml_node xmlCodelinesNode;

    // Fills xmlParamNodes and xmlCodelinesNode from the element's first two children.
    void TakeChildrenOf(pugi::xml_node element);

    // The element's first (k = 0) or second (k = 1) child. Comments and processing
    // instructions are kept in loaded documents, so that a rewrite preserves them, but they
    // take no position.
    static pugi::xml_node ChildAt(pugi::xml_node element, int k);
};

} // namespace tov
