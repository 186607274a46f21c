// The preview window with real clicks, keys and typing on the offscreen platform, over a frame
// server the test answers for; one case runs a real worker that crashes. Screenshots go to
// tests/tmp beside the test.
#include "ui/preview/frmVideo.h"

#include "app/INoticeSink.h"
#include "app/clsIniFile.h"
#include "base/Errors.h"
#include "video/WorkerFrameServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

using tov::FrameImage;
using tov::frmVideo;
using tov::PixelFormat;
using tov::VideoProperties;

namespace {

class SilentNotices : public tov::INoticeSink {
public:
    void Information(const std::string&, const std::string&) override {}
    void Warning(const std::string&, const std::string&) override {}
};

// Frame n: a picture that shows where it is (a gradient, a white frame number bar) and
// carries n in the blue byte of its top-left pixel.
class FakeReader : public tov::FrameReader {
public:
    FakeReader(VideoProperties p, int delayMs, const std::map<int, int>* slow = nullptr,
               std::atomic<int>* begun = nullptr, std::atomic<int>* made = nullptr)
        : p_(std::move(p)), delayMs_(delayMs), slow_(slow), begun_(begun), made_(made) {}
    const VideoProperties& Properties() const override { return p_; }
    FrameImage Frame(int n) override {
        if (n < 0 || n >= p_.FrameCount) {
            throw tov::Error("frame " + std::to_string(n) + " is outside the clip");
        }
        if (begun_ != nullptr) {
            *begun_ = n;
        }
        int delay = delayMs_;
        if (slow_ != nullptr && slow_->count(n) != 0) {
            delay = slow_->at(n);
        }
        if (delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        FrameImage f = FrameImage::Make(PixelFormat::RGB32, p_.Width, p_.Height);
        for (int y = 0; y < p_.Height; ++y) {
            std::uint8_t* row = f.Row(0, y);
            for (int x = 0; x < p_.Width; ++x) {
                row[4 * x + 0] = static_cast<std::uint8_t>(255 * x / p_.Width);
                row[4 * x + 1] = static_cast<std::uint8_t>(255 * y / p_.Height);
                row[4 * x + 2] = static_cast<std::uint8_t>((n * 20) % 256);
                row[4 * x + 3] = 255;
            }
        }
        // A bar as long as the frame number is far along the clip.
        const int barEnd = p_.Width * (n + 1) / p_.FrameCount;
        for (int y = p_.Height / 2 - 4; y < p_.Height / 2 + 4; ++y) {
            for (int x = 0; x < barEnd; ++x) {
                std::memset(f.Row(0, y) + 4 * x, 255, 4);
            }
        }
        f.Row(0, 0)[0] = static_cast<std::uint8_t>(n);
        if (made_ != nullptr) {
            *made_ = n;
        }
        return f;
    }
    FrameImage NativeFrame(int n) override { return Frame(n); }

private:
    VideoProperties p_;
    int delayMs_;
    const std::map<int, int>* slow_;
    std::atomic<int>* begun_;
    std::atomic<int>* made_;
};

class FakeServer : public tov::IFrameServer {
public:
    tov::OpenResult Open(const std::string& path) override {
        ++opens;
        tov::OpenResult r;
        auto it = clips.find(path);
        if (it == clips.end()) {
            r.Failure = tov::OpenFailure::CantLoad;
            r.Detail = "There is no function named 'Blurr' (" + path + ", line 3)";
            return r;
        }
        r.Properties = it->second;
        r.Notice = std::exchange(notice, std::string());
        r.Reader = std::make_unique<FakeReader>(it->second, delayMs, &slow, &begun, &made);
        return r;
    }
    std::map<std::string, VideoProperties> clips;
    std::atomic<int> opens = 0;
    // Given with the next opening.
    std::string notice;
    int delayMs = 0;
    // Frames (from 0) that take longer, in milliseconds.
    std::map<int, int> slow;
    // The last frame begun and the last one made.
    std::atomic<int> begun = -1;
    std::atomic<int> made = -1;
};

VideoProperties Clip(int w, int h, int frames, std::uint32_t fps = 25) {
    VideoProperties p;
    p.Width = w;
    p.Height = h;
    p.FrameCount = frames;
    p.FpsNumerator = fps;
    p.FpsDenominator = 1;
    p.Format = PixelFormat::RGB32;
    p.FormatName = "RGB32";
    return p;
}

int ShownFrame(const frmVideo& window) {
    const QImage& image = window.picVideo->FrameShown();
    return image.isNull() ? -1 : qBlue(image.pixel(0, 0));
}

// Frames come on the window's event loop now; this lets it run until the newest request was
// answered.
[[nodiscard]] bool Settled(const frmVideo& window) {
    return QTest::qWaitFor([&] { return !window.Waiting(); }, 15000);
}

// The worker that crashes or hangs on request, built with this test.
QString FaultWorker() {
    return QStringLiteral(TOVALIS_FAULT_WORKER_PATH);
}

QString Shot(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/tmp"));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

} // namespace

class frmVideoTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    SilentNotices notices_;
    std::unique_ptr<tov::clsIniFile> ini_;
    FakeServer server_;
    const std::string preview_ = "/avs/tov - Preview.avs";

    std::unique_ptr<frmVideo> Window(int width = frmVideo::kDesignWidth,
                                     int height = frmVideo::kDesignHeight) {
        auto w = std::make_unique<frmVideo>(*ini_, false, server_, preview_);
        w->resize(width, height);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) {
            return nullptr;
        }
        return w;
    }

private slots:
    void init() {
        ini_ = std::make_unique<tov::clsIniFile>(notices_);
        ini_->SetFullPath(dir_.filePath("Tovalis.ini").toStdString());
        ini_->SetSectionName("App");
        server_.clips.clear();
        server_.clips[preview_] = Clip(720, 576, 100);
        server_.delayMs = 0;
        server_.slow.clear();
        server_.notice.clear();
        server_.begun = -1;
        server_.made = -1;
    }

    void TheBarCarriesTheFrameControlsFromTheRight() {
        auto w = Window();
        QVERIFY(w);
        QCOMPARE(w->picBottom->height(), 19);
        QCOMPARE(w->picBottom->Caption(), QStringLiteral("Preview"));
        QCOMPARE(w->txtFrame->text(), QStringLiteral("1"));
        QCOMPARE(w->txtFrame->size(), QSize(41, 16));
        QCOMPARE(w->cmdAction2->geometry().right(), w->lblSize->geometry().left() - 3);
        QCOMPARE(w->txtFrame->geometry().right(), w->cmdAction2->geometry().left() - 3);
        QCOMPARE(w->cmdAction1->geometry().right(), w->txtFrame->geometry().left() - 3);
        QCOMPARE(w->lblFitVideo->geometry().right(), w->cmdAction1->geometry().left() - 3);
        QCOMPARE(w->lblFitVideo->text(), QStringLiteral("1:1"));
        QCOMPARE(w->lblFitVideo->toolTip(), QStringLiteral("toggles auto update"));
        // Before any video the step buttons do nothing.
        QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        QCOMPARE(w->CurFrame(), 0);
        QCOMPARE(server_.opens.load(), 0);
        w->grab().save(Shot(QStringLiteral("preview-empty.png")));
    }

    void TheFirstShowingIsFrameOneAndStepsStopAtTheEnds() {
        server_.clips[preview_] = Clip(720, 576, 3);
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->CurFrame(), 1);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("1"));
        QCOMPARE(ShownFrame(*w), 0);
        QTest::mouseClick(w->cmdAction1, Qt::LeftButton);
        QCOMPARE(w->CurFrame(), 1);
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        }
        QCOMPARE(w->CurFrame(), 3);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("3"));
        QVERIFY(Settled(*w));
        QCOMPARE(ShownFrame(*w), 2);
        QTest::mouseClick(w->cmdAction1, Qt::LeftButton);
        QCOMPARE(w->CurFrame(), 2);
        QVERIFY(Settled(*w));
        QCOMPARE(ShownFrame(*w), 1);
    }

    void OneToOneCentresAndFitKeepsTheAspect() {
        // A container of 328 x 250: the window adds the border, slider and bar.
        auto w = Window(330, 250 + frmVideo::kBarHeight + 2 + frmVideo::kSliderHeight);
        QVERIFY(w);
        QCOMPARE(w->picContainer->size(), QSize(328, 250));
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->picVideo->geometry(), QRect(-196, -163, 720, 576));
        w->grab().save(Shot(QStringLiteral("preview-1to1.png")));

        QTest::mouseClick(w->lblFitVideo, Qt::LeftButton);
        QVERIFY(w->FitVideo());
        // 720 x 576 is 1.25, the area 1.312: wider, so full height, centred across.
        QCOMPARE(w->picVideo->geometry(), QRect((328 - 313) / 2, 0, 313, 250));
        w->grab().save(Shot(QStringLiteral("preview-fit.png")));

        // A tall area: full width, centred down.
        w->resize(202, 400);
        QCOMPARE(w->picContainer->size(), QSize(200, 400 - 19 - 2 - 16));
        QCOMPARE(w->picVideo->geometry(), QRect(0, (363 - 160) / 2, 200, 160));
        QTest::mouseClick(w->lblFitVideo, Qt::LeftButton);
        QVERIFY(!w->FitVideo());
        QCOMPARE(w->picVideo->size(), QSize(720, 576));
    }

    void AnErrorShowsInRedAndAFrameReplacesIt() {
        auto w = Window();
        QVERIFY(w);
        server_.clips.erase(preview_);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->ErrorText(), QStringLiteral("Can't load video\nThere is no function named "
                                                "'Blurr' (/avs/tov - Preview.avs, line 3)"));
        QCOMPARE(w->picVideo->geometry(),
                 QRect(10, 10, frmVideo::kDesignWidth - 22, frmVideo::kDesignHeight - 40));
        const QImage shot = w->grab().toImage();
        shot.save(Shot(QStringLiteral("preview-error.png")));
        // Some of the text is drawn in pure red.
        bool red = false;
        for (int y = 10; y < 40 && !red; ++y) {
            for (int x = 10; x < 200 && !red; ++x) {
                red = shot.pixelColor(x, y) == QColor(255, 0, 0);
            }
        }
        QVERIFY(red);
        // Stepping after a failed opening does nothing.
        QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        QCOMPARE(w->CurFrame(), 1);

        server_.clips[preview_] = Clip(720, 576, 100);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QVERIFY(w->ErrorText().isEmpty());
        QCOMPARE(ShownFrame(*w), 0);
        QCOMPARE(w->picVideo->size(), QSize(720, 576));
    }

    void TheRememberedFrameCarriesOverToTheNextScript() {
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        }
        QCOMPARE(w->CurFrame(), 5);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->RememberedFrame(), 5);
        QCOMPARE(ShownFrame(*w), 4);
        // A shorter clip shows its last frame.
        server_.clips[preview_] = Clip(320, 240, 3);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->CurFrame(), 3);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("3"));
        QCOMPARE(ShownFrame(*w), 2);
    }

    void TypingAFrameNumberAndEnterGoesThere() {
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        struct Case {
            const char* typed;
            int frame;
        };
        for (const Case& c :
             {Case{"57", 57}, Case{"99999", 100}, Case{"0", 1}, Case{"x3", 3}, Case{"1", 1}}) {
            QTest::mouseDClick(w->txtFrame, Qt::LeftButton);
            w->txtFrame->selectAll();
            QTest::keyClicks(w->txtFrame, QString::fromLatin1(c.typed));
            QTest::keyClick(w->txtFrame, Qt::Key_Return);
            QCOMPARE(w->CurFrame(), c.frame);
            QCOMPARE(w->txtFrame->text(), QString::number(c.frame));
            QVERIFY(Settled(*w));
            QCOMPARE(ShownFrame(*w), c.frame - 1);
        }
        // Typing without Enter and leaving the box changes nothing.
        QTest::keyClicks(w->txtFrame, QStringLiteral("4"));
        w->cmdAction2->setFocus();
        w->txtFrame->clearFocus();
        QCOMPARE(w->CurFrame(), 1);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("1"));
    }

    void ArrowsHomeAndEndStepAndOtherKeysGoToTheWorkplaceButNotFromTheFrameBox() {
        auto w = Window();
        QVERIFY(w);
        std::vector<int> forwarded;
        w->SetWorkplaceKeys([&](int key, Qt::KeyboardModifiers) { forwarded.push_back(key); });
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        w->activateWindow();
        QTest::keyClick(w.get(), Qt::Key_Right);
        QTest::keyClick(w.get(), Qt::Key_Right);
        QCOMPARE(w->CurFrame(), 3);
        QTest::keyClick(w.get(), Qt::Key_Left);
        QCOMPARE(w->CurFrame(), 2);
        QTest::keyClick(w.get(), Qt::Key_End);
        QCOMPARE(w->CurFrame(), 100);
        QVERIFY(Settled(*w));
        QCOMPARE(ShownFrame(*w), 99);
        QTest::keyClick(w.get(), Qt::Key_Right);
        QCOMPARE(w->CurFrame(), 100);
        QVERIFY(forwarded.empty());
        QTest::keyClick(w.get(), Qt::Key_P);
        QCOMPARE(forwarded, std::vector<int>{Qt::Key_P});
        // What is typed into the frame box stays there: "x" does not end the program, "p"
        // does not hide the preview, Home moves the box's cursor, not the clip.
        w->txtFrame->setFocus();
        w->txtFrame->clear();
        QTest::keyClicks(w->txtFrame, QStringLiteral("1x2p"));
        QTest::keyClick(w->txtFrame, Qt::Key_Home);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("12"));
        QCOMPARE(w->txtFrame->cursorPosition(), 0);
        QCOMPARE(w->CurFrame(), 100);
        QCOMPARE(forwarded, std::vector<int>{Qt::Key_P});
    }

    void TheSliderScrubsThroughTheClip() {
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->sldFrame->minimum(), 1);
        QCOMPARE(w->sldFrame->maximum(), 100);
        // Drag the handle from the left end to the right end.
        QSlider* s = w->sldFrame;
        const int y = s->height() / 2;
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(8, y));
        for (int x = 8; x <= s->width() - 4; x += 20) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), s->mapToGlobal(QPointF(x, y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s, &move);
        }
        QMouseEvent last(QEvent::MouseMove, QPointF(s->width() - 4, y),
                         s->mapToGlobal(QPointF(s->width() - 4, y)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s, &last);
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() - 4, y));
        QCOMPARE(w->CurFrame(), 100);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("100"));
        QVERIFY(Settled(*w));
        QCOMPARE(ShownFrame(*w), 99);
        // Stepping moves the handle along.
        QTest::mouseClick(w->cmdAction1, Qt::LeftButton);
        QCOMPARE(s->value(), 99);
        w->grab().save(Shot(QStringLiteral("preview-scrubbed.png")));
    }

    void PlayingRunsAtTheClipsRateAndStopsAtTheEnd() {
        server_.clips["/avs/tov - Temp.avs"] = Clip(160, 120, 12, 25);
        auto w = Window();
        QVERIFY(w);
        w->PlayScript("/avs/tov - Temp.avs");
        // Playing begins once the script is open and its first frame is shown.
        QTRY_VERIFY_WITH_TIMEOUT(w->Playing(), 5000);
        QCOMPARE(w->cmdPlay->text(), QStringLiteral("||"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->Playing(), 5000);
        QCOMPARE(w->CurFrame(), 12);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("12"));
        QCOMPARE(ShownFrame(*w), 11);
        QCOMPARE(w->cmdPlay->text(), QStringLiteral("|>"));
        // Play again from the end starts at the first frame; a step pauses.
        QTest::mouseClick(w->cmdPlay, Qt::LeftButton);
        QVERIFY(w->Playing());
        QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        QVERIFY(!w->Playing());
    }

    void ASlowChainDropsFramesInsteadOfFallingBehind() {
        // Every frame takes three frame periods to make.
        server_.clips["/avs/tov - Temp.avs"] = Clip(160, 120, 30, 25);
        server_.delayMs = 120;
        auto w = Window();
        QVERIFY(w);
        w->PlayScript("/avs/tov - Temp.avs");
        QTRY_VERIFY_WITH_TIMEOUT(w->Playing(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Playing(), 10000);
        QCOMPARE(w->CurFrame(), 30);
        QVERIFY2(w->DroppedFrames() >= 15, qPrintable(QString::number(w->DroppedFrames())));
    }

    void AFrameServerCrashShowsInRedAndTheNextFrameComes() {
        const QString worker = FaultWorker();
        QVERIFY2(QFileInfo(worker).isExecutable(), qPrintable(worker));
        const QString script = dir_.filePath(QStringLiteral("crash.avs"));
        std::ofstream(script.toStdString()) << "v1 = ColorBars( 320, 240, \"YV12\")\r\n\r\nv1\r\n";
        tov::WorkerOptions options;
        options.WorkerPath = worker.toStdString();
        options.Server.Choice = tov::Backend::Builtin;
        options.ExtraArguments = {"--fault", "segv:11"};
        tov::WorkerFrameServer workers(options);
        frmVideo w(*ini_, false, workers, script.toStdString());
        w.resize(frmVideo::kDesignWidth, frmVideo::kDesignHeight);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowVideoFrame();
        QVERIFY(Settled(w));
        QVERIFY2(w.ErrorText().isEmpty(), qPrintable(w.ErrorText()));
        QTest::mouseClick(w.lblFitVideo, Qt::LeftButton);
        w.grab().save(Shot(QStringLiteral("preview-colorbars.png")));
        QTest::mouseDClick(w.txtFrame, Qt::LeftButton);
        w.txtFrame->selectAll();
        QTest::keyClicks(w.txtFrame, QStringLiteral("12"));
        QTest::keyClick(w.txtFrame, Qt::Key_Return);
        QVERIFY(Settled(w));
        QCOMPARE(w.ErrorText(), QStringLiteral("the frame server stopped: segmentation fault "
                                               "while serving frame 12"));
        w.grab().save(Shot(QStringLiteral("preview-crash.png")));
        QTest::mouseClick(w.cmdAction2, Qt::LeftButton);
        QCOMPARE(w.CurFrame(), 13);
        QVERIFY(Settled(w));
        QVERIFY(w.ErrorText().isEmpty());
        QVERIFY(w.picVideo->HasFrame());
        QCOMPARE(workers.WorkerStarts(), 2);
    }
    void TheFrameServersNoticeShowsOnceOverThePicture() {
        const std::string notice =
            "AviSynth+ was found but does not load: /usr/lib/libavisynth.so: undefined symbol: "
            "_ZN7avxsynth; the built-in engine serves instead";
        server_.notice = notice;
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QCOMPARE(w->NoticeText(), QString::fromStdString(notice));
        QVERIFY(w->picVideo->HasFrame());
        // Inside the window, along the bottom of the picture area.
        const QRect note = w->lblNotice->geometry();
        QVERIFY(w->picContainer->rect().contains(note));
        QCOMPARE(note.bottom(), w->picContainer->height() - 5);
        w->grab().save(Shot(QStringLiteral("preview-notice.png")));
        QTest::mouseClick(w->lblNotice, Qt::LeftButton);
        QVERIFY(w->NoticeText().isEmpty());
        // Said once: the next opening brings none.
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        QVERIFY(w->NoticeText().isEmpty());
    }

    void AnOvertakenFrameIsNeverShown() {
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        QVERIFY(Settled(*w));
        // Frames 2 and 3 take a while: the second step is asked for while 2 is being made.
        server_.slow = {{1, 400}, {2, 1500}};
        QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(server_.begun.load(), 1, 5000);
        QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
        // The box follows the steps at once; the picture keeps frame 1 meanwhile.
        QCOMPARE(w->CurFrame(), 3);
        QCOMPARE(w->txtFrame->text(), QStringLiteral("3"));
        QVERIFY(w->Waiting());
        // Frame 2's answer comes to the window and is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(w->OvertakenAnswers(), 1, 5000);
        QCOMPARE(ShownFrame(*w), 0);
        QVERIFY(w->Waiting());
        QVERIFY(Settled(*w));
        QCOMPARE(ShownFrame(*w), 2);
        QCOMPARE(w->CurFrame(), 3);
    }

    void AnOvertakenOpeningIsNeverShown() {
        server_.clips["/avs/other.avs"] = Clip(160, 120, 5);
        server_.slow = {{0, 300}};
        auto w = Window();
        QVERIFY(w);
        w->ShowVideoFrame();
        w->PlayScript("/avs/other.avs");
        w->Pause();
        QVERIFY(Settled(*w));
        // Only the second script's stream and frame are on show.
        QCOMPARE(w->ShownScript(), std::string("/avs/other.avs"));
        QCOMPARE(w->FrameCount(), 5);
        QCOMPARE(w->picVideo->FrameShown().size(), QSize(160, 120));
    }

    void TheWindowKeepsWorkingWhileTheFrameServerHangs() {
        const QString worker = FaultWorker();
        QVERIFY2(QFileInfo(worker).isExecutable(), qPrintable(worker));
        const QString script = dir_.filePath(QStringLiteral("hang.avs"));
        std::ofstream(script.toStdString()) << "v1 = ColorBars( 320, 240, \"YV12\")\r\n\r\nv1\r\n";
        tov::WorkerOptions options;
        options.WorkerPath = worker.toStdString();
        options.Server.Choice = tov::Backend::Builtin;
        options.FrameTimeout = std::chrono::seconds(3);
        options.ExtraArguments = {"--fault", "hang:4"};
        tov::WorkerFrameServer workers(options);
        frmVideo w(*ini_, false, workers, script.toStdString());
        std::vector<int> forwarded;
        w.SetWorkplaceKeys([&](int key, Qt::KeyboardModifiers) { forwarded.push_back(key); });
        w.resize(frmVideo::kDesignWidth, frmVideo::kDesignHeight);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowVideoFrame();
        QVERIFY(Settled(w));
        QTest::mouseClick(w.lblFitVideo, Qt::LeftButton);

        QTest::mouseDClick(w.txtFrame, Qt::LeftButton);
        w.txtFrame->selectAll();
        QTest::keyClicks(w.txtFrame, QStringLiteral("5"));
        QTest::keyClick(w.txtFrame, Qt::Key_Return);
        // Frame 5 hangs: the window goes on taking clicks and keys, keeps the last frame and
        // says, after a moment, what it waits for.
        QTRY_VERIFY_WITH_TIMEOUT(w.lblWaiting->isVisible(), 2000);
        QVERIFY(w.Waiting());
        QTest::mouseClick(w.lblFitVideo, Qt::LeftButton);
        QVERIFY(!w.FitVideo());
        QTest::mouseClick(w.lblFitVideo, Qt::LeftButton);
        QVERIFY(w.FitVideo());
        forwarded.clear();
        QTest::keyClick(&w, Qt::Key_P);
        QCOMPARE(forwarded, std::vector<int>{Qt::Key_P});
        QVERIFY(w.Waiting());
        QVERIFY(w.picVideo->HasFrame());
        QVERIFY(w.lblWaiting->text().startsWith(QStringLiteral("waiting for frame 5")));
        w.grab().save(Shot(QStringLiteral("preview-waiting.png")));

        QVERIFY(Settled(w));
        QCOMPARE(w.ErrorText(), QStringLiteral("the frame server stopped: no answer within 3 s "
                                               "while serving frame 5"));
        QVERIFY(!w.lblWaiting->isVisible());
        w.grab().save(Shot(QStringLiteral("preview-hang.png")));
        // The next request is served by a fresh worker.
        QTest::mouseClick(w.cmdAction2, Qt::LeftButton);
        QVERIFY(Settled(w));
        QVERIFY(w.ErrorText().isEmpty());
        QCOMPARE(w.CurFrame(), 6);
        QVERIFY(w.picVideo->HasFrame());
        QCOMPARE(workers.WorkerStarts(), 2);
    }

    void TheWindowMayGoWhileAFrameIsOnItsWay() {
        // In-process serving: the answer comes after the window is gone and is dropped.
        {
            server_.slow = {{1, 300}};
            auto w = Window();
            QVERIFY(w);
            w->ShowVideoFrame();
            QVERIFY(Settled(*w));
            QTest::mouseClick(w->cmdAction2, Qt::LeftButton);
            QVERIFY(w->Waiting());
            QTRY_COMPARE_WITH_TIMEOUT(server_.begun.load(), 1, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server_.made.load(), 1, 5000);

        // A hanging worker: the window goes at once, ending the worker, whose timeout is far
        // away; the next window is served by a fresh one.
        const QString worker = FaultWorker();
        QVERIFY2(QFileInfo(worker).isExecutable(), qPrintable(worker));
        const QString script = dir_.filePath(QStringLiteral("gone.avs"));
        std::ofstream(script.toStdString()) << "v1 = ColorBars( 320, 240, \"RGB32\")\r\n\r\nv1\r\n";
        tov::WorkerOptions options;
        options.WorkerPath = worker.toStdString();
        options.Server.Choice = tov::Backend::Builtin;
        options.FrameTimeout = std::chrono::seconds(60);
        options.ExtraArguments = {"--fault", "hang:2"};
        tov::WorkerFrameServer workers(options);
        QElapsedTimer gone;
        {
            frmVideo w(*ini_, false, workers, script.toStdString());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.ShowVideoFrame();
            QVERIFY(Settled(w));
            // Frame 3 hangs.
            QTest::keyClick(&w, Qt::Key_Right);
            QTest::keyClick(&w, Qt::Key_Right);
            QTest::qWait(300);
            QVERIFY(w.Waiting());
            gone.start();
        }
        QVERIFY2(gone.elapsed() < 20000, qPrintable(QString::number(gone.elapsed())));
        frmVideo again(*ini_, false, workers, script.toStdString());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        again.ShowVideoFrame();
        QVERIFY(Settled(again));
        QVERIFY2(again.ErrorText().isEmpty(), qPrintable(again.ErrorText()));
        QCOMPARE(workers.WorkerStarts(), 2);
    }
};

QTEST_MAIN(frmVideoTest)
#include "frmVideoTest.moc"
