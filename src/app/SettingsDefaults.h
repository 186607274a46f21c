#pragma once
// The settings a first start writes when there is no settings file, in the order they are
// written.
#include <string>
#include <utility>
#include <vector>

namespace tov {

// Keys and values of section "App"; the workplace fills the screen but for a 100-pixel
// margin (screen size in pixels).
std::vector<std::pair<std::string, std::string>> DefaultSettings(int screenWidth, int screenHeight);

// Writes them into section "App" of the file, replacing nothing else. Throws FileError
// when the file cannot be written.
void WriteDefaultSettings(const std::string& path, int screenWidth, int screenHeight);

} // namespace tov
