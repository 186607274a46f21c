#pragma once
// The start-up's error box: Abort, Retry or Ignore. The program shows a real message box;
// tests answer from a script.
#include <string>

namespace tov {

enum class ErrorChoice { Abort, Retry, Ignore };

class IErrorPrompt {
public:
    virtual ~IErrorPrompt() = default;
    // A warning box with the three buttons; returns the one the user pressed.
    virtual ErrorChoice AbortRetryIgnore(const std::string& text, const std::string& title) = 0;
};

} // namespace tov
