#include "video/ExportEncoders.h"

#include "base/Errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>

namespace tov {

namespace {

struct Known {
    const char* Name;
    const char* Title;
    bool Lossless;
    std::optional<QualitySetting> Quality;
};

QualitySetting Quantiser(int best, int worst, int standard) {
    return {"Quantiser", best, worst, standard, true};
}

QualitySetting RateFactor(int standard) {
    return {"Rate factor", 0, 51, standard, true};
}

// Encoders a user of AVI files knows, lossless first. Hardware encoders stay out: they may
// be listed by FFmpeg and still fail on a machine without the device.
const Known kKnown[] = {
    {"ffv1", "FFV1 (lossless)", true, std::nullopt},
    {"huffyuv", "HuffYUV (lossless)", true, std::nullopt},
    {"ffvhuff", "HuffYUV FFmpeg variant (lossless)", true, std::nullopt},
    {"utvideo", "Ut Video (lossless)", true, std::nullopt},
    {"magicyuv", "MagicYUV (lossless)", true, std::nullopt},
    {"mjpeg", "Motion JPEG", false, Quantiser(2, 31, 3)},
    {"mpeg4", "MPEG-4 part 2", false, Quantiser(1, 31, 3)},
    {"libxvid", "Xvid MPEG-4", false, Quantiser(1, 31, 3)},
    {"mpeg2video", "MPEG-2", false, Quantiser(1, 31, 3)},
    {"libx264", "H.264 (x264)", false, RateFactor(18)},
    {"libx265", "H.265 (x265)", false, RateFactor(22)},
    {"rawvideo", "Uncompressed", true, std::nullopt},
};

bool Fits(const char* muxer, const AVCodec* codec) {
    const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
    return format != nullptr && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

std::vector<ExportEncoder> MakeList() {
    std::vector<ExportEncoder> list;
    for (const Known& k : kKnown) {
        const AVCodec* codec = avcodec_find_encoder_by_name(k.Name);
        if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO || !Fits("avi", codec)) {
            continue;
        }
        ExportEncoder e;
        e.Name = k.Name;
        e.Title = k.Title;
        e.Lossless = k.Lossless;
        e.Quality = k.Quality;
        e.Containers.push_back(Container::Avi);
        if (Fits("matroska", codec)) {
            e.Containers.push_back(Container::Mkv);
        }
        if (Fits("mp4", codec)) {
            e.Containers.push_back(Container::Mp4);
        }
        list.push_back(std::move(e));
    }
    return list;
}

} // namespace

const char* ContainerName(Container container) {
    switch (container) {
    case Container::Avi:
        return "AVI";
    case Container::Mkv:
        return "Matroska";
    case Container::Mp4:
        return "MP4";
    }
    return "";
}

std::optional<Container> ContainerForPath(std::string_view path) {
    std::size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.') {
        return std::nullopt;
    }
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "avi") {
        return Container::Avi;
    }
    if (ext == "mkv") {
        return Container::Mkv;
    }
    if (ext == "mp4") {
        return Container::Mp4;
    }
    return std::nullopt;
}

bool ExportEncoder::Fits(Container container) const {
    return std::find(Containers.begin(), Containers.end(), container) != Containers.end();
}

std::optional<int> ExportEncoder::QualityFor(std::optional<int> requested) const {
    if (!Quality) {
        if (requested) {
            throw Error("the encoder " + Name + " has no quality setting");
        }
        return std::nullopt;
    }
    if (!requested) {
        return Quality->Default;
    }
    if (*requested < Quality->Min || *requested > Quality->Max) {
        throw Error("the quality of " + Name + " is " + std::to_string(Quality->Min) + " to " +
                    std::to_string(Quality->Max) + ", not " + std::to_string(*requested));
    }
    return requested;
}

const std::vector<ExportEncoder>& AvailableEncoders() {
    static const std::vector<ExportEncoder> list = MakeList();
    return list;
}

const ExportEncoder* FindEncoder(std::string_view name) {
    for (const ExportEncoder& e : AvailableEncoders()) {
        if (e.Name == name) {
            return &e;
        }
    }
    return nullptr;
}

std::string EncoderNames() {
    std::string names;
    for (const ExportEncoder& e : AvailableEncoders()) {
        names += (names.empty() ? "" : ", ") + e.Name;
    }
    return names;
}

} // namespace tov
