#pragma once
// The syntax tree of a script in AviSynth's language: expressions, statements and the user
// functions a script defines. Names are kept as written (for messages) and in lower case
// (AviSynth ignores letter case in names), so that evaluation never folds case again.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tov::script {

// A value written in the script: a number, a string or a truth word.
struct Literal {
    enum class Type { Bool, Int, Float, String };
    Type type = Type::Int;
    bool boolean = false;
    int integer = 0;
    double number = 0.0;
    std::string text;

    static Literal OfBool(bool b) {
        Literal v;
        v.type = Type::Bool;
        v.boolean = b;
        return v;
    }
    static Literal OfInt(int i) {
        Literal v;
        v.type = Type::Int;
        v.integer = i;
        v.number = i;
        return v;
    }
    static Literal OfFloat(double f) {
        Literal v;
        v.type = Type::Float;
        v.number = f;
        return v;
    }
    static Literal OfString(std::string s) {
        Literal v;
        v.type = Type::String;
        v.text = std::move(s);
        return v;
    }
};

struct Position {
    int line = 0;
    int column = -1; // from 0, as AviSynth+ counts; -1 when unknown (the generated form is
                     // read by lines)
};

struct Expr;
struct FunctionDef;
using ExprPtr = std::unique_ptr<Expr>;

struct NamedArg {
    std::string name;
    std::string key;
    ExprPtr value;
};

struct Expr {
    // Function: a function written in place, "function [captures](params) { ... }";
    // FunctionName: "func(Name)"; CallValue: a call of the value of args[0] ("f(1)(2)").
    enum class Kind {
        Literal,
        Variable,
        Call,
        Unary,
        Binary,
        Ternary,
        Function,
        FunctionName,
        CallValue
    };
    // Operators, as written: "-", "!", "+", "++", "*", "==", "&&" ...
    Kind kind = Kind::Literal;
    Position pos;
    Literal value;             // Literal
    std::string name;          // Variable, Call: as written; Unary, Binary: the operator;
                               // Literal: a whole number as written
    std::string key;           // Variable, Call: lower case
    std::vector<ExprPtr> args; // Call: positional (the receiver first in the dot form);
                               // Unary: 1, Binary: 2, Ternary: 3 (condition, then, else)
    std::vector<NamedArg> named;
    bool dotted = false;      // Call: "a.F(...)"; such a call never takes last
    bool parentheses = false; // Call: written with "(...)"
    bool chained = false;     // Binary: a comparison after another, "b < c" of "a < b < c"; args[0]
                              // is the one before
    int height = 1;           // levels of the tree below and with this node
    const FunctionDef* function = nullptr; // Function
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Stmt {
    enum class Kind { Expression, Assign, Return, If, While, For, Try, Break, Continue };
    Kind kind = Kind::Expression;
    Position pos;
    std::string name; // Assign, For: the variable; Try: the variable of the message
    std::string key;
    bool global = false;        // Assign
    std::vector<ExprPtr> exprs; // Expression, Assign, Return: 1; If: the conditions of the if
                                // and of each "else if"; While: condition; For: first, last
                                // and (optional) step
    Block body;                 // If: then; While, For: loop; Try: try
    std::vector<Block> more;    // If: the block of each "else if", in order
    Block other;                // If: else; Try: catch
};

struct Param {
    enum class Type { Clip, Int, Float, Bool, String, Any, Function };
    Type type = Type::Any;
    std::string name;
    std::string key;
    bool optional = false; // written in quotes: may be left out or given by name
    bool array = false;    // "int_array", "val_array" ...: an array of values of the type
    bool nonEmpty = false; // "..._array_nz": an array of one value or more
};

struct Program;

struct FunctionDef {
    std::string name; // for one written in place: "function at line N"
    std::string key;  // empty for one written in place
    Position pos;
    std::vector<Param> params;
    std::vector<std::string> captures; // lower case: variables whose values it takes along
    Block body;
    const Program* program = nullptr; // where it was defined
};

// One script (a file, or the text given to Eval). Functions are collected while parsing:
// AviSynth knows a script's functions before its first statement runs.
struct Program {
    std::string file;   // its name in messages
    std::string folder; // relative file names in it are taken from here
    Block statements;
    std::vector<std::unique_ptr<FunctionDef>> functions;
    std::vector<std::unique_ptr<FunctionDef>> unnamed; // written in place, as values
};

const char* ParamTypeName(Param::Type type);
// "int", "int_array", "val_array_nz" ...
std::string ParamTypeName(const Param& param);

} // namespace tov::script
