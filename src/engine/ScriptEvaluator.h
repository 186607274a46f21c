#pragma once
// Runs a script of the generated form in the built-in engine: each assignment calls one
// function of the engine's table with its positional arguments; the result is the value of
// the variable on the last line. Every failure is an Error that names the function, the
// reason, and the script and line, as "(script.avs, line 9)".
#include "engine/ClipInfo.h"
#include "engine/EngineScript.h"
#include "engine/EngineValue.h"
#include "engine/FunctionTable.h"

#include <cstdint>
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
    // Bytes of one frame of every node that makes pictures, for the ceiling below.
    std::uint64_t frameBytes_ = 0;
};

// Memory ceilings: one frame of any node, and one frame of every picture-making node of a
// script together (what serving a frame holds at once). A script past them is refused with
// the size in the message instead of being attempted.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxScriptFrameBytes = std::uint64_t{4} << 30;

// Bytes of one frame of the clip (0 for a clip without video).
std::uint64_t FrameBytes(const ClipInfo& info);

// The longest chain of calls the engine builds; frames are pulled through it by recursion.
inline constexpr int kMaxChainDepth = 50000;

// Largest script the engine reads; generated scripts are a few kilobytes.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

} // namespace tov::engine
