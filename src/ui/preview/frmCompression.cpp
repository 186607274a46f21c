/*
 * Lists every encoder that AvailableEncoders returns, keeping each one's Name in the item under
 * kEncoderRole and disabling those whose Fits(container) is false. The current row drives
 * ShowQuality, which enables OK and sets the quality slider's and spin box's range, direction,
 * value and notes from that encoder's QualitySetting. The slider and spin box follow each other.
 * The layout is worked out after the list is filled, so the dialog's height follows the number of
 * encoders. OK, Enter and a double-click on an enabled item accept, and Choice then reads the
 * current row and the spin box back.
 */
#include "ui/preview/frmCompression.h"

#include "ui/ToolWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace tov {

namespace {

// The title is only display text; Current and SelectEncoder find the encoder by the name kept
// under this role.
constexpr int kEncoderRole = Qt::UserRole;

} // namespace

// The inlay rectangle and caption point given here are replaced by SetInlay once the list height
// is known.
frmCompression::frmCompression(Container container, const CompressionChoice& start, QWidget* parent)
    : InlayDialog(QRect(20, 0, 320, 300), QStringLiteral("Compression"), QPoint(4, 302), parent),
      container_(container) {
    lblEncoders = new QLabel(QStringLiteral("Video encoder for ") + ContainerName(container) +
                                 QStringLiteral(" (greyed ones do not fit it)"),
                             picInlay);
    lblEncoders->setGeometry(8, 6, 304, 16);
    lstEncoders = new QListWidget(picInlay);
    lstEncoders->setObjectName(QStringLiteral("lstEncoders"));
    lstEncoders->move(8, 24);
    for (const ExportEncoder& e : AvailableEncoders()) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.Title), lstEncoders);
        item->setData(kEncoderRole, QString::fromStdString(e.Name));
        if (e.Fits(container)) {
            item->setToolTip(QString::fromStdString("FFmpeg encoder " + e.Name));
        } else {
            // Clearing both flags keeps the user from making the item current; SelectEncoder and
            // the fallback loop below also pass over it.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setToolTip(QString::fromStdString(e.Title + " cannot be written into " +
                                                    ContainerName(container)));
        }
    }

    lblQuality = new QLabel(picInlay);

    sldQuality = new QSlider(Qt::Horizontal, picInlay);
    sldQuality->setObjectName(QStringLiteral("sldQuality"));

    txtQuality = new QSpinBox(picInlay);
    txtQuality->setObjectName(QStringLiteral("txtQuality"));

    lblQualityNote = new QLabel(picInlay);

    // The two links do not loop, because setting a value that is already held emits no
    // valueChanged.
    connect(sldQuality, &QSlider::valueChanged, txtQuality, &QSpinBox::setValue);
    connect(txtQuality, &QSpinBox::valueChanged, sldQuality, &QSlider::setValue);

    lblOK = new BarButton(QStringLiteral("OK"), this);
    lblCancel = new BarButton(QStringLiteral("Cancel"), this);
    lblCancel->adjustSize();
    // OK takes Cancel's size so that the two buttons match.
    lblOK->resize(lblCancel->width(), lblCancel->height());

    // Every encoder in view without scrolling; the rows below and the dialog follow.
    const int listHeight = lstEncoders->sizeHintForRow(0) * std::max(1, lstEncoders->count()) +
                           2 * lstEncoders->frameWidth() + 2;
    // Example: rows 16 px high, 5 encoders and a 1 px frame give 80 + 2 + 2 = 84; max keeps at
    // least one row's height.
    lstEncoders->resize(304, listHeight);
    // With an 84 px list, y is 116, the inlay is 184 px high and the dialog 206 px.
    const int y = 24 + listHeight + 8;
    lblQuality->setGeometry(8, y, 304, 16);
    sldQuality->setGeometry(8, y + 18, 244, 22);
    txtQuality->setGeometry(258, y + 18, 54, 22);
    lblQualityNote->setGeometry(8, y + 46, 304, 16);
    const int inlayHeight = y + 46 + 16 + 6;
    // The caption sits 2 px below the inlay, in the 22 px strip that setFixedSize leaves.
    SetInlay(QRect(20, 0, 320, inlayHeight), QPoint(4, inlayHeight + 2));
    setFixedSize(340, inlayHeight + 22);
    // Cancel is right-aligned 2 px from the edge, and OK sits 4 px to its left in the same strip.
    lblCancel->move(width() - lblCancel->width() - 2, inlayHeight + 1);
    lblOK->move(lblCancel->x() - lblOK->width() - 4, inlayHeight + 1);
    connect(lblOK, &BarButton::clicked, this, &QDialog::accept);
    connect(lblCancel, &BarButton::clicked, this, &QDialog::reject);
    // Each change of row resets the quality controls to the new encoder's default.
    connect(lstEncoders, &QListWidget::currentRowChanged, this, [this] { ShowQuality(); });
    connect(lstEncoders, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A double-click on a greyed item is ignored.
        if ((item->flags() & Qt::ItemIsEnabled) != 0) {
            accept();
        }
    });

    const bool found = SelectEncoder(start.Encoder);
    // Runs only when the start encoder was missing or greyed; it takes the first enabled row, and
    // when there is none, no row becomes current.
    for (int row = 0; !found && row < lstEncoders->count(); ++row) {
        if ((lstEncoders->item(row)->flags() & Qt::ItemIsEnabled) != 0) {
            lstEncoders->setCurrentRow(row);
            break;
        }
    }
    // Called directly because, when no row became current, no currentRowChanged signal fired to
    // set the labels and disable OK.
    ShowQuality();
    // Applied after ShowQuality, which resets the value to the default, and only for the start
    // encoder itself; the spin box clamps the value into the encoder's range.
    if (found && start.Quality) {
        txtQuality->setValue(*start.Quality);
    }
    lstEncoders->setFocus();
}

bool frmCompression::SelectEncoder(const std::string& name) {
    for (int row = 0; row < lstEncoders->count(); ++row) {
        QListWidgetItem* item = lstEncoders->item(row);
        // The first item with the name decides; when it is greyed, false is returned without
        // searching further.
        if (item->data(kEncoderRole).toString().toStdString() == name) {
            if ((item->flags() & Qt::ItemIsEnabled) == 0) {
                return false;
            }
            lstEncoders->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

const ExportEncoder* frmCompression::Current() const {
    const QListWidgetItem* item = lstEncoders->currentItem();
    // nullptr when no row is current.
    return item == nullptr ? nullptr
                           : FindEncoder(item->data(kEncoderRole).toString().toStdString());
}

void frmCompression::ShowQuality() {
    const ExportEncoder* e = Current();
    lblOK->setEnabled(e != nullptr);
    const bool has = e != nullptr && e->Quality.has_value();
    sldQuality->setEnabled(has);
    txtQuality->setEnabled(has);
    if (!has) {
        lblQuality->setText(e == nullptr ? QString() : QStringLiteral("Quality"));
        lblQualityNote->setText(e == nullptr ? QStringLiteral("No encoder fits this file type")
                                             : QStringLiteral("Every frame kept exactly"));
        // A 0..0 range with special-value text makes the spin box show "-", because its value
        // equals its minimum.
        sldQuality->setRange(0, 0);
        txtQuality->setRange(0, 0);
        txtQuality->setSpecialValueText(QStringLiteral("-"));
        return;
    }
    const QualitySetting& q = *e->Quality;
    // Clears the "-", which would otherwise replace the display whenever the value equals the new
    // minimum.
    txtQuality->setSpecialValueText(QString());
    // The slider runs from worst on the left to best on the right, whatever the scale.
    sldQuality->setInvertedAppearance(q.BestAtMin);
    sldQuality->setInvertedControls(q.BestAtMin);
    sldQuality->setRange(q.Min, q.Max);
    txtQuality->setRange(q.Min, q.Max);
    txtQuality->setValue(q.Default);
    lblQuality->setText(QString::fromStdString(q.Label));
    lblQualityNote->setText(
        QString::fromStdString(std::to_string(q.BestAtMin ? q.Min : q.Max) + " is best, " +
                               std::to_string(q.BestAtMin ? q.Max : q.Min) +
                               " the smallest file, usually " + std::to_string(q.Default)));
}

void frmCompression::keyPressEvent(QKeyEvent* event) {
    // Enter accepts only while OK is enabled, that is while an encoder is current.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && lblOK->isEnabled()) {
        accept();
        return;
    }
    InlayDialog::keyPressEvent(event);
}

CompressionChoice frmCompression::Choice() const {
    CompressionChoice choice;
    const ExportEncoder* e = Current();
    // Encoder is empty when no row is current.
    choice.Encoder = e == nullptr ? std::string() : e->Name;
    // Quality is set only for an encoder that has a setting, and then it is always the spin box
    // value, even when that equals the default.
    if (e != nullptr && e->Quality) {
        choice.Quality = txtQuality->value();
    }
    return choice;
}

} // namespace tov
