/*
 * Turns any exception from a start-up operation into a counted error and an Abort, Retry or Ignore
 * box. Run catches the failure, Describe maps its type to a fixed number and text, and ErrorText
 * adds the current label. The user's answer then decides whether Run loops, returns or leaves by
 * StartupAborted.
 */
#include "app/startup/StartupErrorHandler.h"

#include "app/startup/IErrorPrompt.h"
#include "app/startup/StartupCounts.h"
#include "base/Errors.h"

#include <new>

namespace tov {

StartupErrorHandler::StartupErrorHandler(IErrorPrompt& prompt, StartupCounts& counts,
                                         std::function<void()> abort)
    : prompt_(prompt), counts_(counts), abort_(std::move(abort)) {}

std::string StartupErrorHandler::ErrorText(int number, std::string_view description,
                                           std::string_view label) {
    // With number 3, description "x" and label "Loading...", the text reads "Error: 3 - x", CR LF,
    // then "Occurred on Loading...:".
    std::string text = "Error: " + std::to_string(number) + " - ";
    text += description;
    text += "\r\nOccurred on ";
    text += label;
    text += ":";
    return text;
}

std::pair<int, std::string> StartupErrorHandler::Describe(const std::exception_ptr& failure) {
    // The first matching clause wins, so each specific kind must stay ahead of any base class it
    // derives from, and std::exception and the catch-all must stay last.
    try {
        std::rethrow_exception(failure);
    } catch (const KeyError& e) {
        return {KeyFailure, e.what()};
    } catch (const FileError& e) {
        return {FileFailure, e.what()};
    } catch (const FormatError& e) {
        return {FormatFailure, e.what()};
    } catch (const GraphError& e) {
        return {GraphFailure, e.what()};
    } catch (const Error& e) {
        return {GeneralError, e.what()};
    } catch (const std::bad_alloc&) {
        return {OutOfMemory, "out of memory"};
    } catch (const std::exception& e) {
        return {OtherFailure, e.what()};
    } catch (...) {
        return {OtherFailure, "unknown failure"};
    }
}

void StartupErrorHandler::Run(const std::function<void()>& operation) {
    for (;;) {
        std::exception_ptr failure;
        try {
            operation();
            return;
        } catch (const StartupAborted&) {
            // This is caught ahead of the catch-all so that an Abort inside a nested Run passes
            // through the outer Runs instead of being counted and asked about again.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // The error is counted before the box is shown, so each failed Retry adds one; two
        // failures followed by Ignore leave Errors raised by 2.
        ++counts_.Errors;
        auto [number, description] = Describe(failure);
        ErrorChoice choice = prompt_.AbortRetryIgnore(ErrorText(number, description, label_),
                                                      std::string(kProgramTitle));
        if (choice == ErrorChoice::Ignore) {
            return;
        }
        if (choice == ErrorChoice::Abort) {
            if (abort_) {
                abort_();
            }
            // This is reached only when there is no abort action or it returned.
            throw StartupAborted();
        }
    }
}

} // namespace tov
