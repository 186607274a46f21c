#pragma once
// A fault of the program itself, told apart from the errors of bad input (base/Errors.h).
#include <exception>
#include <stdexcept>
#include <string>

namespace tov {

// A fault of the program itself, not of its input: an exception other than the program's own
// errors and refused memory (a std::logic_error or std::out_of_range from a bug) that reached
// the edge of the engine. Deliberately no Error, so that no handler of bad input takes it for
// one; its text says "internal error: " before the reason.
class InternalError : public std::logic_error {
public:
    explicit InternalError(const std::string& reason)
        : std::logic_error(std::string(kPrefix) + reason) {}
    const char* Reason() const noexcept { return what() + sizeof kPrefix - 1; }

private:
    static constexpr char kPrefix[] = "internal error: ";
};

// How a fault of the program is told where it is caught: an InternalError as it says, any
// other exception as one.
inline std::string InternalErrorText(const std::exception& e) {
    return dynamic_cast<const InternalError*>(&e) != nullptr ? e.what()
                                                             : InternalError(e.what()).what();
}

} // namespace tov
