/*
 * Runs AviSynth-style scripts by walking their parsed tree. RunText or RunFile reads and parses a
 * script, or on the fast path reads a generated form of single call lines without building a tree;
 * it then registers the script's user functions and executes its statements in a scope of
 * variables. Calls go, in turn, to the evaluator's own special functions, a variable holding a
 * function, the script's user functions (choosing among overloads) and the built-in table, and are
 * retried with last put first when the arguments alone do not fit. scope_, place_, callDepth_,
 * importing_ and stackBase_ are shared by every level of the walk, and guard objects restore them
 * so that an exception leaves them as they were. Errors gain file and line as PlacedError on the
 * way out, and steps, stack, call depth, import depth, filter chain depth and frame bytes are
 * capped throughout.
 */
#include "engine/script/ScriptInterpreter.h"

#include "base/Errors.h"
#include "base/KeyedCollection.h"
#include "base/Text.h"
#include "engine/EngineClip.h"
#include "engine/EngineContext.h"
#include "engine/EngineFunctions.h"
#include "engine/EngineScript.h"
#include "engine/ScriptEvaluator.h"
#include "engine/ScriptValues.h"
#include "script/ScriptParser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tov::engine::script {

using ::tov::script::ParamTypeName;
using ::tov::script::ParseScript;

namespace {

// A literal of the tree as the engine's value; made afresh each time, which costs what a copy
// of a ready value did.
EngineValue LiteralValue(const Literal& v) {
    // Each literal kind maps to the engine value of the same kind; the string case copies the text
    // into the new value.
    switch (v.type) {
    case Literal::Type::Bool:
        return EngineValue::Of(v.boolean);
    case Literal::Type::Int:
        return EngineValue::OfInt(v.integer);
    case Literal::Type::Float:
        return EngineValue::OfFloat(v.number);
    case Literal::Type::String:
        return EngineValue::OfString(v.text);
    }
    // Reached only for a type outside the four cases, and gives the empty (Void) value.
    return {};
}

// An error whose message already says where it happened; callers only add their own call
// site to it.
class PlacedError : public Error {
public:
    // what() carries the text with its place appended, while raw_ keeps the bare text; places_
    // starts at 1 for this first place.
    PlacedError(const std::string& text, const std::string& where)
        : Error(text + where), raw_(text) {}
    // The inner error with one more call site; past a few, deep recursion would make the
    // message (and the time to build it) grow with every level, so the rest is left out.
    PlacedError(const PlacedError& inner, const std::string& where)
        : Error(inner.places_ < kMaxPlaces    ? inner.what() + where
                : inner.places_ == kMaxPlaces ? inner.what() + std::string(" ...")
                                              : std::string(inner.what())),
          raw_(inner.raw_), places_(inner.places_ + 1) {}
    // The message without places, as a script's catch gets it.
    const std::string& Raw() const { return raw_; }

private:
    // Example: the first error holds one place. Each wrap adds a place while the inner count is
    // below 12, the wrap at exactly 12 adds " ..." once, and every later wrap copies the message
    // unchanged while places_ keeps counting.
    static constexpr int kMaxPlaces = 12;
    // Copied unchanged through every wrap, so a script's try/catch sees the bare text however deep
    // the error began.
    std::string raw_;
    int places_ = 1;
};

using T = EngineValue::Type;

// Depth of nested Import calls; deeper is surely a loop the path check missed.
constexpr std::size_t kMaxImportDepth = 32;
// Stack the evaluation of one script may use (the engine's thread has far more). Under
// AddressSanitizer every call takes several times the stack (red zones, unoptimised frames),
// so the same scripts get a larger share of the same thread there.
#if defined(__SANITIZE_ADDRESS__)
#define TOVALIS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Reached only when the compiler defines __has_feature; the test sits in its own #if so that a
// compiler without it never has to parse the call.
#define TOVALIS_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TOVALIS_ADDRESS_SANITIZER
constexpr std::ptrdiff_t kStackBudget = std::ptrdiff_t{192} << 20;
#else
// 64 << 20 is 67,108,864 bytes, measured by CheckStack from the frame of the outermost RunText.
constexpr std::ptrdiff_t kStackBudget = std::ptrdiff_t{64} << 20;
#endif

std::string WhereIn(const std::string& file, const Position& pos) {
    if (pos.line <= 0) {
        return " (" + file + ")";
    }
    std::string s = " (" + file + ", line " + std::to_string(pos.line);
    if (pos.column >= 0) {
        s += ", column " + std::to_string(pos.column);
    }
    return s + ")";
}

// Only the last component of the path is kept, so messages name "b.avs" rather than its whole
// folder.
std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Checks existence, folder and size before opening, so a huge file is refused without being read.
// Each check gets its own message.
std::string ReadScriptFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    // exists() with an error code returns false when the check itself fails, so that case is
    // reported as a missing script too.
    if (!std::filesystem::exists(p, ec)) {
        throw FileError("the script '" + path + "' does not exist");
    }
    if (std::filesystem::is_directory(p, ec)) {
        throw FileError("the script '" + path + "' is a folder, not a script");
    }
    auto size = std::filesystem::file_size(p, ec);
    if (ec) {
        throw FileError("the script '" + path + "' cannot be read: " + ec.message());
    }
    // kMaxScriptBytes >> 20 turns the limit into whole megabytes for the message.
    if (size > kMaxScriptBytes) {
        throw FileError("the script '" + path + "' is " + std::to_string(size) +
                        " bytes long; a script of more than " +
                        std::to_string(kMaxScriptBytes >> 20) + " MB is not read");
    }
    // Binary mode keeps the bytes as they are, with no line-ending translation, so the parser sees
    // the file exactly.
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        throw FileError("the script '" + path + "' cannot be opened for reading");
    }
    std::ostringstream text;
    text << in.rdbuf();
    // bad() is tested after the whole stream has been copied, so a read failure part-way through
    // is reported instead of returning a truncated script.
    if (in.bad()) {
        throw FileError("the script '" + path + "' cannot be read");
    }
    return text.str();
}

// The phrase a binding error uses for what a parameter wants; the empty string is only reached for
// a type outside the listed ones.
const char* Expected(Param::Type type) {
    switch (type) {
    case Param::Type::Clip:
        return "a clip";
    case Param::Type::Int:
        return "a whole number";
    case Param::Type::Float:
        return "a number";
    case Param::Type::Bool:
        return "true or false";
    case Param::Type::String:
        return "a string";
    case Param::Type::Any:
        return "a value";
    case Param::Type::Function:
        return "a function";
    }
    return "";
}

// A Float parameter also takes a whole number; BindUser widens it afterwards, or refuses it in its
// strict pass. Any accepts every value, Void included.
bool Fits(Param::Type type, const EngineValue& v) {
    switch (type) {
    case Param::Type::Clip:
        return v.type == T::Clip;
    case Param::Type::Int:
        return v.type == T::Int;
    case Param::Type::Float:
        return v.type == T::Int || v.type == T::Float;
    case Param::Type::Bool:
        return v.type == T::Bool;
    case Param::Type::String:
        return v.type == T::String;
    case Param::Type::Any:
        return true;
    case Param::Type::Function:
        return v.type == T::Function;
    }
    return false;
}

// Lists the parameters in the script's own notation for error messages; the names of optional
// parameters are put in double quotes, as they are declared.
std::string Signature(const FunctionDef& f) {
    std::string s = "(";
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const Param& p = f.params[i];
        s += (i > 0 ? ", " : "") + ParamTypeName(p) + " " +
             (p.optional ? "\"" + p.name + "\"" : p.name);
    }
    return s + ")";
}

// An array parameter's value: consecutive values given by place that fit its type (all that
// are left for val_array), or an array given on its own for a typed one; AviSynth+ reads
// "f(1, 2, 3)" so, and a val_array given "[1, 2]" by place gets [[1, 2]].
EngineValue Collect(const Param& p, const std::vector<EngineValue>& args, std::size_t& next) {
    // A typed array parameter given an array by place takes that array whole and consumes exactly
    // one argument.
    if (p.type != Param::Type::Any && args[next].type == T::Array) {
        return args[next++];
    }
    std::vector<EngineValue> items;
    // Otherwise values are taken while they fit. Example: an int array given (1, 2, "x") gets [1,
    // 2] and leaves next at "x" for the following parameter; an Any array takes everything that is
    // left, arrays included.
    while (next < args.size() && (p.type == Param::Type::Any || Fits(p.type, args[next]))) {
        items.push_back(args[next++]);
    }
    // An optional array that collected nothing stays Void so a named value can still fill it; a
    // required one gets an empty array here.
    if (items.empty() && p.optional) {
        return EngineValue(); // left for a value given by name
    }
    return EngineValue::OfArray(std::move(items));
}

// Binds a call to a user function's parameters; false and the reason when it does not fit.
template <typename NamedList>
bool BindUser(const FunctionDef& f, const std::vector<EngineValue>& args, const NamedList& named,
              std::vector<EngineValue>& out, std::string& why, bool strict = false) {
    // Numbers arguments from 1 for messages and names the parameter, e.g. "f: argument 2 (n)".
    auto argument = [&f](std::size_t i) {
        return f.name + ": argument " + std::to_string(i + 1) + " (" + f.params[i].name + ")";
    };
    // Every slot starts Void; given[] marks the slots filled by place so a named value for the
    // same slot is refused as given twice.
    out.assign(f.params.size(), EngineValue());
    std::vector<bool> given(f.params.size(), false);
    std::size_t next = 0;
    // Values are bound by place from the first parameter; binding stops when the arguments run
    // out, and the parameters left stay Void for names or defaults.
    for (std::size_t i = 0; i < f.params.size() && next < args.size(); ++i) {
        if (f.params[i].array) {
            out[i] = Collect(f.params[i], args, next);
            // An array parameter counts as given only if Collect returned something, which leaves
            // an empty optional array open to a name.
            given[i] = out[i].type != T::Void;
        } else {
            out[i] = args[next++];
            given[i] = true;
        }
    }
    if (next < args.size()) {
        why = f.name + ": too many arguments: it takes " + std::to_string(f.params.size()) + " " +
              Signature(f) + ", got " + std::to_string(args.size());
        return false;
    }
    // Names are matched through the parameter's key, the folded form, so the case of the spelling
    // in the call does not matter; only optional parameters may be named.
    for (const auto& n : named) {
        std::size_t k = 0;
        while (k < f.params.size() && f.params[k].key != n.key) {
            ++k;
        }
        if (k == f.params.size()) {
            why = f.name + ": there is no argument named '" + n.name + "' " + Signature(f);
            return false;
        }
        if (!f.params[k].optional) {
            why = f.name + ": " + f.params[k].name +
                  " is given by its place, not by name (only parameters in quotes have names)";
            return false;
        }
        if (given[k]) {
            why = f.name + ": the argument " + f.params[k].name + " is given twice";
            return false;
        }
        out[k] = n.value;
        // One value given by name for an array is an array of that value.
        if (f.params[k].array && n.value.type != T::Void && n.value.type != T::Array) {
            out[k] = EngineValue::OfArray({n.value});
        }
        given[k] = true;
    }
    // Final pass over every parameter: Void optional values stay Void, a missing required scalar
    // is an error, and a missing required array becomes an empty array before the array checks.
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const Param& p = f.params[i];
        if (out[i].type == T::Void) {
            if (p.optional) {
                continue;
            }
            if (!p.array) {
                why = argument(i) + " is missing";
                return false;
            }
            out[i] = EngineValue::OfArray({});
        }
        if (p.array) {
            if (out[i].integer > kMaxArrayNesting) {
                why = argument(i) + ": arrays nest more than " + std::to_string(kMaxArrayNesting) +
                      " deep inside each other";
                return false;
            }
            if (p.nonEmpty && out[i].ArraySize() == 0) {
                why = argument(i) + " must be an array of one value or more, got an empty array";
                return false;
            }
            // Every item is checked against the element type; for an Any array every item fits.
            for (const EngineValue& item : *out[i].array) {
                if (!Fits(p.type, item)) {
                    why = argument(i) + " must be an array of " + ParamTypeName(p.type) +
                          " values, but holds " + item.Describe();
                    return false;
                }
            }
            continue;
        }
        if (!Fits(p.type, out[i])) {
            why = argument(i) + " must be " + Expected(p.type) + ", got " + out[i].Describe();
            return false;
        }
        // The strict pass lets Call prefer an overload taking a whole number exactly: with strict
        // on, a Float parameter given 3 fails here.
        if (strict && p.type == Param::Type::Float && out[i].type == T::Int) {
            why = argument(i) + " must be a number with a fraction";
            return false;
        }
        // Outside the strict pass, a whole number bound to a Float parameter is widened, so 3
        // reaches the function as 3.0.
        if (p.type == Param::Type::Float && out[i].type == T::Int) {
            out[i] = EngineValue::OfFloat(out[i].integer);
        }
    }
    return true;
}

// Two definitions match when their lists have the same length and each pair agrees in type, key,
// optionality, array-ness and non-emptiness; the four-iterator std::equal returns false on
// differing lengths.
bool SameParameters(const FunctionDef& a, const FunctionDef& b) {
    return std::equal(a.params.begin(), a.params.end(), b.params.begin(), b.params.end(),
                      [](const Param& x, const Param& y) {
                          return x.type == y.type && x.key == y.key && x.optional == y.optional &&
                                 x.array == y.array && x.nonEmpty == y.nonEmpty;
                      });
}

// Returns -1, 0 or 1. Characters are compared after tolower, and a string that is a prefix of the
// other sorts first. Example: "abc" against "ABCD" gives -1, and "abc" against "ABC" gives 0.
int Compare(const std::string& a, const std::string& b) {
    // AviSynth compares strings without regard to letter case.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A whole-number result; AviSynth+ makes a 64-bit number of one past 32 bits, which the
// engine's values do not hold, so it is refused rather than wrapped.
EngineValue Whole(std::int64_t v, const std::string& op) {
    // Callers compute in 64 bits, so the sum is exact before this check. Example: 2147483647 + 1
    // gives 2147483648, past INT_MAX, and is refused rather than wrapping to INT_MIN.
    if (v < INT_MIN || v > INT_MAX) {
        throw Error("'" + op + "': the result " + std::to_string(v) +
                    " is past the 32-bit whole numbers the built-in engine holds");
    }
    return EngineValue::OfInt(static_cast<int>(v));
}

} // namespace

// Only references are held, so the context, table and evaluator must outlive the interpreter.
Interpreter::Interpreter(EngineContext& context, const FunctionTable& table,
                         ScriptEvaluator& evaluator)
    : context_(context), table_(table), evaluator_(evaluator) {}

Interpreter::~Interpreter() = default;

EngineValue Interpreter::RunFile(const std::string& path) {
    return RunText(ReadScriptFile(path), path);
}

// The address of a local char on the outermost call marks the stack's starting point for
// CheckStack; nested calls keep the outer mark, and Reset clears it only in the call that set it,
// even when an exception leaves.
EngineValue Interpreter::RunText(const std::string& text, const std::string& path, bool clipOnly) {
    char probe = 0;
    const bool outermost = stackBase_ == nullptr;
    if (outermost) {
        stackBase_ = &probe;
    }
    struct Reset {
        Interpreter& i;
        bool on;
        ~Reset() {
            if (on) {
                i.stackBase_ = nullptr;
            }
        }
    } reset{*this, outermost};
    // Each run gets a fresh local scope, while globals_, registered programs and user functions
    // are members and stay for later runs.
    Variables scope;
    Ending ending;
    EngineValue value = RunScript(text, path, scope, &ending);
    if (!clipOnly) {
        return value;
    }
    // With clipOnly, a script whose last statement leaves nothing is refused with a message naming
    // the file.
    if (value.type == T::Void) {
        throw Error("the script returns nothing: no statement gives it a clip (a clip on a line "
                    "of its own, a return, or the result variable on the last line)" +
                    WhereIn(FileName(path), {}));
    }
    // ending supplies the last statement's line and, when that statement is a bare variable, its
    // name, so the message reads like "the script's result x is not a clip but ...".
    if (value.type != T::Clip) {
        const std::string what =
            "the script's result" + (ending.name.empty() ? std::string() : " " + ending.name);
        throw Error(what + " is not a clip but " + value.Describe() +
                    WhereIn(FileName(path), {ending.line, -1}));
    }
    return value;
}

// Each function gets a pointer back to its program, which CallUser uses for place_ and so for the
// file and folder of errors and paths. The program is kept in programs_ for the interpreter's
// life, so these pointers stay valid.
const Program& Interpreter::Register(std::unique_ptr<Program> program) {
    const Program& p = *program;
    for (auto& f : program->functions) {
        f->program = &p;
        // A later definition with the same parameters hides an earlier one for good.
        std::vector<const FunctionDef*>& same = functions_[f->key];
        // Definitions with other parameters stay in the list as overloads in order of definition;
        // Call tries them from the latest back.
        std::erase_if(same, [&f](const FunctionDef* old) { return SameParameters(*old, *f); });
        same.push_back(f.get());
    }
    for (auto& f : program->unnamed) {
        f->program = &p;
    }
    programs_.push_back(std::move(program));
    return p;
}

// The weakly canonical path, or the path as given when that fails, is compared with every script
// still running, so an import that comes back to an open script is refused, as is nesting of 32 or
// more.
EngineValue Interpreter::RunScript(const std::string& text, const std::string& path,
                                   Variables& scope, Ending* ending) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    const std::string key = ec ? path : canonical.string();
    for (const std::string& open : importing_) {
        if (open == key) {
            throw Error("Import: the script '" + path + "' imports itself");
        }
    }
    if (importing_.size() >= kMaxImportDepth) {
        throw Error("Import: scripts are nested more than " + std::to_string(kMaxImportDepth) +
                    " deep at '" + path + "'");
    }
    const std::string display = FileName(path);
    // The generated form is read by its own reader, unless it carries user functions.
    std::optional<EngineScript> generated;
    std::unique_ptr<Program> program;
    try {
        // On the fast path the generated form is tried first; if it declares functions it is set
        // aside for the full parser. A reader error for which ScriptsOwn() is true is passed on,
        // and any other one sends the text to the full parser instead.
        if (fastPath_) {
            try {
                EngineScript read = ReadEngineScript(text);
                if (read.functions.empty()) {
                    generated = std::move(read);
                }
            } catch (const ScriptError& e) {
                if (e.ScriptsOwn()) {
                    throw;
                }
            }
        }
        // A generated script gets an empty Program, registered only to carry its file and folder
        // for errors and paths.
        program = generated ? std::make_unique<Program>() : ParseScript(text, display);
    } catch (const ScriptError& e) {
        const std::string where = WhereIn(display, {e.Line(), e.Column()});
        if (!importing_.empty()) {
            throw PlacedError(e.what(), where);
        }
        if (e.ScriptsOwn()) {
            throw ScriptError(e.Line(), e.what() + where, true);
        }
        throw ScriptError(e.Line(), e.Column(), e.what() + where);
    }
    program->file = display;
    // The folder of the canonical path is where relative paths are resolved for built-in calls and
    // imports made by this script.
    program->folder = std::filesystem::path(key).parent_path().string();
    const Program& p = Register(std::move(program));
    if (ending != nullptr) {
        // For the generated form, a final line that only names a variable gives that name; a final
        // call line gives no name.
        if (generated && !generated->statements.empty()) {
            const ScriptStatement& final = generated->statements.back();
            ending->line = final.line;
            ending->name = final.function.empty() ? final.variable : std::string();
        } else if (!p.statements.empty()) {
            const Stmt& final = *p.statements.back();
            ending->line = final.pos.line;
            if (final.kind == Stmt::Kind::Expression &&
                final.exprs[0]->kind == Expr::Kind::Variable) {
                ending->name = final.exprs[0]->name;
            }
        }
    }
    if (generated) {
        // Only the file names of plug-in lines are kept, for Unknown's message; nothing is loaded.
        for (const ScriptPluginLine& line : generated->plugins) {
            plugins_.push_back(FileName(line.path));
        }
    }
    // The key is pushed only after parsing succeeds and is popped by Pop on any exit, so
    // ScriptName and the cycle check see it exactly while the script runs.
    importing_.push_back(key);
    struct Pop {
        std::vector<std::string>& v;
        ~Pop() { v.pop_back(); }
    } pop{importing_};
    return generated ? RunGenerated(*generated, p, scope) : RunIn(p, scope);
}

// Points the interpreter at a program and scope for the length of a run and puts back the outer
// pair when it ends, on an exception too. Copying is deleted so the restore happens once.
struct Interpreter::Entered {
    Entered(Interpreter& i, const Program& program, Variables& scope)
        : interpreter(i), outerScope(i.scope_), outerPlace(i.place_) {
        i.scope_ = &scope;
        i.place_ = &program;
    }
    ~Entered() {
        interpreter.scope_ = outerScope;
        interpreter.place_ = outerPlace;
    }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

    Interpreter& interpreter;
    Variables* outerScope;
    const Program* outerPlace;
};

EngineValue Interpreter::RunGenerated(const EngineScript& script, const Program& program,
                                      Variables& scope) {
    const Entered entered(*this, program, scope);
    // The steps the tree of these statements would take, without building it: "vN = F(...)"
    // lines and the result variable.
    EngineValue value;
    // One call expression is reused for every line; only its position, name and key change, and
    // parentheses marks it as a real call.
    Expr site;
    site.kind = Expr::Kind::Call;
    site.parentheses = true;
    const std::size_t n = script.statements.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ScriptStatement& s = script.statements[i];
        const bool final = i + 1 == n;
        // Each line counts as one step, as each statement does in ExecStatement.
        Step();
        site.pos = {s.line, -1};
        try {
            if (s.function.empty()) {
                Expr variable;
                variable.kind = Expr::Kind::Variable;
                variable.name = s.variable;
                variable.key = Lower(s.variable);
                variable.pos = site.pos;
                // A line that only names a variable goes through Eval, so a function name with no
                // variable of that name is called with no arguments.
                EngineValue v = Eval(variable);
                if (v.type == T::Clip) {
                    (*scope_)["last"] = v;
                }
                if (final) {
                    value = std::move(v);
                }
                continue;
            }
            site.name = s.function;
            site.key = Lower(s.function);
            std::vector<EngineValue> args;
            args.reserve(s.arguments.size() + 1);
            for (const ScriptArgument& a : s.arguments) {
                switch (a.kind) {
                case ScriptArgument::Kind::Int:
                    args.push_back(EngineValue::OfInt(a.integer));
                    break;
                case ScriptArgument::Kind::Float:
                    args.push_back(EngineValue::OfFloat(a.number));
                    break;
                case ScriptArgument::Kind::Bool:
                    args.push_back(EngineValue::Of(a.boolean));
                    break;
                case ScriptArgument::Kind::String:
                    args.push_back(EngineValue::OfString(a.text));
                    break;
                // Variables are looked up first, so a variable wins over a function of the same
                // name; a function name with no variable is called, and anything else is an error
                // naming the calling function.
                case ScriptArgument::Kind::Variable: {
                    const std::string key = Lower(a.text);
                    if (const EngineValue* v = Lookup(key)) {
                        args.push_back(*v);
                        break;
                    }
                    if (!IsFunction(key)) {
                        throw Error(s.function + ": " + a.text + " is not defined");
                    }
                    Expr variable;
                    variable.kind = Expr::Kind::Variable;
                    variable.name = a.text;
                    variable.key = key;
                    variable.pos = site.pos;
                    args.push_back(Eval(variable));
                    break;
                }
                }
            }
            (*scope_)[Lower(s.variable)] = Call(site, std::move(args), {});
            // A final assignment line has no value, as an assignment statement has none in
            // ExecStatement.
            if (final) {
                value = EngineValue();
            }
        } catch (const PlacedError&) {
            throw;
        } catch (const ScriptError&) {
            throw;
        } catch (const Error& e) {
            // Errors not yet placed get the line of the generated statement; placed and script
            // errors pass unchanged so the innermost place wins.
            throw PlacedError(e.what(), Where(site.pos));
        }
    }
    return value;
}

EngineValue Interpreter::RunIn(const Program& program, Variables& scope) {
    const Entered entered(*this, program, scope);
    EngineValue value;
    // wantValue is true, so the value of the last statement, or a return, becomes the program's
    // value.
    Exec(program.statements, value, true);
    return value;
}

std::string Interpreter::Where(const Position& pos) const {
    // The column is always left out here, so runtime errors name only file and line.
    return WhereIn(place_ != nullptr ? place_->file : std::string(), {pos.line, -1});
}

void Interpreter::Step() {
    // A limit of 0 turns counting off. Example: with a limit of 1000, the 1001st step throws;
    // statements, loop passes and calls all count.
    if (stepLimit_ != 0 && ++steps_ > stepLimit_) {
        throw Error("the script runs longer than " + std::to_string(stepLimit_) +
                    " steps, the limit set for it");
    }
}

void Interpreter::CheckStack() {
    char probe = 0;
    // Measures how far the stack has grown below the mark set by the outermost RunText; with no
    // mark, as outside a run, no check is made.
    if (stackBase_ != nullptr && stackBase_ - &probe > kStackBudget) {
        throw Error("the script nests calls too deep for the engine's stack");
    }
}

const EngineValue* Interpreter::Variable(const std::string& name) const {
    // Lets a caller use any spelling; the name is folded to the key form that scopes store.
    return Lookup(FoldKey(name));
}

// The current scope comes first, then the globals. Inside a user function scope_ is that
// function's own scope, so the caller's locals are not visible there, only parameters, captured
// values and globals.
const EngineValue* Interpreter::Lookup(const std::string& key) const {
    if (scope_ != nullptr) {
        auto it = scope_->find(key);
        if (it != scope_->end()) {
            return &it->second;
        }
    }
    auto it = globals_.find(key);
    return it != globals_.end() ? &it->second : nullptr;
}

EngineValue Interpreter::Last() const {
    // Void when no last has been set in the current scope or the globals.
    const EngineValue* v = Lookup("last");
    return v != nullptr ? *v : EngineValue();
}

namespace {

// Functions that need the evaluator itself rather than their arguments alone.
bool IsSpecial(const std::string& key) {
    // Keys are the folded lower-case forms; each of these is handled in Special.
    return key == "import" || key == "eval" || key == "loadplugin" || key == "varexist" ||
           key == "functionexists" || key == "scriptname" || key == "scriptfile" ||
           key == "scriptdir" || key == "apply";
}

} // namespace

// True for special names, user functions and built-in table entries; variables holding functions
// are not counted here.
bool Interpreter::IsFunction(const std::string& key) const {
    return IsSpecial(key) || functions_.find(key) != functions_.end() ||
           table_.Find(key) != nullptr;
}

void Interpreter::Unknown(const Expr& site) const {
    std::string why;
    // Always throws. When the script named plug-ins, the message lists their files, since the
    // missing function presumably comes from one of them.
    if (!plugins_.empty()) {
        std::string list;
        for (const std::string& p : plugins_) {
            list += (list.empty() ? "" : ", ") + p;
        }
        why = site.name +
              ": not a function of the built-in engine; it presumably comes from a plug-in the "
              "script loads (" +
              list + "), and the built-in engine does not load plug-ins";
    } else {
        why = "There is no function named '" + site.name +
              "' in the built-in engine (it serves AviSynth's core functions and the script's "
              "own; plug-in functions need AviSynth+)";
    }
    throw PlacedError(why, Where(site.pos));
}

Interpreter::Flow Interpreter::Exec(const Block& block, EngineValue& value, bool wantValue) {
    // An empty block gives last as its value when a value is wanted, as an if without a matching
    // branch does.
    if (block.empty()) {
        if (wantValue) {
            value = Last();
        }
        return Flow::Normal;
    }
    const std::size_t n = block.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Only the last statement is asked for the block's value; a return, break or continue
        // stops the block and passes its flow outward.
        const Flow flow = ExecStatement(*block[i], value, wantValue && i + 1 == n);
        if (flow != Flow::Normal) {
            return flow;
        }
    }
    return Flow::Normal;
}

// A loop's value, as AviSynth+ gives it: last as it was before the loop, then the value of
// each pass of the body, or last where break or continue cut a pass short.
struct Interpreter::LoopValue {
    // The loop's value starts as last from before the first pass, so a loop that runs zero times
    // gives that.
    explicit LoopValue(Interpreter& in) : i(in), value(in.Last()) {}
    Flow Run(const Block& body, EngineValue& returned) {
        EngineValue pass;
        const Flow flow = i.Exec(body, pass, true);
        // A return inside the body hands its value out through returned and ends the loop in the
        // caller.
        if (flow == Flow::Return) {
            returned = std::move(pass);
        } else if (flow == Flow::Normal) {
            if (pass.type == T::Clip) {
                (*i.scope_)["last"] = pass;
            }
            value = std::move(pass);
        } else if (EngineValue last = i.Last(); last.type == T::Clip) {
            value = std::move(last);
        }
        return flow;
    }
    Interpreter& i;
    EngineValue value;
};

Interpreter::Flow Interpreter::ExecStatement(const Stmt& s, EngineValue& value, bool wantValue) {
    // Every statement counts one step before it runs, including statements that then fail.
    Step();
    try {
        switch (s.kind) {
        case Stmt::Kind::Expression: {
            EngineValue v = Eval(*s.exprs[0]);
            // A clip result becomes last whether or not the value is wanted, so later calls can
            // take it.
            if (v.type == T::Clip) {
                (*scope_)["last"] = v;
            }
            if (wantValue) {
                value = std::move(v);
            }
            return Flow::Normal;
        }
        case Stmt::Kind::Assign: {
            EngineValue v = Eval(*s.exprs[0]);
            if (s.global) {
                globals_[s.key] = std::move(v);
            } else {
                (*scope_)[s.key] = std::move(v);
            }
            if (wantValue) {
                value = EngineValue(); // an assignment has no value, as in AviSynth+
            }
            return Flow::Normal;
        }
        case Stmt::Kind::Return:
            // A return sets the value even where no value was asked for, since the caller of the
            // function or script takes it from here.
            value = s.exprs.empty() ? EngineValue() : Eval(*s.exprs[0]);
            return Flow::Return;
        case Stmt::Kind::If:
            if (Condition(*s.exprs[0], "if")) {
                return Exec(s.body, value, wantValue);
            }
            // exprs[1..] hold the else-if conditions and more[k - 1] their bodies; an error in one
            // of those conditions is placed at that condition, not at the if.
            for (std::size_t k = 1; k < s.exprs.size(); ++k) {
                bool holds = false;
                try {
                    holds = Condition(*s.exprs[k], "if");
                } catch (const PlacedError&) {
                    throw;
                } catch (const ScriptError&) {
                    throw;
                } catch (const Error& e) {
                    throw PlacedError(e.what(), Where(s.exprs[k]->pos));
                }
                if (holds) {
                    return Exec(s.more[k - 1], value, wantValue);
                }
            }
            if (!s.other.empty()) {
                return Exec(s.other, value, wantValue);
            }
            // No branch taken: the value is last, as for an empty block.
            if (wantValue) {
                value = Last();
            }
            return Flow::Normal;
        case Stmt::Kind::While: {
            LoopValue result(*this);
            while (Condition(*s.exprs[0], "while")) {
                // Each pass counts one step on top of the body's statements, so even a loop with
                // an empty body reaches the step limit.
                Step();
                const Flow flow = result.Run(s.body, value);
                if (flow == Flow::Return) {
                    return flow;
                }
                if (flow == Flow::Break) {
                    break;
                }
            }
            if (wantValue) {
                value = std::move(result.value);
            }
            return Flow::Normal;
        }
        case Stmt::Kind::For: {
            auto whole = [&](const Expr& e, const char* what) {
                EngineValue v = Eval(e);
                if (v.type != T::Int) {
                    throw Error(std::string("for: the ") + what + " must be a whole number, got " +
                                v.Describe());
                }
                return std::int64_t{v.integer};
            };
            // All three bounds are evaluated once before the first pass and held in 64 bits.
            std::int64_t i = whole(*s.exprs[0], "first value");
            const std::int64_t last = whole(*s.exprs[1], "last value");
            const std::int64_t step = s.exprs.size() > 2 ? whole(*s.exprs[2], "step") : 1;
            if (step == 0) {
                throw Error("for: the step must not be 0");
            }
            LoopValue result(*this);
            // The range is inclusive. Example: from 1 to 10 step 3 runs i = 1, 4, 7, 10.
            while (step > 0 ? i <= last : i >= last) {
                Step();
                (*scope_)[s.key] = EngineValue::OfInt(static_cast<int>(i));
                const Flow flow = result.Run(s.body, value);
                if (flow == Flow::Return) {
                    return flow;
                }
                if (flow == Flow::Break) {
                    break;
                }
                // The variable is read back after each pass, so the body may change it; the next
                // value is what it holds plus step.
                const EngineValue* now = Lookup(s.key);
                if (now == nullptr || now->type != T::Int) {
                    throw Error("for: the loop variable " + s.name +
                                " no longer holds a whole number");
                }
                // In 64 bits the sum cannot wrap. Example: last = 2147483647 with step 1 reaches
                // 2147483648, which fails i <= last and ends the loop, so the int cast above only
                // ever sees values inside the range.
                i = std::int64_t{now->integer} + step;
            }
            if (wantValue) {
                value = std::move(result.value);
            }
            return Flow::Normal;
        }
        // A return, break or continue from the body passes straight out. Any error caught stores
        // its message in the catch variable in the current scope: a PlacedError gives its text
        // without places, any other Error its whole message.
        case Stmt::Kind::Try:
            try {
                return Exec(s.body, value, wantValue);
            } catch (const PlacedError& e) {
                (*scope_)[s.key] = EngineValue::OfString(e.Raw());
            } catch (const Error& e) {
                (*scope_)[s.key] = EngineValue::OfString(e.what());
            }
            // Reached only after a caught error. Statements of the body that ran before the error
            // keep their effects, and the other block can read the message.
            return Exec(s.other, value, wantValue);
        case Stmt::Kind::Break:
            return Flow::Break;
        case Stmt::Kind::Continue:
            return Flow::Continue;
        }
    } catch (const PlacedError&) {
        throw;
    } catch (const ScriptError&) {
        throw;
    } catch (const Error& e) {
        throw PlacedError(e.what(), Where(s.pos));
    }
    return Flow::Normal;
}

bool Interpreter::Condition(const Expr& e, const char* what) {
    EngineValue v = Eval(e);
    // Only true or false is accepted; numbers, strings and clips are refused rather than treated
    // as truth values.
    if (v.type != T::Bool) {
        throw Error(std::string(what) + ": the condition must be true or false, got " +
                    v.Describe());
    }
    return v.boolean;
}

EngineValue Interpreter::Eval(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Literal:
        return LiteralValue(e.value);
    case Expr::Kind::Variable: {
        // A variable wins over a function of the same name; only a name that is no variable calls
        // the function.
        if (const EngineValue* v = Lookup(e.key)) {
            return *v;
        }
        if (IsFunction(e.key)) {
            // A name that is no variable calls the function of that name, as in "Invert".
            return Call(e, {}, {});
        }
        throw Error(e.name + " is not defined");
    }
    case Expr::Kind::Call:
        return EvalCall(e);
    case Expr::Kind::Unary:
        return EvalUnary(e);
    case Expr::Kind::Binary:
        return EvalBinary(e);
    case Expr::Kind::Ternary:
        // Only the chosen branch is evaluated.
        return Condition(*e.args[0], "?:") ? Eval(*e.args[1]) : Eval(*e.args[2]);
    case Expr::Kind::Function:
        return MakeFunction(e);
    case Expr::Kind::FunctionName:
        return FunctionNamed(e);
    case Expr::Kind::CallValue: {
        // The callee is evaluated first, then positional arguments, then named ones, in the order
        // written.
        EngineValue callee = Eval(*e.args[0]);
        if (callee.type != T::Function) {
            throw Error(callee.Describe() + " cannot be called: it is no function");
        }
        std::vector<EngineValue> args;
        args.reserve(e.args.size());
        for (std::size_t i = 1; i < e.args.size(); ++i) {
            args.push_back(Eval(*e.args[i]));
        }
        std::vector<Named> named;
        for (const NamedArg& n : e.named) {
            named.push_back({n.key, n.name, Eval(*n.value)});
        }
        return CallValue(e, *callee.function, std::move(args), std::move(named));
    }
    }
    return {};
}

EngineValue Interpreter::MakeFunction(const Expr& e) {
    // Once any function value exists, VariableFunction starts looking variables up on calls.
    functionValues_ = true;
    auto made = std::make_shared<FunctionValue>();
    made->definition = e.function;
    // Captured variables are copied into the value when the function expression is evaluated;
    // later changes to those variables do not reach it.
    for (const std::string& key : e.function->captures) {
        const EngineValue* v = Lookup(key);
        if (v == nullptr) {
            throw Error(e.function->name + ": there is no variable named '" + key +
                        "' to take along");
        }
        made->captures.emplace_back(key, *v);
    }
    made->text = "Function: defined at " + (place_ != nullptr ? place_->file : std::string()) +
                 ", line " + std::to_string(e.pos.line);
    EngineValue v;
    v.type = T::Function;
    v.function = std::move(made);
    return v;
}

EngineValue Interpreter::FunctionNamed(const Expr& e) {
    // A variable that holds a function stands for it, as in AviSynth+.
    if (const EngineValue* v = Lookup(e.key); v != nullptr && v->type == T::Function) {
        return *v;
    }
    // The wrapper holds only a name, resolved when it is called through CallValue.
    functionValues_ = true;
    auto made = std::make_shared<FunctionValue>();
    made->name = e.name;
    made->text = "Wrapped Function: " + e.name;
    EngineValue v;
    v.type = T::Function;
    v.function = std::move(made);
    return v;
}

const FunctionValue* Interpreter::VariableFunction(const std::string& key) const {
    // Without any function value made so far, no variable can hold one, so every call skips this
    // lookup.
    if (!functionValues_) {
        return nullptr;
    }
    const EngineValue* v = Lookup(key);
    return v != nullptr && v->type == T::Function ? v->function.get() : nullptr;
}

EngineValue Interpreter::CallValue(const Expr& site, const FunctionValue& f,
                                   std::vector<EngineValue> args, std::vector<Named> named,
                                   bool* tried) {
    // A wrapped name is called as an ordinary call to that name with byVariable false, so a
    // variable of the same name is not taken again and cannot call itself.
    if (f.definition == nullptr) {
        Expr called;
        called.kind = Expr::Kind::Call;
        called.pos = site.pos;
        called.parentheses = true;
        called.dotted = site.dotted;
        called.name = f.name;
        called.key = FoldKey(f.name);
        if (!IsFunction(called.key)) {
            Unknown(called);
        }
        return Call(called, std::move(args), std::move(named), false);
    }
    const FunctionDef& def = *f.definition;
    std::vector<EngineValue> bound;
    std::string why;
    // If the arguments do not fit, last is tried before them, except in the dot form; the reported
    // reason is the one from the arguments as given.
    if (!BindUser(def, args, named, bound, why)) {
        // As a named call, it may take last.
        const EngineValue last = site.dotted ? EngineValue() : Last();
        std::string whyLast;
        std::vector<EngineValue> more;
        if (last.type == T::Clip) {
            more.push_back(last);
            more.insert(more.end(), args.begin(), args.end());
        }
        if (more.empty() || !BindUser(def, more, named, bound, whyLast)) {
            // With tried given, a failed binding is reported through it instead of an error, so
            // Call can fall back to a function of the same name.
            if (tried != nullptr) {
                *tried = false;
                return EngineValue();
            }
            throw PlacedError(why, Where(site.pos));
        }
    }
    if (tried != nullptr) {
        *tried = true;
    }
    return CallUser(def, std::move(bound), site, &f);
}

EngineValue Interpreter::EvalCall(const Expr& e) {
    std::vector<EngineValue> args;
    args.reserve(e.args.size() + 1);
    for (const ExprPtr& a : e.args) {
        // Variable arguments are looked up directly; a name that is neither a variable nor a
        // function is an error naming the call it appears in.
        if (a->kind == Expr::Kind::Variable) {
            if (const EngineValue* v = Lookup(a->key)) {
                args.push_back(*v);
                continue;
            }
            if (!IsFunction(a->key)) {
                throw Error(e.name + ": " + a->name + " is not defined");
            }
        }
        // Other arguments, and function names with no variable, are evaluated, so a bare function
        // name here is called with no arguments.
        args.push_back(Eval(*a));
    }
    std::vector<Named> named;
    named.reserve(e.named.size());
    for (const NamedArg& n : e.named) {
        named.push_back({n.key, n.name, Eval(*n.value)});
    }
    return Call(e, std::move(args), std::move(named));
}

EngineValue Interpreter::Call(const Expr& site, std::vector<EngineValue> args,
                              std::vector<Named> named, bool byVariable) {
    // Each call counts one step. Special names are checked first, so no variable or user function
    // can hide them.
    Step();
    if (IsSpecial(site.key)) {
        return Special(site, std::move(args), std::move(named));
    }
    // Without a clip of its own, a call takes last: tried after the arguments as given, as
    // AviSynth does, and never in the dot form, whose clip is the one before the dot.
    auto withLast = [&]() -> std::optional<std::vector<EngineValue>> {
        if (site.dotted) {
            return std::nullopt;
        }
        EngineValue last = Last();
        if (last.type != T::Clip) {
            return std::nullopt;
        }
        std::vector<EngineValue> more;
        more.reserve(args.size() + 1);
        more.push_back(std::move(last));
        more.insert(more.end(), args.begin(), args.end());
        return more;
    };
    // Used to choose the message: when the function's first parameter is a clip and the call did
    // not start with one, the failure of the attempt with last says more.
    const bool clipMissing = args.empty() || args[0].type != T::Clip;

    if (const FunctionValue* value = byVariable ? VariableFunction(site.key) : nullptr) {
        // A variable holding a function is called when the arguments fit it; otherwise the
        // function of that name is, as in AviSynth+.
        if (value->definition == nullptr) {
            // A wrapper for another name is followed; one for this same name falls through to the
            // ordinary lookup, which avoids calling itself.
            if (FoldKey(value->name) != site.key) {
                return CallValue(site, *value, std::move(args), std::move(named));
            }
        } else {
            // The shared pointer keeps the function value alive if the call reassigns the
            // variable.
            const std::shared_ptr<const FunctionValue> held = Lookup(site.key)->function;
            bool tried = false;
            EngineValue result = CallValue(site, *held, args, named, &tried);
            if (tried) {
                return result;
            }
            // When the arguments do not fit and no function of this name exists, the call is made
            // again without tried so that its binding error is thrown.
            if (!IsFunction(site.key)) {
                CallValue(site, *held, std::move(args), std::move(named));
            }
        }
    }

    if (auto user = functions_.find(site.key);
        user != functions_.end() && user->second.size() > 1) {
        // Functions of one name with different parameters: as AviSynth+ chooses, the latest
        // definition the arguments fit without turning whole numbers into fractions, else the
        // latest they fit at all; then the same with last before the arguments.
        const std::vector<const FunctionDef*>& defs = user->second;
        std::vector<EngineValue> bound;
        std::string why;
        std::string ignored;
        auto more = withLast();
        // Order: arguments as given, then with last; in each, strict before loose; in each pass,
        // latest definition first. Example: with f(int) defined before f(float), f(2) fails
        // f(float) strictly and binds f(int), while f(2.5) takes f(float).
        for (const std::vector<EngineValue>* given : {&args, more ? &*more : nullptr}) {
            if (given == nullptr) {
                continue;
            }
            for (const bool strict : {true, false}) {
                for (auto f = defs.rbegin(); f != defs.rend(); ++f) {
                    // Reasons are kept only from the attempts with the arguments as given; each
                    // failure overwrites why, so the message ends with the reason from the
                    // earliest definition in the loose pass.
                    if (BindUser(**f, *given, named, bound, given == &args ? why : ignored,
                                 strict)) {
                        return CallUser(**f, std::move(bound), site);
                    }
                }
            }
        }
        throw PlacedError(why + "; no other definition of " + site.name +
                              " takes these arguments either",
                          Where(site.pos));
    }
    if (auto user = functions_.find(site.key); user != functions_.end()) {
        // With a single definition, front() is it.
        const FunctionDef& f = *user->second.front();
        std::vector<EngineValue> bound;
        std::string why;
        if (!BindUser(f, args, named, bound, why)) {
            std::string whyLast;
            auto more = withLast();
            if (!more || !BindUser(f, *more, named, bound, whyLast)) {
                if (more && clipMissing && !f.params.empty() &&
                    f.params[0].type == Param::Type::Clip) {
                    why = whyLast;
                }
                throw PlacedError(why, Where(site.pos));
            }
        }
        return CallUser(f, std::move(bound), site);
    }

    // Built-in functions come last, so a user function of the same name hides them.
    const FunctionSpec* sig = table_.Find(site.name);
    if (sig == nullptr) {
        Unknown(site);
    }
    std::vector<NamedValue> byName;
    byName.reserve(named.size());
    for (const Named& n : named) {
        byName.push_back({n.name, n.value});
    }
    // Choose picks among the built-in's forms and Bind fills its arguments; an Error from either
    // is turned into a reason so the attempt with last can still be tried.
    auto bind = [&](const std::vector<EngineValue>& values,
                    std::string& why) -> std::optional<std::pair<const FunctionSpec*, Arguments>> {
        try {
            const FunctionSpec& chosen = table_.Choose(*sig, values, byName);
            return std::make_pair(&chosen, table_.Bind(chosen, values, byName));
        } catch (const Error& e) {
            why = e.what();
            return std::nullopt;
        }
    };
    std::string why;
    auto bound = bind(args, why);
    std::optional<std::vector<EngineValue>> more;
    if (!bound) {
        more = withLast();
        std::string whyLast;
        if (more) {
            if (auto again = bind(*more, whyLast)) {
                bound.emplace(std::move(*again));
            }
        }
        if (!bound) {
            if (more && clipMissing && !sig->Params.empty() &&
                sig->Params[0].Type == ParamType::Clip) {
                why = whyLast;
            }
            throw PlacedError(why, Where(site.pos));
        }
    }
    // The list actually bound, with last when that was used, goes on so that chain depth is taken
    // from every input clip.
    return CallBuiltin(site, *bound->first, bound->second, more ? *more : args, named);
}

EngineValue Interpreter::CallBuiltin(const Expr& site, const FunctionSpec& chosen,
                                     const Arguments& args, const std::vector<EngineValue>& given,
                                     const std::vector<Named>& named) {
    // A call's depth is one more than that of its deepest input clip. Example: a source with no
    // clip inputs stays at 1, a filter on it gets 2 and one on that gets 3; a clip depth_ does not
    // know counts as depth 1, giving 2.
    int depth = 1;
    auto deeper = [this, &depth](const EngineValue& v) {
        if (v.type != T::Clip) {
            return;
        }
        auto d = depth_.find(v.clip.get());
        // depth_ is keyed by the clip's address; an expired weak pointer means the clip at that
        // address has died, so the entry is treated as unknown.
        const bool known = d != depth_.end() && !d->second.first.expired();
        depth = std::max(depth, (known ? d->second.second : 1) + 1);
    };
    for (const EngineValue& v : given) {
        deeper(v);
    }
    for (const Named& n : named) {
        deeper(n.value);
    }
    try {
        // Checked before the function runs, so an over-long chain is refused without building the
        // filter.
        if (depth > kMaxChainDepth) {
            throw Error("the chain of filters is more than " + std::to_string(kMaxChainDepth) +
                        " calls deep");
        }
        CallSite callSite{context_, evaluator_, place_ != nullptr ? place_->folder : ""};
        EngineValue made = chosen.Code(args, callSite);
        if (made.type == T::Clip) {
            const ClipInfo& vi = made.clip->Info();
            const std::uint64_t bytes = FrameBytes(vi);
            const std::string size = std::to_string(vi.Width) + "x" + std::to_string(vi.Height) +
                                     " " + PixelFormatName(vi.Format);
            // A single frame larger than the context's ceiling is refused for each clip returned.
            if (bytes > context_.MaxFrameBytes) {
                throw Error(chosen.Name + ": " + FrameOverCeiling(vi, context_.MaxFrameBytes));
            }
            auto d = depth_.find(made.clip.get());
            const bool fresh = d == depth_.end() || d->second.first.expired();
            // Only a clip not seen before that makes pictures adds its frame size to the script's
            // running total; the total is never reduced here.
            if (fresh && made.clip->MakesPictures()) {
                frameBytes_ += bytes;
                if (frameBytes_ > context_.MaxScriptFrameBytes) {
                    throw Error(chosen.Name + ": with this " + size +
                                " frame the script's filters hold more than " +
                                Megabytes(context_.MaxScriptFrameBytes) +
                                " of frames at once, the engine's limit");
                }
            }
            // A clip returned again, as by a call that passes its input through, only has its
            // recorded depth raised.
            if (fresh) {
                depth_[made.clip.get()] = {made.clip, depth};
            } else {
                d->second.second = std::max(d->second.second, depth);
            }
        }
        return made;
    } catch (const PlacedError&) {
        throw;
    } catch (const ScriptError&) {
        throw;
    } catch (const Error& e) {
        throw PlacedError(e.what(), Where(site.pos));
    }
}

EngineValue Interpreter::CallUser(const FunctionDef& f, std::vector<EngineValue> values,
                                  const Expr& site, const FunctionValue* made) {
    // Checked before the scope is built, so an endless recursion stops with a message that names
    // the function and points at the call.
    if (callDepth_ >= kMaxCallDepth) {
        throw PlacedError(f.name + ": user functions call each other more than " +
                              std::to_string(kMaxCallDepth) +
                              " deep (a recursion that does not end?)",
                          Where(site.pos));
    }
    try {
        CheckStack();
    } catch (const Error& e) {
        throw PlacedError(f.name + ": " + e.what(), Where(site.pos));
    }
    Variables scope;
    // Captured values go in first and parameters after, so a parameter with the same key as a
    // capture overrides it.
    scope.reserve(f.params.size() + 4);
    if (made != nullptr) {
        for (const auto& [key, value] : made->captures) {
            scope[key] = value;
        }
    }
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        scope[f.params[i].key] = std::move(values[i]);
    }
    ++callDepth_;
    Variables* outerScope = scope_;
    const Program* outerPlace = place_;
    scope_ = &scope;
    place_ = f.program;
    struct Restore {
        Interpreter& i;
        Variables* s;
        const Program* p;
        ~Restore() {
            --i.callDepth_;
            i.scope_ = s;
            i.place_ = p;
        }
    };
    EngineValue value;
    try {
        // Restore lives inside the try, so it runs during unwinding before the handler; Where then
        // uses the caller's place_ and the call site is named in the caller's file.
        Restore restore{*this, outerScope, outerPlace};
        Exec(f.body, value, true);
    } catch (const PlacedError& e) {
        // Inside a function, then where it was called.
        throw PlacedError(e, Where(site.pos));
    }
    // The body's value is its return value, or otherwise the value of its last statement.
    return value;
}

EngineValue Interpreter::Special(const Expr& site, std::vector<EngineValue> args,
                                 std::vector<Named> named) {
    // Returns the string at place i. A missing or Void optional value gives an empty string, and
    // any non-string is refused with its description.
    auto text = [&](std::size_t i, const char* name, bool optional) -> std::string {
        if (i >= args.size() || args[i].type == T::Void) {
            if (optional) {
                return {};
            }
            throw PlacedError(site.name + ": argument " + std::to_string(i + 1) + " (" + name +
                                  ") is missing",
                              Where(site.pos));
        }
        if (args[i].type != T::String) {
            throw PlacedError(site.name + ": argument " + std::to_string(i + 1) + " (" + name +
                                  ") must be a string in double quotes, got " + args[i].Describe(),
                              Where(site.pos));
        }
        return args[i].text;
    };
    // Specials other than Apply take arguments by place only and at most count of them.
    auto most = [&](std::size_t count, const char* signature) {
        if (!named.empty()) {
            throw PlacedError(site.name + ": the argument " + named[0].name +
                                  " is given by name; give it by its place " + signature,
                              Where(site.pos));
        }
        if (args.size() > count) {
            throw PlacedError(site.name + ": too many arguments: it takes " +
                                  std::to_string(count) + " " + signature + ", got " +
                                  std::to_string(args.size()),
                              Where(site.pos));
        }
    };
    if (site.key == "loadplugin") {
        most(1, "(string filename)");
        // Only the file name is recorded, for Unknown's message; nothing is loaded and the result
        // is always true.
        plugins_.push_back(FileName(text(0, "filename", false)));
        return EngineValue::Of(true);
    }
    if (site.key == "varexist") {
        most(1, "(string name)");
        // Looks through the current scope and the globals, as Lookup does; the name is folded
        // first.
        return EngineValue::Of(Lookup(FoldKey(text(0, "name", false))) != nullptr);
    }
    if (site.key == "functionexists") {
        most(1, "(string name)");
        return EngineValue::Of(IsFunction(FoldKey(text(0, "name", false))));
    }
    if (site.key == "scriptname" || site.key == "scriptfile" || site.key == "scriptdir") {
        most(0, "()");
        // Nothing when no script file is running, as for a text given to Eval alone.
        if (importing_.empty()) {
            return EngineValue();
        }
        // The key of the running script, its canonical path when canonicalising succeeded;
        // ScriptDir appends an empty part so the folder ends with a separator.
        const std::filesystem::path path(importing_.back());
        if (site.key == "scriptname") {
            return EngineValue::OfString(path.string());
        }
        if (site.key == "scriptfile") {
            return EngineValue::OfString(path.filename().string());
        }
        return EngineValue::OfString((path.parent_path() / "").string());
    }
    if (site.key == "apply") {
        if (!named.empty()) {
            throw PlacedError(site.name + ": the argument " + named[0].name +
                                  " is given by name; Apply passes arguments by their place",
                              Where(site.pos));
        }
        Expr called;
        called.kind = Expr::Kind::Call;
        called.pos = site.pos;
        called.parentheses = true;
        // The first argument names the function and is removed, and the rest are passed by place;
        // a variable holding a function counts as a name too.
        called.name = text(0, "func_name", false);
        called.key = FoldKey(called.name);
        if (!IsFunction(called.key) && VariableFunction(called.key) == nullptr) {
            Unknown(called);
        }
        args.erase(args.begin());
        return Call(called, std::move(args), {});
    }
    if (site.key == "eval") {
        most(2, "(string expression, string name?)");
        const std::string code = text(0, "expression", false);
        return EvalText(site, code, text(1, "name", true));
    }
    // Every other special key is handled above, so only Import reaches this point.
    most(1, "(string filename)");
    return Import(site, text(0, "filename", false));
}

EngineValue Interpreter::Import(const Expr& site, const std::string& file) {
    CallSite callSite{context_, evaluator_, place_ != nullptr ? place_->folder : ""};
    // Relative paths are resolved against the folder of the importing script, as for built-in
    // calls.
    const std::string path = ResolvePath(callSite, file);
    try {
        // The imported script runs among the importer's variables, as if written there.
        return RunScript(ReadScriptFile(path), path, *scope_, nullptr);
    } catch (const PlacedError& e) {
        // A placed error from inside the import gains the Import call site; any other Error, such
        // as a file that cannot be read or an import cycle, is placed at the call with the call's
        // name before it.
        throw PlacedError(e, Where(site.pos));
    } catch (const ScriptError&) {
        throw;
    } catch (const Error& e) {
        throw PlacedError(site.name + ": " + e.what(), Where(site.pos));
    }
}

EngineValue Interpreter::EvalText(const Expr& site, const std::string& text,
                                  const std::string& name) {
    try {
        // Eval shares callDepth_ with user functions, so Eval calling itself is stopped by the
        // same limit.
        if (callDepth_ >= kMaxCallDepth) {
            throw Error("texts are evaluated inside each other more than " +
                        std::to_string(kMaxCallDepth) + " deep");
        }
        CheckStack();
        std::unique_ptr<Program> program;
        const std::string display = name.empty() ? "Eval" : name;
        try {
            // Parse errors are placed inside the evaluated text under the name given, or "Eval",
            // with their own line and column.
            program = ParseScript(text, display);
        } catch (const ScriptError& e) {
            throw PlacedError(e.what(), WhereIn(display, {e.Line(), e.Column()}));
        }
        // The text resolves paths from the folder of the code that called Eval.
        program->folder = place_ != nullptr ? place_->folder : "";
        ++callDepth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{callDepth_};
        // A text that defines no functions and no anonymous ones is run and its tree freed on
        // return; any function, named or not, needs the program kept, so it is registered.
        if (program->functions.empty() && program->unnamed.empty()) {
            // Nothing in it outlives the evaluation (an Eval in a loop keeps no trees).
            return RunIn(*program, *scope_);
        }
        const Program& p = Register(std::move(program));
        return RunIn(p, *scope_);
    } catch (const PlacedError& e) {
        throw PlacedError(e, Where(site.pos));
    } catch (const Error& e) {
        throw PlacedError("Eval: " + std::string(e.what()), Where(site.pos));
    }
}

EngineValue Interpreter::EvalUnary(const Expr& e) {
    EngineValue v = Eval(*e.args[0]);
    // '!' accepts only true or false.
    if (e.name == "!") {
        if (v.type != T::Bool) {
            throw Error("'!' needs true or false, got " + v.Describe());
        }
        return EngineValue::Of(!v.boolean);
    }
    if (!IsNumber(v)) {
        throw Error("'" + e.name + "' needs a number, got " + v.Describe());
    }
    if (e.name == "+") {
        return v;
    }
    // Negation goes through 64 bits, so -(-2147483648) gives 2147483648, which Whole refuses.
    return v.type == T::Int ? Whole(-std::int64_t{v.integer}, e.name)
                            : EngineValue::OfFloat(-v.number);
}

EngineValue Interpreter::EvalBinary(const Expr& e) {
    const std::string& op = e.name;
    if (op == "&&" || op == "||") {
        EngineValue a = Eval(*e.args[0]);
        if (a.type != T::Bool) {
            throw Error("'" + op + "' needs true or false, got " + a.Describe());
        }
        // The left side decides when it is false for && or true for ||: with &&, true != false
        // returns a as false; with ||, false != true returns a as true. The result is always the
        // Bool operand itself.
        if ((op == "&&") != a.boolean) {
            return a; // decided by the left side alone
        }
        EngineValue b = Eval(*e.args[1]);
        if (b.type != T::Bool) {
            throw Error("'" + op + "' needs true or false, got " + b.Describe());
        }
        return b;
    }
    EngineValue a;
    // Example: in 1 < x < 5, 1 < x is evaluated first; when true, x is evaluated a second time and
    // compared with 5.
    if (e.chained) {
        // The comparison before decides first; its right operand is evaluated again, as in
        // AviSynth+.
        EngineValue before = Eval(*e.args[0]);
        if (!before.boolean) {
            return before;
        }
        a = Eval(*e.args[0]->args[1]);
    } else {
        a = Eval(*e.args[0]);
    }
    EngineValue b = Eval(*e.args[1]);
    auto mismatch = [&]() -> Error {
        return Error("'" + op + "' cannot take " + a.Describe() + " and " + b.Describe());
    };
    const bool numbers = IsNumber(a) && IsNumber(b);
    const bool ints = a.type == T::Int && b.type == T::Int;
    auto number = [](const EngineValue& v) { return v.type == T::Int ? v.integer : v.number; };

    if (op == "+" || op == "++") {
        // '+' joins clips with UnalignedSplice and '++' with AlignedSplice, through CallBuiltin,
        // so chain depth and frame limits apply as for a written call.
        if (a.type == T::Clip && b.type == T::Clip) {
            const FunctionSpec* splice =
                table_.Find(op == "+" ? "UnalignedSplice" : "AlignedSplice");
            if (splice == nullptr) {
                throw mismatch();
            }
            std::vector<EngineValue> clips{a, b};
            const FunctionSpec& chosen = table_.Choose(*splice, clips);
            Arguments args = table_.Bind(chosen, clips);
            return CallBuiltin(e, chosen, args, clips, {});
        }
        if (op == "++") {
            throw Error("'++' joins clips only, got " + a.Describe() + " and " + b.Describe());
        }
        if (a.type == T::String && b.type == T::String) {
            // The combined length is checked before the strings are joined.
            if (a.text.size() + b.text.size() > kMaxStringBytes) {
                throw Error("'" + op + "' would make a string of more than " +
                            Megabytes(kMaxStringBytes) + ", the engine's limit");
            }
            return EngineValue::OfString(a.text + b.text);
        }
        if (!numbers) {
            throw mismatch();
        }
        // Two whole numbers stay whole, checked by Whole; any Float makes the result a Float.
        return ints ? Whole(std::int64_t{a.integer} + b.integer, op)
                    : EngineValue::OfFloat(number(a) + number(b));
    }
    if (op == "-" || op == "*" || op == "/" || op == "%") {
        if (!numbers) {
            throw mismatch();
        }
        if (op == "%" && !ints) {
            throw Error("'%' takes whole numbers only, got " + a.Describe() + " and " +
                        b.Describe());
        }
        if (ints) {
            const std::int64_t x = a.integer;
            const std::int64_t y = b.integer;
            if (op == "-") {
                return Whole(x - y, op);
            }
            if (op == "*") {
                return Whole(x * y, op);
            }
            // Whole-number division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
            // INT_MIN / -1 is 2147483648 in 64 bits and is refused by Whole.
            if (y == 0) {
                throw Error(op == "/" ? "division by zero" : "'%' by zero");
            }
            return Whole(op == "/" ? x / y : x % y, op);
        }
        const double x = number(a);
        const double y = number(b);
        if (op == "-") {
            return EngineValue::OfFloat(x - y);
        }
        if (op == "*") {
            return EngineValue::OfFloat(x * y);
        }
        return EngineValue::OfFloat(x / y);
    }
    // Comparisons.
    int order = 0;
    const bool equality = op == "==" || op == "!=" || op == "<>";
    if (numbers) {
        const double x = number(a);
        const double y = number(b);
        if (ints) {
            // Two whole numbers are compared as integers; a mixed pair is compared as doubles.
            order = a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        } else {
            order = x < y ? -1 : (x > y ? 1 : 0);
            // A NaN on either side makes the pair unordered, and only != and <> hold for it.
            if (std::isnan(x) || std::isnan(y)) {
                order = 2; // unordered: only != holds
            }
        }
    } else if (a.type == T::String && b.type == T::String) {
        // Strings order without regard to case, so "abc" == "ABC" holds.
        order = Compare(a.text, b.text);
    } else if (equality && a.type == b.type && a.type == T::Bool) {
        order = a.boolean == b.boolean ? 0 : 1;
    } else if (equality && a.type == b.type && a.type == T::Clip) {
        order = a.clip == b.clip ? 0 : 1;
    } else {
        throw mismatch();
    }
    bool result = false;
    if (op == "==") {
        result = order == 0;
    } else if (op == "!=" || op == "<>") {
        result = order != 0;
    } else if (order == 2) {
        result = false;
    } else if (op == "<") {
        result = order < 0;
    } else if (op == ">") {
        result = order > 0;
    } else if (op == "<=") {
        result = order <= 0;
    } else {
        result = order >= 0;
    }
    return EngineValue::Of(result);
}

} // namespace tov::engine::script
