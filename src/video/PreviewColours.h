#pragma once
// The preview's own way from a YUV frame to the screen. The frame server's RGB32 is what
// ConvertToRGB32 gives, BT.601 for every size; a monitor shows HD material in BT.709, so the
// preview converts YUV itself with the matrix the clip was made for. The frame-server
// interface carries no matrix or range, so they are taken from the frame size as players do:
// BT.709 above standard definition, BT.601 at and below it, limited (TV) range.
#include "frames/FrameImage.h"
#include "frames/FrameReader.h"

namespace tov {

enum class YuvMatrix { Bt601, Bt709 };

// BT.709 for a frame wider than 1024 or taller than 576 pixels, BT.601 otherwise.
YuvMatrix MatrixForSize(int width, int height);

// RGB32 (B, G, R, 255 per pixel) of a YV12, YUY2, YV24 or Y8 frame with limited-range levels.
// Chroma of subsampled formats is taken from the nearest sample.
FrameImage YuvToDisplay(const FrameImage& yuv, YuvMatrix matrix);

// Frame n as the preview shows it: RGB formats as the server converts them, YUV through
// YuvToDisplay with the matrix for the clip's size.
FrameImage PreviewFrame(FrameReader& reader, int n);

} // namespace tov
