#pragma once
// Drag-to-set: while a mouse button is held on a parameter's value field, the pointer's
// offset from the field's top-left corner writes a value of the parameter's type. Offsets
// are in twips (15 to the pixel), so that an "int" moves by 10 per pixel and stays whole, a
// "float" gains a unit every 10 pixels, a "bool" flips every 5 pixels and a list steps one
// value per pixel.
#include "app/WindowPlacement.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tov {

enum class DragButton { Left, Right, Middle };

// The text the field shows at this offset, or nothing when this type, name or button sets
// no value. current is the field's text (the right button adds to it); paramList gives the
// offered values of a "string" parameter as a word list, asked only for that type.
std::optional<std::string> DragValueText(std::string_view type, std::string_view name,
                                         double xTwips, double yTwips, DragButton button,
                                         std::string_view current,
                                         const std::function<std::string()>& paramList);

// A row's caption: the type, the name and a colon ("int width :"); its first two words are
// read back as type and name.
std::string ParameterCaption(std::string_view type, std::string_view name);

} // namespace tov
