#pragma once
// The groups of functions the built-in engine serves, each added to the table by its own
// file, and the helpers they share.
#include "engine/ClipInfo.h"
#include "engine/EngineClip.h"
#include "engine/FunctionTable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tov::engine {

void AddSourceFunctions(FunctionTable& table);
void AddMediaFunctions(FunctionTable& table);
void AddTimeFunctions(FunctionTable& table);
void AddFadeFunctions(FunctionTable& table);
void AddGeometryFunctions(FunctionTable& table);
void AddConvertFunctions(FunctionTable& table);
void AddColorFunctions(FunctionTable& table);
void AddFilterFunctions(FunctionTable& table);
void AddResizeFunctions(FunctionTable& table);
void AddAudioFunctions(FunctionTable& table);
void AddFieldFunctions(FunctionTable& table);
void AddLayerFunctions(FunctionTable& table);
void AddTextFunctions(FunctionTable& table);
void AddHistogramFunctions(FunctionTable& table);
void AddPlaneFunctions(FunctionTable& table);
// The script functions on values rather than pictures: numbers, bits, conversions, types,
// control; strings; a clip's properties.
void AddScriptFunctions(FunctionTable& table);
void AddStringFunctions(FunctionTable& table);
void AddArrayFunctions(FunctionTable& table);
void AddClipPropertyFunctions(FunctionTable& table);

// AviSynth's colour format names ("RGB32", "YV12" ...), without regard to letter case;
// Other for a name the engine does not serve.
PixelFormat PixelFormatFromName(const std::string& name);

// A file name of a script argument, taken relative to the script's folder as AviSynth does.
std::string ResolvePath(const CallSite& site, const std::string& file);

// AviSynth's fraction for a frame rate given as a number (NTSC rates first, then the smallest
// denominator that gives the same 32-bit float); refuses argument i when it is no rate.
void FrameRateFromFloat(const Arguments& args, std::size_t i, float rate, std::uint32_t& num,
                        std::uint32_t& den);

// A node whose frame n (and parity) is the child's frame map(n), for frame-number functions.
ClipPtr MapFrames(ClipPtr child, std::string name, const ClipInfo& info,
                  std::function<int(int)> map);

// AviSynth's SelectEvery: frames from, from + every, ... (a negative offset too); refuses a
// step below 1 and a length past what a clip holds.
ClipPtr SelectEveryClip(const Arguments& args, ClipPtr c, int every, int from,
                        const std::string& name);

// A clip that serves one picture for every frame number.
class StaticClip : public EngineClip {
public:
    StaticClip(EngineContext& context, std::string name, const ClipInfo& info, FramePtr frame)
        : EngineClip(context, std::move(name), info, Caching::PassThrough),
          frame_(std::move(frame)) {}

protected:
    FramePtr MakeFrame(int) override { return frame_; }

private:
    FramePtr frame_;
};

// A frame of the clip's format and size filled with one colour ($RRGGBB, converted to
// limited-range BT.601 YUV for YUV formats as AviSynth does).
NewFrame BlankFrame(EngineContext& context, const ClipInfo& info, int rgb);
// Fills an existing frame the same way.
void FillFrame(EngineFrame& frame, int rgb);
// The same with the colour given as $YYUUVV for YUV formats when yuvGiven.
void FillFrameAs(EngineFrame& frame, int color, bool yuvGiven);

// out := (a * (32768 - weight) + b * weight) / 32768, rounded, on every byte of every
// plane (AviSynth's 15-bit weighted merge).
void WeightedMerge(const EngineFrame& a, const EngineFrame& b, int weight, EngineFrame& out);

// AviSynth's conversion of a $RRGGBB colour to limited-range Y, U, V (as 0xYYUUVV).
int RgbToYuvRec601(int rgb);

} // namespace tov::engine
