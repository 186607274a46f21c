/*
 * Opens files through the desktop. OpenFile hands a path to the platform's default opener and gets
 * no answer back. OpenText returns an empty string on success, or a message saying why the text
 * could not be opened; it uses the Editor command when one is set, and the desktop opener
 * otherwise.
 */
#include "ui/DesktopServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tov {

void DesktopFileOpener::OpenFile(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string DesktopTextEditor::OpenText(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file)) {
        return "the script " + path + " has not been written yet; run the graph first (key R)";
    }
    const QString command = QString::fromStdString(command_).trimmed();
    if (!command.isEmpty()) {
        QStringList words = QProcess::splitCommand(command);
        if (words.isEmpty()) {
            return "the setting Editor holds no program";
        }
        // The first word is the program. The remaining words stay its arguments, and the file is
        // appended after them.
        const QString program = words.takeFirst();
        // The path is an argument of its own: no shell ever reads it.
        words << file;
        if (!QProcess::startDetached(program, words)) {
            return "the editor " + program.toStdString() + " could not be started";
        }
        return {};
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
        return "the desktop has no program to open " + path;
    }
    return {};
}

} // namespace tov
