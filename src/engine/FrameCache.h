#pragma once
// The engine's frame cache: the frames filters made most recently, keyed by clip and frame
// number, bounded by the bytes of the frames it holds. A new frame waits in a small
// probation part and joins the main part only when it is asked for again: a walk through a
// chain of filters asks for each frame once, and filling the whole cache with frames nobody
// asks for again would cost more in fresh memory than the filters themselves. Least
// recently used first out in each part, probation first.
#include "engine/EngineFrame.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <unordered_set>

namespace tov::engine {

class FrameCache {
public:
    explicit FrameCache(std::size_t capacityBytes);

    FramePtr Find(std::uint64_t clip, int n);
    void Put(std::uint64_t clip, int n, FramePtr frame);
    // Drops every frame of the clip (it is going away).
    void Forget(std::uint64_t clip);
    void Clear();

    std::size_t Bytes() const { return bytes_; }
    std::size_t Capacity() const { return capacity_; }
    std::size_t Count() const { return entries_.size(); }
    // The bytes a frame asked for only once may hold.
    std::size_t ProbationCapacity() const { return capacity_ / 8; }
    void SetCapacity(std::size_t bytes);

private:
    struct Key {
        std::uint64_t clip;
        int n;
        bool operator==(const Key& other) const { return clip == other.clip && n == other.n; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::uint64_t>()(k.clip * 0x9E3779B97F4A7C15ull ^
                                              static_cast<std::uint32_t>(k.n));
        }
    };
    struct Entry {
        Key key;
        FramePtr frame;
        bool kept = false; // in the main part
    };
    void Trim();
    void Drop(std::list<Entry>::iterator it);

    std::size_t capacity_;
    std::size_t bytes_ = 0;
    std::size_t probationBytes_ = 0;
    std::list<Entry> probation_; // most recently used first
    std::list<Entry> order_;     // the main part, most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries_;
    // The frame numbers held per clip, so that a clip's frames go without a search.
    std::unordered_map<std::uint64_t, std::unordered_set<int>> byClip_;
};

} // namespace tov::engine
