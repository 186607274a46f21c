#pragma once
// What the tool windows ask of the workplace window besides the graph: the " | Organize | "
// button that the information panel shows while a workplace filter or the script is on
// view, and the message line that debug mode shows.
#include <string>

namespace tov {

class IWorkplaceWindow {
public:
    virtual ~IWorkplaceWindow() = default;
    // The workplace's lblOrganize.
    virtual void SetOrganizeVisible(bool visible) = 0;
    // The workplace's txtMsg; seen only in debug mode.
    virtual void ShowMessage(const std::string& text) = 0;
};

} // namespace tov
