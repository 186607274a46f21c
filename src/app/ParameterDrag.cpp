#include "app/ParameterDrag.h"

#include "base/modList.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace tov {

namespace {

// The shortest decimal text that reads back as the same single-precision number, without an
// exponent ("1000000", not "1e+06").
std::string SingleText(double value) {
    // + 0.0 turns a negative zero into zero.
    // Room for the largest single written out in full.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                      static_cast<float>(value + 0.0), std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, result.ptr);
}

std::optional<double> NumberOf(std::string_view text) {
    const std::string s(text);
    const char* begin = s.c_str();
    while (*begin == ' ') {
        ++begin;
    }
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    while (*end == ' ') {
        ++end;
    }
    if (*end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

long Nearest(double v) {
    return std::lround(v);
}

} // namespace

std::optional<std::string> DragValueText(std::string_view type, std::string_view name,
                                         double xTwips, double yTwips, DragButton button,
                                         std::string_view current,
                                         const std::function<std::string()>& paramList) {
    if (type == "int") {
        if (name == "color") {
            return std::nullopt;
        }
        if (button == DragButton::Left) {
            // Pointers on dense screens report fractions of a pixel; an int stays whole.
            return SingleText(std::round(10.0 * yTwips / kTwipsPerPixel));
        }
        if (button == DragButton::Right) {
            // Below the field nothing changes; above it every move lowers the value by one.
            const std::optional<double> now = NumberOf(current);
            if (!now) {
                return std::nullopt;
            }
            const double next = *now + std::floor(yTwips / 10000.0);
            if (std::fabs(next) > std::numeric_limits<float>::max()) {
                return std::nullopt;
            }
            return SingleText(next);
        }
        return std::nullopt;
    }
    if (type == "float") {
        const double whole = std::floor(yTwips / 150.0);
        const double digits = std::fabs(std::floor(xTwips / 150.0));
        return SingleText(whole) + "." + SingleText(digits);
    }
    if (type == "bool") {
        const long k = Nearest(std::fabs(yTwips) / kTwipsPerPixel) % 10;
        return std::string(k >= 1 && k <= 5 ? "True" : "False");
    }
    if (type == "string") {
        const std::string list = paramList ? paramList() : std::string();
        const int count = modList::WordCount(list);
        if (count == 0) {
            return std::nullopt;
        }
        const long r = Nearest(xTwips / kTwipsPerPixel);
        const int position = r >= 0 ? static_cast<int>(r % count) + 1 : 1;
        return modList::NthWord(position, list);
    }
    return std::nullopt;
}

std::string ParameterCaption(std::string_view type, std::string_view name) {
    return std::string(type) + " " + std::string(name) + " :";
}

} // namespace tov
