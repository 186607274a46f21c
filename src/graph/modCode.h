#pragma once
// Small text helpers: random graph names, AviSynth colour text, file extensions.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tov {

// A colour as the program stores it: red in bits 0-7, green 8-15, blue 16-23. A value with
// bit 31 set refers to a system colour by its index in the low byte.
using ColorValue = std::uint32_t;

constexpr ColorValue MakeRgb(int r, int g, int b) {
    return static_cast<ColorValue>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

namespace modCode {

// Five capital letters from "A" to "T".
std::string RandomName();

// Resolves a system colour reference to its current RGB value; plain values pass unchanged.
ColorValue ToRgbColor(ColorValue value);

// "$" followed by six upper-case hexadecimal digits for red, green, blue.
std::string ColorToText(ColorValue value);

// The text after the last dot that is not the first character; empty when there is none.
std::string FileExtension(std::string_view name);

// The windows install the desktop's palette here; the default knows the classic values.
void SetSystemColorResolver(std::function<ColorValue(int index)> resolver);

} // namespace modCode
} // namespace tov
