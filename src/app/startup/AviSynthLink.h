#pragma once
// The AviSynth link as the start-up uses it: one clsAviSynth and the two start-up checks
// run on it.
#include "app/startup/IAviSynthLink.h"
#include "avisynth/clsAviSynth.h"

#include <memory>
#include <string>
#include <vector>

namespace tov {

class AviSynthLink : public IAviSynthLink {
public:
    // Looks for AviSynth+ under these names or paths, in order.
    explicit AviSynthLink(std::vector<std::string> libraryCandidates);

    // What the program's start-up is given to make its link.
    static std::unique_ptr<IAviSynthLink> Make(const std::vector<std::string>& libraries);

    clsAviSynth& AviSynth() override { return avisynth_; }
    IFunctionOracle& Oracle() override { return avisynth_; }
    void CheckAviSynth(const clsSystem& system, clsIniFile& ini, IMessageSink& messages,
                       StartupCounts& counts) override;
    void CheckPluginMode(const clsRegistry& registry, const clsSystem& system, clsIniFile& ini,
                         IMessageSink& messages) override;
    std::string Pluginpath() const override { return avisynth_.Pluginpath(); }

private:
    clsAviSynth avisynth_;
};

} // namespace tov
