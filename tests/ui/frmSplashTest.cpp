// The splash window: its layout, the report it collects, and the keys and double click that
// hide or close it, with real events on the offscreen platform.
#include "ui/frmSplash.h"
#include "app/startup/AviSynthLink.h"
#include "app/startup/ProgramVersion.h"
#include "app/startup/modMain.h"
#include "app/system/LinuxSystemFacts.h"
#include "base/FileIo.h"
#include "graph/HeadlessIcons.h"
#include "ui/QtMessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>

using tov::frmSplash;

// Each private slot is a separate test that QTest runs in declaration order. Every test builds its
// own frmSplash, so no window state carries over from one test to the next.
class frmSplashTest : public QObject {
    Q_OBJECT

private slots:
    void LooksAsTheReportWindowShould() {
        frmSplash splash;
        // The window is exactly the size of the splash picture checked below: 392 by 273. The text
        // box at x 144 then ends at 144 + 241 = 385, seven pixels inside the right edge.
        QCOMPARE(splash.size(), QSize(392, 273));
        QCOMPARE(splash.txtStart->geometry(), QRect(144, 61, 241, 205));
        QVERIFY(splash.txtStart->isReadOnly());
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Tool windows stay out of the taskbar.
        QCOMPARE(splash.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QCOMPARE(splash.txtStart->font().pointSizeF(), 8.25);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window is centred with integer division. On a 1024 by 768 screen at the origin, it
        // sits at ((1024 - 392) / 2, (768 - 273) / 2) = (316, 247), because 495 / 2 rounds down.
        QCOMPARE(splash.pos(), QPoint(screen.left() + (screen.width() - 392) / 2,
                                      screen.top() + (screen.height() - 273) / 2));
        QImage picture = frmSplash::SplashPicture().toImage();
        QCOMPARE(picture.size(), QSize(392, 273));
        // Comparing a corner pixel with one further in only shows that a picture was drawn. It
        // does not fix what the picture looks like.
        QVERIFY(picture.pixelColor(5, 5) != picture.pixelColor(50, 20)); // not one flat colour
    }

    // The window is shown and exposed first, so the selection and scroll checks run against a
    // laid-out text box.
    void EveryMessageIsALineAndTheNewTextIsSelected() {
        frmSplash splash;
        splash.ShowSplash();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        splash.Message("Starting");
        splash.Message("");
        splash.Message("Checking system...");
        // Each Message adds "\r\n" in front of its text, so the report starts with a line break.
        // The empty message adds only the break, which leaves one blank line between the two
        // texts.
        QCOMPARE(splash.Text(), QStringLiteral("\r\nStarting\r\n\r\nChecking system..."));
        QTextCursor cursor = splash.txtStart->textCursor();
        QCOMPARE(cursor.selectedText(), QStringLiteral("Checking system..."));
        // QTextDocument::characterCount counts the closing paragraph separator too. Minus one is
        // therefore the end of the text, which shows the selection covers the newest line up to
        // its last character.
        QCOMPARE(cursor.selectionEnd(), splash.txtStart->document()->characterCount() - 1);

        // A long report keeps its newest line in view.
        for (int i = 0; i < 60; ++i) {
            splash.Message("line " + std::to_string(i));
        }
        QScrollBar* bar = splash.txtStart->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(splash.txtStart->textCursor().selectedText(), QStringLiteral("line 59"));
    }

    void AMessageLetsPendingEventsRun() {
        frmSplash splash;
        splash.ShowSplash();
        bool ran = false;
        // A zero-delay timer runs only when the event loop gets control. The flag can turn true
        // inside Message only if Message processes pending events itself.
        QTimer::singleShot(0, &splash, [&] { ran = true; });
        splash.Message("one");
        QVERIFY(ran);
    }

    void KeysIAndEscHideTheWindowAndOtherKeysDoNothing() {
        // A fresh window for each key means the spy counts only that window's Hidden signal, so
        // the expected count is 1 every time.
        for (Qt::Key key : {Qt::Key_I, Qt::Key_Escape}) {
            frmSplash splash;
            QSignalSpy hidden(&splash, &frmSplash::Hidden);
            splash.ShowSplash();
            QVERIFY(QTest::qWaitForWindowExposed(&splash));
            splash.Message("report");
            // A and Space are pressed first, so the window must survive ordinary keys before the
            // hiding key is tried.
            QTest::keyClick(splash.txtStart, Qt::Key_A);
            QTest::keyClick(splash.txtStart, Qt::Key_Space);
            QVERIFY(splash.isVisible());
            QTest::keyClick(splash.txtStart, key);
            QVERIFY(!splash.isVisible());
            QCOMPARE(hidden.count(), 1);
            // Hidden, not closed: the report is still there to be shown again.
            QVERIFY(!splash.WasClosed());
            // The report text is unchanged after hiding, so the window can be shown again with
            // what it had.
            QCOMPARE(splash.Text(), QStringLiteral("\r\nreport"));
        }
        // Also when the window itself has the keyboard.
        frmSplash splash;
        splash.ShowSplash();
        // The key is sent to the window rather than the text box, with Shift held, so neither the
        // focus nor the modifier changes the outcome.
        QTest::keyClick(&splash, Qt::Key_I, Qt::ShiftModifier);
        QVERIFY(!splash.isVisible());
    }

    void ADoubleClickOnTheTextClosesTheWindow() {
        frmSplash splash;
        QSignalSpy closed(&splash, &frmSplash::Closed);
        splash.ShowSplash();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        splash.Message("report");
        // A double click at (20, 10) in viewport coordinates lands inside the text area, not on a
        // border.
        QTest::mouseDClick(splash.txtStart->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(!splash.isVisible());
        QVERIFY(splash.WasClosed());
        // A close shows in three ways at once: the window is no longer visible, WasClosed is true
        // and Closed has fired exactly once.
        QCOMPARE(closed.count(), 1);
    }

    // Closed while the start-up still reports: the later messages are added to the report
    // of the hidden window, which keeps what it showed, and nothing fails.
    void MessagesAfterACloseAreAddedToTheKeptReport() {
        frmSplash splash;
        splash.ShowSplash();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        splash.Message("before");
        // The user's double click arrives while the start-up is busy, and is seen at the
        // next message.
        QPoint at(20, 10);
        // The event is posted, not sent, so it waits in the queue. Only the next Message, which
        // runs pending events as shown above, delivers it.
        QCoreApplication::postEvent(splash.txtStart->viewport(),
                                    new QMouseEvent(QEvent::MouseButtonDblClick, at,
                                                    splash.txtStart->viewport()->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton,
                                                    Qt::NoModifier));
        // Because the queued double click is handled inside this call, WasClosed is already true
        // when the call returns.
        splash.Message("during");
        QVERIFY(splash.WasClosed());
        splash.Message("after");
        QVERIFY(!splash.isVisible());
        // The lines added after the close are kept as well: the report keeps growing in the hidden
        // window.
        QCOMPARE(splash.Text(), QStringLiteral("\r\nbefore\r\nduring\r\nafter"));
    }

    void TheErrorBoxOffersAbortRetryIgnore() {
        tov::QtMessageBoxes boxes;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // Each answer schedules a zero-delay timer before the box opens. The box's own modal loop
        // then runs the timer, which records the box's properties and presses the chosen button.
        // The captured variables outlive every box.
        auto answer = [&](QMessageBox::StandardButton which) {
            QTimer::singleShot(0, [&, which] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                // The modal widget is looked up inside the timer because the box exists only while
                // AbortRetryIgnore is blocking.
                QVERIFY(box != nullptr);
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = static_cast<int>(box->buttons().size());
                if (which == QMessageBox::Escape) {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else {
                    box->button(which)->click();
                }
            });
        };
        answer(QMessageBox::Retry);
        QCOMPARE(boxes.AbortRetryIgnore("Error: 3 - x\r\nOccurred on y:", "Tovalis Workbench"),
                 tov::ErrorChoice::Retry);
        QCOMPARE(title, QStringLiteral("Tovalis Workbench"));
        // The "\r\n" in the message reaches the box as a single "\n".
        QCOMPARE(text, QStringLiteral("Error: 3 - x\nOccurred on y:"));
        QCOMPARE(icon, QMessageBox::Warning);
        // Three buttons means abort, retry and ignore and nothing else.
        QCOMPARE(buttons, 3);
        answer(QMessageBox::Abort);
        QCOMPARE(boxes.AbortRetryIgnore("e", "t"), tov::ErrorChoice::Abort);
        answer(QMessageBox::Ignore);
        QCOMPARE(boxes.AbortRetryIgnore("e", "t"), tov::ErrorChoice::Ignore);
        // Esc never ends the program.
        answer(QMessageBox::Escape);
        // The Escape key gives Ignore, the same result as the Ignore button, and never Abort.
        QCOMPARE(boxes.AbortRetryIgnore("e", "t"), tov::ErrorChoice::Ignore);
    }

    void TheStartUpReportsInTheSplash() {
        // The temporary folder acts as the program folder. Copying the source tree's data/xml into
        // it gives the start-up the files it reads, and the folder is removed when dir goes out of
        // scope.
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        std::filesystem::create_directories(folder + "/xml");
        std::filesystem::copy(std::string(TOVALIS_SOURCE_DIR) + "/data/xml", folder + "/xml");
        frmSplash splash;
        tov::QtMessageBoxes boxes;
        tov::LinuxSystemFacts facts;
        tov::HeadlessIconArray icons;
        // The library path points into a folder that is never created, so loading AviSynth has to
        // fail. The final checks depend on that. AbortAction fails the test, so any abort during
        // start-up is reported.
        tov::modMain startup(tov::StartUpEnvironment{
            .Splash = splash,
            .Prompt = boxes,
            .Notices = boxes,
            .Facts = facts,
            .Icons = icons,
            .ProgramFolder = folder,
            .ScreenWidth = 1024,
            .ScreenHeight = 768,
            .AviSynthLibraries = {folder + "/no-avisynth/libavisynth.so"},
            .MakeAviSynthLink = tov::AviSynthLink::Make,
            .AbortAction = [] { QFAIL("aborted"); },
            .CreateRessources = {},
            .CheckFrameServer = {},
        });
        // After only the first phase the splash must already be shown and holding the report.
        startup.RunFirstPhase();
        QVERIFY(splash.isVisible());
        // The version is built from its data and size, not from a C string, so no terminating zero
        // is assumed.
        const QString version = QString::fromUtf8(tov::kProgramVersion.data(),
                                                  static_cast<int>(tov::kProgramVersion.size()));
        // The report starts with the version line, then a blank line, then the system check, in
        // the same "\r\n"-before-each-line form as Message.
        QVERIFY(splash.Text().startsWith(QStringLiteral("\r\nStarting TOV Version ") + version +
                                         QStringLiteral("\r\n\r\nChecking system...\r\n")));
        // The documentation notice is the last line of the first phase.
        QVERIFY(splash.Text().endsWith(
            QStringLiteral("\r\n\r\nSearching AviSynth documentation...\r\nNotice: no AviSynth "
                           "documentation found")));
        QVERIFY(splash.Text().contains(QStringLiteral(
            "\r\nAviSynth not installed\r\nNotice: the built-in engine serves the scripts\r\n")));
        // Notices only: nothing keeps the report waiting for a double click.
        QCOMPARE(startup.Counts().Errors, 0);
        // The first phase writes Tovalis.ini into the program folder.
        QVERIFY(std::filesystem::exists(folder + "/Tovalis.ini"));
    }
};

// QTEST_MAIN supplies main() and the application object. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(frmSplashTest)
#include "frmSplashTest.moc"
