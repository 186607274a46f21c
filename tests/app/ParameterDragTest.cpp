#include "app/ParameterDrag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tov;

namespace {

constexpr int P = kTwipsPerPixel;

struct Case {
    const char* type;
    const char* name;
    int xPixels;
    int yPixels;
    DragButton button;
    const char* current;
    std::optional<std::string> text;
};

const char* const kList = "Bicubic Bilinear Point";

const Case kCases[] = {
    // int: 10 per pixel downwards, negative above the field, the old value plays no part.
    {"int", "width", 0, 0, DragButton::Left, "640", "0"},
    {"int", "width", 5, 1, DragButton::Left, "640", "10"},
    {"int", "width", 90, 37, DragButton::Left, "x", "370"},
    {"int", "width", 0, -4, DragButton::Left, "640", "-40"},
    {"int", "width", 0, 100000, DragButton::Left, "0", "1000000"},
    // right button: current + floor(y / 10000 twips): nothing below, one less above.
    {"int", "width", 0, 20, DragButton::Right, "640", "640"},
    {"int", "width", 0, -1, DragButton::Right, "640", "639"},
    {"int", "width", 0, -3, DragButton::Right, "-2", "-3"},
    {"int", "width", 0, -1, DragButton::Right, "wide", std::nullopt},
    {"int", "width", 0, -1, DragButton::Right, "1e39", std::nullopt},
    {"int", "width", 0, 5, DragButton::Middle, "640", std::nullopt},
    {"int", "color", 0, 5, DragButton::Left, "$000000", std::nullopt},
    // float: whole part from the height (a unit per 10 pixels), digits from the width.
    {"float", "amount", 0, 0, DragButton::Left, "", "0.0"},
    {"float", "amount", 35, 12, DragButton::Middle, "", "1.3"},
    {"float", "amount", 120, 29, DragButton::Right, "", "2.12"},
    {"float", "amount", 9, -1, DragButton::Left, "", "-1.0"},
    {"float", "amount", -11, -25, DragButton::Left, "", "-3.2"},
    // bool: bands of five pixels, False at the top edge, the same above and below.
    {"bool", "mode", 0, 0, DragButton::Left, "True", "False"},
    {"bool", "mode", 0, 1, DragButton::Left, "", "True"},
    {"bool", "mode", 0, 5, DragButton::Right, "", "True"},
    {"bool", "mode", 0, 6, DragButton::Left, "", "False"},
    {"bool", "mode", 0, 10, DragButton::Left, "", "False"},
    {"bool", "mode", 0, 11, DragButton::Left, "", "True"},
    {"bool", "mode", 0, -3, DragButton::Middle, "", "True"},
    {"bool", "mode", 0, -8, DragButton::Left, "", "False"},
    // string lists: one value per pixel to the right, round and round; the first at and
    // left of the edge.
    {"string", "mode", 0, 0, DragButton::Left, "", "Bicubic"},
    {"string", "mode", 1, 9, DragButton::Left, "", "Bilinear"},
    {"string", "mode", 2, 0, DragButton::Right, "", "Point"},
    {"string", "mode", 3, 0, DragButton::Left, "", "Bicubic"},
    {"string", "mode", 7, 0, DragButton::Left, "", "Bilinear"},
    {"string", "mode", -5, 0, DragButton::Left, "", "Bicubic"},
    // Types without a drag.
    {"color", "color", 10, 10, DragButton::Left, "", std::nullopt},
    {"clip", "clip", 10, 10, DragButton::Left, "v1", std::nullopt},
    {"Int", "width", 10, 10, DragButton::Left, "", std::nullopt},
};

TEST(ParameterDrag, ValuesFollowThePointerPerType) {
    for (const Case& c : kCases) {
        const auto text = DragValueText(c.type, c.name, c.xPixels * P, c.yPixels * P, c.button,
                                        c.current, [] { return std::string(kList); });
        EXPECT_EQ(text, c.text) << c.type << " " << c.name << " at (" << c.xPixels << ", "
                                << c.yPixels << ")";
    }
}

TEST(ParameterDrag, AStringWithoutListSetsNothing) {
    EXPECT_EQ(DragValueText("string", "file", 30, 0, DragButton::Left, "a.avi",
                            [] { return std::string(); }),
              std::nullopt);
    EXPECT_EQ(DragValueText("string", "file", 30, 0, DragButton::Left, "a.avi", nullptr),
              std::nullopt);
}

TEST(ParameterDrag, IntTextsStayWholeOnFractionalPointers) {
    // High-density screens report fractions of a pixel; the value still moves in steps of 10.
    const auto text = DragValueText("int", "height", 0, 2.34 * P, DragButton::Left, "", nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "23");
}

TEST(ParameterDrag, CaptionReadsTypeThenName) {
    EXPECT_EQ(ParameterCaption("int", "width"), "int width :");
}

} // namespace
