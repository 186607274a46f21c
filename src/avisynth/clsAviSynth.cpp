#include "avisynth/clsAviSynth.h"

#include "avisynth/AviSynthLibrary.h"
#include "avisynth/AvsCApi.h"
#include "avisynth/AvsLibrary.h"
#include "avisynth/AvsScriptReader.h"
#include "base/Errors.h"

namespace tov {

// The functions we call, and the environment they share; the environment goes before the
// library that made it.
struct clsAviSynth::Api {
    avs::DeleteScriptEnvironmentFn deleteEnvironment = nullptr;
    avs::FunctionExistsFn functionExists = nullptr;
    avs::CheckVersionFn checkVersion = nullptr;
    avs::GetCpuFlagsFn getCpuFlags = nullptr;
    avs::InvokeFn invoke = nullptr;
    avs::GetErrorFn getError = nullptr;
    avs::ReleaseValueFn releaseValue = nullptr;
    avs::ScriptEnvironment* environment = nullptr;

    ~Api() {
        if (environment != nullptr) {
            deleteEnvironment(environment);
        }
    }
};

clsAviSynth::clsAviSynth() : clsAviSynth(AviSynthLibraryCandidates()) {}

clsAviSynth::clsAviSynth(std::vector<std::string> libraryCandidates)
    : candidates_(std::move(libraryCandidates)) {}

clsAviSynth::~clsAviSynth() {
    api_.reset();
    library_.reset();
}

void clsAviSynth::Init() {
    if (api_) {
        return;
    }
    auto library = std::make_unique<AvsLibrary>(candidates_);
    auto api = std::make_unique<Api>();
    auto create =
        library->Function<avs::CreateScriptEnvironmentFn>("avs_create_script_environment");
    api->deleteEnvironment =
        library->Function<avs::DeleteScriptEnvironmentFn>("avs_delete_script_environment");
    api->functionExists = library->Function<avs::FunctionExistsFn>("avs_function_exists");
    api->checkVersion = library->Function<avs::CheckVersionFn>("avs_check_version");
    api->getCpuFlags = library->Function<avs::GetCpuFlagsFn>("avs_get_cpu_flags");
    api->invoke = library->Function<avs::InvokeFn>("avs_invoke");
    api->getError = library->Function<avs::GetErrorFn>("avs_get_error");
    api->releaseValue = library->Function<avs::ReleaseValueFn>("avs_release_value");

    // AviSynth+ hands out an environment it cannot use when asked for a newer interface
    // than it serves (every later call would crash), so ask for no more than its soname
    // promises.
    int version = avs::kInterfaceVersion;
    if (library->InterfaceVersion() > 0 && library->InterfaceVersion() < version) {
        version = library->InterfaceVersion();
    }
    api->environment = create(version);
    if (api->environment == nullptr) {
        throw Error("AviSynth+ ('" + library->Path() +
                    "') could not create a script environment for interface version " +
                    std::to_string(version));
    }
    if (const char* error = api->getError(api->environment); error != nullptr) {
        std::string message =
            "AviSynth+ ('" + library->Path() + "') could not create a script environment: " + error;
        api.reset();
        throw Error(message);
    }
    interfaceVersion_ = version;
    library_ = std::move(library);
    api_ = std::move(api);
    DefineSourceShims();
}

void clsAviSynth::DefineSourceShims() {
    // AviSynth+ on Linux has no AVISource, DirectShowSource or WavSource; with FFMS2's plug-in
    // they are defined over it here, as the frame server does for every script it opens, so
    // that the catalogue admits the sources the workbench writes. Should AviSynth+ refuse the
    // definitions, they stay unknown and the catalogue leaves them out; nothing else changes.
    Api& api = *api_;
    if (api.functionExists(api.environment, "AVISource") != 0 ||
        api.functionExists(api.environment, "FFVideoSource") != 1) {
        return;
    }
    const std::string shims = FfmsSourceShims();
    avs::Value text{};
    text.type = avs::kTypeString;
    text.d.string = shims.c_str();
    avs::Value result = api.invoke(api.environment, "Eval", text, nullptr);
    sourceShims_ = result.type != avs::kTypeError;
    api.releaseValue(result);
}

clsAviSynth::Api& clsAviSynth::Environment() {
    if (!api_) {
        throw Error("the AviSynth link is used before Init created its script environment");
    }
    return *api_;
}

bool clsAviSynth::IsFunction(const std::string& name) {
    Api& api = Environment();
    lastResult_ = api.functionExists(api.environment, name.c_str());
    return *lastResult_ == 1;
}

bool clsAviSynth::VersionCheck(int version) {
    Api& api = Environment();
    lastResult_ = api.checkVersion(api.environment, version);
    return *lastResult_ == 0;
}

int clsAviSynth::CpuFlags() {
    Api& api = Environment();
    return api.getCpuFlags(api.environment);
}

std::string clsAviSynth::Invoke(const std::string& name) {
    Api& api = Environment();
    // No arguments: an empty array.
    avs::Value none{};
    none.type = avs::kTypeArray;
    none.arraySize = 0;
    none.d.array = nullptr;
    avs::Value result = api.invoke(api.environment, name.c_str(), none, nullptr);
    std::string error;
    if (result.type == avs::kTypeError) {
        error = result.d.string != nullptr ? result.d.string : "AviSynth reported an error";
    }
    api.releaseValue(result);
    return error;
}

std::string clsAviSynth::LibraryPath() const {
    return library_ ? library_->Path() : std::string();
}

} // namespace tov
