/*
 * Implements the start-up's AviSynth link by owning one clsAviSynth, built from the candidate
 * libraries, and passing it to the free check functions. Both checks therefore leave their results
 * in the same instance that AviSynth(), Oracle() and Pluginpath() expose.
 */
#include "app/startup/AviSynthLink.h"

#include "app/startup/AviSynthChecks.h"

namespace tov {

AviSynthLink::AviSynthLink(std::vector<std::string> libraryCandidates)
    : avisynth_(std::move(libraryCandidates)) {}

std::unique_ptr<IAviSynthLink> AviSynthLink::Make(const std::vector<std::string>& libraries) {
    return std::make_unique<AviSynthLink>(libraries);
}

void AviSynthLink::CheckAviSynth(const clsSystem& system, clsIniFile& ini, IMessageSink& messages,
                                 StartupCounts& counts) {
    // The tov:: qualifier picks the free function of the same name; unqualified, the call would
    // resolve to this member and recurse.
    tov::CheckAviSynth(avisynth_, system, ini, messages, counts);
}

void AviSynthLink::CheckPluginMode(const clsRegistry& registry, const clsSystem& system,
                                   clsIniFile& ini, IMessageSink& messages) {
    tov::CheckPluginMode(avisynth_, registry, system, ini, messages);
}

} // namespace tov
