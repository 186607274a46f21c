#include "catalogue/clsManDefs.h"

#include "catalogue/IFunctionOracle.h"
#include "graph/Errors.h"
#include "graph/FileIo.h"

namespace tov {

namespace {

// The element names we query are our own types; anything else would change the query.
void CheckElementName(const std::string& type) {
    if (type.empty()) {
        throw FormatError("an object without a type has no element to look up");
    }
    for (char c : type) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
                     (c >= '0' && c <= '9');
        if (!plain) {
            throw FormatError("'" + type + "' is not an element name");
        }
    }
}

std::string Describe(pugi::xml_node element, std::size_t position) {
    std::string name = element.attribute("objectname").value();
    return name.empty() ? "filter element " + std::to_string(position)
                        : "filter element " + std::to_string(position) + " ('" + name + "')";
}

} // namespace

clsObject& clsManDefs::AddObject(std::unique_ptr<clsObject> object) {
    if (objects_.Exists(object->ObjectName)) {
        throw KeyError("the name '" + object->ObjectName + "' is already in the catalogue");
    }
    std::string key = object->ObjectName;
    return *objects_.Add(key, std::move(object));
}

std::string clsManDefs::LoadObjects(const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    definitionsDoc_ = doc;
    definitionsFile_ = path;
    pugi::xml_parse_result parsed = doc->load_file(path.c_str(), XmlParseOptions);
    if (!parsed) {
        return "0";
    }
    pugi::xpath_node_set filters = doc->select_nodes("//filter");
    std::size_t position = 0;
    for (const pugi::xpath_node& xn : filters) {
        pugi::xml_node element = xn.node();
        ++position;
        for (const char* required :
             {"objectname", "description", "picture", "helpfile", "plugin"}) {
            if (!element.attribute(required)) {
                throw FormatError(path + ": " + Describe(element, position) +
                                  " has no attribute '" + required + "'");
            }
        }
        if (!clsObject::ChildAt(element, 1)) {
            throw FormatError(path + ": " + Describe(element, position) +
                              " needs its two children, the parameters and the code lines");
        }
        std::string name = element.attribute("objectname").value();
        if (oracle_ != nullptr && oracle_->Enabled() && !oracle_->IsFunction(name)) {
            continue;
        }
        auto object = std::make_unique<clsObject>();
        object->ObjectName = name;
        object->ObjectType = "filter";
        object->Description = element.attribute("description").value();
        object->Picture = element.attribute("picture").value();
        std::string plugin = element.attribute("plugin").value();
        object->HelpFile = (plugin == "Core" ? "\\corefilters\\" : "\\externalfilters\\") +
                           std::string(element.attribute("helpfile").value()) + ".htm";
        object->SourceFile = path;
        object->xmlDoc = doc;
        object->xmlNode = element;
        object->TakeChildrenOf(element);
        if (objects_.Exists(name)) {
            throw KeyError(path + ": the name '" + name + "' of " + Describe(element, position) +
                           " is already in the catalogue");
        }
        AddObject(std::move(object));
    }
    return {};
}

int clsManDefs::CountObjects(const std::string& objectType) const {
    int count = 0;
    for (const auto& o : objects_) {
        if (o->ObjectType == objectType) {
            ++count;
        }
    }
    return count;
}

bool clsManDefs::IsObject(const std::string& name) const {
    // Keys ignore letter case and are unique, so the one candidate decides.
    const auto* found = objects_.TryItem(name);
    return found != nullptr && (*found)->ObjectName == name;
}

pugi::xml_node clsManDefs::ObjectElement(const clsObject& entry) const {
    // The first element of the entry's type with that name, anywhere in its document. The
    // name travels as an XPath variable, so an apostrophe in it cannot break the query.
    CheckElementName(entry.ObjectType);
    pugi::xpath_variable_set vars;
    vars.set("name", entry.ObjectName.c_str());
    pugi::xpath_query query(("//" + entry.ObjectType + "[@objectname=$name]").c_str(), &vars);
    pugi::xml_node root = entry.xmlNode ? entry.xmlNode : pugi::xml_node();
    if (!root) {
        throw FormatError("'" + entry.ObjectName + "' has no element");
    }
    pugi::xml_node element = query.evaluate_node(root).node();
    if (!element) {
        throw FormatError("no " + entry.ObjectType + " element named '" + entry.ObjectName +
                          "' in " + entry.SourceFile);
    }
    return element;
}

pugi::xml_node clsManDefs::ParameterElement(const clsObject& entry,
                                            const std::string& paramName) const {
    CheckElementName(entry.ObjectType);
    pugi::xpath_variable_set vars;
    vars.set("name", entry.ObjectName.c_str());
    vars.set("param", paramName.c_str());
    pugi::xpath_query query(
        ("//" + entry.ObjectType + "[@objectname=$name]//parameter[@paramname=$param]").c_str(),
        &vars);
    if (!entry.xmlNode) {
        throw FormatError("'" + entry.ObjectName + "' has no element");
    }
    pugi::xml_node element = query.evaluate_node(entry.xmlNode).node();
    if (!element) {
        throw FormatError("'" + entry.ObjectName + "' has no parameter named '" + paramName + "'");
    }
    return element;
}

std::string clsManDefs::ObjectProperty(const std::string& objectName,
                                       const std::string& attribute) {
    const clsObject& entry = *objects_.Item(objectName);
    pugi::xml_attribute a = ObjectElement(entry).attribute(attribute.c_str());
    if (!a) {
        throw FormatError("'" + objectName + "' has no attribute '" + attribute + "'");
    }
    return a.value();
}

std::string clsManDefs::GetParamlist(const std::string& objectName, const std::string& paramName) {
    const clsObject& entry = *objects_.Item(objectName);
    pugi::xml_attribute a = ParameterElement(entry, paramName).attribute("paramlist");
    if (!a) {
        throw FormatError("the parameter '" + paramName + "' of '" + objectName +
                          "' has no attribute 'paramlist'");
    }
    return a.value();
}

void clsManDefs::SaveObjectParamValue(const std::string& objectName, const std::string& paramName,
                                      const std::string& value) {
    const clsObject& entry = *objects_.Item(objectName);
    pugi::xml_node element = ParameterElement(entry, paramName);
    pugi::xml_attribute a = element.attribute("value");
    if (!a) {
        a = element.append_attribute("value");
    }
    a.set_value(value.c_str());
    SaveXmlAtomic(*entry.xmlDoc, entry.SourceFile, true);
}

void clsManDefs::SaveGraphDescription(const std::string& graphName, const std::string& text) {
    clsObject& entry = *objects_.Item(graphName);
    if (!entry.xmlNode || !entry.xmlDoc) {
        throw FormatError("'" + graphName + "' has no element to describe");
    }
    entry.Description = text;
    pugi::xml_attribute a = entry.xmlNode.attribute("description");
    if (!a) {
        a = entry.xmlNode.append_attribute("description");
    }
    a.set_value(text.c_str());
    SaveXmlAtomic(*entry.xmlDoc, entry.SourceFile);
}

void clsManDefs::CopySubTree(pugi::xml_document& targetDoc, pugi::xml_node targetParent,
                             pugi::xml_node sourceNode) {
    if (targetParent.root() != targetDoc.root()) {
        throw FormatError("the target node belongs to another document");
    }
    switch (sourceNode.type()) {
    case pugi::node_element:
        targetParent.append_copy(sourceNode);
        break;
    case pugi::node_pcdata:
    case pugi::node_cdata:
        targetParent.append_child(pugi::node_pcdata).set_value(sourceNode.value());
        break;
    default:
        break;
    }
}

} // namespace tov
