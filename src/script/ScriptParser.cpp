/*
 * Builds the Program tree from the token list of ParseScript. Statements reads a block and
 * Statement picks the kind of statement by its first word. Expressions descend by precedence from
 * Expression through Or, And, Compare, Add, Multiply and Unary to Postfix and Primary. Named
 * function definitions move into program_.functions and leave no statement behind. Unnamed ones
 * move into program_.unnamed, with the expression keeping a plain pointer to them that stays valid
 * while the Program lives. Deeper bounds the parser's own nesting and Sealed bounds each node's
 * height, and every error is thrown as ScriptError at a token's position.
 */
#include "script/ScriptParser.h"

#include "base/Text.h"
#include "script/ScriptLexer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

namespace tov::script {

namespace {

// Compared without case, so "IF" and "While" are keywords too.
bool IsKeyword(std::string_view name) {
    for (const char* k : {"function", "global", "return", "if", "else", "while", "for", "try",
                          "catch", "break", "continue"}) {
        if (EqualsNoCase(name, k)) {
            return true;
        }
    }
    return false;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, Program& program)
        : t_(std::move(tokens)), program_(program) {}

    // braced says whether a '}' must end the block; that '}' is left for the caller, Braced, to
    // consume. A top-level block ends only at End, and a braced one only at '}'.
    Block Statements(bool braced) {
        Block block;
        for (;;) {
            SkipLineEnds();
            if (At().kind == Token::Kind::End) {
                if (braced) {
                    Fail(At(), "a '}' is missing: the block is not closed");
                }
                return block;
            }
            if (IsOp("}")) {
                if (!braced) {
                    Fail(At(), "a '}' that closes nothing");
                }
                return block;
            }
            // As in AviSynth+, a statement may follow another on the same line.
            StmtPtr s = Statement();
            // A null statement is a named function definition, already stored in the program.
            if (s) {
                block.push_back(std::move(s));
            }
        }
    }

private:
    // Past the end it gives the last token, which Tokenize always makes End, so look-ahead never
    // runs off the list.
    const Token& At(std::size_t ahead = 0) const {
        std::size_t k = i_ + ahead;
        return k < t_.size() ? t_[k] : t_.back();
    }
    bool IsOp(std::string_view op, std::size_t ahead = 0) const {
        const Token& t = At(ahead);
        return t.kind == Token::Kind::Operator && t.text == op;
    }
    bool IsWord(std::string_view word, std::size_t ahead = 0) const {
        const Token& t = At(ahead);
        return t.kind == Token::Kind::Name && EqualsNoCase(t.text, word);
    }
    void SkipLineEnds() {
        while (At().kind == Token::Kind::LineEnd) {
            ++i_;
        }
    }

    static std::string Describe(const Token& t) {
        switch (t.kind) {
        case Token::Kind::Name:
            return "'" + t.text + "'";
        case Token::Kind::Int:
        case Token::Kind::Float:
            return "the number " + t.text;
        case Token::Kind::String:
            return "a string";
        case Token::Kind::Operator:
            return "'" + t.text + "'";
        case Token::Kind::LineEnd:
            return "the end of the line";
        case Token::Kind::End:
            return "the end of the script";
        }
        return "";
    }

    [[noreturn]] void Fail(const Token& at, const std::string& text) const {
        throw ScriptError(at.pos.line, at.pos.column, text);
    }

    // Consumes op or throws, naming where it was expected and what stood there instead, e.g.
    // "expected ')' after the condition of if, found the end of the line".
    void Expect(std::string_view op, const std::string& where) {
        if (!IsOp(op)) {
            Fail(At(), "expected '" + std::string(op) + "' " + where + ", found " + Describe(At()));
        }
        ++i_;
    }

    // Returns and consumes the current name token, or throws with a description of what stood
    // there.
    std::string Name(const std::string& what) {
        if (At().kind != Token::Kind::Name) {
            Fail(At(), "expected " + what + ", found " + Describe(At()));
        }
        return t_[i_++].text;
    }

    // Raises depth_ while a construct is being read and lowers it when the scope ends, also when
    // an exception leaves it. Going past kMaxNesting throws at the token that began the construct.
    struct Deeper {
        Deeper(Parser& p, const Token& at) : p_(p) {
            if (++p_.depth_ > kMaxNesting) {
                p_.Fail(at, "the script nests more than " + std::to_string(kMaxNesting) +
                                " levels deep");
            }
        }
        ~Deeper() { --p_.depth_; }
        Parser& p_;
    };

    StmtPtr Make(Stmt::Kind kind, const Token& at) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->pos = at.pos;
        return s;
    }

    // Line ends before the '{' are allowed, so the brace may sit on the next line. Statements
    // stops at the '}', which the increment below consumes.
    Block Braced(const std::string& what) {
        SkipLineEnds();
        Deeper d(*this, At());
        Expect("{", what);
        Block b = Statements(true);
        ++i_; // the '}'
        return b;
    }

    // Looks past line ends for a word that continues a statement ("else", "catch").
    bool Continues(std::string_view word) {
        // If the word is found, the line ends before it and the word itself are consumed.
        // Otherwise the cursor does not move, so a newline after "}" does not end an if before its
        // else.
        std::size_t k = 0;
        while (At(k).kind == Token::Kind::LineEnd) {
            ++k;
        }
        if (!IsWord(word, k)) {
            return false;
        }
        i_ += k + 1;
        return true;
    }

    StmtPtr Statement() {
        const Token& first = At();
        if (first.kind == Token::Kind::Name) {
            // "function" followed by a name defines a named function, and followed by '(', '[' or
            // '{' it is an unnamed function read as an expression. Anything else is an error.
            if (EqualsNoCase(first.text, "function") && At(1).kind == Token::Kind::Name) {
                Function();
                return nullptr;
            }
            if (EqualsNoCase(first.text, "function") && !IsOp("(", 1) && !IsOp("[", 1) &&
                !IsOp("{", 1)) {
                Fail(At(1), "expected the name of the function, found " + Describe(At(1)));
            }
            if (EqualsNoCase(first.text, "global")) {
                ++i_;
                const Token& at = At();
                // The position of the name, not of "global", becomes the statement's position.
                std::string name = Name("the name of a global variable");
                Expect("=", "after global " + name);
                StmtPtr s = Make(Stmt::Kind::Assign, at);
                s->name = name;
                // key holds the name in lower case, as names here are compared without case.
                s->key = Lower(name);
                s->global = true;
                s->exprs.push_back(Expression());
                return s;
            }
            if (EqualsNoCase(first.text, "return")) {
                ++i_;
                StmtPtr s = Make(Stmt::Kind::Return, first);
                // return takes no value when the line, the script or the block ends right after
                // it.
                if (At().kind != Token::Kind::LineEnd && At().kind != Token::Kind::End &&
                    !IsOp("}")) {
                    s->exprs.push_back(Expression());
                }
                return s;
            }
            if (EqualsNoCase(first.text, "break") || EqualsNoCase(first.text, "continue")) {
                // loops_ counts the while and for bodies around this statement. ParamsAndBody sets
                // it to 0 for a function body, so break in a function that sits inside a loop is
                // still rejected.
                if (loops_ == 0) {
                    Fail(first, "'" + first.text + "' outside a while or for loop");
                }
                ++i_;
                return Make(EqualsNoCase(first.text, "break") ? Stmt::Kind::Break
                                                              : Stmt::Kind::Continue,
                            first);
            }
            // "if", "while" and "for" count as statements only with '(' next. Otherwise they fall
            // through, and Primary rejects them as keywords used as a value.
            if (EqualsNoCase(first.text, "if") && IsOp("(", 1)) {
                return If();
            }
            if (EqualsNoCase(first.text, "while") && IsOp("(", 1)) {
                ++i_;
                StmtPtr s = Make(Stmt::Kind::While, first);
                s->exprs.push_back(Condition("while"));
                // The count is raised only around the body, not around the condition.
                ++loops_;
                s->body = Braced("after while (...)");
                --loops_;
                return s;
            }
            if (EqualsNoCase(first.text, "for") && IsOp("(", 1)) {
                return For();
            }
            if (EqualsNoCase(first.text, "try")) {
                ++i_;
                StmtPtr s = Make(Stmt::Kind::Try, first);
                s->body = Braced("after try");
                // The catch may sit on a later line, after line ends.
                if (!Continues("catch")) {
                    Fail(At(), "a try block needs its catch (name) { ... }");
                }
                Expect("(", "after catch");
                s->name = Name("the name of the variable that takes the message");
                s->key = Lower(s->name);
                Expect(")", "after catch (" + s->name);
                s->other = Braced("after catch (...)");
                return s;
            }
            if (EqualsNoCase(first.text, "else") || EqualsNoCase(first.text, "catch")) {
                Fail(first, "'" + first.text + "' without the '" +
                                (EqualsNoCase(first.text, "else") ? "if" : "try") +
                                "' it belongs to");
            }
            // A name followed by a single '=' assigns. "==" is its own token and so reads as a
            // comparison.
            if (IsOp("=", 1)) {
                if (IsKeyword(first.text)) {
                    Fail(first, "'" + first.text + "' is a keyword, not a variable");
                }
                i_ += 2;
                StmtPtr s = Make(Stmt::Kind::Assign, first);
                s->name = first.text;
                s->key = Lower(first.text);
                s->exprs.push_back(Expression());
                return s;
            }
        }
        StmtPtr s = Make(Stmt::Kind::Expression, first);
        s->exprs.push_back(Expression());
        // An '=' left after a whole expression, as in "a[0] = 1" or "c.x = 1", means the left side
        // was no plain name.
        if (IsOp("=")) {
            Fail(At(), "the left side of '=' must be a variable name (an array is changed with "
                       "ArraySet, which gives the changed array)");
        }
        return s;
    }

    ExprPtr Condition(const std::string& keyword) {
        Expect("(", "after " + keyword);
        ExprPtr c = Expression();
        Expect(")", "after the condition of " + keyword);
        return c;
    }

    StmtPtr If() {
        const Token& first = At();
        // One Deeper covers the whole chain, so a long else-if chain costs one level.
        Deeper d(*this, first);
        ++i_;
        StmtPtr s = Make(Stmt::Kind::If, first);
        s->exprs.push_back(Condition("if"));
        s->body = Braced("after if (...)");
        // An "else if" chain is one statement, however long: it does not nest.
        while (Continues("else")) {
            // An "else" not followed by "if (" takes a block as the final else and ends the chain.
            if (!IsWord("if") || !IsOp("(", 1)) {
                s->other = Braced("after else");
                break;
            }
            ++i_;
            s->exprs.push_back(Condition("if"));
            s->more.push_back(Braced("after if (...)"));
        }
        return s;
    }

    StmtPtr For() {
        const Token& first = At();
        // Skips "for" and the '(' that Statement has already checked.
        i_ += 2;
        StmtPtr s = Make(Stmt::Kind::For, first);
        s->name = Name("the loop variable after for (");
        s->key = Lower(s->name);
        Expect("=", "after the loop variable " + s->name);
        // exprs holds the first value, the last value and, when another comma follows, a third
        // value.
        s->exprs.push_back(Expression());
        Expect(",", "between the first and the last value of the loop");
        s->exprs.push_back(Expression());
        if (IsOp(",")) {
            ++i_;
            s->exprs.push_back(Expression());
        }
        Expect(")", "after the values of the loop");
        ++loops_;
        s->body = Braced("after for (...)");
        --loops_;
        return s;
    }

    static bool TypeWord(std::string_view w, Param& param) {
        // "array" is AviSynth+'s other name for "val_array".
        if (EqualsNoCase(w, "array") || EqualsNoCase(w, "array_nz")) {
            param.type = Param::Type::Any;
            param.array = true;
            param.nonEmpty = w.size() > 5;
            return true;
        }
        std::string_view base = w;
        bool array = false;
        bool nonEmpty = false;
        // Strips a suffix and reads the rest with the other overload: "int_array_nz" gives Int,
        // array, non-empty, and "string_array" gives String, array. tail.size() > 6 marks
        // "_array_nz" (9 characters) apart from "_array" (6). The suffix must leave text before
        // it, so "_array" alone is no type.
        for (std::string_view tail : {std::string_view("_array_nz"), std::string_view("_array")}) {
            if (base.size() > tail.size() &&
                EqualsNoCase(base.substr(base.size() - tail.size()), tail)) {
                base.remove_suffix(tail.size());
                array = true;
                nonEmpty = tail.size() > 6;
                break;
            }
        }
        Param::Type type;
        if (!TypeWord(base, type)) {
            return false;
        }
        param.type = type;
        param.array = array;
        param.nonEmpty = nonEmpty;
        return true;
    }

    // The plain types, matched without case; "val" is Any.
    static bool TypeWord(std::string_view w, Param::Type& type) {
        static const struct {
            const char* word;
            Param::Type type;
        } kTypes[] = {{"clip", Param::Type::Clip},     {"int", Param::Type::Int},
                      {"float", Param::Type::Float},   {"bool", Param::Type::Bool},
                      {"string", Param::Type::String}, {"val", Param::Type::Any},
                      {"func", Param::Type::Function}};
        for (const auto& t : kTypes) {
            if (EqualsNoCase(w, t.word)) {
                type = t.type;
                return true;
            }
        }
        return false;
    }

    void Function() {
        // At(1) is the name that Statement checked; both "function" and the name are consumed.
        const Token& at = At(1);
        i_ += 2;
        auto f = std::make_unique<FunctionDef>();
        f->name = at.text;
        f->key = Lower(at.text);
        f->pos = at.pos;
        if (IsKeyword(f->name)) {
            Fail(at, "'" + f->name + "' is a keyword, not a function name");
        }
        SkipLineEnds();
        // Line ends may also stand between the name and '('.
        if (IsOp("[")) {
            Fail(At(), "function " + f->name +
                           ": only a function written as a value takes variables along "
                           "(function [a](x) { ... }), not one with a name");
        }
        Expect("(", "after function " + f->name);
        ParamsAndBody(*f);
        program_.functions.push_back(std::move(f));
    }

    // function [captures](params) { ... } as a value; "function" is the current token.
    ExprPtr Unnamed() {
        const Token& at = At();
        Deeper d(*this, at);
        ++i_;
        auto f = std::make_unique<FunctionDef>();
        // The made-up name holds the line of "function"; no key is set.
        f->name = "function at line " + std::to_string(at.pos.line);
        f->pos = at.pos;
        if (IsOp("[")) {
            ++i_;
            // Captured names are stored in lower case, and a ']' right after '[' gives an empty
            // capture list.
            while (!IsOp("]")) {
                if (!f->captures.empty()) {
                    Expect(",", "between the variables a function takes along");
                }
                const Token& n = At();
                std::string name = Name("the name of a variable the function takes along");
                if (IsKeyword(name)) {
                    Fail(n, "'" + name + "' is a keyword, not a variable");
                }
                f->captures.push_back(Lower(name));
            }
            ++i_;
        }
        // Without '(' the function takes no parameters, so "function { x }" and "function [a] { a
        // }" are both allowed.
        if (IsOp("(")) {
            ++i_;
            ParamsAndBody(*f);
        } else {
            ParamsAndBody(*f, false);
        }
        ExprPtr e = Node(Expr::Kind::Function, at.pos);
        e->name = f->name;
        // The expression points at the definition, which the program owns through unnamed.
        e->function = f.get();
        program_.unnamed.push_back(std::move(f));
        return e;
    }

    // The parameters after "(" (unless there are none) and the body.
    void ParamsAndBody(FunctionDef& def, bool withParams = true) {
        FunctionDef* f = &def;
        // On entry the '(' has already been consumed, and an immediate ')' means no parameters.
        if (withParams && !IsOp(")")) {
            for (;;) {
                Param p;
                const Token& t = At();
                // A type word comes first only when the token after it is a name or a string. In
                // "int x", int is a type, while a lone "x" is a parameter without type.
                if (t.kind == Token::Kind::Name &&
                    (At(1).kind == Token::Kind::Name || At(1).kind == Token::Kind::String)) {
                    if (!TypeWord(t.text, p)) {
                        Fail(t, "'" + t.text +
                                    "' is no type: val, bool, int, float, string, clip or func, "
                                    "or one of these with _array or _array_nz, or array");
                    }
                    ++i_;
                }
                const Token& n = At();
                // A quoted parameter name, as in int "size", marks the parameter optional.
                if (n.kind == Token::Kind::String) {
                    p.optional = true;
                    p.name = n.text;
                } else if (n.kind == Token::Kind::Name) {
                    p.name = n.text;
                } else {
                    Fail(n,
                         "expected a parameter of function " + f->name + ", found " + Describe(n));
                }
                ++i_;
                p.key = Lower(p.name);
                // Duplicates are found by key, so "x" and "X" clash.
                for (const Param& q : f->params) {
                    if (q.key == p.key) {
                        Fail(n, "function " + f->name + " has two parameters named " + p.name);
                    }
                }
                f->params.push_back(std::move(p));
                if (IsOp(")")) {
                    break;
                }
                Expect(",", "between the parameters of function " + f->name);
            }
        }
        // The closing ')' was left by the loop above, or by the no-parameter test, and is consumed
        // here.
        if (withParams) {
            ++i_;
        }
        // A loop around the definition is not one inside its body.
        const int loops = loops_;
        loops_ = 0;
        f->body = Braced("around the body of function " + f->name);
        loops_ = loops;
    }

    // Checks how deep the finished node's tree goes: evaluating it and letting it go recurse
    // that deep, and a long chain of operators ("a + b + c ...") nests without parentheses.
    ExprPtr Sealed(ExprPtr e) {
        // Height is one more than the tallest child among positional and named arguments, so in "a
        // + b + c" the inner sum sits one level below the outer one.
        int height = 0;
        for (const ExprPtr& a : e->args) {
            height = std::max(height, a->height);
        }
        for (const NamedArg& n : e->named) {
            height = std::max(height, n.value->height);
        }
        e->height = height + 1;
        // A chain like "1 + 1 + ... + 1" is built by the loop in LeftToRight without nested calls,
        // so Deeper never sees its depth; this check does.
        if (e->height > kMaxExpressionDepth) {
            throw ScriptError(e->pos.line, e->pos.column,
                              "the expression is more than " + std::to_string(kMaxExpressionDepth) +
                                  " operations deep");
        }
        return e;
    }

    ExprPtr Node(Expr::Kind kind, const Position& pos) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->pos = pos;
        return e;
    }

    ExprPtr Expression() {
        Deeper d(*this, At());
        ExprPtr c = Or();
        if (!IsOp("?")) {
            return c;
        }
        Position at = At().pos;
        ++i_;
        // Both branches are read with Expression, so "a ? b : c ? d : e" groups as "a ? b : (c ? d
        // : e)".
        ExprPtr yes = Expression();
        Expect(":", "in 'condition ? value : value'");
        ExprPtr no = Expression();
        ExprPtr e = Node(Expr::Kind::Ternary, at);
        e->args.push_back(std::move(c));
        e->args.push_back(std::move(yes));
        e->args.push_back(std::move(no));
        return Sealed(std::move(e));
    }

    template <typename Next>
    ExprPtr LeftToRight(std::initializer_list<const char*> ops, Next next) {
        // next is the method for the next tighter level. The loop groups operators from the left,
        // so "a - b - c" becomes (a - b) - c, with each operator kept in name.
        ExprPtr left = (this->*next)();
        for (;;) {
            const char* found = nullptr;
            for (const char* op : ops) {
                if (IsOp(op)) {
                    found = op;
                    break;
                }
            }
            if (found == nullptr) {
                return left;
            }
            Position at = At().pos;
            ++i_;
            ExprPtr right = (this->*next)();
            ExprPtr e = Node(Expr::Kind::Binary, at);
            e->name = found;
            e->args.push_back(std::move(left));
            e->args.push_back(std::move(right));
            left = Sealed(std::move(e));
        }
    }

    ExprPtr Or() { return LeftToRight({"||"}, &Parser::And); }
    ExprPtr And() { return LeftToRight({"&&"}, &Parser::Compare); }
    // AviSynth reads "a < b < c" as "a < b && b < c": each comparison after the first is
    // chained to the one before it and compares that one's right operand.
    ExprPtr Compare() {
        ExprPtr left = Add();
        bool chained = false;
        for (;;) {
            std::string_view found;
            for (const std::string_view op : {"==", "!=", "<>", "<=", ">=", "<", ">"}) {
                if (IsOp(op.data())) {
                    found = op;
                    break;
                }
            }
            if (found.empty()) {
                return left;
            }
            Position at = At().pos;
            ++i_;
            ExprPtr right = Add();
            ExprPtr e = Node(Expr::Kind::Binary, at);
            e->name.assign(found.data(), found.size());
            // The first comparison gets chained false and each later one true, so "a < b < c"
            // becomes a chained '<' over the unchained "a < b" and c.
            e->chained = chained;
            e->args.push_back(std::move(left));
            e->args.push_back(std::move(right));
            left = Sealed(std::move(e));
            chained = true;
        }
    }
    // "++" shares the level of '+' and '-'.
    ExprPtr Add() { return LeftToRight({"++", "+", "-"}, &Parser::Multiply); }
    ExprPtr Multiply() { return LeftToRight({"*", "/", "%"}, &Parser::Unary); }

    ExprPtr Unary() {
        // Prefix operators apply right to left, so "- - 5" and "!!x" are read by recursion, each
        // step guarded by Deeper.
        if (IsOp("-") || IsOp("+") || IsOp("!")) {
            Deeper d(*this, At());
            Position at = At().pos;
            std::string op = At().text;
            ++i_;
            ExprPtr operand = Unary();
            // Folding also reaches a parenthesised literal, since Primary returns "(5)" as the
            // literal itself: "-(5)" gives the literal -5, and "- -5" folds twice to 5.
            if (op == "-" && operand->kind == Expr::Kind::Literal) {
                // Folded, so that a negative number is one value as in the generated form.
                Literal& v = operand->value;
                // operand->name holds the number as written, so the message quotes the user's own
                // text.
                if (v.type == Literal::Type::Int && v.integer == INT_MIN) {
                    // $80000000 is already the lowest whole number; AviSynth+ would overflow.
                    throw ScriptError(at.line, at.column,
                                      "the number '-" + operand->name +
                                          "' is below the lowest whole number (" +
                                          std::to_string(INT_MIN) + ")");
                }
                if (v.type == Literal::Type::Int) {
                    v = Literal::OfInt(-v.integer);
                    // The folded literal takes the position of the minus sign.
                    operand->pos = at;
                    return operand;
                }
                if (v.type == Literal::Type::Float) {
                    v = Literal::OfFloat(-v.number);
                    operand->pos = at;
                    return operand;
                }
            }
            // '+', '!', and '-' on anything but a number literal stay Unary nodes.
            ExprPtr e = Node(Expr::Kind::Unary, at);
            e->name = op;
            e->args.push_back(std::move(operand));
            return Sealed(std::move(e));
        }
        return Postfix();
    }

    ExprPtr Postfix() {
        ExprPtr e = Primary();
        // Postfix operators bind tighter than any prefix one and chain from the left, so "-x.f"
        // negates x.f, and "a.g(1)[0](2)" is read step by step.
        while (IsOp(".") || IsOp("[") || IsOp("(")) {
            if (IsOp("(")) {
                // A call of what the expression gives: "f(1)(2)", "function (x) { x }(2)".
                ExprPtr call = Node(Expr::Kind::CallValue, At().pos);
                call->name = "function";
                call->args.push_back(std::move(e));
                Arguments(*call);
                e = Sealed(std::move(call));
                continue;
            }
            if (IsOp("[")) {
                // a[i, j] stands for ArrayGet(a, i, j).
                ExprPtr index = Node(Expr::Kind::Call, At().pos);
                index->name = "ArrayGet";
                index->key = "arrayget";
                index->dotted = true;
                index->args.push_back(std::move(e));
                Items(*index, "array indexing");
                // args[0] is the array itself, so fewer than two entries means "a[]".
                if (index->args.size() < 2) {
                    // Where AviSynth+ points: past the "[]".
                    Fail(At(), "array indexing must have at least one index");
                }
                e = Sealed(std::move(index));
                continue;
            }
            // The call takes the position of the name after '.', and the value before it becomes
            // the first argument. Parentheses are optional, so "c.f" is a call with c as its only
            // argument.
            Position at = At(1).pos;
            ++i_;
            std::string name = Name("the name of a function after '.'");
            ExprPtr call = Node(Expr::Kind::Call, at);
            call->name = name;
            call->key = Lower(name);
            call->dotted = true;
            call->args.push_back(std::move(e));
            if (IsOp("(")) {
                Arguments(*call);
            }
            e = Sealed(std::move(call));
        }
        return e;
    }

    // The values between '[' and ']', separated by commas.
    void Items(Expr& e, const std::string& what) {
        Deeper d(*this, At());
        e.parentheses = true;
        ++i_;
        // An empty "[]" adds no items. A trailing comma is not accepted, since a value must follow
        // each ','.
        if (IsOp("]")) {
            ++i_;
            return;
        }
        for (;;) {
            e.args.push_back(Expression());
            if (IsOp("]")) {
                ++i_;
                return;
            }
            if (!IsOp(",")) {
                Fail(At(), "expected ',' or ']' in " + what + ", found " + Describe(At()));
            }
            ++i_;
        }
    }

    void Arguments(Expr& call) {
        Deeper d(*this, At());
        call.parentheses = true;
        ++i_;
        if (IsOp(")")) {
            ++i_;
            return;
        }
        for (;;) {
            // A name followed by a single '=' starts a named argument; "f(a == b)" stays
            // positional because "==" is another token.
            if (At().kind == Token::Kind::Name && IsOp("=", 1)) {
                NamedArg a;
                a.name = At().text;
                a.key = Lower(a.name);
                // Named arguments are compared by lower-cased key, so "Size=1, size=2" counts as
                // given twice.
                for (const NamedArg& b : call.named) {
                    if (b.key == a.key) {
                        Fail(At(), call.name + ": the argument " + a.name + " is given twice");
                    }
                }
                i_ += 2;
                a.value = Expression();
                call.named.push_back(std::move(a));
            } else {
                // Once one argument has a name, each later one must have a name too.
                if (!call.named.empty()) {
                    Fail(At(), call.name + ": an argument without a name after a named one");
                }
                call.args.push_back(Expression());
            }
            if (IsOp(")")) {
                ++i_;
                return;
            }
            if (!IsOp(",")) {
                Fail(At(), "expected ',' or ')' in the arguments of " + call.name + ", found " +
                               Describe(At()));
            }
            ++i_;
        }
    }

    ExprPtr Primary() {
        const Token& t = At();
        switch (t.kind) {
        case Token::Kind::Int: {
            ++i_;
            ExprPtr e = Node(Expr::Kind::Literal, t.pos);
            e->value = Literal::OfInt(t.integer);
            // The written text is kept so that Unary can quote the number as written when negating
            // INT_MIN.
            e->name = t.text;
            return e;
        }
        case Token::Kind::Float: {
            ++i_;
            ExprPtr e = Node(Expr::Kind::Literal, t.pos);
            e->value = Literal::OfFloat(t.number);
            return e;
        }
        case Token::Kind::String: {
            ++i_;
            ExprPtr e = Node(Expr::Kind::Literal, t.pos);
            e->value = Literal::OfString(t.text);
            return e;
        }
        case Token::Kind::Name: {
            // "function" followed by '(', '[' or '{' starts a function value.
            if (EqualsNoCase(t.text, "function") &&
                (IsOp("(", 1) || IsOp("[", 1) || IsOp("{", 1))) {
                return Unnamed();
            }
            ++i_;
            // true, yes, false and no are literals in any case, matched before the keyword test.
            for (auto [word, truth] :
                 {std::pair{"true", true}, {"yes", true}, {"false", false}, {"no", false}}) {
                if (EqualsNoCase(t.text, word)) {
                    ExprPtr e = Node(Expr::Kind::Literal, t.pos);
                    e->value = Literal::OfBool(truth);
                    return e;
                }
            }
            if (IsKeyword(t.text)) {
                Fail(t, "'" + t.text + "' cannot stand here");
            }
            if (IsOp("(")) {
                ExprPtr e = Node(Expr::Kind::Call, t.pos);
                e->name = t.text;
                e->key = Lower(t.text);
                Arguments(*e);
                // func(Name) with one plain variable and nothing named becomes a FunctionName node
                // with no arguments and height 1, not a call. func with anything else stays an
                // ordinary call.
                if (e->key == "func" && e->args.size() == 1 && e->named.empty() &&
                    e->args[0]->kind == Expr::Kind::Variable) {
                    // func(Name): the function of that name as a value.
                    e->kind = Expr::Kind::FunctionName;
                    e->name = e->args[0]->name;
                    e->key = e->args[0]->key;
                    e->args.clear();
                    e->height = 1;
                    return e;
                }
                return Sealed(std::move(e));
            }
            ExprPtr e = Node(Expr::Kind::Variable, t.pos);
            e->name = t.text;
            e->key = Lower(t.text);
            return e;
        }
        case Token::Kind::Operator:
            if (t.text == "[") {
                // [a, b] stands for Array(a, b); it never takes last.
                ExprPtr e = Node(Expr::Kind::Call, t.pos);
                e->name = "Array";
                e->key = "array";
                e->dotted = true;
                Items(*e, "the array");
                return Sealed(std::move(e));
            }
            // Parentheses only group: the inner expression is returned as it is, with no node of
            // its own, and the error message names where the '(' stood.
            if (t.text == "(") {
                Deeper d(*this, t);
                ++i_;
                ExprPtr e = Expression();
                Expect(")", "to close the '(' of line " + std::to_string(t.pos.line) + ", column " +
                                std::to_string(t.pos.column));
                return e;
            }
            break;
        default:
            break;
        }
        // Operators other than '[' and '(', line ends and End cannot start a value.
        Fail(t, "expected a value, found " + Describe(t));
    }

    // The owned token list; i_ indexes it, and At keeps look-ahead inside it.
    std::vector<Token> t_;
    std::size_t i_ = 0;
    Program& program_;
    // Nesting of the constructs being read, changed only through Deeper.
    int depth_ = 0;
    int loops_ = 0; // loops around the statement being read
};

} // namespace

// The words TypeWord reads, with Any printed as "val".
const char* ParamTypeName(Param::Type type) {
    switch (type) {
    case Param::Type::Clip:
        return "clip";
    case Param::Type::Int:
        return "int";
    case Param::Type::Float:
        return "float";
    case Param::Type::Bool:
        return "bool";
    case Param::Type::String:
        return "string";
    case Param::Type::Any:
        return "val";
    case Param::Type::Function:
        return "func";
    }
    return "";
}

std::string ParamTypeName(const Param& param) {
    if (!param.array) {
        return ParamTypeName(param.type);
    }
    // Arrays add the suffix to the base name, so a parameter written "array" prints as "val_array"
    // and "array_nz" as "val_array_nz".
    return std::string(ParamTypeName(param.type)) + (param.nonEmpty ? "_array_nz" : "_array");
}

// The whole token list is built before parsing starts. Tokenize and the parser both throw
// ScriptError, so a Program is returned only when the whole text has been read.
std::unique_ptr<Program> ParseScript(std::string_view text, const std::string& file) {
    auto program = std::make_unique<Program>();
    program->file = file;
    Parser parser(Tokenize(text), *program);
    program->statements = parser.Statements(false);
    return program;
}

} // namespace tov::script
