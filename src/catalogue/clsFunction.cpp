#include "catalogue/clsFunction.h"

#include "base/FileIo.h"

#include <algorithm>
#include <vector>

namespace tov {

namespace {

constexpr auto npos = std::string::npos;

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, npos);
    return out;
}

// Spaces only: tabs and line breaks are part of the text the user wrote.
std::string TrimSpaces(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Byte for byte and ASCII only, so every position found in the copy is the same position in
// the original, even inside multi-byte UTF-8 characters.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// An empty text gives no pieces; otherwise n separators give n + 1 pieces, empty ones kept.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != npos; at = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string CollapseSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Index just past the one character that follows "function": a whole UTF-8 sequence, so a
// name is never cut in the middle of a character.
std::size_t SkipOneCharacter(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return text.size();
    }
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return at;
}

// The "}" that closes the "{" at open, skipping strings ("...", """..."""), line comments
// (# to the line end) and block comments (/* */, and [* *] which nest), as the script
// language reads them; npos when the braces never balance.
std::size_t MatchingBrace(std::string_view text, std::size_t open) {
    int depth = 1;
    std::size_t i = open + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (text.compare(i, 3, "\"\"\"") == 0) {
            const std::size_t end = text.find("\"\"\"", i + 3);
            i = end == npos ? text.size() : end + 3;
        } else if (c == '"') {
            const std::size_t end = text.find('"', i + 1);
            i = end == npos ? text.size() : end + 1;
        } else if (c == '#') {
            const std::size_t end = text.find('\n', i);
            i = end == npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == npos ? text.size() : end + 2;
        } else if (text.compare(i, 2, "[*") == 0) {
            int nested = 1;
            i += 2;
            while (i < text.size() && nested > 0) {
                if (text.compare(i, 2, "[*") == 0) {
                    ++nested;
                    i += 2;
                } else if (text.compare(i, 2, "*]") == 0) {
                    --nested;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            if (--depth == 0) {
                return i;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return npos;
}

} // namespace

void clsFunction::LoadFile(const std::string& path) {
    std::string content = ReadFileWhole(path);
    // Editors on Windows like to start UTF-8 files with a byte-order mark; it is no part of
    // the description.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
        content.erase(0, 3);
    }
    SetFuncText(content);
}

// Line ends: a text holding any CR LF pair is taken with CR LF as its only line end, exactly
// as the user-function and graph files expect (a lone LF then stays inside its line). A text
// without one, as written on Linux, is taken with LF as its line end instead, for the line
// continuation, the description and the split of the body alike.
//
// Malformed texts end the parse without failing and leave the pieces they cannot cut empty:
// - "(" missing from the header (none at all, or only after the first ")"): no name and no
//   parameters, since there is no parameter list to end the name at;
// - "(" right after the word function: no name;
// - first "}" before the first "{": no body and no parameters, as if the braces were missing.
//
// Every parse starts from five empty results, so nothing of an earlier text survives in an
// object that is given a second one.
void clsFunction::SetFuncText(std::string_view text) {
    parameters_.Clear();
    bodyLines_.Clear();
    exactBodyLines_.Clear();
    unbalanced_ = false;
    funcName_.clear();
    funcHeader_.clear();
    description_.clear();

    const std::string_view eol = text.find("\r\n") != npos ? "\r\n" : "\n";

    // A backslash at a line end continues the line, as in the script language.
    const std::string joined = ReplaceAll(text, std::string("\\").append(eol), " ");
    std::string t = joined;
    std::replace(t.begin(), t.end(), '"', '\'');
    const std::string l = AsciiLower(t);

    // First "function" anywhere: in a comment, inside a longer word, in any letter case.
    const std::size_t p = l.find("function");
    if (p == npos) {
        return;
    }

    std::string description = ReplaceAll(std::string_view(t).substr(0, p), eol, " ");
    std::replace(description.begin(), description.end(), '#', ' ');
    description_ = CollapseSpaces(TrimSpaces(description));

    const std::size_t q = l.find(')', p);
    if (q == npos) {
        return;
    }

    std::string header = TrimSpaces(std::string_view(t).substr(p, q - p + 1));
    header.erase(std::remove(header.begin(), header.end(), '\''), header.end());
    funcHeader_ = header;

    // "function" and the one character after it, then up to the first "(".
    const std::size_t r = l.find('(', p);
    const std::size_t nameStart = SkipOneCharacter(t, p + 8);
    if (r != npos && r < q && r > nameStart) {
        funcName_ = TrimSpaces(std::string_view(t).substr(nameStart, r - nameStart));
    }

    std::string parameterText;
    const std::size_t open = header.find('(');
    const std::size_t close = header.find(')');
    if (open != npos && close != npos && close > open) {
        parameterText = TrimSpaces(std::string_view(header).substr(open + 1, close - open - 1));
    }

    // The first "{" from the very start of the text, so a brace in the comment counts; the
    // body ends at the "}" that matches it, so nested blocks (if/else, GScript loops) and a
    // "}" in a string or comment stay in the body. Texts whose braces do not nest give what
    // the first "}" gave.
    const std::size_t d = l.find('{');
    if (d == npos) {
        return;
    }
    const std::size_t e = MatchingBrace(joined, d);
    if (e == npos) {
        unbalanced_ = true;
        return;
    }

    const std::string body = TrimSpaces(std::string_view(t).substr(d + 1, e - d - 1));
    std::size_t n = 0;
    for (std::string& line : Split(body, eol)) {
        bodyLines_.Add("L" + std::to_string(n++), std::move(line));
    }
    n = 0;
    for (std::string& line :
         Split(TrimSpaces(std::string_view(joined).substr(d + 1, e - d - 1)), eol)) {
        exactBodyLines_.Add("L" + std::to_string(n++), std::move(line));
    }
    n = 0;
    for (std::string& piece : Split(parameterText, ",")) {
        parameters_.Add("P" + std::to_string(n++), std::move(piece));
    }
}

} // namespace tov
