// Audio functions: the engine serves no sound, but keeps what AviSynth knows of it (rate,
// channels, length) so that lengths, checks and errors come out as in AviSynth, and passes the
// video through unchanged. Tone and KillVideo give clips without video.
#include "base/Errors.h"
#include "engine/EngineFunctions.h"
#include "engine/pixels/BitmapText.h"

#include <algorithm>

namespace tov::engine {

namespace {

// The video of one clip with other sound properties.
class AudioInfoClip : public FilterClip {
public:
    AudioInfoClip(ClipPtr child, std::string name, const ClipInfo& info)
        : FilterClip(std::move(child), std::move(name), info, Caching::PassThrough) {}

protected:
    FramePtr MakeFrame(int n) override { return child_->GetFrame(n); }
};

EngineValue WithInfo(const Arguments& args, const ClipPtr& c, const ClipInfo& vi) {
    return EngineValue::Of(std::make_shared<AudioInfoClip>(c, args.Function(), vi));
}

// A clip with sound only.
class SilentClip : public EngineClip {
public:
    SilentClip(EngineContext& context, std::string name, const ClipInfo& info)
        : EngineClip(context, std::move(name), info, Caching::PassThrough) {}

protected:
    FramePtr MakeFrame(int) override { Fail("the clip has no video"); }
};

EngineValue AudioDub(const Arguments& args, CallSite&) {
    ClipPtr a = args.Clip(0);
    ClipPtr b = args.Clip(1);
    ClipPtr video;
    ClipPtr audio;
    if (a->Info().HasVideo() && b->Info().HasAudio()) {
        video = a;
        audio = b;
    } else if (b->Info().HasVideo() && a->Info().HasAudio()) {
        video = b;
        audio = a;
    } else {
        args.Fail("need an audio and a video track");
    }
    ClipInfo vi = video->Info();
    const ClipInfo& va = audio->Info();
    vi.AudioRate = va.AudioRate;
    vi.AudioSamples = va.AudioSamples;
    vi.Channels = va.Channels;
    vi.BytesPerSample = va.BytesPerSample;
    vi.FloatSamples = va.FloatSamples;
    return WithInfo(args, video, vi);
}

// Functions that change only the samples.
EngineValue SoundOnly(const Arguments& args, CallSite&) {
    return EngineValue::Of(args.Clip(0));
}

// Normalize's show: AviSynth+ works the factor out only when the sound is read, and until
// then writes that it has not. Frames served on their own, as a preview serves them, never
// read the sound, and the engine never decodes it: the text is always this one.
class NormalizeShowClip : public FilterClip {
public:
    explicit NormalizeShowClip(ClipPtr child)
        : FilterClip(child, "Normalize", child->Info(), Caching::Cached) {
        try {
            font_ = BitmapText::Terminus(vi_.Width / 4 / 8, true);
        } catch (const FileError& e) {
            throw FileError(std::string("Normalize: ") + e.what());
        }
        const int textColor = 0xF0F080;
        const int haloColor = 0x000000;
        look_.Color = vi_.IsYuv() ? RgbToYuvRec601(textColor) : textColor;
        look_.Halo = vi_.IsYuv() ? RgbToYuvRec601(haloColor) : haloColor;
        look_.Align = 7;
        look_.ChromaCentred = vi_.Width <= 720 || vi_.Height <= 576;
    }

protected:
    FramePtr MakeFrame(int n) override {
        FramePtr src = child_->GetFrame(n);
        NewFrame out = NewFrameLike(vi_);
        CopyPlanes(*src, *out);
        font_->Draw(*out, 4, 4, "Normalize: Result not yet calculated!", look_);
        return out;
    }

private:
    std::shared_ptr<const BitmapText> font_;
    TextLook look_;
};

EngineValue Normalize(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    if (args.Bool(2, false) && c->Info().HasVideo()) {
        return EngineValue::Of(std::make_shared<NormalizeShowClip>(c));
    }
    return EngineValue::Of(c);
}

EngineValue KillAudio(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    ClipInfo vi = c->Info();
    vi.AudioRate = 0;
    vi.AudioSamples = 0;
    vi.Channels = 0;
    return WithInfo(args, c, vi);
}

EngineValue KillVideo(const Arguments& args, CallSite& site) {
    ClipInfo vi = args.Clip(0)->Info();
    vi.Width = 0;
    vi.Height = 0;
    vi.FrameCount = 0;
    return EngineValue::Of(std::make_shared<SilentClip>(site.Context, "KillVideo", vi));
}

EngineValue ConvertToMono(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    if (!c->Info().HasAudio() || c->Info().Channels == 1) {
        return EngineValue::Of(c);
    }
    ClipInfo vi = c->Info();
    vi.Channels = 1;
    return WithInfo(args, c, vi);
}

EngineValue GetChannel(const Arguments& args, int channel) {
    ClipPtr c = args.Clip(0);
    if (c->Info().Channels == 1) {
        return EngineValue::Of(c);
    }
    if (channel >= c->Info().Channels) {
        args.Fail("Attempted to request a channel that didn't exist!");
    }
    ClipInfo vi = c->Info();
    vi.Channels = 1;
    return WithInfo(args, c, vi);
}

EngineValue MonoToStereo(const Arguments& args, CallSite&) {
    ClipPtr left = args.Clip(0);
    ClipPtr right = args.Clip(1);
    for (const ClipPtr& c : {left, right}) {
        if (c->Info().Channels == 0) {
            args.Fail("Attempted to request a channel that didn't exist!");
        }
    }
    if (left->Info().AudioRate != right->Info().AudioRate) {
        args.Fail("Clips must have same sample rate! Use ResampleAudio()!");
    }
    ClipInfo vi = left->Info();
    vi.Channels = 2;
    return WithInfo(args, left, vi);
}

EngineValue MixAudio(const Arguments& args, CallSite&) {
    ClipPtr a = args.Clip(0);
    ClipPtr b = args.Clip(1);
    if (a->Info().AudioRate != b->Info().AudioRate) {
        args.Fail("Clips must have same sample rate! Use ResampleAudio()!");
    }
    if (a->Info().Channels != b->Info().Channels) {
        args.Fail("Clips must have same number of channels! Use ConvertToMono() or "
                  "MergeChannels()!");
    }
    return EngineValue::Of(a);
}

EngineValue ResampleAudio(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    const int rate = args.Int(1, 44100);
    if (!c->Info().HasAudio() || c->Info().AudioRate == rate) {
        return EngineValue::Of(c);
    }
    if (rate <= 0) {
        args.Fail(1, "must be a positive sample rate, got " + std::to_string(rate));
    }
    ClipInfo vi = c->Info();
    const __int128 samples =
        static_cast<__int128>(vi.AudioSamples) * rate / std::max(vi.AudioRate, 1);
    if (samples > INT64_MAX || samples < -INT64_MAX) {
        args.Fail(1, "makes the sound more samples than the engine can count");
    }
    vi.AudioSamples = static_cast<std::int64_t>(samples);
    vi.AudioRate = rate;
    return WithInfo(args, c, vi);
}

EngineValue AssumeSampleRate(const Arguments& args, CallSite&) {
    ClipPtr c = args.Clip(0);
    ClipInfo vi = c->Info();
    vi.AudioRate = args.Int(1, vi.AudioRate);
    // As BlankClip's audio_rate: a negative rate would count time backwards downstream.
    if (vi.AudioRate < 0) {
        args.Fail(1, "must not be negative, got " + std::to_string(vi.AudioRate));
    }
    return WithInfo(args, c, vi);
}

EngineValue SampleType(const Arguments& args, bool floating) {
    ClipPtr c = args.Clip(0);
    ClipInfo vi = c->Info();
    vi.FloatSamples = floating;
    vi.BytesPerSample = floating ? 4 : 2;
    return WithInfo(args, c, vi);
}

EngineValue Tone(const Arguments& args, CallSite& site) {
    ClipInfo vi;
    vi.Width = 0;
    vi.Height = 0;
    vi.AudioRate = args.Int(2, 48000);
    vi.Channels = args.Int(3, 2);
    vi.FloatSamples = true;
    vi.BytesPerSample = 4;
    const double seconds = args.Float(0, 10.0);
    if (vi.AudioRate <= 0 || vi.Channels <= 0 || !(seconds >= 0)) {
        args.Fail("length, sample rate and channels must be positive");
    }
    // Samples are counted in 64 bits; a length past that (about 2.9 million years at 96 kHz)
    // is refused rather than wrapped.
    if (seconds * vi.AudioRate >= 9.0e18) {
        args.Fail(0, "is too long: " + std::to_string(seconds) + " seconds");
    }
    vi.AudioSamples = static_cast<std::int64_t>(seconds * vi.AudioRate + 0.5);
    return EngineValue::Of(std::make_shared<SilentClip>(site.Context, "Tone", vi));
}

} // namespace

void AddAudioFunctions(FunctionTable& t) {
    t.Add("AudioDub", "clip video_clip, clip audio_clip", AudioDub);
    t.Add("Amplify", "clip clip, float amount", SoundOnly);
    t.Add("AmplifydB", "clip clip, float amount", SoundOnly);
    t.Add("Normalize", "clip clip, float volume?, bool show?", Normalize);
    t.Add("KillAudio", "clip clip", KillAudio);
    t.Add("KillVideo", "clip clip", KillVideo);
    t.Add("DelayAudio", "clip clip, float seconds", SoundOnly);
    t.Add("ConvertToMono", "clip clip", ConvertToMono);
    t.Add("MonoToStereo", "clip left_channel_clip, clip right_channel_clip", MonoToStereo);
    t.Add("GetLeftChannel", "clip clip",
          [](const Arguments& a, CallSite&) { return GetChannel(a, 0); });
    t.Add("GetRightChannel", "clip clip",
          [](const Arguments& a, CallSite&) { return GetChannel(a, 1); });
    t.Add("MixAudio", "clip clip1, clip clip2, float clip1_factor?, float clip2_factor?", MixAudio);
    t.Add("ResampleAudio", "clip clip, int new_rate_numerator", ResampleAudio);
    t.Add("AssumeSampleRate", "clip clip, int samplerate", AssumeSampleRate);
    t.Add("ConvertAudioTo16bit", "clip clip",
          [](const Arguments& a, CallSite&) { return SampleType(a, false); });
    t.Add("ConvertAudioToFloat", "clip clip",
          [](const Arguments& a, CallSite&) { return SampleType(a, true); });
    t.Add("Tone", "float length?, float frequency?, int samplerate?, int channels?, string type?",
          Tone);
}

} // namespace tov::engine
