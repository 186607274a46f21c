#pragma once
// Evaluates syntax trees of AviSynth's language over the engine's function table: variables
// of the script and of each user-function call, globals, the implicit last, user functions,
// Import, Eval, and the engine's ceilings on memory and on the depth of filter chains.
#include "engine/EngineScript.h"
#include "engine/EngineValue.h"
#include "engine/FunctionTable.h"
#include "script/ScriptSyntax.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tov::engine {
struct EngineContext;
class ScriptEvaluator;
class EngineClip;
} // namespace tov::engine

namespace tov::engine::script {

// The language's syntax tree, read below the engine; evaluating it is the engine's.
using ::tov::script::Block;
using ::tov::script::Expr;
using ::tov::script::ExprPtr;
using ::tov::script::FunctionDef;
using ::tov::script::Literal;
using ::tov::script::NamedArg;
using ::tov::script::Param;
using ::tov::script::Position;
using ::tov::script::Program;
using ::tov::script::Stmt;
using ::tov::script::StmtPtr;

// User-function calls nested deeper than this are refused (recursion without an end).
inline constexpr int kMaxCallDepth = 10000;
// Longest string a script may build.
inline constexpr std::size_t kMaxStringBytes = std::size_t{16} << 20;

class Interpreter {
public:
    Interpreter(EngineContext& context, const FunctionTable& table, ScriptEvaluator& evaluator);
    ~Interpreter();

    // Reads and runs a script file in a scope of its own (the outermost script). Throws
    // ScriptError when it cannot be read, Error for what fails while it runs.
    EngineValue RunFile(const std::string& path);
    // clipOnly: a result that is no clip is an error, as for a script that is opened.
    EngineValue RunText(const std::string& text, const std::string& path, bool clipOnly = true);

    // Stops a script that runs more than this many statements and calls (0: no limit).
    void SetStepLimit(std::uint64_t steps) { stepLimit_ = steps; }
    // Whether scripts of the generated form are read by the generated form's own reader.
    void SetFastPath(bool on) { fastPath_ = on; }
    // The variable of that name (any case) where the script now runs, or null.
    const EngineValue* Variable(const std::string& name) const;

private:
    using Variables = std::unordered_map<std::string, EngineValue>;
    enum class Flow { Normal, Return, Break, Continue };
    struct Named {
        std::string key;
        std::string name;
        EngineValue value;
    };

    // The last statement of a script, for the message about a result that is no clip.
    struct Ending {
        std::string name; // the variable, when the statement is one
        int line = 0;
    };

    // Reads, registers and runs a script in the given scope.
    EngineValue RunScript(const std::string& text, const std::string& path, Variables& scope,
                          Ending* ending);
    // Makes the program and its variables current for its own lifetime.
    struct Entered;
    EngineValue RunGenerated(const EngineScript& script, const Program& program, Variables& scope);
    const Program& Register(std::unique_ptr<Program> program);
    EngineValue RunIn(const Program& program, Variables& scope);

    struct LoopValue;
    Flow Exec(const Block& block, EngineValue& value, bool wantValue);
    Flow ExecStatement(const Stmt& s, EngineValue& value, bool wantValue);
    EngineValue Eval(const Expr& e);
    EngineValue EvalCall(const Expr& e);
    EngineValue EvalUnary(const Expr& e);
    EngineValue EvalBinary(const Expr& e);
    bool Condition(const Expr& e, const char* what);

    // byVariable: a variable holding a function may answer to the name (not for the name a
    // func() value holds: that is looked up among functions only, as AviSynth+ does).
    EngineValue Call(const Expr& site, std::vector<EngineValue> args, std::vector<Named> named,
                     bool byVariable = true);
    EngineValue CallUser(const FunctionDef& f, std::vector<EngineValue> values, const Expr& site,
                         const FunctionValue* made = nullptr);
    // A call of a function value; Void in tried when its arguments do not fit (and the value
    // names no function).
    EngineValue CallValue(const Expr& site, const FunctionValue& f, std::vector<EngineValue> args,
                          std::vector<Named> named, bool* tried = nullptr);
    EngineValue MakeFunction(const Expr& e);
    EngineValue FunctionNamed(const Expr& e);
    const FunctionValue* VariableFunction(const std::string& key) const;
    EngineValue CallBuiltin(const Expr& site, const FunctionSpec& chosen, const Arguments& args,
                            const std::vector<EngineValue>& given, const std::vector<Named>& named);
    EngineValue Special(const Expr& site, std::vector<EngineValue> args, std::vector<Named> named);
    EngineValue Import(const Expr& site, const std::string& file);
    EngineValue EvalText(const Expr& site, const std::string& text, const std::string& name);

    const EngineValue* Lookup(const std::string& key) const;
    bool IsFunction(const std::string& key) const;
    EngineValue Last() const;
    [[noreturn]] void Unknown(const Expr& site) const;
    void Step();
    void CheckStack();
    std::string Where(const Position& pos) const;

    EngineContext& context_;
    const FunctionTable& table_;
    ScriptEvaluator& evaluator_;

    Variables globals_;
    Variables* scope_ = nullptr;
    const Program* place_ = nullptr; // the script whose statements run
    // By name, in the order defined (AviSynth+ tries the latest first).
    std::unordered_map<std::string, std::vector<const FunctionDef*>> functions_;
    std::vector<std::unique_ptr<Program>> programs_;
    std::vector<std::string> plugins_;
    std::vector<std::string> importing_; // scripts being run, outermost first

    // How many calls deep each clip made so far is, for the chain limit.
    std::unordered_map<const EngineClip*, std::pair<std::weak_ptr<EngineClip>, int>> depth_;
    // Bytes of one frame of every node that makes pictures, for the script ceiling.
    std::uint64_t frameBytes_ = 0;

    int callDepth_ = 0;
    const char* stackBase_ = nullptr;
    std::uint64_t steps_ = 0;
    std::uint64_t stepLimit_ = 0;
    bool fastPath_ = true;
    // Whether the script made a function value, so that calls look for variables holding one
    // (the generated form never does).
    bool functionValues_ = false;
};

} // namespace tov::engine::script
