/*
 * Provides a modal, frameless dialog that gives a user object a name, a description and a picture,
 * and the PictureTray that lays the pictures out as a grid of faces from which one is picked. The
 * dialog holds the picture keys and a function that makes pictures, hands both to the tray in
 * Load, and shows the tray inside picView, where scrPics scrolls it by moving the tray upward.
 * ShowDialog runs Load, blocks in exec, then copies values_ back to the caller. Ok checks the
 * entries and confirms; Cancel or any other way out leaves DialogConfirmed false. A refused entry
 * shows its reason under the pictures and also goes to the information panel.
 */
#include "ui/frmUser.h"

#include "app/clsManLanguages.h"
#include "base/Errors.h"
#include "catalogue/UserObjectFiles.h"
#include "ui/ToolWindow.h"
#include "ui/workplace/IPictureStores.h"
#include "ui/workplace/clsRessources.h"

#include <QBitmap>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tov {

namespace {

const QColor kDialogColor(0, 78, 128);   // &H00804E00
const QColor kInlayColor(170, 215, 236); // &H00ECD7AA
const QColor kLabelColor(0, 78, 128);

// Where the inlay's controls sit, in pixels.
constexpr int kFieldTop = 4;
constexpr int kFieldHeight = 22;
constexpr int kDescriptionTop = 30;
constexpr int kDescriptionHeight = 50;
// Four rows of pictures show at a time.
constexpr int kViewHeight = 4 * PictureTray::kCellHeight;
constexpr int kScrollWidth = 15;

QFont DialogFont(bool bold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(9.75);
    font.setBold(bold);
    return font;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// --- The tray ---

PictureTray::PictureTray(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picTray"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureTray::Fill(const KeyList& keys, const PictureSource& pictures, ColorValue maskColor) {
    // Every cell is emptied first, so cells past the new count read as empty to KeyAt, and clicks
    // on them do nothing.
    for (auto& row : keys_) {
        for (auto& key : row) {
            key.clear();
        }
    }
    faces_.clear();
    count_ = 0;
    ClearPick();

    // Bytes are taken from the low end as red, green and blue: 0x0000FF gives pure red and
    // 0xFF0000 pure blue.
    const QColor mask(static_cast<int>(maskColor & 0xFF), static_cast<int>((maskColor >> 8) & 0xFF),
                      static_cast<int>((maskColor >> 16) & 0xFF));
    const qreal scale = devicePixelRatioF();
    for (const std::string& key : keys()) {
        // Mask pictures shape the icons; they are no faces to pick.
        if (key.find("Mask") != std::string::npos) {
            continue;
        }
        // Faces beyond the grid's filled cells are dropped.
        if (count_ >= kRows * kFilledColumns) {
            break;
        }
        // Drawn at the size it is shown at, for the screen's density: crisp, not scaled.
        QPixmap face = pictures(key, scale * kFaceSize / 64.0);
        // Pixels in the mask colour turn transparent, so the face's background does not cover the
        // inlay.
        face.setMask(face.createMaskFromColor(mask, Qt::MaskInColor));
        // Faces fill the grid row by row: the n-th goes to row n / kFilledColumns, column n %
        // kFilledColumns.
        keys_[count_ / kFilledColumns][count_ % kFilledColumns] = key;
        faces_.push_back(face);
        ++count_;
    }
    const int width = kFilledColumns * kCellWidth + 2;
    const double rows = static_cast<double>(count_) / kFilledColumns + 1;
    // Were kFilledColumns 4, ten faces would give 10 / 4 + 1 = 3.5 rows, 168 pixels, plus 1 for a
    // height of 169.
    resize(width, static_cast<int>(std::lround(rows * 48)) + 1);
    update();
}

std::string PictureTray::KeyAt(int row, int column) const {
    // The check covers the whole grid of kRows by kColumns; outside it, the result is empty, the
    // same as for an unfilled cell.
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
        return {};
    }
    return keys_[row][column];
}

void PictureTray::ClearPick() {
    // The red box goes too, since paintEvent draws it only while it is valid.
    selected_.clear();
    box_ = QRect();
    update();
}

void PictureTray::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), kInlayColor);
    for (int n = 0; n < count_; ++n) {
        const int row = n / kFilledColumns;
        const int column = n % kFilledColumns;
        // The whole face, centred in its cell inside where the red frame goes.
        painter.drawPixmap(
            QRect(column * kCellWidth + 11, row * kCellHeight + 9, kFaceSize, kFaceSize),
            faces_[static_cast<std::size_t>(n)]);
    }
    if (box_.isValid()) {
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.setBrush(Qt::NoBrush);
        // Shrinking by one pixel on the right and bottom keeps the 1-pixel pen inside the box's
        // rectangle.
        painter.drawRect(box_.adjusted(0, 0, -1, -1));
    }
}

bool PictureTray::Pick(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    for (int n = 0; n < count_; ++n) {
        // The first match in grid order wins; Pick does not emit Picked, which only a click does.
        if (keys_[n / kFilledColumns][n % kFilledColumns] == key) {
            PickCell(n / kFilledColumns, n % kFilledColumns);
            return true;
        }
    }
    return false;
}

void PictureTray::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // The offsets 8 and 2 align the point with the cells, and floor turns points above or left of
    // the grid into -1, which KeyAt rejects. With 65-by-49 cells, a release at (70, 60) gives row
    // floor(52 / 49) = 1 and column floor(68 / 65) = 1.
    const int row = static_cast<int>(std::floor((at.y() - 8) / kCellHeight));
    const int column = static_cast<int>(std::floor((at.x() - 2) / kCellWidth));
    if (KeyAt(row, column).empty()) {
        return;
    }
    PickCell(row, column);
    emit Picked(Q(selected_));
}

void PictureTray::PickCell(int row, int column) {
    // The box's top is what Load later reads to find the picked row.
    selected_ = KeyAt(row, column);
    // Corners (column x 65 + 1, row x 49 + 7) and (column x 65 + 66, row x 49 + 56).
    box_ = QRect(QPoint(column * kCellWidth + 1, row * kCellHeight + 7),
                 QPoint(column * kCellWidth + 66, row * kCellHeight + 56));
    update();
}

// --- The dialog ---

frmUser::frmUser(const IPictureStores& pictures, clsManLanguages& languages,
                 IInformationPanel* panel, ColorValue maskColor, QWidget* parent)
    : frmUser([&pictures] { return pictures.FilterPictureKeys(); },
              [&pictures](const std::string& key, qreal) { return pictures.Picture(key); },
              languages, panel, maskColor, parent) {}

// The lambdas hold references, so the store must outlive the dialog; this store draws at the
// requested scale, while the IPictureStores constructor ignores the scale.
frmUser::frmUser(const clsRessources& ressources, clsManLanguages& languages,
                 IInformationPanel* panel, ColorValue maskColor, QWidget* parent)
    : frmUser([&ressources] { return ressources.FilterPictureKeys(); },
              [&ressources](const std::string& key, qreal scale) {
                  return ressources.Picture(key, scale);
              },
              languages, panel, maskColor, parent) {}

frmUser::frmUser(PictureTray::KeyList keys, PictureTray::PictureSource pictures,
                 clsManLanguages& languages, IInformationPanel* panel, ColorValue maskColor,
                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      keys_(std::move(keys)), pictures_(std::move(pictures)), languages_(languages), panel_(panel),
      maskColor_(maskColor) {
    setObjectName(QStringLiteral("frmUser"));
    // Modal, so exec blocks input to the program's other windows until OK or Cancel.
    setModal(true);
    setFont(DialogFont(true));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDialogColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    picInlay = new QWidget(this);
    picInlay->setObjectName(QStringLiteral("picInlay"));
    QPalette inlay = picInlay->palette();
    inlay.setColor(QPalette::Window, kInlayColor);
    inlay.setColor(QPalette::WindowText, kLabelColor);
    picInlay->setPalette(inlay);
    picInlay->setAutoFillBackground(true);

    lblName = new QLabel(QStringLiteral("Name"), picInlay);
    lblName->setObjectName(QStringLiteral("lblName"));
    txtName = new QLineEdit(picInlay);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setFont(DialogFont(false));
    lblDescription = new QLabel(QStringLiteral("Description"), picInlay);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    txtDescription = new QTextEdit(picInlay);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtDescription->setAcceptRichText(false);
    txtDescription->setFont(DialogFont(false));
    txtDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDescription->document()->setDocumentMargin(2);
    txtDescription->setTabChangesFocus(true);

    picView = new QWidget(picInlay);
    picView->setObjectName(QStringLiteral("picView"));
    picTray = new PictureTray(picView);
    scrPics = new QScrollBar(Qt::Vertical, picInlay);
    scrPics->setObjectName(QStringLiteral("scrPics"));
    scrPics->setSingleStep(24);
    scrPics->setPageStep(49);
    // picView clips the tray, so moving the tray up by the scroll value brings its lower rows into
    // view.
    connect(scrPics, &QScrollBar::valueChanged, this,
            [this](int value) { picTray->move(0, -value); });
    // The wheel over the pictures scrolls them.
    picView->installEventFilter(this);
    // Both are watched, because the wheel event lands on whichever one is under the pointer.
    picTray->installEventFilter(this);

    lblMessage = new QLabel(picInlay);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    QPalette message = lblMessage->palette();
    message.setColor(QPalette::WindowText, QColor(170, 0, 0));
    lblMessage->setPalette(message);
    // Hidden until Refuse sets a text; LayoutDialog then shows the label and grows the dialog to
    // fit it.
    lblMessage->hide();

    lblOk = new BarButton(QStringLiteral("| ok |"), this);
    lblOk->setObjectName(QStringLiteral("lblOk"));
    lblCancel = new BarButton(QStringLiteral("| cancel |"), this);
    lblCancel->setObjectName(QStringLiteral("lblCancel"));
    for (QLabel* button : {lblOk, lblCancel}) {
        button->setFont(DialogFont(true));
        button->setCursor(Qt::PointingHandCursor);
    }
    // The casts are needed because lblOk and lblCancel are held as QLabel pointers, while clicked
    // is a signal of BarButton.
    connect(static_cast<BarButton*>(lblOk), &BarButton::clicked, this, &frmUser::Ok);
    connect(static_cast<BarButton*>(lblCancel), &BarButton::clicked, this, &frmUser::Cancel);
}

void frmUser::Load(const UserObjectDialogValues& values) {
    values_ = values;
    // Reset, so that leaving by Cancel or any other close reports no confirmation.
    values_.DialogConfirmed = false;
    // The tray is filled before LayoutDialog, which sizes the inlay from the tray's width and
    // height.
    picTray->Fill(keys_, pictures_, maskColor_);
    txtName->setText(Q(values.DialogName));
    txtDescription->setPlainText(Q(values.DialogDescription));
    lblOk->setToolTip(Q(languages_.Text("okbutton")));
    lblCancel->setToolTip(Q(languages_.Text("cancelbutton")));
    lblMessage->clear();
    lblMessage->hide();
    LayoutDialog();

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Moved after the layout, since centring needs the dialog's final size.
        move(available.center() - QPoint(width() / 2, height() / 2));
    }

    // A picture is always picked: the caller's, else the first one, so that OK needs no
    // extra step. The scroll bar brings it into view.
    if (!picTray->Pick(values.DialogPicture) && picTray->PictureCount() > 0) {
        picTray->Pick(picTray->KeyAt(0, 0));
    }
    // Scrolled up by 7 pixels: the first row's body at the top. A short tray scrolls less.
    const int pickedRow = picTray->SelectionBox().isValid()
                              ? picTray->SelectionBox().top() / PictureTray::kCellHeight
                              : 0;
    // With 49-pixel cells, row 5 gives 5 × 49 + 7 = 252, capped at the scroll maximum; rows 0 to 3
    // are already visible at value 7.
    scrPics->setValue(pickedRow < 4
                          ? std::min(7, scrPics->maximum())
                          : std::min(pickedRow * PictureTray::kCellHeight + 7, scrPics->maximum()));
    // setValue emits nothing when the value equals the one left by an earlier Load, so the tray is
    // placed here directly.
    picTray->move(0, -scrPics->value());
    update();
}

void frmUser::LayoutDialog() {
    const int labelWidth =
        std::max(lblName->sizeHint().width(), lblDescription->sizeHint().width());
    const int fieldLeft = labelWidth + 10;
    const int trayWidth = picTray->width();
    // The inlay is exactly as wide as the scroll bar, the tray and 2 pixels; the name and
    // description fields stretch across whatever the labels leave.
    const int inlayWidth = kScrollWidth + trayWidth + 2;

    picView->setGeometry(0, kDescriptionTop + kDescriptionHeight + 4, trayWidth, kViewHeight);
    scrPics->setGeometry(trayWidth, picView->y(), kScrollWidth, kViewHeight);
    // A tray no taller than the view gives a range of 0, so the bar cannot scroll.
    scrPics->setRange(0, std::max(0, picTray->height() - kViewHeight));

    lblName->setGeometry(4, kFieldTop, labelWidth, kFieldHeight);
    txtName->setGeometry(fieldLeft, kFieldTop, inlayWidth - fieldLeft - 2, kFieldHeight);
    lblDescription->setGeometry(4, kDescriptionTop, labelWidth, kFieldHeight);
    txtDescription->setGeometry(fieldLeft, kDescriptionTop, inlayWidth - fieldLeft - 2,
                                kDescriptionHeight);

    int inlayHeight = kDescriptionTop + kDescriptionHeight + kViewHeight + 6;
    if (!lblMessage->text().isEmpty()) {
        // The height is found for the wrapped text at the label's width, and the label starts 2
        // pixels above the inlay's usual bottom.
        const int messageHeight = lblMessage->heightForWidth(inlayWidth - 8);
        lblMessage->setGeometry(4, inlayHeight - 2, inlayWidth - 8, messageHeight);
        lblMessage->show();
        inlayHeight += messageHeight + 2;
    } else {
        lblMessage->hide();
    }
    picInlay->setGeometry(20, 0, inlayWidth, inlayHeight);

    // The inlay starts 20 pixels from the left, a 20-pixel band below it holds the heading and
    // buttons, and 2 more pixels each way leave room for the border.
    setFixedSize(inlayWidth + 20 + 2, inlayHeight + 20 + 2);
    const QSize cancel = lblCancel->sizeHint();
    const QSize ok = lblOk->sizeHint();
    lblCancel->setGeometry(width() - 3 - cancel.width(), inlayHeight + 2, cancel.width(),
                           cancel.height());
    // Cancel sits 3 pixels from the right edge and OK 2 pixels left of it; paintEvent fits the
    // heading into the band left of OK.
    lblOk->setGeometry(lblCancel->x() - ok.width() - 2, inlayHeight + 2, ok.width(), ok.height());
}

void frmUser::ShowDialog(UserObjectDialogValues& values) {
    Load(values);
    exec();
    // Copied back whether confirmed or not; DialogConfirmed tells the caller which.
    values = values_;
}

void frmUser::Refuse(const std::string& keyOrMessage, const QString& shown) {
    if (panel_ != nullptr) {
        // The panel gets the key or message and the label the shown text; the relayout grows the
        // dialog to fit the message.
        panel_->UpdateContent({}, "error", PanelItem::Key(keyOrMessage));
    }
    lblMessage->setText(shown);
    LayoutDialog();
}

void frmUser::Ok() {
    const std::string name = txtName->text().toStdString();
    const std::string description = txtDescription->toPlainText().toStdString();
    const std::string& picture = picTray->SelectedPicture();
    // Every field is required; the picture is empty only when the tray got no faces, since Load
    // otherwise always picks one.
    if (description.empty() || name.empty() || picture.empty()) {
        Refuse("errDlg01", Q(languages_.Text("errDlg01")));
        return;
    }
    try {
        // The name becomes part of a file name.
        CheckUserObjectName(name, "object");
    } catch (const FormatError& error) {
        std::string message = error.what();
        // The first letter is raised to upper case and a period added, so the reason reads as a
        // sentence in the label.
        message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
        Refuse(message + ".", Q(message) + QLatin1Char('.'));
        return;
    }
    // NameCheck is optional; an empty string from it accepts the name.
    if (values_.NameCheck) {
        const std::string why = values_.NameCheck(name);
        if (!why.empty()) {
            Refuse(why, Q(why));
            return;
        }
    }
    // values_ changes only after every check has passed, so a refused attempt leaves the earlier
    // values in place.
    values_.DialogConfirmed = true;
    values_.DialogDescription = description;
    values_.DialogName = name;
    values_.DialogPicture = picture;
    accept();
}

void frmUser::Cancel() {
    values_.DialogConfirmed = false;
    reject();
}

void frmUser::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setFont(DialogFont(true));
    painter.setPen(Qt::white);
    // The heading goes into the band below the inlay and stops 4 pixels before the OK button.
    painter.drawText(QRect(20, height() - 20, lblOk->x() - 24, 20),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Q(values_.DialogHeading));
    // The single fixed border.
    painter.setPen(QColor(0, 40, 70));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmUser::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The background moves the dialog.
    QWindow* handle = windowHandle();
    // A system move hands the drag to the window manager; where that fails, the moves below follow
    // the pointer by hand.
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    moving_ = true;
    pressGlobal_ = event->globalPosition().toPoint();
    pressPos_ = pos();
}

void frmUser::mouseMoveEvent(QMouseEvent* event) {
    if (moving_ && (event->buttons() & Qt::LeftButton)) {
        // The dialog keeps its offset to the pointer: pressed at global (300, 200) with the dialog
        // at (100, 50), a pointer at (310, 205) moves it to (110, 55).
        move(pressPos_ + event->globalPosition().toPoint() - pressGlobal_);
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void frmUser::mouseReleaseEvent(QMouseEvent* event) {
    moving_ = false;
    QDialog::mouseReleaseEvent(event);
}

bool frmUser::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == picView || watched == picTray) && event->type() == QEvent::Wheel) {
        // The scroll bar handles the wheel as if the pointer were over it, and returning true
        // keeps the event from reaching the tray or the view.
        QCoreApplication::sendEvent(scrPics, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tov
