#pragma once
// The definitions manager: the catalogue of filters, user functions and saved graphs, with
// the XML documents they came from, so that edits are written back into the same files.
#include "base/KeyedCollection.h"
#include "catalogue/clsObject.h"

#include <memory>
#include <string>
#include <string_view>

namespace tov {

class IFunctionOracle;
class clsFunction;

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

    // Holds the "xml" folder that user functions are written to.
    void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    const std::string& ProgramFolder() const { return programFolder_; }

    // "0" when the file does not parse, otherwise empty. Throws FormatError at the first
    // element that breaks the format; the entries before it stay.
    std::string LoadObjects(const std::string& path);
    // The same on a file's content already in memory; path names it in entries and messages.
    std::string LoadObjectsFromText(std::string_view text, const std::string& path);

    // Writes the parsed function as "tovUF - <FuncName>.xml" in the program folder's "xml"
    // folder, replacing a file of that name; returns the name. The catalogue is untouched.
    // Throws FormatError for a name that cannot be a file name (nothing is written) and
    // FileError when the file cannot be written (an old file stays intact).
    std::string ConvertUserFunction(const clsFunction& function, const std::string& picture);
    // Read one user-function or graph file into the catalogue and return the entry's name;
    // "0" when the file does not parse (LastParseError tells why). Throw FormatError naming
    // the file when it breaks the format, KeyError when its name is taken; nothing is added.
    std::string LoadUserFunction(const std::string& path);
    std::string LoadUserGraph(const std::string& path);
    std::string LoadUserFunctionFromText(std::string_view text, const std::string& path);
    std::string LoadUserGraphFromText(std::string_view text, const std::string& path);
    // The file and the parser's reason for the last "0" a loader returned.
    const std::string& LastParseError() const { return lastParseError_; }
    int CountObjects(const std::string& objectType) const;
    // Exact comparison, letter case included.
    bool IsObject(const std::string& name) const;
    std::string ObjectProperty(const std::string& objectName, const std::string& attribute);
    // What else holds a name in the object chooser, letter case ignored: "the filter 'Blur'",
    // "the user function 'Twice'", "the category 'Sharpness'" or "the chooser's group
    // 'Graphs'"; empty when nothing does. A saved graph of that name is no clash: saving
    // again replaces it.
    std::string NameTakenBy(const std::string& name) const;
    std::string GetParamlist(const std::string& objectName, const std::string& paramName);
    void SaveObjectParamValue(const std::string& objectName, const std::string& paramName,
                              const std::string& value);
    void SaveGraphDescription(const std::string& graphName, const std::string& text);
    static void CopySubTree(pugi::xml_document& targetDoc, pugi::xml_node targetParent,
                            pugi::xml_node sourceNode);

    // Adds an entry under its name; throws KeyError naming it when the name is taken.
    clsObject& AddObject(std::unique_ptr<clsObject> object);

private:
    std::string AdmitFilters(const std::shared_ptr<pugi::xml_document>& doc,
                             const pugi::xml_parse_result& parsed, const std::string& path);
    std::string AdmitUserObject(const std::shared_ptr<pugi::xml_document>& doc,
                                const pugi::xml_parse_result& parsed, const std::string& path,
                                const std::string& type);
    bool Parsed(const pugi::xml_parse_result& parsed, const std::string& path);
    pugi::xml_node ObjectElement(const clsObject& entry) const;
    pugi::xml_node ParameterElement(const clsObject& entry, const std::string& paramName) const;

    IFunctionOracle* oracle_;
    KeyedCollection<std::unique_ptr<clsObject>> objects_;
    std::shared_ptr<pugi::xml_document> definitionsDoc_;
    std::string definitionsFile_;
    std::string programFolder_;
    std::string lastParseError_;
};

} // namespace tov
