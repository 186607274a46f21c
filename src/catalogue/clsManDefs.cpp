/*
 * Builds the catalogue of filters, user functions and graphs from XML documents and works on those
 * documents afterwards. A definitions document can hold many filter elements, while each
 * user-function or graph file gives one entry. Each entry keeps a shared pointer to its document
 * and a node inside it, so property reads and saves re-find elements by XPath in the live tree and
 * write the whole document back to the entry's SourceFile. The loaders return "0" and set
 * lastParseError_ when a document does not parse, and throw FormatError or KeyError when it parses
 * but breaks a rule. ConvertUserFunction goes the other way and writes a parsed clsFunction out as
 * a new user-function file.
 */
#include "catalogue/clsManDefs.h"

#include "base/Errors.h"
#include "base/FileIo.h"
#include "base/IFunctionOracle.h"
#include "base/KeyedCollection.h"
#include "base/modList.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsFunction.h"

#include <filesystem>
#include <vector>

namespace tov {

namespace {

// The element names we query are our own types; anything else would change the query.
void CheckElementName(const std::string& type) {
    // An empty type would leave "//" with no element step in front of the predicate, so the query
    // could not be formed.
    if (type.empty()) {
        throw FormatError("an object without a type has no element to look up");
    }
    // Only ASCII letters, digits, '_' and '-' pass: "userfunction" is accepted, while "graph[1]"
    // stops at '[' and throws.
    for (char c : type) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
                     (c >= '0' && c <= '9');
        if (!plain) {
            throw FormatError("'" + type + "' is not an element name");
        }
    }
}

// position counts from 1 as AdmitFilters advances it: the third filter, named Blur, reads "filter
// element 3 ('Blur')", and without a name just "filter element 3".
std::string Describe(pugi::xml_node element, std::size_t position) {
    std::string name = element.attribute("objectname").value();
    return name.empty() ? "filter element " + std::to_string(position)
                        : "filter element " + std::to_string(position) + " ('" + name + "')";
}

} // namespace

// Keys ignore letter case, so "blur" is refused while "Blur" is present. The key is copied before
// the call, so the key argument never depends on the argument that empties object. Returns the
// stored object.
clsObject& clsManDefs::AddObject(std::unique_ptr<clsObject> object) {
    if (objects_.Exists(object->ObjectName)) {
        throw KeyError("the name '" + object->ObjectName + "' is already in the catalogue");
    }
    std::string key = object->ObjectName;
    return *objects_.Add(key, std::move(object));
}

// A success clears the old message, so lastParseError_ only ever describes the latest failed
// parse. A missing file and an unreadable one get the same wording; a syntax error at byte 120
// gives "<path>: not a readable XML file: <description> at byte 120", and out of memory gets no
// byte position.
bool clsManDefs::Parsed(const pugi::xml_parse_result& parsed, const std::string& path) {
    if (parsed) {
        lastParseError_.clear();
        return true;
    }
    if (parsed.status == pugi::status_io_error || parsed.status == pugi::status_file_not_found) {
        lastParseError_ = path + ": cannot be read (no such file, a folder, or not readable)";
    } else {
        lastParseError_ = path + ": not a readable XML file: " + parsed.description();
        if (parsed.status != pugi::status_out_of_memory) {
            lastParseError_ += " at byte " + std::to_string(parsed.offset);
        }
    }
    return false;
}

// The document and file fields are replaced before parsing, so they name the new document even
// when it fails. Entries admitted earlier hold their own pointers to their documents, which keeps
// their nodes valid.
std::string clsManDefs::LoadObjects(const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    definitionsDoc_ = doc;
    definitionsFile_ = path;
    return AdmitFilters(doc, LoadXmlFile(*doc, path, XmlParseOptions), path);
}

// Nothing is read from path. It goes into messages and becomes each entry's SourceFile, which the
// save methods later write to.
std::string clsManDefs::LoadObjectsFromText(std::string_view text, const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    definitionsDoc_ = doc;
    definitionsFile_ = path;
    return AdmitFilters(doc, doc->load_buffer(text.data(), text.size(), XmlParseOptions), path);
}

// Returns "0" when the document does not parse and an empty string otherwise. Elements are checked
// one at a time, so a bad element throws after the earlier ones are already in the catalogue.
std::string clsManDefs::AdmitFilters(const std::shared_ptr<pugi::xml_document>& doc,
                                     const pugi::xml_parse_result& parsed,
                                     const std::string& path) {
    if (!Parsed(parsed, path)) {
        return "0";
    }
    // "//filter" finds filter elements at any depth, in document order.
    pugi::xpath_node_set filters = doc->select_nodes("//filter");
    std::size_t position = 0;
    for (const pugi::xpath_node& xn : filters) {
        pugi::xml_node element = xn.node();
        ++position;
        for (const char* required :
             {"objectname", "description", "picture", "helpfile", "plugin"}) {
            // The five attributes must exist, but any of them may be empty.
            if (!element.attribute(required)) {
                throw FormatError(path + ": " + Describe(element, position) +
                                  " has no attribute '" + required + "'");
            }
        }
        // The message calls these children the parameters and the code lines; an element without a
        // child at index 1 is refused.
        if (!clsObject::ChildAt(element, 1)) {
            throw FormatError(path + ": " + Describe(element, position) +
                              " needs its two children, the parameters and the code lines");
        }
        std::string name = element.attribute("objectname").value();
        // The rules above are checked first, so an element the oracle does not know still throws
        // when it is malformed. When the oracle is enabled and does not know the name, the element
        // is skipped silently.
        if (oracle_ != nullptr && oracle_->Enabled() && !oracle_->IsFunction(name)) {
            continue;
        }
        auto object = std::make_unique<clsObject>();
        object->ObjectName = name;
        object->ObjectType = "filter";
        object->Description = element.attribute("description").value();
        object->Picture = element.attribute("picture").value();
        std::string plugin = element.attribute("plugin").value();
        // Only a plugin of exactly "Core" counts. Helpfile "blur" with plugin "Core" gives
        // "\corefilters\blur.htm"; any other plugin, including an empty one, gives
        // "\externalfilters\blur.htm".
        object->HelpFile = (plugin == "Core" ? "\\corefilters\\" : "\\externalfilters\\") +
                           std::string(element.attribute("helpfile").value()) + ".htm";
        object->SourceFile = path;
        object->xmlDoc = doc;
        object->xmlNode = element;
        object->TakeChildrenOf(element);
        // Checked here so the message can name the file and the element's position; AddObject
        // would refuse the name anyway.
        if (objects_.Exists(name)) {
            throw KeyError(path + ": the name '" + name + "' of " + Describe(element, position) +
                           " is already in the catalogue");
        }
        AddObject(std::move(object));
    }
    return {};
}

// The type compares with exact case.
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
    // Unlike Exists, the stored name must match exactly: "blur" gives false when the entry is
    // "Blur".
    return found != nullptr && (*found)->ObjectName == name;
}

pugi::xml_node clsManDefs::ObjectElement(const clsObject& entry) const {
    // The first element of the entry's type with that name, anywhere in its document. The
    // name travels as an XPath variable, so an apostrophe in it cannot break the query.
    CheckElementName(entry.ObjectType);
    pugi::xpath_variable_set vars;
    vars.set("name", entry.ObjectName.c_str());
    // "//" at the start makes the query search from the document root, not from the entry's node,
    // so the first matching element anywhere in the document is the one returned.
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

// The parameter must lie somewhere beneath the named object's element. The first match in document
// order is the one returned, and the lookup rules are the same as in ObjectElement.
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

// Reads the attribute from the element in the live document, not from the cached fields, so a
// value written by the save methods shows up here.
std::string clsManDefs::ObjectProperty(const std::string& objectName,
                                       const std::string& attribute) {
    const clsObject& entry = *objects_.Item(objectName);
    pugi::xml_attribute a = ObjectElement(entry).attribute(attribute.c_str());
    if (!a) {
        throw FormatError("'" + objectName + "' has no attribute '" + attribute + "'");
    }
    return a.value();
}

// Returns an empty string when the name is free, and otherwise words for the first clash, checking
// with folded case. The four chooser groups come first, then the entries in collection order:
// "alphabetical" gives "the chooser's group 'Alphabetical'". A filter's category also counts, and
// graph names are not checked.
std::string clsManDefs::NameTakenBy(const std::string& name) const {
    const std::string folded = FoldKey(name);
    for (const char* group : {"Filters", "Alphabetical", "Userfunctions", "Graphs"}) {
        if (FoldKey(group) == folded) {
            return std::string("the chooser's group '") + group + "'";
        }
    }
    for (const auto& entry : objects_) {
        if (entry->ObjectType == "filter") {
            if (FoldKey(entry->ObjectName) == folded) {
                return "the filter '" + entry->ObjectName + "'";
            }
            const std::string category = entry->xmlNode.attribute("category").value();
            if (FoldKey(category) == folded) {
                return "the category '" + category + "'";
            }
        } else if (entry->ObjectType == "userfunction" && FoldKey(entry->ObjectName) == folded) {
            return "the user function '" + entry->ObjectName + "'";
        }
    }
    return {};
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

// The value attribute is created when missing. The whole source document is then written back, so
// every change made in memory to that document reaches the file too.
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

// The cached Description and the attribute are both set, so the entry and the file agree after the
// write.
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

// An element is copied with its whole subtree, and CDATA arrives as plain text. Comments,
// declarations and other node types are dropped without a word.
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

// UserObjectPath checks the name first, so a bad name throws FormatError before anything is built
// or written. The file is written but not added to the catalogue; the function's name is returned.
std::string clsManDefs::ConvertUserFunction(const clsFunction& function,
                                            const std::string& picture) {
    const std::string& name = function.FuncName();
    std::string path =
        UserObjectPath(programFolder_, UserFunctionFilePrefix, name, "user function");

    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("Tovalis-userfunctions-file");
    root.append_attribute("date") = LocalDateTimeText().c_str();
    pugi::xml_node element = root.append_child("objects").append_child("userfunction");
    const std::pair<const char*, std::string> attributes[] = {
        {"objectname", name}, {"category", "userfunctions"},
        {"plugin", ""},       {"plugindescription", ""},
        {"functype", "clip"}, {"description", function.Description()},
        {"variable", ""},     {"picture", picture},
        {"colorspaces", ""},  {"helpfile", ""},
    };
    for (const auto& [attribute, value] : attributes) {
        element.append_attribute(attribute) = value.c_str();
    }
    pugi::xml_node parameters = element.append_child("parameters");
    for (const std::string& piece : function.Parameters()) {
        pugi::xml_node p = parameters.append_child("parameter");
        // Each parameter piece is read as type then name: " clip c" gives paramtype "clip" and
        // paramname "c".
        p.append_attribute("paramname") = modList::NthWord(2, piece).c_str();
        p.append_attribute("paramtype") = modList::NthWord(1, piece).c_str();
        p.append_attribute("value") = "";
        p.append_attribute("isoptional") = "0";
        for (const char* empty : {"max", "min", "paramlist", "paramstep", "description"}) {
            p.append_attribute(empty) = "";
        }
    }
    pugi::xml_node codelines = element.append_child("codelines");
    // The "exact" marker makes readers keep single quotes as written instead of turning them into
    // double quotes, which is why the exact lines are stored here.
    codelines.append_attribute(CodelinesQuotesAttribute) = CodelinesQuotesExact;
    for (const std::string& line : function.ExactBodyLines()) {
        codelines.append_child("line").append_attribute("text") = line.c_str();
    }

    // Creates the xml folder when it is missing. The claim then renames any same-name file in
    // another letter case just before the write replaces it.
    EnsureParentFolder(path);
    SaveXmlAtomic(
        doc, ClaimUserObjectPath(programFolder_, UserFunctionFilePrefix, name, "user function"));
    return name;
}

// The root must have an "objects" child, yet the element is searched for across the whole
// document. The name is returned on success and "0" when the document does not parse.
std::string clsManDefs::AdmitUserObject(const std::shared_ptr<pugi::xml_document>& doc,
                                        const pugi::xml_parse_result& parsed,
                                        const std::string& path, const std::string& type) {
    if (!Parsed(parsed, path)) {
        return "0";
    }
    pugi::xml_node objects = doc->document_element().child("objects");
    if (!objects) {
        throw FormatError(path + ": the root element has no 'objects' element");
    }
    // The path searches the whole document, as the files' first readers did.
    pugi::xml_node element = objects.select_node(("//" + type).c_str()).node();
    if (!element) {
        throw FormatError(path + ": there is no '" + type + "' element");
    }
    const bool graph = type == "graph";
    static const std::vector<const char*> graphAttributes = {"objectname", "description",
                                                             "instruction", "picture"};
    static const std::vector<const char*> functionAttributes = {"objectname", "description",
                                                                "picture"};
    // Graphs also need "instruction", and they do not need the two children that user functions
    // must have.
    for (const char* attribute : graph ? graphAttributes : functionAttributes) {
        if (!element.attribute(attribute)) {
            throw FormatError(path + ": the " + type + " element has no attribute '" + attribute +
                              "'");
        }
    }
    std::string name = element.attribute("objectname").value();
    if (name.empty()) {
        // An entry without a name could be neither chosen nor told apart.
        throw FormatError(path + ": the " + type + " element has an empty 'objectname'");
    }
    if (name == "0") {
        // The caller could not tell it from the "0" of a file that does not parse.
        throw FormatError(path + ": the " + type + " element is named \"0\", which no " + type +
                          " may be called");
    }
    if (!graph && !clsObject::ChildAt(element, 1)) {
        throw FormatError(path + ": the user function '" + name +
                          "' needs its two children, the parameters and the code lines");
    }
    auto object = std::make_unique<clsObject>();
    object->ObjectName = name;
    object->ObjectType = type;
    object->Description = element.attribute("description").value();
    object->Picture = element.attribute("picture").value();
    object->SourceFile = path;
    object->xmlDoc = doc;
    object->xmlNode = element;
    if (graph) {
        object->Instruction = element.attribute("instruction").value();
    } else {
        object->TakeChildrenOf(element);
    }
    // Everything above is checked before the catalogue changes, so a refused file adds nothing.
    if (objects_.Exists(name)) {
        throw KeyError(path + ": the name '" + name + "' is already in the catalogue");
    }
    AddObject(std::move(object));
    return name;
}

// Each file gets its own document, which stays alive through the shared pointer the entry holds.
std::string clsManDefs::LoadUserFunction(const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    return AdmitUserObject(doc, LoadXmlFile(*doc, path, XmlParseOptions), path, "userfunction");
}

std::string clsManDefs::LoadUserGraph(const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    return AdmitUserObject(doc, LoadXmlFile(*doc, path, XmlParseOptions), path, "graph");
}

std::string clsManDefs::LoadUserFunctionFromText(std::string_view text, const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    return AdmitUserObject(doc, doc->load_buffer(text.data(), text.size(), XmlParseOptions), path,
                           "userfunction");
}

std::string clsManDefs::LoadUserGraphFromText(std::string_view text, const std::string& path) {
    auto doc = std::make_shared<pugi::xml_document>();
    return AdmitUserObject(doc, doc->load_buffer(text.data(), text.size(), XmlParseOptions), path,
                           "graph");
}

} // namespace tov
