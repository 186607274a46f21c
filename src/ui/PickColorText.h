#pragma once
// The desktop's colour chooser, answering in AviSynth's colour text.
#include <optional>
#include <string>

class QWidget;

namespace tov {

// Shows the colour chooser modally over the owner, starting at black. "$RRGGBB" for the
// colour chosen; nothing when the user cancels.
std::optional<std::string> PickColorText(QWidget* owner);

} // namespace tov
