// Text from anywhere, drawn anywhere: whatever the bytes (broken UTF-8, line feeds, any
// position and alignment), the renderer writes inside the picture and nowhere else.
#include "engine/FramePool.h"
#include "engine/pixels/BitmapText.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

using tov::PixelFormat;
using namespace tov::engine;

constexpr std::uint8_t kMark = 0xA5;

// Every padding byte beyond a row's pixels is marked before drawing and checked after.
void Mark(EngineFrame& f) {
    for (int p = 0; p < f.PlaneCount(); ++p) {
        for (int y = 0; y < f.Rows(p); ++y) {
            std::uint8_t* row = f.Write(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p);
            std::memset(row, 0x40, static_cast<std::size_t>(f.RowBytes(p)));
            std::memset(row + f.RowBytes(p), kMark,
                        static_cast<std::size_t>(f.Pitch(p) - f.RowBytes(p)));
        }
    }
}

void Check(const EngineFrame& f) {
    for (int p = 0; p < f.PlaneCount(); ++p) {
        for (int y = 0; y < f.Rows(p); ++y) {
            const std::uint8_t* row = f.Read(p) + static_cast<std::ptrdiff_t>(y) * f.Pitch(p);
            for (int x = f.RowBytes(p); x < f.Pitch(p); ++x) {
                if (row[x] != kMark) {
                    __builtin_trap();
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) {
        return 0;
    }
    static FramePool pool(8 << 20);
    constexpr PixelFormat kFormats[] = {PixelFormat::RGB32, PixelFormat::RGB24, PixelFormat::YUY2,
                                        PixelFormat::YV12,  PixelFormat::Y8,    PixelFormat::YV24};
    const PixelFormat format = kFormats[data[0] % 6];
    // Even sizes suit every format; 2..96 by 2..64 pixels.
    const int width = 2 + 2 * (data[1] % 48);
    const int height = 2 + 2 * (data[2] % 32);
    const int x = static_cast<std::int8_t>(data[3]) * 2 + (data[7] & 1);
    const int y = static_cast<std::int8_t>(data[4]);
    TextLook look;
    look.Align = data[5] % 11;
    look.UseHalo = (data[6] & 1) != 0;
    look.Fade = (data[6] & 2) != 0;
    look.ChromaCentred = (data[6] & 4) != 0;
    look.LineSpacing = static_cast<std::int8_t>(data[7]) / 2;
    look.Color = 0xD21092;
    look.Halo = 0x108080;
    constexpr int kSizes[] = {12, 14, 16, 18, 20, 22, 24, 28, 32};
    auto font = BitmapText::Terminus(kSizes[(data[6] >> 3) % 9], (data[6] & 0x80) != 0);
    NewFrame frame = pool.New(format, width, height);
    Mark(*frame);
    const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
    font->Draw(*frame, x, y, text, look);
    Check(*frame);
    (void)font->TextWidth(text);
    return 0;
}
