#include "graph/ParameterValueCheck.h"

#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tov {

namespace {

// The value as the message quotes it: one readable line, whatever the user typed.
std::string Shown(std::string_view value) {
    constexpr std::size_t kLongest = 40;
    std::string out;
    for (char c : value.substr(0, kLongest)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (value.size() > kLongest) {
        out += "...";
    }
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllOf(std::string_view text, bool (*test)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

// AviSynth's hexadecimal literal: "$" and up to eight digits (a colour or any int).
bool IsHexLiteral(std::string_view text) {
    return text.size() >= 2 && text.size() <= 9 && text[0] == '$' &&
           AllOf(text.substr(1), IsHexDigit);
}

enum class Whole { Fits, NotANumber, OutOfRange };

// A decimal whole number, optionally negative, within AviSynth's 32-bit int.
Whole WholeNumber(std::string_view text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    if (!AllOf(digits, IsDigit)) {
        return Whole::NotANumber;
    }
    while (digits.size() > 1 && digits[0] == '0') {
        digits.remove_prefix(1);
    }
    if (digits.size() > 10) {
        return Whole::OutOfRange;
    }
    std::int64_t n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
    }
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    return n <= limit ? Whole::Fits : Whole::OutOfRange;
}

// Digits with an optional fraction ("12", "1.5", "1.", ".5"), optionally negative.
bool IsDecimalNumber(std::string_view text) {
    if (!text.empty() && text[0] == '-') {
        text.remove_prefix(1);
    }
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return AllOf(text, IsDigit);
    }
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    return (whole.empty() || AllOf(whole, IsDigit)) &&
           (fraction.empty() || AllOf(fraction, IsDigit));
}

bool IsBooleanWord(std::string_view text) {
    std::string folded;
    for (char c : text) {
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return folded == "true" || folded == "false" || folded == "yes" || folded == "no";
}

} // namespace

std::string CheckParameterValue(std::string_view objectName, std::string_view paramName,
                                std::string_view paramType, std::string_view value) {
    if (value.empty()) {
        return {};
    }
    const std::string who = std::string(objectName) + ": " + std::string(paramName) + " (" +
                            std::string(paramType) + ")";
    auto refuse = [&](const std::string& rule) { return who + " " + rule; };

    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') {
            return refuse("cannot hold a line break: it would end the script line");
        }
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return refuse("cannot hold a control character");
        }
    }

    // Spaces and tabs around a number do no harm in the script line.
    const std::string_view bare = TrimSpaces(value);
    const std::string got = ", not '" + Shown(value) + "'";
    if (paramType == "string") {
        if (value.find('"') != std::string_view::npos) {
            return refuse("cannot hold a double quote: it would end the string early");
        }
    } else if (paramType == "int") {
        if (IsHexLiteral(bare)) {
            return {};
        }
        switch (WholeNumber(bare)) {
        case Whole::Fits:
            return {};
        case Whole::OutOfRange:
            return refuse("must lie between -2147483648 and 2147483647" + got);
        case Whole::NotANumber:
            return refuse("must be a whole number such as 12 or -3" + got);
        }
    } else if (paramType == "float") {
        if (!IsDecimalNumber(bare)) {
            return refuse("must be a number such as 1.5 or -2" + got);
        }
    } else if (paramType == "bool") {
        if (!IsBooleanWord(bare)) {
            return refuse("must be True or False" + got);
        }
    } else if (paramType == "color") {
        if (!IsHexLiteral(bare) && WholeNumber(bare) != Whole::Fits) {
            return refuse("must be a colour such as $FF8000" + got);
        }
    } else if (std::count(value.begin(), value.end(), '"') % 2 != 0) {
        // Other types are written bare; a lone quote would open a string to the line's end.
        return refuse("has a double quote without its partner: the rest of the script line would "
                      "become a string");
    }
    return {};
}

namespace {

std::optional<double> Number(std::string_view text) {
    text = TrimSpaces(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string RangeWarning(std::string_view objectName, std::string_view paramName,
                         std::string_view paramType, std::string_view value, std::string_view min,
                         std::string_view max) {
    if (paramType != "int" && paramType != "float") {
        return {};
    }
    const auto v = Number(value);
    if (!v) {
        return {};
    }
    auto warn = [&](const char* side, std::string_view bound) {
        return std::string(objectName) + ": " + std::string(paramName) + " " +
               Shown(TrimSpaces(value)) + " is " + side + " " + std::string(TrimSpaces(bound)) +
               "; AviSynth decides what it makes of it";
    };
    if (const auto low = Number(min); low && *v < *low) {
        return warn("below its minimum of", min);
    }
    if (const auto high = Number(max); high && *v > *high) {
        return warn("above its maximum of", max);
    }
    return {};
}

} // namespace tov
