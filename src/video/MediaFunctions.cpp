// Sources that read media files: AVISource and DirectShowSource through FFMS2, WavSource.
#include "graph/Errors.h"
#include "video/EngineFunctions.h"
#include "video/MediaSource.h"
#include "video/MediaSourcePool.h"

namespace tov::engine {

namespace {

class MediaClip : public EngineClip {
public:
    MediaClip(EngineContext& context, std::string name, std::shared_ptr<MediaSource> source)
        : EngineClip(context, std::move(name), source->Info(), Caching::Cached),
          source_(std::move(source)) {}

protected:
    FramePtr MakeFrame(int n) override {
        NewFrame f = NewFrameLike(vi_);
        source_->ReadFrame(n, *f, Name());
        return f;
    }

private:
    std::shared_ptr<MediaSource> source_;
};

EngineValue OpenVideo(const Arguments& args, CallSite& site) {
    std::string file = args.String(0, "");
    if (file.empty()) {
        args.Fail(0, "must name a file");
    }
    std::string path = ResolvePath(site, file);
    auto source = site.Context.Sources->Open(path, args.Function());
    return EngineValue::Of(std::make_shared<MediaClip>(site.Context, args.Function(), source));
}

class AudioOnlyClip : public EngineClip {
public:
    AudioOnlyClip(EngineContext& context, const ClipInfo& info)
        : EngineClip(context, "WavSource", info, Caching::PassThrough) {}

protected:
    FramePtr MakeFrame(int) override { Fail("the clip has no video"); }
};

EngineValue WavSource(const Arguments& args, CallSite& site) {
    std::string file = args.String(0, "");
    if (file.empty()) {
        args.Fail(0, "must name a file");
    }
    ClipInfo info = ProbeAudio(ResolvePath(site, file), args.Function());
    return EngineValue::Of(std::make_shared<AudioOnlyClip>(site.Context, info));
}

} // namespace

void AddMediaFunctions(FunctionTable& t) {
    t.Add("AVISource", "string filename, bool audio?", OpenVideo);
    t.Add("DirectShowSource", "string filename", OpenVideo);
    t.Add("WavSource", "string filename", WavSource);
}

} // namespace tov::engine
