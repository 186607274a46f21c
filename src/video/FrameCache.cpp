#include "video/FrameCache.h"

namespace tov::engine {

FrameCache::FrameCache(std::size_t capacityBytes) : capacity_(capacityBytes) {}

FramePtr FrameCache::Find(std::uint64_t clip, int n) {
    auto it = entries_.find(Key{clip, n});
    if (it == entries_.end()) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, it->second);
    return it->second->frame;
}

void FrameCache::Put(std::uint64_t clip, int n, FramePtr frame) {
    if (!frame || frame->Bytes() > capacity_) {
        return;
    }
    Key key{clip, n};
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        Drop(it->second);
    }
    bytes_ += frame->Bytes();
    order_.push_front(Entry{key, std::move(frame)});
    entries_.emplace(key, order_.begin());
    byClip_[clip].insert(n);
    Trim();
}

void FrameCache::Forget(std::uint64_t clip) {
    auto held = byClip_.find(clip);
    if (held == byClip_.end()) {
        return;
    }
    const std::unordered_set<int> numbers = std::move(held->second);
    byClip_.erase(held);
    for (int n : numbers) {
        auto it = entries_.find(Key{clip, n});
        if (it != entries_.end()) {
            bytes_ -= it->second->frame->Bytes();
            order_.erase(it->second);
            entries_.erase(it);
        }
    }
}

void FrameCache::Drop(std::list<Entry>::iterator it) {
    bytes_ -= it->frame->Bytes();
    auto held = byClip_.find(it->key.clip);
    if (held != byClip_.end()) {
        held->second.erase(it->key.n);
        if (held->second.empty()) {
            byClip_.erase(held);
        }
    }
    entries_.erase(it->key);
    order_.erase(it);
}

void FrameCache::Clear() {
    entries_.clear();
    byClip_.clear();
    order_.clear();
    bytes_ = 0;
}

void FrameCache::SetCapacity(std::size_t bytes) {
    capacity_ = bytes;
    Trim();
}

void FrameCache::Trim() {
    while (bytes_ > capacity_ && !order_.empty()) {
        Drop(std::prev(order_.end()));
    }
}

} // namespace tov::engine
