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
        bytes_ -= it->second->frame->Bytes();
        order_.erase(it->second);
        entries_.erase(it);
    }
    bytes_ += frame->Bytes();
    order_.push_front(Entry{key, std::move(frame)});
    entries_.emplace(key, order_.begin());
    Trim();
}

void FrameCache::Forget(std::uint64_t clip) {
    for (auto it = order_.begin(); it != order_.end();) {
        if (it->key.clip == clip) {
            bytes_ -= it->frame->Bytes();
            entries_.erase(it->key);
            it = order_.erase(it);
        } else {
            ++it;
        }
    }
}

void FrameCache::Clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

void FrameCache::SetCapacity(std::size_t bytes) {
    capacity_ = bytes;
    Trim();
}

void FrameCache::Trim() {
    while (bytes_ > capacity_ && !order_.empty()) {
        Entry& last = order_.back();
        bytes_ -= last.frame->Bytes();
        entries_.erase(last.key);
        order_.pop_back();
    }
}

} // namespace tov::engine
