#pragma once
// The operating-system facts that clsSystem and clsRegistry report. Each platform answers
// them in a file of its own; tests answer them from prepared files and folders.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace tov {

// Sizes in bytes.
struct MemoryFigures {
    std::uint64_t PhysicalTotal = 0;
    std::uint64_t PhysicalAvailable = 0;
    std::uint64_t SwapTotal = 0;
    std::uint64_t SwapFree = 0;
};

class ISystemFacts {
public:
    virtual ~ISystemFacts() = default;

    // Nothing, with the reason in ec, when the system does not tell.
    virtual std::optional<MemoryFigures> Memory(std::error_code& ec) const = 0;

    // The running system's name and version as its user knows it, such as
    // "Debian GNU/Linux 12 (bookworm)"; empty, with the reason in ec, when unknown.
    virtual std::string SystemName(std::error_code& ec) const = 0;

    // The real file the system's library loader takes for a library name (or the file at a
    // path); empty, with the reason in ec, when there is none.
    virtual std::string LocateLibrary(const std::string& name, std::error_code& ec) const = 0;

    // The release version of that library file, such as "3.7.3"; empty when the library is
    // missing or carries no version.
    virtual std::string LibraryVersion(const std::string& name, std::error_code& ec) const = 0;
};

} // namespace tov
