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
    {"int", "+4", ""},
    {"int", " 640 ", ""},
    {"int", "\t12", ""},
    {"int", "0007", ""},
    {"int", "2147483647", ""},
    {"int", "$FF8000", ""},
    {"int", "$ff", ""},
    // Any expression the language reads: AviSynth users compute values.
    {"int", "Width()/2", ""},
    {"int", "v1.FrameCount", ""},
    {"int", "v1.FrameCount - 1", ""},
    {"int", "last.Height * 3 / 4", ""},
    {"int", "abc", ""},
    {"int", "(12)", ""},
    {"int", "Max(2, 3)", ""},
    {"int", "x > 2 ? 10 : 20", ""},
    {"float", "1.5", ""},
    {"float", "-2", ""},
    {"float", ".5", ""},
    {"float", "1.0/3", ""},
    {"float", "1e-3", ""},
    {"float", "2.5E6", ""},
    {"float", "-0.25 /* quarter */", ""},
    {"bool", "True", ""},
    {"bool", "false", ""},
    {"bool", "YES", ""},
    {"bool", "x > 2 && !y", ""},
    {"color", "$FF8000", ""},
    {"color", "color_orange", ""},
    {"var", "last", ""},
    {"var", "\"a\" + \"b\"", ""},
    {"String", "abc", ""},
    // What would break the line: it ends, a string runs on, a bracket is left or closes the
    // call, a comma adds arguments, a comment eats the rest.
    {"int", "12\n", "line break"},
    {"string", "two\nlines", "line break"},
    {"string", "cr\rhere", "line break"},
    {"string", std::string("nul\0x", 5), "control character"},
    {"string", "bell\a", "control character"},
    {"string", "say \"hi\"", "double quote: it would end the string early"},
    {"var", "\"open", "double quote without its partner"},
    {"int", "Width()/2\"", "double quote without its partner"},
    {"int", "12)", "')' that closes nothing"},
    {"int", "(12", "'(' that is not closed"},
    {"int", "1) + F(2", "')' that closes nothing"},
    {"int", "a[1", "'[' that is not closed"},
    {"int", "(1]", "']' that closes nothing"},
    {"float", "1,5", "comma outside brackets"},
    {"int", "1, 2", "comma outside brackets"},
    {"color", "#FF8000", "'#' outside a string"},
    {"int", "12 # twelve", "'#' outside a string"},
    // Not one expression, though nothing of the above.
    {"int", "1 2", "one AviSynth expression"},
    {"int", "-", "one AviSynth expression"},
    {"int", " ", "one AviSynth expression"},
    {"int", "a = 1", "one AviSynth expression"},
    {"float", ".", "one AviSynth expression"},
    {"float", "1.2.3", "one AviSynth expression"},
    {"float", "3.", "one AviSynth expression"},
    {"int", "$", "one AviSynth expression"},
    {"int", "$FFFFFFFFF", "one AviSynth expression"},
    {"int", "2147483648", "too large"},
    {"int", "12px", "runs into letters"},
    {"bool", "it's", "one AviSynth expression"},
    {"int", "1 \\ 2", "one AviSynth expression"},
    {"int", "__END__", "one AviSynth expression"},
    {"int", "function f() { 1 }", "one AviSynth expression"},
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
    const std::string message =
        CheckParameterValue("Crop", "left", "int", "1 " + std::string(500, 'x'));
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
