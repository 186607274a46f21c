/*
 * Runs an export: the target name, Save, and Cancel. SaveClicked checks the target, takes the
 * container from the name (adding ".avi" when there is no extension), opens the run script through
 * server_, asks for the compression through ChooseCompression starting on the process-wide
 * LastChoice, and then runs ExportVideo on this thread. ExportVideo's progress callback processes
 * events, so Cancel, Esc and closing the window only set cancelRequest_, which the next callback
 * returns. saving_ blocks a second save and a close while one runs; the dialog ends as Accepted
 * only when the outcome is Written, and failures go to notices_.
 */
#include "ui/preview/frmSaveAvi.h"

#include "app/INoticeSink.h"
#include "app/startup/StartupErrorHandler.h"
#include "ui/ToolWindow.h"
#include "ui/clsFileDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardPaths>

namespace tov {

frmSaveAvi::frmSaveAvi(std::string script, IFrameServer& server, INoticeSink& notices,
                       QWidget* parent)
    : InlayDialog(QRect(20, 0, 295, 87), QStringLiteral("Export Avi"), QPoint(4, 88), parent),
      script_(std::move(script)), server_(server), notices_(notices) {
    // 315x107 holds the 295x87 inlay at x 20 plus the strip below it for the caption and Cancel.
    setFixedSize(315, 107);

    lblName = new QLabel(QStringLiteral("File"), picInlay);
    lblName->move(8, 26);
    lblName->adjustSize();
    txtName = new QLineEdit(ProposedTarget(), picInlay);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setGeometry(34, 23, 207, 19);
    txtName->setFrame(false);
    txtName->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(240, 247, 249);"
                                          " border: 1px solid rgb(120, 150, 165);"
                                          " padding: 0px 2px; }"));
    lblSetFile = new BarButton(QStringLiteral("..."), picInlay);
    lblSetFile->setGeometry(246, 24, 19, 17);
    lblSave = new BarButton(QStringLiteral("Save"), picInlay);
    lblSave->move(34, 47);
    lblSave->adjustSize();
    prgSave = new QProgressBar(picInlay);
    prgSave->setObjectName(QStringLiteral("prgSave"));
    // The bar fills from 8 px right of Save to x 241; if Save's right edge is 70, the bar starts
    // at 78 and is 163 px wide.
    prgSave->setGeometry(lblSave->geometry().right() + 8, 48, 241 - lblSave->geometry().right() - 8,
                         lblSave->height() - 2);
    prgSave->setRange(0, 100);
    prgSave->setTextVisible(false);
    prgSave->hide();
    lblMessage = new QLabel(picInlay);
    lblMessage->setGeometry(34, 69, 237, 14);
    lblCancel = new BarButton(QStringLiteral("Cancel"), this);
    lblCancel->adjustSize();
    lblCancel->move(266, 88);
    // Cancel stretches from x 266 to 2 px short of the right edge: 315 - 266 - 2 = 47 px.
    lblCancel->resize(width() - 266 - 2, lblCancel->height());

    connect(lblSetFile, &BarButton::clicked, this, &frmSaveAvi::SetFileClicked);
    connect(lblSave, &BarButton::clicked, this, &frmSaveAvi::SaveClicked);
    connect(lblCancel, &BarButton::clicked, this, &frmSaveAvi::CancelClicked);
    // Enter in the file box starts the save, the same as Save.
    connect(txtName, &QLineEdit::returnPressed, this, &frmSaveAvi::SaveClicked);

    // The caller's choice is overwritten only when the dialog is accepted; otherwise it is left
    // unchanged.
    ChooseCompression = [this](Container container, CompressionChoice& choice) {
        frmCompression dialog(container, choice, this);
        dialog.CentreOnScreen();
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        choice = dialog.Choice();
        return true;
    };
    // path is both the starting directory and the chosen file; SetFileClicked uses it only when
    // this returns true.
    ChooseFile = [this](std::string& path) {
        clsFileDlg dialog;
        dialog.OwnerHwnd = this;
        dialog.DlgTitle = "Choose Location and Name to Save New AVI File";
        dialog.DefaultExt = "avi";
        dialog.FileMustExist = false;
        dialog.Filter = "AVI files|*.avi|Matroska files|*.mkv|MP4 files|*.mp4";
        dialog.InitDirectory = path;
        std::string title;
        return dialog.VBGetSaveFileName(path, title);
    };
    result_.Outcome = ExportOutcome::Failed;
    CentreOnScreen();
}

QString frmSaveAvi::ProposedTarget() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return QDir(folder).filePath(QStringLiteral("test1.avi"));
}

CompressionChoice& frmSaveAvi::LastChoice() {
    // A function-local static, so one choice is shared by every export dialog in the process; it
    // starts from CompressionChoice's defaults.
    static CompressionChoice choice;
    return choice;
}

void frmSaveAvi::ShowProgress(int percent) {
    lblMessage->setText(QStringLiteral("Saving - ") + QString::number(percent) +
                        QStringLiteral("%"));
    prgSave->setValue(percent);
}

void frmSaveAvi::SetFileClicked() {
    // Changing the file during a save is refused.
    if (saving_) {
        return;
    }
    std::string path = txtName->text().toStdString();
    if (ChooseFile(path)) {
        txtName->setText(QString::fromStdString(path));
    }
}

void frmSaveAvi::SaveClicked() {
    if (saving_) {
        return;
    }
    std::string target = txtName->text().trimmed().toStdString();
    if (target.empty()) {
        lblMessage->setText(QStringLiteral("Choose a file to save to"));
        return;
    }
    // With no container and no extension, "clip" becomes "clip.avi"; a name with another
    // extension, such as "clip.mov", is refused.
    std::optional<Container> container = ContainerForPath(target);
    if (!container) {
        // A name typed without an extension gets the dialog's default one.
        if (QFileInfo(QString::fromStdString(target)).suffix().isEmpty()) {
            target += ".avi";
            txtName->setText(QString::fromStdString(target));
            container = Container::Avi;
        } else {
            lblMessage->setText(QStringLiteral("Name an .avi, .mkv or .mp4 file"));
            return;
        }
    }
    lblMessage->clear();

    OpenResult opened;
    // An exception from Open is reported as CantLoad with its message, just like a failure that
    // Open returns.
    try {
        opened = server_.Open(script_);
    } catch (const std::exception& e) {
        opened.Failure = OpenFailure::CantLoad;
        opened.Detail = e.what();
    }
    // An Open that reports success but gives no reader is treated as a failure.
    if (opened.Failure != OpenFailure::None || !opened.Reader) {
        // The dialog stays open with "Cancel" usable, so the user can leave it.
        ReportError(script_, OpenFailureText(opened));
        return;
    }
    // A copy, so cancelling the compression leaves LastChoice as it was; it is stored only after
    // an accept.
    CompressionChoice choice = LastChoice();
    if (!ChooseCompression(*container, choice)) {
        lblMessage->setText(QStringLiteral("User cancelled"));
        return;
    }
    LastChoice() = choice;
    // Lets the closed compression dialog be repainted away before the save keeps this thread busy.
    QCoreApplication::processEvents();

    // Locks the form for the save: the file button is hidden, Save is disabled and the name is
    // read-only, while Cancel stays usable.
    saving_ = true;
    cancelRequest_ = false;
    lblSetFile->hide();
    lblSave->setEnabled(false);
    txtName->setReadOnly(true);
    prgSave->show();
    ShowProgress(0);
    // Runs to the end on this thread; when the callback returns false, ExportVideo is asked to
    // stop.
    result_ = ExportVideo(*opened.Reader, script_, {target, choice.Encoder, choice.Quality},
                          [this](int percent) {
                              // The label and bar are redrawn only when the percent changes, or
                              // when the label has been cleared.
                              if (prgSave->value() != percent || lblMessage->text().isEmpty()) {
                                  ShowProgress(percent);
                              }
                              // The only way a click on "Cancel" reaches us during a save.
                              QCoreApplication::processEvents();
                              return !cancelRequest_;
                          });
    // Releases the script's reader before the dialog closes.
    opened.Reader.reset();
    // Cleared before done so that the close and reject inside done are not taken as a cancel
    // request.
    saving_ = false;
    // Only Failed raises a notice; any other outcome that is not Written just rejects the dialog.
    done(result_.Outcome == ExportOutcome::Written ? QDialog::Accepted : QDialog::Rejected);
    if (result_.Outcome == ExportOutcome::Failed) {
        ReportError(result_.FailedFile, result_.Reason);
    }
}

void frmSaveAvi::ReportError(const std::string& file, const std::string& reason) {
    std::string text = "There was an error working with the file:\n" + file;
    if (!reason.empty()) {
        text += "\n\n" + reason;
    }
    notices_.Information(text, std::string(kProgramTitle));
}

void frmSaveAvi::CancelClicked() {
    if (saving_) {
        // Takes effect when the progress callback next returns; SaveClicked then closes the
        // dialog.
        cancelRequest_ = true;
        return;
    }
    QDialog::reject();
}

void frmSaveAvi::reject() {
    // Esc during a save cancels it; the dialog closes when the save has stopped.
    CancelClicked();
}

void frmSaveAvi::closeEvent(QCloseEvent* event) {
    // The close is ignored and a cancel requested; the dialog closes through done() once
    // ExportVideo has returned.
    if (saving_) {
        cancelRequest_ = true;
        event->ignore();
        return;
    }
    InlayDialog::closeEvent(event);
}

} // namespace tov
