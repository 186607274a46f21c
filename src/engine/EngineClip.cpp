/*
 * Base of the engine's clips. GetFrame checks for video and frames, then clamps the number. For a
 * Cached clip it keeps each MakeFrame result in the context's cache under the clip's id, and the
 * destructor forgets that id.
 */
#include "engine/EngineClip.h"

#include "base/Errors.h"

#include <algorithm>

namespace tov::engine {

EngineClip::EngineClip(EngineContext& context, std::string name, const ClipInfo& info,
                       Caching caching)
    : context_(context), vi_(info), name_(std::move(name)), id_(context.NextClipId++),
      caching_(caching) {}

EngineClip::~EngineClip() {
    if (caching_ == Caching::Cached) {
        context_.Cache.Forget(id_);
    }
}

FramePtr EngineClip::GetFrame(int n) {
    if (!vi_.HasVideo()) {
        Fail("the clip has no video");
    }
    // Fail throws Error prefixed with the clip's name, so neither check falls through.
    if (vi_.FrameCount <= 0) {
        Fail("the clip has no frames");
    }
    // A number past either end gives the first or last frame: n = 500 on 100 frames gives frame
    // 99.
    n = std::clamp(n, 0, vi_.FrameCount - 1);
    if (caching_ == Caching::PassThrough) {
        return MakeFrame(n);
    }
    if (FramePtr hit = context_.Cache.Find(id_, n)) {
        return hit;
    }
    FramePtr made = MakeFrame(n);
    context_.Cache.Put(id_, n, made);
    return made;
}

bool EngineClip::GetParity(int n) {
    // The max keeps the range at 0 to 0 for a clip with no frames.
    return Parity(std::clamp(n, 0, std::max(vi_.FrameCount - 1, 0)));
}

bool EngineClip::Parity(int) {
    return false;
}

void EngineClip::Fail(const std::string& text) const {
    throw Error(name_ + ": " + text);
}

} // namespace tov::engine
