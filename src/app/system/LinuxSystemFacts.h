#pragma once
// System facts on Linux: memory from /proc/meminfo, the system's name from os-release,
// libraries found as the dynamic loader finds them, versions from the library's file name
// (libavisynth.so.3.7.3 is version 3.7.3).
#include "app/system/ISystemFacts.h"

#include <string>
#include <vector>

namespace tov {

class LinuxSystemFacts : public ISystemFacts {
public:
    struct Sources {
        std::string MemInfo = "/proc/meminfo";
        // The first that exists is read.
        std::vector<std::string> OsRelease = {"/etc/os-release", "/usr/lib/os-release"};
        // When not empty, bare library names are looked for in these folders only, instead
        // of asking the dynamic loader.
        std::vector<std::string> LibraryFolders;
    };

    LinuxSystemFacts() = default;
    explicit LinuxSystemFacts(Sources sources) : sources_(std::move(sources)) {}

    std::optional<MemoryFigures> Memory(std::error_code& ec) const override;
    std::string SystemName(std::error_code& ec) const override;
    std::string LocateLibrary(const std::string& name, std::error_code& ec) const override;
    std::string LibraryVersion(const std::string& name, std::error_code& ec) const override;

    // The release version in a library file name: the numbers after ".so.", at least two of
    // them, so that a bare soname (libavisynth.so.12, an interface number) is no version.
    static std::string VersionFromFileName(const std::string& fileName);

    // The name an os-release text gives: PRETTY_NAME, else NAME and VERSION; empty if none.
    static std::string NameFromOsRelease(const std::string& text);

    // Figures from a /proc/meminfo text; nothing when MemTotal is missing.
    static std::optional<MemoryFigures> FiguresFromMemInfo(const std::string& text);

private:
    Sources sources_;
};

} // namespace tov
