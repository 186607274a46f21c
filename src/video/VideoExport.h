#pragma once
// Export of a served clip into a video file through FFmpeg: one encoder of ExportEncoders,
// the container following the target's extension. The file is written beside the target
// under a temporary name and renamed over it at the end, so a cancelled or failed export
// leaves no partial file and an older file of that name stays as it was.
#include "frames/FrameReader.h"
#include "video/FrameServer.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tov {

struct ExportRequest {
    ExportRequest() = default;
    ExportRequest(std::string target, std::string encoder,
                  std::optional<int> quality = std::nullopt)
        : Target(std::move(target)), Encoder(std::move(encoder)), Quality(quality) {}

    std::string Target;         // .avi, .mkv or .mp4
    std::string Encoder;        // an FFmpeg encoder name from AvailableEncoders()
    std::optional<int> Quality; // the encoder's quality setting; none: its default
    // The frames written, from 0, both included: one segment of a clip exported in parts
    // (JoinVideos puts them together); none: from the first or to the last frame.
    std::optional<int> FirstFrame;
    std::optional<int> LastFrame;
};

// Called on the exporting thread before every frame and every 100 ms while it waits for
// the encoder, with the part done in percent (0 .. 100). Returning false cancels the export.
using ExportProgressFn = std::function<bool(int percent)>;

enum class ExportOutcome { Written, Cancelled, Failed };

struct ExportResult {
    ExportOutcome Outcome = ExportOutcome::Failed;
    // On failure the file that failed: the script (it cannot be opened or a frame cannot be
    // served) or the target (it cannot be written, the encoder refused the clip or the
    // request); empty otherwise.
    std::string FailedFile;
    std::string Reason; // what went wrong, in a few words; empty unless Failed
    int FramesWritten = 0;
    // Failed by a fault of the program (the engine's InternalError), not by the script or the
    // target; Reason then starts "internal error: ".
    bool Internal = false;
};

// Writes the reader's frames (all, or the request's range). sourceName names the reader's script in
// failures.
ExportResult ExportVideo(FrameReader& reader, const std::string& sourceName,
                         const ExportRequest& request, const ExportProgressFn& progress);

// Opens the script through the server and exports it; an open that fails names the script.
ExportResult ExportScript(IFrameServer& server, const std::string& script,
                          const ExportRequest& request, const ExportProgressFn& progress);

// The reason of a failed open in the AVI reader's words, with the back end's own after it.
std::string OpenFailureText(const OpenResult& result);

} // namespace tov
