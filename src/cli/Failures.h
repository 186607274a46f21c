#pragma once
// How tovalis-cli ends on what a command throws. The program's own errors, a lack of memory
// and what the system refuses (a file that cannot be read) are the input's or the machine's:
// status 2. A std::logic_error (the engine's InternalError among them) is a fault of the
// program: it says "internal error: <reason>" and ends with a status of its own, so that it is
// never taken for bad input.
#include "base/Errors.h"
#include "base/InternalError.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace tov::cli {

// EX_SOFTWARE of sysexits.h: an internal software error.
inline constexpr int kInternalErrorStatus = 70;

// text: "internal error: <reason>".
inline int InternalFailure(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "tovalis-cli: %s\n", text.c_str());
    return kInternalErrorStatus;
}

// Runs the command (a callable giving the exit status) and ends what it throws as one line on
// standard error and the status.
template <typename Command> int Guarded(Command command) {
    std::string text;
    try {
        return command();
    } catch (const std::bad_alloc&) {
        text = "out of memory";
    } catch (const std::logic_error& e) {
        return InternalFailure(InternalErrorText(e));
    } catch (const std::exception& e) {
        text = e.what();
    }
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "tovalis-cli: %s\n", text.c_str());
    return 2;
}

} // namespace tov::cli
