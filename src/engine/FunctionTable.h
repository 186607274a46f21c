#pragma once
// The functions the built-in engine serves: each with its parameters in AviSynth's
// positional order (names and types as in the workbench's definitions file) and the code
// that makes its clip. Calls are checked against the parameters before that code runs, so a
// wrong argument is refused with its position and name.
#include "engine/EngineValue.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tov::engine {

struct EngineContext;
class ScriptEvaluator;

enum class ParamType { Clip, Int, Float, Bool, String, Color };

struct ParamSpec {
    std::string Name;
    ParamType Type = ParamType::Int;
    bool Optional = false;
};

const char* ParamTypeName(ParamType type);

class Arguments;

// What a function's code may use besides its arguments.
struct CallSite {
    EngineContext& Context;
    ScriptEvaluator& Evaluator;
    std::string ScriptFolder; // relative file names are taken from here
};

using FunctionCode = std::function<EngineValue(const Arguments&, CallSite&)>;

struct FunctionSpec {
    std::string Name;
    std::vector<ParamSpec> Params;
    FunctionCode Code;
};

// The values bound to one call, one per parameter (Void where an optional one was left out).
class Arguments {
public:
    Arguments(const FunctionSpec& sig, std::vector<EngineValue> values)
        : sig_(sig), values_(std::move(values)) {}

    const std::string& Function() const { return sig_.Name; }
    bool Defined(std::size_t i) const {
        return i < values_.size() && values_[i].type != EngineValue::Type::Void;
    }
    ClipPtr Clip(std::size_t i) const;
    int Int(std::size_t i, int fallback) const;
    double Float(std::size_t i, double fallback) const;
    bool Bool(std::size_t i, bool fallback) const;
    std::string String(std::size_t i, const std::string& fallback) const;

    // "Crop: argument 4 (width) <rule>"
    [[noreturn]] void Fail(std::size_t i, const std::string& rule) const;
    // "Crop: <text>"
    [[noreturn]] void Fail(const std::string& text) const;

private:
    const FunctionSpec& sig_;
    std::vector<EngineValue> values_;
};

class FunctionTable {
public:
    // signature: "clip clip, int target_width, float b?" ('?' marks an optional parameter).
    // A name added again gets another signature, tried after the earlier ones.
    void Add(const std::string& name, const std::string& signature, FunctionCode code);
    // Case-insensitive, like AviSynth; null when unknown. The first signature added, the one
    // the workbench's definitions describe.
    const FunctionSpec* Find(const std::string& name) const;
    // The signature of the function that AviSynth would call with these values: the first
    // whose types all fit exactly, else the first that fits with whole numbers taken as
    // numbers; the first signature when none fits, so that Bind names what is wrong.
    const FunctionSpec& Choose(const FunctionSpec& first,
                               const std::vector<EngineValue>& values) const;
    std::vector<const FunctionSpec*> All() const;

    // Checks the values against the parameters and binds them; throws Error naming the
    // function, the argument's position and name, and the rule.
    Arguments Bind(const FunctionSpec& sig, std::vector<EngineValue> values) const;

    // Every function the engine serves.
    static const FunctionTable& Builtin();

private:
    // Keyed by the lower-case name; every signature of the name in the order added.
    std::map<std::string, std::vector<FunctionSpec>> functions_;
};

// "clip clip, int target_width" -> "(clip clip, int target_width)" for messages.
std::string SignatureText(const FunctionSpec& sig);

} // namespace tov::engine
