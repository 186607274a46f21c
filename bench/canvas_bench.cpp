// The workplace canvas with 100 and 1,000 linked filters, offscreen: one full repaint, and one
// step of dragging a marked group of 100 icons (the model's move plus the repaint it causes).
// Both must stay well under a frame at 60 Hz (16 ms).
#include "app/INoticeSink.h"
#include "app/clsIniFile.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "ui/workplace/TransPicBox.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"
#include "ui/workplace/frmMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace tov;

class SilentNotices : public INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

// A workplace of n filters in rows of 25, each fed by the one before it, the last feeding
// the output node; the window is 1600 x 1000 and the view is zoomed out until all of it
// shows, so that a repaint draws every icon and line.
struct Workplace {
    explicit Workplace(int n) {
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
        const clsObject& blur = *defs.Objects().Item("Blur");
        const clsObject& bars = *defs.Objects().Item("ColorBars");
        clsFilter* last = nullptr;
        for (int i = 0; i < n; ++i) {
            const int x = 10 + (i % 25) * 62;
            const int y = 10 + (i / 25) * 80;
            clsFilter* f = window->Edits().Place(i == 0 ? bars : blur, x, y);
            if (last != nullptr) {
                window->Edits().Link(*last->ParentConnector(), *f->InputList().front());
            }
            last = f;
            if (i < 100) {
                f->SetMarked(true);
            }
        }
        window->Edits().Link(*last->ParentConnector(), *wp.OutputFilter().InputList().front());
        canvas.FitSceneRect();
        const double fit = std::min(1.0, canvas.viewport()->height() / canvas.sceneRect().height());
        canvas.SetZoom(fit, QPoint(0, 0));
        frame = QImage(canvas.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        Paint(); // pictures are drawn once per scale; the benchmark measures the rest
    }
    void Paint() {
        QPainter p(&frame);
        canvas.render(&p);
    }

    QTemporaryDir dir;
    SilentNotices notices;
    clsIniFile ini{notices};
    clsRessources res;
    clsManDefs defs;
    WorkplaceCanvas canvas{res};
    clsWorkplace wp{canvas, nullptr};
    std::unique_ptr<frmMain> window;
    QImage frame;
};

Workplace& Shared(int n) {
    static std::map<int, std::unique_ptr<Workplace>> made;
    auto& slot = made[n];
    if (!slot) {
        slot = std::make_unique<Workplace>(n);
    }
    return *slot;
}

void BM_FullRepaint(benchmark::State& state) {
    Workplace& w = Shared(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.Paint();
    }
    state.counters["lines"] = w.canvas.LinesPainted();
}
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_GroupDragStep(benchmark::State& state) {
    Workplace& w = Shared(static_cast<int>(state.range(0)));
    int step = 1;
    for (auto _ : state) {
        // What one pointer move of the gesture does: the marked icons move, then the canvas
        // paints once.
        w.window->Edits().MoveMarked(step, 0);
        step = -step;
        w.Paint();
    }
}
BENCHMARK(BM_GroupDragStep)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_GroupMoveModelOnly(benchmark::State& state) {
    Workplace& w = Shared(static_cast<int>(state.range(0)));
    int step = 1;
    for (auto _ : state) {
        w.window->Edits().MoveMarked(step, 0);
        step = -step;
    }
}
BENCHMARK(BM_GroupMoveModelOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
    Workplace& w = Shared(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // The item under the pointer (mask shapes) and the connector under it.
        const QPoint at(37 + (i * 13) % 1500, 12 + (i * 7) % 400);
        benchmark::DoNotOptimize(w.canvas.itemAt(at));
        benchmark::DoNotOptimize(w.wp.CanConnect(-1, at.x(), at.y(), "Start"));
        ++i;
    }
}
BENCHMARK(BM_HitTest)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
