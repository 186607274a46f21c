#pragma once
// The services the graph manager asks of the windows when it runs a graph.
#include <string>

namespace tov {

// The desktop's "Open" action on a file.
class IFileOpener {
public:
    virtual ~IFileOpener() = default;
    virtual void OpenFile(const std::string& path) = 0;
};

// The information panel's error mode: shows the language text under the key.
class IErrorReporter {
public:
    virtual ~IErrorReporter() = default;
    virtual void ReportError(const std::string& key) = 0;
};

} // namespace tov
