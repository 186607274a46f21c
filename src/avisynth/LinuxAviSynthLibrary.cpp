#include "avisynth/AviSynthLibrary.h"

namespace tov {

std::vector<std::string> AviSynthLibraryCandidates() {
    // The development link first, then the sonames of the interface versions we can talk to
    // (newest first), then the usual install folders for a loader cache that was never
    // refreshed after "make install".
    return {"libavisynth.so",
            "libavisynth.so.12",
            "libavisynth.so.11",
            "libavisynth.so.10",
            "libavisynth.so.9",
            "libavisynth.so.8",
            "/usr/local/lib/libavisynth.so",
            "/usr/lib/libavisynth.so"};
}

} // namespace tov
