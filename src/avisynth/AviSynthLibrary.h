#pragma once
// Where AviSynth+ is looked for on this platform, shared by the AviSynth link, the version
// check and the registry stand-in, so that all three speak of the same library.
#include <string>
#include <string_view>
#include <vector>

namespace tov {

// Library names and paths in the order the AviSynth link tries them.
std::vector<std::string> AviSynthLibraryCandidates();

// The name of the library as the user knows it, for messages.
inline constexpr std::string_view kAviSynthLibraryName = "libavisynth.so";

// Plug-in files in AviSynth's plug-in folder.
inline constexpr std::string_view kPluginFilePattern = "*.so";

} // namespace tov
