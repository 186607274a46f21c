#pragma once
// Files, folders, library versions, memory and the system's name, as the start-up reports
// them. Queries never throw: a failed one returns its neutral answer (false, empty, 0) and
// leaves the reason in SystemErrorCode.
#include <string>

namespace tov {

class ISystemFacts;

class clsSystem {
public:
    explicit clsSystem(const ISystemFacts& facts) : facts_(facts) {}

    bool FolderExists(const std::string& folder) const;
    // True when the path names a file; "*" and "?" in its last part match any run of
    // characters and any one character.
    bool FileExists(const std::string& file) const;
    // Files (not folders) that a path with wildcards in its last part names.
    int CountFiles(const std::string& pattern) const;
    // The path without its last part ("/usr/lib/avisynth/" gives "/usr/lib"); empty for a
    // root or a bare name.
    std::string ParentFolder(const std::string& folder) const;
    // The release version of a library, found by name as the system's loader finds it or at
    // a path ("3.7.3"); empty when it is missing or carries no version.
    std::string LibVersion(const std::string& file) const;
    // Free share of memory and swap together, 0 to 100.
    int PercentMemoryFree() const;
    // The system's name and version ("Debian GNU/Linux 12 (bookworm)"), or
    // "unknown system" when it cannot be told.
    std::string OSVersionStr() const;

    // The reason the most recent query failed, 0 after one that succeeded.
    int SystemErrorCode() const { return systemErrorCode_; }

    // Whether a name matches a pattern of "*" and "?" (letter case counts).
    static bool WildcardMatch(const std::string& pattern, const std::string& name);

private:
    const ISystemFacts& facts_;
    mutable int systemErrorCode_ = 0;
};

} // namespace tov
