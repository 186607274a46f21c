/*
 * Decides whether a run script goes to the desktop's registered player or to the preview window.
 * RunScriptOpener::OpenFile hands files not ending in .avs straight to QDesktopServices. For a
 * .avs file it calls RunScript, which asks DesktopPlaysScript (the MIME type found from the
 * extension, then XdgDefaultApplication) and falls back to IPreviewWindow::PlayScript when no
 * application is registered or the open call reports failure. The query and open functions are
 * passed in, so callers can replace them.
 */
#include "ui/preview/RunPlayback.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace tov {

QString XdgDefaultApplication(const QString& mimeType) {
    QProcess xdg;
    // Fixed program and arguments; the type comes from the MIME database, never from a shell.
    xdg.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // The process gets at most 2 s to start and 3 s to finish; a crash or a non-zero exit also
    // counts as no application, and kill stops a process that is still running.
    if (!xdg.waitForStarted(2000) || !xdg.waitForFinished(3000) ||
        xdg.exitStatus() != QProcess::NormalExit || xdg.exitCode() != 0) {
        xdg.kill();
        return {};
    }
    // Trimmed so that a bare trailing newline still reads as empty, which means no application.
    return QString::fromUtf8(xdg.readAllStandardOutput()).trimmed();
}

bool DesktopPlaysScript(const QString& scriptPath, const DefaultApplicationQuery& query) {
    // The type is found from the file name alone; the script's contents are not read.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(scriptPath, QMimeDatabase::MatchExtension);
    // An unknown extension gives the database's default type, and plain text would go to an
    // editor; in both cases the desktop is not used.
    if (!type.isValid() || type.isDefault() || type.name() == QLatin1String("text/plain")) {
        return false;
    }
    // An empty query function counts as no application.
    return query && !query(type.name()).isEmpty();
}

RunHandling RunScript(const std::string& scriptPath, IPreviewWindow& preview,
                      const DefaultApplicationQuery& query,
                      const std::function<bool(const QString&)>& open) {
    const QString path = QString::fromStdString(scriptPath);
    // open is called only when the desktop would play the script; when it returns false, the
    // preview plays it.
    if (DesktopPlaysScript(path, query) && open && open(path)) {
        return RunHandling::Desktop;
    }
    preview.PlayScript(scriptPath);
    return RunHandling::Preview;
}

void RunScriptOpener::OpenFile(const std::string& path) {
    auto open = [](const QString& file) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    };
    const QString file = QString::fromStdString(path);
    // The comparison ignores case, so ".AVS" also goes through RunScript.
    if (!file.endsWith(QLatin1String(".avs"), Qt::CaseInsensitive)) {
        // The result of open is ignored: other files have no preview to fall back on.
        open(file);
        return;
    }
    RunScript(path, preview_, XdgDefaultApplication, open);
}

} // namespace tov
