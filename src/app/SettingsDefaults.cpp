/*
 * Builds the first-start settings and merges them into the settings file's "App" section in one
 * write.
 */
#include "app/SettingsDefaults.h"

#include "app/IniText.h"
#include "app/startup/ProgramVersion.h"
#include "base/FileIo.h"

#include <filesystem>

namespace tov {

std::vector<std::pair<std::string, std::string>> DefaultSettings(int screenWidth,
                                                                 int screenHeight) {
    // For a 1920 x 1080 screen the main window gets "100 100 1720 880 -1 0 ", a 100-pixel margin
    // on every side.
    return {
        {"Version", std::string(kProgramVersion)},
        {"frmMainXYWH", "100 100 " + std::to_string(screenWidth - 200) + " " +
                            std::to_string(screenHeight - 200) + " -1 0 "},
        {"frmObjectsXYWH", "150 150 150 280 -1 -1"},
        {"frmVideoXYWH", "200 200 330 270 0 -1"},
        {"frmInformationXYWH", "150 450 250 250 -1 -1"},
        {"Definitions", "tov - Functions.xml"},
        {"CurLanguage", "English"},
    };
}

void WriteDefaultSettings(const std::string& path, int screenWidth, int screenHeight) {
    std::error_code ec;
    // An existing file is read whole so Assign can keep its other keys and sections; a missing
    // file starts from empty text.
    std::string text = std::filesystem::exists(path, ec) ? ReadFileWhole(path) : std::string();
    for (const auto& [key, value] : DefaultSettings(screenWidth, screenHeight)) {
        text = ini::Assign(text, "App", key, value);
    }
    // One replacement for all keys, so a failed first start leaves no half-made file.
    WriteFileAtomic(path, text);
}

} // namespace tov
