#include "ui/frmSplash.h"

#include "app/startup/modMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>

namespace tov {

namespace {

constexpr int kWidth = 392;
constexpr int kHeight = 273;
const QColor kOrange(242, 147, 35);

// A small graph: two sources and a filter feeding the output node, outputs on the bottom
// edge and inputs on the top edge, as on the workplace.
void DrawGraphMotif(QPainter& p) {
    // The boxes, in order: two sources, the filter they feed, and the output node at index 3.
    const QRectF nodes[] = {
        {16, 84, 44, 30}, {84, 84, 44, 30}, {50, 150, 44, 30}, {50, 216, 44, 30}};
    const std::pair<int, int> links[] = {{0, 2}, {1, 2}, {2, 3}};
    p.setPen(QPen(kOrange, 2));
    for (auto [from, to] : links) {
        QPointF a(nodes[from].center().x(), nodes[from].bottom());
        QPointF b(nodes[to].center().x(), nodes[to].top());
        QPainterPath path(a);
        // Control points 22 pixels below the start and 22 above the end make each link leave and
        // enter vertically.
        path.cubicTo(a + QPointF(0, 22), b - QPointF(0, 22), b);
        p.drawPath(path);
    }
    for (int i = 0; i < 4; ++i) {
        const QRectF& r = nodes[i];
        p.setPen(QPen(i == 3 ? kOrange : QColor(200, 210, 222), 1.5));
        p.setBrush(i == 3 ? QColor(92, 58, 20) : QColor(52, 70, 92));
        p.drawRoundedRect(r, 6, 6);
        // Connector strips.
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        // The output node has no output strip, and only nodes 2 and 3 take inputs, so only they
        // get a strip on top.
        if (i != 3) {
            p.drawRect(QRectF(r.center().x() - 6, r.bottom() - 3, 12, 3));
        }
        if (i >= 2) {
            p.drawRect(QRectF(r.center().x() - 6, r.top(), 12, 3));
        }
    }
}

} // namespace

QPixmap frmSplash::SplashPicture() {
    QPixmap pixmap(kWidth, kHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(38, 52, 68));
    sky.setColorAt(1, QColor(18, 24, 32));
    p.fillRect(pixmap.rect(), sky);
    p.setPen(QPen(QColor(90, 110, 130), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset lets the 1-pixel antialiased border cover whole pixels instead of
    // blurring across two.
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));

    QFont title = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    title.setPointSizeF(17);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(14, 8, kWidth - 28, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tovalis Workbench"));
    QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    small.setPointSizeF(8.25);
    p.setFont(small);
    p.setPen(kOrange);
    p.drawText(
        QRectF(16, 38, kWidth - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("AviSynth scripts, built visually  \u2022  Version ") +
            QString::fromUtf8(kProgramVersion.data(), static_cast<int>(kProgramVersion.size())));
    DrawGraphMotif(p);
    return pixmap;
}

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), picture_(SplashPicture()) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Tovalis Workbench"));
    setFixedSize(kWidth, kHeight);

    txtStart = new QPlainTextEdit(this);
    txtStart->setObjectName(QStringLiteral("txtStart"));
    // The text box sits to the right of the graph motif, whose boxes end at x 128.
    txtStart->setGeometry(144, 61, 241, 205);
    txtStart->setReadOnly(true);
    txtStart->setFrameShape(QFrame::NoFrame);
    txtStart->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(8.25);
    txtStart->setFont(font);
    txtStart->installEventFilter(this);
    // A plain text edit receives mouse events through its viewport, so the double-click filter
    // sits there, while key presses go to the box itself.
    txtStart->viewport()->installEventFilter(this);

    // Centred on the screen it opens on.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
}

void frmSplash::ShowSplash() {
    show();
    // Shown again after the other windows: without a window manager to do it, it must come
    // to the front itself to be seen.
    raise();
    activateWindow();
    txtStart->setFocus();
}

void frmSplash::Message(const std::string& text) {
    const QString line = QString::fromStdString(text);
    QTextCursor cursor(txtStart->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    const int start = cursor.position();
    cursor.insertText(line);
    cursor.setPosition(start);
    // The anchor at the start of the new text and the position at the end select only this
    // message.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    txtStart->setTextCursor(cursor);
    txtStart->ensureCursorVisible();
    // repaint draws at once, whereas update would wait for the event loop that the start-up is
    // holding.
    repaint();
    // The user can read, hide or close the report while the start-up runs.
    QCoreApplication::processEvents();
}

QString frmSplash::Text() const {
    QStringList lines;
    for (QTextBlock b = txtStart->document()->begin(); b.isValid(); b = b.next()) {
        // Each message became its own block after the inserted line break; messages "A" and "B"
        // give "\r\nA\r\nB".
        lines << b.text();
    }
    return lines.join(QStringLiteral("\r\n"));
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

bool frmSplash::HandleKey(QKeyEvent* event) {
    if (event->key() == Qt::Key_I || event->key() == Qt::Key_Escape) {
        // Hiding keeps the window and its text, so later messages are still added to it.
        hide();
        emit Hidden();
        return true;
    }
    return false;
}

void frmSplash::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event)) {
        // Keys that HandleKey does not take go on to QWidget's handling.
        QWidget::keyPressEvent(event);
    }
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == txtStart) {
        // The key reaches the text box only when HandleKey did not take it.
        return HandleKey(static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == txtStart->viewport()) {
        // close() runs closeEvent, which records the close and emits Closed.
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmSplash::closeEvent(QCloseEvent* event) {
    // The report stays: key I on the workplace shows it again, with any later messages.
    closed_ = true;
    event->accept();
    emit Closed();
}

} // namespace tov
