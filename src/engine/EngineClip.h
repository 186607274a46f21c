#pragma once
// A node of the engine's filter graph. Frame n is pulled: a node asks its inputs for the
// frames it needs. Like AviSynth, every node clamps the frame number into its own range,
// and nodes that make new pictures keep them in the shared frame cache.
#include "engine/ClipInfo.h"
#include "engine/EngineContext.h"
#include "engine/EngineFrame.h"
#include "engine/EngineValue.h"

#include <string>

namespace tov::engine {

class EngineClip {
public:
    enum class Caching { Cached, PassThrough };

    EngineClip(EngineContext& context, std::string name, const ClipInfo& info, Caching caching);
    virtual ~EngineClip();
    EngineClip(const EngineClip&) = delete;
    EngineClip& operator=(const EngineClip&) = delete;

    const ClipInfo& Info() const { return vi_; }
    // The script function that made the node, for messages.
    const std::string& Name() const { return name_; }
    EngineContext& Context() const { return context_; }
    // True for a node that makes pictures of its own (and keeps them in the cache).
    bool MakesPictures() const { return caching_ == Caching::Cached; }

    // Throws Error for a clip without video or frames, and whatever the node throws.
    FramePtr GetFrame(int n);
    // True when frame n's first field is the top one (AviSynth's parity); n is clamped as
    // GetFrame clamps it, so that nodes need not guard their arithmetic on it.
    bool GetParity(int n);

protected:
    virtual FramePtr MakeFrame(int n) = 0;
    virtual bool Parity(int n);
    NewFrame NewFrameLike(const ClipInfo& info) {
        return context_.Pool.New(info.Format, info.Width, info.Height);
    }
    [[noreturn]] void Fail(const std::string& text) const;

    EngineContext& context_;
    ClipInfo vi_;

private:
    std::string name_;
    std::uint64_t id_;
    Caching caching_;
};

// A node with one input whose parity it passes on.
class FilterClip : public EngineClip {
public:
    FilterClip(ClipPtr child, std::string name, const ClipInfo& info, Caching caching)
        : EngineClip(child->Context(), std::move(name), info, caching), child_(std::move(child)) {}
    bool Parity(int n) override { return child_->GetParity(n); }

protected:
    ClipPtr child_;
};

} // namespace tov::engine
