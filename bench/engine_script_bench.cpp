// Reading and evaluating scripts in the built-in engine. A generated script of 10,000 lines
// is evaluated as the engine did before it read the language (counter before_ms), as it does
// now through the generated form's own reader (fast_ms; "ratio" is now over before) and
// through the language's parser (parser_ms, "parser_ratio" over the fast path), side by
// side in one run. A hand-written script with user functions, blocks and loops is evaluated at
// growing lengths to show that the time grows linearly.
#include "engine/EngineClip.h"
#include "engine/EngineContext.h"
#include "engine/EngineScript.h"
#include "engine/FunctionTable.h"
#include "engine/ScriptEvaluator.h"
#include "script/ScriptParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace tov::engine;

std::string GeneratedScript(int lines) {
    std::string s = "### Tovalis Workbench          #\r\n### generated AviSynth Script  #\r\n"
                    "### (change at your own risk)  #\r\n\r\n### Plugin Section             #\r\n"
                    "### Functions Section          #\r\n### Code Section               #\r\n"
                    "v1 = BlankClip( 10, 64, 48, \"YV12\", 25, 1, 44100, True, True, $000000)\r\n";
    static const char* const kCalls[] = {"Invert( v%)", "FlipHorizontal( v%)",
                                         "Crop( v%, 0, 0, 64, 48)", "Trim( v%, 0, 9)"};
    for (int i = 2; i <= lines; ++i) {
        std::string call = kCalls[i % 4];
        call.replace(call.find('%'), 1, std::to_string(i - 1));
        s += "v" + std::to_string(i) + " = " + call + "\r\n";
    }
    return s + "\r\nv" + std::to_string(lines);
}

// Ten lines per group: a call of a user function with a block inside, a loop, arithmetic
// and strings, as a person writes them.
std::string HandWrittenScript(int lines) {
    std::string s = "function Alternate(clip c, int k) {\n"
                    "    if (k % 2 == 0) {\n"
                    "        return c.Invert()\n"
                    "    } else {\n"
                    "        return c.FlipHorizontal\n"
                    "    }\n"
                    "}\n"
                    "function Sum(int n) {\n"
                    "    s = 0\n"
                    "    for (i = 1, n) { s = s + i }\n"
                    "    return s\n"
                    "}\n"
                    "BlankClip(10, 64, 48, \"YV12\")\n";
    for (int k = 0; 10 * k < lines; ++k) {
        const std::string n = std::to_string(k);
        s += "# group " + n + "\n";
        s += "Alternate(" + n + ")\n";
        s += "x = Sum(3) + " + n + " * 2 \\\n    - 1\n";
        s += "name = \"step \" + \"" + n + "\"\n";
        s += "if (x > 100 && name != \"\") { y = x / 3 } else { y = -x }\n";
        s += "j = 0\n";
        s += "while (j < 2) { j = j + 1 }\n";
        s += "Crop(0, 0, width = 64, height = 48)\n";
    }
    return s + "last\n";
}

// The engine's evaluation of the generated form as it was before the language came: its line
// reader and one loop over the calls, with the same ceilings. Kept here as the baseline.
ClipPtr EvaluateAsBefore(EngineContext& context, const std::string& text) {
    const FunctionTable& table = FunctionTable::Builtin();
    ScriptEvaluator evaluator(context, table);
    EngineScript script = ReadEngineScript(text);
    auto lower = [](std::string t) {
        for (char& c : t) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return t;
    };
    std::map<std::string, EngineValue> variables;
    std::unordered_map<const EngineClip*, int> depths;
    std::uint64_t frameBytes = 0;
    EngineValue last;
    for (const ScriptStatement& s : script.statements) {
        if (s.function.empty()) {
            last = variables.at(lower(s.variable));
            continue;
        }
        const FunctionSpec* sig = table.Find(s.function);
        std::vector<EngineValue> values;
        int depth = 1;
        for (const ScriptArgument& a : s.arguments) {
            switch (a.kind) {
            case ScriptArgument::Kind::Int:
                values.push_back(EngineValue::OfInt(a.integer));
                break;
            case ScriptArgument::Kind::Float:
                values.push_back(EngineValue::OfFloat(a.number));
                break;
            case ScriptArgument::Kind::Bool:
                values.push_back(EngineValue::Of(a.boolean));
                break;
            case ScriptArgument::Kind::String:
                values.push_back(EngineValue::OfString(a.text));
                break;
            case ScriptArgument::Kind::Variable: {
                const EngineValue& v = variables.at(lower(a.text));
                values.push_back(v);
                if (v.type == EngineValue::Type::Clip) {
                    auto d = depths.find(v.clip.get());
                    depth = std::max(depth, (d != depths.end() ? d->second : 1) + 1);
                }
                break;
            }
            }
        }
        const FunctionSpec& chosen = table.Choose(*sig, values);
        Arguments args = table.Bind(chosen, std::move(values));
        CallSite site{context, evaluator, ""};
        EngineValue made = chosen.Code(args, site);
        if (made.type == EngineValue::Type::Clip) {
            const bool fresh = depths.find(made.clip.get()) == depths.end();
            if (fresh && made.clip->MakesPictures()) {
                frameBytes += FrameBytes(made.clip->Info());
            }
            int& known = depths[made.clip.get()];
            known = std::max(known, depth);
        }
        variables[lower(s.variable)] = std::move(made);
    }
    benchmark::DoNotOptimize(frameBytes);
    return last.clip;
}

struct Engine {
    Engine()
        : context(std::size_t{64} << 20,
                  (std::filesystem::temp_directory_path() / "tovalis-script-bench").string(), {}) {}

    // Reads and evaluates the script, then lets its clips go; seconds taken.
    double Run(const std::string& text, bool fastPath) {
        const auto start = std::chrono::steady_clock::now();
        context.Runner.Run([&] {
            ScriptEvaluator evaluator(context, FunctionTable::Builtin());
            evaluator.SetFastPath(fastPath);
            ClipPtr clip = evaluator.EvaluateText(text, "bench.avs").clip;
            benchmark::DoNotOptimize(clip.get());
        });
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double RunAsBefore(const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        context.Runner.Run([&] {
            ClipPtr clip = EvaluateAsBefore(context, text);
            benchmark::DoNotOptimize(clip.get());
        });
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    EngineContext context;
};

void BM_GeneratedScript(benchmark::State& state) {
    const std::string text = GeneratedScript(static_cast<int>(state.range(0)));
    Engine engine;
    double before = 0;
    double fast = 0;
    double parser = 0;
    for (auto _ : state) {
        before += engine.RunAsBefore(text);
        fast += engine.Run(text, true);
        parser += engine.Run(text, false);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["before_ms"] = benchmark::Counter(before * 1e3 / n);
    state.counters["fast_ms"] = benchmark::Counter(fast * 1e3 / n);
    state.counters["parser_ms"] = benchmark::Counter(parser * 1e3 / n);
    // The engine as it is over the engine as it was, and the parser over the fast path.
    state.counters["ratio"] = benchmark::Counter(fast / before);
    state.counters["parser_ratio"] = benchmark::Counter(parser / fast);
}
BENCHMARK(BM_GeneratedScript)->UseRealTime()->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading alone: the generated form's reader against the language's parser.
void BM_ReadGenerated(benchmark::State& state) {
    const std::string text = GeneratedScript(static_cast<int>(state.range(0)));
    double fast = 0;
    double parser = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        EngineScript s = ReadEngineScript(text);
        benchmark::DoNotOptimize(s.statements.data());
        auto t1 = std::chrono::steady_clock::now();
        auto p = tov::script::ParseScript(text, "bench.avs");
        benchmark::DoNotOptimize(p.get());
        auto t2 = std::chrono::steady_clock::now();
        fast += std::chrono::duration<double>(t1 - t0).count();
        parser += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = benchmark::Counter(parser / fast);
}
BENCHMARK(BM_ReadGenerated)->UseRealTime()->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HandWrittenScript(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string text = HandWrittenScript(lines);
    Engine engine;
    double seconds = 0;
    for (auto _ : state) {
        seconds += engine.Run(text, true);
    }
    state.SetComplexityN(lines);
    state.counters["us_per_line"] =
        benchmark::Counter(seconds * 1e6 / static_cast<double>(state.iterations()) / lines);
}
// The work runs on the engine's own thread: wall-clock time is what counts.
BENCHMARK(BM_HandWrittenScript)
    ->UseRealTime()
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
