/*
 * Keeps opened media sources shared between callers, keyed by canonical path and ordered most
 * recently used first. Open reuses an entry while the file's size and write time still match what
 * the source recorded; otherwise it drops the entry and builds a new source at the front. Trim
 * then drops idle sources beyond `keep`, where idle means held only by the pool.
 */
#include "engine/media/MediaSourcePool.h"

#include "engine/media/MediaSource.h"

#include <filesystem>
#include <list>

namespace tov::engine {

namespace fs = std::filesystem;

struct MediaSourcePool::Impl {
    std::string indexFolder;
    IndexProgressFn progress;
    int threads;
    std::size_t keep;
    // Most recently used first.
    std::list<std::pair<std::string, std::shared_ptr<MediaSource>>> open;

    // Sources no clip holds any more beyond the first `keep` go.
    void Trim() {
        std::size_t idle = 0;
        for (auto it = open.begin(); it != open.end();) {
            // A count of 1 means only this list holds the source. Idle entries are counted front
            // to back, so with keep 8 the ninth least recent goes.
            if (it->second.use_count() == 1 && ++idle > keep) {
                it = open.erase(it);
            } else {
                ++it;
            }
        }
    }
};

MediaSourcePool::MediaSourcePool(std::string indexFolder, IndexProgressFn progress, int threads,
                                 std::size_t keep)
    : impl_(std::make_unique<Impl>()) {
    impl_->indexFolder = std::move(indexFolder);
    impl_->progress = std::move(progress);
    impl_->threads = threads;
    impl_->keep = keep;
}

MediaSourcePool::~MediaSourcePool() = default;

std::shared_ptr<MediaSource> MediaSourcePool::Open(const std::string& path,
                                                   const std::string& function) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(path, ec);
    // If canonicalising fails, the raw path is the key.
    std::string key = ec ? path : full.string();
    for (auto it = impl_->open.begin(); it != impl_->open.end(); ++it) {
        if (it->first != key) {
            continue;
        }
        std::shared_ptr<MediaSource> source = it->second;
        // A file changed since it was opened is opened again (and re-indexed).
        std::error_code sec;
        // Both checks share one error code, so either failing reopens the file.
        auto size = fs::file_size(key, sec);
        auto time = fs::last_write_time(key, sec);
        if (!sec && size == source->FileSize() &&
            static_cast<std::int64_t>(time.time_since_epoch().count()) == source->FileTime()) {
            impl_->open.splice(impl_->open.begin(), impl_->open, it);
            return source;
        }
        // Clips still holding the old source keep it alive.
        impl_->open.erase(it);
        break;
    }
    // If this throws, the list is unchanged.
    auto source = std::make_shared<MediaSource>(key, function, impl_->indexFolder, impl_->progress,
                                                impl_->threads);
    impl_->open.emplace_front(key, source);
    // The local `source` keeps the new entry out of Trim's reach.
    impl_->Trim();
    return source;
}

std::size_t MediaSourcePool::OpenCount() const {
    return impl_->open.size();
}

} // namespace tov::engine
