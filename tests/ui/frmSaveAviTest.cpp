// The export dialog and its compression dialog with real pointer and key events on the
// offscreen platform, exporting scripts of the built-in engine.
#include "ui/preview/frmSaveAvi.h"

#include "../support/ReadBack.h"
#include "app/INoticeSink.h"
#include "base/FileIo.h"
#include "ui/ToolWindow.h"
#include "ui/preview/frmCompression.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

using namespace tov;

namespace {

// One notice as shown: its text and title.
struct Shown {
    std::string text;
    std::string title;
};

// Notice sink that records information and warnings alike in one list, in order; the tests only
// count and read them.
class RecordingNotices : public INoticeSink {
public:
    void Information(const std::string& text, const std::string& title) override {
        shown.push_back({text, title});
    }
    void Warning(const std::string& text, const std::string& title) override {
        shown.push_back({text, title});
    }
    std::vector<Shown> shown;
};

// Script for the built-in engine: two header lines, colour bars of the given size in YV12, then
// Trim to the first `frames` frames, ending on v2. With frames = 5 the Trim line reads "Trim( v1,
// 0, 4)". Lines end in CRLF.
std::string Script(int width, int height, int frames) {
    return "### Tovalis Workbench          #\r\n"
           "### Code Section               #\r\n"
           "v1 = ColorBars( " +
           std::to_string(width) + ", " + std::to_string(height) +
           ", \"YV12\")\r\n"
           "v2 = Trim( v1, 0, " +
           std::to_string(frames - 1) + ")\r\n\r\nv2";
}

// Screenshots go into a tmp folder beside the test binary, which is created if it is missing.
QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/tmp"));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

// Runs `act` on the compression dialog as soon as it is shown modally.
void WhenCompressionShows(std::function<void(frmCompression&)> act) {
    // The zero timer fires from the event loop that the modal exec runs, so the test code runs
    // inside that loop. Until the active modal widget is a frmCompression, it tries again every 10
    // ms.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<frmCompression*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(10, [act] { WhenCompressionShows(act); });
            return;
        }
        // act runs inside the modal loop, so it has to close the dialog, or the click that opened
        // it never returns.
        act(*dialog);
    });
}

void Click(QWidget* widget) {
    // A left click at the widget's centre, in its own coordinates.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Where a slider's picture differs most from its groove colour: the handle's column.
int HandleX(const QImage& slider) {
    // The scan runs along the middle row, taking pixel x = 1 as the groove colour. It returns the
    // column with the largest summed RGB difference, and a tie keeps the leftmost column.
    const int y = slider.height() / 2;
    const QColor groove = slider.pixelColor(1, y);
    int bestX = 0;
    int bestDiff = -1;
    for (int x = 0; x < slider.width(); ++x) {
        const QColor c = slider.pixelColor(x, y);
        const int diff = std::abs(c.red() - groove.red()) + std::abs(c.green() - groove.green()) +
                         std::abs(c.blue() - groove.blue());
        if (diff > bestDiff) {
            bestDiff = diff;
            bestX = x;
        }
    }
    return bestX;
}

// Finds the row whose UserRole data names the encoder. An absent encoder gives (-1, -1), which
// hits no row, so a click there selects nothing.
QPoint CentreOf(QListWidget* list, const std::string& encoder) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString().toStdString() == encoder) {
            return list->visualItemRect(list->item(row)).center();
        }
    }
    return {-1, -1};
}

} // namespace

class frmSaveAviTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Shared by every test; init clears it.
    RecordingNotices notices_;
    // A new built-in engine is made for each test.
    std::unique_ptr<FrameServer> server_;

    // Absolute path inside the temporary folder.
    std::string Path(const QString& name) { return dir_.filePath(name).toStdString(); }
    // Every test writes to the same script path, overwriting it, after creating the avs folder.
    std::string WriteScript(int width, int height, int frames) {
        std::string path = Path(QStringLiteral("avs/tov - Temp.avs"));
        EnsureParentFolder(path);
        WriteFileAtomic(path, Script(width, height, frames));
        return path;
    }
    // Looks for leftover files with ".part-" in their names, at the top level of the temporary
    // folder only.
    bool AnyPartFile() {
        for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString())) {
            if (e.path().filename().string().find(".part-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private slots:
    void init() {
        FrameServerOptions options;
        // The built-in engine, with its index folder kept inside the temporary folder.
        options.Choice = Backend::Builtin;
        options.IndexFolder = Path(QStringLiteral("index"));
        server_ = std::make_unique<FrameServer>(options);
        notices_.shown.clear();
        // LastChoice is a shared value, cleared so that one test's remembered encoder does not
        // reach the next.
        frmSaveAvi::LastChoice() = {};
    }

    void TheDialogIsLaidOutAndProposesAFileInTheVideoFolder() {
        frmSaveAvi dialog(WriteScript(64, 48, 5), *server_, notices_);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The size and geometries are exact pixel values.
        QCOMPARE(dialog.size(), QSize(315, 107));
        QCOMPARE(dialog.picInlay->geometry(), QRect(20, 0, 295, 87));
        QCOMPARE(dialog.txtName->geometry(), QRect(34, 23, 207, 19));
        QCOMPARE(dialog.lblSetFile->geometry(), QRect(246, 24, 19, 17));
        QCOMPARE(dialog.lblSave->pos(), QPoint(34, 47));
        QCOMPARE(dialog.lblMessage->geometry(), QRect(34, 69, 237, 14));
        QCOMPARE(dialog.lblCancel->pos(), QPoint(266, 88));
        // The message starts empty and the progress bar hidden until a save runs.
        QCOMPARE(dialog.lblMessage->text(), QString());
        QVERIFY(!dialog.prgSave->isVisible());
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        // The proposed target is test1.avi in the user's movies folder.
        QCOMPARE(dialog.txtName->text(), QDir(videos).filePath(QStringLiteral("test1.avi")));

        const QImage shot = dialog.grab().toImage();
        // One point on the dark frame and one on the light inlay.
        QCOMPARE(shot.pixelColor(5, 5), QColor(0, 78, 128));
        QCOMPARE(shot.pixelColor(25, 5), QColor(170, 215, 236));
        QVERIFY(shot.save(ShotPath(QStringLiteral("frmSaveAvi-idle.png"))));

        // Without a save running, ShowProgress alone sets both the text and the bar.
        dialog.ShowProgress(42);
        QCOMPARE(dialog.lblMessage->text(), QStringLiteral("Saving - 42%"));
        QCOMPARE(dialog.prgSave->value(), 42);
    }

    void CancellingTheCompressionDialogKeepsTheExportDialogOpen() {
        frmSaveAvi dialog(WriteScript(64, 48, 5), *server_, notices_);
        dialog.txtName->setText(QString::fromStdString(Path(QStringLiteral("c.avi"))));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        bool seen = false;
        // Registered before the click, because the click blocks in the modal loop where the timer
        // fires.
        WhenCompressionShows([&](frmCompression& compression) {
            seen = true;
            Click(compression.lblCancel);
        });
        // Returns only after the compression dialog has closed and the save click is handled.
        Click(dialog.lblSave);
        QVERIFY(seen);
        // Cancelling compression writes no file, raises no notice and only sets the message.
        QCOMPARE(dialog.lblMessage->text(), QStringLiteral("User cancelled"));
        QVERIFY(dialog.isVisible());
        QVERIFY(!std::filesystem::exists(Path(QStringLiteral("c.avi"))));
        QVERIFY(notices_.shown.empty());
    }

    void SavingWithTheChosenEncoderAndQualityWritesTheFile() {
        frmSaveAvi dialog(WriteScript(96, 64, 20), *server_, notices_);
        const std::string target = Path(QStringLiteral("saved.avi"));
        // The proposal is replaced by typing the path with real key events.
        dialog.txtName->selectAll();
        QTest::keyClicks(dialog.txtName, QString::fromStdString(target));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // What the compression dialog showed, checked once it is closed: a failed check inside
        // would leave the modal dialog open.
        struct {
            // Defaults that fail the later checks if the callback never ran.
            bool exposed = false;
            QString qualityLabel;
            int minimum = 0;
            int maximum = 0;
            int proposed = 0;
            bool sliderEnabled = false;
            int sliderAfterTyping = 0;
            bool shotSaved = false;
        } seen;
        WhenCompressionShows([&](frmCompression& compression) {
            // The result is stored instead of checked with QVERIFY, for the reason given above.
            seen.exposed = QTest::qWaitForWindowExposed(&compression);
            QListWidget* list = compression.lstEncoders;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, "mpeg4"));
            seen.qualityLabel = compression.lblQuality->text();
            seen.minimum = compression.txtQuality->minimum();
            seen.maximum = compression.txtQuality->maximum();
            seen.proposed = compression.txtQuality->value();
            seen.sliderEnabled = compression.sldQuality->isEnabled();
            // The quality is replaced by typing 7; the slider is expected to follow the spin box.
            compression.txtQuality->selectAll();
            QTest::keyClicks(compression.txtQuality, QStringLiteral("7"));
            seen.sliderAfterTyping = compression.sldQuality->value();
            seen.shotSaved =
                compression.grab().save(ShotPath(QStringLiteral("frmCompression-mpeg4.png")));
            // OK closes the modal dialog, and the save then runs inside Click(lblSave).
            Click(compression.lblOK);
        });
        Click(dialog.lblSave);
        QVERIFY(seen.exposed);
        QCOMPARE(seen.qualityLabel, QStringLiteral("Quantiser"));
        QCOMPARE(seen.minimum, 1);
        QCOMPARE(seen.maximum, 31);
        // For mpeg4 the quantiser runs from 1 to 31 with 3 proposed.
        QCOMPARE(seen.proposed, 3);
        QVERIFY(seen.sliderEnabled);
        QCOMPARE(seen.sliderAfterTyping, 7);
        QVERIFY(seen.shotSaved);
        // A written file closes the dialog as accepted.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.LastResult().Outcome == ExportOutcome::Written);
        QVERIFY(notices_.shown.empty());
        // The file is read back to check its codec, frame count and width.
        const test::ReadBack back = test::Read(target);
        QCOMPARE(QString::fromStdString(back.codec), QStringLiteral("mpeg4"));
        QCOMPARE(back.frames, 20);
        QCOMPARE(back.width, 96);
        // The choice is kept in the shared LastChoice, quality included.
        QCOMPARE(frmSaveAvi::LastChoice().Encoder, std::string("mpeg4"));
        QCOMPARE(frmSaveAvi::LastChoice().Quality, std::optional<int>(7));
    }

    void CancelDuringTheSaveStopsItAndLeavesNoFile_data() {
        // Three ways to cancel; each row runs the test once.
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel clicked") << QStringLiteral("click");
        QTest::newRow("Esc pressed") << QStringLiteral("escape");
        QTest::newRow("window closed") << QStringLiteral("close");
    }

    void CancelDuringTheSaveStopsItAndLeavesNoFile() {
        QFETCH(QString, how);
        // 3000 frames of 640 by 480, so the save lasts long enough to be interrupted.
        frmSaveAvi dialog(WriteScript(640, 480, 3000), *server_, notices_);
        const std::string target = Path(QStringLiteral("long.avi"));
        dialog.txtName->setText(QString::fromStdString(target));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The compression dialog is skipped: ffv1 with no quality value, and accepted.
        dialog.ChooseCompression = [](Container, CompressionChoice& choice) {
            choice = {"ffv1", std::nullopt};
            return true;
        };
        // Watches the save from inside its progress calls and cancels a little way in; what it
        // sees is checked after the save, since a failed check in here would let the save run
        // to its end.
        QTimer watch;
        // fileButtonShown starts true and shotSaved starts true, since only the click row takes a
        // screenshot; a tick that never fires then fails the checks.
        bool clicked = false;
        bool barShown = false;
        bool fileButtonShown = true;
        QString message;
        bool shotSaved = true;
        bool visibleAfterCancel = false;
        int percentAtCancel = -1;
        // The ticks run from the event processing the save does in its progress calls. Each tick
        // does nothing until a save is running with the bar at 3 or more, and it acts only once.
        connect(&watch, &QTimer::timeout, [&] {
            if (clicked || !dialog.Saving()) {
                return;
            }
            if (dialog.prgSave->value() < 3) {
                return;
            }
            barShown = dialog.prgSave->isVisible();
            fileButtonShown = dialog.lblSetFile->isVisible();
            message = dialog.lblMessage->text();
            if (how == QStringLiteral("click")) {
                shotSaved = dialog.grab().save(ShotPath(QStringLiteral("frmSaveAvi-saving.png")));
            }
            clicked = true;
            // The percentage is read just before cancelling, for the check that the save stopped.
            percentAtCancel = dialog.prgSave->value();
            if (how == QStringLiteral("click")) {
                Click(dialog.lblCancel);
            } else if (how == QStringLiteral("escape")) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                dialog.close();
            }
            // Read right after the request, while the save loop is still unwinding.
            visibleAfterCancel = dialog.isVisible();
        });
        // A tick every 20 ms.
        watch.start(20);
        // Returns once the save has stopped.
        Click(dialog.lblSave);
        watch.stop();
        QVERIFY(clicked);
        QVERIFY(barShown);
        QVERIFY(!fileButtonShown);
        QVERIFY2(QRegularExpression(QStringLiteral("^Saving - \\d+%$")).match(message).hasMatch(),
                 qPrintable(message));
        QVERIFY(shotSaved);
        // The dialog stays until the save has stopped.
        QVERIFY(visibleAfterCancel);
        // Stopped within a frame of the cancel: the bar (a step per 30 frames) went no further.
        QCOMPARE(dialog.prgSave->value(), percentAtCancel);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.LastResult().Outcome == ExportOutcome::Cancelled);
        QVERIFY(notices_.shown.empty());
        // Neither the target nor any partial file is left behind.
        QVERIFY(!std::filesystem::exists(target));
        QVERIFY(!AnyPartFile());
    }

    void APressOnTheFrameMovesTheDialog() {
        frmSaveAvi dialog(WriteScript(64, 48, 3), *server_, notices_);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint before = dialog.pos();
        // Pressed at y = 98, below the inlay's bottom edge at 86, on the frame itself; a 40, 20
        // drag moves the window the same distance.
        QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(150, 98));
        QTest::mouseMove(&dialog, QPoint(190, 118));
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(190, 118));
        QCOMPARE(dialog.pos(), before + QPoint(40, 20));
    }

    void AScriptThatCannotBeOpenedIsNamedAndTheDialogStaysUsable() {
        const std::string script = Path(QStringLiteral("avs/missing.avs"));
        frmSaveAvi dialog(script, *server_, notices_);
        dialog.txtName->setText(QString::fromStdString(Path(QStringLiteral("m.avi"))));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Save with a script path that does not exist.
        Click(dialog.lblSave);
        QCOMPARE(notices_.shown.size(), std::size_t(1));
        // The notice names the script path after a fixed prefix.
        QVERIFY(QString::fromStdString(notices_.shown[0].text)
                    .startsWith(QString::fromStdString(
                        "There was an error working with the file:\n" + script)));
        QCOMPARE(notices_.shown[0].title, std::string("Tovalis Workbench"));
        QVERIFY(dialog.isVisible());
        // The dialog can still be closed with Cancel.
        QVERIFY(dialog.lblCancel->isEnabled());
        Click(dialog.lblCancel);
        QVERIFY(!dialog.isVisible());
    }

    void AFailedSaveClosesTheDialogAndNamesTheTarget() {
        frmSaveAvi dialog(WriteScript(64, 48, 5), *server_, notices_);
        // The target's folders do not exist, so writing fails.
        const std::string target = Path(QStringLiteral("no/such/folder/x.avi"));
        dialog.txtName->setText(QString::fromStdString(target));
        // Accepts without touching the choice, so its initial value is used.
        dialog.ChooseCompression = [](Container, CompressionChoice&) { return true; };
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Click(dialog.lblSave);
        // A failed write closes the dialog, and the notice names the target followed by a blank
        // line.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(notices_.shown.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(notices_.shown[0].text)
                    .startsWith(QString::fromStdString(
                        "There was an error working with the file:\n" + target + "\n\n")));
    }

    void TheTargetNameIsCheckedBeforeAnythingIsOpened() {
        frmSaveAvi dialog(WriteScript(64, 48, 3), *server_, notices_);
        bool asked = false;
        // Records that it was asked, and accepts only for the AVI container.
        dialog.ChooseCompression = [&](Container container, CompressionChoice& choice) {
            asked = true;
            choice = {"ffv1", std::nullopt};
            return container == Container::Avi;
        };
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // An unsupported extension is refused before compression is asked.
        dialog.txtName->setText(QString::fromStdString(Path(QStringLiteral("clip.mov"))));
        Click(dialog.lblSave);
        QCOMPARE(dialog.lblMessage->text(), QStringLiteral("Name an .avi, .mkv or .mp4 file"));
        QVERIFY(!asked);
        // No extension: the dialog's default one is added.
        dialog.txtName->setText(QString::fromStdString(Path(QStringLiteral("clip"))));
        // Return in the name field saves just as the Save label does.
        QTest::keyClick(dialog.txtName, Qt::Key_Return);
        QVERIFY(asked);
        // The missing extension becomes .avi, the container passed on, so the save goes ahead and
        // writes the file.
        QCOMPARE(dialog.txtName->text(), QString::fromStdString(Path(QStringLiteral("clip.avi"))));
        QVERIFY(std::filesystem::exists(Path(QStringLiteral("clip.avi"))));
    }

    void TheCompressionDialogOffersOnlyWhatTheContainerTakes() {
        // Opened for MP4 with an encoder that MP4 does not take.
        frmCompression dialog(Container::Mp4, {"huffyuv", std::nullopt});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget* list = dialog.lstEncoders;
        // The list shows every encoder, unfit ones included.
        QCOMPARE(list->count(), int(AvailableEncoders().size()));
        // huffyuv does not fit MP4: the dialog starts on the first encoder that does.
        const ExportEncoder* first = nullptr;
        // The first fitting encoder in list order.
        for (const ExportEncoder& e : AvailableEncoders()) {
            if (first == nullptr && e.Fits(Container::Mp4)) {
                first = &e;
            }
        }
        QVERIFY(first != nullptr);
        QCOMPARE(dialog.Choice().Encoder, first->Name);
        // Clicking an unfit encoder leaves the choice unchanged.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, "huffyuv"));
        QCOMPARE(dialog.Choice().Encoder, first->Name);
        QVERIFY(!dialog.SelectEncoder("huffyuv"));
        // Runs only where libx264 is available.
        if (FindEncoder("libx264") != nullptr) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CentreOf(list, "libx264"));
            QCOMPARE(dialog.lblQuality->text(), QStringLiteral("Rate factor"));
            // For libx264 a rate factor of 18 is proposed.
            QCOMPARE(dialog.txtQuality->value(), 18);
            // Better to the right, on the screen and with the arrow keys.
            QTest::keyClick(dialog.sldQuality, Qt::Key_Right);
            // The Right key lowers the rate factor by one: 18 becomes 17.
            QCOMPARE(dialog.txtQuality->value(), 17);
            const QImage worst = dialog.sldQuality->grab().toImage();
            dialog.txtQuality->setValue(0);
            const QImage best = dialog.sldQuality->grab().toImage();
            // A lower value draws the handle further right, so 0 lies right of 17.
            QVERIFY(HandleX(best) > HandleX(worst));
        }
        QVERIFY(dialog.grab().save(ShotPath(QStringLiteral("frmCompression-mp4.png"))));

        // Opened for a lossless encoder with no quality value.
        frmCompression lossless(Container::Avi, {"ffv1", std::nullopt});
        lossless.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lossless));
        // Both quality controls are disabled.
        QVERIFY(!lossless.txtQuality->isEnabled());
        QVERIFY(!lossless.sldQuality->isEnabled());
        QCOMPARE(lossless.lblQualityNote->text(), QStringLiteral("Every frame kept exactly"));
        // The choice carries no quality.
        QCOMPARE(lossless.Choice().Quality, std::optional<int>());
        // Return accepts the dialog.
        QTest::keyClick(&lossless, Qt::Key_Return);
        QCOMPARE(lossless.result(), int(QDialog::Accepted));
        QVERIFY(lossless.grab().save(ShotPath(QStringLiteral("frmCompression-ffv1.png"))));
    }
};

QTEST_MAIN(frmSaveAviTest)
#include "frmSaveAviTest.moc"
