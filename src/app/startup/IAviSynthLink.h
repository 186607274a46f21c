#pragma once
// What the start-up needs of the AviSynth link: its two checks, the plug-in folder they
// found and the function oracle for the catalogue. The video layer implements it around
// clsAviSynth, so that the start-up is written here without depending on the video layer.
#include <string>

namespace tov {

class clsAviSynth;
class clsIniFile;
class clsRegistry;
class clsSystem;
class IFunctionOracle;
class IMessageSink;
struct StartupCounts;

class IAviSynthLink {
public:
    virtual ~IAviSynthLink() = default;

    // The link itself, for whoever needs more than the start-up does.
    virtual clsAviSynth& AviSynth() = 0;
    virtual IFunctionOracle& Oracle() = 0;

    virtual void CheckAviSynth(const clsSystem& system, clsIniFile& ini, IMessageSink& messages,
                               StartupCounts& counts) = 0;
    virtual void CheckPluginMode(const clsRegistry& registry, const clsSystem& system,
                                 clsIniFile& ini, IMessageSink& messages) = 0;
    // AviSynth's plug-in folder, "1" when there is none.
    virtual std::string Pluginpath() const = 0;
};

} // namespace tov
