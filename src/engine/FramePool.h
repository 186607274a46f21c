#pragma once
// Frame buffers for the built-in engine. A fresh 1080p buffer costs milliseconds of page
// faults on first touch, more than decoding the frame, so blocks that frames give back are
// kept (up to a bound) and handed out again instead of being returned to the system.
#include "engine/EngineFrame.h"

#include <cstddef>
#include <memory>

namespace tov::engine {

class FramePool {
public:
    // At most maxFreeBytes of returned blocks are kept for re-use.
    explicit FramePool(std::size_t maxFreeBytes);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame of this format and size; its contents are whatever the block last held.
    // Throws Error for a format without planes or a size that is not positive.
    NewFrame New(PixelFormat format, int width, int height);

    // A window into a frame (no copy): the rectangle at (left, top), in pixels of the first
    // plane; the caller keeps it on chroma sample boundaries. It keeps the frame alive.
    static FramePtr View(const FramePtr& frame, int left, int top, int width, int height);

    // One field of a frame (no copy): every second row of each plane, from the first row
    // (top field) or the second. It keeps the frame alive.
    static FramePtr FieldView(const FramePtr& frame, bool bottom);

    // Blocks taken from the system so far, and bytes kept for re-use now.
    std::size_t Allocations() const;
    std::size_t FreeBytes() const;
    void SetMaxFreeBytes(std::size_t bytes);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace tov::engine
