#pragma once
// Takes apart the text of one script function: a comment block, then
// function Name(type param, ...) { body lines }. The parse is a fixed run of first-occurrence
// text searches, not a grammar, except that the body runs to the brace that matches its
// opening one; user-function files and graph files are written from exactly what it yields,
// so its results must not drift.
#include "base/KeyedCollection.h"

#include <string>
#include <string_view>
#include <utility>

namespace tov {

// Older user-function and graph files store a function's lines with every double quote
// turned into a single one, and the reader turns every single quote back. Files written now
// keep the quotes as written and say so with this attribute of their "codelines" element.
inline constexpr const char* CodelinesQuotesAttribute = "quotes";
inline constexpr const char* CodelinesQuotesExact = "exact";

class clsFunction {
public:
    // Reads the file whole (UTF-8, a leading byte-order mark dropped) and parses it.
    // Throws FileError naming the file when it cannot be read.
    void LoadFile(const std::string& path);

    // Parses the text and replaces every result; never fails. What the text does not hold
    // stays empty.
    void SetFuncText(std::string_view text);

    const std::string& FuncName() const { return funcName_; }
    void SetFuncName(std::string name) { funcName_ = std::move(name); }

    // From the word function to the first ")" after it, quote marks removed.
    const std::string& FuncHeader() const { return funcHeader_; }
    void SetFuncHeader(std::string header) { funcHeader_ = std::move(header); }

    // The text in front of the definition, made into one line.
    const std::string& Description() const { return description_; }
    void SetDescription(std::string description) { description_ = std::move(description); }

    // "P0", "P1", ...: the pieces of the parameter list, untrimmed ("int n" after a comma
    // keeps its leading space); each is read as a word list, type then name.
    const KeyedCollection<std::string>& Parameters() const { return parameters_; }

    // "L0", "L1", ...: the lines between the braces as written, empty ones included, with
    // every double quote turned into a single one (the form older files store).
    const KeyedCollection<std::string>& BodyLines() const { return bodyLines_; }
    // The same lines with their quotes exactly as written.
    const KeyedCollection<std::string>& ExactBodyLines() const { return exactBodyLines_; }

    // True when the text opens a body whose "{" no "}" closes: its body is not taken.
    bool Unbalanced() const { return unbalanced_; }

private:
    std::string funcName_;
    std::string funcHeader_;
    std::string description_;
    KeyedCollection<std::string> parameters_;
    KeyedCollection<std::string> bodyLines_;
    KeyedCollection<std::string> exactBodyLines_;
    bool unbalanced_ = false;
};

} // namespace tov
