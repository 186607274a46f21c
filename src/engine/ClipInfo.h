#pragma once
// What the built-in engine knows of a clip without asking for frames: AviSynth's video info,
// kept with AviSynth's own rules (frame rates reduced by their common divisor, audio
// lengths derived from frame counts the way AviSynth derives them).
#include "frames/FrameImage.h"

#include <cstdint>

namespace tov::engine {

// Where chroma samples sit against luma, numbered as AviSynth+'s _ChromaLocation (Dv is its
// own: U and V on alternate lines).
enum class ChromaSite { Unset = -1, Left = 0, Center, TopLeft, Top, BottomLeft, Bottom, Dv };

// The video fields are those every frame server reports; the engine adds its own below.
// FormatName is left empty here: the engine names its formats only where they leave it.
struct ClipInfo : VideoProperties {
    // A clip made without saying its format is RGB32, as AviSynth's BlankClip is.
    ClipInfo() { Format = PixelFormat::RGB32; }

    int AudioRate = 0;
    int Channels = 0;
    int BytesPerSample = 2; // per channel
    bool FloatSamples = false;
    std::int64_t AudioSamples = 0;

    // AviSynth's image type: field-based, and which field comes first when it is known.
    bool FieldBased = false;
    bool Tff = false;
    bool Bff = false;

    // Where subsampled chroma sits, when known: set by the conversions to YV12 and YUY2 and by
    // sources whose stream says so. AviSynth+'s resizers take 4:2:0 chroma to be centred when
    // nothing says where it is; its conversions take it to be on the left.
    ChromaSite Chroma = ChromaSite::Unset;

    bool HasVideo() const { return Width != 0; }
    bool HasAudio() const { return AudioRate != 0 && AudioSamples != 0; }
    bool IsRgb() const { return Format == PixelFormat::RGB32 || Format == PixelFormat::RGB24; }
    bool IsPlanar() const {
        return Format == PixelFormat::YV12 || Format == PixelFormat::Y8 ||
               Format == PixelFormat::YV24;
    }
    bool IsYuv() const { return !IsRgb(); }
    // Packed RGB in studio range (16-235), as AviSynth+ marks ColorBars' RGB frames; a
    // conversion to YUV then keeps 235 at 235 instead of compressing it.
    bool LimitedRgb() const { return IsRgb() && Range == ColourRange::Limited; }

    // Pixels per chroma sample across and down (1 for RGB, Y8 and YV24).
    int SubsamplingX() const;
    int SubsamplingY() const;

    // The rate as given, reduced by the common divisor; 0 in either makes 0/1.
    void SetFps(std::uint32_t numerator, std::uint32_t denominator);
    // Multiplies the rate by multiplier/divisor, scaled down to 31 bits when it grows.
    void MulDivFps(std::uint32_t multiplier, std::uint32_t divisor);

    // Throws Error when the count passes 64 bits (hostile rates), where AviSynth+ overflows.
    std::int64_t AudioSamplesFromFrames(std::int64_t frames) const;
    // Two stretches of sound one after the other; Error past 64 bits.
    static std::int64_t JoinedSamples(std::int64_t first, std::int64_t second);
    int FramesFromAudioSamples(std::int64_t samples) const;
};

} // namespace tov::engine
