// Replies of a frame-server worker as the window process reads them: the worker runs plug-ins
// and may be in any state, so nothing it sends may take the reader past its packet or make
// a frame layout reach outside the shared memory.
#include "video/WorkerProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tov::worker;
    if (size < 8) {
        return 0;
    }
    // The first four bytes choose how much shared memory is mapped.
    const std::size_t mapped = (static_cast<std::size_t>(data[0]) << 16) | data[1] << 8 | data[2];
    try {
        PacketReader r(data + 4, size - 4);
        switch (r.Type()) {
        case MessageType::FrameReady: {
            r.I64();
            SharedFrameLayout layout = ReadLayout(r, mapped);
            for (int p = 0; p < layout.PlaneCount; ++p) {
                const tov::FramePlane& plane = layout.Planes[static_cast<std::size_t>(p)];
                if (plane.Rows > 0 && plane.Offset +
                                              static_cast<std::size_t>(plane.Rows - 1) *
                                                  static_cast<std::size_t>(plane.Stride) +
                                              static_cast<std::size_t>(plane.RowBytes) >
                                          mapped) {
                    __builtin_trap();
                }
            }
            break;
        }
        case MessageType::Opened:
            r.U32();
            r.U32();
            r.Text();
            r.U32();
            ReadProperties(r);
            break;
        default:
            r.Text();
            r.I64();
            break;
        }
    } catch (const ProtocolError&) {
    }
    return 0;
}
