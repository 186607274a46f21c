#include "app/startup/AviSynthChecks.h"

#include "app/IMessageSink.h"
#include "app/clsIniFile.h"
#include "app/clsRegistry.h"
#include "app/startup/StartupCounts.h"
#include "app/system/clsSystem.h"
#include "avisynth/AviSynthLibrary.h"
#include "avisynth/clsAviSynth.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "base/Text.h"

#include <optional>
#include <vector>

namespace tov {

namespace {

// Numbers as digit texts without leading zeros, so that no version overflows anything.
std::vector<std::string> VersionNumbers(const std::string& version) {
    std::vector<std::string> numbers;
    std::string current;
    for (char c : version + ".") {
        if (c == '.') {
            std::size_t nonZero = current.find_first_not_of('0');
            numbers.push_back(nonZero == std::string::npos ? "" : current.substr(nonZero));
            current.clear();
        } else {
            current += c;
        }
    }
    return numbers;
}

} // namespace

int CompareVersions(const std::string& a, const std::string& b) {
    std::vector<std::string> x = VersionNumbers(a);
    std::vector<std::string> y = VersionNumbers(b);
    std::size_t n = std::max(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i].size() != y[i].size()) {
            return x[i].size() < y[i].size() ? -1 : 1;
        }
        if (int c = x[i].compare(y[i]); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

bool SettingTruth(const std::string& key, const std::string& text) {
    if (const std::optional<bool> truth = ParseTruth(text)) {
        return *truth;
    }
    throw FormatError("settings key '" + key + "' must be a number, True or False, got '" + text +
                      "'");
}

void CheckAviSynth(clsAviSynth& avisynth, const clsSystem& system, clsIniFile& ini,
                   IMessageSink& messages, StartupCounts& counts) {
    std::string version;
    for (const std::string& candidate : avisynth.LibraryCandidates()) {
        version = system.LibVersion(candidate);
        if (!version.empty()) {
            break;
        }
    }
    if (version.empty()) {
        // A notice, not an error: the built-in engine serves the scripts, so the start need
        // not wait for the user. An AviSynth+ that is there but does not load is an error of
        // the frame server's check.
        messages.Message("AviSynth not installed");
        messages.Message("Notice: the built-in engine serves the scripts");
        avisynth.SetEnabled(false);
        return;
    }
    const std::string versionLine = std::string(kAviSynthLibraryName) + ": " + version;
    // Number by number, so that 2.5.10 and 10.0 count as newer than 2.5.5.
    if (CompareVersions(version, "2.5.5") < 0) {
        messages.Message(versionLine);
        messages.Message("AviSynth version 2.55 needed for advanced options");
        avisynth.SetEnabled(false);
        ++counts.Warnings;
        return;
    }
    messages.Message(versionLine);
    if (!SettingTruth("useapi", ini.GetString("useapi", "0"))) {
        // Written so that the key is there to be found and switched on by hand.
        ini.PutString("useapi", "0");
        messages.Message("Api disabled.");
        return;
    }
    messages.Message("Checking AviSynth Api ...");
    avisynth.Init();
    avisynth.SetEnabled(true);
    if (avisynth.IsFunction("Loop")) {
        messages.Message("Response OK");
    }
}

void CheckPluginMode(clsAviSynth& avisynth, const clsRegistry& registry, const clsSystem& system,
                     clsIniFile& ini, IMessageSink& messages) {
    const std::string mode = ini.GetString("PluginMode", "");
    avisynth.SetPluginpath(registry.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\AviSynth",
                                                   kRegText, "plugindir2_5", "1"));
    if (mode.empty() || mode == "avsi") {
        messages.Message("using mode avsi");
        avisynth.SetPluginMode("avsi");
        ini.PutString("PluginMode", "avsi");
        return;
    }
    if (mode != "registry") {
        avisynth.SetPluginMode("");
        return;
    }
    avisynth.SetPluginMode("registry");
    messages.Message("using " + avisynth.PluginMode());
    if (avisynth.Pluginpath() == "1") {
        // The settings keep "registry", so the next start looks again.
        messages.Message("plugin path not available!");
        messages.Message("switching to PluginMode = avsi");
        avisynth.SetPluginMode("avsi");
        return;
    }
    int count = system.CountFiles(JoinPath(avisynth.Pluginpath(), kPluginFilePattern));
    messages.Message(count == 0 ? std::string("no plugins found!")
                                : std::to_string(count) + " plugins found");
}

} // namespace tov
