/*
 * Runs a modal colour dialog and turns the accepted colour's red, green and blue into text through
 * modCode::ColorToText.
 */
#include "ui/PickColorText.h"

#include "graph/modCode.h"

#include <QColorDialog>

namespace tov {

std::optional<std::string> PickColorText(QWidget* owner) {
    QColorDialog dialog(Qt::black, owner);
    dialog.setObjectName(QStringLiteral("colorChooser"));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QColor c = dialog.selectedColor();
    return modCode::ColorToText(MakeRgb(c.red(), c.green(), c.blue()));
}

} // namespace tov
