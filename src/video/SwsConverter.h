#pragma once
// A libswscale conversion between two fixed formats and sizes, made once and kept by its
// owner for every frame: building one costs more than converting a frame with it. YUV is
// taken as limited-range BT.601 (AviSynth's default matrix), RGB as full range.
#include "video/EngineFrame.h"

#include <memory>

struct SwsContext;

namespace tov::engine {

enum class ScaleKernel { Point, Bilinear, Bicubic, Lanczos, Spline, Gauss };

// Where subsampled chroma sits for libswscale. Conversions between formats follow AviSynth's
// MPEG-2 siting; AviSynth's resizers scale chroma planes as if centred, and so do ours.
enum class ChromaSiting { Mpeg2, Centre };

struct PlaneRefs {
    const std::uint8_t* data[3] = {};
    int pitch[3] = {};
};
struct WritablePlaneRefs {
    std::uint8_t* data[3] = {};
    int pitch[3] = {};
};

class SwsConverter {
public:
    SwsConverter(PixelFormat from, int fromWidth, int fromHeight, PixelFormat to, int toWidth,
                 int toHeight, ScaleKernel kernel = ScaleKernel::Bicubic,
                 const double* kernelParams = nullptr, ChromaSiting siting = ChromaSiting::Mpeg2);
    ~SwsConverter();
    SwsConverter(const SwsConverter&) = delete;
    SwsConverter& operator=(const SwsConverter&) = delete;

    bool Fits(PixelFormat from, int fromWidth, int fromHeight, PixelFormat to, int toWidth,
              int toHeight) const;

    void Convert(const PlaneRefs& src, const WritablePlaneRefs& dst) const;
    void Convert(const EngineFrame& src, EngineFrame& dst) const;

    static PlaneRefs Planes(const EngineFrame& f);
    static WritablePlaneRefs Planes(EngineFrame& f);

private:
    PixelFormat from_;
    PixelFormat to_;
    int fromWidth_, fromHeight_, toWidth_, toHeight_;
    struct Free {
        void operator()(SwsContext* c) const;
    };
    std::unique_ptr<SwsContext, Free> context_;
};

// libav's pixel format for ours (AV_PIX_FMT_...), as an int to keep libav out of headers.
int AvPixelFormat(PixelFormat format);

} // namespace tov::engine
