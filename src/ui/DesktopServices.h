#pragma once
// The desktop's "Open" action and its text editor, for the workplace.
#include "app/system/ITextEditor.h"
#include "graph/IWorkplaceServices.h"

#include <string>

namespace tov {

class DesktopFileOpener : public IFileOpener {
public:
    void OpenFile(const std::string& path) override;
};

// The editor command is the setting "Editor" (program and its arguments, the file appended as
// one more argument, no shell); without it the desktop opens the file as plain text.
class DesktopTextEditor : public ITextEditor {
public:
    explicit DesktopTextEditor(std::string command = {}) : command_(std::move(command)) {}
    std::string OpenText(const std::string& path) override;

private:
    std::string command_;
};

} // namespace tov
