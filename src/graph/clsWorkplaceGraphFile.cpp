// Graph files: writing a sub-graph as "tovGRF - <name>.xml" and placing a saved graph again.
// Both walks run on explicit stacks, so a chain of thousands of filters is no deeper a call
// than a single one.
#include "graph/clsWorkplace.h"

#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsFunction.h"
#include "catalogue/clsObject.h"
#include "graph/IFilterIcon.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tov {

namespace {

const char* const ConnectRoot = "Connect('root')";

// A saved icon position; nothing when the file has none (older files) or not a number.
std::optional<std::pair<int, int>> SavedPosition(pugi::xml_node element) {
    auto number = [](const char* text) -> std::optional<int> {
        const std::string_view t(text);
        int value = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        // Kept well inside int, so that offsets between two positions cannot overflow.
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || value < -1000000 ||
            value > 1000000) {
            return std::nullopt;
        }
        return value;
    };
    const auto left = number(element.attribute("left").value());
    const auto top = number(element.attribute("top").value());
    if (!left || !top) {
        return std::nullopt;
    }
    return std::pair{*left, *top};
}

void WriteFilterElement(const clsFilter& f, pugi::xml_node graphElement) {
    if (f.ObjectType.empty()) {
        throw GraphError("the filter " + f.Variable + " (" + f.ObjectName +
                         ") has no object type and cannot be saved");
    }
    pugi::xml_node e = graphElement.append_child(f.ObjectType.c_str());
    const std::pair<const char*, const std::string*> attributes[] = {
        {"objectname", &f.ObjectName},   {"category", &f.Category},
        {"plugin", &f.Plugin},           {"plugindescription", &f.PluginDescription},
        {"functype", &f.FuncType},       {"description", &f.Description},
        {"variable", &f.Variable},       {"picture", &f.Picture()},
        {"colorspaces", &f.Colorspaces}, {"helpfile", &f.HelpFile},
    };
    for (const auto& [name, value] : attributes) {
        e.append_attribute(name) = value->c_str();
    }
    // Where the icon stood, so that the graph is placed again with the layout it had.
    e.append_attribute("left") = f.Left();
    e.append_attribute("top") = f.Top();
    pugi::xml_node parameters = e.append_child("parameters");
    for (const auto& p : f.Params()) {
        pugi::xml_node x = parameters.append_child("parameter");
        x.append_attribute("paramname") = p->ParamName.c_str();
        x.append_attribute("paramtype") = p->ParamType.c_str();
        x.append_attribute("value") = p->Value.c_str();
        // The words, as the definitions file writes them; the reader takes numbers too.
        x.append_attribute("isoptional") = p->IsOptional ? "True" : "False";
        x.append_attribute("max") = p->Max.c_str();
        x.append_attribute("min") = p->Min.c_str();
        x.append_attribute("paramlist") = p->ParamList.c_str();
        x.append_attribute("paramstep") = p->ParamStep.c_str();
        x.append_attribute("description") = p->Description.c_str();
    }
    pugi::xml_node codelines = e.append_child("codelines");
    if (!f.FunctionText.empty()) {
        // Through the parser, like a dropped function text: the body comes back as it went
        // in, plus the empty line that the closing CR LF before "}" makes.
        clsFunction parsed;
        parsed.SetFuncText(f.FunctionText);
        // Quotes as written, marked so that a reader does not turn single quotes into double
        // ones as it must for older files.
        codelines.append_attribute(CodelinesQuotesAttribute) = CodelinesQuotesExact;
        for (const std::string& line : parsed.ExactBodyLines()) {
            codelines.append_child("line").append_attribute("text") = line.c_str();
        }
    }
}

} // namespace

std::string clsWorkplace::FilterXml(const clsFilter& filter) const {
    pugi::xml_document doc;
    WriteFilterElement(filter, doc);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

clsFilter& clsWorkplace::RestoreFilter(const std::string& elementXml,
                                       const std::string& functionText, int number, int before,
                                       int x, int y) {
    pugi::xml_document doc;
    if (!doc.load_string(elementXml.c_str())) {
        throw FormatError("a filter to restore does not read as XML");
    }
    pugi::xml_node node = doc.first_child();
    clsObject transient;
    transient.ObjectName = node.attribute("objectname").value();
    transient.ObjectType = node.name();
    transient.Description = node.attribute("description").value();
    transient.Picture = node.attribute("picture").value();
    transient.xmlNode = node;
    transient.TakeChildrenOf(node);
    clsFilter& f = CreateFilter(transient, number, before);
    // The text as it was, not as a save and a read would rebuild it.
    functionFilters_ -= f.FunctionText.empty() ? 0 : 1;
    f.FunctionText = functionText;
    functionFilters_ += f.FunctionText.empty() ? 0 : 1;
    f.Move(x, y);
    f.Control().SetVisible(true);
    return f;
}

std::string clsWorkplace::GraphText(const std::vector<const clsFilter*>& filters,
                                    const std::string& name) const {
    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("Tovalis-graph-file");
    root.append_attribute("date") = LocalDateTimeText().c_str();
    pugi::xml_node graph = root.append_child("objects").append_child("graph");
    graph.append_attribute("objectname") = name.c_str();
    graph.append_attribute("picture") = "";
    graph.append_attribute("description") = "";
    graph.append_attribute("instruction") = "Connect()";
    std::unordered_set<std::string> inside;
    for (const clsFilter* f : filters) {
        inside.insert(FoldKey(f->Variable));
    }
    for (const clsFilter* f : filters) {
        if (f->IsOutput()) {
            continue;
        }
        WriteFilterElement(*f, graph);
        pugi::xml_node e = graph.last_child();
        for (pugi::xml_node p : e.child("parameters").children("parameter")) {
            if (std::string_view(p.attribute("paramtype").value()) == "clip" &&
                inside.count(FoldKey(p.attribute("value").value())) == 0) {
                p.attribute("value") = ""; // fed from outside the copy
            }
        }
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

void clsWorkplace::AddXmlNode(const clsFilter& filter, pugi::xml_node graphElement) const {
    // Pre-order: a filter, then the whole sub-graph of each connected input in connector
    // order. The stack holds the inputs still to write, the first one on top.
    // An output may feed several inputs of the sub-graph: its filter is written once, where
    // the walk meets it first.
    std::vector<const clsFilter*> stack{&filter};
    std::unordered_set<const clsFilter*> done;
    std::size_t written = 0;
    const std::size_t limit = filters_.Count();
    while (!stack.empty()) {
        const clsFilter* f = stack.back();
        stack.pop_back();
        if (!done.insert(f).second) {
            continue;
        }
        if (++written > limit) {
            // Only a cycle could visit more filters than there are; links refuse cycles.
            throw GraphError("the graph above " + filter.Variable + " is not a tree");
        }
        WriteFilterElement(*f, graphElement);
        const auto& inputs = f->InputList();
        for (auto in = inputs.rbegin(); in != inputs.rend(); ++in) {
            if (const clsFilter* g = GetTargetFilter(**in)) {
                stack.push_back(g);
            }
        }
    }
}

void clsWorkplace::WriteWorkplaceGraph(pugi::xml_document& doc, const std::string& name) const {
    doc.reset();
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("Tovalis-graph-file");
    root.append_attribute("date") = LocalDateTimeText().c_str();
    pugi::xml_node graph = root.append_child("objects").append_child("graph");
    graph.append_attribute("objectname") = name.c_str();
    graph.append_attribute("picture") = "";
    graph.append_attribute("description") = "";
    // The filters in the order of their numbers, so that placed on an empty workplace they
    // take the same numbers again; the link to the output node is named apart ("root"), as
    // the first element is no longer the one that feeds it.
    graph.append_attribute("instruction") = "Connect()";
    const auto* in = output_ != nullptr ? output_->ChildConnectors().TryItem("Child2") : nullptr;
    const clsFilter* top = in != nullptr ? GetTargetFilter(**in) : nullptr;
    graph.append_attribute("root") = top != nullptr ? top->Variable.c_str() : "";
    std::vector<const clsFilter*> ordered;
    for (const auto& f : filters_) {
        if (!f->IsOutput()) {
            ordered.push_back(f.get());
        }
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const clsFilter* a, const clsFilter* b) { return a->Index() < b->Index(); });
    for (const clsFilter* f : ordered) {
        WriteFilterElement(*f, graph);
    }
}

std::string clsWorkplace::Savegraph(clsFilter& filter, const std::string& name,
                                    const std::string& picture, const std::string& description) {
    std::string path = UserObjectPath(options_.ProgramFolder, GraphFilePrefix, name, "graph");

    const clsFilter* top = &filter;
    const char* instruction = "Connect()";
    if (filter.IsOutput()) {
        const auto* in = filter.ChildConnectors().TryItem("Child2");
        top = in != nullptr ? GetTargetFilter(**in) : nullptr;
        instruction = ConnectRoot;
        if (top == nullptr) {
            throw GraphError("nothing feeds the output node, so there is no graph to save");
        }
    }

    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("Tovalis-graph-file");
    root.append_attribute("date") = LocalDateTimeText().c_str();
    pugi::xml_node graph = root.append_child("objects").append_child("graph");
    graph.append_attribute("objectname") = name.c_str();
    graph.append_attribute("picture") = picture.c_str();
    graph.append_attribute("description") = description.c_str();
    graph.append_attribute("instruction") = instruction;
    AddXmlNode(*top, graph);

    EnsureParentFolder(path);
    SaveXmlAtomic(doc, ClaimUserObjectPath(options_.ProgramFolder, GraphFilePrefix, name, "graph"));
    return name;
}

void clsWorkplace::PlaceGraph(const clsObject& entry, int x, int y) {
    // First every filter, then the links: what can fail (a filter element that breaks the
    // format, no free number) fails before anything is linked, and the filters made so far
    // are taken away again, so a bad file leaves the workplace as it was.
    std::vector<clsFilter*> made;
    // Keyed by the variable each filter had when saved, letter case ignored like the keys of
    // the workplace's own collections.
    std::unordered_map<std::string, clsFilter*> byOldVariable;
    std::vector<std::optional<std::pair<int, int>>> saved;
    try {
        for (pugi::xml_node node = entry.xmlNode.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) {
                continue; // comments and text carry nothing to place
            }
            std::string type = node.name();
            if (type != "filter" && type != "userfunction") {
                throw FormatError("the graph '" + entry.ObjectName + "' holds an element '" + type +
                                  "'; only 'filter' and 'userfunction' can be placed");
            }
            clsObject transient;
            transient.ObjectName = node.attribute("objectname").value();
            transient.ObjectType = type;
            transient.Description = node.attribute("description").value();
            transient.Picture = node.attribute("picture").value();
            transient.xmlNode = node;
            transient.TakeChildrenOf(node);
            // At the drop point for now; laid out once all are linked.
            clsFilter* f = NewObject(transient, x, y);
            made.push_back(f);
            saved.push_back(SavedPosition(node));
            std::string old = node.attribute("variable").value();
            if (old.empty()) {
                continue; // nothing can name it
            }
            if (!byOldVariable.emplace(FoldKey(old), f).second) {
                throw FormatError("the graph '" + entry.ObjectName +
                                  "' names two filters with the variable '" + old + "'");
            }
        }
    } catch (...) {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            DeleteFilter(**it);
        }
        throw;
    }

    if (entry.Instruction == ConnectRoot && !made.empty()) {
        NewConnection(*made.front()->ParentConnector(), *output_->InputList().front());
    }
    for (clsFilter* f : made) {
        int k = 0;
        for (const auto& p : f->Params()) {
            if (p->ParamType != "clip") {
                continue;
            }
            ++k;
            clsConnector& input = *f->ChildConnectors().Item(ConnectTypeFor(*f, k));
            auto found = byOldVariable.find(FoldKey(p->Value));
            clsConnection* link = nullptr;
            if (found != byOldVariable.end()) {
                link = NewConnection(*found->second->ParentConnector(), input);
            }
            if (link == nullptr && input.Connection() == nullptr) {
                // The old variable names nothing of this graph (or would close a cycle): the
                // input stays open, and an empty value says so instead of pointing at
                // whatever filter happens to carry that variable on this workplace.
                p->Value.clear();
                RefreshToolTip(*f);
            }
        }
    }
    LayOutPlacedGraph(made, saved, x, y);
}

void clsWorkplace::LayOutPlacedGraph(const std::vector<clsFilter*>& made,
                                     const std::vector<std::optional<std::pair<int, int>>>& saved,
                                     int x, int y) {
    if (made.empty()) {
        return;
    }
    // The layout it was saved with, its first filter (the graph's root) at the drop point.
    const bool all = std::all_of(saved.begin(), saved.end(), [](const auto& p) { return p; });
    if (all) {
        const int dx = x - saved.front()->first;
        const int dy = y - saved.front()->second;
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i]->Move(saved[i]->first + dx, saved[i]->second + dy);
        }
        return;
    }
    // A file without positions: its tree laid out above the root, and what no link reaches
    // in a row to the root's right.
    OrganizeChilds(*made.front());
    int right = x;
    for (std::size_t i = 1; i < made.size(); ++i) {
        if (made[i]->Left() == x && made[i]->Top() == y) {
            right += 80;
            made[i]->Move(right, y);
        }
    }
}

} // namespace tov
