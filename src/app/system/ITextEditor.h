#pragma once
// The desktop's text editor, for the user to read or change a generated script.
#include <string>

namespace tov {

class ITextEditor {
public:
    virtual ~ITextEditor() = default;
    // Opens the file in the editor; returns an error text, empty when the editor started.
    virtual std::string OpenText(const std::string& path) = 0;
};

} // namespace tov
