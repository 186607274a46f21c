/*
 * Holds one placed node's properties, parameters and connectors, and turns them into the node's
 * script line. The constructor copies the index, position and marked state from the icon; Move and
 * SetMarked then change the filter first and pass the change on to the icon. CollectParams fills
 * the keyed parameters and an ordered list in step, counting clip parameters, and CodeLine reads
 * that list. For the output node, CodeLine instead asks the workplace which filter feeds its
 * single input.
 */
#include "graph/clsFilter.h"

#include "base/Errors.h"
#include "graph/IFilterIcon.h"
#include "graph/clsWorkplace.h"

namespace tov {

clsFilter::clsFilter(clsWorkplace& workplace, IFilterIcon& control)
    : workplace_(&workplace), control_(&control), index_(control.Index()), left_(control.Left()),
      top_(control.Top()), marked_(control.IsMarked()) {}

void clsFilter::AddChildConnector(std::unique_ptr<clsConnector> connector) {
    // The pointer is taken before the move; the connector is then reachable both by its type and,
    // in the order of adding, through InputList.
    clsConnector* raw = connector.get();
    std::string key = connector->ConnectType();
    childConnectors_.Add(key, std::move(connector));
    inputs_.push_back(raw);
}

int clsFilter::ChildCount() const {
    if (IsOutput()) {
        return 1;
    }
    return clipCount_;
}

std::string clsFilter::CodeLine() const {
    if (IsOutput()) {
        // Only asked while the input is connected; an open input has no line to give.
        clsFilter* feed = inputs_.empty() ? nullptr : workplace_->GetTargetFilter(*inputs_[0]);
        // The result is the feeding filter's variable, such as "v3", or empty when nothing is
        // connected.
        return feed != nullptr ? feed->Variable : std::string();
    }
    std::string text;
    text.reserve(64);
    text += Variable;
    text += " = ";
    text += ObjectName;
    text += "(";
    // Each parameter adds a space, its value (quoted for the string type) and a comma: Blur with
    // 1.5 as variable v2 gives "v2 = Blur( 1.5," at this point.
    for (const clsParameter* p : paramList_) {
        // ParamStr, written in place: this runs for every filter of every script.
        if (p->Value.empty()) {
            // The first empty value ends the walk, and the message replaces the whole line.
            return "Missing " + p->ParamName + " in Function: " + ObjectName;
        }
        text += ' ';
        if (p->ParamType == "string") {
            text += '"';
            text += p->Value;
            text += '"';
        } else {
            text += p->Value;
        }
        text += ',';
    }
    // Drops the trailing comma and trims outer spaces, so "v2 = Blur( 1.5," ends as "v2 = Blur(
    // 1.5)"; with no parameters there is no comma and the line is "v2 = Blur()".
    while (!text.empty() && text.back() == ',') {
        text.pop_back();
        std::size_t first = text.find_first_not_of(' ');
        std::size_t last = text.find_last_not_of(' ');
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    return text + ")";
}

void clsFilter::CollectParams(const std::vector<pugi::xml_node>& elements) {
    for (pugi::xml_node element : elements) {
        if (element.type() != pugi::node_element) {
            continue;
        }
        auto parameter = std::make_unique<clsParameter>();
        for (pugi::xml_attribute a : element.attributes()) {
            try {
                parameter->SetProperty(a.name(), a.value());
            } catch (const FormatError& e) {
                throw FormatError(ObjectName + ": parameter '" + parameter->ParamName +
                                  "', attribute '" + a.name() + "': " + e.what());
            }
        }
        // A repeated name throws before the parameter is counted or stored.
        if (params_.Exists(parameter->ParamName)) {
            throw FormatError(ObjectName + ": the parameter '" + parameter->ParamName +
                              "' is listed twice");
        }
        std::string key = parameter->ParamName;
        clipCount_ += parameter->ParamType == "clip" ? 1 : 0;
        paramList_.push_back(parameter.get());
        params_.Add(key, std::move(parameter));
    }
}

void clsFilter::Move(int x, int y) {
    left_ = x;
    top_ = y;
    control_->Move(x, y);
}

void clsFilter::SetMarked(bool marked) {
    marked_ = marked;
    control_->SetMarked(marked);
}

bool clsFilter::SetProperty(std::string_view attribute, const std::string& text) {
    std::string name = FoldKey(attribute);
    if (name == "objectname") {
        ObjectName = text;
    } else if (name == "objecttype") {
        ObjectType = text;
    } else if (name == "category") {
        Category = text;
    } else if (name == "plugin") {
        Plugin = text;
    } else if (name == "plugindescription") {
        PluginDescription = text;
    } else if (name == "functype") {
        FuncType = text;
    } else if (name == "description") {
        Description = text;
    } else if (name == "variable") {
        Variable = text;
    } else if (name == "picture") {
        picture_ = text;
    } else if (name == "colorspaces") {
        Colorspaces = text;
    } else if (name == "helpfile") {
        HelpFile = text;
    } else if (name == "inputformats") {
        InputFormats = text;
    } else {
        return false;
    }
    return true;
}

} // namespace tov
