// The user-object dialog and the object chooser on a screen of twice the pixel density, with
// the program's own artwork: pictures are drawn at the screen's density, not scaled up.
#include "PanelTestSupport.h"

#include "ui/frmObjects.h"
#include "ui/frmUser.h"
#include "ui/workplace/clsRessources.h"

#include <QMimeData>
#include <QtTest>

#include <string>

class PanelWindowsHiDpiTest : public QObject {
    Q_OBJECT

private slots:
    void TheTrayIsCrispOnADenseScreen() {
        tov::test::PanelWorld world;
        tov::clsRessources ressources;
        tov::frmUser dialog(ressources, world.languages, nullptr);
        tov::UserObjectDialogValues values;
        values.DialogHeading = "New Graph";
        values.DialogName = "Soft";
        values.DialogDescription = "A blurred source.";
        dialog.Load(values);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.devicePixelRatioF(), 2.0);

        int faces = 0;
        for (const std::string& key : ressources.FilterPictureKeys()) {
            faces += key.find("Mask") == std::string::npos ? 1 : 0;
        }
        tov::PictureTray* tray = dialog.picTray;
        QCOMPARE(tray->PictureCount(), faces);
        for (int n = 0; n < tray->PictureCount(); ++n) {
            // Device pixels: the face's shown size at twice the density.
            const int pixels = 2 * tov::PictureTray::kFaceSize;
            QCOMPARE(tray->Face(n).size(), QSize(pixels, pixels));
        }
        // Logical sizes stay those of the layout.
        QCOMPARE(tray->width(), 4 * 65 + 2);
        QTest::mouseClick(tray, Qt::LeftButton, {}, QPoint(65 + 30, 49 + 30));
        QCOMPARE(tray->SelectedPicture(), tray->KeyAt(1, 1));
        dialog.grab().save(tov::test::ScreenshotPath("user-dialog-2x"));
    }

    void TheChoosersDragIconIsCrisp() {
        tov::test::PanelWorld world;
        tov::clsRessources ressources;
        QPixmap dragged;
        tov::ObjectChooserServices services(world.defs, world.languages);
        services.Pictures = &ressources;
        services.RunDrag = [&dragged](QMimeData*, const QPixmap& picture) { dragged = picture; };
        tov::frmObjects chooser(services, world.ini, false);
        chooser.PopulateTreeControl();
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        chooser.Node("Color")->setExpanded(true);
        QWidget* viewport = chooser.ctlTree->viewport();
        const QPoint at = chooser.ctlTree->visualItemRect(chooser.Node("Sample")).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseMove(viewport, at + QPoint(20, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(20, 0));
        QCOMPARE(dragged.devicePixelRatio(), 2.0);
        QCOMPARE(dragged.size(), QSize(64, 64));
        QCOMPARE(dragged.deviceIndependentSize(), QSizeF(32, 32));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    PanelWindowsHiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PanelWindowsHiDpiTest.moc"
