#pragma once
// The program's exception types. Expected outcomes are return values; what the caller must
// hear about is one of these, caught once at the edge (start-up handler, window action,
// command-line main) and turned into a message there.
#include <stdexcept>
#include <string>

namespace tov {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key that is missing from a keyed collection, or added twice.
class KeyError : public Error {
public:
    using Error::Error;
};

// A file that cannot be read, written or parsed; the message names the file.
class FileError : public Error {
public:
    using Error::Error;
};

// Outside input (definitions, graph files, user functions) that breaks the format's rules.
class FormatError : public Error {
public:
    using Error::Error;
};

// A graph operation that would break the graph's rules (a cycle, too many inputs).
class GraphError : public Error {
public:
    using Error::Error;
};

} // namespace tov
