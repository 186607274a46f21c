#pragma once
// The definitions manager: the catalogue of filters, user functions and saved graphs, with
// the XML documents they came from, so that edits are written back into the same files.
#include "catalogue/clsObject.h"
#include "graph/KeyedCollection.h"

#include <memory>
#include <string>

namespace tov {

class IFunctionOracle;

// How every catalogue file is read: whitespace-only text dropped, comments and the
// declaration kept so that a rewrite loses nothing the user wrote.
constexpr unsigned XmlParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_declaration;

class clsManDefs {
public:
    // The oracle is asked during LoadObjects; null means the AviSynth link is disabled.
    explicit clsManDefs(IFunctionOracle* oracle = nullptr) : oracle_(oracle) {}

    KeyedCollection<std::unique_ptr<clsObject>>& Objects() { return objects_; }
    const std::shared_ptr<pugi::xml_document>& DefinitionsDoc() const { return definitionsDoc_; }
    const std::string& DefinitionsFile() const { return definitionsFile_; }

    // "0" when the file does not parse, otherwise empty. Throws FormatError at the first
    // element that breaks the format; the entries before it stay.
    std::string LoadObjects(const std::string& path);
    int CountObjects(const std::string& objectType) const;
    // Exact comparison, letter case included.
    bool IsObject(const std::string& name) const;
    std::string ObjectProperty(const std::string& objectName, const std::string& attribute);
    std::string GetParamlist(const std::string& objectName, const std::string& paramName);
    void SaveObjectParamValue(const std::string& objectName, const std::string& paramName,
                              const std::string& value);
    void SaveGraphDescription(const std::string& graphName, const std::string& text);
    static void CopySubTree(pugi::xml_document& targetDoc, pugi::xml_node targetParent,
                            pugi::xml_node sourceNode);

    // Adds an entry under its name; throws KeyError naming it when the name is taken.
    clsObject& AddObject(std::unique_ptr<clsObject> object);

private:
    pugi::xml_node ObjectElement(const clsObject& entry) const;
    pugi::xml_node ParameterElement(const clsObject& entry, const std::string& paramName) const;

    IFunctionOracle* oracle_;
    KeyedCollection<std::unique_ptr<clsObject>> objects_;
    std::shared_ptr<pugi::xml_document> definitionsDoc_;
    std::string definitionsFile_;
};

} // namespace tov
