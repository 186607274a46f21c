// The workplace window driven by real pointer, wheel and key events on the offscreen
// platform: linking, marking, moving alone and as a group (also zoomed), the trash and save
// zones, the click after a gesture, the keys; screenshots of a small linked graph.
#include "ui/workplace/frmMain.h"

#include "app/INoticeSink.h"
#include "app/IToolWindows.h"
#include "app/clsIniFile.h"
#include "app/system/ITextEditor.h"
#include "base/modList.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "ui/frmSplash.h"
#include "ui/workplace/TransPicBox.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "WorkplaceTestFakes.h"

#include <memory>
#include <string>
#include <vector>

using namespace tov;

using namespace tov::testfakes;

// Drives a real frmMain on the offscreen platform; init rebuilds every collaborator before each
// test, and cleanup tears the window down again, so no test sees another's filters, links or zoom.
class frmMainTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Notice sink handed to the ini file so that its messages go nowhere.
    SilentNotices notices_;
    // Ini file kept in the temporary folder; Stored reads the window placements it holds.
    std::unique_ptr<clsIniFile> ini_;
    std::unique_ptr<clsRessources> res_;
    std::unique_ptr<clsManDefs> defs_;
    std::unique_ptr<WorkplaceCanvas> canvas_;
    std::unique_ptr<clsWorkplace> wp_;
    std::unique_ptr<frmMain> main_;
    // Records each call the window makes to its information panel, so tests can compare the last
    // message and the last filter shown.
    RecordingPanel panel_;
    // Counts calls of the ExitProgram link; init resets it to zero.
    int exits_ = 0;
    // Collects the paths the DropFiles link receives, in order, across all drops of a test.
    std::vector<std::string> droppedFiles_;

    WorkplaceCanvas& Canvas() { return *canvas_; }
    // Reads the placement entry "<name>XYWH" from section App; it selects the section each time so
    // the read doesn't depend on whichever section was selected last.
    std::string Stored(const std::string& name) {
        ini_->SetSectionName("App");
        return ini_->GetString(name + "XYWH");
    }
    // Pointer events go to the viewport, not to the canvas itself, because the view receives its
    // mouse input there.
    QWidget* View() { return canvas_->viewport(); }
    // Converts scene pixels to viewport pixels, so the same scene coordinates stay valid at any
    // zoom or scroll position.
    QPoint At(QPointF scene) { return canvas_->mapFromScene(scene); }
    TransPicBox& IconOf(clsFilter& f) { return *canvas_->Icon(f.Index()); }
    // Places the catalogue object of that name through the window's edit commands, with its icon's
    // top-left at (x, y) in scene pixels.
    clsFilter& Place(const std::string& name, int x, int y) {
        return *main_->Edits().Place(*defs_->Objects().Item(name), x, y);
    }
    // A move with the button held, as the window system reports it.
    void Move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
        // The event is built by hand, with NoButton as the changing button, so that it carries the
        // held buttons in its buttons() state.
        QMouseEvent e(QEvent::MouseMove, QPointF(at), View()->mapToGlobal(QPointF(at)),
                      Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(View(), &e);
    }
    // A press, moves in steps and a release, all in scene pixels.
    void Drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton, int steps = 4) {
        // With the default 4 steps from (120, 230) to (170, 250), the moves land at (132.5, 235),
        // (145, 240), (157.5, 245) and (170, 250). The final release comes at the end point.
        QTest::mousePress(View(), button, {}, At(from));
        for (int i = 1; i <= steps; ++i) {
            // The held button is passed on, so a middle-button drag also moves with the middle
            // button down.
            Move(At(from + (to - from) * i / steps), button);
        }
        QTest::mouseRelease(View(), button, {}, At(to));
    }
    void Wheel(QPoint at, int notches, Qt::KeyboardModifiers mods) {
        // Each notch is 120 units of vertical angle delta, the usual unit for one wheel step, and
        // a negative count turns the wheel the other way.
        QWheelEvent e(at, View()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &e);
    }
    void Shot(const char* name) {
        // Saves a picture of the whole window under the fakes' shot folder and fails the test if
        // the file can't be written.
        QVERIFY(main_->grab().save(ShotFolder() + QLatin1Char('/') + QLatin1String(name)));
    }

private slots:
    // Runs before each test: it builds the ini file, the resources, the catalogue, the canvas, the
    // workplace and the window in that order, because each one takes references to those before
    // it.
    void init() {
        ini_ = std::make_unique<clsIniFile>(notices_);
        ini_->SetFullPath(dir_.filePath(QStringLiteral("Tovalis.ini")).toStdString());
        ini_->SetSectionName("App");
        res_ = std::make_unique<clsRessources>();
        defs_ = std::make_unique<clsManDefs>();
        // The function catalogue is loaded from the XML in the source tree, so the object names
        // Blur, ColorBars, Layer and AVISource resolve.
        defs_->LoadObjects(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml");
        canvas_ = std::make_unique<WorkplaceCanvas>(*res_);
        wp_ = std::make_unique<clsWorkplace>(*canvas_, nullptr);
        // Pointing the program folder at the temporary folder is what makes saved graphs land
        // under xml/ and the run script under avs/ there.
        wp_->Options().ProgramFolder = dir_.path().toStdString();
        // The output node's icon becomes the workplace's source control before Init runs.
        wp_->SetSourceControl(canvas_->Icon0());
        wp_->Init();
        // A fresh panel per test means that calls.back() always refers to this test's last
        // message.
        panel_ = RecordingPanel();
        exits_ = 0;
        WorkplaceLinks links;
        links.ManDefs = defs_.get();
        links.Information = &panel_;
        // Both callbacks capture this, so they write into the fields that the test reads
        // afterwards.
        links.ExitProgram = [this] { ++exits_; };
        droppedFiles_.clear();
        links.DropFiles = [this](const std::vector<std::string>& paths, int, int) {
            droppedFiles_.insert(droppedFiles_.end(), paths.begin(), paths.end());
        };
        // frmMain keeps references to the ini, the workplace and the canvas. These links are
        // replaced whenever a test calls SetLinks.
        main_ = std::make_unique<frmMain>(*ini_, false, *wp_, *canvas_, links);
        main_->resize(640, 480);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        // Called after the window is shown at 640 by 480 and exposed, so the node is placed from
        // that client area.
        main_->PlaceOutputNode();
    }
    // main_ holds references to wp_ and canvas_, and wp_ to canvas_, so they are released in this
    // order before anything they refer to goes.
    void cleanup() {
        main_.reset();
        wp_.reset();
        canvas_.reset();
    }

    void TheOutputNodeStandsCentredAboveTheBottom() {
        const QRect client = main_->ClientRect();
        // The output node's left edge is the client width less 64, halved. A 640-pixel client, for
        // example, would give 288.
        QCOMPARE(canvas_->Icon0().Left(), (client.width() - 64) / 2);
        QCOMPARE(canvas_->Icon0().Top(), client.height() - 200);
        QCOMPARE(main_->windowTitle(), QStringLiteral("Tovalis Workbench"));
        QCOMPARE(main_->picBottom->Caption(), QStringLiteral("Workplace"));
        // Left to right: Run, Functions, Preview, [y], [x], [m], [s].
        const std::vector<QWidget*> order{
            main_->lblVideo, main_->lblFunctions, main_->lblPreview, main_->lblOrganize,
            main_->lblExit,  main_->lblMax,       main_->lblSize};
        for (std::size_t i = 1; i < order.size(); ++i) {
            // Each label starts 2 pixels after the previous one ends: right()+1 is the first pixel
            // past a label, and 2 more are the gap.
            QCOMPARE(order[i]->geometry().left(), order[i - 1]->geometry().right() + 1 + 2);
        }
        QCOMPARE(main_->lblOrganize->toolTip(),
                 QStringLiteral("Organizes current filter and childs"));
        QVERIFY(!main_->txtMsg->isVisible());
    }

    // The press is on ColorBars' output hot spot, 32 right and 60 down from its top-left; Blur's
    // input hot spot is 32 right and 4 down.
    void AConnectionDraggedFromAnOutputToAnInputLinksAndLightsTheTarget() {
        clsFilter& bars = Place("ColorBars", 100, 60);
        clsFilter& blur = Place("Blur", 100, 200);
        const QPointF from(100 + 32, 60 + 60); // the output's hot spot
        const QPointF onInput(100 + 32, 200 + 4);
        QTest::mousePress(View(), Qt::LeftButton, {}, At(from));
        Move(At(QPointF(150, 150)));
        // The rubber line only exists while a connection drag is under way and the pointer has
        // moved.
        QVERIFY(canvas_->RubberLine().has_value());
        // It starts at the output hot spot in scene pixels, (100+32, 60+60) = (132, 120).
        QCOMPARE(canvas_->RubberLine()->p1(), QPoint(132, 120));
        QCOMPARE(IconOf(blur).LitConnector(), std::string());
        Move(At(onInput));
        // Over the input hot spot, that input's connector is lit by name.
        QCOMPARE(IconOf(blur).LitConnector(), std::string("Child2"));
        Shot("workplace-connecting.png");
        // Leaving every target clears the light; coming back lights it again.
        Move(At(QPointF(250, 170)));
        // A point away from every connector clears the light.
        QCOMPARE(IconOf(blur).LitConnector(), std::string());
        Move(At(onInput));
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(onInput));

        QCOMPARE(wp_->Connections().Count(), std::size_t(1));
        // Linking stores the source's Variable as the value of the target's clip parameter.
        QCOMPARE(blur.Params().Item("clip")->Value, bars.Variable);
        QCOMPARE(IconOf(blur).LitConnector(), std::string());
        QVERIFY(!canvas_->RubberLine().has_value());
        // After the release, the connection state is back at rest: no index and no start
        // connector.
        QCOMPARE(main_->ConnectIndex, -1);
        QVERIFY(main_->StartConnector == nullptr);
        QCOMPARE(IconOf(bars).Left(), 100); // a connection drag moves nothing
    }

    void AConnectionDraggedFromAnInputFindsAnOutput() {
        clsFilter& bars = Place("ColorBars", 300, 60);
        clsFilter& blur = Place("Blur", 100, 200);
        // Pressing on an input and releasing on an output links in the same direction as an
        // output-to-input drag: the source still feeds the target.
        Drag(QPointF(100 + 32, 200 + 4), QPointF(300 + 32, 60 + 60));
        QCOMPARE(blur.Params().Item("clip")->Value, bars.Variable);
    }

    void ADragAwayFromEveryHotSpotDoesNothing() {
        clsFilter& blur = Place("Blur", 100, 200);
        Place("ColorBars", 300, 60);
        // The lowest body rows count as the output strip, but lie off its hot spot.
        Drag(QPointF(100 + 5, 200 + 55), QPointF(300 + 32, 60 + 4));
        // A press at (105, 255) is in the output strip but off the hot spot, and it starts neither
        // a link nor a move of the icon.
        QCOMPARE(wp_->Connections().Count(), std::size_t(0));
        QCOMPARE(IconOf(blur).Left(), 100);
        QCOMPARE(IconOf(blur).Top(), 200);
        QVERIFY(!canvas_->RubberLine().has_value());
        // DragIndex -1 shows that no icon drag was begun either.
        QCOMPARE(main_->DragIndex, -1);
    }

    void ALinkThatWouldCloseACycleIsRefused() {
        // Both filters are Blur, so each has one clip input and one output; a feeds b after the
        // first drag.
        clsFilter& a = Place("Blur", 100, 60);
        clsFilter& b = Place("Blur", 100, 200);
        Drag(QPointF(100 + 32, 60 + 60), QPointF(100 + 32, 200 + 4));
        QCOMPARE(wp_->Connections().Count(), std::size_t(1));
        // b's output into a's input would make a loop.
        Drag(QPointF(100 + 32, 200 + 60), QPointF(100 + 32, 60 + 4));
        // The refused link leaves the count at one, and a's clip stays empty.
        QCOMPARE(wp_->Connections().Count(), std::size_t(1));
        QCOMPARE(a.Params().Item("clip")->Value, std::string());
        QCOMPARE(b.Params().Item("clip")->Value, a.Variable);
        // And the panel says why, naming both filters.
        QCOMPARE(panel_.calls.back(), "|error|No link from Blur (" + b.Variable + ") to Blur (" +
                                          a.Variable + "): Blur (" + a.Variable +
                                          ") already feeds Blur (" + b.Variable +
                                          "), so the link would close a loop.");
    }

    void ADraggedIconFollowsThePointerAndTheClickSelectsIt() {
        clsFilter& blur = Place("Blur", 100, 200);
        // The pointer moves 50 right and 20 down, so the icon goes from (100, 200) to (150, 220);
        // the release then acts as a click that marks it.
        Drag(QPointF(120, 230), QPointF(170, 250));
        QCOMPARE(IconOf(blur).Left(), 150);
        QCOMPARE(IconOf(blur).Top(), 220);
        QVERIFY(IconOf(blur).IsMarked());
        // The panel was last asked to show the filter, and lastFilter is the dragged one.
        QCOMPARE(panel_.calls.back(), std::string("workplace|filter|"));
        QCOMPARE(panel_.lastFilter, &blur);
        // The output node shows the script.
        const QPointF out = canvas_->Icon0().pos() + QPointF(32, 30);
        QTest::mouseClick(View(), Qt::LeftButton, {}, At(out));
        // Clicking the output node shows the script in the panel and unmarks the other filter.
        QCOMPARE(panel_.calls.back(), std::string("workplace|Script|"));
        QVERIFY(!IconOf(blur).IsMarked());
    }

    void AClickOnATransparentCornerReachesTheCanvas() {
        clsFilter& bars = Place("ColorBars", 100, 100);
        // No input, so the top strip is cut away: a press there starts a marking instead.
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(100 + 32, 100 + 3)));
        // Marking is set at the press, because the cut-away strip lets the press fall through to
        // the canvas.
        QVERIFY(main_->Marking);
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(100 + 32, 100 + 3)));
        // A release without a move ends the marking and marks nothing.
        QVERIFY(!main_->Marking);
        QVERIFY(!IconOf(bars).IsMarked());
    }

    // Runs the group test at 1:1, 200% and 50%, to show that marking and moving work in scene
    // pixels whatever the zoom.
    void TheMarkingRectangleMarksAndAMarkedGroupMovesTogether_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("1:1") << 1.0;
        QTest::newRow("200%") << 2.0;
        QTest::newRow("50%") << 0.5;
    }
    void TheMarkingRectangleMarksAndAMarkedGroupMovesTogether() {
        QFETCH(double, zoom);
        clsFilter& a = Place("Blur", 60, 40);
        clsFilter& b = Place("Blur", 160, 90);
        clsFilter& c = Place("Blur", 400, 40);
        // Zoom anchored at view (0, 0); every point below goes through At, so the scene
        // coordinates stay the same.
        canvas_->SetZoom(zoom, QPoint(0, 0));
        // The rectangle from (50, 30) to (250, 150) takes in a at (60, 40) and b at (160, 90), but
        // not c at (400, 40).
        Drag(QPointF(50, 30), QPointF(250, 150));
        // The rectangle is no longer drawn once the release ends the marking.
        QVERIFY(!canvas_->MarkRect().has_value());
        QVERIFY(IconOf(a).IsMarked());
        QVERIFY(IconOf(b).IsMarked());
        QVERIFY(!IconOf(c).IsMarked());
        // The output node lies outside the rectangle and stays unmarked.
        QVERIFY(!canvas_->Icon0().IsMarked());

        // The pointer moves 40 scene pixels right and 24 down, in view pixels at this zoom.
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(160 + 30, 90 + 30)));
        // Four steps of (10, 6) make the total of (40, 24).
        for (int i = 1; i <= 4; ++i) {
            Move(At(QPointF(160 + 30 + 10 * i, 90 + 30 + 6 * i)));
        }
        // a moves from (60, 40) to (100, 64) and b from (160, 90) to (200, 114); c is not marked,
        // so it stays at 400.
        QCOMPARE(IconOf(a).Left(), 100);
        QCOMPARE(IconOf(a).Top(), 64);
        QCOMPARE(IconOf(b).Left(), 200);
        QCOMPARE(IconOf(b).Top(), 114);
        QCOMPARE(IconOf(c).Left(), 400);
        // The release is at b's new grab point, (200+30, 114+30).
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(200 + 30, 114 + 30)));
        // The click that ends the gesture selects the dragged filter alone.
        QVERIFY(IconOf(b).IsMarked());
        QVERIFY(!IconOf(a).IsMarked());
    }

    void AMarkingDraggedUpOrLeftMarksNothingButIsDrawn() {
        clsFilter& a = Place("Blur", 100, 100);
        // Pressing at (500, 250) and moving to (50, 50) makes a rectangle whose end lies above and
        // left of its start.
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(500, 250)));
        Move(At(QPointF(50, 50)));
        // That rectangle is drawn even though it marks nothing.
        QVERIFY(canvas_->MarkRect().has_value());
        QVERIFY(!IconOf(a).IsMarked());
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(50, 50)));
        QVERIFY(!canvas_->MarkRect().has_value());
    }

    void AMoveWithTheSameProductOfXAndYDrawsNothing() {
        // At 1:1 zoom, scene and view pixels agree, so MarkRect can be compared in plain numbers.
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(10, 10)));
        Move(At(QPointF(20, 30)));
        // The end point only changes when x times y changes. (20, 30) gives 600.
        QCOMPARE(canvas_->MarkRect()->bottomRight(), QPoint(20, 30));
        Move(At(QPointF(30, 20))); // 30 x 20 = 20 x 30
        // (30, 20) gives 600 as well, so both the drawn rectangle and MarkEnd stay at (20, 30).
        QCOMPARE(canvas_->MarkRect()->bottomRight(), QPoint(20, 30));
        QCOMPARE(main_->MarkEnd, QPoint(20, 30));
        Move(At(QPointF(31, 20)));
        // (31, 20) gives 620, so the end point follows.
        QCOMPARE(main_->MarkEnd, QPoint(31, 20));
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(31, 20)));
    }

    void TheTrashDeletesButNeverTheOutputNode() {
        clsFilter& bars = Place("ColorBars", 100, 60);
        clsFilter& blur = Place("Blur", 100, 200);
        // ColorBars feeds Blur, so deleting Blur must also remove the connection.
        Drag(QPointF(100 + 32, 60 + 60), QPointF(100 + 32, 200 + 4));
        // Filters are keyed by "V" followed by their index; n is kept for the checks after the
        // deletion.
        const int n = blur.Index();
        // The grab point is 20 right and 30 down of Blur's top-left, so a pointer at (35, 50) puts
        // the top-left at (15, 20).
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(100 + 20, 200 + 30)));
        Move(At(QPointF(60, 60)));
        QVERIFY(!main_->picTrash->isVisible()); // top-left at (40, 30) is not inside
        Move(At(QPointF(35, 50)));
        QVERIFY(main_->picTrash->isVisible());
        // TrashArmed shows that a release here will delete the filter.
        QVERIFY(main_->TrashArmed);
        Shot("workplace-trash.png");
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(35, 50)));
        QVERIFY(!main_->picTrash->isVisible());
        QVERIFY(!wp_->Filters().Exists("V" + std::to_string(n)));
        // The canvas no longer returns an icon for that index, even before the events are
        // processed.
        QCOMPARE(canvas_->Icon(n), nullptr);
        // The connection into the deleted filter is gone, but ColorBars remains.
        QCOMPARE(wp_->Connections().Count(), std::size_t(0));
        QVERIFY(wp_->Filters().Exists("V" + std::to_string(bars.Index())));
        QCoreApplication::processEvents(); // the icon itself goes now

        TransPicBox& out = canvas_->Icon0();
        // The output node is grabbed 30 pixels right and 30 down of its top-left.
        const QPointF grab = out.pos() + QPointF(30, 30);
        QTest::mousePress(View(), Qt::LeftButton, {}, At(grab));
        Move(At(QPointF(40, 40)));
        // Dragging the output node never shows the trash.
        QVERIFY(!main_->picTrash->isVisible());
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(40, 40)));
        QVERIFY(wp_->Filters().Exists("V0"));
        // With the pointer at (40, 40) and a grab of (30, 30), its left edge ends at 10: it moved
        // like any icon, but V0 is still there.
        QCOMPARE(out.Left(), 10);
    }

    void AMarkedGroupHoldingTheOutputNodeIsNotTrashed() {
        clsFilter& a = Place("Blur", 200, 100);
        // Marks are set directly, so that the group holds both a and the output node.
        a.SetMarked(true);
        wp_->OutputFilter().SetMarked(true);
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(200 + 20, 100 + 30)));
        // With the grab of (20, 30), a's top-left reaches (10, 10), but the output node in the
        // group keeps the trash hidden.
        Move(At(QPointF(30, 40)));
        QVERIFY(!main_->picTrash->isVisible());
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(30, 40)));
        // Two filters remain: a and the output node.
        QCOMPARE(wp_->Filters().Count(), std::size_t(2));
    }

    void TheSaveZoneRefusesAnEmptyGraphAndSavesALinkedOne() {
        clsFilter& bars = Place("ColorBars", 200, 60);
        clsFilter& blur = Place("Blur", 200, 200);
        // Nothing feeds the blur: the error shows and survives the click that follows.
        Drag(QPointF(200 + 20, 200 + 30), QPointF(30, 150));
        QCOMPARE(panel_.calls.back(), std::string("|error|errDrop04"));
        QCOMPARE(IconOf(blur).Left(), 200); // back where it was
        // SkipClick makes the click that follows the gesture do nothing, so the error message
        // stays in the panel.
        QVERIFY(main_->SkipClick);
        QTest::mouseClick(View(), Qt::LeftButton, {}, At(QPointF(200 + 20, 200 + 30)));
        QCOMPARE(panel_.calls.back(), std::string("|error|errDrop04"));
        // The skipped click resets the flag, so later clicks act again.
        QVERIFY(!main_->SkipClick);

        ScriptedDialog dialog;
        RecordingChooser chooser;
        WorkplaceLinks links;
        links.ManDefs = defs_.get();
        links.Information = &panel_;
        links.UserDialog = &dialog;
        links.Chooser = &chooser;
        // The window now uses a scripted dialog and a recording chooser instead of the links from
        // init.
        main_->SetLinks(links);
        // Linking ColorBars into Blur gives the graph an input, so the same drop now saves instead
        // of refusing.
        Drag(QPointF(200 + 32, 60 + 60), QPointF(200 + 32, 200 + 4));
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(200 + 20, 200 + 30)));
        Move(At(QPointF(30, 150)));
        QVERIFY(main_->picSave->isVisible());
        Shot("workplace-save.png");
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(30, 150)));
        QCOMPARE(dialog.shown.DialogHeading, std::string("New Graph"));
        // rfind with position 0 tests for a prefix: the suggested name begins with "Graph-".
        QVERIFY(dialog.shown.DialogName.rfind("Graph-", 0) == 0);
        // The graph is written under the program folder as "xml/tovGRF - <name>.xml", with the
        // name the dialog answered.
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("xml/tovGRF - MyPair.xml"))));
        QVERIFY(defs_->IsObject("MyPair"));
        // The chooser is asked to add the new graph to its Graphs group.
        QCOMPARE(chooser.calls, (std::vector<std::string>{"add Graphs MyPair"}));
        // After saving, the icon goes back to (200, 200), the place it was dragged from.
        QCOMPARE(IconOf(blur).Left(), 200);
        QCOMPARE(IconOf(blur).Top(), 200);
        // The old message goes: the panel says the graph was saved, also after the click.
        QVERIFY(panel_.calls.back().rfind("workplace|Information|The graph 'MyPair' was saved",
                                          0) == 0);
        (void)bars;

        // Saving again under the same name replaces the catalogue entry.
        Drag(QPointF(200 + 20, 200 + 30), QPointF(30, 150));
        // A second save of MyPair removes the old chooser entry before adding it again, so it is
        // listed once.
        QCOMPARE(chooser.calls, (std::vector<std::string>{"add Graphs MyPair", "kill MyPair",
                                                          "add Graphs MyPair"}));
        // A cancelled dialog says so.
        dialog.confirm = false;
        Drag(QPointF(200 + 20, 200 + 30), QPointF(30, 150));
        // With confirm false, the dialog reports a cancel and the panel shows that error.
        QCOMPARE(panel_.calls.back(), std::string("|error|generic01"));

        // A filter's, a category's or a user function's name is refused, letter case
        // ignored, saying which holds it: the dialog is given the check, and nothing is
        // written when a name gets past it.
        dialog.confirm = true;
        // dialog.shown keeps the options of the last dialog shown, including the name check that
        // the window supplied.
        QVERIFY(dialog.shown.NameCheck);
        // A free name gives an empty string; a taken one gives a message naming what holds it.
        QCOMPARE(dialog.shown.NameCheck("MyPair"), std::string());
        QVERIFY(dialog.shown.NameCheck("blur").find("the filter 'Blur'") != std::string::npos);
        QVERIFY(dialog.shown.NameCheck("SHARPNESS").find("the category 'Sharpness'") !=
                std::string::npos);
        QVERIFY(dialog.shown.NameCheck("Graphs").find("group 'Graphs'") != std::string::npos);
        // The dialog answers with a taken name without running the check, so the window's own test
        // after the dialog has to refuse it.
        dialog.answerName = "Blur";
        chooser.calls.clear();
        Drag(QPointF(200 + 20, 200 + 30), QPointF(30, 150));
        QVERIFY(panel_.calls.back().find("is taken by the filter 'Blur'") != std::string::npos);
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("xml/tovGRF - Blur.xml"))));
        // The catalogue's Blur entry is still the filter and was not replaced by a graph.
        QCOMPARE(defs_->Objects().Item("Blur")->ObjectType, std::string("filter"));
        // Nothing reached the chooser, because the refusal came before any catalogue change.
        QVERIFY(chooser.calls.empty());
    }

    // A clicked filter wears the frame; dragged to the save zone it is saved like any other,
    // and goes back with its frame. A click on the empty canvas takes the frame off.
    void AFramedFilterIsSavedAndAClickOnTheCanvasClearsTheFrame() {
        clsFilter& bars = Place("ColorBars", 200, 60);
        clsFilter& blur = Place("Blur", 200, 200);
        // The link is made first, because an unlinked Blur would be refused by the save zone.
        Drag(QPointF(200 + 32, 60 + 60), QPointF(200 + 32, 200 + 4));
        ScriptedDialog dialog;
        dialog.answerName = "Framed";
        WorkplaceLinks links;
        links.ManDefs = defs_.get();
        links.Information = &panel_;
        links.UserDialog = &dialog;
        main_->SetLinks(links);
        // This click only marks Blur, which gives it the frame.
        QTest::mouseClick(View(), Qt::LeftButton, {}, At(QPointF(200 + 20, 200 + 30)));
        QVERIFY(IconOf(blur).IsMarked());
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(200 + 20, 200 + 30)));
        Move(At(QPointF(30, 150)));
        // SaveArmed shows that the release will save rather than move.
        QVERIFY(main_->SaveArmed);
        QVERIFY(main_->picSave->isVisible());
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(QPointF(30, 150)));
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("xml/tovGRF - Framed.xml"))));
        QVERIFY(defs_->IsObject("Framed"));
        QCOMPARE(IconOf(blur).Left(), 200);
        QCOMPARE(IconOf(blur).Top(), 200);
        // ColorBars is saved along with Blur but does not move.
        QCOMPARE(IconOf(bars).Left(), 200);

        // The frame survives the save and the return to place.
        QVERIFY(IconOf(blur).IsMarked());
        // (450, 60) lies clear of every icon, so the click reaches the empty canvas.
        QTest::mouseClick(View(), Qt::LeftButton, {}, At(QPointF(450, 60)));
        QVERIFY(!IconOf(blur).IsMarked());
        QVERIFY(!IconOf(bars).IsMarked());
    }

    // After the start-up, key I shows the report the start-up wrote, also after the user
    // closed it with a double click.
    void KeyIShowsTheStartUpReportAgain() {
        frmSplash splash;
        splash.ShowSplash();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // Each message is added to the report text on a new line.
        splash.Message("Starting");
        splash.Message("Initialisation finished");
        // A double click on the report's text area closes the splash.
        QTest::mouseDClick(splash.txtStart->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(!splash.isVisible());
        WorkplaceLinks links;
        links.Information = &panel_;
        links.Splash = &splash;
        main_->SetLinks(links);
        // Key I, sent to the viewport, shows the splash from the Splash link again.
        QTest::keyClick(View(), Qt::Key_I);
        QVERIFY(splash.isVisible());
        // Each message is preceded by "\r\n", so the text begins with a line break.
        QCOMPARE(splash.Text(), QStringLiteral("\r\nStarting\r\nInitialisation finished"));
    }

    void CtrlWheelZoomsAboutThePointerAndCtrl0GoesBack() {
        Place("Blur", 300, 200);
        // The pointer lies over the Blur icon, 30 pixels inside its top-left at 1:1 zoom.
        const QPoint pointer(330, 230);
        const QPointF under = canvas_->mapToScene(pointer);
        Wheel(pointer, 2, Qt::ControlModifier);
        // 1.5625 is 1.25 squared, which is what two notches of 1.25 each give.
        QVERIFY(qAbs(canvas_->Zoom() - 1.5625) < 1e-9);
        // Zooming about the pointer keeps the same scene point under it, within rounding.
        QVERIFY((canvas_->mapToScene(pointer) - under).manhattanLength() < 1.5);
        for (int i = 0; i < 10; ++i) {
            Wheel(pointer, 1, Qt::ControlModifier);
        }
        // Ten more notches would go beyond 4, and the zoom stops there.
        QCOMPARE(canvas_->Zoom(), 4.0);
        for (int i = 0; i < 20; ++i) {
            Wheel(pointer, -1, Qt::ControlModifier);
        }
        // Twenty notches down stop at 0.25.
        QCOMPARE(canvas_->Zoom(), 0.25);
        // The zoom is moved away from 1 first, so Ctrl+0 has something to undo.
        Wheel(pointer, 3, Qt::ControlModifier);
        QTest::keyClick(View(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(canvas_->Zoom(), 1.0);

        // The graph out of sight, zoomed in on an empty corner: Ctrl+0 brings it back.
        const QPointF output = canvas_->Icon0().pos();
        // The filter is placed 200 right and 100 below the output node, so it is away from the
        // corner that is zoomed into.
        clsFilter& far = Place("Blur", qRound(output.x()) + 200, qRound(output.y()) + 100);
        // The scene rectangle is grown to the graph before scrolling, so the scroll bars' minimum
        // reaches the top-left corner.
        canvas_->FitSceneRect();
        canvas_->SetZoom(3.0, QPoint(0, 0));
        canvas_->horizontalScrollBar()->setValue(canvas_->horizontalScrollBar()->minimum());
        canvas_->verticalScrollBar()->setValue(canvas_->verticalScrollBar()->minimum());
        auto visible = [&] {
            // The visible region is the viewport rectangle mapped into the scene, as a bounding
            // box.
            return canvas_->mapToScene(canvas_->viewport()->rect()).boundingRect();
        };
        QVERIFY(!visible().intersects(IconOf(far).sceneBoundingRect()));
        QTest::keyClick(View(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(canvas_->Zoom(), 1.0);
        // After Ctrl+0, the view shows the whole far icon at 1:1.
        QVERIFY(visible().contains(IconOf(far).sceneBoundingRect()));
    }

    void ScrollBarsAppearWhenTheGraphOutgrowsTheWindowAndTheMiddleButtonPans() {
        // Only the output node is on the canvas at first, and it fits the window.
        QVERIFY(!canvas_->horizontalScrollBar()->isVisible());
        clsFilter& far = Place("Blur", 1500, 100);
        // An icon at x 1500 lies outside a 640-wide window; fitting the scene rectangle is what
        // brings up the bar.
        canvas_->FitSceneRect();
        // Processing events lets the scroll bar's visibility settle before it is checked.
        QCoreApplication::processEvents();
        QVERIFY(canvas_->horizontalScrollBar()->isVisible());
        const QPointF before = canvas_->mapToScene(QPoint(0, 0));
        // The middle button pans: positions here are given in view pixels, without At.
        QTest::mousePress(View(), Qt::MiddleButton, {}, QPoint(300, 200));
        Move(QPoint(200, 200), Qt::MiddleButton);
        QTest::mouseRelease(View(), Qt::MiddleButton, {}, QPoint(200, 200));
        // Dragging 100 view pixels to the left scrolls the view, so the scene point under view (0,
        // 0) moves 100 to the right at 1:1 zoom.
        QCOMPARE(canvas_->mapToScene(QPoint(0, 0)).x(), before.x() + 100);
        QCOMPARE(IconOf(far).Left(), 1500); // panning moves no icon
        // The zones stay at the window's edge: an icon dragged there arms the trash although
        // its scene position is 100 pixels to the right.
        QTest::mousePress(View(), Qt::LeftButton, {}, At(QPointF(1500 + 20, 100 + 30)));
        // The zone is tested in view pixels: (25, 30) is near the window's edge, whatever the
        // scroll position.
        Move(QPoint(25, 30));
        QVERIFY(main_->TrashArmed);
        QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(25, 30));
        // Only the output node remains, so the far filter was deleted.
        QCOMPARE(wp_->Filters().Count(), std::size_t(1));
    }

    void KeysRunTheGraphAndEndTheProgram() {
        clsFilter& bars = Place("ColorBars", 200, 60);
        // ColorBars is linked into the output node's input, so the graph has something to run.
        Drag(QPointF(200 + 32, 60 + 60), canvas_->Icon0().pos() + QPointF(32, 4));
        QCOMPARE(wp_->Connections().Count(), std::size_t(1));
        (void)bars;
        QTest::keyClick(View(), Qt::Key_R);
        // Key R writes the run script as "avs/tov - Temp.avs" in the program folder.
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("avs/tov - Temp.avs"))));
        main_->txtMsg->setVisible(true);
        main_->txtMsg->setFocus();
        // X also ends the program when the message box has the focus, not only the canvas.
        QTest::keyClick(main_->txtMsg, Qt::Key_X);
        QCOMPARE(exits_, 1);
        // The exit label does the same as X, and the count rises to 2.
        QTest::mouseClick(main_->lblExit, Qt::LeftButton);
        QCOMPARE(exits_, 2);
    }

    void AnObjectDroppedFromTheChooserStands16PixelsUpAndLeft() {
        // Sends a drag or drop event to the viewport and reports whether the event was accepted;
        // Drop needs a QDropEvent, while DragEnter and DragMove share QDragMoveEvent.
        auto send = [&](QEvent::Type type, QPoint at, QMimeData& data) {
            if (type == QEvent::Drop) {
                QDropEvent e(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(View(), &e);
                return e.isAccepted();
            }
            QDragMoveEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, {}, type);
            QApplication::sendEvent(View(), &e);
            return e.isAccepted();
        };
        QMimeData data;
        // The object's catalogue name travels as the payload of the MIME type
        // "application/x-tovalis-object".
        data.setData(QStringLiteral("application/x-tovalis-object"), QByteArray("Blur"));
        const QPoint at = At(QPointF(200, 150));
        QVERIFY(send(QEvent::DragEnter, at, data));
        QVERIFY(send(QEvent::DragMove, at, data));
        // Enter, move and drop must each be accepted for the object to be placed.
        QVERIFY(send(QEvent::Drop, at, data));
        QCOMPARE(wp_->Filters().Count(), std::size_t(2));
        // The new filter takes index 1, because the output node has 0.
        clsFilter& blur = *wp_->Filters().Item("V1");
        QCOMPARE(blur.ObjectName, std::string("Blur"));
        // Dropped at (200, 150), the icon's top-left lands 16 up and left, at (184, 134).
        QCOMPARE(IconOf(blur).Left(), 184);
        QCOMPARE(IconOf(blur).Top(), 134);
        QVERIFY(IconOf(blur).Visible());
        // Not on an icon: only the canvas takes drops.
        QVERIFY(!send(QEvent::DragMove, At(QPointF(184 + 32, 134 + 32)), data));
        // A name the catalogue does not hold places nothing.
        data.setData(QStringLiteral("application/x-tovalis-object"), QByteArray("NoSuchFilter"));
        // The drop's result is not checked; only the unchanged count matters.
        send(QEvent::Drop, At(QPointF(400, 100)), data);
        QCOMPARE(wp_->Filters().Count(), std::size_t(2));
    }

    void FilesFromTheDesktopAreTakenAsCopiesNeverMoved() {
        QMimeData data;
        // The path only needs to form a local-file URL; no file is read by this test.
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/v/clip.avi"))});
        const QPoint at = At(QPointF(200, 150));
        struct Offer {
            Qt::DropActions possible;
            Qt::DropAction proposed;
            bool taken;
        };
        // A file manager proposes a move when Shift is held; accepting it would let the file
        // manager delete the file once the drop is done.
        for (const Offer& offer : {Offer{Qt::CopyAction | Qt::MoveAction, Qt::MoveAction, true},
                                   Offer{Qt::CopyAction, Qt::CopyAction, true},
                                   Offer{Qt::MoveAction, Qt::MoveAction, false},
                                   Offer{Qt::LinkAction, Qt::LinkAction, false}}) {
            droppedFiles_.clear();
            // The enter event is offered first, just as a window system sends it before a drop.
            QDragEnterEvent enter(at, offer.possible, &data, Qt::LeftButton, {});
            enter.setDropAction(offer.proposed);
            QApplication::sendEvent(View(), &enter);
            // A move is only taken when a copy is also possible; a move-only or link-only offer is
            // refused.
            QCOMPARE(enter.isAccepted(), offer.taken);
            QDropEvent drop(QPointF(at), offer.possible, &data, Qt::LeftButton, {});
            drop.setDropAction(offer.proposed);
            QApplication::sendEvent(View(), &drop);
            QCOMPARE(drop.isAccepted(), offer.taken);
            if (offer.taken) {
                // A taken drop is always turned into a copy, so the source keeps its file.
                QCOMPARE(drop.dropAction(), Qt::CopyAction);
                // The DropFiles link receives the local path of each URL.
                QCOMPARE(droppedFiles_, std::vector<std::string>{"/v/clip.avi"});
            } else {
                QVERIFY(droppedFiles_.empty());
            }
        }
    }

    void MaximiseFillsTheScreenAndTheSecondPressRestores() {
        // The placement is stored before maximising, so there is a size for the second press to
        // return to.
        main_->SavePlacement();
        const QRect before = main_->geometry();
        const QRect screen = main_->screen()->geometry();
        QTest::keyClick(View(), Qt::Key_M);
        // The first M makes the window take the screen's whole geometry.
        QCOMPARE(main_->geometry(), screen);
        QTest::keyClick(View(), Qt::Key_M);
        // Only the size is compared after the restore, not the position.
        QCOMPARE(main_->geometry().size(), before.size());

        // A tool window whose bar went off the screen while shown comes back with M.
        ToolWindowOptions chooserOptions;
        chooserOptions.Name = "frmObjects";
        // The tool window reads and writes its placement under the name frmObjects in the shared
        // ini file.
        ToolWindow chooser(chooserOptions, *ini_, false);
        chooser.setGeometry(100, 100, 150, 280);
        chooser.show();
        // Moving the window to 20 pixels from the right and 10 from the bottom leaves most of it
        // off the screen.
        chooser.move(screen.right() - 20, screen.bottom() - 10);
        WorkplaceLinks links;
        links.ChooserWindow = &chooser;
        main_->SetLinks(links);
        QTest::keyClick(View(), Qt::Key_M);
        // M brings a shown ChooserWindow back entirely within the screen.
        QVERIFY(screen.contains(chooser.geometry()));
    }

    void KeysToggleTheToolWindowsAndOpenTheRunScript() {
        struct Editor : ITextEditor {
            std::string OpenText(const std::string& path) override {
                opened.push_back(path);
                // The returned text is what the window shows as an error, as the last check of
                // this test proves.
                return "no editor here";
            }
            std::vector<std::string> opened;
        } editor;
        ToolWindowOptions chooserOptions;
        chooserOptions.Name = "frmObjects";
        ToolWindow chooser(chooserOptions, *ini_, false);
        ToolWindowOptions previewOptions;
        previewOptions.Name = "frmVideo";
        ToolWindow preview(previewOptions, *ini_, false);
        // A plain widget is enough for the Splash link, which only needs to be shown and hidden.
        QWidget splash;
        int exports = 0;
        WorkplaceLinks links;
        links.Information = &panel_;
        links.ChooserWindow = &chooser;
        links.PreviewWindow = &preview;
        links.Splash = &splash;
        links.Editor = &editor;
        links.ExportDialog = [&] { ++exports; };
        main_->SetLinks(links);

        QTest::keyClick(View(), Qt::Key_F);
        QVERIFY(chooser.isVisible());
        // Showing the chooser stores its placement under "frmObjectsXYWH".
        QVERIFY(!Stored("frmObjects").empty());
        QTest::keyClick(View(), Qt::Key_F, Qt::ShiftModifier);
        QVERIFY(!chooser.isVisible());
        // After Shift+F hides the chooser, the fifth word of the stored entry is "0".
        QCOMPARE(tov::modList::NthWord(5, Stored("frmObjects")), std::string("0"));
        QTest::keyClick(View(), Qt::Key_P);
        QVERIFY(preview.isVisible());
        // Clicking the preview label toggles the preview in the same way key P does.
        QTest::mouseClick(main_->lblPreview, Qt::LeftButton);
        QVERIFY(!preview.isVisible());
        QTest::keyClick(View(), Qt::Key_I);
        QVERIFY(splash.isVisible());
        QTest::keyClick(View(), Qt::Key_I);
        QVERIFY(!splash.isVisible());
        // Key O calls the ExportDialog link once.
        QTest::keyClick(View(), Qt::Key_O);
        QCOMPARE(exports, 1);
        QTest::keyClick(View(), Qt::Key_S);
        // Key S asks the editor to open the workplace's run file path.
        QCOMPARE(editor.opened, std::vector<std::string>{wp_->RunFilePath()});
        QCOMPARE(panel_.calls.back(), std::string("|error|no editor here"));
    }

    void ScreenshotOfASmallLinkedGraph() {
        clsFilter& src = Place("AVISource", 120, 40);
        clsFilter& bars = Place("ColorBars", 320, 40);
        clsFilter& layer = Place("Layer", 220, 150);
        clsFilter& blur = Place("Blur", 220, 250);
        // Layer has two inputs, 18 and 48 pixels from its left; AVISource feeds the first and
        // ColorBars the second.
        Drag(QPointF(120 + 32, 40 + 60), QPointF(220 + 18, 150 + 4));
        Drag(QPointF(320 + 32, 40 + 60), QPointF(220 + 48, 150 + 4));
        Drag(QPointF(220 + 32, 150 + 60), QPointF(220 + 32, 250 + 4));
        // Blur feeds the output node's input, making four links in all.
        Drag(QPointF(220 + 32, 250 + 60), canvas_->Icon0().pos() + QPointF(32, 4));
        QCOMPARE(wp_->Connections().Count(), std::size_t(4));
        // The click marks Layer, so the screenshot shows a selected filter.
        QTest::mouseClick(View(), Qt::LeftButton, {}, At(QPointF(220 + 30, 150 + 30)));
        QVERIFY(IconOf(layer).IsMarked());
        (void)src;
        (void)bars;
        (void)blur;
        Shot("workplace.png");
        // The second picture is zoomed to 200% about the Layer–Blur area.
        canvas_->SetZoom(2.0, At(QPointF(250, 200)));
        Shot("workplace-zoomed.png");
    }
};

QTEST_MAIN(frmMainTest)
#include "frmMainTest.moc"
