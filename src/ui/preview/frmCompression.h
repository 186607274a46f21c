#pragma once
// Our compression dialog: the encoders the installed FFmpeg offers for AVI, each with its
// main quality setting. Encoders that cannot be written into the target's container are
// listed but cannot be chosen.
#include "ui/preview/InlayDialog.h"
#include "video/ExportEncoders.h"

#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;

namespace tov {

class BarButton;

struct CompressionChoice {
    std::string Encoder = "ffv1";
    std::optional<int> Quality; // none: the encoder's default, or it has no setting
};

class frmCompression : public InlayDialog {
    Q_OBJECT

public:
    // Starts on the given choice when it fits the container, else on the first that does.
    frmCompression(Container container, const CompressionChoice& start, QWidget* parent = nullptr);

    // The encoder and quality on the dialog now.
    CompressionChoice Choice() const;
    // Selects the encoder of that name when it may be chosen; false otherwise.
    bool SelectEncoder(const std::string& name);

    QLabel* lblEncoders;
    QListWidget* lstEncoders;
    QLabel* lblQuality;
    QSlider* sldQuality;
    QSpinBox* txtQuality;
    QLabel* lblQualityNote;
    BarButton* lblOK;
    BarButton* lblCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowQuality();
    const ExportEncoder* Current() const;

    Container container_;
};

} // namespace tov
