#pragma once
// Where the running program's executable lies; the settings file and the data folders are
// found from it.
#include <string>

namespace tov {

// Full path of the running executable; empty when the system does not tell.
std::string ProgramFilePath();

} // namespace tov
