// The filter icon and the picture stores: every key of both stores present at its size, the
// "Tool" fallback, pointer hits that follow the mask, connector strips and the marked frame,
// the saved property set; a sheet of every picture written for a look.
#include "ui/workplace/TransPicBox.h"

#include "ui/workplace/WorkplaceCanvas.h"
#include "ui/workplace/clsRessources.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <string>
#include <vector>

using namespace tov;

namespace {

// Turns each event callback into one text line, so a whole sequence can be compared with a single
// QCOMPARE.
class Recorder : public ITransPicBoxEvents {
public:
    void MouseDown(int index, int button, int shift, float x, float y) override {
        calls.push_back("down " + Args(index, button, shift, x, y));
    }
    void MouseMove(int index, int button, int shift, float x, float y) override {
        calls.push_back("move " + Args(index, button, shift, x, y));
    }
    void MouseUp(int index, int button, int shift, float x, float y) override {
        calls.push_back("up " + Args(index, button, shift, x, y));
    }
    void Click(int index) override { calls.push_back("click " + std::to_string(index)); }
    // Coordinates are cut to whole numbers, so "down 1 1 1 480 60" stays exact whatever fraction
    // arrives.
    static std::string Args(int index, int button, int shift, float x, float y) {
        return std::to_string(index) + " " + std::to_string(button) + " " + std::to_string(shift) +
               " " + std::to_string(static_cast<int>(x)) + " " +
               std::to_string(static_cast<int>(y));
    }
    std::vector<std::string> calls;
};

// Splits on single spaces and drops empty parts, so doubled or trailing spaces add no keys.
std::vector<std::string> Keys(const char* list) {
    std::vector<std::string> keys;
    for (const QString& k : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        keys.push_back(k.toStdString());
    }
    return keys;
}

// Zero-pads to two digits and leaves out one number if asked. ("User", 1, 24, 13) gives User01 to
// User24 without User13: 23 keys.
std::vector<std::string> Numbered(const char* prefix, int from, int to, int skip = -1) {
    std::vector<std::string> keys;
    for (int i = from; i <= to; ++i) {
        if (i != skip) {
            keys.push_back(prefix +
                           QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
        }
    }
    return keys;
}

QColor Pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

} // namespace

// One picture store serves all slots; the tests that paint build their own icons on it.
class TransPicBoxTest : public QObject {
    Q_OBJECT

    clsRessources res_;

    // The icon alone on a 100 x 100 canvas at 1:1, painted into an image.
    QImage Render(TransPicBox& icon) {
        // The image is filled with the canvas grey, so transparent parts of an icon show that
        // colour and can be told from drawn pixels.
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(124, 131, 132));
        QPainter p(&image);
        // Shifted by the icon's position, so an icon moved to (10, 10) lands at image pixel (10,
        // 10).
        p.translate(icon.pos());
        QStyleOptionGraphicsItem option;
        icon.paint(&p, &option, nullptr);
        return image;
    }

private slots:
    void EveryKeyOfBothStoresIsThereAtItsSize() {
        std::vector<std::string> filter =
            Keys("Effects Colorbars Color Special Audio Info Interlace Layer Mask Output Resize "
                 "Restoration AVISource AvsSource WavSource Tool GreyScale AssumeFields ColorBars "
                 "BlurSharp Amplify Loop Compare Black Mask01 Mask10 Mask11 Mask21 Mask31");
        for (const auto& k : Numbered("User", 1, 24)) {
            filter.push_back(k);
        }
        for (const auto& k : Numbered("Red", 1, 11)) {
            filter.push_back(k);
        }
        // 29 named keys + 24 User + 11 Red = 64.
        QCOMPARE(filter.size(), std::size_t(64));
        // Compared as a vector, so the store's key order must match this list exactly.
        QCOMPARE(res_.FilterPictureKeys(), filter);
        for (const auto& k : filter) {
            const QPixmap p = res_.Picture(k, 1);
            QCOMPARE(p.size(), QSize(64, 64));
            // Scale 2 doubles the 64-pixel picture.
            QCOMPARE(res_.Picture(k, 2).size(), QSize(128, 128));
        }

        std::vector<std::string> icons = Keys(
            "AssumeFields Audio AVISource AvsSource Black BlurSharp Color Colorbars Compare "
            "Amplify Effects Greyscale Info Interlace Layer Loop Mask Mixer Output Restoration "
            "Resize AviSource Special Tool WavSource");
        for (const auto& k : Numbered("User", 1, 24, 13)) {
            icons.push_back(k);
        }
        icons.push_back("lt");
        // 25 named keys + 23 User (User13 left out) + "lt" = 49. The list holds both "AVISource"
        // and "AviSource".
        QCOMPARE(icons.size(), std::size_t(49));
        std::vector<std::string> stored;
        for (const QString& k : res_.imgIcons().Keys()) {
            stored.push_back(k.toStdString());
        }
        QCOMPARE(stored, icons);
        for (const auto& k : icons) {
            QCOMPARE(res_.Icon(k, 1).size(), QSize(32, 32));
        }
        QCOMPARE(res_.Zone("Trash", 1).size(), QSize(100, 100));
        QCOMPARE(res_.Zone("Save", 1).size(), QSize(100, 100));
    }

    void AKeyThatIsNotThereGivesTheToolPicture() {
        const QImage tool = res_.Picture("Tool", 1).toImage();
        // An unknown key yields the "Tool" picture instead of an empty pixmap.
        QCOMPARE(res_.Picture("NoSuchKey", 1).toImage(), tool);
        // imgFilter knows only "AVISource"; imgIcons has both spellings, and "User13" in the
        // icons is missing on purpose.
        QCOMPARE(res_.Picture("AviSource", 1).toImage(), tool);
        QVERIFY(res_.Picture("AVISource", 1).toImage() != tool);
        QVERIFY(res_.imgIcons().Contains("AviSource"));
        QCOMPARE(res_.Icon("User13", 1).toImage(), res_.Icon("Tool", 1).toImage());
        // Lookups are case-sensitive: "greyscale" falls back to "Tool", while "Greyscale" is
        // found.
        QCOMPARE(res_.Icon("greyscale", 1).toImage(), res_.Icon("Tool", 1).toImage());
        QVERIFY(res_.Icon("Greyscale", 1).toImage() != res_.Icon("Tool", 1).toImage());
    }

    void MasksKeepTheBodyAndOneTabPerConnector() {
        struct Case {
            const char* key;
            bool child1, child2, child3, parent;
        };
        const Case cases[] = {
            {"Mask01", false, false, false, true}, {"Mask10", false, true, false, false},
            {"Mask11", false, true, false, true},  {"Mask21", true, false, true, true},
            {"Mask31", true, true, true, true},
        };
        for (const Case& c : cases) {
            // Taken against a white colour key. Each case checks the four connector hot spots, the
            // body centre and two corners outside.
            const QPainterPath& shape = res_.MaskedShape(c.key, qRgb(255, 255, 255));
            // Hot spots of the connectors: (18, 4), (32, 4), (48, 4) and (32, 60).
            QCOMPARE(shape.contains(QPointF(18.5, 4.5)), c.child1);
            QCOMPARE(shape.contains(QPointF(32.5, 4.5)), c.child2);
            QCOMPARE(shape.contains(QPointF(48.5, 4.5)), c.child3);
            // The checked points sit at pixel centres, so they cannot land on a shape's edge.
            QCOMPARE(shape.contains(QPointF(32.5, 60.5)), c.parent);
            QVERIFY(shape.contains(QPointF(32.5, 32.5)));
            QVERIFY(!shape.contains(QPointF(2.5, 2.5)));
            QVERIFY(!shape.contains(QPointF(62.5, 62.5)));
        }
    }

    void PressesOnTransparentPixelsReachTheCanvas() {
        WorkplaceCanvas canvas(res_);
        Recorder events;
        canvas.SetIconEvents(&events);
        canvas.resize(300, 300);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        // CreateIcon returns a base reference; the cast gives access to the TransPicBox setters.
        auto& icon = static_cast<TransPicBox&>(canvas.CreateIcon(1));
        icon.SetPicture("Color");
        icon.SetMaskPicture("Mask11");
        icon.Move(100, 100);
        icon.SetVisible(true);
        // A corner of the top strip has no tab: nothing reaches the icon there.
        QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, QPoint(100 + 3, 100 + 3));
        QVERIFY(events.calls.empty());
        QTest::mouseClick(canvas.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          QPoint(100 + 32, 100 + 4));
        // Local (32, 4) comes out as 480, 60: 15 twips per pixel. Button 1 is left and shift 1 is
        // Shift. A "click" follows the left-button press and release.
        QCOMPARE(events.calls,
                 (std::vector<std::string>{"down 1 1 1 480 60", "up 1 1 1 480 60", "click 1"}));
        events.calls.clear();
        QTest::mouseClick(canvas.viewport(), Qt::RightButton, {}, QPoint(100 + 10, 100 + 30));
        // The right button is 2 and gives no "click". Local (10, 30) is 150, 450 twips.
        QCOMPARE(events.calls,
                 (std::vector<std::string>{"down 1 2 0 150 450", "up 1 2 0 150 450"}));
        // The recorder is destroyed before the canvas at the end of the scope, so the canvas is
        // left holding no pointer to it.
        canvas.SetIconEvents(nullptr);
    }

    void StripsAndTheMarkedFrame() {
        TransPicBox icon(1, res_, nullptr);
        icon.SetPicture("Effects");
        icon.SetMaskPicture("Mask31");
        icon.Move(10, 10);
        const QColor red(255, 0, 0);
        const QColor yellow(255, 255, 0);

        QImage plain = Render(icon);
        // Checked before marking, so the red on the edge is known to come from the frame.
        QVERIFY(Pixel(plain, 10 + 0, 10 + 30) != red);

        icon.SetMarked(true);
        QImage marked = Render(icon);
        QCOMPARE(Pixel(marked, 10 + 0, 10 + 30), red);  // left edge of the body
        // 62 = 64 - 1 - 1: the last pixel column minus the 15-twip width of one pixel.
        QCOMPARE(Pixel(marked, 10 + 62, 10 + 30), red); // right edge: width - 15 twips
        QCOMPARE(Pixel(marked, 10 + 30, 10 + 8), red);  // 120 twips down
        QCOMPARE(Pixel(marked, 10 + 30, 10 + 54), red); // height - 135 twips

        // The low byte is red: 0x00FFFF is red and green, so yellow; 0x0000FF is plain red.
        icon.MarkConnector(0x00FFFF, "Child2"); // yellow, as the colour value holds it
        QCOMPARE(Pixel(Render(icon), 10 + 32, 10 + 3), yellow);
        QCOMPARE(icon.LitConnector(), std::string("Child2"));
        // An unknown connector name changes nothing, and "Child2" stays lit.
        icon.MarkConnector(0x00FFFF, "Nothing");
        QCOMPARE(icon.LitConnector(), std::string("Child2"));
        // Marking keeps the strip; unmarking clears every drawing.
        icon.SetMarked(true);
        QCOMPARE(icon.LitConnector(), std::string("Child2"));
        icon.SetMarked(false);
        QCOMPARE(icon.LitConnector(), std::string());
        // After unmarking, the render must equal the first unmarked one pixel for pixel.
        QCOMPARE(Render(icon), plain);

        // "Reset" takes the frame away until the icon paints again, which draws it anew.
        icon.SetMarked(true);
        icon.MarkConnector(0x0000FF, "Parent");
        icon.MarkConnector(0, "Reset");
        QVERIFY(!icon.FrameDrawn());
        QCOMPARE(icon.LitConnector(), std::string());
        // Painting brings the frame back even after "Reset", and sets FrameDrawn again.
        QCOMPARE(Pixel(Render(icon), 10 + 0, 10 + 30), red);
        QVERIFY(icon.FrameDrawn());
    }

    void StripsKeepTheirPlaceOnAnIconOfAnotherSize() {
        TransPicBox icon(1, res_, nullptr);
        // With back style 1 the mask does not cut the strip, so it can be checked across the full
        // width.
        icon.SetBackStyle(1); // opaque: the strips show whole
        icon.SetAutoSize(false);
        icon.Resize(90, 80);
        icon.MarkConnector(0x0000FF, "Parent");
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        QStyleOptionGraphicsItem option;
        icon.paint(&p, &option, nullptr);
        p.end();
        const QColor red(255, 0, 0);
        // Painted with no translation, so image pixels equal icon pixels. The "Parent" strip spans
        // rows 56 to 79 of the 80-high icon, and row 55 above it stays black.
        QCOMPARE(Pixel(image, 0, 56), red);
        QCOMPARE(Pixel(image, 89, 79), red); // to the icon's full width and height
        QVERIFY(Pixel(image, 40, 55) != red);
        icon.SetAutoSize(true);
        icon.SetPicture("Tool");
        // Turning autosize back on and setting a picture shrinks the icon to the picture's 64 x
        // 64.
        QCOMPARE(icon.boundingRect(), QRectF(0, 0, 64, 64));
    }

    void ThePropertySetRoundTripsWithDefaultsLeftOut() {
        TransPicBox icon(1, res_, nullptr);
        // A new icon writes nothing: every property is at its default.
        QVERIFY(icon.WriteProperties().empty());
        icon.SetMarked(true);
        icon.SetBorderStyle(1);
        icon.SetMaskColor(0x00FF00);
        icon.SetPicture("Loop");
        icon.SetMaskPicture("Mask11");
        const auto bag = icon.WriteProperties();
        // One entry for each of the five properties set away from default.
        QCOMPARE(bag.size(), std::size_t(5));
        TransPicBox copy(2, res_, nullptr);
        copy.ReadProperties(bag);
        QCOMPARE(copy.WriteProperties(), bag);
        QCOMPARE(copy.Picture(), std::string("Loop"));
        QVERIFY(copy.IsMarked());
        // A bag without "Marked" sets it back to not marked, and an unreadable "Appearance" reads
        // as 1.
        copy.ReadProperties({{"Appearance", "not a number"}});
        QCOMPARE(copy.Appearance(), 1);
        QVERIFY(!copy.IsMarked());
    }

    void SheetOfEveryPicture() {
        // Faces on the canvas colour through their masks, at 1x and 2x; icons; zones.
        const qreal scales[] = {1, 2};
        for (qreal scale : scales) {
            const int cell = 72;
            // 12 x 16 cells of 72 points, times the scale in pixels; the device pixel ratio keeps
            // drawing in points.
            QImage sheet(QSize(12 * cell, 16 * cell) * scale, QImage::Format_ARGB32_Premultiplied);
            sheet.setDevicePixelRatio(scale);
            sheet.fill(QColor(124, 131, 132));
            QPainter p(&sheet);
            int i = 0;
            const char* masks[] = {"Mask01", "Mask11", "Mask21", "Mask31", "Mask10"};
            for (const std::string& key : res_.FilterPictureKeys()) {
                const QPoint at((i % 12) * cell + 4, (i / 12) * cell + 4);
                // Masks cycle through the first four by index; "Mask10" is used only for "Output".
                const std::string mask = key == "Output" ? "Mask10" : masks[i % 4];
                p.drawPixmap(at, res_.MaskedFace(key, mask, qRgb(255, 255, 255), scale));
                ++i;
            }
            // Icons start at cell 72, row 6, below the 64 faces in rows 0 to 5. The 49 icons end
            // in row 10, leaving row 13 for the zones.
            i = 72;
            for (const QString& key : res_.imgIcons().Keys()) {
                const QPoint at((i % 12) * cell + 20, (i / 12) * cell + 20);
                p.drawPixmap(at, res_.Icon(key.toStdString(), scale));
                ++i;
            }
            p.drawPixmap(QPoint(4, 13 * cell + 8), res_.Zone("Trash", scale));
            p.drawPixmap(QPoint(120, 13 * cell + 8), res_.Zone("Save", scale));
            p.end();
            const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp");
            QDir().mkpath(dir);
            QVERIFY(sheet.save(dir + QStringLiteral("/pictures@%1x.png").arg(scale)));
        }
    }
};

// A full application object is needed for the canvas and the pixmaps.
QTEST_MAIN(TransPicBoxTest)
#include "TransPicBoxTest.moc"
