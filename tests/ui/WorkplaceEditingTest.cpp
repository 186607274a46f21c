// Editing the workplace from the keyboard with real key and pointer events on the offscreen
// platform: undo and redo of drops, drags and links; copy, cut, paste and duplicate through
// the clipboard; Delete and Ctrl+A; adding a filter by typing its name. Screenshots of the
// quick-add field and of a pasted group.
#include "ui/workplace/frmMain.h"

#include "app/INoticeSink.h"
#include "app/IToolWindows.h"
#include "app/clsIniFile.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "ui/workplace/QuickAdd.h"
#include "ui/workplace/TransPicBox.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "WorkplaceTestFakes.h"

#include <memory>
#include <string>
#include <vector>

using namespace tov;

using namespace tov::testfakes;

// Each test function gets a new ini file, canvas, workplace and main window from init. There is no
// chooser and no language manager; a RecordingPanel stands in as the information panel, and exits_
// counts requests to end the program.
class WorkplaceEditingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    SilentNotices notices_;
    std::unique_ptr<clsIniFile> ini_;
    std::unique_ptr<clsRessources> res_;
    std::unique_ptr<clsManDefs> defs_;
    std::unique_ptr<WorkplaceCanvas> canvas_;
    std::unique_ptr<clsWorkplace> wp_;
    std::unique_ptr<frmMain> main_;
    // Records each call made to the information panel in calls, so the tests can check the
    // messages.
    RecordingPanel panel_;
    // Counts calls to ExitProgram. The tests expect zero after keys such as Ctrl+X that must not
    // end the program.
    int exits_ = 0;

    QWidget* View() { return canvas_->viewport(); }
    QPoint At(QPointF scene) { return canvas_->mapFromScene(scene); }
    // Places through Edits(), so each placement is recorded as an undo step, as the step counts in
    // the tests show.
    clsFilter& Place(const std::string& name, int x, int y) {
        return *main_->Edits().Place(*defs_->Objects().Item(name), x, y);
    }
    // Looks a filter up by its V number. Returns null when no filter has that number, for example
    // after a cut.
    clsFilter* Filter(int n) {
        auto* slot = wp_->Filters().TryItem("V" + std::to_string(n));
        return slot != nullptr ? slot->get() : nullptr;
    }
    void Move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), View()->mapToGlobal(QPointF(at)),
                      Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(View(), &e);
    }
    // Each move is one step of the way. Four steps from (130,230) to (210,270) pass (150,240),
    // (170,250), (190,260) and (210,270).
    void Drag(QPointF from, QPointF to, int steps = 4) {
        QTest::mousePress(View(), Qt::LeftButton, {}, At(from));
        for (int i = 1; i <= steps; ++i) {
            Move(At(from + (to - from) * i / steps));
        }
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(to));
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(View(), static_cast<Qt::Key>(key), mods);
    }
    // Everything a user would see of the graph: the run script, every filter's number,
    // place and values, and the links.
    std::string State() {
        std::string s = wp_->FilterIndexList() + "\n";
        // The script is added only when the output node's first input leads to a filter;
        // GetTargetFilter gives null otherwise.
        if (clsFilter* r = wp_->GetTargetFilter(*wp_->OutputFilter().InputList()[0])) {
            s += wp_->AssembleScript(*r, wp_->OutputFilter()) + "\n";
        }
        for (auto& f : wp_->Filters()) {
            s += f->Variable + "@" + std::to_string(f->Left()) + "," + std::to_string(f->Top());
            for (const clsParameter* p : f->ParamList()) {
                s += " " + p->Value;
            }
            s += ";";
        }
        for (auto& c : wp_->Connections()) {
            // Each link is written as the index of its parent filter, then ">", then the index of
            // its child filter.
            s += " " + std::to_string(c->ParentConnector().Filter().Index()) + ">" +
                 std::to_string(c->ChildConnector().Filter().Index());
        }
        return s;
    }
    void Shot(const char* name) {
        QVERIFY(main_->grab().save(ShotFolder() + QLatin1Char('/') + QLatin1String(name)));
    }

private slots:
    // Each test function starts over: the recording panel and the exit counter are reset, and the
    // workplace is initialised before the main window is built around it.
    void init() {
        ini_ = std::make_unique<clsIniFile>(notices_);
        ini_->SetFullPath(dir_.filePath(QStringLiteral("Tovalis.ini")).toStdString());
        ini_->SetSectionName("App");
        res_ = std::make_unique<clsRessources>();
        defs_ = std::make_unique<clsManDefs>();
        defs_->LoadObjects(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml");
        canvas_ = std::make_unique<WorkplaceCanvas>(*res_);
        wp_ = std::make_unique<clsWorkplace>(*canvas_, nullptr);
        wp_->Options().ProgramFolder = dir_.path().toStdString();
        wp_->SetSourceControl(canvas_->Icon0());
        wp_->Init();
        panel_ = RecordingPanel();
        exits_ = 0;
        WorkplaceLinks links;
        links.ManDefs = defs_.get();
        links.Information = &panel_;
        links.ExitProgram = [this] { ++exits_; };
        main_ = std::make_unique<frmMain>(*ini_, false, *wp_, *canvas_, links);
        main_->resize(640, 480);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        main_->PlaceOutputNode();
        // The canvas takes keyboard focus, as it would after a click.
        canvas_->setFocus();
    }
    // The window is freed before the workplace and canvas it refers to.
    void cleanup() {
        main_.reset();
        wp_.reset();
        canvas_.reset();
    }

    // Each gesture is one history step: the two drops, the body drag and the link drag give a
    // count of 4.
    void EveryGestureIsOneStepThatUndoAndRedoTakeBackAndMakeAgain() {
        const std::string empty = State();
        // With the drop offset of 16, these drops place the icons at (100,60) and (100,200).
        main_->DropObject("ColorBars", QPointF(116, 76));
        main_->DropObject("Blur", QPointF(116, 216));
        const std::string placed = State();
        // A drag of the Blur's body in eight pointer moves: one step.
        Drag(QPointF(100 + 30, 200 + 30), QPointF(180 + 30, 240 + 30), 8);
        QCOMPARE(Filter(2)->Left(), 180);
        const std::string moved = State();
        // A link dragged from the source's output to the Blur's input.
        Drag(QPointF(100 + 32, 60 + 60), QPointF(180 + 32, 240 + 4));
        QCOMPARE(wp_->Connections().Count(), std::size_t(1));
        const std::string linked = State();
        QCOMPARE(main_->History().Stack().count(), 4);

        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), moved);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), placed);
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), empty);
        Key(Qt::Key_Z, Qt::ControlModifier); // nothing left: nothing happens
        QCOMPARE(State(), empty);
        // Ctrl+Shift+Z and Ctrl+Y both redo. The two redos bring back the two drops.
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        Key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(State(), placed);
        // The other tool windows forward their keys: undo and redo work from them too.
        main_->Form_KeyDown(Qt::Key_Y, Qt::ControlModifier);
        main_->Form_KeyDown(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(State(), linked);
        main_->Form_KeyDown(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), moved);
        QCOMPARE(exits_, 0);
    }

    void AMarkedGroupDragAndItsDeleteAreOneStepEach() {
        clsFilter& a = Place("ColorBars", 100, 60);
        clsFilter& b = Place("Blur", 100, 200);
        main_->Edits().Link(*a.ParentConnector(), *b.InputList()[0]);
        main_->Edits().Link(*b.ParentConnector(), *wp_->OutputFilter().InputList()[0]);
        const std::string before = State();
        const int steps = main_->History().Stack().count();
        a.SetMarked(true);
        b.SetMarked(true);
        // Pulling the marked Blur moves the marked ColorBars with it, by (60,30). ColorBars' left
        // edge goes from 100 to 160, and the whole drag counts as a single step.
        Drag(QPointF(100 + 30, 200 + 30), QPointF(160 + 30, 230 + 30), 10);
        QCOMPARE(a.Left(), 160);
        QCOMPARE(main_->History().Stack().count(), steps + 1);
        // Ctrl+A marks every filter, the output node included. Delete then removes everything
        // except the output node, also as a single step.
        Key(Qt::Key_A, Qt::ControlModifier);
        QVERIFY(wp_->OutputFilter().IsMarked());
        Key(Qt::Key_Delete);
        QCOMPARE(wp_->Filters().Count(), std::size_t(1)); // the output node stays
        QCOMPARE(main_->History().Stack().count(), steps + 2);
        // The first undo restores the deleted filters and the second restores the drag.
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(), before);
    }

    void CopyAndPasteKeepInnerLinksAndDropOuterOnes() {
        clsFilter& src = Place("ColorBars", 60, 40);
        clsFilter& blur = Place("Blur", 60, 140);
        clsFilter& sharp = Place("Sharpen", 60, 240);
        main_->Edits().Link(*src.ParentConnector(), *blur.InputList()[0]);
        main_->Edits().Link(*blur.ParentConnector(), *sharp.InputList()[0]);
        main_->Edits().SetValue(sharp, "amount", "0.8");
        blur.SetMarked(true);
        sharp.SetMarked(true);
        // Only Blur and Sharpen are marked, so the copied graph text does not include the unmarked
        // ColorBars.
        Key(Qt::Key_C, Qt::ControlModifier);
        const std::string text = QGuiApplication::clipboard()->text().toStdString();
        QVERIFY(text.find("<Tovalis-graph-file") != std::string::npos);
        QVERIFY(text.find("ColorBars") == std::string::npos);

        // The pasted group keeps its relative layout, with its top-left corner at the paste point.
        // Blur lands at (300,60), and Sharpen, 100 below Blur in the original, lands at top 160.
        main_->PasteAt(QPointF(300, 60));
        QCOMPARE(wp_->Filters().Count(), std::size_t(6));
        clsFilter& blur2 = *Filter(4);
        clsFilter& sharp2 = *Filter(5);
        QCOMPARE(blur2.Left(), 300);
        QCOMPARE(sharp2.Top(), 160);
        // The link from ColorBars crossed the group's edge, so the pasted Blur has no clip. The
        // inner link is rebuilt to the new variable, giving Sharpen the clip v4 and adding one
        // link to the original two.
        QCOMPARE(blur2.Params().Item("clip")->Value, std::string());
        QCOMPARE(sharp2.Params().Item("clip")->Value, std::string("v4"));
        QCOMPARE(sharp2.Params().Item("amount")->Value, std::string("0.8"));
        QCOMPARE(wp_->Connections().Count(), std::size_t(3));
        // The pasted filters are the marked ones now.
        QVERIFY(blur2.IsMarked() && sharp2.IsMarked() && !blur.IsMarked());
        Shot("workplace-pasted-group.png");

        // The keys: Ctrl+V pastes again (at the pointer), Ctrl+D duplicates down and right.
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(wp_->Filters().Count(), std::size_t(8));
        const int left = Filter(6)->Left();
        const int top = Filter(6)->Top();
        // Ctrl+D duplicates the marked pair pasted by Ctrl+V, 24 pixels right and down. The copy
        // of the inner link points at the new v8.
        Key(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(wp_->Filters().Count(), std::size_t(10));
        QCOMPARE(Filter(8)->Left(), left + 24);
        QCOMPARE(Filter(8)->Top(), top + 24);
        QCOMPARE(Filter(9)->Params().Item("clip")->Value, std::string("v8"));
        // Ctrl+X cuts the marked copies (and does not end the program as X does).
        Key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(wp_->Filters().Count(), std::size_t(8));
        QCOMPARE(exits_, 0);
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(wp_->Filters().Count(), std::size_t(10));
    }

    void TextThatIsNoGraphIsIgnoredWithAMessage() {
        Place("Blur", 60, 140);
        const std::string before = State();
        const int steps = main_->History().Stack().count();
        // Plain text, markup that is not a graph, and empty text each leave the graph and the
        // history untouched, and each produces exactly one error message on the panel.
        for (const char* text : {"Blur(1.0)", "<html><body/></html>", ""}) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
            panel_.calls.clear();
            Key(Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(State(), before);
            QCOMPARE(panel_.calls.size(), std::size_t(1));
            QVERIFY(panel_.calls[0].find("|error|The clipboard holds no graph") == 0);
        }
        QCOMPARE(main_->History().Stack().count(), steps);
        // The output node alone is never copied: the clipboard keeps what it had.
        wp_->OutputFilter().SetMarked(true);
        Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void TypingANameAddsTheFilterAtThePointer() {
        QuickAdd& quick = main_->QuickAddField();
        // Tab opens the quick-add field with its text box focused. Typing only filters the list;
        // the filter count of 1 is just the output node.
        Key(Qt::Key_Tab);
        QVERIFY(quick.isVisible());
        QVERIFY(quick.Field()->hasFocus());
        QTest::keyClicks(quick.Field(), QStringLiteral("bic"));
        QVERIFY(quick.List()->count() >= 1);
        QVERIFY(quick.List()->item(0)->text().startsWith(QStringLiteral("BicubicResize")));
        QCOMPARE(wp_->Filters().Count(), std::size_t(1)); // typing runs no command
        Shot("workplace-quick-add.png");
        QTest::keyClick(quick.Field(), Qt::Key_Escape);
        QVERIFY(!quick.isVisible());
        QCOMPARE(wp_->Filters().Count(), std::size_t(1));

        // A double-click on the empty canvas opens it there; Enter places the entry.
        QTest::mouseDClick(View(), Qt::LeftButton, {}, At(QPointF(200, 100)));
        QVERIFY(quick.isVisible());
        QTest::keyClicks(quick.Field(), QStringLiteral("colorbars"));
        QTest::keyClick(quick.Field(), Qt::Key_Return);
        QVERIFY(!quick.isVisible());
        QCOMPARE(wp_->Filters().Count(), std::size_t(2));
        clsFilter& bars = *Filter(1);
        QCOMPARE(bars.ObjectName, std::string("ColorBars"));
        QCOMPARE(bars.Left(), 200 - 16);
        QCOMPARE(bars.Top(), 100 - 16);
        QVERIFY(bars.IsMarked());

        // One filter marked and an entry that takes a clip: below it, fed by it.
        Key(Qt::Key_Tab);
        QTest::keyClicks(quick.Field(), QStringLiteral("sharp"));
        QVERIFY(quick.List()->item(0)->text().startsWith(QStringLiteral("Sharpen")));
        // Down followed by Up returns to the first entry, so Enter places Sharpen. Because
        // ColorBars is marked and Sharpen takes a clip, Sharpen goes 96 pixels below ColorBars and
        // is fed by v1.
        QTest::keyClick(quick.Field(), Qt::Key_Down);
        QTest::keyClick(quick.Field(), Qt::Key_Up);
        QTest::keyClick(quick.Field(), Qt::Key_Enter);
        clsFilter& sharp = *Filter(2);
        QCOMPARE(sharp.ObjectName, std::string("Sharpen"));
        QCOMPARE(sharp.Left(), bars.Left());
        QCOMPARE(sharp.Top(), bars.Top() + 96);
        QCOMPARE(sharp.Params().Item("clip")->Value, std::string("v1"));
        // Placing and linking are one step.
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(wp_->Filters().Count(), std::size_t(2));
        QCOMPARE(wp_->Connections().Count(), std::size_t(0));
    }
};

QTEST_MAIN(WorkplaceEditingTest)
#include "WorkplaceEditingTest.moc"
