#pragma once
// Where a class without a window of its own shows a message box: the program shows a real
// one, tests record what would have been shown.
#include <string>

namespace tov {

class INoticeSink {
public:
    virtual ~INoticeSink() = default;
    virtual void Information(const std::string& text, const std::string& title) = 0;
    virtual void Warning(const std::string& text, const std::string& title) = 0;
};

} // namespace tov
