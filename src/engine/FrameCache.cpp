#include "engine/FrameCache.h"

namespace tov::engine {

FrameCache::FrameCache(std::size_t capacityBytes) : capacity_(capacityBytes) {}

FramePtr FrameCache::Find(std::uint64_t clip, int n) {
    auto it = entries_.find(Key{clip, n});
    if (it == entries_.end()) {
        return nullptr;
    }
    Entry& e = *it->second;
    if (!e.kept) {
        // Asked for again: it joins the main part, whose least used frames make room by
        // going back to probation.
        e.kept = true;
        probationBytes_ -= e.frame->Bytes();
        order_.splice(order_.begin(), probation_, it->second);
        const std::size_t mainCapacity = capacity_ - ProbationCapacity();
        while (bytes_ - probationBytes_ > mainCapacity && order_.size() > 1) {
            auto last = std::prev(order_.end());
            last->kept = false;
            probationBytes_ += last->frame->Bytes();
            probation_.splice(probation_.begin(), order_, last);
        }
        FramePtr frame = e.frame;
        Trim();
        return frame;
    }
    order_.splice(order_.begin(), order_, it->second);
    return e.frame;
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
    probationBytes_ += frame->Bytes();
    probation_.push_front(Entry{key, std::move(frame), false});
    entries_.emplace(key, probation_.begin());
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
            const std::size_t size = it->second->frame->Bytes();
            bytes_ -= size;
            if (it->second->kept) {
                order_.erase(it->second);
            } else {
                probationBytes_ -= size;
                probation_.erase(it->second);
            }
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
    if (it->kept) {
        order_.erase(it);
    } else {
        probationBytes_ -= it->frame->Bytes();
        probation_.erase(it);
    }
}

void FrameCache::Clear() {
    entries_.clear();
    byClip_.clear();
    order_.clear();
    probation_.clear();
    bytes_ = 0;
    probationBytes_ = 0;
}

void FrameCache::SetCapacity(std::size_t bytes) {
    capacity_ = bytes;
    Trim();
}

void FrameCache::Trim() {
    // The newest frame stays even when it alone is over the probation bound, so that the
    // filter asking for it twice in a row finds it.
    while (probationBytes_ > ProbationCapacity() && probation_.size() > 1) {
        Drop(std::prev(probation_.end()));
    }
    while (bytes_ > capacity_ && probation_.size() > 1) {
        Drop(std::prev(probation_.end()));
    }
    while (bytes_ > capacity_ && !order_.empty()) {
        Drop(std::prev(order_.end()));
    }
    while (bytes_ > capacity_ && !probation_.empty()) {
        Drop(std::prev(probation_.end()));
    }
}

} // namespace tov::engine
