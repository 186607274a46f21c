#pragma once
// What every clip of the built-in engine shares: the frame pool, the frame cache, the open
// media sources and the settings they were made with. One lives as long as the frame
// server, so sources and buffers outlast the scripts that used them.
#include "engine/DeepStackRunner.h"
#include "engine/FrameCache.h"
#include "engine/FramePool.h"
#include "engine/RowWorkers.h"
#include "frames/OpenResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tov::engine {

class MediaSourcePool;

struct EngineContext {
    EngineContext(std::size_t cacheBytes, std::string indexFolder, IndexProgressFn progress);
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    FramePool Pool;
    FrameCache Cache;
    std::unique_ptr<MediaSourcePool> Sources;
    std::string IndexFolder;
    IndexProgressFn Progress;
    // Decoder threads and row bands: one per core.
    int Threads = 1;
    RowWorkers Workers;
    std::uint64_t NextClipId = 1;
    // Where evaluation, frame pulls and tear-down run (last: it goes first).
    DeepStackRunner Runner;
};

// Stack of the engine's thread: room for chains of tens of thousands of filters, reserved
// address space rather than memory.
inline constexpr std::size_t kEngineStackBytes = std::size_t{256} << 20;

} // namespace tov::engine
