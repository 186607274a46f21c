#pragma once
// Reads a script in AviSynth's language into its syntax tree.
#include "script/ScriptError.h"
#include "script/ScriptSyntax.h"

#include <memory>
#include <string>
#include <string_view>

namespace tov::script {

// How deep parentheses, operators and blocks may nest: deeper is no script a person writes,
// and it keeps reading and evaluating off the end of the stack.
inline constexpr int kMaxNesting = 200;
// How deep an expression's tree may go, chains of operators included ("a + b + c ...").
inline constexpr int kMaxExpressionDepth = 10000;

// Throws ScriptError with the line and column of what cannot be read.
std::unique_ptr<Program> ParseScript(std::string_view text, const std::string& file);

} // namespace tov::script
