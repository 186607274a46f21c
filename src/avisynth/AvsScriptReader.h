#pragma once
// The AviSynth+ back end of the frame server: the script imported through the C interface,
// its result converted to RGB32 by AviSynth+ for display, frames copied out by number.
// AviSynth+ on Linux has no AVISource, DirectShowSource or WavSource; when the FFMS2 plug-in
// is there, they are supplied as script functions over it before the script is imported.
#include "frames/OpenResult.h"

#include <memory>
#include <string>
#include <vector>

namespace tov {

class AvsLibrary;

// The loaded library and the functions the back end calls, shared by every reader it opens.
class AvsBackend {
public:
    // Throws Error naming the library or the missing function.
    explicit AvsBackend(const std::vector<std::string>& candidates);
    ~AvsBackend();
    AvsBackend(const AvsBackend&) = delete;
    AvsBackend& operator=(const AvsBackend&) = delete;

    const std::string& LibraryPath() const;

    // Opens the script in a new script environment; failures as the frame server reports
    // them, with AviSynth's own text.
    OpenResult Open(const std::string& scriptPath);

    struct Api;

private:
    std::shared_ptr<Api> api_;
};

// The script text that gives AviSynth+ the three Windows sources over FFMS2's plug-in.
std::string FfmsSourceShims();

} // namespace tov
