#pragma once
// An opened script as the frame server serves it. A reader belongs to the one thread that
// opened it; everything it holds is released when it goes.
#include "frames/FrameImage.h"

namespace tov {

class FrameReader {
public:
    virtual ~FrameReader() = default;

    virtual const VideoProperties& Properties() const = 0;

    // Frame n (from 0) converted to RGB32 for display. Throws Error naming the frame and the
    // reason (a frame outside 0 .. FrameCount-1, a decoder failure, a filter's own error).
    virtual FrameImage Frame(int n) = 0;

    // Frame n in the stream's own format (Properties().Format, which must not be Other).
    virtual FrameImage NativeFrame(int n) = 0;
};

} // namespace tov
