#pragma once
// The start-up's one error handler: every failure during the sequence is counted and shown
// in a box that names the running step, and the user aborts the program, retries the
// operation or ignores the failure and goes on with the next operation.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace tov {

class IErrorPrompt;
struct StartupCounts;

// The title of the program's own message boxes.
inline constexpr std::string_view kProgramTitle = "Tovalis Workbench";

// Leaves the sequence after Abort when the abort action returned (only a test's does; the
// program's ends the process on the spot).
class StartupAborted : public std::exception {
public:
    const char* what() const noexcept override { return "start-up aborted by the user"; }
};

class StartupErrorHandler {
public:
    // Our failures carry no numbers of their own; the box shows one per kind.
    enum FailureNumber : int {
        OtherFailure = 0, // anything that is not one of ours
        GeneralError = 1, // tov::Error
        KeyFailure = 2,   // tov::KeyError
        FileFailure = 3,  // tov::FileError
        FormatFailure = 4,
        GraphFailure = 5,
        OutOfMemory = 7,
    };

    // abort: what Abort does; it should not return.
    StartupErrorHandler(IErrorPrompt& prompt, StartupCounts& counts, std::function<void()> abort);

    // The label of the running step, empty until the first is set.
    const std::string& Label() const { return label_; }
    void SetLabel(std::string label) { label_ = std::move(label); }

    // Runs the operation. When it throws, one error is counted and the box asks: Retry runs
    // the operation again (a new failure counts and asks again), Ignore returns, Abort runs
    // the abort action and throws StartupAborted should that return.
    void Run(const std::function<void()>& operation);

    // "Error: <number> - <description>", CR LF, "Occurred on <label>:".
    static std::string ErrorText(int number, std::string_view description, std::string_view label);

    // The number and description of a failure.
    static std::pair<int, std::string> Describe(const std::exception_ptr& failure);

private:
    IErrorPrompt& prompt_;
    StartupCounts& counts_;
    std::function<void()> abort_;
    std::string label_;
};

} // namespace tov
