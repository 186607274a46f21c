// The information panel with real events on the offscreen platform: its modes and heights,
// the parameter rows for a workplace filter and a catalogue object, drag-to-set, Enter
// stepping, values taken over into the script line or the definitions file, and values
// refused with the old one kept.
#include "PanelTestSupport.h"

#include "ui/frmInformation.h"

#include "base/Errors.h"
#include "graph/clsFilter.h"

#include <QApplication>
#include <QColorDialog>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using tov::frmInformation;
using tov::PanelItem;

// Each slot gets a new PanelWorld and a new panel from init, so placed filters and the definitions
// file written by one test never reach the next. The fakes stand in for the workplace window, the
// help opener and the colour and file pickers, recording what the panel asks of them.
class frmInformationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tov::test::PanelWorld> world_;
    // Records whether the workplace's organize view is shown and each text sent to its message
    // line.
    tov::test::FakeWorkplaceWindow workplaceWindow_;
    // Records every help file the panel opens, in order.
    tov::test::RecordingOpener opener_;
    // The colour the scripted picker answers with; an empty value stands for a cancelled chooser.
    std::optional<std::string> nextColor_;
    // Counts how often the scripted colour picker was asked, so a double-click that opened it can
    // be told from one that did not.
    int colorAsked_ = 0;
    // The file the scripted picker answers with; an empty value stands for a cancelled choice.
    std::optional<std::string> nextFile_;
    // The current value the panel hands to each file pick, in call order.
    std::vector<std::string> fileAsked_;
    std::unique_ptr<frmInformation> panel_;

    // With realColorChooser true, PickColor stays unset and the panel shows a QColorDialog of its
    // own, which the desktop-chooser test answers. The file picker is always scripted.
    std::unique_ptr<frmInformation> MakePanel(bool realColorChooser = false) {
        tov::InformationPanelServices services{world_->languages, world_->defs};
        services.Workplace = &world_->workplace;
        services.WorkplaceWindow = &workplaceWindow_;
        services.HelpOpener = &opener_;
        if (!realColorChooser) {
            services.PickColor = [this](QWidget*) {
                ++colorAsked_;
                return nextColor_;
            };
        }
        services.PickFile = [this](QWidget*, const std::string& current) {
            fileAsked_.push_back(current);
            return nextFile_;
        };
        auto panel = std::make_unique<frmInformation>(services, world_->ini, false);
        // The placement is written before RestorePlacement reads it; its first and third numbers
        // show up as x 150 and width 250 in the start test.
        world_->ini.SetSectionName("App");
        world_->ini.PutString("frmInformationXYWH", "150 300 250 250 -1 -1");
        panel->RestorePlacement(false, false);
        // An empty source and item with the action "Start" bring up the welcome text that the
        // first test checks.
        panel->UpdateContent({}, "Start", {});
        panel->show();
        return panel;
    }

    // Top plus height is the first row below the widget; comparing it before and after a content
    // change shows that the panel grew or shrank upwards while its bottom edge stayed put.
    static int Bottom(const QWidget& w) { return w.geometry().top() + w.geometry().height(); }

    // Key events only reach a field of an active window, and activation on the offscreen platform
    // is not immediate, so this waits for the window and then polls until the field really has the
    // focus.
    void Activate(QWidget* field) {
        panel_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel_.get()));
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
    }

    // Replaces the field's text by typing, as a user would.
    void Type(QLineEdit* field, const QString& text) {
        // Selecting everything first makes the typed text replace the old value instead of being
        // inserted into it.
        Activate(field);
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Linear search by caption text such as "int width :"; answers -1 when no row matches.
    int RowOf(const QString& caption) {
        for (int i = 0; i < panel_->ParamCount(); ++i) {
            if (panel_->RowCaption(i) == caption) {
                return i;
            }
        }
        return -1;
    }

private slots:
    // The fakes are reset by assigning empty values, and the panel is made last because MakePanel
    // points its services at them.
    void init() {
        world_ = std::make_unique<tov::test::PanelWorld>();
        workplaceWindow_ = {};
        opener_ = {};
        nextColor_.reset();
        colorAsked_ = 0;
        nextFile_.reset();
        fileAsked_.clear();
        panel_ = MakePanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    }
    // The panel goes first because it holds references into the world's languages, definitions,
    // workplace and settings.
    void cleanup() {
        panel_.reset();
        world_.reset();
    }

    void StartShowsTheWelcomeAtTheStoredPlace() {
        QCOMPARE(panel_->CurrentAction(), std::string("Start"));
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Tovalis"));
        QCOMPARE(panel_->picBottom->CaptionPosition(), QPoint(4, 2));
        QVERIFY(panel_->txtInformation->isVisible());
        QVERIFY(panel_->txtInformation->toPlainText().startsWith("Welcome to Tovalis"));
        for (QWidget* hidden : {static_cast<QWidget*>(panel_->txtScript),
                                static_cast<QWidget*>(panel_->txtDescription),
                                static_cast<QWidget*>(panel_->txtGraphDescription),
                                static_cast<QWidget*>(panel_->txtParaValue(0)),
                                static_cast<QWidget*>(panel_->lblHelp)}) {
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        }
        QCOMPARE(panel_->x(), 150);
        QCOMPARE(panel_->width(), 250);
        // The whole text shows, without a scroll bar.
        QCOMPARE(panel_->txtInformation->verticalScrollBar()->maximum(), 0);
        // QRect::bottom is the last pixel row, so height - 2 means the bar ends with one pixel row
        // of the panel left below it.
        QCOMPARE(panel_->picBottom->geometry().bottom(), panel_->height() - 2);
        QVERIFY(panel_->txtInformation->geometry().bottom() < panel_->picBottom->y());
        panel_->grab().save(tov::test::ScreenshotPath("panel-start"));
    }

    void AnErrorGrowsUpwardsAndTheBottomEdgeStays() {
        panel_->UpdateContent({}, "Information", PanelItem::Key("Color"));
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Color"));
        QCOMPARE(panel_->txtInformation->toPlainText(),
                 QStringLiteral("Filters that change colours."));
        QVERIFY(!panel_->txtInformation->font().bold());
        const int bottom = Bottom(*panel_);
        const int shortHeight = panel_->height();

        // An error keeps the panel's own title in the bar, whatever the language key, and the
        // longer text makes the panel taller.
        panel_->UpdateContent("workplace", "error", PanelItem::Key("errDrop04"));
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Tovalis"));
        QVERIFY(panel_->txtInformation->font().bold());
        QCOMPARE(panel_->txtInformation->palette().color(QPalette::Text), QColor(255, 0, 0));
        QVERIFY(panel_->height() > shortHeight + 10);
        QCOMPARE(Bottom(*panel_), bottom);
        QCOMPARE(panel_->txtInformation->verticalScrollBar()->maximum(), 0);
        panel_->grab().save(tov::test::ScreenshotPath("panel-error"));

        // A message that is no language key is shown as it is.
        panel_->UpdateContent({}, "error", PanelItem::Key("the file x.avs cannot be read"));
        QCOMPARE(panel_->txtInformation->toPlainText(),
                 QStringLiteral("the file x.avs cannot be read"));
        // A short message makes the panel shrink back again, still anchored at the same bottom
        // edge.
        QVERIFY(panel_->height() < shortHeight + 30);
        QCOMPARE(Bottom(*panel_), bottom);
    }

    void ARolledUpPanelStaysRolledUpWithItsNewContent() {
        const int bottom = Bottom(*panel_);
        // A double-click on the bar toggles the rolled-up state; rolled up, only the bar and two
        // pixels remain.
        QTest::mouseDClick(panel_->picBottom, Qt::LeftButton, {}, QPoint(60, 8));
        QVERIFY(panel_->RolledUp());
        QCOMPARE(panel_->height(), panel_->BarHeight() + 2);
        // New content arriving while rolled up changes the caption but not the height; the panel
        // only sizes itself to the error once it is rolled down.
        panel_->UpdateContent("workplace", "error", PanelItem::Key("errDrop04"));
        QVERIFY(panel_->RolledUp());
        QCOMPARE(panel_->height(), panel_->BarHeight() + 2);
        QCOMPARE(Bottom(*panel_), bottom);
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Tovalis"));
        // Rolled down: as tall as the error needs, the bar where it was.
        QTest::mouseDClick(panel_->picBottom, Qt::LeftButton, {}, QPoint(60, 8));
        QVERIFY(!panel_->RolledUp());
        QCOMPARE(Bottom(*panel_), bottom);
        QCOMPARE(panel_->txtInformation->verticalScrollBar()->maximum(), 0);
        QVERIFY(panel_->txtInformation->isVisible());
        QVERIFY(panel_->height() > 60);
    }

    void AFilterShowsOneRowPerParameterAndItsHelp() {
        tov::clsFilter& filter = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Sample"));
        // Sample has six parameters here, one of them a clip; the catalogue view of the same entry
        // shows only five.
        QCOMPARE(panel_->ParamCount(), 6);
        const char* captions[] = {"clip clip :",  "int width :",   "float amount :",
                                  "bool sharp :", "string mode :", "color color :"};
        const char* values[] = {"", "640", "1.5", "True", "Bilinear", "$000000"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(panel_->RowCaption(i), QString::fromLatin1(captions[i]));
            QCOMPARE(panel_->txtParaValue(i)->text(), QString::fromLatin1(values[i]));
            QVERIFY(panel_->lblParaType(i)->isVisible());
            QVERIFY(panel_->txtParaValue(i)->isVisible());
            // Every caption fits its label uncut.
            QCOMPARE(panel_->lblParaType(i)->text(), QString::fromLatin1(captions[i]));
            if (i > 0) {
                // Each field starts two pixels below the last pixel row of the one above it
                // (bottom + 1 is the next free row).
                QCOMPARE(panel_->txtParaValue(i)->y(),
                         panel_->txtParaValue(i - 1)->geometry().bottom() + 1 + 2);
            }
            // The caption label takes six tenths of the panel's width in integer arithmetic: a
            // panel 250 wide gives labels 150 wide.
            QCOMPARE(panel_->lblParaType(i)->width(), panel_->width() * 6 / 10);
            QCOMPARE(panel_->txtParaValue(i)->x(),
                     panel_->lblParaType(i)->geometry().right() + 1 + 2);
        }
        QCOMPARE(panel_->txtParaValue(1)->toolTip(), QStringLiteral("Width in pixels"));
        // The clip field is read-only because links feed it; the other fields can be typed into.
        QVERIFY(panel_->txtParaValue(0)->isReadOnly());
        QVERIFY(!panel_->txtParaValue(1)->isReadOnly());
        QCOMPARE(panel_->txtDescription->toPlainText(),
                 QStringLiteral("Tries every kind of value."));
        QVERIFY(panel_->txtDescription->y() > panel_->txtParaValue(5)->geometry().bottom());
        QVERIFY(panel_->txtDescription->geometry().bottom() < panel_->picBottom->y());
        // Showing a workplace filter also shows the workplace's organize view; going back to Start
        // hides it again.
        QVERIFY(workplaceWindow_.organizeVisible);

        // A help page exists for it: "[i]" shows and opens it.
        QVERIFY(panel_->lblHelp->isVisible());
        // The help page path is built under the world's documentation root from the language
        // folder, the plugin folder and the lower-cased filter name.
        const std::string help = world_->docsRoot + "English/corefilters/sample.htm";
        QCOMPARE(panel_->HelpFile(), help);
        QTest::mouseClick(panel_->lblHelp, Qt::LeftButton);
        QCOMPARE(opener_.opened, std::vector<std::string>{help});
        panel_->grab().save(tov::test::ScreenshotPath("panel-filter"));

        // Another filter without a help page or description.
        tov::clsFilter& source = world_->Place("Source");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(source));
        QVERIFY(!panel_->lblHelp->isVisible());
        QCOMPARE(panel_->ParamCount(), 0);
        // The field of row 0 still exists but stays hidden when a filter has no parameters.
        QVERIFY(!panel_->txtParaValue(0)->isVisible());
        QCOMPARE(panel_->txtDescription->toPlainText(),
                 QStringLiteral("No description available."));
        // No rows: the description starts right under the panel's top.
        QVERIFY(panel_->txtDescription->y() <= 6);
        panel_->UpdateContent({}, "Start", {});
        QVERIFY(!workplaceWindow_.organizeVisible);
    }

    void ACatalogueObjectShowsItsRowsWithoutClips() {
        // A catalogue entry ("xml" source) has no clip row and does not touch the workplace's
        // organize view.
        panel_->UpdateContent("xml", "filter", PanelItem::Key("Sample"));
        QCOMPARE(panel_->ParamCount(), 5);
        QCOMPARE(panel_->RowCaption(0), QStringLiteral("int width :"));
        QCOMPARE(panel_->RowCaption(4), QStringLiteral("color color :"));
        QVERIFY(!workplaceWindow_.organizeVisible);
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Sample"));

        // Rows and heights follow the content: fewer rows, a lower panel, same bottom.
        const int bottom = Bottom(*panel_);
        const int tall = panel_->height();
        // Crop has one parameter, so the panel gets lower while its bottom edge stays.
        panel_->UpdateContent("xml", "filter", PanelItem::Key("Crop"));
        QCOMPARE(panel_->ParamCount(), 1);
        QVERIFY(panel_->height() < tall);
        QCOMPARE(Bottom(*panel_), bottom);
    }

    void DraggingOnAFieldSetsAValueOfItsType() {
        tov::clsFilter& filter = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        struct Step {
            int row;
            Qt::MouseButton button;
            QPoint to;
            const char* text;
        };
        // The int value is ten times the pointer's y inside the field, wherever x is and wherever
        // the press was: y 30 gives 300, y -4 gives -40. For the list row, x 3 comes round to the
        // value of x 0, and a negative x gives that first value as well.
        const Step steps[] = {
            {1, Qt::LeftButton, {5, 30}, "300"},   // int: 10 per pixel down
            {1, Qt::LeftButton, {70, -4}, "-40"},  // above the field: negative
            {1, Qt::LeftButton, {0, 30}, "300"},   // the same place, the same value
            {1, Qt::MiddleButton, {0, 50}, "300"}, // int: no drag but with the left button
            {2, Qt::LeftButton, {35, 12}, "1.3"},  // float: units down, digits across
            {2, Qt::RightButton, {120, 29}, "2.12"},
            {3, Qt::LeftButton, {3, 0}, "False"}, // bool: False at the top edge
            {3, Qt::LeftButton, {3, 2}, "True"},
            {3, Qt::LeftButton, {3, 7}, "False"},
            {4, Qt::LeftButton, {0, 3}, "Bicubic"}, // list: one value per pixel across
            {4, Qt::LeftButton, {1, 3}, "Bilinear"},
            {4, Qt::LeftButton, {2, 3}, "Point"},
            {4, Qt::LeftButton, {3, 3}, "Bicubic"},
            {4, Qt::LeftButton, {-9, 3}, "Bicubic"},
            {5, Qt::LeftButton, {30, 30}, "$000000"}, // colour: no drag
        };
        for (const Step& s : steps) {
            QLineEdit* field = panel_->txtParaValue(s.row);
            QTest::mousePress(field, s.button, {}, QPoint(2, 2));
            // PressedIndex holds the row under the mouse from the press until the release, for any
            // button, even one that does not drag.
            QCOMPARE(panel_->PressedIndex(), s.row);
            QTest::mouseMove(field, s.to);
            QCOMPARE(field->text(), QString::fromLatin1(s.text));
            QTest::mouseRelease(field, s.button, {}, s.to);
            QCOMPARE(panel_->PressedIndex(), -1);
        }
        // The dragged value goes into the script line when the focus moves on.
        Activate(panel_->txtParaValue(1));
        QTest::mousePress(panel_->txtParaValue(1), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(panel_->txtParaValue(1), QPoint(2, 48));
        QTest::mouseRelease(panel_->txtParaValue(1), Qt::LeftButton, {}, QPoint(2, 48));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        QCOMPARE(filter.Params().Item("width")->Value, std::string("480"));
    }

    void EnterStepsToTheNextFieldAndWrapsAround() {
        tov::clsFilter& filter = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        Activate(panel_->txtParaValue(4));
        // Return on row 4 moves the focus to row 5 with its text selected; keypad Enter on the
        // last row wraps round to row 0.
        QTest::keyClick(panel_->txtParaValue(4), Qt::Key_Return);
        QTRY_VERIFY(panel_->txtParaValue(5)->hasFocus());
        QCOMPARE(panel_->txtParaValue(5)->selectedText(), QStringLiteral("$000000"));
        QTest::keyClick(panel_->txtParaValue(5), Qt::Key_Enter);
        QTRY_VERIFY(panel_->txtParaValue(0)->hasFocus());

        // Any other key shows its code on the workplace's message line.
        QTest::keyClick(panel_->txtParaValue(0), Qt::Key_A);
        // The message line gets the key's code as a decimal number.
        QCOMPARE(workplaceWindow_.messages.back(), std::to_string(Qt::Key_A));

        // One row: the focus stays and the text is selected again; nothing is taken over.
        tov::clsFilter& crop = world_->Place("Crop");
        panel_->UpdateContent("xml", "filter", PanelItem::Key("Crop"));
        QCOMPARE(panel_->ParamCount(), 1);
        Type(panel_->txtParaValue(0), QStringLiteral("16"));
        QTest::keyClick(panel_->txtParaValue(0), Qt::Key_Return);
        QVERIFY(panel_->txtParaValue(0)->hasFocus());
        QCOMPARE(panel_->txtParaValue(0)->selectedText(), QStringLiteral("16"));
        QVERIFY(world_->ReadFile(world_->definitionsPath).find("value=\"16\"") ==
                std::string::npos);
        (void)crop;
    }

    void AValueTakenOverChangesTheScriptLine() {
        tov::clsFilter& source = world_->Place("Source");
        tov::clsFilter& filter = world_->Place("Blur");
        // Source's output is linked to Blur's first input, so Blur's clip row shows the variable
        // name of Source.
        world_->workplace.NewConnection(*source.ParentConnector(), *filter.InputList().front());
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        QCOMPARE(panel_->ParamCount(), 2);
        QCOMPARE(panel_->txtParaValue(0)->text(), QString::fromStdString(source.Variable));
        Type(panel_->txtParaValue(1), QStringLiteral("0.75"));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        QCOMPARE(filter.Params().Item("amount")->Value, std::string("0.75"));
        // The control's tooltip must equal the filter's script line, so both change together when
        // a value is taken over.
        const std::string line = filter.Control().ToolTipText();
        QVERIFY2(line.find("Blur(") != std::string::npos, line.c_str());
        QVERIFY2(line.find("0.75") != std::string::npos, line.c_str());
        QCOMPARE(line, filter.CodeLine());
        // The clip field is fed by links; it cannot be typed into.
        QVERIFY(panel_->txtParaValue(0)->isReadOnly());
    }

    // The typed text stays in the field beside the message, so that the user can correct
    // it (a file name with a double quote is not thrown away).
    void ARefusedValueKeepsTheOldOneAndSaysWhy() {
        tov::clsFilter& filter = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        const int bottom = Bottom(*panel_);
        const int height = panel_->height();
        const std::string lineBefore = filter.CodeLine();

        struct Case {
            int row;
            QString typed;
            const char* old;
            const char* why;
        };
        // Each typed text is refused: the field keeps the typed text, the parameter keeps the
        // value in `old`, and the message contains the reason in `why`.
        const Case cases[] = {
            {1, QStringLiteral("Width()/2)"), "640", "closes nothing"},
            {2, QStringLiteral("1,5"), "1.5", "comma outside brackets"},
            {3, QStringLiteral("(x > 2"), "True", "not closed"},
            {4, QStringLiteral("say \"hi\""), "Bilinear", "double quote"},
            {5, QStringLiteral("#FF0000"), "$000000", "comment"},
        };
        for (const Case& c : cases) {
            Type(panel_->txtParaValue(c.row), c.typed);
            QTest::keyClick(panel_->txtParaValue(c.row), Qt::Key_Return);
            QCOMPARE(panel_->txtParaValue(c.row)->text(), c.typed);
            // The parameter name is the second space-separated word of the row's caption: "int
            // width :" gives "width".
            QCOMPARE(filter.Params()
                         .Item(panel_->RowCaption(c.row).section(' ', 1, 1).toStdString())
                         ->Value,
                     std::string(c.old));
            QVERIFY2(panel_->ValueMessage().contains(QLatin1String(c.why)),
                     qPrintable(panel_->ValueMessage()));
            QVERIFY(panel_->ValueMessage().contains(QLatin1String("old value is kept")));
        }
        // Five refusals in a row leave the script line exactly as it was.
        QCOMPARE(filter.CodeLine(), lineBefore);
        QVERIFY(panel_->lblParaMessage->isVisible());
        // The message takes room of its own: the panel grew upwards.
        QVERIFY(panel_->height() > height);
        QCOMPARE(Bottom(*panel_), bottom);
        QVERIFY(panel_->lblParaMessage->geometry().bottom() < panel_->txtDescription->y());
        QVERIFY(panel_->lblParaMessage->y() > panel_->txtParaValue(5)->geometry().bottom());
        panel_->grab().save(tov::test::ScreenshotPath("panel-refused"));

        // A line break pasted in is refused as well.
        Activate(panel_->txtParaValue(4));
        // setText puts the line break in as a paste would; typing it would not work because Return
        // steps to the next field.
        panel_->txtParaValue(4)->setText(QStringLiteral("a\nb"));
        QTest::keyClick(panel_->txtParaValue(4), Qt::Key_Return);
        QVERIFY(panel_->ValueMessage().contains(QLatin1String("line break")));

        // A sound value afterwards is taken over and the message goes; an expression is one.
        Type(panel_->txtParaValue(1), QStringLiteral("Width()/2"));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        QCOMPARE(filter.Params().Item("width")->Value, std::string("Width()/2"));
        QVERIFY(panel_->ValueMessage().isEmpty());
        QVERIFY(!panel_->lblParaMessage->isVisible());
        QCOMPARE(panel_->height(), height);
        QCOMPARE(Bottom(*panel_), bottom);
    }

    void ACatalogueValueIsStoredInTheDefinitions() {
        panel_->UpdateContent("xml", "filter", PanelItem::Key("Crop"));
        tov::clsFilter& blur = world_->Place("Blur");
        (void)blur;
        // Two catalogue rows so that Enter moves the focus: Sample.
        panel_->UpdateContent("xml", "filter", PanelItem::Key("Sample"));
        // The row is looked up by caption rather than assumed, since catalogue rows leave out the
        // clip.
        const int width = RowOf(QStringLiteral("int width :"));
        QVERIFY(width >= 0);
        Type(panel_->txtParaValue(width), QStringLiteral("1280"));
        QTest::keyClick(panel_->txtParaValue(width), Qt::Key_Return);
        std::string text = world_->ReadFile(world_->definitionsPath);
        // The value is written into the definitions file as the parameter's value attribute beside
        // its name and type.
        QVERIFY(text.find("paramname=\"width\" paramtype=\"int\" value=\"1280\"") !=
                std::string::npos);
        // The next filter placed starts from the stored value.
        tov::clsFilter& placed = world_->Place("Sample");
        QCOMPARE(placed.Params().Item("width")->Value, std::string("1280"));

        // A refused value never reaches the file.
        Type(panel_->txtParaValue(width), QStringLiteral("12 px"));
        QTest::keyClick(panel_->txtParaValue(width), Qt::Key_Return);
        QCOMPARE(panel_->txtParaValue(width)->text(), QStringLiteral("12 px"));
        text = world_->ReadFile(world_->definitionsPath);
        QVERIFY(text.find("12 px") == std::string::npos);
    }

    // Values set on a chooser entry change the catalogue's defaults: the panel says so, and
    // only there.
    void CatalogueRowsSayTheyAreTheEntrysDefaults() {
        panel_->UpdateContent("xml", "filter", PanelItem::Key("Sample"));
        // The defaults label shows only for catalogue entries and sits between the last row and
        // the description.
        QVERIFY(panel_->lblDefaults->isVisible());
        QVERIFY(panel_->lblDefaults->text().startsWith(
            QStringLiteral("Defaults of the catalogue entry 'Sample'")));
        const int last = panel_->ParamCount() - 1;
        QVERIFY(panel_->lblDefaults->y() > panel_->txtParaValue(last)->geometry().bottom());
        QVERIFY(panel_->lblDefaults->geometry().bottom() < panel_->txtDescription->y());
        QVERIFY(panel_->txtDescription->geometry().bottom() < panel_->picBottom->y());
        panel_->grab().save(tov::test::ScreenshotPath("panel-catalogue-defaults"));

        tov::clsFilter& placed = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(placed));
        QVERIFY(!panel_->lblDefaults->isVisible());
    }

    // A file parameter: a browse button beside the field, the full path in the tooltip, and a
    // value outside the definition's bounds taken with a warning.
    void FilesAreBrowsedAndOutOfRangeValuesWarned() {
        // An extra definition is loaded from text: a string parameter holding a path and an int
        // with bounds 0 to 255. The path given is where the definition is said to come from.
        world_->defs.LoadObjectsFromText(
            "<filters><filter objectname='Open' description='Opens a file.' picture='AVISource' "
            "helpfile='' plugin='Core' category='Sources'><parameters>"
            "<parameter paramname='filename' paramtype='string' value='/clips/a.mkv' "
            "isoptional='False' max='' min='' paramlist='' paramstep='' description='The file'/>"
            "<parameter paramname='level' paramtype='int' value='255' isoptional='False' "
            "max='255' min='0' paramlist='' paramstep='' description='Opacity'/>"
            "</parameters><codelines/></filter></filters>",
            world_->dir.filePath(QStringLiteral("xml/extra.xml")).toStdString());
        tov::clsFilter& open = world_->Place("Open");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(open));
        // Only the file parameter gets a browse button; cmdBrowse answers nullptr for a row
        // without one.
        QToolButton* browse = panel_->cmdBrowse(0);
        QVERIFY(browse != nullptr);
        QVERIFY(browse->isVisible());
        QVERIFY(panel_->cmdBrowse(1) == nullptr);
        QVERIFY(browse->geometry().left() > panel_->txtParaValue(0)->geometry().right());
        QVERIFY(panel_->txtParaValue(0)->toolTip().contains(QStringLiteral("/clips/a.mkv")));

        // A long name with spaces checks that the tooltip shows the file name, a line break, then
        // the full path.
        const std::string chosen = "/media/clips/the holiday of 2024/a rather long name.mkv";
        nextFile_ = chosen;
        QTest::mouseClick(browse, Qt::LeftButton);
        // The picker is offered the current value so it can start from it.
        QCOMPARE(fileAsked_, std::vector<std::string>{"/clips/a.mkv"});
        QCOMPARE(open.Params().Item("filename")->Value, chosen);
        QCOMPARE(panel_->txtParaValue(0)->text(), QString::fromStdString(chosen));
        const QString tip = panel_->txtParaValue(0)->toolTip();
        QVERIFY(tip.contains(QStringLiteral("a rather long name.mkv\n") +
                             QString::fromStdString(chosen)));
        // Cancelled: nothing changes.
        nextFile_.reset();
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(open.Params().Item("filename")->Value, chosen);

        // 300 is above the maximum of 255 but is taken over anyway; the message warns instead of
        // saying the old value is kept.
        Type(panel_->txtParaValue(1), QStringLiteral("300"));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        QCOMPARE(open.Params().Item("level")->Value, std::string("300"));
        QVERIFY2(panel_->ValueMessage().contains(QLatin1String("above its maximum of 255")),
                 qPrintable(panel_->ValueMessage()));
        QVERIFY(!panel_->ValueMessage().contains(QLatin1String("old value is kept")));
        QVERIFY(panel_->lblParaMessage->isVisible());
        panel_->grab().save(tov::test::ScreenshotPath("panel-file-and-warning"));
        // An in-range value clears the warning.
        Type(panel_->txtParaValue(1), QStringLiteral("128"));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        QCOMPARE(open.Params().Item("level")->Value, std::string("128"));
        QVERIFY(panel_->ValueMessage().isEmpty());
    }

    void DoubleClickOnAColourOpensTheChooser() {
        tov::clsFilter& filter = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        QLineEdit* colour = panel_->txtParaValue(5);
        // The scripted picker answers "$FF8000" to the first double-click and is cancelled on the
        // second.
        nextColor_ = "$FF8000";
        QTest::mouseDClick(colour, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(colorAsked_, 1);
        QCOMPARE(colour->text(), QStringLiteral("$FF8000"));
        // Cancelled: the old text stays.
        nextColor_.reset();
        QTest::mouseDClick(colour, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(colorAsked_, 2);
        QCOMPARE(colour->text(), QStringLiteral("$FF8000"));
        // Other fields: no chooser.
        QTest::mouseDClick(panel_->txtParaValue(1), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(colorAsked_, 2);
        Activate(colour);
        // The chosen colour is only text in the field until Return takes it over into the
        // parameter.
        QTest::keyClick(colour, Qt::Key_Return);
        QCOMPARE(filter.Params().Item("color")->Value, std::string("$FF8000"));
    }

    void TheDesktopsColourChooserAnswersInColourText() {
        // Assigning a new panel destroys the scripted one; this panel uses a real QColorDialog.
        panel_ = MakePanel(true);
        tov::clsFilter& filter = world_->Place("Sample");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        QLineEdit* colour = panel_->txtParaValue(5);
        bool seen = false;
        QColor offered;
        auto answer = [&](bool accept) {
            // The single shot is armed before the double-click because the double-click blocks in
            // the chooser's modal loop; 50 ms later it answers from inside that loop. `accept` is
            // copied, as `answer`'s parameter is gone by then.
            QTimer::singleShot(50, [&seen, &offered, accept] {
                auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr) {
                    return;
                }
                seen = true;
                offered = dialog->currentColor();
                // QColor(18, 52, 86) is hex 12, 34, 56, so the field must read "$123456".
                dialog->setCurrentColor(QColor(18, 52, 86));
                accept ? dialog->accept() : dialog->reject();
            });
        };
        answer(true);
        QTest::mouseDClick(colour, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(seen);
        QCOMPARE(offered, QColor(Qt::black));
        QCOMPARE(colour->text(), QStringLiteral("$123456"));
        seen = false;
        // Reset to "$000000" so the cancelled chooser is again offered black and the text can be
        // seen not to change.
        colour->setText(QStringLiteral("$000000"));
        answer(false);
        QTest::mouseDClick(colour, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(seen);
        QCOMPARE(offered, QColor(Qt::black));
        QCOMPARE(colour->text(), QStringLiteral("$000000"));
    }

    void TheScriptModeIsAsTallAsTheScript() {
        tov::clsFilter& source = world_->Place("Source");
        tov::clsFilter& blur = world_->Place("Blur");
        tov::clsFilter& crop = world_->Place("Crop");
        // The chain Source, Blur, Crop, output gives a script of several lines.
        auto link = [&](tov::clsFilter& from, tov::clsFilter& to) {
            world_->workplace.NewConnection(*from.ParentConnector(), *to.InputList().front());
        };
        link(source, blur);
        link(blur, crop);
        link(crop, world_->workplace.OutputFilter());
        const int bottom = Bottom(*panel_);
        panel_->UpdateContent("workplace", "Script", {});
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Script"));
        QVERIFY(panel_->txtScript->isVisible());
        QVERIFY(!panel_->txtInformation->isVisible());
        QVERIFY(workplaceWindow_.organizeVisible);
        QString expected = QString::fromStdString(
            world_->workplace.CollectLines(world_->workplace.OutputFilter(), {}));
        // The collected script uses CRLF line ends while the text box holds LF, so the expected
        // text is converted before comparing.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(panel_->txtScript->toPlainText(), expected);
        QVERIFY2(expected.count(QLatin1Char('\n')) >= 2, qPrintable(expected));
        // A maximum of 0 means the script box is tall enough for the whole script.
        QCOMPARE(panel_->txtScript->verticalScrollBar()->maximum(), 0);
        QCOMPARE(Bottom(*panel_), bottom);
        panel_->grab().save(tov::test::ScreenshotPath("panel-script"));

        // Made smaller by the user, the box scrolls.
        panel_->resize(panel_->width(), panel_->BarHeight() + 30);
        QTRY_VERIFY(panel_->txtScript->verticalScrollBar()->maximum() > 0);
    }

    void AGraphShowsItsDescriptionAndWritesItBack() {
        // A graph from the catalogue shows its description in an editable box beside its label.
        panel_->UpdateContent("xml", "graph", PanelItem::Key("Soft"));
        QCOMPARE(panel_->picBottom->Caption(), QStringLiteral("Soft"));
        QVERIFY(panel_->lblGraphDescription->isVisible());
        QVERIFY(panel_->txtGraphDescription->isVisible());
        QCOMPARE(panel_->txtGraphDescription->toPlainText(), QStringLiteral("A blurred source."));
        QVERIFY(panel_->txtGraphDescription->x() > panel_->lblGraphDescription->geometry().right());
        panel_->grab().save(tov::test::ScreenshotPath("panel-graph"));

        Activate(panel_->txtGraphDescription);
        panel_->txtGraphDescription->selectAll();
        QTest::keyClicks(panel_->txtGraphDescription, QStringLiteral("Soft & <gentle>"));
        // Losing the focus writes the description back into the graph's own XML file.
        panel_->txtGraphDescription->clearFocus();
        const std::string file =
            world_->ReadFile(world_->dir.filePath("xml/tovGRF - Soft.xml").toStdString());
        // In the file the description is XML-escaped (& and < become &amp; and &lt;), while the
        // loaded definitions keep the plain text.
        QVERIFY2(file.find("description=\"Soft &amp; &lt;gentle") != std::string::npos,
                 file.c_str());
        QCOMPARE(world_->defs.Objects().Item("Soft")->Description, std::string("Soft & <gentle>"));
    }

    void AUserFunctionShowsThePictureButton() {
        tov::clsFilter& filter = world_->Place("Blur");
        // The picture button shows only for the "userfunction" action; the same filter shown as
        // "filter" hides it.
        panel_->UpdateContent("workplace", "userfunction", PanelItem::Of(filter));
        QVERIFY(panel_->cmdUserFuncPicture->isVisible());
        QCOMPARE(panel_->cmdUserFuncPicture->text(), QStringLiteral(" | Picture | "));
        QVERIFY(panel_->txtDescription->y() > panel_->cmdUserFuncPicture->geometry().bottom());
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(filter));
        QVERIFY(!panel_->cmdUserFuncPicture->isVisible());
    }

    void AValueTypedForAFilterThatWentIsDropped() {
        tov::clsFilter& crop = world_->Place("Crop");
        tov::clsFilter& blur = world_->Place("Blur");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(blur));
        Type(panel_->txtParaValue(1), QStringLiteral("3"));
        // Blur is deleted while 3 is still being typed into one of its fields.
        world_->workplace.DeleteFilter(blur);
        // The focus leaves after the filter has gone: nothing is written anywhere.
        panel_->txtParaValue(0)->setFocus();
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(crop));
        QCOMPARE(crop.Params().Item("left")->Value, std::string("8"));
    }

    void AValueBeingTypedIsTakenOverWhenTheContentChanges() {
        tov::clsFilter& crop = world_->Place("Crop");
        tov::clsFilter& blur = world_->Place("Blur");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(crop));
        Type(panel_->txtParaValue(1), QStringLiteral("24"));
        // Changing the content while a value is being typed takes that value over into the filter
        // that was shown, before the new filter's rows replace it.
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(blur));
        QCOMPARE(crop.Params().Item("left")->Value, std::string("24"));
        QCOMPARE(panel_->CurrentTitle(), std::string("Blur"));
    }

    void TheGraphsEditOperationIsUsedWhenGiven() {
        std::vector<std::string> edits;
        tov::InformationPanelServices services{world_->languages, world_->defs};
        services.Workplace = &world_->workplace;
        // With SetParameterValue given, a taken-over value goes through it instead of being
        // written by the panel; this one records each call and then sets the value.
        services.SetParameterValue = [&](tov::clsFilter& f, const std::string& p,
                                         const std::string& v) {
            edits.push_back(f.ObjectName + "." + p + "=" + v);
            f.Params().Item(p)->Value = v;
        };
        // This panel is built without a workplace window, help opener or pickers.
        panel_ = std::make_unique<frmInformation>(services, world_->ini, false);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
        tov::clsFilter& blur = world_->Place("Blur");
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(blur));
        Type(panel_->txtParaValue(1), QStringLiteral("2"));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        QCOMPARE(edits, std::vector<std::string>{"Blur.amount=2"});

        // An edit the graph refuses leaves the old value and says so.
        panel_.reset();
        // The same services are reused with an edit operation that always throws GraphError.
        services.SetParameterValue = [](tov::clsFilter&, const std::string&, const std::string&) {
            throw tov::GraphError("the graph is busy");
        };
        panel_ = std::make_unique<frmInformation>(services, world_->ini, false);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
        panel_->UpdateContent("workplace", "filter", PanelItem::Of(blur));
        Type(panel_->txtParaValue(1), QStringLiteral("3"));
        QTest::keyClick(panel_->txtParaValue(1), Qt::Key_Return);
        // The refused edit leaves the typed text in the field, the old value 2 in the parameter,
        // and the graph's error text in the message.
        QCOMPARE(panel_->txtParaValue(1)->text(), QStringLiteral("3"));
        QCOMPARE(blur.Params().Item("amount")->Value, std::string("2"));
        QVERIFY(panel_->ValueMessage().contains(QLatin1String("the graph is busy")));
    }
};

// QTEST_MAIN creates the application object and runs every private slot, with init and cleanup
// around each one.
QTEST_MAIN(frmInformationTest)
#include "frmInformationTest.moc"
