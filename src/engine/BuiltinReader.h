#pragma once
// The built-in engine behind the frame-server interface: a script evaluated into a graph of
// clips, frames pulled from its result and copied out by value.
#include "engine/EngineClip.h"
#include "frames/FrameReader.h"
#include "frames/OpenResult.h"

#include <functional>
#include <memory>

namespace tov::engine {

class ColorConverter;
class FunctionTable;

class BuiltinReader : public FrameReader {
public:
    BuiltinReader(std::shared_ptr<EngineContext> context, ClipPtr clip);
    ~BuiltinReader() override;

    const VideoProperties& Properties() const override { return properties_; }
    FrameImage Frame(int n) override;
    FrameImage NativeFrame(int n) override;

    const ClipPtr& Clip() const { return clip_; }

private:
    // Frame n, turned into an image by the convert function, all on the engine's thread.
    FrameImage Fetch(int n, const std::function<FrameImage(const EngineFrame&)>& convert);
    FrameImage ToRgb32(const EngineFrame& f);

    // The context outlives the clip that uses it.
    std::shared_ptr<EngineContext> context_;
    ClipPtr clip_;
    VideoProperties properties_;
    std::unique_ptr<ColorConverter> display_;
};

// Evaluates the script and wraps its result; failures as the frame server reports them. The
// engine's own errors and a lack of memory fail the opening (or the frame); any other
// exception is a fault of the engine and comes out as InternalError, here and from the
// reader's frames.
OpenResult OpenBuiltin(const std::shared_ptr<EngineContext>& context, const std::string& path);
// The same with the functions of another table (the tests' own among the engine's).
OpenResult OpenBuiltin(const std::shared_ptr<EngineContext>& context, const std::string& path,
                       const FunctionTable& functions);

} // namespace tov::engine
