#pragma once
// Runs a script in the built-in engine: AviSynth's language over the engine's function table,
// with user functions, Import and Eval. The form of script the workbench generates is read by
// its own, faster reader. The result must be a clip. Every failure is an Error that names the
// function, the reason, and the script and line, as "(script.avs, line 9)"; a script that
// cannot be read is a ScriptError that also gives the column.
#include "engine/ClipInfo.h"
#include "engine/EngineScript.h"
#include "engine/EngineValue.h"
#include "engine/FunctionTable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tov::engine {

struct EngineContext;
namespace script {
class Interpreter;
}

class ScriptEvaluator {
public:
    ScriptEvaluator(EngineContext& context, const FunctionTable& table);
    ~ScriptEvaluator();

    // Reads the file and evaluates it, on the engine's thread. Throws Error (ScriptError for
    // a script that cannot be read).
    EngineValue EvaluateFile(const std::string& path);
    EngineValue EvaluateText(const std::string& text, const std::string& path);
    // The script's value whatever its type (a number, a string ...), for tests and tools.
    EngineValue EvaluateValue(const std::string& text, const std::string& path);

    // Stops a script that runs more than this many statements and calls (0, the default: no
    // limit; a script that loops forever is ended by the process that serves it).
    void SetStepLimit(std::uint64_t steps);
    // Off: the generated form is read like any other script (for comparing the two readers).
    void SetFastPath(bool on);
    // For functions that read the caller's variables (Format's named sections): the variable
    // of that name where the script now runs, or null.
    const EngineValue* Variable(const std::string& name) const;

private:
    EngineContext& context_;
    std::unique_ptr<script::Interpreter> interpreter_;
};

// Bytes of one frame of the clip (0 for a clip without video).
std::uint64_t FrameBytes(const ClipInfo& info);
// A size in bytes for messages, in whole megabytes rounded up ("1024 MB").
std::string Megabytes(std::uint64_t bytes);
// "a 640x480 RGB32 frame needs 2 MB, more than the engine's limit of 1 MB a frame".
std::string FrameOverCeiling(const ClipInfo& info, std::uint64_t limit);

// The longest chain of calls the engine builds; frames are pulled through it by recursion.
inline constexpr int kMaxChainDepth = 50000;

// Largest script the engine reads; generated scripts are a few kilobytes.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

} // namespace tov::engine
