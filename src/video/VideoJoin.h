#pragma once
// Segments of one export, written separately (each a frame range, on one machine or many),
// joined into one file without decoding: their packets are copied one after the other with
// their times moved on. Only segments written with the same encoder and settings join.
#include "video/VideoExport.h"

#include <string>
#include <vector>

namespace tov {

struct JoinResult {
    ExportOutcome Outcome = ExportOutcome::Failed;
    // On failure the file that failed: a segment (it cannot be read, or it was written
    // differently from the first) or the target; empty otherwise.
    std::string FailedFile;
    std::string Reason; // empty unless Failed
    int FramesWritten = 0;
};

// Writes the segments, in the order given, into target (.avi, .mkv or .mp4; written
// atomically). Progress is asked every few packets with the part done in percent; false
// cancels and leaves no file.
JoinResult JoinVideos(const std::string& target, const std::vector<std::string>& segments,
                      const ExportProgressFn& progress);

} // namespace tov
