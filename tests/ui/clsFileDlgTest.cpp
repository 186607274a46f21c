// The save dialog driven by real key presses on the offscreen platform.
#include "ui/clsFileDlg.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using tov::clsFileDlg;

namespace {

// Runs `act` on the dialog once it is up; a dialog that never shows fails the test.
void WhenDialogShows(std::function<void(QFileDialog&, QLineEdit&)> act) {
    // The timer is parented to the application so that it outlives this function.
    // VBGetSaveFileName blocks in the dialog's modal loop, so the test cannot reach the dialog
    // directly; instead the timer polls every 10 ms from inside that loop until a modal
    // QFileDialog is active.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [act, timer, tries = 0]() mutable {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            // 200 tries at 10 ms give the dialog about two seconds to appear before the whole test
            // run is aborted.
            if (++tries > 200) {
                qFatal("the save dialog did not show");
            }
            return;
        }
        // Stopped on the first tick that finds the dialog, so `act` runs once per call;
        // deleteLater defers the deletion until this slot has returned.
        timer->stop();
        timer->deleteLater();
        // The file name box is looked up by its object name in the widget-based QFileDialog;
        // typing into it is how a user's answer is simulated.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (edit == nullptr) {
            // Closed first: a dialog left open would hold the test until it times out.
            dialog->reject();
            QFAIL("the save dialog has no file name box");
        }
        // `act` runs inside the dialog's modal loop; the Return or Escape it sends ends that loop
        // and lets VBGetSaveFileName return.
        act(*dialog, *edit);
    });
    timer->start();
}

} // namespace

class clsFileDlgTest : public QObject {
    Q_OBJECT

private slots:
    void StartsWithTheDocumentedDefaults() {
        clsFileDlg dlg;
        QCOMPARE(dlg.OwnerHwnd, nullptr);
        QVERIFY(dlg.FileMustExist);
        QVERIFY(!dlg.MultiSelect);
        QVERIFY(dlg.HideReadOnly);
        QVERIFY(dlg.OverwritePrompt);
        QCOMPARE(QString::fromStdString(dlg.DlgTitle), QString("Tovalis Workbench"));
        QCOMPARE(dlg.FilterIndex, 0);
        QCOMPARE(dlg.Flags, 0);
        QVERIFY(dlg.Filter.empty());
        QVERIFY(dlg.DefaultExt.empty());
    }

    // FilterIndex 2 picks the second description|pattern pair of Filter, which the dialog shows as
    // "All files (*.*)".
    void ConfirmedTakesTheTypedNameAndRemembersTheChoice() {
        QTemporaryDir dir;
        clsFileDlg dlg;
        dlg.DlgTitle = "Choose Location and Name to Save New AVI File";
        dlg.DefaultExt = "avi";
        dlg.InitDirectory = dir.path().toStdString();
        dlg.Filter = "AVI files|*.avi|All files|*.*";
        dlg.FilterIndex = 2;
        std::string name = "proposed.avi";
        std::string title = "proposed.avi";
        QString seenTitle, seenProposal, seenFilter;
        WhenDialogShows([&](QFileDialog& dialog, QLineEdit& edit) {
            seenTitle = dialog.windowTitle();
            seenProposal = edit.text();
            seenFilter = dialog.selectedNameFilter();
            edit.selectAll();
            // "export" is typed without an extension; DefaultExt "avi" turns it into export.avi
            // inside the temporary folder.
            QTest::keyClicks(&edit, "export");
            QTest::keyClick(&edit, Qt::Key_Return);
        });
        QVERIFY(dlg.VBGetSaveFileName(name, title));
        QCOMPARE(seenTitle, QString("Choose Location and Name to Save New AVI File"));
        QCOMPARE(seenProposal, QString("proposed.avi"));
        QCOMPARE(seenFilter, QString("All files (*.*)"));
        QCOMPARE(QString::fromStdString(name), dir.filePath("export.avi"));
        QCOMPARE(QString::fromStdString(title), QString("export.avi"));
        // After a confirmed choice, Filter is cut down to the chosen pair and InitDirectory holds
        // the full path of the chosen file, not just its folder.
        QCOMPARE(dlg.FilterIndex, 2);
        QCOMPARE(QString::fromStdString(dlg.Filter), QString("All files|*.*"));
        QCOMPARE(QString::fromStdString(dlg.InitDirectory), dir.filePath("export.avi"));

        // The next dialog opens where the last file went.
        QString seenFolder;
        WhenDialogShows([&](QFileDialog& dialog, QLineEdit&) {
            seenFolder = dialog.directory().absolutePath();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        std::string again, againTitle;
        // The second dialog is cancelled with Escape; only the folder it opened in is checked, not
        // its result.
        dlg.VBGetSaveFileName(again, againTitle);
        QCOMPARE(seenFolder, QDir(dir.path()).absolutePath());
    }

    void CancelledLeavesBothTextsEmptyAndResetsTheChoice() {
        clsFileDlg dlg;
        dlg.Filter = "AVI files|*.avi";
        dlg.FilterIndex = 1;
        // Flags, FilterIndex and Filter are set here only to show that a cancelled dialog resets
        // them.
        dlg.Flags = 4;
        std::string name = "some.avi";
        std::string title = "some.avi";
        WhenDialogShows(
            [](QFileDialog& dialog, QLineEdit&) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QVERIFY(!dlg.VBGetSaveFileName(name, title));
        QVERIFY(name.empty());
        QVERIFY(title.empty());
        QCOMPARE(dlg.Flags, 0);
        QCOMPARE(dlg.FilterIndex, 0);
        QVERIFY(dlg.Filter.empty());
    }
};

// QTEST_MAIN creates the application object that the polling timer is parented to.
QTEST_MAIN(clsFileDlgTest)
#include "clsFileDlgTest.moc"
