#include "engine/EngineScript.h"

#include "engine/EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tov::engine {
namespace {

using testing::HasSubstr;

TEST(EngineScriptTest, ReadsTheGeneratedFormWithPluginsAndFunctions) {
    const std::string text = "### Tovalis Workbench          #\r\n"
                             "### generated AviSynth Script  #\r\n"
                             "### (change at your own risk)  #\r\n"
                             "\r\n"
                             "### Plugin Section             #\r\n"
                             "\r\n"
                             "loadPlugin(\"C:\\P\\MyPlug.dll\")\r\n"
                             "\r\n"
                             "### Functions Section          #\r\n"
                             "# demo\r\n"
                             "Function MyFx(clip c, int n)\r\n"
                             "{c.Blur(1.0)\r\n"
                             "}\r\n"
                             "\r\n"
                             "### Code Section               #\r\n"
                             "v1 = AVISource( \"C:\\a.avi\")\r\n"
                             "v2 = MyFx( v1, 4)\r\n"
                             "v3 = MyFilter( v2)\r\n"
                             "v4 = Crop( v3, 8, -8, -16, .5, $FF00ff, True, no)\r\n"
                             "\r\n"
                             "v3";
    EngineScript s = ReadEngineScript(text);
    ASSERT_EQ(s.plugins.size(), 1u);
    EXPECT_EQ(s.plugins[0].path, "C:\\P\\MyPlug.dll");
    EXPECT_EQ(s.plugins[0].line, 7);
    ASSERT_EQ(s.functions.size(), 1u);
    EXPECT_EQ(s.functions[0].name, "MyFx");
    EXPECT_EQ(s.functions[0].line, 11);
    ASSERT_EQ(s.statements.size(), 5u);
    EXPECT_EQ(s.statements[0].variable, "v1");
    EXPECT_EQ(s.statements[0].function, "AVISource");
    ASSERT_EQ(s.statements[0].arguments.size(), 1u);
    EXPECT_EQ(s.statements[0].arguments[0].kind, ScriptArgument::Kind::String);
    EXPECT_EQ(s.statements[0].arguments[0].text, "C:\\a.avi");
    EXPECT_EQ(s.statements[1].arguments[0].kind, ScriptArgument::Kind::Variable);
    EXPECT_EQ(s.statements[1].arguments[1].integer, 4);
    const auto& crop = s.statements[3].arguments;
    ASSERT_EQ(crop.size(), 8u);
    EXPECT_EQ(crop[1].integer, 8);
    EXPECT_EQ(crop[2].integer, -8);
    EXPECT_EQ(crop[3].integer, -16);
    EXPECT_EQ(crop[4].kind, ScriptArgument::Kind::Float);
    EXPECT_DOUBLE_EQ(crop[4].number, 0.5);
    EXPECT_EQ(crop[5].integer, 0xFF00FF);
    EXPECT_TRUE(crop[6].boolean);
    EXPECT_EQ(crop[7].kind, ScriptArgument::Kind::Bool);
    EXPECT_FALSE(crop[7].boolean);
    EXPECT_EQ(s.result, "v3");
    EXPECT_EQ(s.resultLine, 21);
}

TEST(EngineScriptTest, ACallWithoutArgumentsAndLfOnlyLines) {
    EngineScript s = ReadEngineScript("v5 = Version()\n\nv5\n");
    ASSERT_EQ(s.statements.size(), 2u);
    EXPECT_TRUE(s.statements[0].arguments.empty());
    EXPECT_EQ(s.result, "v5");
}

struct Problem {
    const char* text;
    int line;
    const char* says;
    bool scriptsOwn;
};

class EngineScriptProblemTest : public testing::TestWithParam<Problem> {};

TEST_P(EngineScriptProblemTest, NamesTheLineAndTheReason) {
    try {
        ReadEngineScript(GetParam().text);
        FAIL() << "read without complaint: " << GetParam().text;
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Line(), GetParam().line);
        EXPECT_THAT(e.what(), HasSubstr(GetParam().says));
        EXPECT_EQ(e.ScriptsOwn(), GetParam().scriptsOwn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineScriptProblemTest,
    testing::Values(
        Problem{"v1 = ColorBars()\r\nGraph not complete,\r\nv4 has missing child(s)\r\nv4", 2,
                "Graph not complete, v4 has missing child(s)", true},
        Problem{"v1 = ColorBars()\r\nMissing clip in Function: Blur\r\n\r\nv2", 2,
                "Missing clip in Function: Blur", true},
        Problem{"v1 = ColorBars(\r\nv1", 1, "a ')' is missing", false},
        Problem{"v1 = ColorBars(1 2)\r\nv1", 1, "expected ',' or ')'", false},
        Problem{"v1 = ColorBars(,)\r\nv1", 1, "expected an argument", false},
        Problem{"v1 = Subtitle(v0, \"open)\r\nv1", 1, "a string is not closed", false},
        Problem{"v1 = ColorBars() + 1\r\nv1", 1, "after the closing ')'", false},
        Problem{"v1 = v0.Blur(1.0)\r\nv1", 1, "unexpected character", false},
        Problem{"v1 = 5\r\nv1", 1, "one function call", false},
        Problem{"\r\nv1 = Blur(ColorBars(), 1.0)\r\nv1", 2, "a call inside an argument", false},
        Problem{"ColorBars().Blur(1.0)", 1, "unexpected character", false},
        Problem{"v1 = Crop(v0, 99999999999)\r\nv1", 1, "too large", false},
        Problem{"v1 = Crop(v0, 1.2.3)\r\nv1", 1, "two decimal points", false},
        Problem{"v1 = Crop(v0, 12px)\r\nv1", 1, "runs into letters", false},
        Problem{"v1 = BlankClip(1, $GG)\r\nv1", 1, "hexadecimal", false},
        Problem{"v1 = Crop(v0, -x)\r\nv1", 1, "a sign must be followed by a number", false},
        Problem{"loadPlugin(C:\\a.dll)\r\nv1", 1, "unexpected character", false},
        Problem{"loadPlugin(\"a.so\", 2)\r\nv1", 1, "one file name in double quotes", false},
        Problem{"Function F(clip c)\r\n{\r\nc\r\n", 1, "not closed", false},
        Problem{"Function F(clip c)\r\nc.Blur(1)\r\n}\r\n", 2, "no body in braces", false},
        Problem{"Function (clip c) {c}\r\n", 1, "without a name", false},
        Problem{"Function F}(clip c)\r\n{c\r\n}\r\n", 1, "a '}' that closes nothing", false},
        Problem{"Function F(clip c)\r\n}{c\r\n}\r\n", 2, "a '}' that closes nothing", false},
        Problem{"Function F(clip c) {c} x\r\n", 1, "text after the end of function F", false}));

TEST(EngineScriptTest, ABinaryFileIsNoScript) {
    try {
        ReadEngineScript(std::string("v1 = ColorBars()\r\nv\0 1", 22));
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_THAT(e.what(), HasSubstr("NUL"));
    }
}

TEST(EngineScriptTest, BracesInStringsDoNotEndAFunction) {
    EngineScript s = ReadEngineScript("Function F(clip c)\r\n{c.Subtitle(\"}\")\r\n}\r\n"
                                      "v1 = ColorBars()\r\nv1");
    ASSERT_EQ(s.functions.size(), 1u);
    ASSERT_EQ(s.statements.size(), 2u);
    EXPECT_EQ(s.statements[0].function, "ColorBars");
}

TEST(EngineScriptTest, ThePartOfTheFormThatIsOptional) {
    // No result line: read, and refused later by the evaluator, which knows the file.
    EngineScript s = ReadEngineScript("v1 = ColorBars()\r\n# the end\r\n");
    EXPECT_EQ(s.result, "");
    // Comments after a statement and blanks around symbols are accepted.
    s = ReadEngineScript("v1=ColorBars ( 320 ,240 ) # bars\r\n  v1  ");
    ASSERT_EQ(s.statements[0].arguments.size(), 2u);
    EXPECT_EQ(s.result, "v1");
}

} // namespace
} // namespace tov::engine
