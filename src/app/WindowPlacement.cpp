/*
 * Reads and writes a window's stored placement (left, top, width, height, visible, on-top) and
 * moves a window onto a screen. ParsePlacement turns a stored value into a PixelRect and two
 * flags, FormatPlacement writes them back keeping the stored sixth word, and FitIntoScreens picks
 * a screen and shrinks and clamps the window into it.
 */
#include "app/WindowPlacement.h"
#include "base/modList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tov {

namespace {

std::optional<double> WholeNumber(std::string_view word) {
    // std::from_chars takes no leading '+', so one is stripped here; the number must fill the
    // whole word, so "12px" or an empty word gives nothing.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    double value = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The leading number of a word, as a number word of the settings file is read elsewhere.
double LeadingNumber(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Unlike WholeNumber, trailing text is ignored: "12px" reads as 12, and an empty or
    // non-numeric word as 0.
    if (ec != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

// Pixels from a stored word, kept well inside int so that sums of positions and sizes cannot
// overflow.
int ToPixels(double value) {
    // 2^24 is 16777216, so a position plus a size stays far below the 32-bit int maximum; lround
    // rounds halves away from zero, 2.5 to 3.
    constexpr double kLimit = 1 << 24;
    return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

long long Overlap(int aStart, int aLength, int bStart, int bLength) {
    const long long start = std::max<long long>(aStart, bStart);
    const long long end = std::min<long long>(static_cast<long long>(aStart) + aLength,
                                              static_cast<long long>(bStart) + bLength);
    return std::max<long long>(0, end - start);
}

// Distance between the ranges along one axis; 0 when they overlap.
long long Gap(int aStart, int aLength, int bStart, int bLength) {
    const long long aEnd = static_cast<long long>(aStart) + aLength;
    const long long bEnd = static_cast<long long>(bStart) + bLength;
    // Touching ranges, where one ends exactly where the other starts, give a gap of 0.
    if (aEnd < bStart) {
        return bStart - aEnd;
    }
    if (bEnd < aStart) {
        return aStart - bEnd;
    }
    return 0;
}

} // namespace

WindowPlacement ParsePlacement(std::string_view value) {
    WindowPlacement placement;
    const std::vector<std::string_view> words = modList::Words(value);
    auto word = [&](std::size_t n) {
        return n <= words.size() ? words[n - 1] : std::string_view();
    };
    std::optional<double> numbers[4];
    bool complete = true;
    for (std::size_t i = 0; i < 4; ++i) {
        numbers[i] = WholeNumber(word(i + 1));
        complete = complete && numbers[i].has_value();
    }
    // The geometry is kept only when all four numbers read; negative sizes become 0.
    if (complete) {
        placement.Geometry =
            PixelRect{ToPixels(*numbers[0]), ToPixels(*numbers[1]),
                      std::max(0, ToPixels(*numbers[2])), std::max(0, ToPixels(*numbers[3]))};
    }
    // Any non-zero leading number sets a flag, so the stored "-1" and "1" both mean yes.
    placement.Visible = LeadingNumber(word(5)) != 0;
    placement.OnTop = LeadingNumber(word(6)) != 0;
    return placement;
}

std::string FormatPlacementNumber(float value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec; // 64 characters hold every float
    std::string text(buffer, ptr);
    return text == "-0" ? "0" : text;
}

std::string FormatPlacement(const PixelRect& geometry, bool visible, std::string_view storedValue) {
    std::string onTop = modList::NthWord(6, storedValue);
    if (onTop.empty()) {
        onTop = "0";
    }
    // twips / 15 of the window's twips is its pixels.
    return FormatPlacementNumber(static_cast<float>(geometry.Left)) + " " +
           FormatPlacementNumber(static_cast<float>(geometry.Top)) + " " +
           FormatPlacementNumber(static_cast<float>(geometry.Width)) + " " +
           FormatPlacementNumber(static_cast<float>(geometry.Height)) + " " +
           (visible ? "-1" : "0") + " " + onTop;
}

PixelRect FitIntoScreens(const PixelRect& window, const std::vector<PixelRect>& screens) {
    // The screen it lands on: the one it covers most, else the nearest.
    const PixelRect* target = nullptr;
    long long bestArea = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const PixelRect& screen : screens) {
        if (screen.Width <= 0 || screen.Height <= 0) {
            continue;
        }
        const long long area = Overlap(window.Left, window.Width, screen.Left, screen.Width) *
                               Overlap(window.Top, window.Height, screen.Top, screen.Height);
        const long long dx = Gap(window.Left, window.Width, screen.Left, screen.Width);
        const long long dy = Gap(window.Top, window.Height, screen.Top, screen.Height);
        const long long distance = dx * dx + dy * dy;
        // The largest overlap wins, ties to the earlier screen; distance decides only while no
        // screen overlaps. A 100 x 100 window at (1900, 0) covers 20 x 100 of a screen at (0, 0,
        // 1920, 1080) and 80 x 100 of one at (1920, 0), so it takes the second.
        if (area > bestArea || (bestArea == 0 && area == 0 && distance < bestDistance)) {
            target = &screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    // With no screens, or only empty ones, the window stays as it was.
    if (target == nullptr) {
        return window;
    }
    // Size first, so that the bar along the bottom edge can be brought into view too.
    PixelRect placed = window;
    placed.Width = std::min(window.Width, target->Width);
    placed.Height = std::min(window.Height, target->Height);
    // Because the width was capped to the screen's, the clamp's upper bound is never below its
    // lower one, as std::clamp requires.
    placed.Left =
        std::clamp(window.Left, target->Left, target->Left + target->Width - placed.Width);
    placed.Top = std::clamp(window.Top, target->Top, target->Top + target->Height - placed.Height);
    return placed;
}

} // namespace tov
