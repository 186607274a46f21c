/*
 * Answers one registry query by locating the AviSynth+ library through ISystemFacts and taking the
 * "avisynth" folder beside it; every other query, and a failed search, yields the caller's
 * default.
 */
#include "app/clsRegistry.h"

#include "app/system/ISystemFacts.h"
#include "avisynth/AviSynthLibrary.h"
#include "base/KeyedCollection.h"

#include <algorithm>
#include <filesystem>

namespace tov {

clsRegistry::clsRegistry(const ISystemFacts& facts, std::vector<std::string> aviSynthLibraries)
    : facts_(facts), aviSynthLibraries_(std::move(aviSynthLibraries)) {}

clsRegistry::clsRegistry(const ISystemFacts& facts)
    : clsRegistry(facts, AviSynthLibraryCandidates()) {}

std::string clsRegistry::AviSynthPluginFolder() const {
    for (const std::string& candidate : aviSynthLibraries_) {
        std::error_code ec;
        std::string library = facts_.LocateLibrary(candidate, ec);
        // A candidate that cannot be located is skipped and the next is tried.
        if (library.empty()) {
            continue;
        }
        // A library at "/usr/lib/libavisynth.so" gives "/usr/lib/avisynth".
        std::filesystem::path folder = std::filesystem::path(library).parent_path() / "avisynth";
        if (std::filesystem::is_directory(folder, ec)) {
            return folder.string();
        }
        // The first library found is the one the link loads; its folder or nothing.
        return {};
    }
    return {};
}

std::string clsRegistry::GetAppRegValue(RegistryRoot root, std::string_view keyPath, int valueType,
                                        std::string_view valueName,
                                        std::string_view defaultValue) const {
    std::string key = FoldKey(keyPath);
    // Folded and with forward slashes turned to backslashes, so "software/AviSynth" matches as
    // well.
    std::replace(key.begin(), key.end(), '/', '\\');
    std::string value;
    if (root == RegistryRoot::LocalMachine && key == "software\\avisynth" &&
        valueType == kRegText && FoldKey(valueName) == "plugindir2_5") {
        value = AviSynthPluginFolder();
    }
    if (value.empty()) {
        value = std::string(defaultValue);
    }
    // NUL characters are removed from the default too, not only from the found folder.
    value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
    return value;
}

} // namespace tov
