#pragma once
// Runs a script of the generated form in the built-in engine: each assignment calls one
// function of the engine's table with its positional arguments; the result is the value of
// the variable on the last line. Every failure is an Error that names the function, the
// reason, and the script and line, as "(script.avs, line 9)".
#include "engine/EngineScript.h"
#include "engine/EngineValue.h"
#include "engine/FunctionTable.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tov::engine {

struct EngineContext;

class ScriptEvaluator {
public:
    ScriptEvaluator(EngineContext& context, const FunctionTable& table);

    // Reads the file and evaluates it. Throws Error (ScriptError for a script that cannot
    // be read).
    EngineValue EvaluateFile(const std::string& path);
    EngineValue EvaluateText(const std::string& text, const std::string& path);

private:
    EngineContext& context_;
    const FunctionTable& table_;
    std::vector<std::string> importing_; // scripts being evaluated, outermost first
    // How many calls deep each clip made so far is, for the limit below.
    std::unordered_map<const EngineClip*, int> depth_;
};

// The longest chain of calls the engine builds; frames are pulled through it by recursion.
inline constexpr int kMaxChainDepth = 50000;

// Largest script the engine reads; generated scripts are a few kilobytes.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

} // namespace tov::engine
