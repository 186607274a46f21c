#include "ui/preview/frmVideo.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace tov {

namespace {

ToolWindowOptions PreviewOptions() {
    ToolWindowOptions o;
    o.Name = "frmVideo";
    o.BarHeight = frmVideo::kBarHeight;
    o.CaptionPosition = {2, 2};
    o.MoveSavesPlacement = false;
    o.InTaskBar = false;
    o.Background = QColor(192, 192, 192);
    return o;
}

// A bar button of the size the window was designed with.
class SizedButton : public BarButton {
public:
    SizedButton(const QString& text, QSize size, QWidget* parent = nullptr)
        : BarButton(text, parent), size_(size) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

QFont BoldFont(QFont font, double points) {
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// What shows where no frame is drawn: black with a faint grid, so that an empty picture
// reads as "no video" rather than as a black frame.
const QBrush& BackgroundBrush() {
    static const QBrush brush = [] {
        QPixmap tile(16, 16);
        tile.fill(Qt::black);
        QPainter p(&tile);
        p.fillRect(0, 0, 8, 8, QColor(22, 22, 22));
        p.fillRect(8, 8, 8, 8, QColor(22, 22, 22));
        return QBrush(tile);
    }();
    return brush;
}

} // namespace

VideoPicture::VideoPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picVideo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPicture::DrawImage(const FrameImage& rgb32, int, int, int, int) {
    SetFrame(rgb32);
}

void VideoPicture::SetFrame(FrameImage rgb32) {
    frame_ = std::move(rgb32);
    // RGB32 bytes are B, G, R, A: Qt's RGB32 on a little-endian machine, so the image is a
    // view of the frame's own bytes.
    image_ = QImage(frame_.Data.data(), frame_.Width, frame_.Height, frame_.Stride(),
                    QImage::Format_RGB32);
    message_.clear();
    update();
}

void VideoPicture::ShowMessage(const QString& text) {
    Clear();
    message_ = text;
    update();
}

void VideoPicture::Clear() {
    image_ = QImage();
    frame_ = FrameImage();
    message_.clear();
    update();
}

void VideoPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (image_.isNull()) {
        p.fillRect(rect(), BackgroundBrush());
    } else {
        // The painter works in device pixels underneath: on a HiDPI screen the frame is
        // scaled to the device rectangle directly, not drawn small and blown up.
        const bool scaled = image_.width() != std::lround(width() * devicePixelRatioF()) ||
                            image_.height() != std::lround(height() * devicePixelRatioF());
        p.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
        p.drawImage(QRectF(rect()), image_);
    }
    if (!message_.isEmpty()) {
        p.setPen(MessageColor());
        p.setFont(BoldFont(font(), 9.75));
        p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   message_);
    }
}

FrameBox::FrameBox(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("txtFrame"));
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    setFont(BoldFont(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont), 6.75));
    setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgb(199, 23, 0); "
                                 "border: 1px solid black; padding: 0px; }"));
    setValidator(new QIntValidator(0, 99999999, this));
    setToolTip(QStringLiteral("current frame"));
    setText(QStringLiteral("1"));
}

PictureNote::PictureNote(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setMargin(3);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
}

void PictureNote::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    emit clicked();
}

frmVideo::frmVideo(clsIniFile& ini, bool debugMode, IFrameServer& server, std::string previewScript,
                   QWidget* parent)
    : ToolWindow(PreviewOptions(), ini, debugMode, parent), server_(server),
      previewScript_(std::move(previewScript)) {
    setObjectName(QStringLiteral("frmVideo"));
    SetCaption(QStringLiteral("Preview"), {2, 2});

    picContainer = new QWidget(this);
    picContainer->setObjectName(QStringLiteral("picContainer"));
    picContainer->setAutoFillBackground(true);
    QPalette pal = picContainer->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    picContainer->setPalette(pal);
    picVideo = new VideoPicture(picContainer);

    // Both notes lie over the picture, inside the visible area also when a 1:1 picture is
    // larger than it.
    lblWaiting = new PictureNote(picContainer);
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting->setFont(BoldFont(font(), 8.25));
    lblWaiting->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 170); }"));
    lblWaiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblNotice = new PictureNote(picContainer);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setFont(BoldFont(font(), 8.25));
    lblNotice->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(255, 214, 96); background: rgba(0, 0, 0, 200); }"));
    lblNotice->setToolTip(QStringLiteral("click to hide"));
    connect(lblNotice, &PictureNote::clicked, lblNotice, &QWidget::hide);

    sldFrame = new QSlider(Qt::Horizontal, this);
    sldFrame->setObjectName(QStringLiteral("sldFrame"));
    sldFrame->setToolTip(QStringLiteral("drag to scrub through the clip"));
    sldFrame->setRange(1, 1);
    sldFrame->setFocusPolicy(Qt::NoFocus);
    sldFrame->setStyleSheet(QStringLiteral(
        "QSlider { background: rgb(192, 192, 192); }"
        "QSlider::groove:horizontal { height: 4px; background: rgb(96, 96, 96); "
        "margin: 0px 4px; }"
        "QSlider::handle:horizontal { width: 9px; margin: -5px -4px; "
        "background: rgb(199, 23, 0); border: 1px solid white; }"
        "QSlider::sub-page:horizontal { background: rgb(0, 78, 128); margin: 0px 4px; }"));
    connect(sldFrame, &QSlider::valueChanged, this, [this](int value) {
        if (video_.Loaded && value != curFrame_) {
            Pause();
            GoToFrame(value);
        }
    });

    // Laid out from the right: ">", the frame box, "<", "1:1", then play.
    cmdAction2 = new SizedButton(QStringLiteral(">"), {14, 16});
    cmdAction2->setToolTip(QStringLiteral("next frame"));
    AddBarWidget(cmdAction2);
    txtFrame = new FrameBox;
    AddBarWidget(txtFrame);
    cmdAction1 = new SizedButton(QStringLiteral("<"), {15, 16});
    cmdAction1->setToolTip(QStringLiteral("previous frame"));
    AddBarWidget(cmdAction1);
    lblFitVideo = new SizedButton(QStringLiteral("1:1"), {23, 16});
    lblFitVideo->setObjectName(QStringLiteral("lblFitVideo"));
    lblFitVideo->setToolTip(QStringLiteral("toggles auto update"));
    AddBarWidget(lblFitVideo);
    cmdPlay = new SizedButton(QStringLiteral("|>"), {17, 16});
    cmdPlay->setObjectName(QStringLiteral("cmdPlay"));
    cmdPlay->setToolTip(QStringLiteral("play / pause"));
    AddBarWidget(cmdPlay);
    cmdAction1->setObjectName(QStringLiteral("cmdAction1"));
    cmdAction2->setObjectName(QStringLiteral("cmdAction2"));
    SetGripToolTip(QStringLiteral("Drag to size window"));

    connect(lblFitVideo, &BarButton::clicked, this, &frmVideo::ClickFit);
    connect(cmdAction1, &BarButton::clicked, this, [this] { ClickAction(1); });
    connect(cmdAction2, &BarButton::clicked, this, [this] { ClickAction(2); });
    connect(cmdPlay, &BarButton::clicked, this, [this] { playing_ ? Pause() : Play(); });
    connect(txtFrame, &QLineEdit::returnPressed, this, &frmVideo::TypedFrame);
    // Typing left without Enter is dropped: the box goes back to the frame shown.
    connect(txtFrame, &QLineEdit::editingFinished, this, [this] {
        if (txtFrame->text() != QString::number(curFrame_)) {
            txtFrame->setText(QString::number(std::max(1, curFrame_)));
        }
    });
    playTimer_.setSingleShot(true);
    playTimer_.setTimerType(Qt::PreciseTimer);
    connect(&playTimer_, &QTimer::timeout, this, &frmVideo::Tick);
    // A frame that comes quickly never shows the note, so stepping does not flicker; once
    // shown, the note counts the seconds.
    waitTimer_.setSingleShot(true);
    connect(&waitTimer_, &QTimer::timeout, this, &frmVideo::ShowWaiting);

    // The window sees every key first: Left, Right, Home and End are the preview's, the rest
    // go on to the workplace.
    SetKeyHandler([](int, Qt::KeyboardModifiers) {});

    // Load: fit flag clear, no video, so stepping does nothing yet. Answers come on the
    // fetching thread and are handed to the window's own thread; one posted to a window that
    // has gone is dropped with it.
    fetcher_ = std::make_unique<FrameFetcher>(server_, [this](FetchAnswer answer) {
        auto shared = std::make_shared<FetchAnswer>(std::move(answer));
        QMetaObject::invokeMethod(
            this, [this, shared] { Answered(std::move(*shared)); }, Qt::QueuedConnection);
    });
    StyleFitButton();
    resize(kDesignWidth, kDesignHeight);
}

frmVideo::~frmVideo() {
    // The fetching thread goes first: after this nothing more is posted to the window.
    fetcher_.reset();
    // The frame box loses the focus while the base class takes its children down, and its
    // editingFinished would then reach a window that is already half gone.
    disconnect(txtFrame, nullptr, this, nullptr);
    playTimer_.stop();
    waitTimer_.stop();
}

void frmVideo::LayoutContent() {
    // picContainer fills the window above the slider, which sits on the bar.
    const QRect client = ClientRect();
    const int containerHeight = std::max(0, height() - kBarHeight - 2 - kSliderHeight);
    picContainer->setGeometry(client.left(), client.top(), std::max(0, width() - 2),
                              containerHeight);
    sldFrame->setGeometry(client.left(), client.top() + containerHeight, std::max(0, width() - 2),
                          kSliderHeight);
    SizeVideo();
}

void frmVideo::ShowVideoFrame() {
    remembered_ = remembered_ == 0 ? 1 : curFrame_;
    OpenScript(previewScript_, remembered_, false);
}

void frmVideo::PlayScript(const std::string& scriptPath) {
    Pause();
    if (!isVisible()) {
        show();
    }
    OpenScript(scriptPath, 1, true);
}

void frmVideo::OpenScript(const std::string& path, int frame, bool play) {
    playAfterOpen_ = play || playing_;
    Pause();
    shownScript_ = path;
    lblNotice->hide();
    openTicket_ = latest_ = fetcher_->Open(path, frame);
    curFrame_ = frame;
    if (!waitTimer_.isActive() && !lblWaiting->isVisible()) {
        waitingSince_ = std::chrono::steady_clock::now();
        waitTimer_.start(kWaitingDelayMs);
    }
}

void frmVideo::Request(int frame) {
    latest_ = fetcher_->Fetch(frame);
    curFrame_ = frame;
    ShowFrameNumber();
    if (!waitTimer_.isActive() && !lblWaiting->isVisible()) {
        waitingSince_ = std::chrono::steady_clock::now();
        waitTimer_.start(kWaitingDelayMs);
    }
}

void frmVideo::Answered(FetchAnswer a) {
    if (a.Opening) {
        // A newer opening was asked for: this one's stream is not the one on show.
        if (a.Ticket != openTicket_) {
            ++overtaken_;
            return;
        }
        if (!a.Notice.empty()) {
            lblNotice->setText(QString::fromStdString(a.Notice));
            lblNotice->show();
            PlaceNotes();
        }
        if (!a.Message.empty()) {
            video_ = LoadedVideo{};
            playAfterOpen_ = false;
            if (a.Ticket == latest_) {
                answered_ = a.Ticket;
                StopWaiting();
            }
            ShowError(QString::fromStdString(a.Message));
            return;
        }
        video_.Loaded = true;
        video_.Width = a.Video.Width;
        video_.Height = a.Video.Height;
        video_.FrameCount = a.Video.FrameCount;
        video_.FpsNumerator = a.Video.FpsNumerator;
        video_.FpsDenominator = a.Video.FpsDenominator;
        PlaceVideo();
        // A frame asked for since is on its way; its answer shows it.
        if (a.Ticket != latest_) {
            ShowFrameNumber();
            return;
        }
    } else if (a.Ticket != latest_) {
        // Overtaken: never shown over the newer request's answer.
        ++overtaken_;
        return;
    }
    answered_ = a.Ticket;
    StopWaiting();
    if (!a.Error.empty()) {
        Pause();
        ShowError(QString::fromStdString(a.Error));
        return;
    }
    if (a.Frame < 1 || a.Picture.Data.empty()) {
        return;
    }
    curFrame_ = a.Frame;
    ShowFrameNumber();
    picVideo->SetFrame(std::move(a.Picture));
    if (errorShown_) {
        errorShown_ = false;
        PlaceVideo();
    }
    if (a.Opening && playAfterOpen_) {
        playAfterOpen_ = false;
        Play();
        return;
    }
    if (!playing_) {
        return;
    }
    // Playing: frames the chain was too slow for are skipped, the clock keeps its pace.
    dropped_ += std::max(0, a.Frame - lastPlayed_ - 1);
    lastPlayed_ = a.Frame;
    if (a.Frame >= video_.FrameCount) {
        Pause();
        return;
    }
    const int due = std::min(clock_->DueFrame(PlaybackClock::Clock::now()), video_.FrameCount);
    if (due > a.Frame) {
        Request(due);
    }
    ScheduleTick(std::max(due, a.Frame) + 1);
}

void frmVideo::ShowWaiting() {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::steady_clock::now() - waitingSince_)
                            .count();
    const QString what = latest_ == openTicket_ ? QStringLiteral("the script to open")
                                                : QStringLiteral("frame %1").arg(curFrame_);
    lblWaiting->setText(waited < 1
                            ? QStringLiteral("waiting for %1 ...").arg(what)
                            : QStringLiteral("waiting for %1 ... %2 s").arg(what).arg(waited));
    if (!lblWaiting->isVisible()) {
        lblWaiting->show();
        PlaceNotes();
    }
    lblWaiting->raise();
    waitTimer_.start(1000);
}

void frmVideo::StopWaiting() {
    waitTimer_.stop();
    lblWaiting->hide();
}

void frmVideo::PlaceNotes() {
    const int w = std::max(0, picContainer->width() - 8);
    lblWaiting->setFixedWidth(w);
    lblWaiting->adjustSize();
    lblWaiting->move(4, 4);
    lblNotice->setFixedWidth(w);
    lblNotice->adjustSize();
    lblNotice->move(4, std::max(4, picContainer->height() - lblNotice->height() - 4));
    lblWaiting->raise();
    lblNotice->raise();
}

void frmVideo::ShowError(const QString& text) {
    errorShown_ = true;
    lblWaiting->hide();
    picVideo->ShowMessage(text);
    picVideo->setGeometry(10, 10, std::max(0, width() - 2 - 20), std::max(0, height() - 20 - 20));
}

void frmVideo::PlaceVideo() {
    const int cw = picContainer->width();
    const int ch = picContainer->height();
    if (errorShown_ || ch <= 0 || cw <= 0) {
        return;
    }
    const int aw = video_.Width > 0 ? video_.Width : 320;
    const int ah = video_.Height > 0 ? video_.Height : 240;
    if (fit_) {
        const double aspect = static_cast<double>(aw) / ah;
        const double areaAspect = static_cast<double>(cw) / ch;
        if (areaAspect > aspect) {
            const int h = ch;
            const int w = static_cast<int>(std::lround(h * aspect));
            picVideo->setGeometry((cw - w) / 2, 0, w, h);
        } else {
            const int w = cw;
            const int h = static_cast<int>(std::lround(w / aspect));
            picVideo->setGeometry(0, (ch - h) / 2, w, h);
        }
    } else {
        // 1:1 means one video pixel to one device pixel, also on a HiDPI screen.
        const double dpr = devicePixelRatioF();
        const int w = static_cast<int>(std::lround(aw / dpr));
        const int h = static_cast<int>(std::lround(ah / dpr));
        picVideo->setGeometry((cw - w) / 2, (ch - h) / 2, w, h);
    }
}

void frmVideo::SizeVideo() {
    // The picture keeps the last frame and draws it at its new size: nothing is fetched.
    PlaceVideo();
    PlaceNotes();
}

void frmVideo::ClickFit() {
    fit_ = !fit_;
    StyleFitButton();
    SizeVideo();
}

void frmVideo::StyleFitButton() {
    // Set: red on white; clear: white on red.
    lblFitVideo->setStyleSheet(
        fit_ ? QStringLiteral("QLabel { background-color: white; color: rgb(199, 23, 0); "
                              "border: 1px solid black; padding: 0px 2px; }")
             : QStringLiteral("QLabel { background-color: rgb(199, 23, 0); color: white; "
                              "border: 1px solid black; padding: 0px 2px; }"));
}

void frmVideo::ClickAction(int index) {
    if (!video_.Loaded) {
        return;
    }
    Pause();
    if (index == 1) {
        if (curFrame_ < 2) {
            return;
        }
        GoToFrame(curFrame_ - 1);
    } else {
        if (curFrame_ >= video_.FrameCount) {
            return;
        }
        GoToFrame(curFrame_ + 1);
    }
}

void frmVideo::GoToFrame(int frame) {
    if (!video_.Loaded || video_.FrameCount < 1) {
        return;
    }
    Request(std::clamp(frame, 1, video_.FrameCount));
}

void frmVideo::ShowFrameNumber() {
    txtFrame->setText(QString::number(curFrame_));
    const QSignalBlocker block(sldFrame);
    sldFrame->setRange(1, std::max(1, video_.FrameCount));
    sldFrame->setValue(curFrame_);
}

void frmVideo::TypedFrame() {
    bool ok = false;
    const int typed = txtFrame->text().toInt(&ok);
    if (!ok || !video_.Loaded) {
        txtFrame->setText(QString::number(curFrame_));
        return;
    }
    Pause();
    GoToFrame(typed);
    // A number past either end went to that end; the box says where.
    txtFrame->setText(QString::number(curFrame_));
}

bool frmVideo::PreviewKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        ClickAction(1);
        return true;
    case Qt::Key_Right:
        ClickAction(2);
        return true;
    case Qt::Key_Home:
        Pause();
        GoToFrame(1);
        return true;
    case Qt::Key_End:
        Pause();
        GoToFrame(video_.FrameCount);
        return true;
    default:
        return false;
    }
}

bool frmVideo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        !KeyStaysIn(static_cast<QWidget*>(watched))) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && PreviewKey(key->key())) {
            return true;
        }
    }
    return ToolWindow::eventFilter(watched, event);
}

void frmVideo::Play() {
    if (!video_.Loaded || video_.FrameCount < 1) {
        return;
    }
    const bool fromStart = curFrame_ >= video_.FrameCount;
    if (fromStart) {
        curFrame_ = 1;
    }
    clock_.emplace(video_.FpsNumerator, video_.FpsDenominator);
    clock_->Start(curFrame_, PlaybackClock::Clock::now());
    playing_ = true;
    lastPlayed_ = curFrame_;
    cmdPlay->setText(QStringLiteral("||"));
    if (fromStart) {
        Request(1);
    }
    ScheduleTick(curFrame_ + 1);
}

void frmVideo::Pause() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    playTimer_.stop();
    cmdPlay->setText(QStringLiteral("|>"));
}

void frmVideo::ScheduleTick(int nextFrame) {
    if (!playing_ || !clock_) {
        return;
    }
    const auto wait = clock_->DueTime(nextFrame) - PlaybackClock::Clock::now();
    playTimer_.start(std::max<int>(
        0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())));
}

void frmVideo::Tick() {
    if (!playing_ || !clock_ || !video_.Loaded) {
        return;
    }
    // One frame on its way at a time: asking for more would only overtake it, and a slow
    // chain would then never show anything. Its answer asks for the frame due by then.
    if (Waiting()) {
        return;
    }
    const int due = std::min(clock_->DueFrame(PlaybackClock::Clock::now()), video_.FrameCount);
    if (due > lastPlayed_) {
        Request(due);
    }
    ScheduleTick(due + 1);
}

} // namespace tov
