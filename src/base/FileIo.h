#pragma once
// Whole-file reading and atomic replacement. Every file the program rewrites goes through
// WriteFileAtomic (or AtomicFile, for content written as a stream): a temporary file beside
// the target, flushed, then renamed over it, so a failed write never leaves a half-written
// file behind.
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <pugixml.hpp>

namespace tov {

// Throws FileError naming the file when it cannot be read or is no regular file (a FIFO is
// refused at once, never waited on).
std::string ReadFileWhole(const std::string& path);
// The same without throwing, for callers that report the system's own error.
std::optional<std::string> ReadFileWhole(const std::string& path, std::error_code& ec);

// Throws FileError naming the file when it cannot be written; the old file stays intact.
// A symbolic link is followed and the file it points to replaced (the link stays); a FIFO or
// device is written into; a replaced file keeps its permissions.
void WriteFileAtomic(const std::string& path, std::string_view content);

// Where a write to the path lands: the end of its chain of symbolic links (the path itself
// when it is none). Throws FileError on a loop.
std::string WriteTarget(const std::string& path);

// Creates the folder that will hold the file, when missing. Throws FileError naming the file.
void EnsureParentFolder(const std::string& path);

// Serialises the document as UTF-8 (a plain <?xml version="1.0"?> declaration when it has
// none of its own), indented or not, and replaces the file atomically.
void SaveXmlAtomic(const pugi::xml_document& doc, const std::string& path, bool indent = false);

// Parses a file into the document. A path that is no readable file (a folder, a missing
// file) reads as a document that does not parse, never as a read of the folder itself.
pugi::xml_parse_result LoadXmlFile(pugi::xml_document& doc, const std::string& path,
                                   unsigned options);

// Joins a folder and a name with the platform's separator.
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace tov
