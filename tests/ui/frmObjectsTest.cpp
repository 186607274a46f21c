// The object chooser with real events on the offscreen platform: the tree's layout and keys
// for a small catalogue, adding and removing nodes, node clicks shown in the information
// panel, dragging an object out, and keys handed on to the workplace.
#include "PanelTestSupport.h"

#include "ui/frmInformation.h"
#include "ui/frmObjects.h"

#include "base/Errors.h"

#include <QApplication>
#include <QMimeData>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

using tov::frmObjects;

namespace {

struct Shown {
    std::string source;
    std::string action;
    std::string item;
    bool operator==(const Shown&) const = default;
};

class RecordingPanel : public tov::IInformationPanel {
public:
    void UpdateContent(const std::string& source, const std::string& action,
                       const tov::PanelItem& item) override {
        shown.push_back({source, action, item.Text});
    }
    std::vector<Shown> shown;
};

struct Drag {
    QString format;
    QByteArray payload;
    QSize picture;
};

// Collects the column-0 texts of a node's direct children in display order; a node without
// children gives an empty list, and grandchildren are not included.
QStringList Texts(const QTreeWidgetItem* parent) {
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i) {
        texts << parent->child(i)->text(0);
    }
    return texts;
}

} // namespace

// init builds a fresh world and chooser for each test. The fakes are members so that every
// chooser's services can point at them for as long as it lives.
class frmObjectsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tov::test::PanelWorld> world_;
    // Gathers the messages the chooser sends to the workplace window; the click and drag tests
    // read the most recent one.
    tov::test::FakeWorkplaceWindow workplaceWindow_;
    tov::test::FakePictures pictures_{{"Color", "Tool"}};
    // Default panel for choosers built without an explicit one; init resets its recorded calls.
    RecordingPanel panel_;
    std::vector<Drag> drags_;
    std::unique_ptr<frmObjects> chooser_;

    // Builds a chooser on the given catalogue with all services pointed at the test's fakes. The
    // panel falls back to panel_ when none is passed. The geometry is fixed so the layout checks
    // have known numbers, and the tree is populated before show.
    std::unique_ptr<frmObjects> MakeChooser(tov::clsManDefs& defs,
                                            tov::IInformationPanel* panel = nullptr) {
        tov::ObjectChooserServices services(defs, world_->languages);
        services.Panel = panel != nullptr ? panel : &panel_;
        services.WorkplaceWindow = &workplaceWindow_;
        services.Pictures = &pictures_;
        // Replaces the real drag loop, so a drag returns at once. It records one entry for each
        // format the data carries, together with the size of the drag picture.
        services.RunDrag = [this](QMimeData* data, const QPixmap& picture) {
            for (const QString& format : data->formats()) {
                drags_.push_back({format, data->data(format), picture.size()});
            }
        };
        auto chooser = std::make_unique<frmObjects>(services, world_->ini, false);
        chooser->setGeometry(100, 100, 180, 300);
        // Filled before show, so the window is exposed with its nodes already in place.
        chooser->PopulateTreeControl();
        chooser->show();
        return chooser;
    }

    // Centre of a node's row in viewport coordinates, for clicks and drags. It scrolls first so
    // the row lies in the visible area; tests expand a node's parent before asking for it.
    QPoint At(const std::string& key) {
        QTreeWidgetItem* node = chooser_->Node(key);
        chooser_->ctlTree->scrollToItem(node);
        return chooser_->ctlTree->visualItemRect(node).center();
    }

private slots:
    // Each test starts from a new world, an empty workplace log, a panel with no calls and no
    // drags. It then waits for exposure, because synthetic mouse events need a mapped window.
    void init() {
        world_ = std::make_unique<tov::test::PanelWorld>();
        workplaceWindow_ = {};
        panel_ = {};
        drags_.clear();
        chooser_ = MakeChooser(world_->defs);
        QVERIFY(QTest::qWaitForWindowExposed(chooser_.get()));
    }
    // The chooser is released before the world whose catalogue and languages it was built from.
    void cleanup() {
        chooser_.reset();
        world_.reset();
    }

    void TheTreeFollowsTheCatalogue() {
        QTreeWidget* tree = chooser_->ctlTree;
        // There are three fixed roots whatever the catalogue holds; the empty-catalogue test
        // checks the same count.
        QCOMPARE(tree->topLevelItemCount(), 3);
        QStringList roots;
        // Every root starts expanded and in bold.
        for (int i = 0; i < 3; ++i) {
            QTreeWidgetItem* root = tree->topLevelItem(i);
            roots << root->text(0);
            QVERIFY(root->isExpanded());
            QVERIFY(root->font(0).bold());
        }
        QCOMPARE(roots, (QStringList{"Filters", "Graphs", "Userfunctions"}));
        QTreeWidgetItem* filters = chooser_->Node("Filters");
        // "Alphabetical" sorted in among the categories.
        QCOMPARE(Texts(filters),
                 (QStringList{"Alphabetical", "Color", "Geometry", "Sharpness", "Sources"}));
        // Below the roots, nodes start collapsed, the fixed Alphabetical node included.
        QVERIFY(!chooser_->Node("Alphabetical")->isExpanded());
        QVERIFY(!chooser_->Node("Color")->isExpanded());
        QCOMPARE(Texts(chooser_->Node("Color")), QStringList{"Sample"});
        // An object node's key is the object's plain name, unlike its copy under Alphabetical.
        QCOMPARE(chooser_->KeyOf(chooser_->Node("Color")->child(0)), std::string("Sample"));
        // Alphabetical: sorted by text, keyed by name and running number in catalogue order.
        QTreeWidgetItem* alphabetical = chooser_->Node("Alphabetical");
        QCOMPARE(Texts(alphabetical), (QStringList{"Blur", "Crop", "Sample", "Source"}));
        std::vector<std::string> keys;
        for (int i = 0; i < alphabetical->childCount(); ++i) {
            keys.push_back(chooser_->KeyOf(alphabetical->child(i)));
        }
        // The display order comes from the text, but each key adds the object's position in
        // catalogue order. Sample was first (0) and Blur fourth (3), so the same name can sit
        // twice in the tree under distinct keys.
        QCOMPARE(keys, (std::vector<std::string>{"Blur3", "Crop2", "Sample0", "Source1"}));
        QCOMPARE(Texts(chooser_->Node("Graphs")), QStringList{"Soft"});
        QCOMPARE(Texts(chooser_->Node("Userfunctions")), QStringList{"Twice"});
        // No pictures on the nodes.
        QVERIFY(chooser_->Node("Sample")->icon(0).isNull());

        // The frame: caption, tree above the bar.
        QCOMPARE(chooser_->picBottom->Caption(), QStringLiteral("Objects"));
        // The caption is drawn two pixels in from the bar's corner.
        QCOMPARE(chooser_->picBottom->CaptionPosition(), QPoint(2, 2));
        // The tree ends exactly where the bar begins, leaving no gap or overlap.
        QCOMPARE(chooser_->ctlTree->geometry().bottom() + 1, chooser_->picBottom->y());
        // The tree sits one pixel in from the left and right edges.
        QCOMPARE(chooser_->ctlTree->x(), 1);
        QCOMPARE(chooser_->ctlTree->width(), chooser_->width() - 2);
        QCOMPARE(chooser_->picBottom->toolTip(),
                 QStringLiteral("Drag this bar to move the window."));

        // Two categories are expanded only so the screenshot also shows object rows.
        chooser_->Node("Color")->setExpanded(true);
        chooser_->Node("Sharpness")->setExpanded(true);
        chooser_->grab().save(tov::test::ScreenshotPath("chooser"));
    }

    void CategoriesAreSharedAndAnEmptyCatalogueHasTheFixedNodes() {
        tov::clsManDefs empty;
        auto chooser = MakeChooser(empty);
        // The roots do not depend on the catalogue: with no objects all three exist, and Filters
        // holds just the fixed node.
        QCOMPARE(chooser->ctlTree->topLevelItemCount(), 3);
        QCOMPARE(Texts(chooser->Node("Filters")), QStringList{"Alphabetical"});
        QCOMPARE(chooser->Node("Graphs")->childCount(), 0);
        QCOMPARE(chooser->Node("Userfunctions")->childCount(), 0);

        tov::clsManDefs two;
        // Two filters of one category, with Tweak before Levels in the text.
        two.LoadObjectsFromText(
            "<filters>"
            "<filter objectname='Tweak' description='' picture='' helpfile='' plugin='Core' "
            "category='Color'><parameters/><codelines/></filter>"
            "<filter objectname='Levels' description='' picture='' helpfile='' plugin='Core' "
            "category='Color'><parameters/><codelines/></filter>"
            "</filters>",
            "two.xml");
        chooser = MakeChooser(two);
        // A category used by two filters gives a single node.
        QCOMPARE(Texts(chooser->Node("Filters")), (QStringList{"Alphabetical", "Color"}));
        QCOMPARE(Texts(chooser->Node("Color")), (QStringList{"Levels", "Tweak"}));
        // The second filter in catalogue order is name1, wherever sorting put it.
        QCOMPARE(chooser->KeyOf(chooser->Node("Alphabetical")->child(1)), std::string("Tweak0"));
        // Levels sorts first but was second in the catalogue, so its key ends in 1.
        QCOMPARE(chooser->KeyOf(chooser->Node("Alphabetical")->child(0)), std::string("Levels1"));
    }

    // The filter Color in category Color needs the key Color for both its category node and its
    // own node. That clash makes PopulateTreeControl throw KeyError instead of building the tree.
    void ANameTakenTwiceIsRefused() {
        tov::clsManDefs clash;
        clash.LoadObjectsFromText(
            "<filters><filter objectname='Color' description='' picture='' helpfile='' "
            "plugin='Core' category='Color'><parameters/><codelines/></filter></filters>",
            "clash.xml");
        // Only the catalogue and languages are given; the throw comes from building the tree
        // alone, before any panel, window or pictures are used.
        tov::ObjectChooserServices services(clash, world_->languages);
        frmObjects chooser(services, world_->ini, false);
        QVERIFY_THROWS_EXCEPTION(tov::KeyError, chooser.PopulateTreeControl());
    }

    // A saved graph or user function named like a category or a fixed node never leaves the
    // tree half-built: every node is there, sorted, the roots expanded.
    void ObjectsNamedLikeNodesStillGiveTheWholeTree() {
        // The names clash with a filter category, the fixed Alphabetical node (differing only in
        // case) and a root.
        for (const auto& [type, name] :
             {std::pair{"graph", "Color"}, {"graph", "alphabetical"}, {"userfunction", "Graphs"}}) {
            auto entry = std::make_unique<tov::clsObject>();
            entry->ObjectName = name;
            entry->ObjectType = type;
            world_->defs.AddObject(std::move(entry));
        }
        // The chooser is rebuilt so the three added objects go through PopulateTreeControl.
        chooser_ = MakeChooser(world_->defs);
        // Sorting ignores case: "alphabetical" comes before "Color" although an upper-case C would
        // sort first by byte value.
        QCOMPARE(Texts(chooser_->Node("Graphs")), (QStringList{"alphabetical", "Color", "Soft"}));
        QCOMPARE(Texts(chooser_->Node("Userfunctions")), (QStringList{"Graphs", "Twice"}));
        QCOMPARE(Texts(chooser_->Node("Filters")),
                 (QStringList{"Alphabetical", "Color", "Geometry", "Sharpness", "Sources"}));
        // The category node named Color keeps its single filter; the graph of the same name did
        // not land under it.
        QCOMPARE(Texts(chooser_->Node("Color")), QStringList{"Sample"});
        for (const char* root : {"Filters", "Graphs", "Userfunctions"}) {
            QVERIFY(chooser_->Node(root)->isExpanded());
        }
    }

    void AddedAndKilledNodes() {
        // Collapsed first, to show that AddObject expands the parent again.
        chooser_->Node("Graphs")->setExpanded(false);
        // An added node is appended after the existing children, not sorted in.
        chooser_->AddObject("Graphs", "Alpha");
        QCOMPARE(Texts(chooser_->Node("Graphs")), (QStringList{"Soft", "Alpha"}));
        QVERIFY(chooser_->Node("Graphs")->isExpanded());
        // Saved again under the same name: one node, now at the end.
        chooser_->KillObject("Soft");
        // After KillObject the key no longer resolves.
        QVERIFY(chooser_->Node("Soft") == nullptr);
        // Re-adding the killed name puts it after Alpha.
        chooser_->AddObject("Graphs", "Soft");
        QCOMPARE(Texts(chooser_->Node("Graphs")), (QStringList{"Alpha", "Soft"}));
        // Adding a key that is already present throws KeyError.
        QVERIFY_THROWS_EXCEPTION(tov::KeyError, chooser_->AddObject("Graphs", "Soft"));
        // An unknown parent key also throws.
        QVERIFY_THROWS_EXCEPTION(tov::KeyError, chooser_->AddObject("Nowhere", "X"));

        // Saved objects named like a category or a fixed node get keys of their own; saving
        // them again removes them, never the category.
        chooser_->AddObject("Userfunctions", "Color");
        // Saved under Graphs with the name of the Filters root, which stays where it is.
        chooser_->AddObject("Graphs", "Filters");
        QCOMPARE(Texts(chooser_->Node("Userfunctions")), (QStringList{"Twice", "Color"}));
        QCOMPARE(Texts(chooser_->Node("Graphs")), (QStringList{"Alpha", "Soft", "Filters"}));
        QCOMPARE(Texts(chooser_->Node("Color")), QStringList{"Sample"});
        // The saved user function now holds a key, so a second add with the same name clashes.
        QVERIFY_THROWS_EXCEPTION(tov::KeyError, chooser_->AddObject("Userfunctions", "Color"));
        // The kill goes to the saved object: the user function disappears while the category keeps
        // its filter.
        chooser_->KillObject("Color");
        QCOMPARE(Texts(chooser_->Node("Userfunctions")), QStringList{"Twice"});
        QCOMPARE(Texts(chooser_->Node("Color")), QStringList{"Sample"});
        chooser_->AddObject("Userfunctions", "Color");
        QCOMPARE(Texts(chooser_->Node("Userfunctions")), (QStringList{"Twice", "Color"}));
        // The saved graph named Filters is removed and the root survives.
        chooser_->KillObject("Filters");
        QVERIFY(chooser_->Node("Filters") != nullptr);
        QCOMPARE(Texts(chooser_->Node("Graphs")), (QStringList{"Alpha", "Soft"}));
        // A killed node takes its children's keys along.
        chooser_->KillObject("Sharpness");
        // Blur was a filter under Sharpness, so its key went with the category.
        QVERIFY(chooser_->Node("Blur") == nullptr);
        chooser_->AddObject("Userfunctions", "Blur");
        // That freed key lets a user function take the plain name Blur.
        QCOMPARE(chooser_->KeyOf(chooser_->Node("Blur")), std::string("Blur"));
        // An unknown key is ignored and does not throw.
        chooser_->KillObject("no such key");
    }

    void ClickingANodeShowsItInThePanel() {
        QTest::mouseClick(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, At("Graphs"));
        // A root node reports an empty source, the action "Information" and its own text.
        QCOMPARE(panel_.shown.back(), (Shown{"", "Information", "Graphs"}));
        // Expanded so the Sample row is on screen for At.
        chooser_->Node("Color")->setExpanded(true);
        QTest::mouseClick(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, At("Sample"));
        // An object node reports source "xml" and its object type as the action.
        QCOMPARE(panel_.shown.back(), (Shown{"xml", "filter", "Sample"}));
        // Clicking an object also sends the workplace its name after a bar.
        QCOMPARE(workplaceWindow_.messages.back(), std::string("|Sample"));
        QTest::mouseClick(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, At("Twice"));
        QCOMPARE(panel_.shown.back(), (Shown{"xml", "userfunction", "Twice"}));
        // A full click, press and release, leaves no drag armed.
        QVERIFY(!chooser_->DragArmed());
    }

    void AClickedGraphShowsItsDescriptionInTheRealPanel() {
        tov::InformationPanelServices services(world_->languages, world_->defs);
        // A real panel built on the same languages and catalogue, so its texts come from them.
        tov::frmInformation panel(services, world_->ini, false);
        panel.show();
        chooser_ = MakeChooser(world_->defs, &panel);
        QVERIFY(QTest::qWaitForWindowExposed(chooser_.get()));
        QTest::mouseClick(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, At("Soft"));
        // A graph switches the panel to its graph view with the graph's description.
        QCOMPARE(panel.CurrentAction(), std::string("graph"));
        QCOMPARE(panel.txtGraphDescription->toPlainText(), QStringLiteral("A blurred source."));
        // A root shows its descriptive text from the language file.
        QTest::mouseClick(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, At("Filters"));
        QCOMPARE(panel.txtInformation->toPlainText(),
                 QStringLiteral("All filters that the workbench knows, sorted into categories."));
        // A node the language file lacks: an empty text, no failure.
        QTest::mouseClick(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, At("Userfunctions"));
        // The panel still switches to the information view when no text exists for the node.
        QCOMPARE(panel.CurrentAction(), std::string("Information"));
    }

    void DraggingAnObjectCarriesItsName() {
        chooser_->Node("Color")->setExpanded(true);
        QWidget* viewport = chooser_->ctlTree->viewport();
        // From a category node: no drag however far the pointer goes.
        const QPoint color = At("Color");
        // A press arms a drag on any row, category rows included.
        QTest::mousePress(viewport, Qt::LeftButton, {}, color);
        QVERIFY(chooser_->DragArmed());
        QTest::mouseMove(viewport, color + QPoint(30, 0));
        QVERIFY(drags_.empty());
        // The press on a category still sends its bare name to the workplace.
        QCOMPARE(workplaceWindow_.messages.back(), std::string("Color"));
        // Nor when the pointer goes on to an object's node: the pressed row is dragged.
        QTest::mouseMove(viewport, At("Sample"));
        // The drag belongs to the pressed row; passing over an object row does not start one.
        QVERIFY(drags_.empty());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, At("Sample"));
        // Pressed on an object and dragged up and to the side over other rows: the pressed
        // object goes.
        const QPoint sample = At("Sample");
        // A fresh press, on an object row this time.
        QTest::mousePress(viewport, Qt::LeftButton, {}, sample);
        // This guard makes sure 40 pixels up is a different row, so dragging the row under the
        // pointer instead of the pressed one would be caught.
        QVERIFY(chooser_->ctlTree->itemAt(sample - QPoint(0, 40)) != chooser_->Node("Sample"));
        QTest::mouseMove(viewport, sample + QPoint(15, -40));
        // One drag with a single format, started on the first move.
        QCOMPARE(drags_.size(), std::size_t(1));
        QCOMPARE(drags_[0].format, QString::fromLatin1(tov::kObjectMimeType));
        QCOMPARE(drags_[0].payload, QByteArray("Sample"));
        // The drag picture is 32 by 32 even though the tree nodes show no icons.
        QCOMPARE(drags_[0].picture, QSize(32, 32));
        // Starting the drag selects the object and disarms, so further moves start nothing more.
        QCOMPARE(chooser_->SelectedObject(), std::string("Sample"));
        QVERIFY(!chooser_->DragArmed());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, At("Sample"));

        // Moves without a button, after a release elsewhere, start nothing.
        drags_.clear();
        // The press and release disarm again before the move.
        QTest::mousePress(viewport, Qt::LeftButton, {}, At("Twice"));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, At("Twice"));
        QTest::mouseMove(viewport, At("Soft"));
        // A move with no button down does not start a drag.
        QVERIFY(drags_.empty());

        // A name beyond ASCII travels as UTF-8.
        tov::clsManDefs other;
        // A one-filter catalogue whose object name is two bytes of UTF-8.
        other.LoadObjectsFromText(
            "<filters><filter objectname='\xC3\x9C' description='' picture='' helpfile='' "
            "plugin='Core' category='Color'><parameters/><codelines/></filter></filters>",
            "other.xml");
        // This replaces the shared chooser, which cleanup then releases.
        chooser_ = MakeChooser(other);
        QVERIFY(QTest::qWaitForWindowExposed(chooser_.get()));
        chooser_->Node("Color")->setExpanded(true);
        // The node key is the same UTF-8 byte string as the name.
        const QPoint node = At("\xC3\x9C");
        QTest::mousePress(chooser_->ctlTree->viewport(), Qt::LeftButton, {}, node);
        QTest::mouseMove(chooser_->ctlTree->viewport(), node + QPoint(20, 0));
        QCOMPARE(drags_.size(), std::size_t(1));
        // The payload carries the name's UTF-8 bytes unchanged.
        QCOMPARE(drags_[0].payload, QByteArray("\xC3\x9C"));
        // Decoded as UTF-8, the payload is the single character the name stands for.
        QCOMPARE(QString::fromUtf8(drags_[0].payload), QString(QChar(0xDC)));
    }

    void KeysOnTheWindowReachTheWorkplaceButNotThoseTypedIntoTheTree() {
        std::vector<int> keys;
        // The handler records each key code and ignores the modifiers.
        chooser_->SetKeyHandler([&keys](int key, Qt::KeyboardModifiers) { keys.push_back(key); });
        // Key events go to the active window, so the chooser is activated and the test waits for
        // it.
        chooser_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chooser_.get()));
        // Keys sent to the chooser window itself reach the handler.
        QTest::keyClick(chooser_.get(), Qt::Key_R);
        QTest::keyClick(chooser_.get(), Qt::Key_P);
        QCOMPARE(keys, (std::vector<int>{Qt::Key_R, Qt::Key_P}));
        // Typed into the tree, a letter searches the tree and is no shortcut: "x" there
        // must not end the program.
        chooser_->ctlTree->setFocus();
        // X is typed into the tree, then the test waits past the keyboard search interval so that
        // S starts a new search instead of extending "xs".
        QTest::keyClick(chooser_->ctlTree, Qt::Key_X);
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClick(chooser_->ctlTree, Qt::Key_S);
        // Neither key reached the handler while the tree had focus.
        QCOMPARE(keys, (std::vector<int>{Qt::Key_R, Qt::Key_P}));
        // The tree's keyboard search moved the current item to a node starting with S.
        QCOMPARE(chooser_->ctlTree->currentItem()->text(0).left(1), QStringLiteral("S"));
    }
};

QTEST_MAIN(frmObjectsTest)
#include "frmObjectsTest.moc"
