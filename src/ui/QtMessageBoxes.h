#pragma once
// The platform's message boxes for the classes without windows: the settings file's
// notices and the start-up's error box.
#include "app/INoticeSink.h"
#include "app/startup/IErrorPrompt.h"

class QWidget;

namespace tov {

class QtMessageBoxes : public INoticeSink, public IErrorPrompt {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}

    void Information(const std::string& text, const std::string& title) override;
    void Warning(const std::string& text, const std::string& title) override;
    // Esc and closing the box mean Ignore, and Ignore is the default button: only a
    // deliberate press of Abort ends the program.
    ErrorChoice AbortRetryIgnore(const std::string& text, const std::string& title) override;

private:
    QWidget* parent_;
};

} // namespace tov
