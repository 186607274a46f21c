#pragma once
// The frame server: opens a script by path and serves its first video stream. Two back ends
// stand behind it, AviSynth+ through its C interface and the program's built-in engine; the
// choice is made per server, "auto" meaning AviSynth+ whenever its library loads.
#include "frames/FrameReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

enum class Backend { Auto, AviSynth, Builtin };

// "auto", "avisynth" or "builtin"; anything else is an Error that lists the three.
Backend ParseBackend(std::string_view text);
const char* BackendName(Backend backend);

// Why an open failed, in the terms the AVI reader reports.
enum class OpenFailure {
    None,
    CantLoad,  // no such script, a script error, something the back end cannot serve
    NoVideo,   // the script's result has no video stream (audio only)
    NoPicture, // a video stream whose frames cannot be turned into a picture
};

struct OpenResult {
    std::unique_ptr<FrameReader> Reader; // set exactly when Failure is None
    OpenFailure Failure = OpenFailure::None;
    std::string Detail;         // the back end's own words on the failure
    VideoProperties Properties; // also filled for NoPicture
    Backend UsedBackend = Backend::Auto;
    // Set on the first open in auto mode when AviSynth+ is there but cannot serve: why, so
    // that the user hears once that the built-in engine stands in.
    std::string Notice;
};

class IFrameServer {
public:
    virtual ~IFrameServer() = default;
    virtual OpenResult Open(const std::string& scriptPath) = 0;
};

// Called while a media file is indexed: the file, the bytes done and the bytes in all.
using IndexProgressFn =
    std::function<void(const std::string& file, std::int64_t done, std::int64_t total)>;

// Frames the engine keeps for re-use, in bytes: about 30 frames of 1080p RGB32.
inline constexpr std::size_t kDefaultFrameCacheBytes = std::size_t{256} << 20;

// The settings key (section "App") that sizes the frame cache, in megabytes.
inline constexpr std::string_view kFrameCacheSetting = "FrameCacheMB";

// The cache size for a setting's value: the default for 0, a negative or a missing value,
// otherwise held between 16 MB and 8 GB.
std::size_t FrameCacheBytes(int megabytes);

struct FrameServerOptions {
    Backend Choice = Backend::Auto;
    // Where AviSynth+ is looked for; empty: where this platform keeps it.
    std::vector<std::string> AviSynthCandidates;
    // Upper bound of the built-in engine's frame cache.
    std::size_t CacheBytes = kDefaultFrameCacheBytes;
    // Folder for the media index files; empty: the per-user cache folder.
    std::string IndexFolder;
    IndexProgressFn IndexProgress;
};

// $XDG_CACHE_HOME/tovalis, or ~/.cache/tovalis.
std::string DefaultIndexFolder();

class FrameServer : public IFrameServer {
public:
    explicit FrameServer(FrameServerOptions options = {});
    ~FrameServer() override;
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;

    OpenResult Open(const std::string& scriptPath) override;

    const FrameServerOptions& Options() const { return options_; }

private:
    struct State;
    FrameServerOptions options_;
    std::unique_ptr<State> state_;
};

} // namespace tov
