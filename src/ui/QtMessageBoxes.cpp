/*
 * Shows texts in Qt message boxes over an optional parent: two boxes that only inform, and a
 * three-button box whose clicked button is mapped to an ErrorChoice. Every text passes through
 * BoxText first.
 */
#include "ui/QtMessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace tov {

namespace {

// Our texts break lines with CR LF; Qt shows LF.
QString BoxText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Only CR LF pairs are replaced; a lone CR is left as it is.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

void QtMessageBoxes::Information(const std::string& text, const std::string& title) {
    QMessageBox::information(parent_, QString::fromStdString(title), BoxText(text));
}

void QtMessageBoxes::Warning(const std::string& text, const std::string& title) {
    QMessageBox::warning(parent_, QString::fromStdString(title), BoxText(text));
}

ErrorChoice QtMessageBoxes::AbortRetryIgnore(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), BoxText(text),
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, parent_);
    box.setObjectName(QStringLiteral("errorBox"));
    box.setDefaultButton(QMessageBox::Ignore);
    box.setEscapeButton(QMessageBox::Ignore);
    box.exec();
    // Every outcome other than Abort or Retry, including Ignore itself and Esc on the escape
    // button, reaches the final Ignore.
    if (box.clickedButton() == box.button(QMessageBox::Abort)) {
        return ErrorChoice::Abort;
    }
    if (box.clickedButton() == box.button(QMessageBox::Retry)) {
        return ErrorChoice::Retry;
    }
    return ErrorChoice::Ignore;
}

} // namespace tov
