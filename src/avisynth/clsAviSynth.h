#pragma once
// The direct link to AviSynth+: one script environment for the whole run, used to ask which
// functions the installed AviSynth knows. The library is loaded by Init, not before, so a
// machine without AviSynth+ runs with the link disabled.
#include "base/IFunctionOracle.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tov {

class AvsLibrary;

class clsAviSynth : public IFunctionOracle {
public:
    // Looks for AviSynth+ where this platform keeps it.
    clsAviSynth();
    // Looks for AviSynth+ under these names or paths, in order.
    explicit clsAviSynth(std::vector<std::string> libraryCandidates);
    ~clsAviSynth() override;
    clsAviSynth(const clsAviSynth&) = delete;
    clsAviSynth& operator=(const clsAviSynth&) = delete;

    const std::vector<std::string>& LibraryCandidates() const { return candidates_; }

    // Loads the library and creates the script environment, once. Throws Error naming the
    // library or the missing function, or carrying AviSynth's own message.
    void Init();

    // The calls below need Init; before it they throw Error instead of touching AviSynth.

    // True exactly when AviSynth answers 1.
    bool IsFunction(const std::string& name) override;
    // True when AviSynth supports the interface version.
    bool VersionCheck(int version);
    int CpuFlags();
    // Calls a function without arguments and drops its result; AviSynth's error text, empty
    // when the call succeeded.
    std::string Invoke(const std::string& name);

    // What the last IsFunction or VersionCheck received from AviSynth.
    std::optional<int> LastResult() const { return lastResult_; }

    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // The plug-in folder, or "1" when there is none.
    const std::string& Pluginpath() const { return pluginpath_; }
    void SetPluginpath(std::string path) { pluginpath_ = std::move(path); }
    // "avsi", "registry" or empty.
    const std::string& PluginMode() const { return pluginMode_; }
    void SetPluginMode(std::string mode) { pluginMode_ = std::move(mode); }

    // After Init: the library file and the interface version the environment was made for.
    std::string LibraryPath() const;
    int InterfaceVersion() const { return interfaceVersion_; }
    // After Init: true when AVISource, DirectShowSource and WavSource were defined over the
    // FFMS2 plug-in because AviSynth+ lacks them.
    bool SourceShims() const { return sourceShims_; }

private:
    struct Api;
    Api& Environment();
    void DefineSourceShims();

    std::vector<std::string> candidates_;
    std::unique_ptr<AvsLibrary> library_;
    std::unique_ptr<Api> api_;
    std::optional<int> lastResult_;
    bool enabled_ = false;
    std::string pluginpath_;
    std::string pluginMode_;
    int interfaceVersion_ = 0;
    bool sourceShims_ = false;
};

} // namespace tov
