// The tool-window frame with real pointer events on the offscreen platform: the bar's layout,
// moving, sizing, rolling up and down, and the placement value in a real settings file.
#include "ui/ToolWindow.h"
#include "app/INoticeSink.h"
#include "app/clsIniFile.h"
#include "base/modList.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

using tov::ToolWindow;
using tov::ToolWindowOptions;

namespace {

// Swallows every notice so that settings-file messages neither block the test nor print.
class SilentNotices : public tov::INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

// A fresh option set with only the window name filled in. The name also forms the settings key,
// name + "XYWH".
ToolWindowOptions Options(const std::string& name) {
    ToolWindowOptions options;
    options.Name = name;
    return options;
}

} // namespace

// Each slot builds its own windows on one settings file, which init() recreates empty before every
// slot.
class ToolWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    SilentNotices notices_;
    // Remade in init() so no value stored by one slot is seen by the next.
    std::unique_ptr<tov::clsIniFile> ini_;

    // Switches to the "App" section first, since the window under test may have left the shared
    // file on another section.
    std::string Stored(const std::string& name) {
        ini_->SetSectionName("App");
        return ini_->GetString(name + "XYWH");
    }
    void Store(const std::string& name, const std::string& value) {
        ini_->SetSectionName("App");
        ini_->PutString(name + "XYWH", value);
    }

private slots:
    // The file is removed after the path is set, so each slot starts with no stored placements.
    void init() {
        ini_ = std::make_unique<tov::clsIniFile>(notices_);
        ini_->SetFullPath(dir_.filePath("Tovalis.ini").toStdString());
        ini_->SetSectionName("App");
        QFile::remove(dir_.filePath("Tovalis.ini"));
    }

    void TheBarRunsAlongTheBottomWithItsButtonsFromTheRight() {
        // The last argument is the debug-mode flag; the third case of
        // RestoringAppliesVisibilityAndOnTopAsAllowed shows it keeps a window off top.
        ToolWindow window(Options("frmMain"), *ini_, false);
        window.SetCaption(QStringLiteral("Workplace"));
        // Buttons are laid out from the right, so the first one added sits next to the size grip
        // and the second to its left.
        tov::BarButton* first = window.AddBarButton(QStringLiteral("[x]"), QStringLiteral("exit"));
        tov::BarButton* second = window.AddBarButton(QStringLiteral(" | Functions | "));
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Inside the single border: top = outer height - bar height - 2, width = outer - 2.
        QCOMPARE(window.picBottom->geometry(), QRect(1, 1 + 300 - 20 - 2, 398, 20));
        // With the 400-wide window this is 398, so the grip's right edge is expected at 398 - 3 =
        // 395, leaving two pixels to the bar's last column.
        const int barWidth = window.picBottom->width();
        QCOMPARE(window.lblSize->text(), QStringLiteral("[s]"));
        QCOMPARE(window.lblSize->geometry().right(), barWidth - 2 - 1);
        // Each button's right edge is three less than its neighbour's left, so there is a
        // two-pixel gap between them.
        QCOMPARE(first->geometry().right(), window.lblSize->geometry().left() - 2 - 1);
        QCOMPARE(second->geometry().right(), first->geometry().left() - 2 - 1);
        QCOMPARE(first->toolTip(), QStringLiteral("exit"));
        for (QWidget* button : {static_cast<QWidget*>(window.lblSize), static_cast<QWidget*>(first),
                                static_cast<QWidget*>(second)}) {
            QVERIFY(window.picBottom->rect().contains(button->geometry()));
            QCOMPARE(button->font().pointSizeF(), 8.25);
            QVERIFY(button->font().bold());
        }
        QCOMPARE(window.picBottom->font().pointSizeF(), 9.75);
        QCOMPARE(window.picBottom->Caption(), QStringLiteral("Workplace"));

        // The bar follows a new size, the buttons stay at its right end.
        window.resize(300, 200);
        // 1 + 200 - 22 = 179: the bar height of 20 plus the two border pixels.
        QCOMPARE(window.picBottom->geometry(), QRect(1, 1 + 200 - 22, 298, 20));
        QCOMPARE(window.lblSize->geometry().right(), 298 - 2 - 1);

        // Row 1 is checked, not row 0, and the middle column avoids the buttons at the right end.
        const QImage bar = window.picBottom->grab().toImage();
        QCOMPARE(bar.pixelColor(bar.width() / 2, 1), QColor(0, 78, 128));
        // Saved into the working directory so the look can be inspected by hand. Nothing is
        // checked against it.
        window.grab().save(QStringLiteral("ToolWindow.png"));
    }

    void RollingUpKeepsTheBarOnItsLineAndRollingDownRestores() {
        struct Case {
            const char* name;
            int barHeight;
        };
        // Two bar heights, so the rolled-up height is shown to follow BarHeight + 2 rather than a
        // fixed 22.
        for (const Case& c : {Case{"frmObjects", 20}, Case{"frmVideo", 19}}) {
            ToolWindowOptions options = Options(c.name);
            options.BarHeight = c.barHeight;
            ToolWindow window(options, *ini_, false);
            window.setGeometry(50, 60, 300, 250);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QRect before = window.geometry();
            // The bar's screen position is kept so that both rolling up and rolling down can be
            // checked not to move it.
            const QPoint barOnScreen = window.picBottom->mapToGlobal(QPoint(0, 0));

            QTest::mouseDClick(window.picBottom, Qt::LeftButton, {}, QPoint(60, 8));
            QVERIFY(window.RolledUp());
            QCOMPARE(window.UnrolledHeight(), 250);
            // The bottom edge stays put. For the 20-pixel bar, y = 60 + 250 - 22 = 288 and the
            // height is 22. For 19 it is 289 and 21.
            QTRY_COMPARE(window.geometry(),
                         QRect(50, 60 + 250 - (c.barHeight + 2), 300, c.barHeight + 2));
            QCOMPARE(window.picBottom->mapToGlobal(QPoint(0, 0)), barOnScreen);
            // Rolling is not a placement change to save.
            QVERIFY(!window.PlacementDirty());
            // An empty string means no key was written for this window at all.
            QCOMPARE(Stored(c.name), std::string());

            QTest::mouseDClick(window.picBottom, Qt::LeftButton, {}, QPoint(60, 8));
            QVERIFY(!window.RolledUp());
            // QTRY_COMPARE, because the geometry may settle only after events are processed.
            QTRY_COMPARE(window.geometry(), before);
            QCOMPARE(window.picBottom->mapToGlobal(QPoint(0, 0)), barOnScreen);
        }
    }

    void MovingByTheBarSavesAndKeepsWordSix() {
        // The words are x, y, width, height, a shown flag (-1 shown, 0 hidden) and a sixth word
        // that the window keeps as it was read.
        Store("frmObjects", "150 150 150 280 -1 7");
        ToolWindow window(Options("frmObjects"), *ini_, false);
        // The first argument allows showing, so word 5 of -1 shows the window.
        window.RestorePlacement(true, false);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), QRect(150, 150, 150, 280));

        QTest::mousePress(window.picBottom, Qt::LeftButton, {}, QPoint(40, 10));
        QTest::mouseMove(window.picBottom, QPoint(40 + 30, 10 + 20));
        // The placement is marked dirty while dragging; the release saves it and clears the flag.
        QVERIFY(window.PlacementDirty());
        QTest::mouseRelease(window.picBottom, Qt::LeftButton, {}, QPoint(40 + 30, 10 + 20));
        // 150 + 30 and 150 + 20: the window follows the pointer's offset from the press.
        QTRY_COMPARE(window.pos(), QPoint(180, 170));
        QVERIFY(!window.PlacementDirty());
        QCOMPARE(Stored("frmObjects"), std::string("180 170 150 280 -1 7"));

        // Rolled up and moved: the rolled-up height is what is stored, word 6 still 7.
        QTest::mouseDClick(window.picBottom, Qt::LeftButton, {}, QPoint(40, 10));
        QTest::mouseRelease(window.picBottom, Qt::LeftButton, {}, QPoint(40, 10));
        QTest::mousePress(window.picBottom, Qt::LeftButton, {}, QPoint(40, 10));
        QTest::mouseMove(window.picBottom, QPoint(40 - 20, 10));
        QTest::mouseRelease(window.picBottom, Qt::LeftButton, {}, QPoint(40 - 20, 10));
        // Rolled up, the bar keeps its line: y = 170 + 280 - 22 = 428, height 22. The 20-pixel
        // drag to the left gives x = 160.
        QCOMPARE(Stored("frmObjects"), std::string("160 428 150 22 -1 7"));

        // Hidden and saved: word 5 becomes 0.
        window.hide();
        window.SavePlacement();
        // Only word 5 changes; position, rolled-up size and word 6 stay as the last save wrote
        // them.
        QCOMPARE(Stored("frmObjects"), std::string("160 428 150 22 0 7"));
    }

    void ThePreviewMovesWithoutSavingButSizingSaves() {
        Store("frmVideo", "200 200 330 270 0 -1");
        ToolWindowOptions options = Options("frmVideo");
        options.BarHeight = 19;
        // With this cleared, a drag by the bar moves the window but writes nothing.
        options.MoveSavesPlacement = false;
        ToolWindow window(options, *ini_, false);
        window.RestorePlacement(true, false);
        // RestorePlacement may show the window, but the stored word 5 of 0 wins.
        QVERIFY(!window.isVisible()); // word 5 is 0
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mousePress(window.picBottom, Qt::LeftButton, {}, QPoint(40, 9));
        QTest::mouseMove(window.picBottom, QPoint(80, 9));
        QTest::mouseRelease(window.picBottom, Qt::LeftButton, {}, QPoint(80, 9));
        // 200 + (80 - 40): the drag moves by the pointer offset, and the vertical offset is zero.
        QTRY_COMPARE(window.pos(), QPoint(240, 200));
        // A move with no button held after the release must not drag or save.
        QTest::mouseMove(window.picBottom, QPoint(10, 9));
        QCOMPARE(Stored("frmVideo"), std::string("200 200 330 270 0 -1"));

        // The grip sizes on a move with the left button held.
        QTest::mousePress(window.lblSize, Qt::LeftButton, {}, QPoint(4, 4));
        // Without SizesOnPress the press alone is not a change; only the first move with the
        // button held marks it.
        QVERIFY(!window.PlacementDirty());
        QTest::mouseMove(window.lblSize, QPoint(4 + 50, 4 + 30));
        QVERIFY(window.PlacementDirty());
        QTest::mouseRelease(window.lblSize, Qt::LeftButton, {}, QPoint(54, 34));
        // 330 + 50 and 270 + 30.
        QTRY_COMPARE(window.size(), QSize(380, 300));
        // The size save also writes the position from the earlier unsaved move and the now shown
        // state (-1). Word 6 keeps the stored -1.
        QCOMPARE(Stored("frmVideo"), std::string("240 200 380 300 -1 -1"));
    }

    void TheChooserSizesOnAPressOnTheGrip() {
        ToolWindowOptions options = Options("frmObjects");
        // With this set, sizing starts on the press itself, so the placement is dirty before any
        // move.
        options.SizesOnPress = true;
        ToolWindow window(options, *ini_, false);
        window.setGeometry(100, 100, 150, 280);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(window.lblSize, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(window.PlacementDirty());
        QTest::mouseMove(window.lblSize, QPoint(4 - 20, 4 + 40));
        QTest::mouseRelease(window.lblSize, Qt::LeftButton, {}, QPoint(4 - 20, 4 + 40));
        // Dragging 20 left and 40 down gives 150 - 20 = 130 wide and 280 + 40 = 320 high.
        QTRY_COMPARE(window.size(), QSize(130, 320));
        // No stored value yet: the saved one still has six words.
        QCOMPARE(Stored("frmObjects"), std::string("100 100 130 320 -1 0"));
        // Never smaller than the bar.
        QTest::mousePress(window.lblSize, Qt::LeftButton, {}, QPoint(4, 4));
        // The drag of -500 would give a negative height; the window stops at the bar height 20
        // plus the two border pixels.
        QTest::mouseMove(window.lblSize, QPoint(4 - 500, 4 - 500));
        QTest::mouseRelease(window.lblSize, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(window.height() >= 22);
    }

    void RestoringAppliesVisibilityAndOnTopAsAllowed() {
        struct Case {
            const char* what;
            std::string value;
            bool mayShow;
            bool mayPutOnTop;
            bool debugMode;
            bool visible;
            bool onTop;
        };
        // Visibility needs both mayShow and word 5 non-zero. On top needs mayPutOnTop, a non-zero
        // word 6 and no debug mode. A hidden window can still be marked on top, as the last case
        // shows.
        const std::vector<Case> cases = {
            {"placed only", "10 20 150 200 -1 -1", false, false, false, false, false},
            {"shown and on top", "10 20 150 200 -1 -1", true, true, false, true, true},
            {"any non-zero word 6", "10 20 150 200 -1 7", true, true, false, true, true},
            {"debug mode keeps it off top", "10 20 150 200 -1 -1", true, true, true, true, false},
            {"word 6 zero", "10 20 150 200 -1 0", true, true, false, true, false},
            {"not put on top when not allowed", "10 20 150 200 -1 -1", true, false, false, true,
             false},
            {"stored hidden", "10 20 150 200 0 -1", true, true, false, false, true},
        };
        for (const Case& c : cases) {
            qInfo("case: %s", c.what);
            Store("frmObjects", c.value);
            // A new window per case, each reading the value just stored for "frmObjects".
            ToolWindow window(Options("frmObjects"), *ini_, c.debugMode);
            window.RestorePlacement(c.mayShow, c.mayPutOnTop);
            QCOMPARE(window.geometry(), QRect(10, 20, 150, 200));
            QCOMPARE(window.isVisible(), c.visible);
            // The flag is read from windowFlags(), so it is checked even for windows left hidden.
            QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
            // On top without moving or sizing.
            QCOMPARE(window.geometry(), QRect(10, 20, 150, 200));
        }
        // The word is never rewritten by restoring.
        QCOMPARE(Stored("frmObjects"), std::string("10 20 150 200 0 -1"));
    }

    void ThePanelTakesOnlyItsPositionAndLostWindowsComeBack() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Store("frmInformation", "150 450 250 250 -1 -1");
        ToolWindowOptions options = Options("frmInformation");
        // Only the stored position is applied; the size set before restoring stays.
        options.RestoresSize = false;
        ToolWindow panel(options, *ini_, false);
        panel.resize(180, 90);
        panel.RestorePlacement(false, false);
        // The stored 250 x 250 is ignored; the 180 x 90 from resize() remains.
        QCOMPARE(panel.geometry(), QRect(150, 450, 180, 90));
        panel.SavePlacement();
        // The saved line carries the current size, 0 because the panel was never shown, and the -1
        // read for word 6.
        QCOMPARE(Stored("frmInformation"), std::string("150 450 180 90 0 -1"));

        // Stored on a monitor that is no longer there: right of every screen.
        Store("frmObjects", std::to_string(screen.right() + 500) + " 100 150 280 -1 0");
        ToolWindow lost(Options("frmObjects"), *ini_, false);
        lost.RestorePlacement(false, false);
        // Pulled left until its right edge meets the screen's: x = right + 1 - 150, with y and
        // size unchanged.
        QCOMPARE(lost.geometry(), QRect(screen.right() + 1 - 150, 100, 150, 280));
        // And one the stored value leaves in place: nothing moved.
        Store("frmObjects", "not a placement");
        ToolWindow unchanged(Options("frmObjects"), *ini_, false);
        unchanged.setGeometry(30, 40, 150, 200);
        // An unreadable value applies nothing, not even visibility, although showing and on top
        // are allowed.
        unchanged.RestorePlacement(true, true);
        QCOMPARE(unchanged.geometry(), QRect(30, 40, 150, 200));
        QVERIFY(!unchanged.isVisible());
    }

    // A placement saved at another scale (larger than the screen, its bar below it), and a
    // window moved off the screen before it is shown again: the bar is on the screen.
    void PlacementsAreFittedIntoTheScreenWheneverAWindowIsShown() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The stored size is 7/4 of the screen's width and 8/5 of its height. On a 1000 x 800
        // screen that is 1750 x 1280.
        Store("frmMain", "100 100 " + std::to_string(screen.width() * 7 / 4) + " " +
                             std::to_string(screen.height() * 8 / 5) + " -1 0");
        ToolWindow main(Options("frmMain"), *ini_, false);
        main.RestorePlacement(true, false);
        QVERIFY(main.isVisible());
        // Fitting shrinks the oversized window to exactly the available area, which keeps its bar
        // on the screen.
        QCOMPARE(main.geometry(), screen);
        QVERIFY(screen.contains(main.picBottom->mapToGlobal(main.picBottom->rect().bottomRight())));

        ToolWindow chooser(Options("frmObjects"), *ini_, false);
        chooser.setGeometry(screen.left() - 60, screen.bottom() - 5, 150, 280);
        chooser.show();
        // Shown partly off the left and bottom edges, it is moved in to x = left and y = bottom +
        // 1 - 280. The size is unchanged.
        QCOMPARE(chooser.geometry(), QRect(screen.left(), screen.bottom() + 1 - 280, 150, 280));
        chooser.hide();
        // Moved past the right edge while hidden; the fitting happens on the later
        // setVisible(true).
        chooser.move(screen.right() + 300, screen.top() + 20);
        chooser.setVisible(true);
        // Only x is pulled back to right + 1 - 150, and the in-range y is kept.
        QCOMPARE(chooser.geometry().topLeft(), QPoint(screen.right() + 1 - 150, screen.top() + 20));
    }

    void KeysReachTheHandlerOnceButTypedTextStaysInItsField() {
        ToolWindow window(Options("frmObjects"), *ini_, false);
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(5, 5, 100, 20);
        std::vector<int> keys;
        // The handler records only the key code; the modifiers are ignored here.
        window.SetKeyHandler([&](int key, Qt::KeyboardModifiers) { keys.push_back(key); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Keys typed into a field stay there, also one the field leaves unused (F5), which
        // travels up to the window.
        QTest::keyClick(edit, Qt::Key_X);
        QTest::keyClick(edit, Qt::Key_P);
        QTest::keyClick(edit, Qt::Key_F5);
        QVERIFY(keys.empty());
        QCOMPARE(edit->text(), QStringLiteral("xp"));
        // Keys on the window itself, and in a field that only shows text, are the handler's,
        // once each.
        QTest::keyClick(&window, Qt::Key_Space);
        QTest::keyClick(&window, Qt::Key_F5);
        edit->setReadOnly(true);
        QTest::keyClick(edit, Qt::Key_R);
        // Each key appears once, so the window does not report a key a second time as it travels
        // up from the field.
        QCOMPARE(keys, (std::vector<int>{Qt::Key_Space, Qt::Key_F5, Qt::Key_R}));

        // Keys of other windows are not this window's.
        QLineEdit other;
        // A separate top-level widget, so its keys never pass through the tool window.
        other.show();
        QTest::keyClick(&other, Qt::Key_X);
        QCOMPARE(keys.size(), std::size_t(3));
        // An empty handler stops reporting; the count stays at three.
        window.SetKeyHandler({});
        QTest::keyClick(&window, Qt::Key_R);
        QCOMPARE(keys.size(), std::size_t(3));
    }

    void FocusIsReportedWithTheWindowsName() {
        ToolWindow window(Options("frmObjects"), *ini_, false);
        std::vector<std::string> reports;
        window.SetFocusReport([&](const std::string& name, const std::string& what) {
            reports.push_back(name + " " + what);
        });
        window.show();
        window.activateWindow();
        // Activation is awaited, so "GotFocus" has been reported before the other window takes
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Exactly two reports, in order, each prefixed with the options' name.
        QCOMPARE(reports,
                 (std::vector<std::string>{"frmObjects GotFocus", "frmObjects LostFocus"}));
    }
};

// A full application object is needed, since the tests create and show widgets.
QTEST_MAIN(ToolWindowTest)
#include "ToolWindowTest.moc"
