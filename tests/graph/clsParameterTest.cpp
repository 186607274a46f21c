#include "graph/clsParameter.h"
#include "base/Errors.h"

#include <gtest/gtest.h>

using namespace tov;

TEST(clsParameter, ParamStrTable) {
    struct Case {
        const char* type;
        const char* value;
        bool optional;
        const char* text;
    } cases[] = {
        {"string", "C:\\a.avi", false, "\"C:\\a.avi\""},
        {"String", "abc", false, "abc"},
        {"int", "12", false, "12"},
        {"bool", "True", false, "True"},
        {"color", "$FF0000", false, "$FF0000"},
        {"clip", "v3", false, "v3"},
        {"clip", "", false, "Error"},
        {"int", "", true, "Error"},
        {"string", "", true, "Error"},
        {"string", "say \"hi\"", false, "\"say \"hi\"\""},
        {"weird", "x y", false, "x y"},
    };
    for (const auto& c : cases) {
        clsParameter p;
        p.ParamType = c.type;
        p.Value = c.value;
        p.IsOptional = c.optional;
        EXPECT_EQ(p.ParamStr(), c.text) << c.type << " " << c.value;
    }
}

TEST(clsParameter, AttributesMapWithoutLetterCase) {
    clsParameter p;
    EXPECT_TRUE(p.SetProperty("PARAMNAME", "amount"));
    EXPECT_TRUE(p.SetProperty("ParamType", "float"));
    EXPECT_TRUE(p.SetProperty("value", "1.5"));
    EXPECT_TRUE(p.SetProperty("Min", "0"));
    EXPECT_TRUE(p.SetProperty("max", "1.58"));
    EXPECT_TRUE(p.SetProperty("paramlist", "a b"));
    EXPECT_TRUE(p.SetProperty("paramstep", "0.1"));
    EXPECT_TRUE(p.SetProperty("default", "1"));
    EXPECT_TRUE(p.SetProperty("description", "how much"));
    EXPECT_FALSE(p.SetProperty("colour", "x"));
    EXPECT_EQ(p.ParamName, "amount");
    EXPECT_EQ(p.ParamType, "float");
    EXPECT_EQ(p.Min, "0");
    EXPECT_EQ(p.Max, "1.58");
    EXPECT_EQ(p.ParamList, "a b");
    EXPECT_EQ(p.ParamStep, "0.1");
    EXPECT_EQ(p.Default, "1");
    EXPECT_EQ(p.Description, "how much");
}

TEST(clsParameter, IsOptionalReadsBooleanWordsAndNumbers) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"True", true}, {"FALSE", false}, {"true", true}, {"0", false},
                 {"-1", true},   {"1", true},      {"2.5", true},  {"", false}};
    for (const auto& c : cases) {
        clsParameter p;
        p.SetProperty("isoptional", c.text);
        EXPECT_EQ(p.IsOptional, c.value) << "'" << c.text << "'";
    }
    clsParameter p;
    EXPECT_THROW(p.SetProperty("isoptional", "maybe"), FormatError);
}
