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

// Memory ceilings: one frame of any node, and one frame of every picture-making node of a
// script together (what serving a frame holds at once). A script past them is refused with
// the size in the message instead of being attempted.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxScriptFrameBytes = std::uint64_t{4} << 30;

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
    // The ceilings scripts run under; lower where many scripts must run quickly (fuzzing).
    std::uint64_t MaxFrameBytes = kMaxFrameBytes;
    std::uint64_t MaxScriptFrameBytes = kMaxScriptFrameBytes;
    // Where evaluation, frame pulls and tear-down run (last: it goes first).
    DeepStackRunner Runner;
};

// Stack of the engine's thread: room for chains of tens of thousands of filters, reserved
// address space rather than memory.
inline constexpr std::size_t kEngineStackBytes = std::size_t{256} << 20;

} // namespace tov::engine
