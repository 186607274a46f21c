#include "ui/preview/frmVideo.h"

#include "video/PreviewColours.h"
#include "video/WorkerFrameServer.h"
#include "video/clsAviFile.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <exception>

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
        if (avi_ && avi_->VideoLoaded() && value != avi_->CurFrame()) {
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
        if (avi_ && txtFrame->text() != QString::number(avi_->CurFrame())) {
            txtFrame->setText(QString::number(std::max(1, avi_->CurFrame())));
        }
    });
    playTimer_.setSingleShot(true);
    playTimer_.setTimerType(Qt::PreciseTimer);
    connect(&playTimer_, &QTimer::timeout, this, &frmVideo::Tick);

    // The window sees every key first: Left, Right, Home and End are the preview's, the rest
    // go on to the workplace.
    SetKeyHandler([](int, Qt::KeyboardModifiers) {});

    // Load: fit flag clear, a reader that is not opened, so stepping does nothing yet.
    avi_ = std::make_unique<clsAviFile>(server_);
    avi_->SetCtlView(picVideo);
    StyleFitButton();
    resize(kDesignWidth, kDesignHeight);
}

frmVideo::~frmVideo() {
    // The frame box loses the focus while the base class takes its children down, and its
    // editingFinished would then reach a window that is already half gone.
    disconnect(txtFrame, nullptr, this, nullptr);
    playTimer_.stop();
    avi_.reset();
}

int frmVideo::CurFrame() const {
    return avi_->CurFrame();
}

int frmVideo::FrameCount() const {
    return avi_->FrameCount();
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
    remembered_ = remembered_ == 0 ? 1 : avi_->CurFrame();
    OpenScript(previewScript_, remembered_);
}

void frmVideo::PlayScript(const std::string& scriptPath) {
    Pause();
    if (!isVisible()) {
        show();
    }
    OpenScript(scriptPath, 1);
    Play();
}

void frmVideo::OpenScript(const std::string& path, int frame) {
    const bool wasPlaying = playing_;
    Pause();
    // The former reader goes first, so its worker slot is free for the new one.
    avi_.reset();
    avi_ = std::make_unique<clsAviFile>(server_);
    avi_->SetCurFrame(frame);
    avi_->SetFilename(path);
    avi_->SetCtlView(picVideo);
    shownScript_ = path;
    const std::string message = avi_->OpenAVIFile();
    if (!message.empty()) {
        ShowError(QString::fromStdString(message));
        return;
    }
    // A frame past the end of a shorter clip shows the last frame, not an error.
    if (avi_->CurFrame() > avi_->FrameCount() && avi_->FrameCount() > 0) {
        avi_->SetCurFrame(avi_->FrameCount());
    }
    errorShown_ = false;
    ShowFrameNumber();
    SizeVideo();
    if (wasPlaying) {
        Play();
    }
}

void frmVideo::ShowError(const QString& text) {
    errorShown_ = true;
    picVideo->ShowMessage(text);
    picVideo->setGeometry(10, 10, std::max(0, width() - 2 - 20), std::max(0, height() - 20 - 20));
}

void frmVideo::PlaceVideo() {
    const int cw = picContainer->width();
    const int ch = picContainer->height();
    if (errorShown_ || ch <= 0 || cw <= 0) {
        return;
    }
    const int aw = avi_->AviWidth();
    const int ah = avi_->AviHeight();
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
    if (!avi_) {
        return;
    }
    PlaceVideo();
    if (avi_->VideoLoaded() && !errorShown_) {
        DisplayFrame();
    }
}

void frmVideo::DisplayFrame() {
    FrameReader* reader = avi_->Reader();
    if (reader == nullptr) {
        return;
    }
    try {
        picVideo->SetFrame(PreviewFrame(*reader, avi_->CurFrame() - 1));
    } catch (const WorkerStopped& e) {
        // Counted from 1 here, as the frame box counts.
        ShowError(e.Frame() < 0
                      ? QString::fromStdString(e.what())
                      : QStringLiteral("the frame server stopped: %1 while serving frame %2")
                            .arg(QString::fromStdString(e.Reason()))
                            .arg(e.Frame() + 1));
        return;
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    if (errorShown_) {
        errorShown_ = false;
        PlaceVideo();
    }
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
    if (!avi_ || !avi_->VideoLoaded() || avi_->Reader() == nullptr) {
        return;
    }
    Pause();
    if (index == 1) {
        if (avi_->CurFrame() < 2) {
            return;
        }
        GoToFrame(avi_->CurFrame() - 1);
    } else {
        if (avi_->CurFrame() >= avi_->FrameCount()) {
            return;
        }
        GoToFrame(avi_->CurFrame() + 1);
    }
}

void frmVideo::GoToFrame(int frame) {
    if (!avi_ || avi_->Reader() == nullptr || avi_->FrameCount() < 1) {
        return;
    }
    frame = std::clamp(frame, 1, avi_->FrameCount());
    avi_->SetCurFrame(frame);
    ShowFrameNumber();
    DisplayFrame();
}

void frmVideo::ShowFrameNumber() {
    txtFrame->setText(QString::number(avi_->CurFrame()));
    const QSignalBlocker block(sldFrame);
    sldFrame->setRange(1, std::max(1, avi_->FrameCount()));
    sldFrame->setValue(avi_->CurFrame());
}

void frmVideo::TypedFrame() {
    bool ok = false;
    const int typed = txtFrame->text().toInt(&ok);
    if (!ok || avi_->Reader() == nullptr) {
        txtFrame->setText(QString::number(avi_->CurFrame()));
        return;
    }
    Pause();
    GoToFrame(typed);
    // A number past either end went to that end; the box says where.
    txtFrame->setText(QString::number(avi_->CurFrame()));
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
        GoToFrame(avi_->FrameCount());
        return true;
    default:
        return false;
    }
}

bool frmVideo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && PreviewKey(key->key())) {
            return true;
        }
    }
    return ToolWindow::eventFilter(watched, event);
}

void frmVideo::Play() {
    if (!avi_ || avi_->Reader() == nullptr || avi_->FrameCount() < 1) {
        return;
    }
    if (avi_->CurFrame() >= avi_->FrameCount()) {
        GoToFrame(1);
    }
    const VideoProperties& p = avi_->Reader()->Properties();
    clock_.emplace(p.FpsNumerator, p.FpsDenominator);
    clock_->Start(avi_->CurFrame(), PlaybackClock::Clock::now());
    playing_ = true;
    cmdPlay->setText(QStringLiteral("||"));
    const auto wait = clock_->DueTime(avi_->CurFrame() + 1) - PlaybackClock::Clock::now();
    playTimer_.start(std::max<int>(
        0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())));
}

void frmVideo::Pause() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    playTimer_.stop();
    cmdPlay->setText(QStringLiteral("|>"));
}

void frmVideo::Tick() {
    if (!playing_ || !clock_ || avi_->Reader() == nullptr) {
        return;
    }
    const int due = clock_->DueFrame(PlaybackClock::Clock::now());
    if (due >= avi_->FrameCount()) {
        dropped_ += std::max(0, avi_->FrameCount() - avi_->CurFrame() - 1);
        GoToFrame(avi_->FrameCount());
        Pause();
        return;
    }
    if (due > avi_->CurFrame()) {
        dropped_ += due - avi_->CurFrame() - 1;
        GoToFrame(due);
    }
    if (errorShown_) {
        Pause();
        return;
    }
    // The next frame is due when the clock says, however long this one took.
    const int next = std::max(due, clock_->DueFrame(PlaybackClock::Clock::now())) + 1;
    const auto wait = clock_->DueTime(next) - PlaybackClock::Clock::now();
    playTimer_.start(std::max<int>(
        0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())));
}

} // namespace tov
