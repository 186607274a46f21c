/*
 * Checks a parameter value before it is written into a filter's script line, and warns when a
 * numeric value lies outside its bounds. CheckParameterValue first refuses line breaks and control
 * characters. A string type may then hold anything but a double quote, and every other type goes
 * to ExpressionProblem. That tokenizes the value, looks for brackets and commas that would break
 * the call and for a '#' comment, and finally parses the value wrapped as F(value) to see that it
 * stays one positional argument. RangeWarning reads plain numbers only.
 */
#include "graph/ParameterValueCheck.h"

#include "base/Text.h"

#include "script/ScriptLexer.h"
#include "script/ScriptParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace tov {

namespace {

using script::Expr;
using script::Stmt;
using script::Token;

// The value as the message quotes it: one readable line, whatever the user typed.
std::string Shown(std::string_view value, std::size_t kLongest = 40) {
    // At most kLongest bytes are kept, and each control byte shows as '?': a 45-byte value shows
    // as its first 40 bytes followed by "...".
    std::string out;
    for (char c : value.substr(0, kLongest)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (value.size() > kLongest) {
        out += "...";
    }
    return out;
}

// What breaks the call when the tokens of the value are put between its brackets, said the
// way a user can act on; empty when nothing of that kind shows.
std::string CallBreaker(const std::vector<Token>& tokens) {
    static const std::string_view kOpen = "([{";
    static const std::string_view kClose = ")]}";
    // A stack of the brackets still open, innermost last.
    std::vector<char> open;
    for (const Token& t : tokens) {
        // Only one-character operators can be brackets or commas; strings and other tokens are
        // passed over.
        if (t.kind != Token::Kind::Operator || t.text.size() != 1) {
            continue;
        }
        const char c = t.text[0];
        if (kOpen.find(c) != std::string_view::npos) {
            open.push_back(c);
        } else if (const std::size_t k = kClose.find(c); k != std::string_view::npos) {
            // For "(a]", the ']' finds '(' on top instead of '[' and is refused here.
            if (open.empty() || open.back() != kOpen[k]) {
                return std::string("has a '") + c +
                       "' that closes nothing of its own: it would close the filter's call early";
            }
            open.pop_back();
        } else if (c == ',' && open.empty()) {
            return "cannot hold a comma outside brackets: it would add arguments to the filter's "
                   "call";
        }
    }
    if (!open.empty()) {
        // When several brackets stay open, the innermost one is named.
        return std::string("has a '") + open.back() +
               "' that is not closed: the rest of the script line would not read";
    }
    return {};
}

// A '#' outside the value's strings: the lexer drops it with the rest of the line, the ')' of
// the call included.
bool HasComment(std::string_view value) {
    bool inString = false;
    for (char c : value) {
        if (c == '"') {
            // Every double quote toggles the state; no escape is looked for.
            inString = !inString;
        } else if (c == '#' && !inString) {
            return true;
        }
    }
    return false;
}

// Empty when the value, standing bare as the one argument of a call, reads as exactly that.
std::string ExpressionProblem(std::string_view value) {
    std::vector<Token> tokens;
    try {
        tokens = script::Tokenize(value);
    } catch (const script::ScriptError& e) {
        // The lexer's message is matched on its text so that an unclosed quote gets a message of
        // its own.
        if (std::string_view(e.what()).find("string is not closed") != std::string_view::npos) {
            return "has a double quote without its partner: the rest of the script line would "
                   "become a string";
        }
        return "must be one AviSynth expression: " + Shown(e.what(), 80);
    }
    // Bracket and comma problems, then a comment, are named before any parser message.
    if (std::string breaker = CallBreaker(tokens); !breaker.empty()) {
        return breaker;
    }
    if (HasComment(value)) {
        return "cannot hold '#' outside a string: the rest of the script line would become a "
               "comment";
    }
    std::string reason;
    try {
        // Wrapping the value as the single argument of a call F puts it where the script writer
        // would.
        const std::string call = "F(" + std::string(value) + ")";
        const auto program = script::ParseScript(call, "value");
        if (program->statements.size() == 1 && program->functions.empty()) {
            const Stmt& s = *program->statements.front();
            if (s.kind == Stmt::Kind::Expression) {
                const Expr& e = *s.exprs.front();
                // The value is accepted only when the whole text parses back as the wrapper's own
                // undotted call with exactly one positional argument; any other shape falls
                // through to a message.
                if (e.kind == Expr::Kind::Call && e.key == "f" && !e.dotted && e.args.size() == 1 &&
                    e.named.empty()) {
                    return {};
                }
                // "amount=1" parses as F with a named argument, which would name an argument of
                // the real filter's call.
                if (e.kind == Expr::Kind::Call && !e.named.empty()) {
                    reason = "'=' would name an argument of the filter's call";
                }
            }
        }
    } catch (const script::ScriptError& e) {
        reason = e.what();
    }
    if (!reason.empty()) {
        // The reader's reason quotes what it found, which may be much of the value.
        return "must be one AviSynth expression: " + Shown(reason, 80);
    }
    // This is reached when the parse gave some other shape without a reason of its own.
    return "must be one AviSynth expression such as 12, 1.5, Width()/2 or v1.FrameCount, not '" +
           Shown(value) + "'";
}

} // namespace

std::string CheckParameterValue(std::string_view objectName, std::string_view paramName,
                                std::string_view paramType, std::string_view value) {
    // An empty value means "no value" and is accepted before any check.
    if (value.empty()) {
        return {};
    }
    const std::string who = std::string(objectName) + ": " + std::string(paramName) + " (" +
                            std::string(paramType) + ")";
    auto refuse = [&](const std::string& rule) { return who + " " + rule; };

    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // Line breaks are tested before other control characters so they get their own message; a
        // tab passes.
        if (c == '\n' || c == '\r') {
            return refuse("cannot hold a line break: it would end the script line");
        }
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return refuse("cannot hold a control character");
        }
    }

    if (paramType == "string") {
        // Written between two double quotes, so any text but a quote stays inside them.
        if (value.find('"') != std::string_view::npos) {
            return refuse("cannot hold a double quote: it would end the string early");
        }
        return {};
    }
    // Everything else is written bare.
    if (std::string problem = ExpressionProblem(value); !problem.empty()) {
        return refuse(problem);
    }
    return {};
}

namespace {

std::optional<double> Number(std::string_view text) {
    // A single leading '+' is dropped because std::from_chars does not accept it, so " +12 " reads
    // as 12.
    text = TrimSpaces(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be consumed: "1.5x" and "Width()/2" give no number.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string RangeWarning(std::string_view objectName, std::string_view paramName,
                         std::string_view paramType, std::string_view value, std::string_view min,
                         std::string_view max) {
    if (paramType != "int" && paramType != "float") {
        return {};
    }
    const auto v = Number(value);
    // A value that is not a plain number, such as an expression, gets no warning.
    if (!v) {
        return {};
    }
    auto warn = [&](const char* side, std::string_view bound) {
        return std::string(objectName) + ": " + std::string(paramName) + " " +
               Shown(TrimSpaces(value)) + " is " + side + " " + std::string(TrimSpaces(bound)) +
               "; AviSynth decides what it makes of it";
    };
    // An empty or non-numeric bound counts as no bound. A value equal to a bound passes, and the
    // minimum is tested first.
    if (const auto low = Number(min); low && *v < *low) {
        return warn("below its minimum of", min);
    }
    if (const auto high = Number(max); high && *v > *high) {
        return warn("above its maximum of", max);
    }
    return {};
}

} // namespace tov
