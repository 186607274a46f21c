/*
 * Resolves the /proc/self/exe link to the running executable's path, or empty on failure.
 */
#include "app/system/ProgramPath.h"

#include <filesystem>
#include <system_error>

namespace tov {

std::string ProgramFilePath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

} // namespace tov
