#pragma once
// The program's QApplication. Qt cannot carry an exception through its own code, so one that
// leaves an event handler would end the program. The window handlers catch what they expect
// and show it in the information panel; this is the last guard behind them: whatever still
// escapes is reported, the event counts as not handled, and the program keeps running.
#include <QApplication>

#include <functional>
#include <string>

namespace tov {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    // Where an escaped exception's message goes (the information panel once it exists);
    // without one it is written to the standard error.
    void SetReporter(std::function<void(const std::string&)> reporter);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void Report(const std::string& text) noexcept;

    std::function<void(const std::string&)> reporter_;
};

} // namespace tov
