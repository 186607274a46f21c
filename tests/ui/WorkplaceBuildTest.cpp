// A user's first graph, through the real windows: objects dragged from the chooser onto the
// workplace, linked, selected into the information panel and run; keys typed in the chooser
// reach the workplace. A screenshot shows the three windows together.
#include "app/INoticeSink.h"
#include "app/clsIniFile.h"
#include "app/clsManLanguages.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/clsSystem.h"
#include "base/FileIo.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"
#include "ui/frmInformation.h"
#include "ui/frmObjects.h"
#include "ui/workplace/TransPicBox.h"
#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"
#include "ui/workplace/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <string>

using namespace tov;

namespace {

// An INoticeSink whose Information and Warning bodies are empty, so anything the settings file
// reports while the test runs is dropped instead of being shown.
class SilentNotices : public INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

} // namespace

// Each test function gets a fresh set of application objects from init. Members are declared so
// that the notice sink, the system facts and the temporary folder are built before the objects
// given references to them, and are destroyed after them.
class WorkplaceBuildTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    SilentNotices notices_;
    LinuxSystemFacts facts_;
    std::unique_ptr<clsSystem> system_;
    std::unique_ptr<clsIniFile> ini_;
    std::unique_ptr<clsManLanguages> languages_;
    std::unique_ptr<clsManDefs> defs_;
    std::unique_ptr<clsRessources> res_;
    std::unique_ptr<WorkplaceCanvas> canvas_;
    std::unique_ptr<clsWorkplace> wp_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<frmInformation> info_;
    std::unique_ptr<frmObjects> chooser_;
    // Where the window system lets the chooser's next drag go, in canvas pixels.
    QPointF dropAt_;

    // Turns a scene point into the viewport pixel that the synthetic mouse and drag events need.
    QPoint At(QPointF scene) { return canvas_->mapFromScene(scene); }

    // What the desktop's drag and drop does when the pointer is let go over the canvas.
    void DeliverDrop(QMimeData* data) {
        // Sends enter, move and drop to the canvas viewport in the order a real drag over it
        // produces them, all at the point stored in dropAt_.
        const QPoint at = At(dropAt_);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas_->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas_->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(canvas_->viewport(), &drop);
    }

    // Press on the object's node in the tree and pull it away.
    void DragFromChooser(const std::string& name, QPointF to) {
        // This must be set before the press. The mouse moves below make the tree start a drag,
        // which calls RunDrag, which calls DeliverDrop, which reads dropAt_ during that same call.
        dropAt_ = to;
        QTreeWidgetItem* node = chooser_->Node(name);
        QVERIFY(node != nullptr);
        // Scrolls the node into view first, so that visualItemRect gives a rectangle inside the
        // viewport where the press can land.
        chooser_->ctlTree->scrollToItem(node);
        const QPoint at = chooser_->ctlTree->visualItemRect(node).center();
        QWidget* tree = chooser_->ctlTree->viewport();
        QTest::mousePress(tree, Qt::LeftButton, {}, at);
        // A 20-pixel pull, more than Qt's usual start-drag distance, so the tree treats the press
        // as the start of a drag and not as a click.
        QTest::mouseMove(tree, at + QPoint(20, 0));
        QTest::mouseRelease(tree, Qt::LeftButton, {}, at + QPoint(20, 0));
    }

    // Moves with the left button held, in three steps. For example, a pull from (182,104) to
    // (182,178) passes y 128.67, 153.33 and 178. The move events are built by hand so that each
    // one carries Qt::LeftButton in its buttons field.
    void Drag(QPointF from, QPointF to) {
        QWidget* view = canvas_->viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, At(from));
        for (int i = 1; i <= 3; ++i) {
            const QPoint p = At(from + (to - from) * i / 3);
            QMouseEvent e(QEvent::MouseMove, QPointF(p), view->mapToGlobal(QPointF(p)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &e);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, At(to));
    }

private slots:
    // Builds the application the way it starts up. The settings file and the program folder live
    // in the temporary folder, while the language and function catalogues come from the real data
    // files in the source tree.
    void init() {
        const std::string root = dir_.path().toStdString();
        system_ = std::make_unique<clsSystem>(facts_);
        ini_ = std::make_unique<clsIniFile>(notices_);
        ini_->SetFullPath(root + "/Tovalis.ini");
        ini_->SetSectionName("App");
        languages_ = std::make_unique<clsManLanguages>(*system_);
        languages_->SetCurLanguage("English");
        languages_->LoadXml(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - English.xml");
        defs_ = std::make_unique<clsManDefs>();
        defs_->SetProgramFolder(root);
        defs_->LoadObjects(std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml");
        res_ = std::make_unique<clsRessources>();
        canvas_ = std::make_unique<WorkplaceCanvas>(*res_);
        wp_ = std::make_unique<clsWorkplace>(*canvas_, nullptr);
        wp_->Options().ProgramFolder = root;

        // Only part of links can be filled here. The information panel and the chooser each take
        // main_, so they are created later, and SetLinks hands main_ the complete set.
        WorkplaceLinks links;
        links.ManDefs = defs_.get();
        links.Languages = languages_.get();
        main_ = std::make_unique<frmMain>(*ini_, false, *wp_, *canvas_, links);
        main_->setGeometry(300, 0, 520, 440);

        InformationPanelServices services(*languages_, *defs_);
        services.Workplace = wp_.get();
        services.WorkplaceWindow = main_.get();
        info_ = std::make_unique<frmInformation>(services, *ini_, false);
        info_->move(0, 330);

        ObjectChooserServices chooserServices(*defs_, *languages_);
        chooserServices.Panel = info_.get();
        chooserServices.WorkplaceWindow = main_.get();
        chooserServices.Pictures = res_.get();
        // Replaces the platform drag with a direct delivery to the canvas, so a drag from the tree
        // ends as a drop at dropAt_ without a desktop drag loop. The drag pixmap is ignored.
        chooserServices.RunDrag = [this](QMimeData* data, const QPixmap&) { DeliverDrop(data); };
        chooser_ = std::make_unique<frmObjects>(chooserServices, *ini_, false);
        chooser_->setGeometry(0, 0, 200, 320);
        // Keys the chooser does not use itself are passed on to the main window's key handling.
        chooser_->SetKeyHandler(
            [this](int key, Qt::KeyboardModifiers shift) { main_->Form_KeyDown(key, shift); });

        links.Information = info_.get();
        links.Chooser = chooser_.get();
        links.ChooserWindow = chooser_.get();
        main_->SetLinks(links);
        wp_->SetSourceControl(canvas_->Icon0());
        main_->show();
        // The main window must be shown and exposed before the output node is placed and the
        // workplace is initialised.
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        main_->PlaceOutputNode();
        wp_->Init();
        chooser_->PopulateTreeControl();
        chooser_->show();
        info_->show();
        info_->UpdateContent("", "Start", PanelItem{});
    }
    // Windows are freed before the objects they point at. The chooser and the panel hold main_ and
    // wp_, and main_ holds wp_ and canvas_. The remaining members are replaced by the next init.
    void cleanup() {
        chooser_.reset();
        info_.reset();
        main_.reset();
        wp_.reset();
        canvas_.reset();
    }

    // Drops ColorBars and then Blur from the real tree, links them, marks Blur, runs the graph and
    // checks the script that the run writes.
    void AGraphBuiltFromTheChooserRuns() {
        DragFromChooser("ColorBars", QPointF(166, 60));
        DragFromChooser("Blur", QPointF(166, 190));
        // Three filters: the output node plus the two dropped objects. The names V1 and V2 follow
        // the order of the drops.
        QCOMPARE(wp_->Filters().Count(), std::size_t(3));
        clsFilter& bars = *wp_->Filters().Item("V1");
        clsFilter& blur = *wp_->Filters().Item("V2");
        QCOMPARE(bars.ObjectName, std::string("ColorBars"));
        // A drop places the icon's top-left corner 16 pixels up and left of the drop point:
        // (166,60) gives (150,44).
        QCOMPARE(canvas_->Icon(1)->Left(), 150);
        QCOMPARE(canvas_->Icon(1)->Top(), 44);
        QCOMPARE(blur.ObjectName, std::string("Blur"));

        // The press starts at the source's output connector, 32 to the right and 60 down from its
        // corner, and ends at Blur's input, 4 below the top of Blur (dropped at y 190, so its top
        // is 174). Linking sets Blur's clip to the source's variable.
        Drag(QPointF(150 + 32, 44 + 60), QPointF(150 + 32, 174 + 4));
        QCOMPARE(blur.Params().Item("clip")->Value, bars.Variable);
        // The output node's input connector sits at the same offset (32,4) from its icon's
        // position.
        const QPointF outInput = canvas_->Icon0().pos() + QPointF(32, 4);
        Drag(QPointF(150 + 32, 174 + 60), outInput);
        QCOMPARE(wp_->Connections().Count(), std::size_t(2));

        // A click inside Blur's icon marks it, and the information panel switches to showing a
        // filter.
        QTest::mouseClick(canvas_->viewport(), Qt::LeftButton, {}, At(QPointF(150 + 30, 174 + 30)));
        QVERIFY(canvas_->Icon(2)->IsMarked());
        QCOMPARE(info_->CurrentAction(), std::string("filter"));

        // R runs the graph, which writes the script under the program folder. The variables appear
        // in lower case in the script.
        QTest::keyClick(canvas_->viewport(), Qt::Key_R);
        const std::string script =
            ReadFileWhole(dir_.filePath(QStringLiteral("avs/tov - Temp.avs")).toStdString());
        QVERIFY2(script.find("v1 = ColorBars(") != std::string::npos, script.c_str());
        QVERIFY2(script.find("v2 = Blur( v1") != std::string::npos, script.c_str());

        // The three windows as a user sees them.
        QImage screen(820, 480, QImage::Format_ARGB32_Premultiplied);
        screen.fill(QColor(40, 40, 40));
        QPainter p(&screen);
        p.drawPixmap(main_->pos(), main_->grab());
        p.drawPixmap(chooser_->pos(), chooser_->grab());
        p.drawPixmap(info_->pos(), info_->grab());
        p.end();
        // The folder is created first because QImage::save fails when the folder does not exist.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp");
        QDir().mkpath(folder);
        QVERIFY(screen.save(folder + QStringLiteral("/workplace-with-chooser.png")));
    }

    // Keys pressed on the chooser reach the workplace; typed into its tree they search the
    // tree and are no shortcut.
    void KeysOnTheChooserReachTheWorkplaceButNotThoseTypedIntoItsTree() {
        // With the tree focused, the letters go to the tree's keyboard search, so F does not act
        // as a shortcut and the chooser stays visible.
        chooser_->ctlTree->setFocus();
        QVERIFY(chooser_->isVisible());
        QTest::keyClick(chooser_->ctlTree, Qt::Key_F);
        QTest::keyClick(chooser_->ctlTree, Qt::Key_X);
        QVERIFY(chooser_->isVisible());
        // Sent to the chooser window itself, F passes through the key handler to Form_KeyDown and
        // hides the chooser. F on the canvas shows it again.
        QTest::keyClick(chooser_.get(), Qt::Key_F);
        QVERIFY(!chooser_->isVisible());
        QTest::keyClick(canvas_->viewport(), Qt::Key_F);
        QVERIFY(chooser_->isVisible());
    }

    // The first start: the chooser stands right of the trash and save zones, wide enough for
    // the longest name of the real catalogue, and that placement is the one stored.
    void TheChoosersFirstPlacementHidesNoZoneAndNoName() {
        // Starts from a geometry that overlaps the main window's corner, so FitFirstPlacement has
        // to move the chooser clear of the zones.
        chooser_->setGeometry(150, 150, 150, 280);
        chooser_->FitFirstPlacement(main_->geometry());
        // The trash and save zones span from the trash's top-left corner to the save zone's
        // bottom-right corner, mapped to global coordinates. The chooser is a top-level window, so
        // its geometry is already global.
        const QRect zones(main_->mapToGlobal(main_->picTrash->pos()),
                          main_->mapToGlobal(main_->picSave->geometry().bottomRight()));
        QVERIFY(!chooser_->geometry().intersects(zones));
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(chooser_->geometry()));
        // Selects the section again before reading. rfind with position 0 tests whether the stored
        // text starts with "x y w h"; for example, a geometry of x 10, y 20, width 200 and height
        // 280 must start "10 20 200 280".
        ini_->SetSectionName("App");
        const QRect g = chooser_->geometry();
        QCOMPARE(ini_->GetString("frmObjectsXYWH")
                     .rfind(std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
                                std::to_string(g.width()) + " " + std::to_string(g.height()),
                            0),
                 std::size_t(0));
        // Every name whole, with all nodes open.
        chooser_->ctlTree->expandAll();
        // Lets the tree lay out the expanded nodes before their width is measured.
        QCoreApplication::processEvents();
        const int names =
            static_cast<const QAbstractItemView*>(chooser_->ctlTree)->sizeHintForColumn(0);
        QVERIFY2(names <= chooser_->ctlTree->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(names).arg(
                     chooser_->ctlTree->viewport()->width())));
        // Leaves only the roots and one group open, so the screenshot shows a readable tree.
        chooser_->ctlTree->collapseAll();
        for (const char* root : {"Filters", "Graphs", "Userfunctions"}) {
            chooser_->Node(root)->setExpanded(true);
        }
        chooser_->Node("Sharpness")->setExpanded(true);

        QImage screen(820, 480, QImage::Format_ARGB32_Premultiplied);
        screen.fill(QColor(40, 40, 40));
        QPainter p(&screen);
        p.drawPixmap(main_->pos(), main_->grab());
        // The zones as they show while an icon is dragged there.
        main_->picTrash->show();
        main_->picSave->show();
        p.drawPixmap(main_->pos(), main_->grab());
        main_->picTrash->hide();
        main_->picSave->hide();
        p.drawPixmap(chooser_->pos(), chooser_->grab());
        p.end();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp");
        QDir().mkpath(folder);
        QVERIFY(screen.save(folder + QStringLiteral("/chooser-first-placement.png")));
    }
};

QTEST_MAIN(WorkplaceBuildTest)
#include "WorkplaceBuildTest.moc"
