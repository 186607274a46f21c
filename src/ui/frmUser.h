#pragma once
// The user-object dialog: the user confirms the name, the description and the picture of a
// graph or user function before it is stored. The caller sets the exchange values, shows
// the dialog modally and reads the values back.
#include "app/IToolWindows.h"
#include "graph/modCode.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QTextEdit>

#include <functional>
#include <string>
#include <vector>

namespace tov {

class IPictureStores;
class clsRessources;
class clsManLanguages;

// The scrolling tray of pictures: four columns of filter faces, 65 pixels apart, a row
// every 49 pixels, and the red frame around the picked one.
class PictureTray : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRows = 21;
    static constexpr int kColumns = 5;
    static constexpr int kFilledColumns = 4;
    static constexpr int kCellWidth = 65;
    static constexpr int kCellHeight = 49;
    // A whole face, drawn this size inside its cell so that rows do not cut each other.
    static constexpr int kFaceSize = 45;

    explicit PictureTray(QWidget* parent = nullptr);

    // The store's keys in order, and a key's picture at a device pixel ratio.
    using KeyList = std::function<std::vector<std::string>()>;
    using PictureSource = std::function<QPixmap(const std::string& key, qreal scale)>;

    // Every picture whose key does not contain "Mask", in the store's order, drawn for the
    // tray's screen; pixels of the mask colour are left transparent.
    void Fill(const KeyList& keys, const PictureSource& pictures, ColorValue maskColor);
    int PictureCount() const { return count_; }
    // The n-th picture as drawn, in the tray's order.
    const QPixmap& Face(int n) const { return faces_.at(static_cast<std::size_t>(n)); }
    // The key in a cell; empty for an empty cell or one outside the table.
    std::string KeyAt(int row, int column) const;
    // Forgets the pick and its frame.
    void ClearPick();
    // Picks the picture of that key as a click on it would; false when the tray lacks it.
    bool Pick(const std::string& key);
    const std::string& SelectedPicture() const { return selected_; }
    // The red frame's corners, as drawn last; empty when there is none.
    QRect SelectionBox() const { return box_; }

signals:
    void Picked(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PickCell(int row, int column);

    std::string keys_[kRows][kColumns];
    std::vector<QPixmap> faces_;
    int count_ = 0;
    std::string selected_;
    QRect box_;
};

class frmUser : public QDialog, public IUserObjectDialog {
    Q_OBJECT

public:
    // The panel shows "errDlg01" when OK finds an entry missing; it may be null.
    frmUser(const IPictureStores& pictures, clsManLanguages& languages, IInformationPanel* panel,
            ColorValue maskColor = MakeRgb(242, 147, 35), QWidget* parent = nullptr);
    // The program's own pictures, drawn at the screen's pixel ratio so they stay crisp.
    frmUser(const clsRessources& ressources, clsManLanguages& languages, IInformationPanel* panel,
            ColorValue maskColor = MakeRgb(242, 147, 35), QWidget* parent = nullptr);

    void ShowDialog(UserObjectDialogValues& values) override;

    // The loading half of ShowDialog: fills the tray, lays the dialog out and takes the
    // caller's proposals. A new opening starts with the caller's picture picked, or the
    // first one when the caller names none.
    void Load(const UserObjectDialogValues& values);
    // The values as the dialog leaves them: after OK the entries, after cancel the caller's.
    const UserObjectDialogValues& Values() const { return values_; }
    // Why OK was refused last; empty when it was not.
    QString Message() const { return lblMessage->text(); }

    QWidget* picInlay;
    QLabel* lblName;
    QLineEdit* txtName;
    QLabel* lblDescription;
    QTextEdit* txtDescription;
    QWidget* picView;
    PictureTray* picTray;
    QScrollBar* scrPics;
    QLabel* lblOk;
    QLabel* lblCancel;
    // Under the tray: why OK was refused, so the user sees it inside the dialog.
    QLabel* lblMessage;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutDialog();
    void Ok();
    void Cancel();
    void Refuse(const std::string& keyOrMessage, const QString& shown);

    frmUser(PictureTray::KeyList keys, PictureTray::PictureSource pictures,
            clsManLanguages& languages, IInformationPanel* panel, ColorValue maskColor,
            QWidget* parent);

    PictureTray::KeyList keys_;
    PictureTray::PictureSource pictures_;
    clsManLanguages& languages_;
    IInformationPanel* panel_;
    ColorValue maskColor_;
    UserObjectDialogValues values_;
    bool moving_ = false;
    QPoint pressGlobal_;
    QPoint pressPos_;
};

} // namespace tov
