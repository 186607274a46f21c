#include "engine/ScriptEvaluator.h"

#include "engine/EngineContext.h"
#include "engine/script/ScriptInterpreter.h"

#include <algorithm>

namespace tov::engine {

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

std::string FrameOverCeiling(const ClipInfo& info, std::uint64_t limit) {
    return "a " + std::to_string(info.Width) + "x" + std::to_string(info.Height) + " " +
           PixelFormatName(info.Format) + " frame needs " + Megabytes(FrameBytes(info)) +
           ", more than the engine's limit of " + Megabytes(limit) + " a frame";
}

std::uint64_t FrameBytes(const ClipInfo& info) {
    if (!info.HasVideo()) {
        return 0;
    }
    const std::uint64_t pixels = std::uint64_t(std::max(info.Width, 0)) * std::max(info.Height, 0);
    switch (info.Format) {
    case PixelFormat::RGB32:
        return pixels * 4;
    case PixelFormat::RGB24:
    case PixelFormat::YV24:
        return pixels * 3;
    case PixelFormat::YUY2:
        return pixels * 2;
    case PixelFormat::YV12:
        return pixels * 3 / 2;
    default:
        return pixels;
    }
}

ScriptEvaluator::ScriptEvaluator(EngineContext& context, const FunctionTable& table)
    : context_(context),
      interpreter_(std::make_unique<script::Interpreter>(context, table, *this)) {}

ScriptEvaluator::~ScriptEvaluator() = default;

EngineValue ScriptEvaluator::EvaluateFile(const std::string& path) {
    EngineValue value;
    // Scripts recurse as deep as they nest; the engine's thread has the stack for it.
    context_.Runner.Run([&] { value = interpreter_->RunFile(path); });
    return value;
}

EngineValue ScriptEvaluator::EvaluateText(const std::string& text, const std::string& path) {
    EngineValue value;
    context_.Runner.Run([&] { value = interpreter_->RunText(text, path); });
    return value;
}

EngineValue ScriptEvaluator::EvaluateValue(const std::string& text, const std::string& path) {
    EngineValue value;
    context_.Runner.Run([&] { value = interpreter_->RunText(text, path, false); });
    return value;
}

void ScriptEvaluator::SetStepLimit(std::uint64_t steps) {
    interpreter_->SetStepLimit(steps);
}

const EngineValue* ScriptEvaluator::Variable(const std::string& name) const {
    return interpreter_->Variable(name);
}

void ScriptEvaluator::SetFastPath(bool on) {
    interpreter_->SetFastPath(on);
}

} // namespace tov::engine
