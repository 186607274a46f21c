#pragma once
// The look of the export's dialogs: a dark blue frame without a caption, a light inlay that
// holds the controls, the dialog's name printed in the strip below it. A press on the frame
// moves the dialog.
#include <QDialog>
#include <QPoint>
#include <QString>

namespace tov {

class InlayDialog : public QDialog {
    Q_OBJECT

public:
    // The inlay's rectangle; the caption is printed at captionAt.
    InlayDialog(const QRect& inlay, const QString& caption, QPoint captionAt,
                QWidget* parent = nullptr);

    QWidget* picInlay;

    static QColor FrameColor() { return {0, 78, 128}; }
    static QColor InlayColor() { return {170, 215, 236}; }
    static QColor TextBoxColor() { return {240, 247, 249}; }

    // Moves the inlay and the caption, for dialogs whose size follows their content.
    void SetInlay(const QRect& inlay, QPoint captionAt);

    // Centres the dialog on the screen it is shown on.
    void CentreOnScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QPoint captionAt_;
    bool moving_ = false;
    QPoint pressGlobal_;
    QPoint pressPos_;
};

} // namespace tov
