// Placement values of the tool windows: reading, writing with the user's sixth word kept, and
// windows left on a screen that is gone.
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tov {
namespace {

TEST(WindowPlacementTest, ReadsTheSixWords) {
    struct Case {
        std::string value;
        std::optional<PixelRect> geometry;
        bool visible;
        bool onTop;
    };
    const std::vector<Case> cases = {
        {"150 150 150 280 -1 -1", PixelRect{150, 150, 150, 280}, true, true},
        {"200 200 330 270 0 -1", PixelRect{200, 200, 330, 270}, false, true},
        // The default of the workplace ends in a blank.
        {"100 100 824 568 -1 0 ", PixelRect{100, 100, 824, 568}, true, false},
        // Any non-zero number is on top; fractions of a pixel round.
        {"-20.4 10.5 300 200 -1 7", PixelRect{-20, 11, 300, 200}, true, true},
        // Not a number among the first four: the window stays where it is.
        {"150 abc 150 280 -1 -1", std::nullopt, true, true},
        {"150 150 150", std::nullopt, false, false},
        {"", std::nullopt, false, false},
        // Words 5 and 6 read as their leading number.
        {"1 2 3 4 x 1x", PixelRect{1, 2, 3, 4}, false, true},
        // A negative size is no size.
        {"1 2 -3 4 -1 0", PixelRect{1, 2, 0, 4}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const WindowPlacement placement = ParsePlacement(c.value);
        EXPECT_EQ(placement.Geometry, c.geometry);
        EXPECT_EQ(placement.Visible, c.visible);
        EXPECT_EQ(placement.OnTop, c.onTop);
    }
}

TEST(WindowPlacementTest, NumbersAreTheShortestSinglePrecisionText) {
    EXPECT_EQ(FormatPlacementNumber(150.0f), "150");
    EXPECT_EQ(FormatPlacementNumber(-20.0f), "-20");
    EXPECT_EQ(FormatPlacementNumber(0.0f), "0");
    EXPECT_EQ(FormatPlacementNumber(-0.0f), "0");
    EXPECT_EQ(FormatPlacementNumber(10.5f), "10.5");
    EXPECT_EQ(FormatPlacementNumber(158.0f / 15.0f), "10.533334");
    EXPECT_EQ(FormatPlacementNumber(16777216.0f), "16777216");
}

TEST(WindowPlacementTest, TheSixthWordIsCopiedFromTheStoredValue) {
    const PixelRect at{30, -5, 400, 22};
    EXPECT_EQ(FormatPlacement(at, true, "150 150 150 280 -1 7"), "30 -5 400 22 -1 7");
    EXPECT_EQ(FormatPlacement(at, false, "150 150 150 280 -1 -1"), "30 -5 400 22 0 -1");
    EXPECT_EQ(FormatPlacement(at, true, "100 100 824 568 -1 0 "), "30 -5 400 22 -1 0");
    // A stored value without a sixth word still gives six words.
    EXPECT_EQ(FormatPlacement(at, true, ""), "30 -5 400 22 -1 0");
    // What is written reads back as the same window.
    const WindowPlacement back = ParsePlacement(FormatPlacement(at, true, "1 1 1 1 0 7"));
    EXPECT_EQ(back.Geometry, at);
    EXPECT_TRUE(back.Visible);
    EXPECT_TRUE(back.OnTop);
}

TEST(WindowPlacementTest, WindowsAreFittedIntoTheScreenTheyLandOn) {
    const std::vector<PixelRect> twoScreens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        PixelRect window;
        std::vector<PixelRect> screens;
        PixelRect expected;
    };
    const std::vector<Case> cases = {
        {"on the first screen", {100, 100, 300, 200}, twoScreens, {100, 100, 300, 200}},
        {"mostly on the second screen", {1800, 100, 300, 200}, twoScreens, {1920, 100, 300, 200}},
        {"a corner on screen", {-276, -176, 300, 200}, twoScreens, {0, 0, 300, 200}},
        {"a sliver on screen", {-290, 100, 300, 200}, twoScreens, {0, 100, 300, 200}},
        {"on a third screen unplugged", {3500, 300, 300, 200}, twoScreens, {2900, 300, 300, 200}},
        {"on the second screen, now gone",
         {2000, 900, 300, 200},
         {twoScreens[0]},
         {1620, 880, 300, 200}},
        {"above and left of everything", {-5000, -5000, 300, 200}, twoScreens, {0, 0, 300, 200}},
        {"larger than the nearest screen",
         {1920, 1100, 1600, 1200},
         twoScreens,
         {320, 0, 1600, 1080}},
        // A placement saved at a scale of 1 read back at a scale of 2: size, then position.
        {"larger than its screen, bar below it",
         {100, 100, 2800, 1600},
         {{0, 0, 1600, 1000}},
         {0, 0, 1600, 1000}},
        {"rolled up to its bar below the screen",
         {100, 1085, 300, 22},
         twoScreens,
         {100, 1058, 300, 22}},
        {"no screens known", {-5000, -5000, 300, 200}, {}, {-5000, -5000, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitIntoScreens(c.window, c.screens), c.expected);
    }
}

} // namespace
} // namespace tov
