#pragma once
// The splash window: the start-up's report, one line per message, on a picture of our own.
// Keys I and Esc hide it; a double click on its text closes it. Closed or hidden, it keeps
// its report, and the messages that still come are added to it.
#include "app/startup/ISplashWindow.h"

#include <QPixmap>
#include <QWidget>

class QPlainTextEdit;

namespace tov {

class frmSplash : public QWidget, public ISplashWindow {
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Shows the window, not modal, and gives it the keyboard.
    void ShowSplash() override;
    // Appends a line break and the text, selects the new text, scrolls it into view,
    // repaints and lets pending window events run.
    void Message(const std::string& text) override;

    // The report as the text box holds it: every message after a CR LF, so the first line is
    // empty.
    QString Text() const;
    // True after a double click closed the window.
    bool WasClosed() const { return closed_; }

    // The background, drawn once.
    static QPixmap SplashPicture();

    QPlainTextEdit* txtStart;

signals:
    void Hidden();
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The window sees key presses before its text box, and double clicks on the text.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(QKeyEvent* event);

    QPixmap picture_;
    bool closed_ = false;
};

} // namespace tov
