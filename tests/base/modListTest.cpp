/*
 * Table tests for the modList word-list helpers and the modCode colour, name and extension
 * helpers. Word lists split on spaces only, so tabs and line breaks belong to a word, and NthWord
 * counts from 1. ColorToText prints the lowest byte of a colour first as $RRGGBB, ignores the top
 * byte, and resolves system colour references through a settable resolver.
 */
#include "base/modList.h"
#include "graph/modCode.h"

#include <gtest/gtest.h>

using namespace tov;

// An n of 0 or below, or past the last word, gives an empty string, as does an empty list. A run
// of spaces counts as one separator, so "  10   3 7 " still starts with "10".
TEST(modList, NthWordTable) {
    struct Case {
        int n;
        const char* list;
        const char* word;
    } cases[] = {
        {1, "  10   3 7 ", "10"}, {3, "10 3 7", "7"}, {4, "10 3 7", ""},
        {0, "10 3 7", ""},        {-1, "10 3 7", ""}, {1, "", ""},
        {1, "    ", ""},          {2, "a\tb c", "c"}, {1, "a\nb", "a\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modList::NthWord(c.n, c.list), c.word) << c.n << " of '" << c.list << "'";
    }
}

TEST(modList, WordCountTable) {
    struct Case {
        const char* list;
        int count;
    } cases[] = {{"", 0}, {"   ", 0}, {"0 1 2", 3}, {"a\tb", 1}, {"  a  b  ", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(modList::WordCount(c.list), c.count) << "'" << c.list << "'";
    }
}

// RemoveWord drops every whole-word, case-sensitive match and rejoins the rest with single spaces.
// "1" leaves "01" and "10" alone, and a two-word argument matches nothing.
TEST(modList, RemoveWordTable) {
    struct Case {
        const char* list;
        const char* word;
        const char* result;
    } cases[] = {
        {"0 3 1 3", "3", "0 1"}, {" root a  b", "root", "a b"},
        {"a  b", "a b", "a b"},  {"1 01 10", "1", "01 10"},
        {"A a", "a", "A"},       {"", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modList::RemoveWord(c.list, c.word), c.result) << "'" << c.list << "'";
    }
}

TEST(modCode, ColorToTextTable) {
    // MakeRgb(255, 0, 0) prints "$FF0000", so red comes first in the text.
    EXPECT_EQ(modCode::ColorToText(MakeRgb(255, 0, 0)), "$FF0000");
    EXPECT_EQ(modCode::ColorToText(MakeRgb(0, 0, 255)), "$0000FF");
    EXPECT_EQ(modCode::ColorToText(MakeRgb(0, 0, 0)), "$000000");
    EXPECT_EQ(modCode::ColorToText(MakeRgb(255, 128, 0)), "$FF8000");
    // Bits above the colour are not part of it.
    EXPECT_EQ(modCode::ColorToText(0x01ABCDEF), "$EFCDAB");
}

TEST(modCode, SystemColourReferenceResolves) {
    // The resolver is shared state. It is reset to nullptr afterwards, and with no resolver an
    // ordinary colour passes through ToRgbColor unchanged.
    modCode::SetSystemColorResolver([](int index) { return index == 5 ? MakeRgb(1, 2, 3) : 0u; });
    // 0x80000005 is resolved through the hook: the result equals MakeRgb(1, 2, 3), which the
    // resolver returns only for index 5.
    EXPECT_EQ(modCode::ToRgbColor(0x80000005u), MakeRgb(1, 2, 3));
    EXPECT_EQ(modCode::ColorToText(0x80000005u), "$010203");
    modCode::SetSystemColorResolver(nullptr);
    EXPECT_EQ(modCode::ToRgbColor(MakeRgb(9, 8, 7)), MakeRgb(9, 8, 7));
}

TEST(modCode, RandomNameIsFiveLettersAToT) {
    bool sawLate = false;
    // This makes 300 names of 5 letters, 1500 in all. If the letters are spread evenly over the 20
    // letters A to T, the chance that none falls in P to T is (15/20)^1500, which is negligible,
    // so sawLate catches a generator limited to the lower letters.
    for (int i = 0; i < 300; ++i) {
        std::string name = modCode::RandomName();
        ASSERT_EQ(name.size(), 5u);
        for (char c : name) {
            ASSERT_GE(c, 'A');
            ASSERT_LE(c, 'T') << name;
            sawLate = sawLate || c >= 'P';
        }
    }
    EXPECT_TRUE(sawLate) << "the upper part of the alphabet never came up";
}

TEST(modCode, FileExtensionTable) {
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {{"clip.AVI", "AVI"}, {"a.b.avs", "avs"}, {"name.", ""},       {".hidden", ""},
                 {"noext", ""},       {"", ""},           {"x.TOVUF", "TOVUF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(modCode::FileExtension(c.name), c.ext) << c.name;
    }
}
