/*
 * Tests ParseTruth and TrimSpaces. ParseTruth trims spaces and tabs, reads True and False in any
 * letter case, and reads numbers, where zero is false and other listed numbers are true. It
 * returns nullopt for other words, partial numbers, nan and inf. TrimSpaces strips only spaces and
 * tabs from both ends.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tov {
namespace {

struct TruthCase {
    std::string text;
    std::optional<bool> expected;
};

class ParseTruthTest : public testing::TestWithParam<TruthCase> {};

TEST_P(ParseTruthTest, ReadsWordsAndNumbers) {
    // The text is printed in quotes so that leading and trailing blanks show in a failure.
    EXPECT_EQ(ParseTruth(GetParam().text), GetParam().expected) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTruthTest,
    testing::Values(TruthCase{"True", true}, TruthCase{"fALSE", false}, TruthCase{"  true\t", true},
                    TruthCase{"-1", true}, TruthCase{"0", false}, TruthCase{"0.0", false},
                    TruthCase{"2.5", true}, TruthCase{" 1 ", true},
                    // Words the settings file knows are not script truth values.
                    TruthCase{"yes", std::nullopt}, TruthCase{"On", std::nullopt},
                    TruthCase{"", std::nullopt}, TruthCase{"1x", std::nullopt},
                    TruthCase{"nan", std::nullopt}, TruthCase{"inf", std::nullopt},
                    TruthCase{"tru", std::nullopt}));

TEST(TrimSpacesTest, TakesSpacesAndTabsFromBothEnds) {
    EXPECT_EQ(TrimSpaces(" \t a b \t"), "a b");
    // A string of blanks only trims to empty.
    EXPECT_EQ(TrimSpaces(" \t "), "");
    EXPECT_EQ(TrimSpaces("x"), "x");
    EXPECT_EQ(TrimSpaces("\na\n"), "\na\n"); // line breaks are the line reader's business
}

} // namespace
} // namespace tov
