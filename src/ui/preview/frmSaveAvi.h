#pragma once
// The export dialog: the target file, "Save", which opens the run script through the frame
// server, asks for the compression and writes the video with progress, and "Cancel", which
// stops a save within a frame or closes the dialog.
#include "ui/preview/InlayDialog.h"
#include "ui/preview/frmCompression.h"
#include "video/FrameServer.h"
#include "video/VideoExport.h"

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace tov {

class BarButton;
class INoticeSink;

class frmSaveAvi : public InlayDialog {
    Q_OBJECT

public:
    // script: the run script ("tov - Temp.avs" in the avs folder). The server, the notices
    // and the dialog's user outlive the dialog.
    frmSaveAvi(std::string script, IFrameServer& server, INoticeSink& notices,
               QWidget* parent = nullptr);

    // The proposed target: "test1.avi" in the user's video folder (the home folder when the
    // desktop names none).
    static QString ProposedTarget();

    // Asks for the compression, starting on the given choice; false when the user cancels.
    // Shows frmCompression unless replaced.
    std::function<bool(Container, CompressionChoice&)> ChooseCompression;
    // Asks for the target file, starting on the given path; false when the user cancels.
    // Shows the save-file dialog unless replaced.
    std::function<bool(std::string&)> ChooseFile;

    // "Saving - 42%" and the bar.
    void ShowProgress(int percent);

    bool Saving() const { return saving_; }
    // How the last save ended; Failed with no file before any save.
    const ExportResult& LastResult() const { return result_; }
    // The compression used last in this run of the program.
    static CompressionChoice& LastChoice();

    QLabel* lblName;
    QLineEdit* txtName;
    BarButton* lblSetFile;
    BarButton* lblSave;
    QProgressBar* prgSave;
    QLabel* lblMessage;
    BarButton* lblCancel;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetFileClicked();
    void SaveClicked();
    void CancelClicked();
    void ReportError(const std::string& file, const std::string& reason);

    std::string script_;
    IFrameServer& server_;
    INoticeSink& notices_;
    bool saving_ = false;
    bool cancelRequest_ = false;
    ExportResult result_;
};

} // namespace tov
