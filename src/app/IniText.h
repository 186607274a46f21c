#pragma once
// The text of an INI file, read and edited without touching anything it holds apart from
// the one key being written: comments, blank lines, other sections and unknown lines stay
// as they were. Section and key names compare without letter case.
#include <optional>
#include <string>
#include <string_view>

namespace tov::ini {

// The value of the key in the section, with blanks around it and one pair of matching
// quotes removed; nothing when the section or the key is missing. The first section and
// the first key of a name count, as with the platform's profile functions.
std::optional<std::string> Lookup(std::string_view text, std::string_view section,
                                  std::string_view key);

// The text with the key set to the value: the first line of the key is replaced, a new key
// goes after the section's last entry, a new section goes at the end. The file's line
// endings (LF or CR LF) and a leading byte-order mark are kept. Throws FormatError when a
// name or the value could not be stored as one line (see CheckEntry).
std::string Assign(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value);

// Throws FormatError unless the section, key and value can be written as "[section]" and
// "key=value" lines that read back the same: no line breaks or NUL anywhere, a section name
// without "]", a key without "=" that does not start like a section or a comment, and
// neither name blank.
void CheckEntry(std::string_view section, std::string_view key, std::string_view value);

// What Lookup makes of a value as written: blanks trimmed, one pair of matching quotes
// removed.
std::string NormaliseValue(std::string_view raw);

} // namespace tov::ini
