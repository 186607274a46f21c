#include "video/VideoJoin.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "video/ExportEncoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace tov {

namespace {

class JoinFailure : public Error {
public:
    JoinFailure(std::string file, const std::string& reason)
        : Error(reason), File(std::move(file)) {}
    std::string File;
};

std::string AvReason(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

const char* MuxerName(Container container) {
    switch (container) {
    case Container::Avi:
        return "avi";
    case Container::Mkv:
        return "matroska";
    case Container::Mp4:
        return "mp4";
    }
    return "";
}

struct InputDeleter {
    void operator()(AVFormatContext* ic) const { avformat_close_input(&ic); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

struct Segment {
    std::string Path;
    InputPtr Input;
    AVStream* Stream = nullptr;
    std::int64_t Size = 0;
};

Segment OpenSegment(const std::string& path) {
    Segment s;
    s.Path = path;
    AVFormatContext* ic = nullptr;
    int rc = avformat_open_input(&ic, ("file:" + path).c_str(), nullptr, nullptr);
    if (rc < 0) {
        throw JoinFailure(path, "cannot be read: " + AvReason(rc));
    }
    s.Input.reset(ic);
    rc = avformat_find_stream_info(ic, nullptr);
    if (rc < 0) {
        throw JoinFailure(path, "cannot be read: " + AvReason(rc));
    }
    int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        throw JoinFailure(path, "holds no video");
    }
    s.Stream = ic->streams[index];
    s.Size = avio_size(ic->pb);
    return s;
}

AVRational RateOf(const AVStream* st) {
    return st->avg_frame_rate.num != 0 ? st->avg_frame_rate : st->r_frame_rate;
}

std::string SizeText(const AVCodecParameters* p) {
    return std::to_string(p->width) + "x" + std::to_string(p->height);
}

std::string RateText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den) + " frames a second";
}

std::string FormatText(int format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name != nullptr ? name : "an unknown picture format";
}

// Refuses a segment that cannot follow the first without re-encoding, saying what differs.
void CheckSameKind(const Segment& first, const Segment& s) {
    const AVCodecParameters* a = first.Stream->codecpar;
    const AVCodecParameters* b = s.Stream->codecpar;
    auto differs = [&](const std::string& what, const std::string& mine,
                       const std::string& theirs) {
        throw JoinFailure(s.Path, "was written differently from '" + first.Path + "': " + what +
                                      " is " + mine + ", not " + theirs);
    };
    if (a->codec_id != b->codec_id) {
        differs("the codec", avcodec_get_name(b->codec_id), avcodec_get_name(a->codec_id));
    }
    if (a->width != b->width || a->height != b->height) {
        differs("the size", SizeText(b), SizeText(a));
    }
    if (a->format != b->format) {
        differs("the picture format", FormatText(b->format), FormatText(a->format));
    }
    if (av_cmp_q(RateOf(first.Stream), RateOf(s.Stream)) != 0) {
        differs("the frame rate", RateText(RateOf(s.Stream)), RateText(RateOf(first.Stream)));
    }
    if (a->color_space != b->color_space || a->color_range != b->color_range) {
        auto name = [](const AVCodecParameters* p) {
            const char* space = av_color_space_name(p->color_space);
            const char* range = av_color_range_name(p->color_range);
            return std::string(space != nullptr ? space : "unknown") + " " +
                   (range != nullptr ? range : "unknown");
        };
        differs("the colour matrix and range", name(b), name(a));
    }
    if (a->extradata_size != b->extradata_size ||
        (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata,
                                              static_cast<std::size_t>(a->extradata_size)) != 0)) {
        throw JoinFailure(s.Path, "was written differently from '" + first.Path +
                                      "': the encoder's settings differ");
    }
}

struct OutputDeleter {
    void operator()(AVFormatContext* oc) const {
        if (oc->pb != nullptr) {
            avio_closep(&oc->pb);
        }
        avformat_free_context(oc);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

} // namespace

JoinResult JoinVideos(const std::string& target, const std::vector<std::string>& segments,
                      const ExportProgressFn& progress) {
    JoinResult result;
    // FFmpeg's own lines (a probe's doubts about a damaged segment) would come between the
    // one-line messages; what fails is told in ours.
    av_log_set_level(AV_LOG_QUIET);
    try {
        std::optional<Container> container = ContainerForPath(target);
        if (!container) {
            throw JoinFailure(target, "the file name must end in .avi, .mkv or .mp4");
        }
        if (segments.empty()) {
            throw JoinFailure(target, "no segments to join");
        }
        // Every segment is checked before anything is written.
        std::vector<Segment> inputs;
        std::int64_t totalSize = 0;
        for (const std::string& path : segments) {
            inputs.push_back(OpenSegment(path));
            CheckSameKind(inputs.front(), inputs.back());
            totalSize += std::max<std::int64_t>(inputs.back().Size, 0);
        }
        const AVStream* in = inputs.front().Stream;

        std::optional<AtomicFile> part;
        try {
            part.emplace(target);
        } catch (const AtomicFileError& e) {
            throw JoinFailure(target, e.Reason());
        }
        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, nullptr, MuxerName(*container), nullptr);
        if (rc < 0) {
            throw JoinFailure(target, "no " + std::string(ContainerName(*container)) +
                                          " writer: " + AvReason(rc));
        }
        OutputPtr oc(raw);
        AVStream* out = avformat_new_stream(raw, nullptr);
        if (out == nullptr) {
            throw std::bad_alloc();
        }
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        // The segment's FourCC stays where the container knows it for this codec (uncompressed
        // YUV in AVI needs its own); elsewhere the writer picks its own.
        const AVCodecTag* const* tags = raw->oformat->codec_tag;
        unsigned int known = 0;
        if (tags != nullptr &&
            av_codec_get_id(tags, in->codecpar->codec_tag) != in->codecpar->codec_id &&
            av_codec_get_tag2(tags, in->codecpar->codec_id, &known) != 0) {
            out->codecpar->codec_tag = 0;
        }
        // A frame a tick, as AVI needs; the other writers choose their own.
        out->time_base = av_inv_q(RateOf(in));
        out->avg_frame_rate = RateOf(in);
        out->r_frame_rate = RateOf(in);
        rc = avio_open(&raw->pb, ("file:" + part->TemporaryPath()).c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            throw JoinFailure(target, "cannot write: " + AvReason(rc));
        }
        rc = avformat_write_header(raw, nullptr);
        if (rc < 0) {
            throw JoinFailure(target, "cannot write the header: " + AvReason(rc));
        }

        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        const AVRational frameTime = av_inv_q(RateOf(in));
        std::int64_t nextDts = 0; // in the output's time base, after the last packet written
        std::int64_t doneSize = 0;
        int frames = 0;
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            Segment& s = inputs[k];
            std::optional<std::int64_t> offset;
            int segmentFrames = 0;
            for (;;) {
                rc = av_read_frame(s.Input.get(), packet.get());
                if (rc == AVERROR_EOF) {
                    break;
                }
                if (rc < 0) {
                    throw JoinFailure(s.Path, "cannot be read: " + AvReason(rc));
                }
                if (packet->stream_index != s.Stream->index) {
                    av_packet_unref(packet.get());
                    continue;
                }
                if (!offset && (packet->flags & AV_PKT_FLAG_KEY) == 0) {
                    throw JoinFailure(s.Path, "does not begin with a key frame, so it cannot "
                                              "follow another segment without re-encoding");
                }
                av_packet_rescale_ts(packet.get(), s.Stream->time_base, out->time_base);
                if (packet->duration <= 0) {
                    packet->duration = av_rescale_q(1, frameTime, out->time_base);
                }
                const std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                if (!offset) {
                    // Each segment starts its times anew; it continues where the last ended.
                    offset = k == 0 || dts == AV_NOPTS_VALUE ? 0 : nextDts - dts;
                }
                if (packet->pts != AV_NOPTS_VALUE) {
                    packet->pts += *offset;
                }
                if (packet->dts != AV_NOPTS_VALUE) {
                    packet->dts += *offset;
                }
                if (dts != AV_NOPTS_VALUE) {
                    nextDts = dts + *offset + packet->duration;
                }
                packet->stream_index = out->index;
                packet->pos = -1;
                const std::int64_t at = avio_tell(s.Input->pb);
                rc = av_interleaved_write_frame(raw, packet.get());
                if (rc < 0) {
                    throw JoinFailure(target, "cannot write: " + AvReason(rc));
                }
                ++segmentFrames;
                if (progress && (++frames % 16) == 0 && totalSize > 0) {
                    const int percent = static_cast<int>(
                        std::min<std::int64_t>(99, (doneSize + at) * 100 / totalSize));
                    if (!progress(percent)) {
                        result.Outcome = ExportOutcome::Cancelled;
                        return result;
                    }
                }
            }
            if (segmentFrames == 0) {
                throw JoinFailure(s.Path, "holds no frames");
            }
            result.FramesWritten += segmentFrames;
            doneSize += std::max<std::int64_t>(s.Size, 0);
            s.Input.reset();
        }
        rc = av_write_trailer(raw);
        if (rc < 0) {
            throw JoinFailure(target, "cannot write: " + AvReason(rc));
        }
        rc = avio_closep(&raw->pb);
        if (rc < 0) {
            throw JoinFailure(target, "cannot write: " + AvReason(rc));
        }
        try {
            part->Commit();
        } catch (const AtomicFileError& e) {
            throw JoinFailure(target, "cannot write: " + e.Reason());
        }
        result.Outcome = ExportOutcome::Written;
        if (progress) {
            progress(100);
        }
    } catch (const JoinFailure& f) {
        result = {};
        result.FailedFile = f.File;
        result.Reason = f.what();
    } catch (const std::bad_alloc&) {
        result = {};
        result.FailedFile = target;
        result.Reason = "out of memory";
    }
    return result;
}

} // namespace tov
