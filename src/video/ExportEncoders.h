#pragma once
// The video encoders an export may use: those of a known set that the installed FFmpeg has
// and can write into AVI, each with its main quality setting, and the containers it fits.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

enum class Container { Avi, Mkv, Mp4 };

// "AVI", "Matroska", "MP4".
const char* ContainerName(Container container);

// The container a target file is written in, from its extension (letter case ignored):
// .avi, .mkv, .mp4; nothing for any other name.
std::optional<Container> ContainerForPath(std::string_view path);

// How the encoder's picture quality is chosen: one whole number in Min .. Max, where
// BestAtMin says which end is best (a quantiser scale or a constant rate factor).
struct QualitySetting {
    std::string Label; // "Quantiser", "Rate factor"
    int Min = 0;
    int Max = 0;
    int Default = 0;
    bool BestAtMin = true;
};

struct ExportEncoder {
    std::string Name;  // as FFmpeg names the encoder: "ffv1", "libx264"
    std::string Title; // for the user: "FFV1 (lossless)"
    bool Lossless = false;
    std::optional<QualitySetting> Quality; // none for lossless and raw encoders
    std::vector<Container> Containers;     // AVI always; Matroska and MP4 when they fit

    bool Fits(Container container) const;
    // The quality to use: the given value when it is in range, else an Error naming the
    // range; the default when none is given. Nothing for an encoder without a setting (a
    // value given to it is an Error).
    std::optional<int> QualityFor(std::optional<int> requested) const;
};

// The encoders offered, in the order the user sees them; the list is made once per process.
const std::vector<ExportEncoder>& AvailableEncoders();

// The offered encoder of that FFmpeg name, or null.
const ExportEncoder* FindEncoder(std::string_view name);

// The names of the offered encoders, comma separated, for messages.
std::string EncoderNames();

} // namespace tov
