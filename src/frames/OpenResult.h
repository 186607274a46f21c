#pragma once
// What opening a script gives, whichever back end served it; the back ends and the frame
// server that picks one share it.
#include "frames/FrameReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tov {

enum class Backend { Auto, AviSynth, Builtin };

// Why an open failed, in the terms the AVI reader reports.
enum class OpenFailure {
    None,
    CantLoad,  // no such script, a script error, something the back end cannot serve
    NoVideo,   // the script's result has no video stream (audio only)
    NoPicture, // a video stream whose frames cannot be turned into a picture
};

struct OpenResult {
    std::unique_ptr<FrameReader> Reader; // set exactly when Failure is None
    OpenFailure Failure = OpenFailure::None;
    std::string Detail;         // the back end's own words on the failure
    VideoProperties Properties; // also filled for NoPicture
    Backend UsedBackend = Backend::Auto;
    // Set on the first open in auto mode when AviSynth+ is there but cannot serve: why, so
    // that the user hears once that the built-in engine stands in.
    std::string Notice;
};

// Called while a media file is indexed: the file, the bytes done and the bytes in all.
using IndexProgressFn =
    std::function<void(const std::string& file, std::int64_t done, std::int64_t total)>;

} // namespace tov
