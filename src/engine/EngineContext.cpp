#include "engine/EngineContext.h"

#include "engine/media/MediaSourcePool.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <thread>

namespace tov::engine {

namespace {

int CoreCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 16u));
}

} // namespace

EngineContext::EngineContext(std::size_t cacheBytes, std::string indexFolder,
                             IndexProgressFn progress)
    : Pool(std::max<std::size_t>(cacheBytes / 4, std::size_t{32} << 20)), Cache(cacheBytes),
      IndexFolder(std::move(indexFolder)), Progress(std::move(progress)), Threads(CoreCount()),
      Workers(Threads), Runner(kEngineStackBytes) {
    Sources = std::make_unique<MediaSourcePool>(IndexFolder, Progress, Threads);
    // FFmpeg's libraries report through our errors; their own log lines would only reach
    // the terminal the program was started from.
    av_log_set_level(AV_LOG_QUIET);
}

EngineContext::~EngineContext() {
    // Cached frames go back to the pool before it goes.
    Cache.Clear();
}

} // namespace tov::engine
