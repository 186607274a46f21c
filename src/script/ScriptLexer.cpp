/*
 * Turns script text into a flat token list for the parser. Run calls Next until the End token.
 * Next first lets SkipSpace consume blanks, comments and line joins, then reads one token, handing
 * strings, hexadecimal numbers and decimal numbers to String, Hex and Number. The cursor i_, the
 * line counter and the start of the current line are shared by all of them, so each token's
 * position is its line (from 1) and its byte offset in that line. Bad text throws ScriptError at
 * the position of the token or comment that began it.
 */
#include "script/ScriptLexer.h"

#include "script/ScriptError.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace tov::script {

namespace {

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Quotes at most 40 characters of the text for an error message, marking a cut with "...".
std::string Shown(std::string_view text) {
    constexpr std::size_t kMax = 40;
    std::string q(text.substr(0, kMax));
    if (text.size() > kMax) {
        q += "...";
    }
    return "'" + q + "'";
}

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    std::vector<Token> Run() {
        std::vector<Token> out;
        out.reserve(s_.size() / 4 + 4);
        for (;;) {
            Token t = Next();
            // A line end is dropped when nothing precedes it or another line end came just before.
            // The list therefore never starts with one and never holds two in a row, and blank or
            // comment-only lines leave no trace.
            if (t.kind == Token::Kind::LineEnd &&
                (out.empty() || out.back().kind == Token::Kind::LineEnd)) {
                continue;
            }
            // The End token, made when the text or __END__ runs out, is always the last entry, so
            // a reader of the list can treat its last token as End.
            const bool end = t.kind == Token::Kind::End;
            out.push_back(std::move(t));
            if (end) {
                return out;
            }
        }
    }

private:
    // The column is a byte count, so a tab counts as one column.
    Position Here() const { return {line_, static_cast<int>(i_ - lineStart_)}; }

    [[noreturn]] void Fail(Position at, const std::string& text) const {
        throw ScriptError(at.line, at.column, text);
    }

    // afterBreak is the index just past the '\n', the first character of the new line.
    void NewLine(std::size_t afterBreak) {
        ++line_;
        lineStart_ = afterBreak;
    }

    std::size_t SkipBlanks(std::size_t j) const {
        // '\r' counts as a blank, so a "\r\n" line ends at its '\n' like a plain one.
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\r')) {
            ++j;
        }
        return j;
    }

    // Skips blanks and comments; stops at a line end, a token or the end.
    void SkipSpace() {
        for (;;) {
            i_ = SkipBlanks(i_);
            if (i_ >= s_.size()) {
                return;
            }
            const char c = s_[i_];
            if (c == '#') {
                // The '#' comment stops before its '\n', which is left for the line-end handling
                // below.
                while (i_ < s_.size() && s_[i_] != '\n') {
                    ++i_;
                }
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                const Position start = Here();
                i_ += 2;
                for (;;) {
                    if (i_ + 1 >= s_.size()) {
                        Fail(start, "a comment '/*' is not closed by '*/'");
                    }
                    if (s_[i_] == '*' && s_[i_ + 1] == '/') {
                        i_ += 2;
                        break;
                    }
                    if (s_[i_] == '\n') {
                        NewLine(i_ + 1);
                    }
                    ++i_;
                }
            } else if (c == '[' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                const Position start = Here();
                i_ += 2;
                int depth = 1;
                while (depth > 0) {
                    if (i_ + 1 >= s_.size()) {
                        Fail(start, "a comment '[*' is not closed by '*]'");
                    }
                    if (s_[i_] == '[' && s_[i_ + 1] == '*') {
                        ++depth;
                        i_ += 2;
                    } else if (s_[i_] == '*' && s_[i_ + 1] == ']') {
                        --depth;
                        i_ += 2;
                    } else {
                        if (s_[i_] == '\n') {
                            NewLine(i_ + 1);
                        }
                        ++i_;
                    }
                }
            } else if (c == '\\') {
                // A backslash that ends a line joins the next one to it.
                std::size_t j = SkipBlanks(i_ + 1);
                if (j < s_.size() && s_[j] == '#') {
                    while (j < s_.size() && s_[j] != '\n') {
                        ++j;
                    }
                }
                // Anything else after the backslash on its line is an error, reported at the
                // backslash.
                if (j < s_.size() && s_[j] != '\n') {
                    Fail(Here(), "a '\\' joins lines only at the end or the start of a line");
                }
                // At the end of the text i_ stops there. Otherwise the '\n' is consumed, so the
                // next line reads as part of this one while the line counter still moves on.
                i_ = j;
                if (i_ < s_.size()) {
                    ++i_;
                    NewLine(i_);
                }
            } else if (c == '\n') {
                // A backslash that starts the next line joins it to this one.
                std::size_t j = SkipBlanks(i_ + 1);
                // Both the newline and the leading backslash are consumed and no LineEnd is
                // produced. Only the line directly after is looked at.
                if (j < s_.size() && s_[j] == '\\') {
                    NewLine(i_ + 1);
                    i_ = j + 1;
                    continue;
                }
                // The '\n' stays for Next, which turns it into a LineEnd token.
                return;
            } else {
                return;
            }
        }
    }

    Token Next() {
        SkipSpace();
        Token t;
        // A token that finds the text used up keeps its default kind End and the position after
        // the last character.
        t.pos = Here();
        if (i_ >= s_.size()) {
            return t;
        }
        const char c = s_[i_];
        if (c == '\n') {
            t.kind = Token::Kind::LineEnd;
            ++i_;
            NewLine(i_);
            return t;
        }
        if (c == '\0') {
            Fail(t.pos, "the text holds a NUL character: this is not a script");
        }
        // e"..." is an escaped string; testing this before names keeps the 'e' from being read as
        // a name.
        if (c == '"' || ((c == 'e' || c == 'E') && i_ + 1 < s_.size() && s_[i_ + 1] == '"')) {
            String(t);
            return t;
        }
        if (IsNameStart(c)) {
            std::size_t b = i_;
            while (i_ < s_.size() && IsNameChar(s_[i_])) {
                ++i_;
            }
            t.kind = Token::Kind::Name;
            t.text = std::string(s_.substr(b, i_ - b));
            // __END__ ends reading: the cursor jumps to the end so nothing after it is tokenized,
            // and the token becomes the End token.
            if (t.text == "__END__") {
                i_ = s_.size();
                t.kind = Token::Kind::End;
                t.text.clear();
            }
            return t;
        }
        // Hexadecimal is tested before decimal, so "0x1F" is not read as 0 followed by the name
        // x1F.
        if (c == '$' ||
            (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X'))) {
            Hex(t);
            return t;
        }
        // A dot starts a number only when a digit follows, so ".5" is a number while "a.b" stays a
        // name, an operator and a name.
        if (IsDigit(c) || (c == '.' && i_ + 1 < s_.size() && IsDigit(s_[i_ + 1]))) {
            Number(t);
            return t;
        }
        // Two-character operators are tried first, so "<=" is not split into '<' and '='.
        static constexpr std::string_view kTwo[] = {"==", "!=", "<>", "<=", ">=", "&&", "||", "++"};
        const std::string_view two = s_.substr(i_, 2);
        for (std::string_view op : kTwo) {
            if (two == op) {
                t.kind = Token::Kind::Operator;
                t.text = std::string(two);
                i_ += 2;
                return t;
            }
        }
        if (std::string_view("(),.=<>+-*/%!?:{}[]").find(c) != std::string_view::npos) {
            t.kind = Token::Kind::Operator;
            t.text = std::string(1, c);
            ++i_;
            return t;
        }
        if (c == '\'') {
            Fail(t.pos, "strings are written in double quotes (\"...\"), not single ones");
        }
        Fail(t.pos, "unexpected character " + Shown(s_.substr(i_, 1)));
    }

    void String(Token& t) {
        t.kind = Token::Kind::String;
        // An escaped string starts with 'e' or 'E', which is skipped here; only plain strings may
        // use triple quotes.
        const bool escaped = s_[i_] != '"';
        if (escaped) {
            ++i_;
        }
        // Triple quotes let a plain string hold single '"' characters; the body then ends at the
        // first three quotes in a row.
        const bool triple = !escaped && s_.substr(i_, 3) == "\"\"\"";
        const std::string_view close = triple ? "\"\"\"" : "\"";
        i_ += close.size();
        std::size_t b = i_;
        std::size_t e = b;
        for (;;) {
            if (e >= s_.size()) {
                // The shown text starts at the opening quote.
                Fail(t.pos, "a string is not closed: " + Shown(s_.substr(b - close.size())));
            }
            // In an escaped string a backslash always takes the next character with it, so \" does
            // not close the string.
            if (escaped && s_[e] == '\\' && e + 1 < s_.size()) {
                e += 2;
                continue;
            }
            if (s_.substr(e, close.size()) == close) {
                break;
            }
            // Newlines inside a string advance the line count, so positions after a multi-line
            // string stay right.
            if (s_[e] == '\n') {
                NewLine(e + 1);
            }
            ++e;
        }
        std::string_view body = s_.substr(b, e - b);
        i_ = e + close.size();
        // A plain string is taken exactly as written, backslashes included.
        if (!escaped) {
            t.text = std::string(body);
            return;
        }
        t.text.reserve(body.size());
        for (std::size_t k = 0; k < body.size(); ++k) {
            if (body[k] != '\\' || k + 1 >= body.size()) {
                t.text += body[k];
                continue;
            }
            switch (body[++k]) {
            case 'n':
                t.text += '\n';
                break;
            case 't':
                t.text += '\t';
                break;
            case 'r':
                t.text += '\r';
                break;
            case '0':
                t.text += '\0';
                break;
            default:
                t.text += body[k];
            }
        }
        return;
    }

    void Hex(Token& t) {
        const std::size_t start = i_;
        // The digits start after "$" or after "0x"/"0X".
        std::size_t b = i_ + (s_[i_] == '$' ? 1 : 2);
        i_ = b;
        while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_])) != 0) {
            ++i_;
        }
        std::string_view digits = s_.substr(b, i_ - b);
        // Up to eight digits fit 32 bits. A letter, digit or '_' that is no hex digit right after
        // them is an error, as in "$12G", and the shown text includes that one extra character.
        if (digits.empty() || digits.size() > 8 || (i_ < s_.size() && IsNameChar(s_[i_]))) {
            Fail(t.pos, "a hexadecimal number is '$' and up to eight hexadecimal digits, not " +
                            Shown(s_.substr(start, i_ - start + 1)));
        }
        std::uint32_t value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        t.kind = Token::Kind::Int;
        // Values above INT_MAX come back negative, e.g. $FFFFFFFF gives -1 and $80000000 gives
        // INT_MIN. The token's text keeps the prefix as written.
        t.integer = static_cast<int>(value);
        t.text = std::string(s_.substr(start, i_ - start));
        return;
    }

    void Number(Token& t) {
        std::size_t b = i_;
        // A leading '.' reads no digits here and is taken by the fraction below.
        while (i_ < s_.size() && IsDigit(s_[i_])) {
            ++i_;
        }
        bool isFloat = false;
        // A fraction needs a digit after the dot, so in "3.x" the number ends at 3 and the dot is
        // left as an operator.
        if (i_ + 1 < s_.size() && s_[i_] == '.' && IsDigit(s_[i_ + 1])) {
            isFloat = true;
            ++i_;
            while (i_ < s_.size() && IsDigit(s_[i_])) {
                ++i_;
            }
        }
        // An exponent, as users of the language write small and large values: 1e-3, 2.5E6.
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            // An 'e' counts only when digits follow, after an optional sign. In "2e" the 'e' is
            // kept and then fails below as a number running into letters.
            std::size_t j = i_ + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) {
                ++j;
            }
            if (j < s_.size() && IsDigit(s_[j])) {
                isFloat = true;
                i_ = j;
                while (i_ < s_.size() && IsDigit(s_[i_])) {
                    ++i_;
                }
            }
        }
        // A number glued to a name, like "12px", is rejected rather than split into two tokens.
        if (i_ < s_.size() && IsNameStart(s_[i_])) {
            Fail(t.pos, "a number runs into letters: " + Shown(s_.substr(b, i_ - b + 1)));
        }
        std::string_view digits = s_.substr(b, i_ - b);
        t.text = std::string(digits);
        if (isFloat) {
            t.kind = Token::Kind::Float;
            auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
            (void)end;
            // from_chars reports a float beyond the range of double, such as 1e999, as out of
            // range.
            if (ec != std::errc()) {
                Fail(t.pos, "the number " + Shown(digits) + " is too large");
            }
            return;
        }
        t.kind = Token::Kind::Int;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t.integer);
        (void)end;
        // An integer above INT_MAX, such as 2147483648, fails here, while the same bits written as
        // $80000000 are accepted.
        if (ec != std::errc()) {
            Fail(t.pos, "the number " + Shown(digits) + " is too large for a whole number");
        }
        return;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::size_t lineStart_ = 0;
};

} // namespace

// The Lexer only views text, so text must stay alive just for this call; the tokens hold their own
// copies.
std::vector<Token> Tokenize(std::string_view text) {
    return Lexer(text).Run();
}

} // namespace tov::script
