#pragma once
// The preview window: one frame of the selected filter's output, at its own size (1:1,
// centred) or fitted into the window, stepped with "<" and ">", the arrow keys, Home and End,
// the frame box and the slider under the picture. It also plays a script at the clip's rate
// when the desktop has no player for AviSynth scripts.
#include "app/IToolWindows.h"
#include "ui/ToolWindow.h"
#include "video/FrameFetcher.h"
#include "video/FrameServer.h"
#include "video/IFrameView.h"
#include "video/PlaybackClock.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tov {

// picVideo: keeps the last frame it was given and draws it stretched over itself, in device
// pixels; an error message replaces the frame, in red bold text at the top-left corner.
class VideoPicture : public QWidget, public IFrameView {
    Q_OBJECT

public:
    explicit VideoPicture(QWidget* parent = nullptr);

    int ViewWidth() const override { return width(); }
    int ViewHeight() const override { return height(); }
    void DrawImage(const FrameImage& rgb32, int x, int y, int width, int height) override;
    void Refresh() override { update(); }

    // Takes the frame over without copying its pixels.
    void SetFrame(FrameImage rgb32);
    void ShowMessage(const QString& text);
    void Clear();

    const QString& Message() const { return message_; }
    bool HasFrame() const { return !image_.isNull(); }
    // The frame as drawn last (for tests): RGB32, the video's own size.
    const QImage& FrameShown() const { return image_; }

    static QColor MessageColor() { return {255, 0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameImage frame_;
    QImage image_;
    QString message_;
};

// A line over the picture: the wait for a frame (white on dark) or a notice of the frame
// server (yellow on dark, hidden by a click).
class PictureNote : public QLabel {
    Q_OBJECT

public:
    explicit PictureNote(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The frame box: Small Fonts bold, centred, white on red; Enter goes to the frame typed.
class FrameBox : public QLineEdit {
    Q_OBJECT

public:
    explicit FrameBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {41, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class frmVideo : public ToolWindow, public IPreviewWindow {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 343;
    static constexpr int kDesignHeight = 297;
    static constexpr int kBarHeight = 19;
    static constexpr int kSliderHeight = 16;

    // previewScript: the program's avs folder + "tov - Preview.avs". The server and the
    // settings outlive the window.
    frmVideo(clsIniFile& ini, bool debugMode, IFrameServer& server, std::string previewScript,
             QWidget* parent = nullptr);
    ~frmVideo() override;

    bool PreviewVisible() const override { return isVisible(); }
    void ShowVideoFrame() override;
    void PlayScript(const std::string& scriptPath) override;

    void SizeVideo();

    // Keys other than Left, Right, Home and End go to the workplace through this handler
    // (the frame's key handler; the preview keeps its four keys whatever handler is set).
    void SetWorkplaceKeys(KeyHandler handler) {
        SetKeyHandler(handler ? std::move(handler) : KeyHandler([](int, Qt::KeyboardModifiers) {}));
    }

    // The state the tests look at.
    bool FitVideo() const { return fit_; }
    int RememberedFrame() const { return remembered_; }
    int CurFrame() const { return curFrame_; }
    int FrameCount() const { return video_.FrameCount; }
    bool Playing() const { return playing_; }
    int DroppedFrames() const { return dropped_; }
    // Answers that came after a newer request had overtaken them, and were dropped.
    int OvertakenAnswers() const { return overtaken_; }
    QString ErrorText() const { return picVideo->Message(); }
    const std::string& ShownScript() const { return shownScript_; }
    // A request is out whose answer has not been shown yet.
    bool Waiting() const { return answered_ != latest_; }
    // The frame server's notice on show (empty when none).
    QString NoticeText() const { return lblNotice->isVisible() ? lblNotice->text() : QString(); }

    // How long a frame may be on its way before the window says that it waits.
    static constexpr int kWaitingDelayMs = 400;

    void Play();
    void Pause();

    QWidget* picContainer;
    VideoPicture* picVideo;
    BarButton* lblFitVideo;
    BarButton* cmdAction1; // "<"
    FrameBox* txtFrame;
    BarButton* cmdAction2; // ">"
    BarButton* cmdPlay;
    QSlider* sldFrame;
    PictureNote* lblWaiting;
    PictureNote* lblNotice;

protected:
    void LayoutContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The stream as the last successful opening gave it.
    struct LoadedVideo {
        bool Loaded = false;
        int Width = 320;
        int Height = 240;
        int FrameCount = 0;
        std::uint32_t FpsNumerator = 0;
        std::uint32_t FpsDenominator = 1;
    };

    void OpenScript(const std::string& path, int frame, bool play);
    void Answered(FetchAnswer answer);
    void Request(int frame);
    void ClickFit();
    void ClickAction(int index);
    void GoToFrame(int frame);
    void TypedFrame();
    void PlaceVideo();
    void PlaceNotes();
    void ShowError(const QString& text);
    void ShowFrameNumber();
    void ShowWaiting();
    void StopWaiting();
    void Tick();
    void ScheduleTick(int nextFrame);
    void StyleFitButton();
    bool PreviewKey(int key);

    IFrameServer& server_;
    std::string previewScript_;
    std::string shownScript_;
    LoadedVideo video_;
    int curFrame_ = 0;
    bool fit_ = false;
    int remembered_ = 0;
    bool errorShown_ = false;

    // Tickets of the newest request, the newest opening and the last request answered.
    std::uint64_t latest_ = 0;
    std::uint64_t openTicket_ = 0;
    std::uint64_t answered_ = 0;
    QTimer waitTimer_;
    std::chrono::steady_clock::time_point waitingSince_{};

    bool playing_ = false;
    bool playAfterOpen_ = false;
    int lastPlayed_ = 0;
    int dropped_ = 0;
    int overtaken_ = 0;
    std::optional<PlaybackClock> clock_;
    QTimer playTimer_;

    // Last, so that it goes first: its thread posts to this window.
    std::unique_ptr<FrameFetcher> fetcher_;
};

} // namespace tov
