#pragma once
// One media file opened through FFMS2: its index (read from the per-user cache folder, or
// made and stored there), its first video track, a decoder with frame-accurate seeking, and
// the colour format AviSynth would serve it in.
#include "engine/ClipInfo.h"
#include "engine/EngineFrame.h"
#include "engine/FramePool.h"
#include "frames/OpenResult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tov::engine {

class MediaSource {
public:
    // Throws Error naming the function and the file: missing, not media, no video track,
    // a decoder that cannot start.
    MediaSource(const std::string& path, const std::string& function,
                const std::string& indexFolder, const IndexProgressFn& progress, int threads);
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    const std::string& Path() const { return path_; }
    // Video properties in AviSynth's terms (frame count, rate, size, colour format).
    const ClipInfo& Info() const { return info_; }
    // Where the index is kept.
    const std::string& IndexFile() const { return indexFile_; }
    // True when the index was read from the cache folder rather than made.
    bool IndexReused() const { return indexReused_; }

    // Frame n (clamped to the clip) in a frame from the pool. Read in order, the next frame is
    // decoded on another thread meanwhile, straight into the frame that will serve it.
    NewFrame ReadFrame(int n, FramePool& pool, const std::string& function);

    // The file's size and modification time when it was opened, to notice a changed file.
    std::uintmax_t FileSize() const { return fileSize_; }
    std::int64_t FileTime() const { return fileTime_; }

private:
    struct Handles;
    std::string path_;
    std::string indexFile_;
    bool indexReused_ = false;
    ClipInfo info_;
    std::uintmax_t fileSize_ = 0;
    std::int64_t fileTime_ = 0;
    std::unique_ptr<Handles> handles_;
};

// The audio of a media file as clip properties without video; nothing when it has none.
std::optional<ClipInfo> FindAudio(const std::string& path);

// The audio of a file as an audio-only clip (rate, channels, length), for WavSource.
// Throws Error naming the function and the file when it has no audio.
ClipInfo ProbeAudio(const std::string& path, const std::string& function);

// The index file for a media file inside the folder: the media's name and a hash of its
// full path, so that two files of one name do not share an index.
std::string IndexFileFor(const std::string& mediaPath, const std::string& indexFolder);

} // namespace tov::engine
