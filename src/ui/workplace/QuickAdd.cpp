/*
 * A floating panel with a line edit above a list that searches a QuickAddSearch by the typed text
 * and reports the picked entry's name through Chosen. Open stores the search, lists the first
 * matches, places the panel inside its parent and gives the field the focus. Narrow refills the
 * list on every edit and keeps shown_ as the entry indices behind its rows. The event filter keeps
 * the keyboard in the field: arrows move the list's current row, Enter calls Take, and Take maps
 * that row through shown_ back to the entry, closes, then calls Chosen.
 */
#include "ui/workplace/QuickAdd.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tov {

QuickAdd::QuickAdd(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(232, 234, 234));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Add filter..."));
    field_->setClearButtonEnabled(false);
    list_ = new QListWidget(this);
    list_->setUniformItemSizes(true);
    list_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(field_);
    layout->addWidget(list_);
    setFixedWidth(260);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this] { Narrow(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Take(); });
    hide();
}

void QuickAdd::Open(QPoint at, QuickAddSearch search) {
    search_ = std::move(search);
    field_->clear();
    // Called directly because clear() on an already empty field emits no textChanged, and the list
    // would keep the previous search's rows.
    Narrow();
    // Inside the parent, however near its edge the pointer was.
    const QSize room = parentWidget() != nullptr ? parentWidget()->size() : size();
    // Example: parent 800 wide, panel 260, pointer at x 700 gives min(700, 540) = 540; a parent
    // narrower than the panel puts it at 0.
    at.setX(std::max(0, std::min(at.x(), room.width() - width())));
    at.setY(std::max(0, std::min(at.y(), room.height() - height())));
    move(at);
    show();
    raise();
    field_->setFocus(Qt::OtherFocusReason);
}

void QuickAdd::Close() {
    hide();
    if (parentWidget() != nullptr) {
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
}

void QuickAdd::Narrow() {
    // Row i of the list shows entry shown_[i] of search_.Entries(), at most ListedAtMost rows.
    shown_ = search_.Find(field_->text().toStdString(), ListedAtMost);
    list_->clear();
    for (std::size_t i : shown_) {
        const QuickAddEntry& e = search_.Entries()[i];
        QString text = QString::fromStdString(e.Name);
        if (!e.Category.empty()) {
            text += QStringLiteral("   ") + QString::fromStdString(e.Category);
        }
        auto* item = new QListWidgetItem(text, list_);
        item->setToolTip(QString::fromStdString(e.Description));
    }
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
    // As tall as the matches, up to ten rows; the rest scroll.
    const int row = list_->count() > 0 ? list_->sizeHintForRow(0) : fontMetrics().height() + 4;
    const int rows = std::clamp(list_->count(), 1, 10);
    list_->setFixedHeight(rows * row + 2 * list_->frameWidth() + 2);
    adjustSize();
}

void QuickAdd::Take() {
    const int row = list_->currentRow();
    // An empty list has current row -1.
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return;
    }
    // Copied before Close and Chosen, so it stays valid even if Chosen opens the panel again over
    // new entries.
    const std::string name = search_.Entries()[shown_[static_cast<std::size_t>(row)]].Name;
    Close();
    if (Chosen) {
        Chosen(name);
    }
}

bool QuickAdd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int rows = list_->count();
        switch (key->key()) {
        case Qt::Key_Escape:
            Close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Take();
            return true;
        case Qt::Key_Down:
            if (rows > 0) {
                // Wraps around: with 5 rows, Down on row 4 goes to 0 and Up on row 0 to (0 + 4) %
                // 5 = 4.
                list_->setCurrentRow((list_->currentRow() + 1) % rows);
            }
            return true;
        case Qt::Key_Up:
            if (rows > 0) {
                list_->setCurrentRow((list_->currentRow() + rows - 1) % rows);
            }
            return true;
        case Qt::Key_Tab:
            return true; // the field keeps the focus
        default:
            break;
        }
    }
    // Losing the focus hides the panel without returning focus to the parent, except while the
    // pointer is over the list, so a double-click on an entry can still take it.
    if (watched == field_ && event->type() == QEvent::FocusOut && isVisible() &&
        !list_->underMouse()) {
        hide();
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tov
