// Run on a desktop with and without a player for the script's type.
#include "ui/preview/RunPlayback.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

class RecordingPreview : public tov::IPreviewWindow {
public:
    bool PreviewVisible() const override { return false; }
    void ShowVideoFrame() override {}
    void PlayScript(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

} // namespace

class RunPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void TheDesktopPlaysOnlyATypeItHasAPlayerFor_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("registered"); // what the desktop has for the type
        QTest::addColumn<bool>("opens");         // whether opening it works
        QTest::addColumn<bool>("desktop");
        // An .avs file is of no type the desktop knows: the preview plays it.
        QTest::newRow("avs, nothing registered")
            << QStringLiteral("/avs/tov - Temp.avs") << QString() << true << false;
        QTest::newRow("avs, something registered for the unknown type")
            << QStringLiteral("/avs/tov - Temp.avs") << QStringLiteral("hexedit.desktop") << true
            << false;
        // A type of its own with a player: the desktop plays it.
        QTest::newRow("video with a player")
            << QStringLiteral("/tmp/clip.mp4") << QStringLiteral("mpv.desktop") << true << true;
        QTest::newRow("video without a player")
            << QStringLiteral("/tmp/clip.mp4") << QString() << true << false;
        QTest::newRow("video whose player does not start")
            << QStringLiteral("/tmp/clip.mp4") << QStringLiteral("mpv.desktop") << false << false;
        // Plain text would go to an editor, not a player.
        QTest::newRow("plain text") << QStringLiteral("/tmp/script.txt")
                                    << QStringLiteral("org.gnome.gedit.desktop") << true << false;
    }

    void TheDesktopPlaysOnlyATypeItHasAPlayerFor() {
        QFETCH(QString, script);
        QFETCH(QString, registered);
        QFETCH(bool, opens);
        QFETCH(bool, desktop);
        RecordingPreview preview;
        QStringList opened;
        const tov::RunHandling how = tov::RunScript(
            script.toStdString(), preview, [&](const QString&) { return registered; },
            [&](const QString& path) {
                opened << path;
                return opens;
            });
        QCOMPARE(how == tov::RunHandling::Desktop, desktop);
        if (desktop) {
            QCOMPARE(opened, QStringList{script});
            QVERIFY(preview.played.empty());
        } else {
            QCOMPARE(preview.played, std::vector<std::string>{script.toStdString()});
        }
    }
};

QTEST_MAIN(RunPlaybackTest)
#include "RunPlaybackTest.moc"
