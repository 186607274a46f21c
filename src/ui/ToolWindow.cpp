/*
 * Builds a frameless window with a coloured bar along its bottom that holds the caption, added
 * buttons and a size grip. The window filters the mouse events of the bar and the grip itself:
 * dragging the bar moves the window, a double click rolls it up to the bar, and dragging the grip
 * resizes it. Each of these uses the system's move or resize when it is available and works by
 * hand otherwise. A finished move or resize writes the placement under the window's name plus
 * "XYWH". An optional key handler sees the window's keys through an application-wide filter.
 */
#include "ui/ToolWindow.h"
#include "app/WindowPlacement.h"
#include "app/clsIniFile.h"
#include "base/Errors.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

namespace tov {

namespace {

QFont BarFont(qreal pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

// Uses the available geometry, which leaves out task bars and docks. The result has one rectangle
// per screen, for FitIntoScreens.
std::vector<PixelRect> ScreenRects() {
    std::vector<PixelRect> rects;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        rects.push_back({r.left(), r.top(), r.width(), r.height()});
    }
    return rects;
}

// A control the user types into: its letters are its own, never a window's shortcut. A list
// or tree searches for what is typed; read-only text only shows.
bool TakesText(const QWidget* widget) {
    // Walks from the widget up to its window, without crossing it; the nearest control of a known
    // kind decides. A read-only line edit inside a list view gives false, because the line edit is
    // met first.
    for (; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
        if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
            return !line->isReadOnly();
        }
        if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
            return !text->isReadOnly();
        }
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
            return !plain->isReadOnly();
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            return combo->isEditable();
        }
        if (qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
            qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
            return true;
        }
    }
    // No typing control was found below the window, so the key belongs to the handler.
    return false;
}

// The smallest window the grip leaves: the bar and a little of the grip's row.
constexpr int kMinimumWidth = 40;

} // namespace

BarButton::BarButton(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(BarFont(8.25));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { background-color: rgb(199, 23, 0); color: white;"
                                 " border: 1px solid black; padding: 0px 2px; }"));
}

void BarButton::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms the click; a release without such a press emits nothing.
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void BarButton::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the label, so dragging off before letting go cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

BottomBar::BottomBar(QWidget* parent) : QWidget(parent) {
    setFont(BarFont(9.75));
    // paintEvent fills every pixel, so Qt need not clear the bar before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BottomBar::SetCaption(const QString& text, QPoint at) {
    caption_ = text;
    captionAt_ = at;
    update();
}

void BottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BarColor());
    painter.setPen(Qt::white);
    painter.setFont(font());
    // The caption starts at captionAt_ and has the rest of the bar, down to its bottom-right
    // pixel, as a single line.
    painter.drawText(QRect(captionAt_, QPoint(width() - 1, height() - 1)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

void BottomBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Lets the window place the buttons again against the bar's new right edge.
    emit Resized();
}

ToolWindow::ToolWindow(ToolWindowOptions options, clsIniFile& ini, bool debugMode, QWidget* parent)
    : QWidget(parent, Qt::Window), options_(std::move(options)), ini_(ini), debugMode_(debugMode) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    // The window draws its own border, so it has no frame. InTaskBar chooses a normal window over
    // a tool window.
    flags |= options_.InTaskBar ? Qt::Window : Qt::Tool;
    setWindowFlags(flags);
    setObjectName(QString::fromStdString(options_.Name));
    setWindowTitle(QString::fromStdString(options_.Name));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, options_.Background);
    setPalette(palette);
    setAutoFillBackground(true);

    picBottom = new BottomBar(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    picBottom->SetCaption({}, options_.CaptionPosition);
    // The bar and the grip are filtered by this window, which is why eventFilter checks for them
    // first. Mouse tracking delivers moves without a pressed button, which is how a finished
    // system move or resize is noticed.
    picBottom->installEventFilter(this);
    picBottom->setMouseTracking(true);
    connect(picBottom, &BottomBar::Resized, this, &ToolWindow::LayoutBarButtons);

    lblSize = new BarButton(QStringLiteral("[s]"), picBottom);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    lblSize->installEventFilter(this);
    lblSize->setMouseTracking(true);
    // The grip comes first in barWidgets_, so it sits at the far right and added buttons line up
    // to its left in the order they were added.
    barWidgets_.push_back(lblSize);

    // The minimum height is the bar plus the one-pixel border above and below, the same height
    // RollUpOrDown rolls to.
    setMinimumSize(kMinimumWidth, options_.BarHeight + 2);
    resize(200, 200);
}

ToolWindow::~ToolWindow() {
    if (keyHandler_) {
        // The application filter exists only while a handler is set.
        qApp->removeEventFilter(this);
    }
}

void ToolWindow::SetCaption(const QString& text) {
    // Keeps the caption's current position and changes only the text.
    picBottom->SetCaption(text, picBottom->CaptionPosition());
}

void ToolWindow::SetCaption(const QString& text, QPoint at) {
    picBottom->SetCaption(text, at);
}

void ToolWindow::SetBarToolTip(const QString& text) {
    picBottom->setToolTip(text);
}

void ToolWindow::SetGripToolTip(const QString& text) {
    lblSize->setToolTip(text);
}

BarButton* ToolWindow::AddBarButton(const QString& text, const QString& toolTip) {
    auto* button = new BarButton(text, picBottom);
    button->setToolTip(toolTip);
    AddBarWidget(button);
    return button;
}

void ToolWindow::AddBarWidget(QWidget* widget) {
    widget->setParent(picBottom);
    barWidgets_.push_back(widget);
    // A widget given a new parent becomes hidden, so it must be shown again.
    widget->show();
    LayoutBarButtons();
}

bool ToolWindow::KeyStaysIn(const QWidget* widget) {
    return TakesText(widget);
}

void ToolWindow::SetKeyHandler(KeyHandler handler) {
    // The old filter is removed first, so the application never holds it twice; an empty handler
    // leaves no filter at all.
    if (keyHandler_) {
        qApp->removeEventFilter(this);
    }
    keyHandler_ = std::move(handler);
    if (keyHandler_) {
        // The application's filter sees a key before any control of the window does, as the
        // window's key preview needs.
        qApp->installEventFilter(this);
    }
}

QRect ToolWindow::ClientRect() const {
    return rect().adjusted(1, 1, -1, -1);
}

void ToolWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // LayoutBar raises the bar, so running it after LayoutContent keeps the bar over the content.
    LayoutContent();
    LayoutBar();
}

void ToolWindow::LayoutBar() {
    // Left 0, top = outer height - bar height - 2, width = outer width - 2, in the client
    // area inside the border; over the window's own controls.
    const QRect client = ClientRect();
    // Example: a 200 by 200 window with BarHeight 16 puts the bar at (1, 183), 198 wide; its last
    // row is 198, which leaves row 199 for the border.
    picBottom->setGeometry(client.left(), client.top() + height() - options_.BarHeight - 2,
                           std::max(0, width() - 2), options_.BarHeight);
    picBottom->raise();
}

void ToolWindow::LayoutBarButtons() {
    // Widgets are placed leftward from two pixels inside the bar's right end. With a bar 198 wide
    // and a grip hint 20 wide, the grip covers 176 to 195 and the next widget ends at 173. Each
    // widget is centred in height and never taller than the bar.
    int right = picBottom->width() - 2;
    for (QWidget* widget : barWidgets_) {
        const QSize hint = widget->sizeHint();
        const int height = std::min(hint.height(), options_.BarHeight);
        right -= hint.width();
        widget->setGeometry(right, (options_.BarHeight - height) / 2, hint.width(), height);
        right -= 2;
    }
}

void ToolWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The single fixed border.
    QPainter painter(this);
    painter.setPen(QColor(64, 64, 64));
    // A one-pixel pen draws one pixel past the rectangle's right and bottom edges, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ToolWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && focusReport_) {
        focusReport_(options_.Name, isActiveWindow() ? "GotFocus" : "LostFocus");
    }
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picBottom) {
        return BarEvent(event);
    }
    if (watched == lblSize) {
        return GripEvent(event);
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The result is not used, and the filter returns the base class's answer, so the key still
        // reaches its control; the handler only watches it.
        ForwardKey(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}

bool ToolWindow::ForwardKey(QObject* watched, QEvent* event) {
    // The application filter sees the events of every window; only widgets of this window count.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) {
        return false;
    }
    if (event->type() == QEvent::KeyRelease) {
        // Forgets the last press, so the next press is never taken for one already seen.
        lastKey_ = nullptr;
        lastKeyReceiver_ = nullptr;
        return false;
    }
    // A key a control leaves unused travels up to its parents as the same event.
    auto* widget = static_cast<QWidget*>(watched);
    // A key left unused by a button inside a frame comes back to the filter once for the button
    // and once for the frame. The second sighting is skipped, so the handler hears each press
    // once.
    if (event == lastKey_ && lastKeyReceiver_ != nullptr && widget != lastKeyReceiver_ &&
        widget->isAncestorOf(lastKeyReceiver_)) {
        return false;
    }
    // This is recorded before the typing test, so the parents of a typing control also leave its
    // unused keys alone.
    lastKey_ = event;
    lastKeyReceiver_ = widget;
    if (ToolWindow::KeyStaysIn(widget)) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    keyHandler_(key->key(), key->modifiers());
    return false;
}

bool ToolWindow::BarEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A left press only arms a move and records where it started; the press itself goes on
            // to the bar.
            moveArmed_ = true;
            pressGlobal_ = mouse->globalPosition().toPoint();
            pressWindowPos_ = pos();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // After a system move, this filter never sees the release, so the first move without the
        // button ends the drag and saves the placement.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            moveArmed_ = false;
            manualMoving_ = false;
            // The first move over the bar after the system's move or size loop.
            SavePlacementIfDirty();
            return false;
        }
        if (manualMoving_) {
            move(pressWindowPos_ + (global - pressGlobal_));
            return true;
        }
        // The move starts once the pointer travels, so that a double click still rolls.
        if (moveArmed_ &&
            (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
            moveArmed_ = false;
            if (options_.MoveSavesPlacement) {
                placementDirty_ = true;
            }
            QWindow* handle = windowHandle();
            // When the platform cannot run a system move, the window follows the pointer by hand
            // from here on.
            if (handle == nullptr || !handle->startSystemMove()) {
                manualMoving_ = true;
                move(pressWindowPos_ + (global - pressGlobal_));
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            moveArmed_ = false;
            // A system move ends out of sight of this filter; only a move done by hand is finished
            // here.
            if (manualMoving_) {
                manualMoving_ = false;
                SavePlacementIfDirty();
            }
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            moveArmed_ = false;
            // Clears both drag states, so the double click's own press cannot turn into a move.
            manualMoving_ = false;
            RollUpOrDown();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool ToolWindow::GripEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // SizesOnPress starts sizing at once; otherwise the grip waits for the first move while
        // the button is held.
        if (options_.SizesOnPress) {
            BeginSizing(mouse->globalPosition().toPoint());
        } else {
            sizeArmed_ = true;
            pressGlobal_ = mouse->globalPosition().toPoint();
        }
        // The grip consumes its presses and releases, so the label never handles them.
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (!(mouse->buttons() & Qt::LeftButton)) {
            sizeArmed_ = false;
            manualSizing_ = false;
            SavePlacementIfDirty();
            return false;
        }
        if (manualSizing_) {
            // Example: a 200 by 200 window pressed at (500, 500) with the pointer at (530, 480)
            // becomes 230 by 180, and never smaller than the minimum size.
            const QSize size = pressWindowSize_ +
                               QSize(global.x() - pressGlobal_.x(), global.y() - pressGlobal_.y());
            resize(size.expandedTo(minimumSize()));
            return true;
        }
        if (sizeArmed_) {
            sizeArmed_ = false;
            // The size follows the pointer from where the button went down.
            const QPoint from = pressGlobal_;
            // Sizing starts from the press point, so the distance of the first move already
            // counts.
            BeginSizing(from);
            // When the system resize has taken over, nothing is resized here.
            if (manualSizing_) {
                resize((pressWindowSize_ + QSize(global.x() - from.x(), global.y() - from.y()))
                           .expandedTo(minimumSize()));
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            sizeArmed_ = false;
            if (manualSizing_) {
                manualSizing_ = false;
                SavePlacementIfDirty();
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void ToolWindow::BeginSizing(QPoint globalPos) {
    // Starting to size always marks the placement dirty, whatever MoveSavesPlacement says.
    placementDirty_ = true;
    pressGlobal_ = globalPos;
    pressWindowSize_ = size();
    QWindow* handle = windowHandle();
    // The grip sits at the bottom-right corner, so the system resize drags those two edges.
    if (handle == nullptr || !handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge)) {
        manualSizing_ = true;
    }
}

void ToolWindow::RollUpOrDown() {
    const int rolledHeight = options_.BarHeight + 2;
    const QRect g = geometry();
    if (!rolledUp_) {
        // Remembers the full height for unrolling; the rolled height equals the minimum height.
        unrolledHeight_ = g.height();
        // Bottom edge kept: the bar stays where it was on the screen.
        setGeometry(g.left(), g.top() + g.height() - rolledHeight, g.width(), rolledHeight);
        rolledUp_ = true;
    } else {
        // Example: rolled up at top 300 with height 18 and an unrolled height of 200, the new top
        // is 118, so the bottom edge stays at 318.
        setGeometry(g.left(), g.top() + g.height() - unrolledHeight_, g.width(), unrolledHeight_);
        rolledUp_ = false;
    }
}

void ToolWindow::setVisible(bool visible) {
    // Only on the change from hidden to shown, so a place stored on a screen no longer present
    // comes back onto one.
    if (visible && !isVisible()) {
        FitIntoScreen();
    }
    QWidget::setVisible(visible);
}

void ToolWindow::FitIntoScreen() {
    const QRect g = geometry();
    const PixelRect r = FitIntoScreens({g.left(), g.top(), g.width(), g.height()}, ScreenRects());
    const QRect fitted(r.Left, r.Top, r.Width, r.Height);
    // The geometry is set only when it changed, which avoids a needless resize and layout.
    if (fitted != g) {
        setGeometry(fitted);
    }
}

void ToolWindow::SavePlacementIfDirty() {
    if (placementDirty_) {
        SavePlacement();
        // SavePlacement catches Error itself, so the flag is cleared even when nothing could be
        // written.
        placementDirty_ = false;
    }
}

void ToolWindow::SavePlacement() {
    const std::string key = options_.Name + "XYWH";
    try {
        ini_.SetSectionName("App");
        const std::string stored = ini_.GetString(key);
        const QRect g = geometry();
        ini_.PutString(
            key, FormatPlacement({g.left(), g.top(), g.width(), g.height()}, isVisible(), stored));
    } catch (const Error& error) {
        // A settings file that cannot be written keeps its old placement; the window goes on.
        qWarning("%s: placement not saved: %s", options_.Name.c_str(), error.what());
    }
}

void ToolWindow::SaveGeometry() {
    const std::string key = options_.Name + "XYWH";
    try {
        ini_.SetSectionName("App");
        const std::string stored = ini_.GetString(key);
        const QRect g = geometry();
        // Unlike SavePlacement, this keeps the stored visibility, so saving the geometry never
        // changes whether the window comes back shown.
        ini_.PutString(key, FormatPlacement({g.left(), g.top(), g.width(), g.height()},
                                            ParsePlacement(stored).Visible, stored));
    } catch (const Error& error) {
        qWarning("%s: placement not saved: %s", options_.Name.c_str(), error.what());
    }
}

void ToolWindow::RestorePlacement(bool mayShow, bool mayPutOnTop) {
    std::string stored;
    try {
        ini_.SetSectionName("App");
        stored = ini_.GetString(options_.Name + "XYWH");
    } catch (const Error& error) {
        qWarning("%s: placement not read: %s", options_.Name.c_str(), error.what());
        // A settings file that cannot be read leaves the window where it is.
        return;
    }
    const WindowPlacement placement = ParsePlacement(stored);
    if (placement.Geometry) {
        PixelRect wanted = *placement.Geometry;
        if (!options_.RestoresSize) {
            // Without RestoresSize only the position is taken, fitted with the current size so
            // that the whole window lands on a screen.
            wanted.Width = width();
            wanted.Height = height();
        }
        const PixelRect r = FitIntoScreens(wanted, ScreenRects());
        if (options_.RestoresSize) {
            setGeometry(r.Left, r.Top, r.Width, r.Height);
            // A window stored rolled up comes back rolled up; any other height is unrolled.
            if (r.Height != options_.BarHeight + 2) {
                rolledUp_ = false;
            }
        } else {
            move(r.Left, r.Top);
        }
    }
    if (mayShow && placement.Visible) {
        show();
    }
    // In debug mode the window is never put on top.
    if (mayShow && mayPutOnTop && placement.OnTop && !debugMode_) {
        if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing a flag hides the window; it comes back where it was.
            const bool visible = isVisible();
            const QRect g = geometry();
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
            setGeometry(g);
            if (visible) {
                show();
            }
        }
        // The window is raised whether or not the flag had to be set.
        raise();
    }
}

} // namespace tov
