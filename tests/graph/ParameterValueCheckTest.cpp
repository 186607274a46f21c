#include "graph/ParameterValueCheck.h"
#include "graph/clsParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tov;

namespace {

struct Case {
    const char* type;
    std::string value;
    // Empty: accepted; otherwise a piece of the message that names the rule.
    const char* refusal;
};

const Case kCases[] = {
    // Nothing is a value of its own: the script then names the missing argument.
    {"int", "", ""},
    {"string", "", ""},
    {"int", "12", ""},
    {"int", "-3", ""},
    {"int", " 640 ", ""},
    {"int", "\t12", ""},
    {"int", "0007", ""},
    {"int", "2147483647", ""},
    {"int", "-2147483648", ""},
    {"int", "2147483648", "between -2147483648 and 2147483647"},
    {"int", "99999999999999999999", "between"},
    {"int", "$FF8000", ""},
    {"int", "$ff", ""},
    {"int", "$", "whole number"},
    {"int", "$FFFFFFFFF", "whole number"},
    {"int", "abc", "whole number such as 12 or -3, not 'abc'"},
    {"int", "1.5", "whole number"},
    {"int", "12)", "whole number"},
    {"int", "1 2", "whole number"},
    {"int", "-", "whole number"},
    {"int", "+4", "whole number"},
    {"float", "1.5", ""},
    {"float", "-2", ""},
    {"float", ".5", ""},
    {"float", "3.", ""},
    {"float", "-0.25", ""},
    {"float", ".", "number such as 1.5 or -2"},
    {"float", "1,5", "number such as 1.5"},
    {"float", "1.2.3", "number"},
    {"float", "x", "number"},
    {"float", "1e5", "number"},
    {"bool", "True", ""},
    {"bool", "false", ""},
    {"bool", "YES", ""},
    {"bool", "no", ""},
    {"bool", "1", "True or False, not '1'"},
    {"bool", "Truth", "True or False"},
    {"color", "$FF8000", ""},
    {"color", "$80FF8000", ""},
    {"color", "16744448", ""},
    {"color", "red", "colour such as $FF8000, not 'red'"},
    {"color", "#FF8000", "colour"},
    {"string", "C:\\clips\\a b.avi", ""},
    {"string", "it's fine", ""},
    {"string", "tab\there", ""},
    {"string", "say \"hi\"", "double quote: it would end the string early"},
    {"string", "two\nlines", "line break"},
    {"string", "cr\rhere", "line break"},
    {"int", "12\n", "line break"},
    {"string", std::string("nul\0x", 5), "control character"},
    {"string", "bell\a", "control character"},
    // Types the program only carries along are written bare.
    {"var", "last", ""},
    {"var", "\"a\" + \"b\"", ""},
    {"var", "\"open", "without its partner"},
    {"String", "abc", ""},
};

class ParameterValueCheckTable : public ::testing::TestWithParam<Case> {};

TEST_P(ParameterValueCheckTable, RefusesWhatWouldBreakTheScriptLine) {
    const Case& c = GetParam();
    const std::string message = CheckParameterValue("Blur", "amount", c.type, c.value);
    if (std::string(c.refusal).empty()) {
        EXPECT_EQ(message, "") << c.type << " '" << c.value << "'";
    } else {
        EXPECT_NE(message.find(c.refusal), std::string::npos)
            << c.type << " '" << c.value << "' gave: " << message;
        // The message names the object, the parameter and its type, on one line.
        EXPECT_EQ(message.rfind("Blur: amount (" + std::string(c.type) + ") ", 0), 0u) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_EQ(message.find('\r'), std::string::npos);
        EXPECT_EQ(message.find('\0'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParameterValueCheckTable, ::testing::ValuesIn(kCases));

TEST(ParameterValueCheck, AcceptedValuesKeepTheScriptTextOneLineWithClosedStrings) {
    for (const Case& c : kCases) {
        if (!std::string(c.refusal).empty() || c.value.empty()) {
            continue;
        }
        clsParameter p;
        p.ParamType = c.type;
        p.Value = c.value;
        const std::string text = p.ParamStr();
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '"') % 2, 0) << text;
    }
}

TEST(ParameterValueCheck, LongValuesAreQuotedShort) {
    const std::string message = CheckParameterValue("Crop", "left", "int", std::string(500, 'x'));
    EXPECT_NE(message.find("..."), std::string::npos);
    EXPECT_LT(message.size(), 160u);
}

// Values outside a definition's bounds are taken, with a warning that names them.
TEST(ParameterValueCheck, ValuesOutsideTheBoundsGetAWarning) {
    struct Bounds {
        const char* type;
        const char* value;
        const char* min;
        const char* max;
        const char* warning; // empty: none
    };
    const Bounds cases[] = {
        {"float", "2.5", "0", "1.58", "Blur: amount 2.5 is above its maximum of 1.58"},
        {"float", "-0.5", "-0.2", "1.58", "Blur: amount -0.5 is below its minimum of -0.2"},
        {"int", "7", "0", "", ""},
        {"int", "-1", "0", "", "Blur: amount -1 is below its minimum of 0"},
        {"int", "300", "", "255", "Blur: amount 300 is above its maximum of 255"},
        {"float", "1.58", "0", "1.58", ""},
        {"float", "x+1", "0", "1", ""},  // an expression: nothing to compare
        {"string", "9", "0", "1", ""},   // bounds count for numbers only
        {"int", "5", "low", "high", ""}, // bounds that are no numbers
    };
    for (const Bounds& c : cases) {
        const std::string got = RangeWarning("Blur", "amount", c.type, c.value, c.min, c.max);
        if (std::string(c.warning).empty()) {
            EXPECT_EQ(got, "") << c.value;
        } else {
            EXPECT_EQ(got.rfind(c.warning, 0), 0u) << got;
            EXPECT_NE(got.find("AviSynth decides"), std::string::npos) << got;
        }
    }
}

} // namespace
