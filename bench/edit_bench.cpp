// Editing a large workplace in the real window, offscreen: deleting 1,000 marked and linked
// filters, taking that back and making it again (each well under 50 ms); pasting 500 copied
// filters with their links (under 100 ms); and the memory the undo history holds after
// 10,000 and 20,000 edits, which must stay flat once the history is full.
#include "app/INoticeSink.h"
#include "app/QuickAddSearch.h"
#include "app/clsIniFile.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "ui/workplace/EditHistory.h"
#include "ui/workplace/QuickAdd.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"
#include "ui/workplace/frmMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace tov;

// Both overrides drop their arguments, so notices from the ini file go nowhere during a run.
class SilentNotices : public INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

// A workplace window holding a chain of n linked filters from the real catalogue.
struct Workplace {
    // Order matters: the catalogue must be loaded before Chain looks up Blur and ColorBars, and
    // the window is built only after wp.Init() and shown with its output node placed, so Chain can
    // link into wp.OutputFilter().
    Workplace() {
        ini.SetFullPath(dir.filePath(QStringLiteral("Tovalis.ini")).toStdString());
        ini.SetSectionName("App");
        defs.LoadObjects(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml");
        wp.Options().ProgramFolder = dir.path().toStdString();
        wp.SetSourceControl(canvas.Icon0());
        wp.Init();
        window = std::make_unique<frmMain>(ini, false, wp, canvas);
        window->resize(1600, 1000);
        window->show();
        window->PlaceOutputNode();
    }
    // Places n filters (ColorBars first, then Blur) and links each one's first input from the
    // filter before it. The last is linked to the output. n must be at least one, since the final
    // link starts from the last one placed.
    std::vector<clsFilter*> Chain(int n, bool mark) {
        const clsObject& blur = *defs.Objects().Item("Blur");
        const clsObject& bars = *defs.Objects().Item("ColorBars");
        std::vector<clsFilter*> made;
        clsFilter* last = nullptr;
        for (int i = 0; i < n; ++i) {
            // Rows of 25 with 62 px columns and 80 px rows; for example i = 27 lands at x = 10 + 2
            // * 62 = 134, y = 10 + 1 * 80 = 90.
            clsFilter* f =
                window->Edits().Place(i == 0 ? bars : blur, 10 + (i % 25) * 62, 10 + (i / 25) * 80);
            if (last != nullptr) {
                window->Edits().Link(*last->ParentConnector(), *f->InputList().front());
            }
            f->SetMarked(mark);
            made.push_back(f);
            last = f;
        }
        window->Edits().Link(*last->ParentConnector(), *wp.OutputFilter().InputList().front());
        return made;
    }

    // Members are built in this order and destroyed in reverse: ini needs notices, canvas needs
    // res, wp needs canvas, and window is destroyed first.
    QTemporaryDir dir;
    SilentNotices notices;
    clsIniFile ini{notices};
    clsRessources res;
    clsManDefs defs;
    WorkplaceCanvas canvas{res};
    clsWorkplace wp{canvas, nullptr};
    std::unique_ptr<frmMain> window;
};

// The second field of statm is resident pages; each counts as 4 kB here.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// state.range(0): 0 deletes, 1 undoes the delete, 2 redoes it; only that step is timed.
void BM_DeleteMarked1000(benchmark::State& state) {
    const int what = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Setup is untimed: a fresh window with 1,000 marked filters, brought to the state before
        // the measured step. Undo first deletes, and redo first deletes and then undoes.
        state.PauseTiming();
        auto w = std::make_unique<Workplace>();
        w->Chain(1000, true);
        // Runs pending events so queued work from placing and linking is not charged to the timed
        // step.
        QApplication::processEvents();
        if (what >= 1) {
            w->window->DeleteMarkedFilters();
        }
        if (what >= 2) {
            w->window->UndoEdit();
        }
        QApplication::processEvents();
        state.ResumeTiming();
        switch (what) {
        case 0:
            w->window->DeleteMarkedFilters();
            break;
        case 1:
            w->window->UndoEdit();
            break;
        default:
            w->window->RedoEdit();
            break;
        }
        // The counter read and the teardown of the whole window stay outside the timing.
        state.PauseTiming();
        state.counters["filters"] = static_cast<double>(w->wp.Filters().Count());
        w.reset();
        state.ResumeTiming();
    }
}
// Few iterations, because each one builds and destroys a complete window.
BENCHMARK(BM_DeleteMarked1000)
    ->ArgName("delete0_undo1_redo2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The graph-file text of 500 linked filters placed again: new numbers, links kept.
void BM_Paste500(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Workplace>();
        const std::vector<clsFilter*> chain = w->Chain(500, false);
        // The text of the 500 filters is made untimed; only placing it again at 40, 40 is
        // measured.
        const std::string text = w->wp.GraphText({chain.begin(), chain.end()});
        QApplication::processEvents();
        state.ResumeTiming();
        w->window->Edits().PlaceText(text, 40, 40);
        state.PauseTiming();
        state.counters["filters"] = static_cast<double>(w->wp.Filters().Count());
        state.counters["links"] = static_cast<double>(w->wp.Connections().Count());
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Paste500)->Iterations(5)->Unit(benchmark::kMillisecond);

// Copying 500 filters: the text the clipboard receives.
void BM_Copy500(benchmark::State& state) {
    // The workplace is built once; only making the text is inside the loop.
    Workplace w;
    const std::vector<clsFilter*> chain = w.Chain(500, false);
    const std::vector<const clsFilter*> all(chain.begin(), chain.end());
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.wp.GraphText(all));
    }
}
BENCHMARK(BM_Copy500)->Unit(benchmark::kMillisecond);

// 10,000 and then 20,000 undoable edits of every common kind on a workplace of 100 filters:
// the resident memory after each, in kB. Once the history is full it stays flat.
void BM_HistoryMemory(benchmark::State& state) {
    for (auto _ : state) {
        Workplace w;
        std::vector<clsFilter*> chain = w.Chain(100, false);
        const clsObject& blur = *w.defs.Objects().Item("Blur");
        const long start = ResidentKb();
        // Cycles through four kinds of edit on chain[i % 100], for example i = 6 places a Blur at
        // 900, 900 and deletes it, and i = 5 sets the filter's last parameter to "5".
        auto edit = [&](int i) {
            clsFilter& f = *chain[static_cast<std::size_t>(i) % chain.size()];
            switch (i % 4) {
            case 0:
                w.window->Edits().Move(f, f.Left() + 1, f.Top());
                break;
            case 1:
                w.window->Edits().SetValue(f, f.ParamList().back()->ParamName,
                                           std::to_string(i % 97));
                break;
            case 2: {
                clsFilter* made = w.window->Edits().Place(blur, 900, 900);
                w.window->Edits().Delete(*made);
                break;
            }
            default: {
                // A filter without inputs falls back to chain[1], so the link from chain[0] always
                // has an input to feed.
                clsFilter& fed = f.InputList().empty() ? *chain[1] : f;
                w.window->Edits().Link(*chain[0]->ParentConnector(), *fed.InputList()[0]);
                break;
            }
            }
        };
        for (int i = 0; i < 10000; ++i) {
            edit(i);
        }
        // Sampled after each half. Flat memory between 10,000 and 20,000 edits shows that the
        // history stops growing once it is full.
        const long after10k = ResidentKb();
        for (int i = 10000; i < 20000; ++i) {
            edit(i);
        }
        const long after20k = ResidentKb();
        state.counters["kB_start"] = static_cast<double>(start);
        state.counters["kB_after_10k"] = static_cast<double>(after10k);
        state.counters["kB_after_20k"] = static_cast<double>(after20k);
        // How many undo steps the history holds at the end.
        state.counters["steps_kept"] = w.window->History().Stack().count();
    }
}
BENCHMARK(BM_HistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One keystroke in the quick-add field over a catalogue of 1,000 entries: well within a
// frame (16 ms).
void BM_QuickAddFind1000(benchmark::State& state) {
    std::vector<QuickAddEntry> entries;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1,000, so i * 7919 % 1000 visits every number from 0 to 999
        // once but out of order; i = 1 gives "Filter919Resize". Categories repeat every 17
        // entries.
        entries.push_back({"Filter" + std::to_string(i * 7919 % 1000) + "Resize", "filter",
                           "Category" + std::to_string(i % 17),
                           "changes the size of the picture in the way number " + std::to_string(i),
                           true});
    }
    const QuickAddSearch search(std::move(entries));
    // Queries from a single letter to several words; k steps through them in turn.
    const char* const typed[] = {"f", "fi", "filter12", "resize", "category3", "way number 5"};
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search.Find(typed[k++ % 6], QuickAdd::ListedAtMost));
    }
}
BENCHMARK(BM_QuickAddFind1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment. It must be set before
    // QApplication is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
