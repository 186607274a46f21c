/*
 * Shows a modal Qt save dialog set up from the object's public fields, and writes the outcome back
 * into those fields, so each call starts where the last one ended. ParseFilter splits the filter
 * text into description and pattern pairs, which become the dialog's name filters, with
 * FilterIndex choosing one counted from 1. A confirmed choice narrows Filter to the chosen pair
 * and points InitDirectory at the chosen file; a cancel clears the filter settings.
 */
#include "ui/clsFileDlg.h"

#include "app/startup/StartupErrorHandler.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace tov {

namespace {

struct FilterPair {
    QString description;
    QString patterns; // separated by ";"
    // Turns the stored pair into Qt's name filter form: "AVI files" with "*.avi;*.mpg" gives "AVI
    // files (*.avi *.mpg)".
    QString NameFilter() const {
        QString spaced = patterns;
        spaced.replace(';', ' ');
        return description + " (" + spaced + ")";
    }
};

// Every ":" counts as a "|", and parts are taken two at a time, so an odd last part is dropped:
// "A|*.a|B" gives one pair. A pair whose description and patterns are both empty is skipped.
std::vector<FilterPair> ParseFilter(const std::string& filter) {
    QString text = QString::fromStdString(filter);
    text.replace(':', '|');
    QStringList parts = text.split('|');
    std::vector<FilterPair> pairs;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty() || !parts[i + 1].isEmpty()) {
            pairs.push_back({parts[i], parts[i + 1]});
        }
    }
    return pairs;
}

} // namespace

clsFileDlg::clsFileDlg() : DlgTitle(kProgramTitle) {
    InitDirectory =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

bool clsFileDlg::VBGetSaveFileName(std::string& fileName, std::string& fileTitle) {
    // Qt's own dialog rather than the desktop's: the same on every desktop and drivable by
    // tests.
    QFileDialog dialog(OwnerHwnd, QString::fromStdString(DlgTitle));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));

    std::vector<FilterPair> pairs = ParseFilter(Filter);
    QStringList nameFilters;
    for (const FilterPair& p : pairs) {
        nameFilters << p.NameFilter();
    }
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        // An index outside 1 to the filter count falls back to the first filter: 0, or 5 with two
        // filters, both select index 0.
        int index = FilterIndex >= 1 && FilterIndex <= nameFilters.size() ? FilterIndex - 1 : 0;
        dialog.selectNameFilter(nameFilters[index]);
    }

    QFileInfo init(QString::fromStdString(InitDirectory));
    if (!InitDirectory.empty()) {
        // A folder opens as itself; anything else, such as the file chosen last time, opens on its
        // parent folder.
        dialog.setDirectory(init.isDir() ? init.absoluteFilePath() : init.absolutePath());
    }
    if (!fileName.empty()) {
        dialog.selectFile(QString::fromStdString(fileName));
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        fileName.clear();
        fileTitle.clear();
        Flags = 0;
        FilterIndex = 0;
        Filter.clear();
        return false;
    }
    QString chosen = dialog.selectedFiles().constFirst();
    fileName = chosen.toStdString();
    fileTitle = QFileInfo(chosen).fileName().toStdString();
    // The index is -1 when no name filters were set, and then FilterIndex and Filter stay as they
    // were.
    int picked = static_cast<int>(nameFilters.indexOf(dialog.selectedNameFilter()));
    if (picked >= 0) {
        FilterIndex = picked + 1;
        const FilterPair& p = pairs[static_cast<std::size_t>(picked)];
        // Only the chosen pair is kept: from "AVI|*.avi|All|*.*" with the second picked,
        // FilterIndex becomes 2 and Filter "All|*.*". On the next call that single filter is
        // chosen, because index 2 is out of range and falls back to the first.
        Filter = (p.description + "|" + p.patterns).toStdString();
    }
    // The full path is stored, so the next dialog opens on this file's folder.
    InitDirectory = fileName;
    return true;
}

} // namespace tov
