#pragma once
// The two start-up checks of the AviSynth link: whether it is used at all, and how
// generated scripts load plug-ins. Both report line by line to the splash and read and
// write the settings' current section.
#include <string>

namespace tov {

class clsAviSynth;
class clsIniFile;
class clsRegistry;
class clsSystem;
class IMessageSink;
struct StartupCounts;

// Finds the AviSynth+ version, refuses one older than 2.5.5 (a warning), and creates the
// script environment when the setting "useapi" asks for it. A missing AviSynth is a notice
// in the report (the built-in engine serves), neither counted nor an exception. Throws FormatError
// when "useapi" is neither a number nor True or False, and Error when the library cannot be bound
// or refuses an environment; Enabled stays false then.
void CheckAviSynth(clsAviSynth& avisynth, const clsSystem& system, clsIniFile& ini,
                   IMessageSink& messages, StartupCounts& counts);

// Sets Pluginpath from the registry and PluginMode from the setting "PluginMode" ("avsi"
// when it is empty or "avsi", which is then written; "registry" while the plug-in folder is
// known; empty for any other text, letter case counting).
void CheckPluginMode(clsAviSynth& avisynth, const clsRegistry& registry, const clsSystem& system,
                     clsIniFile& ini, IMessageSink& messages);

// Compares dotted version texts number by number, missing numbers counting as 0:
// negative, 0 or positive as a is older, the same or newer than b.
int CompareVersions(const std::string& a, const std::string& b);

// The setting's truth as the settings have always held it: a number is true when it is
// not 0, and True and False in any letter case are words for themselves. Throws
// FormatError naming the key for any other text.
bool SettingTruth(const std::string& key, const std::string& text);

} // namespace tov
