/*
 * Reads and edits settings text of sections and key=value lines held in memory. Lookup and Assign
 * both skip a leading UTF-8 byte order mark, split at LF, classify each line through Classify and
 * match names through FoldKey, so both see the same first section of a name. Lookup returns the
 * normalised value of the first matching key there. Assign checks the entry with CheckEntry, then
 * rewrites the key's line, inserts a line into the section or appends a new section, keeping the
 * mark and, for lines it adds, the ending style of the first line.
 */
#include "app/IniText.h"

#include "base/Errors.h"
#include "base/KeyedCollection.h"
#include "base/Text.h"

#include <vector>

namespace tov::ini {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Drops one trailing CR, so that CR LF text classifies like LF text.
std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

enum class Kind { Blank, Comment, Section, Entry, Other };

// Name is set for sections and entries, value only for entries; both view the caller's line.
struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;
    std::string_view value;
};

// Trims before every test, so an indented ';' line is still a comment. Examples: " key = 5 \r" is
// entry key with value 5, "a=b=c" is name a with value b=c, "[x] y" is section x.
Parsed Classify(std::string_view raw) {
    std::string_view s = TrimSpaces(WithoutCr(raw));
    Parsed p;
    if (s.empty()) {
        return p;
    }
    if (s.front() == ';' || s.front() == '#') {
        p.kind = Kind::Comment;
        return p;
    }
    if (s.front() == '[') {
        // Like the platform's reader, a missing "]" still opens a section.
        std::size_t close = s.find(']');
        p.kind = Kind::Section;
        p.name = TrimSpaces(
            s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return p;
    }
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        p.kind = Kind::Other;
        return p;
    }
    p.kind = Kind::Entry;
    p.name = TrimSpaces(s.substr(0, eq));
    p.value = TrimSpaces(s.substr(eq + 1));
    return p;
}

// Pieces between "\n" characters; a text ending in "\n" ends with an empty piece.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // Empty text gives one empty piece.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

bool SameName(std::string_view a, std::string_view b) {
    return FoldKey(a) == FoldKey(b);
}

// Separates lines with LF alone; a CR stays inside each line's string, and no LF follows the last
// piece.
std::string Join(std::string_view bom, const std::vector<std::string>& lines) {
    std::string result(bom);
    for (std::size_t j = 0; j < lines.size(); ++j) {
        result += lines[j];
        if (j + 1 < lines.size()) {
            result += '\n';
        }
    }
    return result;
}

// The explicit length 3 keeps the NUL in the set; without it the view would end before it.
bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

// Removes one pair of matching outer quotes after trimming: ' "a b" ' gives a b, while "x' and a
// lone " stay as they are.
std::string NormaliseValue(std::string_view raw) {
    std::string_view v = TrimSpaces(raw);
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

std::optional<std::string> Lookup(std::string_view text, std::string_view section,
                                  std::string_view key) {
    if (text.substr(0, kBom.size()) == kBom) {
        text.remove_prefix(kBom.size());
    }
    section = TrimSpaces(section);
    key = TrimSpaces(key);
    bool inSection = false;
    for (std::string_view line : SplitLines(text)) {
        Parsed p = Classify(line);
        if (p.kind == Kind::Section) {
            if (inSection) {
                // Only the first section of a name is read.
                return std::nullopt;
            }
            inSection = SameName(p.name, section);
        } else if (inSection && p.kind == Kind::Entry && SameName(p.name, key)) {
            // The first line with the key wins over later duplicates.
            return NormaliseValue(p.value);
        }
    }
    return std::nullopt;
}

// Each rule keeps the written line classifying back as the same entry in the same section: a ']'
// would end the section name early, a '=' would split the key, and a key starting with '[', ';' or
// '#' would read as a header or comment.
void CheckEntry(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view s = TrimSpaces(section);
    std::string_view k = TrimSpaces(key);
    if (s.empty()) {
        throw FormatError("settings: a section name must not be blank");
    }
    if (HasLineBreakOrNul(s) || s.find(']') != std::string_view::npos) {
        throw FormatError("settings: the section name '" + std::string(s) +
                          "' must be one line without ']'");
    }
    if (k.empty()) {
        throw FormatError("settings section '" + std::string(s) +
                          "': a key name must not be blank");
    }
    if (HasLineBreakOrNul(k) || k.find('=') != std::string_view::npos || k.front() == '[' ||
        k.front() == ';' || k.front() == '#') {
        throw FormatError("settings key '" + std::string(k) +
                          "': a key name must be one line without '=' and must not start "
                          "with '[', ';' or '#'");
    }
    if (HasLineBreakOrNul(value)) {
        throw FormatError("settings key '" + std::string(k) +
                          "': the value must be one line (no line break or NUL character)");
    }
}

std::string Assign(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
    CheckEntry(section, key, value);
    section = TrimSpaces(section);
    key = TrimSpaces(key);

    std::string_view bom;
    if (text.substr(0, kBom.size()) == kBom) {
        bom = kBom;
        text.remove_prefix(kBom.size());
    }
    std::size_t firstNl = text.find('\n');
    // Only the first line decides: "a\r\nb\n" gives CR LF for every line Assign adds.
    const bool crlf = firstNl != std::string_view::npos && firstNl > 0 && text[firstNl - 1] == '\r';
    const std::string_view eol = crlf ? "\r\n" : "\n";

    // Work on a text that ends with a line break, so that every line, old or new, has one.
    std::string body(text);
    if (!body.empty() && body.back() != '\n') {
        body += eol;
    }
    std::vector<std::string_view> lines = SplitLines(body);
    std::vector<std::string> out(lines.begin(), lines.end());

    std::size_t header = std::string_view::npos;
    std::size_t lastEntry = std::string_view::npos;
    // Stops before the last piece, the empty rest after the final line break.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        Parsed p = Classify(lines[i]);
        if (p.kind == Kind::Section) {
            if (header != std::string_view::npos) {
                // A later section of the same name is left alone, as Lookup never reads it either.
                break;
            }
            if (SameName(p.name, section)) {
                header = i;
                // Starting at the header puts a new entry directly below it while the section has
                // no entries.
                lastEntry = i;
            }
            continue;
        }
        if (header == std::string_view::npos) {
            continue;
        }
        // The rewritten line drops the spacing around '=' and keeps its own CR, whatever the
        // file's style.
        if (p.kind == Kind::Entry && SameName(p.name, key)) {
            // Keep the spelling the file already uses for the key.
            out[i] = std::string(p.name) + "=" + std::string(value) +
                     (lines[i].size() != WithoutCr(lines[i]).size() ? "\r" : "");
            return Join(bom, out);
        }
        // Blank and comment lines don't move the insertion point: in "[A]\nx=1\n\n;c\n[B]\n" a new
        // key goes right after x=1.
        if (p.kind == Kind::Entry || p.kind == Kind::Other) {
            lastEntry = i;
        }
    }

    std::string cr = crlf ? "\r" : "";
    std::string entry = std::string(key) + "=" + std::string(value) + cr;
    // Example: empty text becomes "[S]\nk=v\n", as its one empty piece turns into the header and a
    // new empty piece keeps the closing LF.
    if (header == std::string_view::npos) {
        // The last piece is the empty rest after the final line break.
        out.back() = "[" + std::string(section) + "]" + cr;
        out.push_back(entry);
        out.push_back("");
    } else {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastEntry) + 1, entry);
    }
    return Join(bom, out);
}

} // namespace tov::ini
