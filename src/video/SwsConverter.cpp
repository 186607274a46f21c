#include "video/SwsConverter.h"

#include "graph/Errors.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <thread>

namespace tov::engine {

int AvPixelFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB32:
        return AV_PIX_FMT_BGRA;
    case PixelFormat::RGB24:
        return AV_PIX_FMT_BGR24;
    case PixelFormat::YUY2:
        return AV_PIX_FMT_YUYV422;
    case PixelFormat::YV12:
        return AV_PIX_FMT_YUV420P;
    case PixelFormat::Y8:
        return AV_PIX_FMT_GRAY8;
    case PixelFormat::YV24:
        return AV_PIX_FMT_YUV444P;
    case PixelFormat::Other:
        break;
    }
    return AV_PIX_FMT_NONE;
}

void SwsConverter::Free::operator()(SwsContext* c) const {
    sws_freeContext(c);
}

SwsConverter::SwsConverter(PixelFormat from, int fromWidth, int fromHeight, PixelFormat to,
                           int toWidth, int toHeight, ScaleKernel kernel,
                           const double* kernelParams, ChromaSiting siting)
    : from_(from), to_(to), fromWidth_(fromWidth), fromHeight_(fromHeight), toWidth_(toWidth),
      toHeight_(toHeight) {
    // Exact rounding: without it a conversion is up to tens of levels from AviSynth's.
    int flags = SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    switch (kernel) {
    case ScaleKernel::Point:
        flags |= SWS_POINT;
        break;
    case ScaleKernel::Bilinear:
        flags |= SWS_BILINEAR;
        break;
    case ScaleKernel::Bicubic:
        flags |= SWS_BICUBIC;
        break;
    case ScaleKernel::Lanczos:
        flags |= SWS_LANCZOS;
        break;
    case ScaleKernel::Spline:
        flags |= SWS_SPLINE;
        break;
    case ScaleKernel::Gauss:
        flags |= SWS_GAUSS;
        break;
    }
    SwsContext* c = sws_alloc_context();
    if (c == nullptr) {
        throw std::bad_alloc();
    }
    context_.reset(c);
    av_opt_set_int(c, "srcw", fromWidth, 0);
    av_opt_set_int(c, "srch", fromHeight, 0);
    av_opt_set_int(c, "src_format", AvPixelFormat(from), 0);
    av_opt_set_int(c, "dstw", toWidth, 0);
    av_opt_set_int(c, "dsth", toHeight, 0);
    av_opt_set_int(c, "dst_format", AvPixelFormat(to), 0);
    av_opt_set_int(c, "sws_flags", flags, 0);
    // libswscale slices a picture over threads itself: one per core, not its own guess.
    av_opt_set_int(c, "threads", std::max(1u, std::thread::hardware_concurrency()), 0);
    // AviSynth's chroma siting: MPEG-2 for 4:2:0 (beside the left luma sample, between the
    // two rows), beside the left sample for 4:2:2. In 1/256 of a luma sample.
    const int horizontal = siting == ChromaSiting::Mpeg2 ? 0 : 128;
    auto site = [horizontal](PixelFormat f, const char* h, const char* v, SwsContext* ctx) {
        if (f == PixelFormat::YV12) {
            av_opt_set_int(ctx, h, horizontal, 0);
            av_opt_set_int(ctx, v, 128, 0);
        } else if (f == PixelFormat::YUY2) {
            av_opt_set_int(ctx, h, horizontal, 0);
            av_opt_set_int(ctx, v, 0, 0);
        }
    };
    site(from, "src_h_chr_pos", "src_v_chr_pos", c);
    site(to, "dst_h_chr_pos", "dst_v_chr_pos", c);
    if (kernelParams != nullptr) {
        av_opt_set_double(c, "param0", kernelParams[0], 0);
        av_opt_set_double(c, "param1", kernelParams[1], 0);
    }
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        context_.reset();
        throw Error("libswscale cannot convert " + std::string(PixelFormatName(from)) + " " +
                    std::to_string(fromWidth) + "x" + std::to_string(fromHeight) + " to " +
                    PixelFormatName(to) + " " + std::to_string(toWidth) + "x" +
                    std::to_string(toHeight));
    }
    auto isYuv = [](PixelFormat f) { return f != PixelFormat::RGB32 && f != PixelFormat::RGB24; };
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // Range flags: 0 limited (16-235), 1 full.
    sws_setColorspaceDetails(c, coefficients, isYuv(from) ? 0 : 1, coefficients, isYuv(to) ? 0 : 1,
                             0, 1 << 16, 1 << 16);
}

SwsConverter::~SwsConverter() = default;

bool SwsConverter::Fits(PixelFormat from, int fromWidth, int fromHeight, PixelFormat to,
                        int toWidth, int toHeight) const {
    return from == from_ && fromWidth == fromWidth_ && fromHeight == fromHeight_ && to == to_ &&
           toWidth == toWidth_ && toHeight == toHeight_;
}

PlaneRefs SwsConverter::Planes(const EngineFrame& f) {
    PlaneRefs r;
    for (int p = 0; p < f.PlaneCount(); ++p) {
        r.data[p] = f.Read(p);
        r.pitch[p] = f.Pitch(p);
    }
    return r;
}

WritablePlaneRefs SwsConverter::Planes(EngineFrame& f) {
    WritablePlaneRefs r;
    for (int p = 0; p < f.PlaneCount(); ++p) {
        r.data[p] = f.Write(p);
        r.pitch[p] = f.Pitch(p);
    }
    return r;
}

void SwsConverter::Convert(const PlaneRefs& src, const WritablePlaneRefs& dst) const {
    const std::uint8_t* const srcData[4] = {src.data[0], src.data[1], src.data[2], nullptr};
    const int srcStride[4] = {src.pitch[0], src.pitch[1], src.pitch[2], 0};
    std::uint8_t* const dstData[4] = {dst.data[0], dst.data[1], dst.data[2], nullptr};
    const int dstStride[4] = {dst.pitch[0], dst.pitch[1], dst.pitch[2], 0};
    sws_scale(context_.get(), srcData, srcStride, 0, fromHeight_, dstData, dstStride);
}

void SwsConverter::Convert(const EngineFrame& src, EngineFrame& dst) const {
    Convert(Planes(src), Planes(dst));
}

} // namespace tov::engine
