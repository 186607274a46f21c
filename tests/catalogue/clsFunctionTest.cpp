/*
 * Checks how clsFunction splits a script function's text into a description, a name, a header,
 * parameters and body lines, and how it loads that text from a file. A parameterised suite feeds
 * each ParseCase through SetFuncText on a fresh object and compares every piece. ItemsOf reads the
 * keyed Parameters and BodyLines collections back in order and checks that their keys run P0, P1,
 * … and L0, L1, …. Separate tests cover the quote-preserving exact body lines, the Unbalanced
 * flag, the reset on a second SetFuncText, and the FileError raised for a missing file.
 */
#include "catalogue/clsFunction.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tov::clsFunction;
using Texts = std::vector<std::string>;

// The items in order, after checking that the keys run prefix + 0, prefix + 1, ...
Texts ItemsOf(const tov::KeyedCollection<std::string>& collection, const std::string& prefix) {
    // The expected key index is items.size() before each push, so the third item must carry prefix
    // + "2".
    Texts items;
    for (auto it = collection.begin(); it != collection.end(); ++it) {
        // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
        // returning void, and this one returns the items.
        EXPECT_EQ(it.key(), prefix + std::to_string(items.size()));
        items.push_back(*it);
    }
    return items;
}

// One parse expectation. label names the generated test. The other fields are the expected
// Description, FuncName, FuncHeader, parameter items and body-line items for text.
struct ParseCase {
    const char* label;
    std::string text;
    std::string description;
    std::string name;
    std::string header;
    Texts parameters;
    Texts lines;
};

// Prints only the label, so gtest names the failing case instead of dumping its long strings.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << c.label;
}

// A fixture with no state of its own; it lets TEST_P draw ParseCase values from the two
// instantiated tables.
class FunctionParse : public testing::TestWithParam<ParseCase> {};

// Each case parses into a new clsFunction, so nothing carries over between cases. All five checks
// are EXPECTs, so one mismatch still shows the rest.
TEST_P(FunctionParse, YieldsTheExpectedPieces) {
    const ParseCase& c = GetParam();
    clsFunction f;
    f.SetFuncText(c.text);
    EXPECT_EQ(f.Description(), c.description);
    EXPECT_EQ(f.FuncName(), c.name);
    EXPECT_EQ(f.FuncHeader(), c.header);
    // Parameters keep the space after each comma and lose the double quotes: in the Example case,
    // (clip c, int "n") gives "clip c" and " int n".
    EXPECT_EQ(ItemsOf(f.Parameters(), "P"), c.parameters);
    // Body items are the text between the braces split at line ends, so "{\r\nreturn c\r\n}"
    // yields "", "return c" and "", keeping the empty pieces before the first and after the last
    // line end.
    EXPECT_EQ(ItemsOf(f.BodyLines(), "L"), c.lines);
}

// Well-formed texts and the quirks of the first-occurrence searches that callers depend on.
const ParseCase kWellFormed[] = {
    {"Example",
     "# soften twice\r\nfunction Soft(clip c, int \"n\") {\r\nreturn c\r\n}",
     "soften twice",
     "Soft",
     "function Soft(clip c, int n)",
     {"clip c", " int n"},
     {"", "return c", ""}},
    {"NoFunctionWord", "# just a comment\r\nBlur(1.0)\r\n", "", "", "", {}, {}},
    {"EmptyText", "", "", "", "", {}, {}},
    {"CommentHoldsTheWord",
     "# this function softens\r\nfunction Soft(clip c) {\r\nreturn c\r\n}",
     "this",
     "softens\r\nfunction Soft",
     "function softens\r\nfunction Soft(clip c)",
     {"clip c"},
     {"", "return c", ""}},
    {"InsideLongerWord", "myfunction Foo(a) {x}", "my", "Foo", "function Foo(a)", {"a"}, {"x"}},
    {"AnyLetterCase",
     "FUNCTION MyBlur(clip C) { return C }",
     "",
     "MyBlur",
     "FUNCTION MyBlur(clip C)",
     {"clip C"},
     {"return C"}},
    {"LineContinuationInHeader",
     "function F(clip c,\\\r\n int n) {return c}",
     "",
     "F",
     "function F(clip c,  int n)",
     {"clip c", "  int n"},
     {"return c"}},
    {"QuotesInBodyBecomeSingle",
     "function F(clip c, string \"s\") {\r\nreturn Subtitle(c, \"hi\")\r\n}",
     "",
     "F",
     "function F(clip c, string s)",
     {"clip c", " string s"},
     {"", "return Subtitle(c, 'hi')", ""}},
    // Changed on purpose: the body runs to the brace that matches its own, so a "}" in a
    // string or comment no longer cuts it short.
    {"ClosingBraceInStringStaysInTheBody",
     "function F(clip c) {\r\nreturn Subtitle(c, \"}\")\r\n}",
     "",
     "F",
     "function F(clip c)",
     {"clip c"},
     {"", "return Subtitle(c, '}')", ""}},
    {"NestedIfElse",
     "function F(clip c, int n) {\r\n  if (n > 1) {\r\n    c = Blur(c, 1.0)\r\n  } else {\r\n"
     "    c = Sharpen(c, 1.0)\r\n  }\r\n  return c\r\n}\r\n# after",
     "",
     "F",
     "function F(clip c, int n)",
     {"clip c", " int n"},
     {"", "  if (n > 1) {", "    c = Blur(c, 1.0)", "  } else {", "    c = Sharpen(c, 1.0)", "  }",
      "  return c", ""}},
    {"BracesInCommentsAndTripleQuotes",
     "function F(clip c) {\n# }\n/* } */ [* [* } *] *] s = \"\"\"}\"\"\"\nreturn c\n}",
     "",
     "F",
     "function F(clip c)",
     {"clip c"},
     {"", "# }", "/* } */ [* [* } *] *] s = '''}'''", "return c", ""}},
    {"NoBraces",
     "function F(clip c, int n)\r\nreturn c\r\n",
     "",
     "F",
     "function F(clip c, int n)",
     {},
     {}},
    {"BracesInTheComment",
     "# {x}\r\nfunction F(clip c) {return c}",
     "{x}",
     "F",
     "function F(clip c)",
     {"clip c"},
     {"x"}},
    {"EmptyBody", "function F(clip c) {}", "", "F", "function F(clip c)", {"clip c"}, {}},
    {"SpacesOnlyBody", "function F(clip c) {   }", "", "F", "function F(clip c)", {"clip c"}, {}},
    {"NoParameters", "function F() {return 1}", "", "F", "function F()", {}, {"return 1"}},
    {"EmptyParameterPiecesKept",
     "function F(a,,b,) {x}",
     "",
     "F",
     "function F(a,,b,)",
     {"a", "", "b", ""},
     {"x"}},
    {"DescriptionMadeOneLine",
     "## two  \r\n#   words\r\n\r\nfunction F() {}",
     "two words",
     "F",
     "function F()",
     {},
     {}},
    {"TabsAreNotTrimmed",
     "\tfunction\tF(clip c)\t{\treturn c\t}",
     "\t",
     "F",
     "function\tF(clip c)",
     {"clip c"},
     {"\treturn c\t"}},
    {"IndentationAndEmptyLinesKept",
     "function F(clip c) {\r\n  a = c\r\n\r\n  return a\r\n}",
     "",
     "F",
     "function F(clip c)",
     {"clip c"},
     {"", "  a = c", "", "  return a", ""}},
    {"ParameterTextTrimmed",
     "function F(  clip c , int n  ) {x}",
     "",
     "F",
     "function F(  clip c , int n  )",
     {"clip c ", " int n"},
     {"x"}},
    {"NameIsTrimmedOfSpacesOnly",
     "function   Soft  (clip c) {x}",
     "",
     "Soft",
     "function   Soft  (clip c)",
     {"clip c"},
     {"x"}},
    // After "function" one whole character is skipped, so a name never starts mid-character.
    {"MultiByteSeparator",
     "function\xC2\xA0Gr\xC3\xB6\xC3\x9F"
     "e(clip c) {x}",
     "",
     "Gr\xC3\xB6\xC3\x9F"
     "e",
     "function\xC2\xA0Gr\xC3\xB6\xC3\x9F"
     "e(clip c)",
     {"clip c"},
     {"x"}},
    // Linux line ends: LF alone serves when the text holds no CR LF.
    {"LfOnlyExample",
     "# soften twice\nfunction Soft(clip c, int \"n\") {\nreturn c\n}",
     "soften twice",
     "Soft",
     "function Soft(clip c, int n)",
     {"clip c", " int n"},
     {"", "return c", ""}},
    {"LfOnlyContinuation",
     "# a\n# b\nfunction F(a,\\\nb) {\nx\n}",
     "a b",
     "F",
     "function F(a, b)",
     {"a", " b"},
     {"", "x", ""}},
    {"CrLfWinsOverLoneLf",
     "# a\nb\r\nfunction F(a) {\r\nx\ny\r\n}",
     "a\nb",
     "F",
     "function F(a)",
     {"a"},
     {"", "x\ny", ""}},
};

// The lambda turns each label into the test-name suffix. gtest requires these to be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WellFormed, FunctionParse, testing::ValuesIn(kWellFormed),
                         [](const auto& c) { return std::string(c.param.label); });

// Texts that would cut a piece of negative length: the parse ends quietly with what it has.
const ParseCase kMalformed[] = {
    {"OnlyTheWord", "function", "", "", "", {}, {}},
    {"NoClosingParenthesis", "# c\r\nfunction F(a {x}", "c", "", "", {}, {}},
    {"NoOpeningParenthesis", "function F) {x}", "", "", "function F)", {}, {"x"}},
    {"OpeningParenthesisAfterClosing", "function F)(a) {x}", "", "", "function F)", {}, {"x"}},
    {"ParenthesisRightAfterWord", "function(a) {x}", "", "", "function(a)", {"a"}, {"x"}},
    {"WordThenClosingParenthesis", "function)", "", "", "function)", {}, {}},
    {"SpaceThenClosingParenthesis", "function )", "", "", "function )", {}, {}},
    {"ClosingBraceBeforeOpening", "function F(a) } {", "", "F", "function F(a)", {}, {}},
    {"ClosingBraceInCommentOnly",
     "# }\r\nfunction F(a) {\r\nx\r\n",
     "}",
     "F",
     "function F(a)",
     {},
     {}},
    {"OnlyOpeningBrace", "function F(a)\r\n{\r\nx\r\n", "", "F", "function F(a)", {}, {}},
    {"NestedBlockNeverClosed",
     "function F(a) {\r\nif (a) {\r\nx\r\n}",
     "",
     "F",
     "function F(a)",
     {},
     {}},
    {"AdjacentBraces", "}{function F(a)", "}{", "F", "function F(a)", {}, {}},
    {"BackslashAtEnd", "function F(a) {x}\\", "", "F", "function F(a)", {"a"}, {"x"}},
};

// The malformed table records how far each parse gets before stopping. For example, with no ')'
// the name and header stay empty, yet the comment before "function" is still taken as the
// description "c".
INSTANTIATE_TEST_SUITE_P(Malformed, FunctionParse, testing::ValuesIn(kMalformed),
                         [](const auto& c) { return std::string(c.param.label); });

// BodyLines turns double quotes into single ones, so the apostrophe in it's can no longer be told
// apart from the string's delimiters. ExactBodyLines keeps the quotes as written, and this
// balanced text must leave Unbalanced false.
TEST(FunctionText, ExactLinesKeepTheQuotesAsWritten) {
    clsFunction f;
    f.SetFuncText("function F(clip c) {\r\nreturn Subtitle(c, \"it's\")\r\n}");
    EXPECT_EQ(ItemsOf(f.BodyLines(), "L"), (Texts{"", "return Subtitle(c, 'it's')", ""}));
    EXPECT_EQ(ItemsOf(f.ExactBodyLines(), "L"), (Texts{"", "return Subtitle(c, \"it's\")", ""}));
    EXPECT_FALSE(f.Unbalanced());
}

// The inner block's '}' is the last brace in the text, so the outer '{' is left unmatched and
// Unbalanced is set. The balanced reparse must clear the flag again.
TEST(FunctionText, AnUnclosedBodyIsMarked) {
    clsFunction f;
    f.SetFuncText("function F(a) {\r\nif (a) {\r\nx\r\n}");
    EXPECT_TRUE(f.Unbalanced());
    f.SetFuncText("function F(a) {\r\nx\r\n}");
    EXPECT_FALSE(f.Unbalanced()) << "every parse starts afresh";
}

// The second text stops before its parameter list closes, so every getter must come back empty
// rather than still hold Old's values.
TEST(FunctionText, SecondTextLeavesNothingOfTheFirst) {
    clsFunction f;
    f.SetFuncText("# old\r\nfunction Old(clip c) {\r\nreturn c\r\n}");
    f.SetFuncText("function New(");
    EXPECT_EQ(f.Description(), "");
    EXPECT_EQ(f.FuncName(), "");
    EXPECT_EQ(f.FuncHeader(), "");
    EXPECT_TRUE(f.Parameters().Empty());
    EXPECT_TRUE(f.BodyLines().Empty());
}

// Each test gets a clsFunction folder under TOVALIS_TEST_TMP. create_directories makes it when
// absent and leaves an existing one as it is.
class FunctionFile : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(TOVALIS_TEST_TMP) / "clsFunction";
        std::filesystem::create_directories(dir_);
    }
    // Binary mode lets CR LF pairs and the byte-order mark reach the file unchanged. The temporary
    // ofstream is flushed and closed at the end of its statement, before the path is returned for
    // LoadFile.
    std::string Write(const std::string& name, const std::string& content) {
        std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::filesystem::path dir_;
};

// The content opens with EF BB BF, the UTF-8 byte-order mark. Expecting the description to read
// exactly "soften twice" checks that the mark does not reach the parsed text.
TEST_F(FunctionFile, LoadsAndParsesTheWholeFile) {
    std::string path =
        Write("soft.tovuf", "\xEF\xBB\xBF# soften twice\r\nfunction Soft(clip c, int \"n\") {\r\n"
                            "return c.Blur(n).Blur(n)\r\n}\r\n");
    clsFunction f;
    f.LoadFile(path);
    EXPECT_EQ(f.Description(), "soften twice");
    EXPECT_EQ(f.FuncName(), "Soft");
    EXPECT_EQ(ItemsOf(f.Parameters(), "P"), (Texts{"clip c", " int n"}));
    EXPECT_EQ(ItemsOf(f.BodyLines(), "L"), (Texts{"", "return c.Blur(n).Blur(n)", ""}));
}

// The message must contain the full path, spaces included. FAIL() ends the test if LoadFile
// returns without throwing.
TEST_F(FunctionFile, MissingFileRaisesFileErrorNamingIt) {
    std::string path = (dir_ / "no such function.tovuf").string();
    clsFunction f;
    try {
        f.LoadFile(path);
        FAIL() << "no error for a missing file";
    } catch (const tov::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

} // namespace
