// Scripts of valid lines, built from the engine's function table: every function can be
// called, its arguments drawn from hostile values of the right type and now and then of the
// wrong one, its clips from any earlier line (chains and fan-outs of random depth); then a
// frame or two is served. Whatever the script, the engine must answer with a result or an
// Error, never crash, hang or overflow.
#include "EngineFuzzSupport.h"
#include "engine/BuiltinReader.h"
#include "engine/EngineContext.h"
#include "engine/FunctionTable.h"
#include "engine/ScriptEvaluator.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tov::engine;
using tov::fuzz::Bytes;

std::string IntText(Bytes& b) {
    static const char* const hostile[] = {
        "0",         "1",          "-1",        "2",           "3",          "7",          "16",
        "64",        "255",        "256",       "1000",        "16384",      "16385",      "100000",
        "$7FFFFFFF", "2147483647", "$80000000", "-2147483647", "1073741824", "1073741823", "-16",
        "$FFFFFF",   "$000000",    "48000",     "1001",        "30000"};
    if (b.Byte() % 4 != 0) {
        return hostile[b.Pick(std::size(hostile))];
    }
    return std::to_string(static_cast<int>(b.Word() % 2000) - 1000);
}

std::string FloatText(Bytes& b) {
    static const char* const hostile[] = {"0.0",
                                          "1.0",
                                          "-1.0",
                                          "0.4",
                                          "0.5",
                                          "25.0",
                                          "29.97",
                                          "0.000000001",
                                          "0.00000000000000000000000000000000000000000001",
                                          "4000000000.0",
                                          "100000000000000000000000000000.0",
                                          "1.5",
                                          "-0.5",
                                          "255.0",
                                          "0.333",
                                          "60.0",
                                          "1e9"};
    if (b.Byte() % 4 != 0) {
        return hostile[b.Pick(std::size(hostile))];
    }
    return std::to_string(static_cast<int>(b.Word() % 20000) - 10000) + "." +
           std::to_string(b.Byte() % 100);
}

std::string StringText(Bytes& b) {
    static const char* const hostile[] = {"\"\"",
                                          "\"RGB32\"",
                                          "\"RGB24\"",
                                          "\"YUY2\"",
                                          "\"YV12\"",
                                          "\"YV24\"",
                                          "\"Y8\"",
                                          "\"I420\"",
                                          "\"ntsc_film\"",
                                          "\"pal_double\"",
                                          "\"add\"",
                                          "\"subtract\"",
                                          "\"lighten\"",
                                          "\"darken\"",
                                          "\"fast\"",
                                          "\"Sine\"",
                                          "\"luma\"",
                                          "\"levels\"",
                                          "\"color\"",
                                          "\"%d.png\"",
                                          "\"missing.avi\"",
                                          "\"/dev/zero\"",
                                          "\"1 2 3 4 5 6 7 8 9\"",
                                          "\"}{\"",
                                          "\"x\"",
                                          "\"%f\"",
                                          "\"%s%n\"",
                                          "\"%-+ 0#999.999e\"",
                                          "\"%%f%\""};
    return hostile[b.Pick(std::size(hostile))];
}

// The conversions' matrix, placement and resampler names, valid and not. Drawn with the same
// one byte as any other string, so the corpus's other inputs keep the scripts they stand for.
std::string ConversionText(Bytes& b) {
    static const char* const names[] = {
        "\"Rec709\"",   "\"PC.601\"",   "\"709:full\"", "\"2020cl:l\"", "\"auto:same\"",
        "\"rgb\"",      "\"AVERAGE\"",  "\"601:x\"",    "\"gauss\"",    "\"lanczos\"",
        "\"bilinear\"", "\"spline16\"", "\"point\"",    "\"sinc\"",     "\"top_left\"",
        "\"dv\"",       "\"mpeg1\"",    "\"bottom\"",   "\"left\"",     "\"\""};
    return names[b.Pick(std::size(names))];
}

bool NamesConversionOption(const std::string& name) {
    return name == "matrix" || name == "chromaresample" || name == "ChromaInPlacement" ||
           name == "ChromaOutPlacement";
}

std::string Value(Bytes& b, const ParamSpec& param, const std::vector<std::string>& clips) {
    ParamType type = param.Type;
    // One argument in eight is of another type than the parameter's; a "val" one takes any.
    if (b.Byte() % 8 == 0 || type == ParamType::Any) {
        type = static_cast<ParamType>(b.Pick(6));
    }
    switch (type) {
    case ParamType::Clip:
        if (clips.empty()) {
            return "1";
        }
        // Mostly the last clip (a chain), sometimes any earlier one (a fan-out).
        return b.Byte() % 3 != 0 ? clips.back() : clips[b.Pick(clips.size())];
    case ParamType::Int:
    case ParamType::Color:
        return IntText(b);
    case ParamType::Float:
        return b.Byte() % 2 == 0 ? FloatText(b) : IntText(b);
    case ParamType::Bool:
        return b.Byte() % 2 == 0 ? "True" : "False";
    case ParamType::String:
        return NamesConversionOption(param.Name) ? ConversionText(b) : StringText(b);
    case ParamType::Any:
        break;
    }
    return "0";
}

std::string BuildScript(Bytes& b, const std::vector<const FunctionSpec*>& functions) {
    std::string text = "v1 = BlankClip( " + std::to_string(1 + b.Byte() % 30) + ", " +
                       std::to_string(8 * (1 + b.Byte() % 12)) + ", " +
                       std::to_string(8 * (1 + b.Byte() % 12)) + ", " + StringText(b) + ")\r\n";
    std::vector<std::string> clips{"v1"};
    const int lines = 1 + b.Byte() % 12;
    for (int i = 0; i < lines && !b.Empty(); ++i) {
        const FunctionSpec& f = *functions[b.Pick(functions.size())];
        std::size_t count = f.Params.size();
        // Optional parameters left out now and then, as the panel leaves them.
        while (count > 0 && f.Params[count - 1].Optional && b.Byte() % 3 == 0) {
            --count;
        }
        std::string line = "v" + std::to_string(clips.size() + 1) + " = " + f.Name + "(";
        for (std::size_t k = 0; k < count; ++k) {
            line += (k == 0 ? " " : ", ") + Value(b, f.Params[k], clips);
        }
        text += line + ")\r\n";
        clips.push_back("v" + std::to_string(clips.size() + 1));
    }
    return text + clips.back() + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<const FunctionSpec*> functions = [] {
        std::vector<const FunctionSpec*> all;
        for (const FunctionSpec* f : FunctionTable::Builtin().All()) {
            // Sources that read the disk and Import are exercised by their own tests.
            if (f->Name != "Import") {
                all.push_back(f);
            }
        }
        return all;
    }();
    Bytes b(data, size);
    const std::string script = BuildScript(b, functions);
    // TOVALIS_FUZZ_SHOW=1 prints the script an input stands for, to replay a finding by hand.
    static const bool show = std::getenv("TOVALIS_FUZZ_SHOW") != nullptr;
    if (show) {
        std::fprintf(stderr, "%s\n", script.c_str());
    }
    tov::fuzz::EvaluateAndServe(
        tov::fuzz::Context(std::size_t{64} << 20, "tovalis-engine-calls-fuzz"),
        [&](ScriptEvaluator& evaluator) { return evaluator.EvaluateText(script, "fuzz.avs").clip; },
        {0.0, 1.0, 0.5});
    return 0;
}
