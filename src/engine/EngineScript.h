#pragma once
// The engine's reader of scripts in the form the workbench generates: comment lines,
// loadPlugin lines, function definitions, assignments of one call with positional arguments
// ("v2 = Blur( v1, 1.0)") and the result variable. The two error texts the generator writes
// into a script ("Graph not complete," and "Missing ... in Function: ...") are the script's
// own errors. Anything else is refused with the line it stands on.
#include "base/Errors.h"
#include "script/ScriptError.h"

#include <string>
#include <string_view>
#include <vector>

namespace tov::engine {

struct ScriptArgument {
    enum class Kind { Int, Float, Bool, String, Variable };
    Kind kind = Kind::Int;
    int integer = 0;
    double number = 0.0;
    bool boolean = false;
    std::string text;   // string contents or variable name
    std::string source; // as written, for messages
};

struct ScriptStatement {
    int line = 0;
    std::string variable; // empty for the result line
    std::string function; // empty for the result line
    std::vector<ScriptArgument> arguments;
};

struct ScriptFunctionDefinition {
    int line = 0;
    std::string name;
};

struct ScriptPluginLine {
    int line = 0;
    std::string path;
};

struct EngineScript {
    std::vector<ScriptPluginLine> plugins;
    std::vector<ScriptFunctionDefinition> functions;
    std::vector<ScriptStatement> statements;
    // The last statement when it is a bare variable; empty otherwise.
    std::string result;
    int resultLine = 0;
};

// The reader of the language throws it too.
using ScriptError = ::tov::script::ScriptError;

// Throws ScriptError for the first thing it cannot read.
EngineScript ReadEngineScript(std::string_view text);

} // namespace tov::engine
