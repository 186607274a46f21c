/*
 * Wraps every event delivery in a try block. An exception that escapes a handler becomes "Not
 * done: " plus its text, which goes to the reporter when one is set and to the standard error
 * otherwise, and the event counts as not handled.
 */
#include "ui/GuardedApplication.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace tov {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void GuardedApplication::SetReporter(std::function<void(const std::string&)> reporter) {
    reporter_ = std::move(reporter);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("an unknown failure");
    }
    return false;
}

void GuardedApplication::Report(const std::string& text) noexcept {
    const std::string message = "Not done: " + text;
    // Report is noexcept, so an exception thrown by the reporter itself must be swallowed here.
    try {
        if (reporter_) {
            reporter_(message);
            return;
        }
    } catch (...) {
        // The reporter itself failed: the standard error still takes the message.
    }
    std::fprintf(stderr, "tovalis: %s\n", message.c_str());
}

} // namespace tov
