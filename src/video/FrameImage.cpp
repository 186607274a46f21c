#include "video/FrameImage.h"

#include <algorithm>

namespace tov {

const char* PixelFormatName(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB32:
        return "RGB32";
    case PixelFormat::RGB24:
        return "RGB24";
    case PixelFormat::YUY2:
        return "YUY2";
    case PixelFormat::YV12:
        return "YV12";
    case PixelFormat::Y8:
        return "Y8";
    case PixelFormat::YV24:
        return "YV24";
    case PixelFormat::Other:
        break;
    }
    return "";
}

FrameImage FrameImage::Make(PixelFormat format, int width, int height) {
    FrameImage image;
    image.Format = format;
    image.Width = width;
    image.Height = height;
    auto plane = [&](int rowBytes, int rows) {
        rowBytes = std::max(rowBytes, 0);
        rows = std::max(rows, 0);
        FramePlane& p = image.Planes[image.PlaneCount++];
        p.Offset = image.Data.size();
        p.Stride = rowBytes;
        p.RowBytes = rowBytes;
        p.Rows = rows;
        const std::size_t bytes =
            static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows);
        image.Data.resize(p.Offset + bytes);
    };
    switch (format) {
    case PixelFormat::RGB32:
        plane(width * 4, height);
        break;
    case PixelFormat::RGB24:
        plane(width * 3, height);
        break;
    case PixelFormat::YUY2:
        plane(width * 2, height);
        break;
    case PixelFormat::YV12:
        plane(width, height);
        plane(width / 2, height / 2);
        plane(width / 2, height / 2);
        break;
    case PixelFormat::Y8:
        plane(width, height);
        break;
    case PixelFormat::YV24:
        plane(width, height);
        plane(width, height);
        plane(width, height);
        break;
    case PixelFormat::Other:
        break;
    }
    return image;
}

} // namespace tov
