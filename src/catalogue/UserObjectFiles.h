#pragma once
// The files that hold what the user saves: "tovUF - " + name + ".xml" for a user function,
// "tovGRF - " + name + ".xml" for a graph, both in the program folder's "xml" folder. The
// name is the user's, so it is checked before it becomes part of a path.
#include <string>
#include <string_view>
#include <vector>

namespace tov {

inline constexpr std::string_view UserFunctionFilePrefix = "tovUF - ";
inline constexpr std::string_view GraphFilePrefix = "tovGRF - ";
inline constexpr std::string_view UserObjectFileSuffix = ".xml";

// Longest name taken, in bytes: with prefix and suffix the file name stays well inside the
// 255 bytes that Linux file systems allow.
inline constexpr std::size_t MaxUserObjectNameBytes = 200;

// Throws FormatError naming the name and the rule when it is empty, "." or "..", "0" (the
// loaders' answer for an unreadable file, which a name must not be mistaken for), holds a
// path separator (/ or \), a NUL or another control character, or is longer than
// MaxUserObjectNameBytes. what: "user function" or "graph", for the message.
void CheckUserObjectName(std::string_view name, std::string_view what);

// program folder/xml/<prefix><name>.xml, after CheckUserObjectName.
std::string UserObjectPath(std::string_view programFolder, std::string_view prefix,
                           std::string_view name, std::string_view what);

// UserObjectPath for a file about to be written. The catalogue takes names in any letter case
// as one, the file system does not: a file of the same name in another case ("tovUF -
// soft.xml" for "Soft") is renamed to the new name first, so that the write replaces it and
// no second file of that name is left for a later start to load as a duplicate. At every
// moment exactly one file of the name exists. Throws FileError when the rename fails.
std::string ClaimUserObjectPath(std::string_view programFolder, std::string_view prefix,
                                std::string_view name, std::string_view what);

// The user-object files of one kind in the program folder's "xml" folder, as full paths in
// name order (a directory's own order differs between file systems); none when the folder is
// missing. Only regular files count.
std::vector<std::string> ListUserObjectFiles(std::string_view programFolder,
                                             std::string_view prefix);

// The local date and time as people read it ("2024-05-17 14:03:09"), for the "date"
// attribute of the files; nothing reads it back.
std::string LocalDateTimeText();

} // namespace tov
