#pragma once
// The one registry value the program reads: AviSynth's plug-in folder. There is no
// registry here, so the folder is found where AviSynth+ keeps it: the "avisynth" folder
// beside the AviSynth+ library. Every other value, and a folder that does not exist, give
// the caller's default.
#include <string>
#include <string_view>
#include <vector>

namespace tov {

class ISystemFacts;

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// Value types as the caller asks for them.
inline constexpr int kRegText = 1;
inline constexpr int kRegBinary = 3;
inline constexpr int kRegNumber = 4;

class clsRegistry {
public:
    // aviSynthLibraries: where the AviSynth link looks for AviSynth+, in its order.
    clsRegistry(const ISystemFacts& facts, std::vector<std::string> aviSynthLibraries);
    explicit clsRegistry(const ISystemFacts& facts);

    // The text of the value, without NUL characters, or defaultValue. Only local machine,
    // "SOFTWARE\AviSynth", text, "plugindir2_5" has an answer (names without letter case).
    std::string GetAppRegValue(RegistryRoot root, std::string_view keyPath, int valueType,
                               std::string_view valueName, std::string_view defaultValue) const;

private:
    std::string AviSynthPluginFolder() const;

    const ISystemFacts& facts_;
    std::vector<std::string> aviSynthLibraries_;
};

} // namespace tov
