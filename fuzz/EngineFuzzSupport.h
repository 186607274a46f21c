// What the engine's script-building fuzz targets share: reading numbers from the fuzzer's
// bytes, and running a script the way a frame server does, then serving a few of its frames.
#pragma once

#include "base/Errors.h"
#include "engine/BuiltinReader.h"
#include "engine/EngineContext.h"
#include "engine/FunctionTable.h"
#include "engine/ScriptEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace tov::fuzz {

// Draws numbers from the fuzzer's bytes; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            w = (w << 8) | Byte();
        }
        return w;
    }
    std::size_t Pick(std::size_t count) { return count == 0 ? 0 : Byte() % count; }
    template <std::size_t N> const char* One(const char* const (&list)[N]) { return list[Pick(N)]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// One engine per target, kept between inputs as a frame server keeps it between scripts. Its
// ceilings are lower than a frame server's: a frame of 4 MB still takes every code path
// (sizes past it are refused by the same check), and an input costs a fraction of the time.
inline std::shared_ptr<engine::EngineContext> Context(std::size_t cacheBytes, const char* name) {
    static std::shared_ptr<engine::EngineContext> context = [&] {
        auto made = std::make_shared<engine::EngineContext>(
            cacheBytes, (std::filesystem::temp_directory_path() / name).string(), nullptr);
        made->MaxFrameBytes = std::uint64_t{4} << 20;
        made->MaxScriptFrameBytes = std::uint64_t{64} << 20;
        return made;
    }();
    return context;
}

// Any exception but the engine's own errors and a refused allocation is a fault of the engine
// (a std::out_of_range from an index past the end, a logic_error from a broken rule): it stops
// the fuzzer with its reason, so that libFuzzer keeps the input.
[[noreturn]] inline void Finding(const std::exception& e) {
    std::fprintf(stderr, "internal error: %s\n", e.what());
    std::abort();
}

// Runs `evaluate` (ScriptEvaluator& -> clip) on the engine's deep stack, then serves the
// frames at the given fractions of the clip (0 the first, 1 the last). An Error or a refused
// allocation is the engine's answer, not a finding; a crash, hang, overflow or any other
// exception is.
template <typename Evaluate>
void EvaluateAndServe(const std::shared_ptr<engine::EngineContext>& context, Evaluate evaluate,
                      std::initializer_list<double> where) {
    engine::ClipPtr clip;
    try {
        context->Runner.Run([&] {
            engine::ScriptEvaluator evaluator(*context, engine::FunctionTable::Builtin());
            clip = evaluate(evaluator);
        });
    } catch (const std::bad_alloc&) {
        return;
    } catch (const Error&) {
        return;
    } catch (const std::exception& e) {
        Finding(e);
    }
    if (!clip || !clip->Info().HasVideo() || clip->Info().FrameCount <= 0) {
        // Torn down on the deep stack too: a long chain's destructors recurse.
        context->Runner.Run([&] { clip.reset(); });
        return;
    }
    const int last = clip->Info().FrameCount - 1;
    engine::BuiltinReader reader(context, std::move(clip));
    for (double at : where) {
        try {
            (void)reader.Frame(static_cast<int>(last * at));
        } catch (const std::bad_alloc&) {
        } catch (const Error&) {
        } catch (const std::exception& e) {
            Finding(e);
        }
    }
}

} // namespace tov::fuzz
