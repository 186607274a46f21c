#pragma once
// Frames as PNG files, through FFmpeg's PNG encoder.
#include "frames/FrameImage.h"

#include <string>

namespace tov {

// The PNG bytes of an RGB32 image (its alpha is dropped: AviSynth leaves it 0, which would
// make every picture transparent). Throws Error when the encoder fails.
std::string EncodePng(const FrameImage& rgb32);

// Encodes and replaces the file atomically; throws FileError naming the file.
void WritePng(const FrameImage& rgb32, const std::string& path);

} // namespace tov
