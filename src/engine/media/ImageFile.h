#pragma once
// Still pictures (BMP, PNG, JPEG and whatever else FFmpeg's image readers know) decoded to
// 8-bit BGR or BGRA rows, top-down.
#include "frames/FrameImage.h"

#include <string>

namespace tov::engine {

// Throws Error naming the function and the file when it cannot be read as a picture.
FrameImage DecodeImageFile(const std::string& path, PixelFormat format,
                           const std::string& function);

// The file of picture n of a sequence: the pattern's one printf conversion (%d, %05d ...)
// replaced by n; a pattern without one names the same file for every n. Only %[0][width]d
// and %% are accepted, so a file name can never make the formatting read what is not there;
// anything else is an Error naming the function.
std::string SequenceFileName(const std::string& pattern, int n, const std::string& function);

} // namespace tov::engine
