// Keeping the workplace between runs must never hold up a gesture. Measured with 100 to
// 10,000 linked filters: what a gesture pays (telling the keeper of a change), what the
// event loop pays once a second at most (putting the graph into text), and what the keeper's
// own thread pays (the atomic, synced write), which no event waits for.
#include "app/RecoveryKeeper.h"
#include "catalogue/clsObject.h"
#include "graph/HeadlessIcons.h"
#include "graph/clsWorkplace.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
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
    "</d>";

struct Board {
    Board(int n) : wp(icons, nullptr) {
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
        wp.SetSourceControl(icons.Icon0());
        wp.Init();
        clsFilter* last = wp.NewObject(*entries[0], 0, 0);
        for (int i = 1; i < n; ++i) {
            clsFilter* next = wp.NewObject(*entries[1], 10 * (i % 50), 10 * i);
            wp.NewConnection(*last->ParentConnector(), *next->InputList()[0]);
            last = next;
        }
        wp.NewConnection(*last->ParentConnector(), *wp.OutputFilter().InputList()[0]);
    }
    std::shared_ptr<pugi::xml_document> doc = std::make_shared<pugi::xml_document>();
    std::vector<std::unique_ptr<clsObject>> entries;
    HeadlessIconArray icons;
    clsWorkplace wp;
};

std::string Folder() {
    const auto dir = std::filesystem::temp_directory_path() / "tovalis-recovery-bench";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// What a gesture pays: the keeper marks itself dirty and asks the loop once.
void ChangeOnTheGesture(benchmark::State& state) {
    Board board(static_cast<int>(state.range(0)));
    std::vector<std::function<void()>> due;
    RecoveryKeeper keeper(board.wp, Folder(), [&due](int, std::function<void()> write) {
        due.push_back(std::move(write));
    });
    for (auto _ : state) {
        keeper.Changed();
    }
    keeper.CleanEnd();
}
BENCHMARK(ChangeOnTheGesture)->Arg(1000)->Unit(benchmark::kNanosecond);

// What the event loop pays at most once a second: the graph put into text.
void GraphIntoTextOnTheLoop(benchmark::State& state) {
    Board board(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        board.wp.WriteWorkplaceGraph(doc, "Recovery");
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(GraphIntoTextOnTheLoop)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole round on the keeper's thread, waited for here only to time it: the text handed
// over and written atomically with its sync.
void WriteOnTheKeepersThread(benchmark::State& state) {
    Board board(static_cast<int>(state.range(0)));
    std::vector<std::function<void()>> due;
    auto now = RecoveryKeeper::Clock::now();
    RecoveryKeeper keeper(
        board.wp, Folder(),
        [&due](int, std::function<void()> write) { due.push_back(std::move(write)); },
        [&now] { return now; });
    for (auto _ : state) {
        now += std::chrono::seconds(2);
        keeper.Changed();
        for (auto& write : due) {
            write();
        }
        due.clear();
        keeper.Flush();
    }
    state.counters["writes"] = keeper.Writes();
    keeper.CleanEnd();
}
BENCHMARK(WriteOnTheKeepersThread)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
