/*
 * Turns stored colour values into RGB and into "$RRGGBB" text, makes random five-letter names, and
 * cuts the extension from a file name. System colour references (bit 31 set) go through one
 * process-wide resolver. SetSystemColorResolver replaces it, and ToRgbColor (and through it
 * ColorToText) reads it on every call, so a new resolver takes effect at once.
 */
#include "graph/modCode.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <random>

namespace tov::modCode {

namespace {

ColorValue ClassicSystemColor(int index) {
    // The classic desktop scheme, for callers that run without a window system.
    static constexpr std::array<ColorValue, 31> table = {
        MakeRgb(212, 208, 200), MakeRgb(58, 110, 165),  MakeRgb(10, 36, 106),
        MakeRgb(128, 128, 128), MakeRgb(212, 208, 200), MakeRgb(255, 255, 255),
        MakeRgb(0, 0, 0),       MakeRgb(0, 0, 0),       MakeRgb(0, 0, 0),
        MakeRgb(255, 255, 255), MakeRgb(212, 208, 200), MakeRgb(212, 208, 200),
        MakeRgb(128, 128, 128), MakeRgb(10, 36, 106),   MakeRgb(255, 255, 255),
        MakeRgb(212, 208, 200), MakeRgb(128, 128, 128), MakeRgb(128, 128, 128),
        MakeRgb(0, 0, 0),       MakeRgb(212, 208, 200), MakeRgb(255, 255, 255),
        MakeRgb(64, 64, 64),    MakeRgb(212, 208, 200), MakeRgb(0, 0, 0),
        MakeRgb(255, 255, 225), MakeRgb(181, 181, 181), MakeRgb(0, 0, 128),
        MakeRgb(166, 202, 240), MakeRgb(192, 192, 192), MakeRgb(49, 106, 197),
        MakeRgb(236, 233, 216)};
    // An index outside the table's 31 entries resolves to 0.
    if (index < 0 || index >= static_cast<int>(table.size())) {
        return 0;
    }
    return table[static_cast<std::size_t>(index)];
}

std::function<ColorValue(int)>& Resolver() {
    // Built on the first call and kept for the life of the process.
    static std::function<ColorValue(int)> resolver = ClassicSystemColor;
    return resolver;
}

} // namespace

void SetSystemColorResolver(std::function<ColorValue(int index)> resolver) {
    // An empty function puts the built-in table back.
    Resolver() = resolver ? std::move(resolver) : ClassicSystemColor;
}

std::string RandomName() {
    // Seeded anew on every call, from the clock, like the rest of the program expects.
    std::mt19937 generator(static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    std::string name;
    for (int i = 0; i < 5; ++i) {
        // Scales the draw to 0-19: a draw of 0.37 gives 7.4, which is cut to 7, so 'A' + 7 = 'H'.
        int offset = static_cast<int>(draw(generator) * 20.0);
        if (offset > 19) {
            offset = 19; // guards the rare rounding of a draw to 1.0
        }
        name += static_cast<char>('A' + offset);
    }
    return name;
}

ColorValue ToRgbColor(ColorValue value) {
    if ((value & 0x80000000u) != 0) {
        // Only the low byte names the entry, so 0x80000005 asks the resolver for index 5. The mask
        // drops any top byte of the answer, so the result never reads as a reference again.
        return Resolver()(static_cast<int>(value & 0xFFu)) & 0xFFFFFFu;
    }
    return value;
}

std::string ColorToText(ColorValue value) {
    ColorValue c = ToRgbColor(value);
    char text[8];
    // Red sits in the low byte yet prints first: MakeRgb(255, 128, 0) is 0x0080FF and prints
    // "$FF8000". The buffer holds '$', six digits and the terminator.
    std::snprintf(text, sizeof text, "$%02X%02X%02X", c & 0xFFu, (c >> 8) & 0xFFu,
                  (c >> 16) & 0xFFu);
    return text;
}

std::string FileExtension(std::string_view name) {
    // Walks back from the end and stops before index 0, so a leading dot never counts. "a.tar.gz"
    // gives "gz", while ".profile" and "notes." both give empty text.
    for (std::size_t i = name.size(); i > 1; --i) {
        if (name[i - 1] == '.') {
            return std::string(name.substr(i));
        }
    }
    return {};
}

} // namespace tov::modCode
