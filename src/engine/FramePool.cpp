#include "engine/FramePool.h"

#include "base/Errors.h"

#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace tov::engine {

namespace {

constexpr std::size_t kAlign = 64;

int AlignUp(int bytes) {
    return (bytes + static_cast<int>(kAlign) - 1) & ~(static_cast<int>(kAlign) - 1);
}

} // namespace

struct FramePool::Core {
    std::size_t maxFreeBytes;
    std::size_t freeBytes = 0;
    std::size_t allocations = 0;
    std::multimap<std::size_t, void*> free;

    explicit Core(std::size_t max) : maxFreeBytes(max) {}
    ~Core() {
        for (auto& [size, block] : free) {
            std::free(block);
        }
    }

    void* Take(std::size_t bytes) {
        auto it = free.find(bytes);
        if (it != free.end()) {
            void* block = it->second;
            free.erase(it);
            freeBytes -= bytes;
            return block;
        }
        void* block = std::aligned_alloc(kAlign, bytes);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        ++allocations;
        return block;
    }

    void Give(void* block, std::size_t bytes) {
        if (freeBytes + bytes > maxFreeBytes) {
            // Make room by dropping blocks of other sizes first: they are the ones a
            // changed script no longer asks for. Blocks of this size are stepped over whole.
            auto same = free.equal_range(bytes);
            auto dropRange = [&](std::multimap<std::size_t, void*>::iterator first,
                                 std::multimap<std::size_t, void*>::iterator last) {
                while (first != last && freeBytes + bytes > maxFreeBytes) {
                    std::free(first->second);
                    freeBytes -= first->first;
                    first = free.erase(first);
                }
            };
            dropRange(free.begin(), same.first);
            same = free.equal_range(bytes);
            dropRange(same.second, free.end());
        }
        if (freeBytes + bytes > maxFreeBytes) {
            std::free(block);
            return;
        }
        free.emplace(bytes, block);
        freeBytes += bytes;
    }
};

FramePool::FramePool(std::size_t maxFreeBytes) : core_(std::make_shared<Core>(maxFreeBytes)) {}

FramePool::~FramePool() = default;

NewFrame FramePool::New(PixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
        throw Error("a frame of " + std::to_string(width) + "x" + std::to_string(height) +
                    " pixels cannot be made");
    }
    struct PlaneSize {
        int rowBytes;
        int rows;
    };
    PlaneSize sizes[3] = {};
    int count = 0;
    switch (format) {
    case PixelFormat::RGB32:
        sizes[count++] = {width * 4, height};
        break;
    case PixelFormat::RGB24:
        sizes[count++] = {width * 3, height};
        break;
    case PixelFormat::YUY2:
        sizes[count++] = {width * 2, height};
        break;
    case PixelFormat::Y8:
        sizes[count++] = {width, height};
        break;
    case PixelFormat::YV12:
        sizes[count++] = {width, height};
        sizes[count++] = {width / 2, height / 2};
        sizes[count++] = {width / 2, height / 2};
        break;
    case PixelFormat::YV24:
        for (int i = 0; i < 3; ++i) {
            sizes[count++] = {width, height};
        }
        break;
    case PixelFormat::Other:
        throw Error("a frame of an unknown colour format cannot be made");
    }
    std::size_t bytes = 0;
    std::size_t offsets[3] = {};
    for (int p = 0; p < count; ++p) {
        offsets[p] = bytes;
        // At least one aligned row even for an empty chroma plane, so pointers stay valid.
        bytes += static_cast<std::size_t>(AlignUp(sizes[p].rowBytes > 0 ? sizes[p].rowBytes : 1)) *
                 static_cast<std::size_t>(sizes[p].rows > 0 ? sizes[p].rows : 1);
    }
    std::shared_ptr<Core> core = core_;
    void* block = core->Take(bytes);
    auto* frame = new EngineFrame();
    frame->format_ = format;
    frame->width_ = width;
    frame->height_ = height;
    frame->planeCount_ = count;
    frame->block_ = block;
    frame->bytes_ = bytes;
    for (int p = 0; p < count; ++p) {
        frame->planes_[p].data = static_cast<std::uint8_t*>(block) + offsets[p];
        frame->planes_[p].pitch = AlignUp(sizes[p].rowBytes > 0 ? sizes[p].rowBytes : 1);
        frame->planes_[p].rowBytes = sizes[p].rowBytes;
        frame->planes_[p].rows = sizes[p].rows;
    }
    return NewFrame(frame, [core](EngineFrame* f) {
        core->Give(f->block_, f->bytes_);
        delete f;
    });
}

FramePtr FramePool::View(const FramePtr& frame, int left, int top, int width, int height) {
    auto* view = new EngineFrame(*frame);
    view->width_ = width;
    view->height_ = height;
    view->block_ = nullptr;
    view->bytes_ = 0;
    for (int p = 0; p < view->planeCount_; ++p) {
        int sx = 1;
        int sy = 1;
        int bytesPerPixel = 1;
        switch (frame->Format()) {
        case PixelFormat::RGB32:
            bytesPerPixel = 4;
            break;
        case PixelFormat::RGB24:
            bytesPerPixel = 3;
            break;
        case PixelFormat::YUY2:
            bytesPerPixel = 2;
            break;
        case PixelFormat::YV12:
            sx = sy = p == 0 ? 1 : 2;
            break;
        default:
            break;
        }
        EngineFrame::Plane& pl = view->planes_[p];
        pl.data += static_cast<std::ptrdiff_t>(top / sy) * pl.pitch + (left / sx) * bytesPerPixel;
        pl.rowBytes = (width / sx) * bytesPerPixel;
        pl.rows = height / sy;
    }
    FramePtr keep = frame;
    return FramePtr(view, [keep](EngineFrame* f) { delete f; });
}

FramePtr FramePool::FieldView(const FramePtr& frame, bool bottom) {
    auto* view = new EngineFrame(*frame);
    view->height_ = frame->Height() / 2;
    view->block_ = nullptr;
    view->bytes_ = 0;
    for (int p = 0; p < view->planeCount_; ++p) {
        EngineFrame::Plane& pl = view->planes_[p];
        if (bottom) {
            pl.data += pl.pitch;
        }
        pl.pitch *= 2;
        pl.rows /= 2;
    }
    FramePtr keep = frame;
    return FramePtr(view, [keep](EngineFrame* f) { delete f; });
}

std::size_t FramePool::Allocations() const {
    return core_->allocations;
}

std::size_t FramePool::FreeBytes() const {
    return core_->freeBytes;
}

void FramePool::SetMaxFreeBytes(std::size_t bytes) {
    core_->maxFreeBytes = bytes;
}

} // namespace tov::engine
