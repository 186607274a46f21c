#pragma once
// Splits a script into tokens: names, numbers, strings, operators and line ends. Comments
// (#, /* */, nested [* *]) are dropped, and a backslash at the end of a line or at the start
// of the next one joins the two lines, as in AviSynth. Text after __END__ is not read.
#include "script/ScriptSyntax.h"

#include <string>
#include <string_view>
#include <vector>

namespace tov::script {

struct Token {
    enum class Kind { Name, Int, Float, String, Operator, LineEnd, End };
    Kind kind = Kind::End;
    Position pos;
    std::string text; // name, string contents, operator or number as written
    int integer = 0;
    double number = 0.0;
};

// Throws ScriptError (line and column) for text that is no token.
std::vector<Token> Tokenize(std::string_view text);

} // namespace tov::script
