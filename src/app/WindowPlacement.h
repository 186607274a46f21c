#pragma once
// The placement value of a tool window as the settings file stores it: six words, left, top,
// width and height in pixels (twips / 15), visible (-1 or 0) and on top. The sixth word is the
// user's: the program copies it unchanged from the stored value on every save.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

// Stored placements measure in twips / 15, so one word is one pixel.
inline constexpr int kTwipsPerPixel = 15;

struct PixelRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const PixelRect&) const = default;
};

struct WindowPlacement {
    // Words 1 to 4; nothing when one of them is missing or not a number, and then the window
    // stays where it is.
    std::optional<PixelRect> Geometry;
    // Word 5 not zero.
    bool Visible = false;
    // Word 6 not zero.
    bool OnTop = false;
};

// Reads a stored value. Words 5 and 6 read as their leading number, 0 when there is none.
WindowPlacement ParsePlacement(std::string_view value);

// The shortest decimal text that reads back as the same single-precision number: "150",
// "-20", "10.5".
std::string FormatPlacementNumber(float value);

// The value to store for a window at that geometry and visibility: words 1 to 5 from the
// window, word 6 from the value stored before ("0" when that value has no sixth word, so the
// stored value keeps its six words).
std::string FormatPlacement(const PixelRect& geometry, bool visible, std::string_view storedValue);

// The window fitted into the screen it lands on (the one it covers most, else the nearest):
// first shrunk to the screen's size where it is larger, then moved to lie wholly on it, so
// that its bar is always within reach. Returned unchanged when the screen list is empty.
PixelRect FitIntoScreens(const PixelRect& window, const std::vector<PixelRect>& screens);

} // namespace tov
