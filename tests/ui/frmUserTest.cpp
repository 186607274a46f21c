// The user-object dialog with real events on the offscreen platform: the picture tray
// without masks, picking with the red frame, OK refused until every entry is given, names
// that cannot become file names, cancel, and a new opening without a pick.
#include "PanelTestSupport.h"

#include "ui/frmUser.h"

#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

using tov::frmUser;
using tov::PictureTray;

namespace {

// Each UpdateContent call is stored as "source|action|text". The tests can then compare calls as
// strings such as "|error|errDlg01", where the source is empty.
class RecordingPanel : public tov::IInformationPanel {
public:
    void UpdateContent(const std::string& source, const std::string& action,
                       const tov::PanelItem& item) override {
        shown.push_back(source + "|" + action + "|" + item.Text);
    }
    std::vector<std::string> shown;
};

// The picture store's keys as the workplace window keeps them.
std::vector<std::string> StoreKeys() {
    // There are 29 named keys. Six of them contain "Mask": Mask, Mask01, Mask10, Mask11, Mask21
    // and Mask31.
    std::vector<std::string> keys = {
        "Effects",   "Colorbars", "Color",     "Special", "Audio",     "Info",
        "Interlace", "Layer",     "Mask",      "Output",  "Resize",    "Restoration",
        "AVISource", "AvsSource", "WavSource", "Tool",    "GreyScale", "AssumeFields",
        "ColorBars", "BlurSharp", "Amplify",   "Loop",    "Compare",   "Black",
        "Mask01",    "Mask10",    "Mask11",    "Mask21",  "Mask31"};
    for (int i = 1; i <= 24; ++i) {
        // The field width is 2 with '0' padding, which gives User01 through User24 and, below,
        // Red01 through Red11.
        keys.push_back(QStringLiteral("User%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    }
    for (int i = 1; i <= 11; ++i) {
        keys.push_back(QStringLiteral("Red%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    }
    // 29 + 24 + 11 = 64 keys in all. Dropping the six mask keys gives the 58 tray pictures the
    // tests expect.
    return keys;
}

// The middle of a tray cell, in tray coordinates.
QPoint Cell(int row, int column) {
    // The cell origin is shifted past the tray's 2-pixel left margin and 8-pixel top margin. The
    // extra 30 and 20 put the point well inside the cell, away from the frame lines.
    return {column * PictureTray::kCellWidth + 2 + 30, row * PictureTray::kCellHeight + 8 + 20};
}

} // namespace

// A single fixture object serves all the slots. The picture store is built once, while init and
// cleanup rebuild the world and the dialog around every test.
class frmUserTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tov::test::PanelWorld> world_;
    tov::test::FakePictures pictures_{StoreKeys()};
    RecordingPanel panel_;
    // dialog_ is declared last, so it is destroyed before the store and the panel it refers to.
    std::unique_ptr<frmUser> dialog_;

    tov::UserObjectDialogValues Proposal() {
        tov::UserObjectDialogValues values;
        values.DialogHeading = "New Graph";
        values.DialogName = "Soft";
        values.DialogDescription = "A blurred source.";
        values.DialogPicture = "from the caller";
        return values;
    }

    // Load runs before show. The wait for exposure makes sure the mouse clicks that follow reach
    // mapped widgets.
    void Open(const tov::UserObjectDialogValues& values) {
        dialog_->Load(values);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    void Pick(int row, int column) {
        QTest::mouseClick(dialog_->picTray, Qt::LeftButton, {}, Cell(row, column));
    }

private slots:
    void init() {
        world_ = std::make_unique<tov::test::PanelWorld>();
        // Clearing the panel drops the calls recorded by the previous test, so exact comparisons
        // against shown start empty.
        panel_ = {};
        // The dialog gets a new world's languages each time. cleanup resets dialog_ before world_,
        // so the dialog never outlives them.
        dialog_ = std::make_unique<frmUser>(pictures_, world_->languages, &panel_);
        Open(Proposal());
    }
    void cleanup() {
        dialog_.reset();
        world_.reset();
    }

    void TheTrayHoldsEveryFaceButTheMasksClosedUp() {
        PictureTray* tray = dialog_->picTray;
        // 58 is the 64 store keys minus the six mask keys.
        QCOMPARE(tray->PictureCount(), 58);
        std::vector<std::string> faces;
        for (const std::string& key : StoreKeys()) {
            if (key.find("Mask") == std::string::npos) {
                faces.push_back(key);
            }
        }
        for (int n = 0; n < 58; ++n) {
            // The tray fills 4 columns row by row with no gaps: picture n sits at row n / 4,
            // column n % 4. The last one, n = 57, is at (14, 1).
            QCOMPARE(tray->KeyAt(n / 4, n % 4), faces[static_cast<std::size_t>(n)]);
        }
        // Column 4 is outside the tray, and (14, 2) is the first cell after picture 57. Both
        // return an empty key, as does row 21, which lies past the end.
        QCOMPARE(tray->KeyAt(0, 4), std::string());
        QCOMPARE(tray->KeyAt(14, 2), std::string());
        QCOMPARE(tray->KeyAt(21, 0), std::string());
        // Columns 65 pixels apart; height (58 / 4 + 1) x 48 + 1.
        QCOMPARE(tray->width(), 4 * 65 + 2);
        QCOMPARE(tray->height(), 745);
        // The mask colour is left out.
        const QImage image = tray->grab().toImage();
        // The pixel lies just inside the first cell, at the cell's 2-pixel and 8-pixel offset plus
        // a small margin.
        QCOMPARE(image.pixelColor(11 + 3, 9 + 3), QColor(170, 215, 236));
    }

    void TheDialogIsLaidOutAroundTheTray() {
        QCOMPARE(dialog_->picInlay->pos(), QPoint(20, 0));
        QCOMPARE(dialog_->picInlay->width(), 15 + dialog_->picTray->width() + 2);
        QCOMPARE(dialog_->width(), dialog_->picInlay->width() + 22);
        QCOMPARE(dialog_->height(), dialog_->picInlay->height() + 22);
        QCOMPARE(dialog_->scrPics->x(), dialog_->picView->width());
        QCOMPARE(dialog_->picView->width(), dialog_->picTray->width());
        // QRect::right() is left + width - 1, so the minus one turns the check into a 3-pixel gap
        // to the dialog edge and a 2-pixel gap between OK and cancel.
        QCOMPARE(dialog_->lblCancel->geometry().right(), dialog_->width() - 3 - 1);
        QCOMPARE(dialog_->lblOk->geometry().right(), dialog_->lblCancel->x() - 2 - 1);
        QCOMPARE(dialog_->lblOk->y(), dialog_->picInlay->height() + 2);
        QCOMPARE(dialog_->lblOk->text(), QStringLiteral("| ok |"));
        QCOMPARE(dialog_->lblCancel->text(), QStringLiteral("| cancel |"));
        QCOMPARE(dialog_->lblOk->toolTip(), QStringLiteral("Save the object."));
        QCOMPARE(dialog_->txtName->text(), QStringLiteral("Soft"));
        QCOMPARE(dialog_->txtDescription->toPlainText(), QStringLiteral("A blurred source."));
        QVERIFY(dialog_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(dialog_->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog_->isModal());
        // Scrolled by 7 pixels; the bar moves the tray.
        QCOMPARE(dialog_->scrPics->value(), 7);
        QCOMPARE(dialog_->picTray->y(), -7);
        // The scroll range equals the hidden part of the tray: its height minus the visible view.
        QCOMPARE(dialog_->scrPics->maximum(),
                 dialog_->picTray->height() - dialog_->picView->height());
        QCOMPARE(dialog_->scrPics->singleStep(), 24);
        QCOMPARE(dialog_->scrPics->pageStep(), 49);
        dialog_->scrPics->setValue(7 + 49);
        // One page step from 7 gives 56, and the tray moves up by the same amount. The value is
        // then set back to 7 so the image grabbed below matches the starting state.
        QCOMPARE(dialog_->picTray->y(), -56);
        dialog_->scrPics->setValue(7);
        // The heading on the dialog's bottom left.
        const QImage image = dialog_->grab().toImage();
        bool white = false;
        // Only some pixel lighter than 200 is looked for in a small strip at the bottom left. This
        // shows the heading is drawn there without fixing its font.
        for (int x = 20; x < 60 && !white; ++x) {
            for (int y = dialog_->height() - 20; y < dialog_->height() - 2 && !white; ++y) {
                white = image.pixelColor(x, y).lightness() > 200;
            }
        }
        QVERIFY(white);
        QCOMPARE(image.pixelColor(10, 50), QColor(0, 78, 128));
    }

    void PickingDrawsTheRedFrameAndMovesIt() {
        PictureTray* tray = dialog_->picTray;
        Pick(0, 1);
        QCOMPARE(tray->SelectedPicture(), std::string("Colorbars"));
        // The frame for row 0, column 1 runs from x 66 to 131 and y 7 to 56. It begins one pixel
        // before the cell's content, at 65 + 1, and just above the 8-pixel top margin.
        QCOMPARE(tray->SelectionBox(), QRect(QPoint(66, 7), QPoint(131, 56)));
        Pick(1, 2);
        QCOMPARE(tray->SelectedPicture(), std::string("Interlace"));
        const QImage image = tray->grab().toImage();
        // For row 1, column 2 the frame's left edge is at x 2 * 65 + 1 = 131 and its bottom edge
        // at y 49 + 56 = 105. The rows are 49 pixels apart.
        QCOMPARE(image.pixelColor(2 * 65 + 1, 49 + 30), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(2 * 65 + 40, 49 + 56), QColor(255, 0, 0));
        // The first frame is gone.
        QVERIFY(image.pixelColor(66, 30) != QColor(255, 0, 0));
        QVERIFY(image.pixelColor(100, 7) != QColor(255, 0, 0));
        dialog_->grab().save(tov::test::ScreenshotPath("user-dialog"));

        // Places that pick nothing: the top 8 pixels, the leftmost 2, the fifth column, the
        // empty cells after the last picture.
        const QPoint nothing[] = {{40, 3}, {1, 30}, {4 * 65 + 2 + 1, 30}, Cell(14, 2), Cell(20, 3)};
        for (const QPoint& at : nothing) {
            QTest::mouseClick(tray, Qt::LeftButton, {}, at);
            // The coordinates are printed on failure, so the test names the point that changed the
            // pick.
            QVERIFY2(tray->SelectedPicture() == "Interlace",
                     qPrintable(QStringLiteral("%1, %2").arg(at.x()).arg(at.y())));
        }
        // Anywhere inside a cell picks it.
        QTest::mouseClick(tray, Qt::LeftButton, {}, QPoint(2, 8));
        QCOMPARE(tray->SelectedPicture(), std::string("Effects"));
        QTest::mouseClick(tray, Qt::LeftButton, {}, QPoint(3 * 65 + 2 + 64, 13 * 49 + 8 + 48));
        QCOMPARE(tray->SelectedPicture(), tray->KeyAt(13, 3));
    }

    void OkWithoutANameIsRefusedUntilOneIsGiven() {
        dialog_->txtName->clear();
        // The labels act as buttons here: a left click on lblOk tries to accept.
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(dialog_->isVisible());
        // A refusal is reported to the panel exactly once, with an empty source, the action
        // "error" and the text key errDlg01.
        QCOMPARE(panel_.shown, std::vector<std::string>{"|error|errDlg01"});
        QVERIFY(dialog_->Message().startsWith(QStringLiteral("Please give the object a name")));
        QVERIFY(dialog_->lblMessage->isVisible());
        // The message is placed inside the picture area, above the strip that holds OK.
        QVERIFY(dialog_->lblMessage->geometry().bottom() < dialog_->picInlay->height());
        QVERIFY(dialog_->lblOk->y() > dialog_->lblMessage->geometry().bottom());
        dialog_->grab().save(tov::test::ScreenshotPath("user-dialog-refused"));

        dialog_->txtName->setText(QStringLiteral("Soft"));
        // A picture is picked again here so the check below can tie DialogPicture to a known cell,
        // (2, 0).
        Pick(2, 0);
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        const tov::UserObjectDialogValues& values = dialog_->Values();
        QVERIFY(values.DialogConfirmed);
        QCOMPARE(values.DialogName, std::string("Soft"));
        QCOMPARE(values.DialogDescription, std::string("A blurred source."));
        QCOMPARE(values.DialogPicture, dialog_->picTray->KeyAt(2, 0));
        QCOMPARE(values.DialogHeading, std::string("New Graph"));
    }

    // The caller's check refuses a name another object holds, saying which, and the dialog
    // stays open with what was typed.
    void ANameTheCallerRefusesKeepsTheDialogOpen() {
        tov::UserObjectDialogValues values = Proposal();
        values.DialogName = "Blur";
        // An empty string accepts the name. Any other text refuses it and becomes the dialog's
        // message.
        values.NameCheck = [](const std::string& name) -> std::string {
            return name == "Blur" ? "The name 'Blur' is taken by the filter 'Blur'." : "";
        };
        Open(values);
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(dialog_->isVisible());
        // DialogConfirmed stays false after a refused OK. It turns true only once a checked OK
        // succeeds.
        QVERIFY(!dialog_->Values().DialogConfirmed);
        QVERIFY(dialog_->Message().contains(QLatin1String("the filter 'Blur'")));
        QCOMPARE(dialog_->txtName->text(), QStringLiteral("Blur"));
        dialog_->txtName->setText(QStringLiteral("Soft blur"));
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(dialog_->Values().DialogConfirmed);
        QCOMPARE(dialog_->Values().DialogName, std::string("Soft blur"));
    }

    void EmptiedEntriesAndUnusableNamesAreRefused() {
        Pick(0, 0);
        struct Case {
            QString name;
            QString description;
            const char* why;
        };
        // An empty name and an empty description are both refused with the same request for a
        // name.
        const Case cases[] = {
            {QString(), QStringLiteral("d"), "Please give the object a name"},
            {QStringLiteral("n"), QString(), "Please give the object a name"},
            {QStringLiteral("a/b"), QStringLiteral("d"), "path separator"},
            {QStringLiteral("a\\b"), QStringLiteral("d"), "path separator"},
            {QStringLiteral(".."), QStringLiteral("d"), "names a folder"},
            {QStringLiteral("0"), QStringLiteral("d"), "cannot be read"},
        };
        // The cases run one after another on the same dialog. Each refusal must leave it open with
        // the matching reason and the values unconfirmed.
        for (const Case& c : cases) {
            dialog_->txtName->setText(c.name);
            dialog_->txtDescription->setPlainText(c.description);
            QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
            QVERIFY2(dialog_->isVisible(), qPrintable(c.name));
            QVERIFY2(dialog_->Message().contains(QLatin1String(c.why)),
                     qPrintable(dialog_->Message()));
            QVERIFY(!dialog_->Values().DialogConfirmed);
        }
        // rfind with start position 0 equals 0 only if the last panel text begins with "|error|".
        QCOMPARE(panel_.shown.back().rfind("|error|", 0), std::size_t(0));
        // Typed names with letters of any script are fine.
        dialog_->txtName->setText(QStringLiteral("Überblick 2"));
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->Values().DialogName, std::string("Überblick 2"));
    }

    void CancelKeepsTheCallersValues() {
        Pick(0, 3);
        dialog_->txtName->setText(QStringLiteral("Other"));
        QTest::mouseClick(dialog_->lblCancel, Qt::LeftButton);
        QVERIFY(!dialog_->isVisible());
        const tov::UserObjectDialogValues& values = dialog_->Values();
        QVERIFY(!values.DialogConfirmed);
        // Cancel leaves the caller's name and picture untouched, even though a new name was typed
        // and another picture picked.
        QCOMPARE(values.DialogName, std::string("Soft"));
        QCOMPARE(values.DialogPicture, std::string("from the caller"));
    }

    // Every opening starts with a picture picked, so OK needs no extra step: the caller's,
    // scrolled into view, or the first.
    void ANewOpeningStartsWithAPicturePicked() {
        PictureTray* tray = dialog_->picTray;
        // Proposal's picture, "from the caller", is not a store key, so the first cell is picked.
        // Its frame spans (1, 7) to (66, 56).
        QCOMPARE(tray->SelectedPicture(), tray->KeyAt(0, 0));
        QCOMPARE(tray->SelectionBox(), QRect(QPoint(1, 7), QPoint(66, 56)));
        dialog_->grab().save(tov::test::ScreenshotPath("save-dialog"));
        Pick(1, 1);
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(dialog_->Values().DialogConfirmed);

        tov::UserObjectDialogValues values = Proposal();
        // Row 9 lies below the first view, so this opening has to scroll to show the caller's
        // pick.
        values.DialogPicture = tray->KeyAt(9, 2);
        Open(values);
        QCOMPARE(tray->SelectedPicture(), tray->KeyAt(9, 2));
        // The refusal text and state of an earlier opening do not carry into a new Load.
        QVERIFY(dialog_->Message().isEmpty());
        // The visible band in tray coordinates starts at the scroll value and is as tall as the
        // view.
        const QRect shown(0, dialog_->scrPics->value(), tray->width(), dialog_->picView->height());
        QVERIFY(shown.contains(tray->SelectionBox()));
        QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->Values().DialogPicture, tray->KeyAt(9, 2));
    }

    void ShowDialogRunsModallyAndFillsTheValues() {
        dialog_->hide();
        tov::UserObjectDialogValues values = Proposal();
        values.DialogHeading = "New Userfunction";
        bool shown = false;
        // ShowDialog blocks in a modal loop, and this timer fires inside that loop to fill in and
        // accept the dialog. The captured local outlives it because ShowDialog returns first.
        QTimer::singleShot(50, this, [this, &shown] {
            shown = dialog_->isVisible();
            dialog_->txtName->setText(QStringLiteral("Twice"));
            Pick(0, 2);
            QTest::mouseClick(dialog_->lblOk, Qt::LeftButton);
            // A refused OK leaves the dialog open: closed here, the checks below say why.
            if (dialog_->isVisible()) {
                dialog_->reject();
            }
        });
        // The results are written back into values itself, so the checks below read the caller's
        // struct and not the dialog.
        dialog_->ShowDialog(values);
        QVERIFY(shown);
        QVERIFY2(values.DialogConfirmed, qPrintable(dialog_->Message()));
        QCOMPARE(values.DialogName, std::string("Twice"));
        // Cell (0, 2) is the third key, Color.
        QCOMPARE(values.DialogPicture, std::string("Color"));
        QCOMPARE(values.DialogHeading, std::string("New Userfunction"));

        // A short tray starts at a position inside its range.
        tov::test::FakePictures few({"Color", "Mask01", "Tool"});
        frmUser small(few, world_->languages, nullptr);
        small.Load(Proposal());
        QCOMPARE(small.picTray->PictureCount(), 2);
        QVERIFY(small.scrPics->value() <= small.scrPics->maximum());
        // The tray's y is always the negative of the scroll value, as in the full-size dialog.
        QCOMPARE(small.picTray->y(), -small.scrPics->value());
    }
};

// QTEST_MAIN runs every slot with init and cleanup around each one. The moc include builds the
// meta-object for the Q_OBJECT class declared in this file.
QTEST_MAIN(frmUserTest)
#include "frmUserTest.moc"
