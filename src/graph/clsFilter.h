#pragma once
// One node of the graph: a function call placed on the workplace as an icon.
#include "base/KeyedCollection.h"
#include "graph/clsConnector.h"
#include "graph/clsParameter.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tov {

class IFilterIcon;
class clsWorkplace;

class clsFilter {
public:
    clsFilter(clsWorkplace& workplace, IFilterIcon& control);

    IFilterIcon& Control() const { return *control_; }
    // The icon's index, which never changes; kept here so that walks need not visit the icon.
    int Index() const { return index_; }
    bool IsOutput() const { return index_ == 0; }

    KeyedCollection<std::unique_ptr<clsParameter>>& Params() { return params_; }
    const KeyedCollection<std::unique_ptr<clsParameter>>& Params() const { return params_; }
    KeyedCollection<std::unique_ptr<clsConnector>>& ChildConnectors() { return childConnectors_; }
    const KeyedCollection<std::unique_ptr<clsConnector>>& ChildConnectors() const {
        return childConnectors_;
    }
    // The inputs and the parameters in order, for walks that must not pay for the
    // collections' lookups.
    const std::vector<clsConnector*>& InputList() const { return inputs_; }
    const std::vector<clsParameter*>& ParamList() const { return paramList_; }
    clsConnector* ParentConnector() const { return parentConnector_.get(); }
    void SetParentConnector(std::unique_ptr<clsConnector> connector) {
        parentConnector_ = std::move(connector);
    }
    void AddChildConnector(std::unique_ptr<clsConnector> connector);

    std::string ObjectName;
    std::string ObjectType;
    std::string Variable;
    std::string FunctionText;
    std::string Plugin;
    std::string Description;
    std::string Category;
    std::string PluginDescription;
    std::string FuncType;
    std::string Colorspaces;
    std::string HelpFile;
    std::string InputFormats;
    int OldX = 0;
    int OldY = 0;

    // Picture key ("Picture" let/get); SetPicture also puts it on the icon.
    const std::string& Picture() const { return picture_; }
    void SetPictureKey(const std::string& key) { picture_ = key; }

    // 1 for the output filter; otherwise the number of "clip" parameters.
    int ChildCount() const;
    // The filter's script line, or the "Missing" message of its first empty parameter.
    std::string CodeLine() const;
    // Appends one parameter per "parameter" element (other nodes are passed over).
    void CollectParams(const std::vector<pugi::xml_node>& elements);
    // Position and marked state belong to the filter; the icon shows them.
    int Left() const { return left_; }
    int Top() const { return top_; }
    void Move(int x, int y);
    bool IsMarked() const { return marked_; }
    void SetMarked(bool marked);

    // Sets the property named like the attribute (letter case ignored); false when none is.
    bool SetProperty(std::string_view attribute, const std::string& text);

private:
    clsWorkplace* workplace_;
    IFilterIcon* control_;
    KeyedCollection<std::unique_ptr<clsParameter>> params_;
    KeyedCollection<std::unique_ptr<clsConnector>> childConnectors_;
    std::vector<clsConnector*> inputs_;
    std::vector<clsParameter*> paramList_;
    int index_;
    std::unique_ptr<clsConnector> parentConnector_;
    std::string picture_;
    int left_ = 0;
    int top_ = 0;
    bool marked_ = false;
    int clipCount_ = 0; // "clip" parameters, counted as they are collected
};

} // namespace tov
