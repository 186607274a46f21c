#pragma once
// The small search field that adds a filter by typing: it opens at the pointer over every
// catalogue entry, narrows the list as the user types, and hands the chosen name back.
// Arrows choose, Enter takes, Esc closes.
#include "app/QuickAddSearch.h"

#include <QFrame>

#include <functional>
#include <string>

class QLineEdit;
class QListWidget;

namespace tov {

class QuickAdd : public QFrame {
    Q_OBJECT

public:
    static constexpr int ListedAtMost = 50;

    explicit QuickAdd(QWidget* parent);

    // Shows the field with its top-left corner at `at` (parent's pixels) over these entries.
    void Open(QPoint at, QuickAddSearch search);
    void Close();
    // The name taken with Enter or a double-click.
    std::function<void(const std::string&)> Chosen;

    QLineEdit* Field() const { return field_; }
    QListWidget* List() const { return list_; }
    const QuickAddSearch& Search() const { return search_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Narrow();
    void Take();

    QLineEdit* field_;
    QListWidget* list_;
    QuickAddSearch search_;
    std::vector<std::size_t> shown_;
};

} // namespace tov
