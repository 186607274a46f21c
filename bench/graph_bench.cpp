// Building graphs of 100 to 10,000 filters and writing their scripts: every step must stay
// linear (a chain of 10,000 may cost at most about ten times a chain of 1,000).
#include "catalogue/clsObject.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tov;

const char* const Definitions =
    "<d>"
    "<filter objectname=\"ColorBars\" plugin=\"Core\" picture=\"ColorBars\"><parameters>"
    "<parameter paramname=\"width\" paramtype=\"int\" value=\"640\" isoptional=\"True\"/>"
    "</parameters><codelines/></filter>"
    "<filter objectname=\"Blur\" plugin=\"Core\" picture=\"BlurSharp\"><parameters>"
    "<parameter paramname=\"clip\" paramtype=\"clip\" value=\"\" isoptional=\"False\"/>"
    "<parameter paramname=\"amount\" paramtype=\"float\" value=\"1.0\" isoptional=\"False\"/>"
    "</parameters><codelines/></filter>"
    "<filter objectname=\"Layer\" plugin=\"Core\" picture=\"Layer\"><parameters>"
    "<parameter paramname=\"base\" paramtype=\"clip\" value=\"\" isoptional=\"False\"/>"
    "<parameter paramname=\"overlay\" paramtype=\"clip\" value=\"\" isoptional=\"False\"/>"
    "<parameter paramname=\"op\" paramtype=\"string\" value=\"add\" isoptional=\"True\"/>"
    "</parameters><codelines/></filter>"
    "</d>";

struct Catalogue {
    Catalogue() {
        doc->load_string(Definitions);
        for (pugi::xml_node e : doc->document_element().children()) {
            auto o = std::make_unique<clsObject>();
            o->ObjectName = e.attribute("objectname").value();
            o->ObjectType = "filter";
            o->xmlDoc = doc;
            o->xmlNode = e;
            o->TakeChildrenOf(e);
            entries.push_back(std::move(o));
        }
    }
    std::shared_ptr<pugi::xml_document> doc = std::make_shared<pugi::xml_document>();
    std::vector<std::unique_ptr<clsObject>> entries;
    const clsObject& Source() const { return *entries[0]; }
    const clsObject& Blur() const { return *entries[1]; }
    const clsObject& Layer() const { return *entries[2]; }
};

const Catalogue& TheCatalogue() {
    static Catalogue c;
    return c;
}

struct Board {
    Board() : wp(icons, &surface) {
        wp.SetSourceControl(icons.Icon0());
        wp.Init();
    }
    HeadlessIconArray icons;
    RecordingSurface surface;
    clsWorkplace wp;
};

// source -> Blur -> Blur ... -> output
void BuildChain(Board& b, int n) {
    const Catalogue& c = TheCatalogue();
    clsFilter* last = b.wp.NewObject(c.Source(), 0, 0);
    for (int i = 1; i < n; ++i) {
        clsFilter* next = b.wp.NewObject(c.Blur(), 0, i);
        b.wp.NewConnection(*last->ParentConnector(), *next->InputList()[0]);
        last = next;
    }
    b.wp.NewConnection(*last->ParentConnector(), *b.wp.OutputFilter().InputList()[0]);
}

// A balanced tree of two-input Layers over sources, about n filters.
void BuildTree(Board& b, int n) {
    const Catalogue& c = TheCatalogue();
    std::vector<clsFilter*> level;
    for (int i = 0; i < (n + 1) / 2; ++i) {
        level.push_back(b.wp.NewObject(c.Source(), 0, 0));
    }
    while (level.size() > 1) {
        std::vector<clsFilter*> up;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
            clsFilter* layer = b.wp.NewObject(c.Layer(), 0, 0);
            b.wp.NewConnection(*level[i]->ParentConnector(), *layer->InputList()[0]);
            b.wp.NewConnection(*level[i + 1]->ParentConnector(), *layer->InputList()[1]);
            up.push_back(layer);
        }
        if (level.size() % 2 == 1) {
            up.push_back(level.back());
        }
        level = up;
    }
    b.wp.NewConnection(*level[0]->ParentConnector(), *b.wp.OutputFilter().InputList()[0]);
}

std::string RunScript(Board& b) {
    clsFilter* r = b.wp.GetTargetFilter(*b.wp.OutputFilter().InputList()[0]);
    return b.wp.AssembleScript(*r, b.wp.OutputFilter());
}

// Evicts the caches, so that a script is written the way a user meets it: once, after
// other work, not in a hot loop that keeps a small graph in the processor's caches.
void EvictCaches() {
    static std::vector<char> junk(64 << 20);
    for (std::size_t i = 0; i < junk.size(); i += 64) {
        junk[i] = static_cast<char>(junk[i] + 1);
    }
    benchmark::DoNotOptimize(junk.data());
}

// Building a chain and writing its script: the whole user action, the board taken down
// apart.
void BM_ChainBuildAndScript(benchmark::State& state) {
    for (auto _ : state) {
        auto b = std::make_unique<Board>();
        BuildChain(*b, static_cast<int>(state.range(0)));
        std::string s = RunScript(*b);
        benchmark::DoNotOptimize(s.data());
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// The same with cold caches.
void BM_ChainBuildAndScriptCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
        auto b = std::make_unique<Board>();
        BuildChain(*b, static_cast<int>(state.range(0)));
        std::string s = RunScript(*b);
        benchmark::DoNotOptimize(s.data());
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_ChainScriptCold(benchmark::State& state) {
    Board b;
    BuildChain(b, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
        std::string s = RunScript(b);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetComplexityN(state.range(0));
}

using Builder = void (*)(Board&, int);

template <Builder Build> void BM_Build(benchmark::State& state) {
    for (auto _ : state) {
        auto b = std::make_unique<Board>();
        Build(*b, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(b->wp.Filters().Count());
        state.PauseTiming();
        b.reset(); // taking the board down is measured apart
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

template <Builder Build> void BM_Script(benchmark::State& state) {
    Board b;
    Build(b, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string s = RunScript(b);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_BuildChain(benchmark::State& state) {
    BM_Build<BuildChain>(state);
}
void BM_ChainScript(benchmark::State& state) {
    BM_Script<BuildChain>(state);
}
void BM_BuildTree(benchmark::State& state) {
    BM_Build<BuildTree>(state);
}
void BM_TreeScript(benchmark::State& state) {
    BM_Script<BuildTree>(state);
}

// 100, 1,000 and 10,000 filters, with the growth fitted.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
}

void BM_ChainDeleteAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Board b;
        BuildChain(b, static_cast<int>(state.range(0)));
        for (auto& f : b.wp.Filters()) {
            f->SetMarked(true);
        }
        state.ResumeTiming();
        b.wp.DeleteMarked();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_BuildChain)->Apply(Sizes);
BENCHMARK(BM_ChainBuildAndScript)->Apply(Sizes);
BENCHMARK(BM_ChainBuildAndScriptCold)->Apply(Sizes);
BENCHMARK(BM_ChainScriptCold)->Apply(Sizes);
BENCHMARK(BM_ChainScript)->Apply(Sizes);
BENCHMARK(BM_BuildTree)->Apply(Sizes);
BENCHMARK(BM_TreeScript)->Apply(Sizes);
BENCHMARK(BM_ChainDeleteAll)->Apply(Sizes);

BENCHMARK_MAIN();
