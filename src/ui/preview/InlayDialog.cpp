/*
 * Builds a frameless dialog filled with the frame colour, with a child widget `picInlay` at the
 * given rectangle, filled with the inlay colour, to which subclasses parent their controls.
 * paintEvent prints the caption in white, starting at `captionAt_`, over the frame strip. SetInlay
 * moves both the inlay and the caption after construction. A left-button press drags the dialog,
 * through the window system's move when it accepts one, otherwise through `moving_`,
 * `pressGlobal_` and `pressPos_` kept across the move and release events.
 */
#include "ui/preview/InlayDialog.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace tov {

InlayDialog::InlayDialog(const QRect& inlay, const QString& caption, QPoint captionAt,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), caption_(caption),
      captionAt_(captionAt) {
    setWindowTitle(caption);
    // The bold 9.75-point font is the one paintEvent takes through font() for the caption.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(9.75);
    font.setBold(true);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FrameColor());
    setPalette(palette);
    // Without auto-fill the Window colour set above would not be painted behind the frame.
    setAutoFillBackground(true);

    picInlay = new QWidget(this);
    picInlay->setObjectName(QStringLiteral("picInlay"));
    picInlay->setGeometry(inlay);
    QPalette inlayPalette = picInlay->palette();
    inlayPalette.setColor(QPalette::Window, InlayColor());
    // Base is the background that text boxes and lists inside the inlay take from this palette.
    inlayPalette.setColor(QPalette::Base, TextBoxColor());
    // Black text where enabled; disabled controls keep the style's grey.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        inlayPalette.setColor(group, QPalette::WindowText, Qt::black);
        inlayPalette.setColor(group, QPalette::Text, Qt::black);
    }
    picInlay->setPalette(inlayPalette);
    picInlay->setAutoFillBackground(true);
    // The inlay's children inherit this smaller, non-bold font instead of the dialog's bold
    // caption font.
    QFont inlayFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    inlayFont.setPointSizeF(8.25);
    inlayFont.setBold(false);
    picInlay->setFont(inlayFont);
}

void InlayDialog::SetInlay(const QRect& inlay, QPoint captionAt) {
    picInlay->setGeometry(inlay);
    captionAt_ = captionAt;
    // Repaints so the caption is drawn at its new point.
    update();
}

void InlayDialog::CentreOnScreen() {
    // Falls back to the primary screen when the dialog has no screen yet; with neither, the dialog
    // stays where it is.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    // Example: a 1920x1080 screen at (0,0) and a 340x200 dialog give a top-left corner of
    // (790,440).
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void InlayDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // The text box runs from captionAt_ to the bottom-right pixel; with captionAt (4,302) on a
    // 340x322 dialog it spans (4,302) to (339,321).
    painter.drawText(QRect(captionAt_, QPoint(width() - 1, height() - 1)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

void InlayDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window system moves the dialog where it can; elsewhere we follow the pointer.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    moving_ = true;
    // The pointer's press point and the dialog's position at that moment are the base that every
    // later move is measured from.
    pressGlobal_ = event->globalPosition().toPoint();
    pressPos_ = pos();
}

void InlayDialog::mouseMoveEvent(QMouseEvent* event) {
    if (moving_) {
        // Example: pressed at (500,300) with the dialog at (400,200); the pointer at (510,305)
        // moves it to (410,205).
        move(pressPos_ + event->globalPosition().toPoint() - pressGlobal_);
    }
    QDialog::mouseMoveEvent(event);
}

void InlayDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Clears the manual drag, so that moves without a held button do nothing.
    moving_ = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace tov
