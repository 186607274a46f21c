#pragma once
// The frame every tool window shares: no system title bar, a bar along the bottom edge that
// carries the caption and the window's buttons, moves the window when dragged, rolls it up to
// the bar and down again on a double click, and ends in the size grip "[s]". The window's
// position, size, visibility and on-top choice live in the settings as one placement value.
#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace tov {

class clsIniFile;

struct ToolWindowOptions {
    // The window's name; its placement is the settings key Name + "XYWH" in section "App".
    std::string Name;
    // 20 pixels; the preview's bar is 19.
    int BarHeight = 20;
    // Where the caption is printed on the bar.
    QPoint CaptionPosition{4, 2};
    // The preview is moved without its placement being saved; only sizing saves it.
    bool MoveSavesPlacement = true;
    // The information panel takes only left and top from its placement; its size follows its
    // content.
    bool RestoresSize = true;
    // The chooser starts sizing on a press on "[s]"; the others when the pointer moves over
    // it with the left button held.
    bool SizesOnPress = false;
    // The chooser stays out of the task bar.
    bool InTaskBar = true;
    // Window background.
    QColor Background{0xAA, 0xC7, 0xD6};
};

// A label used as a button on the bar: white bold text on red, a single border.
class BarButton : public QLabel {
    Q_OBJECT

public:
    explicit BarButton(const QString& text, QWidget* parent = nullptr);

signals:
    // Left button pressed and released over the label.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// The bottom bar: dark blue, its caption printed in white bold; the caption stays until it
// is printed anew.
class BottomBar : public QWidget {
    Q_OBJECT

public:
    explicit BottomBar(QWidget* parent = nullptr);

    void SetCaption(const QString& text, QPoint at);
    const QString& Caption() const { return caption_; }
    QPoint CaptionPosition() const { return captionAt_; }

    static QColor BarColor() { return {0, 78, 128}; }
    static QColor ButtonColor() { return {199, 23, 0}; }

signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString caption_;
    QPoint captionAt_{4, 2};
};

class ToolWindow : public QWidget {
    Q_OBJECT

public:
    using KeyHandler = std::function<void(int key, Qt::KeyboardModifiers modifiers)>;
    // Window name and "GotFocus" or "LostFocus", for the workplace's Exchange.
    using FocusReport = std::function<void(const std::string& window, const std::string& what)>;

    // The settings file and the debug flag outlive the window. In debug mode no window is put
    // on top, whatever its placement says.
    ToolWindow(ToolWindowOptions options, clsIniFile& ini, bool debugMode,
               QWidget* parent = nullptr);
    ~ToolWindow() override;

    const std::string& WindowName() const { return options_.Name; }
    int BarHeight() const { return options_.BarHeight; }

    // Prints the caption on the bar (at the window's caption position unless given).
    void SetCaption(const QString& text);
    void SetCaption(const QString& text, QPoint at);
    void SetBarToolTip(const QString& text);
    void SetGripToolTip(const QString& text);

    // Buttons are laid out from the bar's right end leftwards, the first added next to the
    // grip, 2 pixels apart. The bar owns them.
    BarButton* AddBarButton(const QString& text, const QString& toolTip = {});
    // Any other control on the bar (the preview's frame controls), in the same row.
    void AddBarWidget(QWidget* widget);

    // Every key pressed while this window or one of its controls has the keyboard is handed
    // to the handler before the control sees it, but for keys typed into a control that
    // takes text (KeyStaysIn); an empty handler forwards nothing.
    void SetKeyHandler(KeyHandler handler);
    // True for a control the user types into (an editable field, a list or tree that
    // searches what is typed), or one inside it: its keys stay there.
    static bool KeyStaysIn(const QWidget* widget);
    void SetFocusReport(FocusReport report) { focusReport_ = std::move(report); }

    // Writes the placement value: this window's geometry and visibility, the sixth word as it
    // was stored. A settings file that cannot be written is left as it is.
    void SavePlacement();
    // Applies the stored placement: geometry (brought back onto a screen when it lies off
    // every screen now), then, when allowed, visibility and on top.
    void RestorePlacement(bool mayShow, bool mayPutOnTop);
    // Writes the window's geometry as its placement, keeping the stored visibility and on-top
    // words: for a window placed before it is shown.
    void SaveGeometry();
    // Saves when the window was moved or sized through its frame since the last save.
    void SavePlacementIfDirty();

    // Every window is fitted into the screen it lands on whenever it is shown, so that its
    // bar can always be reached.
    void setVisible(bool visible) override;
    // Shrinks the window to its screen where it is larger, then moves it wholly onto it.
    void FitIntoScreen();

    // Rolls the window up to its bar or down again; the bar stays on its screen line.
    void RollUpOrDown();

    bool PlacementDirty() const { return placementDirty_; }
    bool RolledUp() const { return rolledUp_; }
    // Pixels (the stored twips / 15).
    int UnrolledHeight() const { return unrolledHeight_; }

    // The area inside the window's single border, in window coordinates.
    QRect ClientRect() const;

    BottomBar* picBottom;
    BarButton* lblSize;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Lays out the window's own controls inside ClientRect(); the frame then lays out the bar
    // over them.
    virtual void LayoutContent() {}

private:
    void LayoutBar();
    void LayoutBarButtons();
    bool BarEvent(QEvent* event);
    bool GripEvent(QEvent* event);
    void BeginSizing(QPoint globalPos);
    bool ForwardKey(QObject* watched, QEvent* event);

    ToolWindowOptions options_;
    clsIniFile& ini_;
    bool debugMode_;
    std::vector<QWidget*> barWidgets_;
    KeyHandler keyHandler_;
    FocusReport focusReport_;

    bool placementDirty_ = false;
    bool rolledUp_ = false;
    int unrolledHeight_ = 0;

    // Pointer state of a move or size through the frame.
    bool moveArmed_ = false;
    bool manualMoving_ = false;
    bool sizeArmed_ = false;
    bool manualSizing_ = false;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
    QSize pressWindowSize_;

    // The key press last handed on, so that a key passed up from a control to its parents is
    // forwarded once.
    const QEvent* lastKey_ = nullptr;
    QWidget* lastKeyReceiver_ = nullptr;
};

} // namespace tov
