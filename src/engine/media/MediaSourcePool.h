#pragma once
// Open media sources (FFMS2 indexes and decoders), kept across script openings and keyed by
// file, so that re-opening the preview script does not pay for opening its media again.
#include "frames/OpenResult.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tov::engine {

class MediaSource;

class MediaSourcePool {
public:
    // Keeps up to `keep` sources that no script uses any more.
    MediaSourcePool(std::string indexFolder, IndexProgressFn progress, int threads,
                    std::size_t keep = 8);
    ~MediaSourcePool();
    MediaSourcePool(const MediaSourcePool&) = delete;
    MediaSourcePool& operator=(const MediaSourcePool&) = delete;

    // The open source for the file, opened (and indexed when needed) on first use. Throws
    // Error naming the file for missing, unreadable or undecodable media. `function` names
    // the script function for messages.
    std::shared_ptr<MediaSource> Open(const std::string& path, const std::string& function);

    std::size_t OpenCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tov::engine
