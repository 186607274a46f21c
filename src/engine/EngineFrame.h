#pragma once
// A frame of the built-in engine: planes in one block that comes from a FramePool and goes
// back to it when the last holder lets go. Frames are shared read-only; a filter writes
// only into frames it has just taken from the pool.
#include "frames/FrameImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tov::engine {

class EngineFrame {
public:
    PixelFormat Format() const { return format_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int PlaneCount() const { return planeCount_; }
    const std::uint8_t* Read(int plane) const { return planes_[plane].data; }
    std::uint8_t* Write(int plane) { return planes_[plane].data; }
    int Pitch(int plane) const { return planes_[plane].pitch; }
    int RowBytes(int plane) const { return planes_[plane].rowBytes; }
    int Rows(int plane) const { return planes_[plane].rows; }
    // The size of the block behind the planes.
    std::size_t Bytes() const { return bytes_; }

private:
    friend class FramePool;
    struct Plane {
        std::uint8_t* data = nullptr;
        int pitch = 0;
        int rowBytes = 0;
        int rows = 0;
    };
    PixelFormat format_ = PixelFormat::RGB32;
    int width_ = 0;
    int height_ = 0;
    int planeCount_ = 0;
    Plane planes_[3];
    void* block_ = nullptr;
    std::size_t bytes_ = 0;
};

using FramePtr = std::shared_ptr<const EngineFrame>;
using NewFrame = std::shared_ptr<EngineFrame>;

// Row y of a plane.
inline std::uint8_t* Row(EngineFrame& f, int plane, int y) {
    return f.Write(plane) + static_cast<std::ptrdiff_t>(y) * f.Pitch(plane);
}
inline const std::uint8_t* Row(const EngineFrame& f, int plane, int y) {
    return f.Read(plane) + static_cast<std::ptrdiff_t>(y) * f.Pitch(plane);
}

// The source's planes into the top left corner of a frame of its format, as large or larger.
inline void CopyPlanes(const EngineFrame& src, EngineFrame& dst) {
    for (int p = 0; p < src.PlaneCount(); ++p) {
        for (int y = 0; y < src.Rows(p); ++y) {
            std::memcpy(Row(dst, p, y), Row(src, p, y), static_cast<std::size_t>(src.RowBytes(p)));
        }
    }
}

} // namespace tov::engine
