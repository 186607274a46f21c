// Hand-written scripts in AviSynth's language, evaluated by the built-in engine: their value
// (or the size and length of their clip), and where their errors point.
#include "base/Errors.h"
#include "engine/EngineClip.h"
#include "engine/EngineContext.h"
#include "engine/EngineTestSupport.h"
#include "engine/ScriptEvaluator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace tov::engine {
namespace {

using testing::HasSubstr;

// "int 7", "float 3.5", "bool true", "string abc", "clip 64x48 10", "[int 1, string a]"
std::string Shown(const EngineValue& v) {
    // Room for the %g form of a double.
    char number[64];
    switch (v.type) {
    case EngineValue::Type::Function:
        return "function";
    // Arrays are shown recursively. The separator is added once `s` holds more than "[", so the
    // first item gets none and an empty array shows as "[]".
    case EngineValue::Type::Array: {
        std::string s = "[";
        for (const EngineValue& item : *v.array) {
            s += (s.size() > 1 ? ", " : "") + Shown(item);
        }
        return s + "]";
    }
    case EngineValue::Type::Int:
        return "int " + std::to_string(v.integer);
    case EngineValue::Type::Float:
        // %g drops a zero fraction, so 252.0 is shown as "float 252".
        std::snprintf(number, sizeof number, "%g", v.number);
        return std::string("float ") + number;
    case EngineValue::Type::Bool:
        return v.boolean ? "bool true" : "bool false";
    case EngineValue::Type::String:
        return "string " + v.text;
    // A clip is shown as width x height and frame count, read from its Info().
    case EngineValue::Type::Clip:
        return "clip " + std::to_string(v.clip->Info().Width) + "x" +
               std::to_string(v.clip->Info().Height) + " " +
               std::to_string(v.clip->Info().FrameCount);
    // Void is shown as "nothing", the value of a script that ends in an assignment or a loop that
    // never ran.
    case EngineValue::Type::Void:
        return "nothing";
    }
    // Reached only for a type value outside the listed cases.
    return "";
}

class ScriptLanguageTest : public testing::Test {
protected:
    // The context gets 16 << 20 bytes and an index folder inside the temporary directory. It
    // depends on `dir`, which is declared first, and members are built in declaration order.
    ScriptLanguageTest() : context(std::size_t{16} << 20, dir / "index", {}) {}

    // The value of the script, or "error: <message>".
    std::string Run(const std::string& text, const std::string& name = "s.avs",
                    bool fastPath = true) {
        // A fresh evaluator for each run, so variables and functions do not carry from one script
        // to the next. The context, its limits and its pool are shared across runs within a test.
        ScriptEvaluator evaluator(context, FunctionTable::Builtin());
        // True takes the generated form's own reader, false the full parser;
        // TheFastPathAgreesWithTheParser compares the two.
        evaluator.SetFastPath(fastPath);
        try {
            // The path gives the file name shown in messages and the folder that Import and
            // ScriptDir start from.
            EngineValue v = evaluator.EvaluateValue(text, dir / name);
            // The value is rendered before it is let go.
            std::string shown = Shown(v);
            // Releases the value, and any clip it holds, inside context.Runner.Run rather than
            // directly on this thread.
            context.Runner.Run([&] { v = EngineValue(); });
            return shown;
        } catch (const Error& e) {
            return std::string("error: ") + e.what();
        }
    }

    // Declared before `context`, whose constructor uses its path.
    test::TempDir dir;
    EngineContext context;
};

struct ValueCase {
    // Test name suffix; it must be unique within its instantiation and a valid test-name
    // identifier.
    const char* name;
    // Whole script text given to Run.
    const char* script;
    // Exact string Shown gives for the result, or "error: ..." when the script throws.
    const char* value;
};

// Gives each parameterised case the Run helper and one ValueCase.
class ScriptValueTest : public ScriptLanguageTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(ScriptValueTest, TheScriptHasAviSynthsValue) {
    // Compares the full rendered value, type word included, so "int 2" and "float 2" differ.
    EXPECT_EQ(Run(GetParam().script), GetParam().value) << GetParam().script;
}

// The last argument names each test after its case. Worked results: -7 / 2 truncates toward zero
// to -3, and -7 % 3 keeps the dividend's sign, giving -1. The for loop stepping from 10 to 1 by -3
// visits 10, 7, 4 and 1, so x becomes 10, 1007, 100704 and then 10070401.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptValueTest,
    testing::Values(
        // Precedence, associativity and the types of results.
        ValueCase{"MultiplyBeforeAdd", "1 + 2 * 3", "int 7"},
        ValueCase{"Parentheses", "(1 + 2) * 3", "int 9"},
        ValueCase{"SubtractFromTheLeft", "2 - 3 - 4", "int -5"},
        ValueCase{"WholeDivisionTruncates", "-7 / 2", "int -3"},
        ValueCase{"FloatDivision", "7 / 2.0", "float 3.5"},
        ValueCase{"Remainder", "-7 % 3", "int -1"}, ValueCase{"IntAndFloat", "1 + .5", "float 1.5"},
        ValueCase{"Hexadecimal", "$FF + 1", "int 256"},
        ValueCase{"Exponent", "2.5e2 + 1E-1 * 10 + 1e+0", "float 252"},
        ValueCase{"DoubleNegation", "- -3", "int 3"},
        ValueCase{"AndBeforeOr", "true || false && false", "bool true"},
        ValueCase{"ComparisonBeforeAnd", "1 < 2 && 3 <= 2 + 1", "bool true"},
        ValueCase{"NumbersCompareAcrossTypes", "3 == 3.0", "bool true"},
        ValueCase{"NotEqualTwoWays", "(1 != 2) == (1 <> 2)", "bool true"},
        ValueCase{"Not", "!(1 > 2)", "bool true"},
        ValueCase{"ConditionalIsLowest", "1 + 2 == 3 ? 10 : 20", "int 10"},
        ValueCase{"ConditionalNestsToTheRight", "false ? 1 : true ? 2 : 3", "int 2"},
        ValueCase{"Strings", "\"ab\" + \"cd\"", "string abcd"},
        ValueCase{"StringsCompareWithoutCase", "\"abc\" == \"ABC\" && \"abc\" < \"ABD\"",
                  "bool true"},
        ValueCase{"TripleQuotes", "\"\"\"say \"hi\" \"\"\"", "string say \"hi\" "},
        ValueCase{"BooleanWords", "yes && !no", "bool true"},
        // Lines, comments and continuation.
        ValueCase{"BackslashEndsALine", "1 + \\\n 2", "int 3"},
        ValueCase{"BackslashStartsALine", "1 +\n  \\ 2", "int 3"},
        ValueCase{"Comments", "1 /* two */ + [* nested [* x *] *] 2 # three", "int 3"},
        ValueCase{"CrLfLines", "a = 2\r\nb = 3\r\na * b\r\n", "int 6"},
        ValueCase{"NamesIgnoreCase", "Width = 2\nwIDTH * 3", "int 6"},
        ValueCase{"TextAfterEndIsNotRead", "5\n__END__\nthis is ( not read", "int 5"},
        // User functions: scope, globals, parameters, recursion, definition after use.
        ValueCase{"OwnScope", "x = 1\nfunction f() { x = 2\n return x }\nf() + x", "int 3"},
        ValueCase{"Globals", "global g = 5\nfunction f() { return g * 2 }\nf()", "int 10"},
        ValueCase{"DefinedAfterUse", "f(2)\nfunction f(int n) { n * 3 }", "int 6"},
        ValueCase{"IntToFloatParameter", "function f(float x) { return x }\nf(2)", "float 2"},
        ValueCase{"UntypedParameter", "function f(x) { return x }\nf(\"a\")", "string a"},
        ValueCase{"NamedOptional",
                  "function f(int a, int \"b\") { return b * 10 + a }\nf(1, b = 5)", "int 51"},
        ValueCase{"Recursion",
                  "function fact(int n) { return n <= 1 ? 1 : n * fact(n - 1) }\nfact(10)",
                  "int 3628800"},
        ValueCase{"DeepRecursion",
                  "function down(int n) { return n == 0 ? 7 : down(n - 1) }\ndown(5000)", "int 7"},
        ValueCase{"ReturnLeavesTheFunction",
                  "function f(int n) {\n if (n > 0) { return 1 }\n return 2\n}\nf(5) * 10 + f(0)",
                  "int 12"},
        ValueCase{"TheLastLineIsTheValue", "function f(int n) {\n n + 1\n}\nf(1)", "int 2"},
        ValueCase{
            "UserFunctionBeforeTheEngines",
            "function Trim(clip c, int a, int b) { return 42 }\nBlankClip(10, 64, 48).Trim(0, 3)",
            "int 42"},
        ValueCase{"DefinedOptional",
                  "function f(int a, int \"b\") { return Defined(b) ? a + b : a }\n"
                  "f(1) * 10 + f(1, b = 2)",
                  "int 13"},
        ValueCase{"DefaultOptional", "function f(int \"b\") { b = Default(b, 4)\n return b }\nf()",
                  "int 4"},
        ValueCase{"Select", "Select(1, \"a\", \"b\", \"c\")", "string b"},
        // Blocks.
        ValueCase{"For", "x = 0\nfor (i = 1, 10) { x = x + i }\nx", "int 55"},
        ValueCase{"ForWithAStep", "x = 0\nfor (i = 10, 1, -3) {\n x = x * 100 + i\n}\nx",
                  "int 10070401"},
        ValueCase{"While", "i = 0\nwhile (i < 5) { i = i + 2 }\ni", "int 6"},
        ValueCase{"IfElseIf",
                  "x = 2\nif (x > 3) { y = 1 } else if (x > 1) { y = 2 }\nelse { y = 3 }\ny",
                  "int 2"},
        ValueCase{"TryCatch", "try { x = 1 / 0 } catch (e) { x = \"caught\" }\nx", "string caught"},
        ValueCase{"LoopInAFunction",
                  "function sum(int n) {\n s = 0\n for (i = 1, n) { s = s + i }\n return s\n}\n"
                  "sum(100)",
                  "int 5050"},
        // Eval runs among the caller's variables.
        ValueCase{"Eval", "Eval(\"1 + 2\") * 2", "int 6"},
        ValueCase{"EvalAssigns", "Eval(\"y = 4\")\ny", "int 4"},
        // Clips: the implicit last, the dot form, calls without parentheses, + and ++.
        ValueCase{"ACallTakesLast", "BlankClip(10, 64, 48)\nTrim(2, 5)", "clip 64x48 4"},
        ValueCase{"AnAssignmentHasNoValue", "BlankClip(10, 64, 48)\nx = 1", "nothing"},
        ValueCase{"AnIfWithoutBranchLeavesLast", "BlankClip(3, 64, 48)\nif (false) { 5 }",
                  "clip 64x48 3"},
        ValueCase{"ALoopHasNoValue", "x = 0\nfor (i = 1, 3) { x = x + i }", "nothing"},
        ValueCase{"TwoStatementsOnALine", "x = 1 2", "int 2"},
        ValueCase{"Break", "x = 0\nwhile (x < 10) { x = x + 1\n if (x == 3) { break } }\nx",
                  "int 3"},
        ValueCase{"Continue", "x = 0\nfor (i = 1, 5) { if (i == 2) { continue }\nx = x + i }\nx",
                  "int 13"},
        ValueCase{"DotForm", "c = BlankClip(10, 64, 48)\nc.Trim(0, 4).FlipVertical",
                  "clip 64x48 5"},
        ValueCase{"ANameAloneCallsWithLast", "BlankClip(10, 64, 48)\nInvert\nTrim(0, 1)",
                  "clip 64x48 2"},
        ValueCase{"Splice", "a = BlankClip(10, 64, 48)\nb = BlankClip(5, 64, 48)\na + b ++ a",
                  "clip 64x48 25"},
        ValueCase{"UserFunctionInTheDotForm",
                  "function twice(clip c) { c + c }\nBlankClip(3, 64, 48).twice()", "clip 64x48 6"},
        ValueCase{"UserFunctionTakesLast",
                  "function part(clip c, int \"n\") { c.Trim(0, n) }\nBlankClip(10, 64, 48)\n"
                  "part(n = 3)",
                  "clip 64x48 4"},
        ValueCase{"LastInsideAFunctionIsItsOwn",
                  "function f(clip c) {\n c\n Trim(0, 1)\n}\nBlankClip(10, 64, 48).f()",
                  "clip 64x48 2"},
        ValueCase{"NamedArguments", "BlankClip(length = 7, width = 32, height = 16)",
                  "clip 32x16 7"},
        ValueCase{"NamedArgumentsWithLast", "BlankClip(10, 64, 48)\nSubtitle(\"a\", y = 2)",
                  "clip 64x48 10"},
        ValueCase{"ReturnEndsTheScript", "BlankClip(10, 64, 48)\nreturn Trim(0, 2)\nTrim(0, 5)",
                  "clip 64x48 3"},
        // Functions that ask the evaluator rather than their arguments.
        ValueCase{"VarExistIgnoresCase", "x = 1\nVarExist(\"X\")", "bool true"},
        ValueCase{"VarExistOfNothing", "VarExist(\"x\")", "bool false"},
        ValueCase{"VarExistInAFunctionSeesItsOwn", "y = 2\nfunction g() { VarExist(\"y\") }\ng()",
                  "bool false"},
        ValueCase{"VarExistInAFunctionSeesGlobals",
                  "global y = 2\nfunction g() { VarExist(\"y\") }\ng()", "bool true"},
        ValueCase{"FunctionExistsOfTheEngine", "FunctionExists(\"blur\")", "bool true"},
        ValueCase{"FunctionExistsOfTheScript", "function f() { 1 }\nFunctionExists(\"F\")",
                  "bool true"},
        ValueCase{"FunctionExistsOfNothing", "FunctionExists(\"nosuch\")", "bool false"},
        ValueCase{"ApplyOfTheEngine", "Apply(\"Max\", 3, 7)", "int 7"},
        ValueCase{"ApplyOfTheScript", "function f(int a, int b) { a - b }\nApply(\"f\", 10, 3)",
                  "int 7"},
        // Comparisons chain: "a < b < c" is "a < b && b < c", b evaluated for each.
        ValueCase{"ChainedComparisonHolds", "1 < 2 <= 2 < 3", "bool true"},
        ValueCase{"ChainedComparisonFails", "3 > 2 > 2", "bool false"},
        ValueCase{"ChainedEquality", "2 == 2 == 2", "bool true"},
        ValueCase{"ParenthesesCompareTheResult", "(1 == 1) == true", "bool true"},
        ValueCase{"ChainStopsAtTheFirstFalse", "1 > 2 < nosuchvariable", "bool false"},
        ValueCase{"TheMiddleIsEvaluatedTwice",
                  "global n = 0\nfunction f() { global n = n + 1\n return 5 }\n"
                  "x = 1 < f() < 9\nn",
                  "int 2"},
        // Functions of one name told apart by the types of their arguments.
        ValueCase{"OverloadByType",
                  "function f(clip c) { return \"clip\" }\n"
                  "function f(string s) { return \"string\" }\nf(\"a\") + f(BlankClip())",
                  "string stringclip"},
        ValueCase{"OverloadPrefersAnExactNumber",
                  "function g(float x) { return \"float\" }\n"
                  "function g(int x) { return \"int\" }\ng(1) + g(1.5)",
                  "string intfloat"},
        ValueCase{"OverloadExactBeforeLatest",
                  "function g(int x) { return \"int\" }\n"
                  "function g(float x) { return \"float\" }\ng(1)",
                  "string int"},
        ValueCase{"OverloadTakesLast",
                  "function h(clip c, int n) { return n }\n"
                  "function h(string s, int n) { return -n }\nBlankClip()\nh(3) * 10 + h(\"x\", 1)",
                  "int 29"},
        ValueCase{"TheLatestOfTheSameParametersWins", "function k() { 1 }\nfunction k() { 2 }\nk()",
                  "int 2"},
        // A loop's value is its body's last value, so a script may end with one.
        ValueCase{"ALoopEndsTheScriptWithAClip",
                  "BlankClip(10, 64, 48)\nfor (i = 1, 2) { Subtitle(String(i)) }", "clip 64x48 10"},
        ValueCase{"AWhileLoopEndsTheScript",
                  "BlankClip(10, 64, 48)\ni = 0\nwhile (i < 2) { i = i + 1\n Trim(0, 4 - i) }",
                  "clip 64x48 3"},
        ValueCase{"BreakLeavesLast",
                  "BlankClip(10, 64, 48)\nfor (i = 1, 5) {\n Trim(0, 8 - i)\n"
                  " if (i == 2) { break }\n}",
                  "clip 64x48 7"},
        ValueCase{"ALoopThatNeverRunsLeavesLast", "BlankClip(10, 64, 48)\nfor (i = 1, 0) { 5 }",
                  "clip 64x48 10"},
        ValueCase{"AConversionNameAlone", "BlankClip(10, 64, 48)\nConvertToYV12\nPixelType",
                  "string YV12"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Arrays: "[...]" makes one, "a[i]" reads it, and the array functions give new ones.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ScriptValueTest,
    testing::Values(
        ValueCase{"Literal", "[1, \"a\", [2, 3]]", "[int 1, string a, [int 2, int 3]]"},
        ValueCase{"Empty", "x = []\nArraySize(x)", "int 0"},
        ValueCase{"Index", "a = [10, 20, 30]\ni = 1\na[i] + a[i + 1]", "int 50"},
        ValueCase{"IndexesReachInside", "a = [[1, 2, 3], [4, 5, 8], \"hello\"]\na[1, 2] * a[1][2]",
                  "int 64"},
        ValueCase{"IndexAString", "a = [[1, 2, 3], [4, 5, 8], \"hello\"]\na[2]", "string hello"},
        ValueCase{"IndexALiteral", "[5, 6, 7][2]", "int 7"},
        ValueCase{"KeysIgnoreCase", "d = [[\"one\", 1], [\"two\", 2]]\nd[\"TWO\"]", "int 2"},
        ValueCase{"AMissingKeyIsNothing", "d = [[\"one\", 1]]\nDefined(d[\"three\"])",
                  "bool false"},
        ValueCase{"IndexesGivenAsAnArray", "ArrayGet([[1, 2], [3, 4]], [1, 0])", "int 3"},
        ValueCase{"SizeOfAnInnerArray", "ArraySize([[1, 2, 3], [4]][0])", "int 3"},
        ValueCase{"IsArray", "IsArray([]) && !IsArray(1) && !IsArray(\"[]\")", "bool true"},
        ValueCase{"Add", "ArrayAdd([1, 2], 3)", "[int 1, int 2, int 3]"},
        ValueCase{"AddAnArray", "ArrayAdd([1], [2])", "[int 1, [int 2]]"},
        ValueCase{"AddInside", "ArrayAdd([[1], [2]], 5, 1)", "[[int 1], [int 2, int 5]]"},
        ValueCase{"InsertFirst", "ArrayIns([1, 2, 3], 9, 0)", "[int 9, int 1, int 2, int 3]"},
        ValueCase{"InsertAtTheEnd", "ArrayIns([1, 2, 3], 9, 3)", "[int 1, int 2, int 3, int 9]"},
        ValueCase{"InsertInside", "ArrayIns([[1, 2], [3]], 9, 0, 1)",
                  "[[int 1, int 9, int 2], [int 3]]"},
        ValueCase{"Set", "ArraySet([1, 2, 3], \"x\", 1)", "[int 1, string x, int 3]"},
        ValueCase{"SetInside", "ArraySet([[1, 2], [3, 4]], 9, 1, 0)",
                  "[[int 1, int 2], [int 9, int 4]]"},
        ValueCase{"Delete", "ArrayDel([1, 2, 3], 0)", "[int 2, int 3]"},
        ValueCase{"DeleteTheLast", "ArrayDel([1], 0)", "[]"},
        ValueCase{"DeleteInside", "ArrayDel([[1, 2], [3, 4]], 1, 1)", "[[int 1, int 2], [int 3]]"},
        ValueCase{"TheGivenArrayStaysAsItWas",
                  "a = [1, 2]\nb = ArrayAdd(a, 3)\nc = ArraySet(a, 7, 0)\n"
                  "ArraySize(a) * 100 + ArraySize(b) * 10 + a[0]",
                  "int 231"},
        ValueCase{"SortNumbers", "ArraySort([3, 1.5, 2])", "[float 1.5, int 2, int 3]"},
        ValueCase{"SortStringsByTheirBytes", "ArraySort([\"b\", \"B\", \"a\"])",
                  "[string B, string a, string b]"},
        ValueCase{"TypeNames",
                  "TypeName([1]) + \" \" + TypeName(1) + \" \" + TypeName(1.5) + \" \" + "
                  "TypeName(\"s\") + \" \" + TypeName(true) + \" \" + TypeName(Undefined())",
                  "string array int double string bool undefined value"},
        ValueCase{"MinOfAnArray", "Min([4, 2, 9]) * 10 + Max([1.5, 3])", "float 23"},
        ValueCase{"SelectTakesAnArrayAsOneValue", "ArraySize(Select(0, [1, 2], 3))", "int 2"},
        ValueCase{"StringOfAnArrayIsEmpty", "\"<\" + String([1, 2]) + \">\"", "string <>"},
        ValueCase{"AClipInAnArray", "c = [BlankClip(10, 64, 48)]\nc[0].Trim(0, 1)", "clip 64x48 2"},
        ValueCase{"ALiteralTakesNoLast", "BlankClip(10, 64, 48)\nx = [1]\nArraySize(x)", "int 1"},
        ValueCase{"AnArgumentAndAResult",
                  "function f(a) { return a[0] + ArraySize(a) }\n"
                  "function pair(int n) { return [n, n * 2] }\nf([5, 6]) * 10 + pair(4)[1]",
                  "int 78"},
        ValueCase{"ValArrayCollectsByPlace",
                  "function f(val_array x) { ArraySize(x) }\nf(1, \"a\", 3)", "int 3"},
        ValueCase{"ValArrayTakesAnArrayAsOneValue",
                  "function f(val_array x) { ArraySize(x) * 10 + ArraySize(x[0]) }\nf([1, 2, 3])",
                  "int 13"},
        ValueCase{"ArrayGivenNothingIsEmpty", "function f(array a) { ArraySize(a) }\nf()", "int 0"},
        ValueCase{"QuotedArrayGivenNothingIsUndefined",
                  "function f(val_array \"n\") { Defined(n) ? ArraySize(n) : -1 }\nf()", "int -1"},
        ValueCase{"QuotedArrayByName",
                  "function f(val_array \"n\") { ArraySize(n) }\nf(n = [1, 2, 3]) * 10 + f(n = 7)",
                  "int 31"},
        ValueCase{"TypedArrayStopsAtAnotherType",
                  "function f(int_array a, string s) { ArraySize(a) * 10 + StrLen(s) }\n"
                  "f(1, 2, 3, \"ab\") * 100 + f([4, 5], \"abc\")",
                  "int 3223"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Functions as values: written in place, taking variables along, or named with func().
INSTANTIATE_TEST_SUITE_P(
    FunctionValues, ScriptValueTest,
    testing::Values(
        ValueCase{"Called", "f = function(x) { x * 2 }\nf(4)", "int 8"},
        ValueCase{"CalledWhereWritten", "function(x) { x + 1 }(2)", "int 3"},
        ValueCase{"TakesValuesAlongWhenMade", "a = 10\nf = function[a](x) { x + a }\na = 20\nf(1)",
                  "int 11"},
        ValueCase{"NoParameters", "a = 4\nf = function[a] { a * 2 }\nf()", "int 8"},
        ValueCase{"SeesGlobals", "global g = 3\nf = function(x) { x * g }\nf(5)", "int 15"},
        ValueCase{"AnArgument",
                  "function twice(func f, x) { f(f(x)) }\ntwice(function(n) { n * 3 }, 2)",
                  "int 18"},
        ValueCase{"AResult",
                  "function adder(int n) { return function[n](x) { x + n } }\nadder(5)(2)",
                  "int 7"},
        ValueCase{"InAnArray", "fs = [function(x) { x + 1 }, function(x) { x * 10 }]\nfs[1](3)",
                  "int 30"},
        ValueCase{"ANamedFunction", "g = func(Max)\ng(3, 9)", "int 9"},
        ValueCase{"ANamedUserFunction", "function half(int n) { n / 2 }\nh = func(half)\nh(9)",
                  "int 4"},
        ValueCase{"FuncOfAValue", "f = function(x) { x }\nFunc(f)(6)", "int 6"},
        ValueCase{"ApplyByTheVariable", "f = function(a, b) { a - b }\nApply(\"f\", 10, 3)",
                  "int 7"},
        ValueCase{"TakesLast", "BlankClip(10, 64, 48)\nf = function(clip c) { c.Trim(0, 1) }\nf()",
                  "clip 64x48 2"},
        ValueCase{"IsFunction",
                  "IsFunction(func(Max)) && IsFunction(function() { 1 }) && "
                  "!IsFunction(1) && !IsFunction(\"Max\")",
                  "bool true"},
        ValueCase{"TypeName", "TypeName(function() { 1 })", "string function"},
        ValueCase{"StringOfANamedFunction", "String(func(Max))", "string Wrapped Function: Max"},
        ValueCase{"OwnScope", "x = 1\nf = function() { x = 5\n x }\nf() * 10 + x", "int 51"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Test name suffix, unique within its instantiation.
struct ErrorCase {
    const char* name;
    // Script expected to fail.
    const char* script;
    // Part of the message that must appear somewhere in the "error: ..." string.
    const char* says;
};

// Gives each parameterised case the Run helper and one ErrorCase.
class ScriptErrorTest : public ScriptLanguageTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrorTest, TheMessageSaysWhatAndWhere) {
    // HasSubstr lets each case pin down just the part it is about, often the location suffix.
    EXPECT_THAT(Run(GetParam().script), HasSubstr(GetParam().says)) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrorTest,
    testing::Values(
        // Reading: line and column.
        ErrorCase{"OperandMissing", "x = 1 +\n",
                  "expected a value, found the end of the line (s.avs, line 1, column 7)"},
        ErrorCase{"ParenthesisMissing", "y = 2\nBlur(1.0",
                  "expected ',' or ')' in the arguments of Blur, found the end of the script "
                  "(s.avs, line 2, column 8)"},
        ErrorCase{"FloatRemainder", "7.5 % 2", "'%' takes whole numbers only"},
        ErrorCase{"PastTheWholeNumbers", "2147483647 + 1",
                  "'+': the result 2147483648 is past the 32-bit whole numbers"},
        ErrorCase{"BreakOutsideALoop", "x = 1\nif (x == 1) { break }",
                  "'break' outside a while or for loop (s.avs, line 2, column 14)"},
        ErrorCase{"StringNotClosed", "x = 1\n  \"open", "not closed"},
        ErrorCase{"StringNotClosedPlace", "x = 1\n  \"open", "(s.avs, line 2, column 2)"},
        ErrorCase{"SingleQuotes", "x = 'a'",
                  "double quotes (\"...\"), not single ones (s.avs, "
                  "line 1, column 4)"},
        ErrorCase{"NestedCommentNotClosed", "\n[* [* *]", "'[*' is not closed"},
        ErrorCase{"BlockNotClosed", "if (true) {\n x = 1\n", "a '}' is missing"},
        ErrorCase{"ElseAlone", "else { x = 1 }", "'else' without the 'if'"},
        ErrorCase{"KeywordAsVariable", "return = 1", "expected a value"},
        ErrorCase{"TooDeep",
                  "x = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((",
                  "nests more than 200 levels deep"},
        // Running: the line, and each call site on the way out.
        ErrorCase{"NotDefined", "x = 1\nundefined_thing + 1",
                  "undefined_thing is not defined (s.avs, line 2)"},
        ErrorCase{"WrongType", "function f(int a) { return a }\nf(\"x\")",
                  "f: argument 1 (a) must be a whole number, got the string \"x\" (s.avs, line 2)"},
        ErrorCase{"TooManyArguments", "function f(int a) { return a }\nf(1, 2)",
                  "f: too many arguments: it takes 1 (int a), got 2"},
        ErrorCase{"UnknownName", "function f(int \"a\") { return a }\nf(b = 1)",
                  "f: there is no argument named 'b'"},
        ErrorCase{"OnlyQuotedByName", "function f(int a) { return a }\nf(a = 1)",
                  "f: a is given by its place, not by name"},
        ErrorCase{"BuiltinArguments", "BlankClip(3, 64, 48)\nTrim(0, 1, 2, 3, 4)",
                  "Trim: too many arguments"},
        ErrorCase{"NoLastToTake", "Trim(0, 1)", "Trim: argument 1 (clip) must be a clip"},
        ErrorCase{"Condition", "if (1) { 2 }",
                  "if: the condition must be true or false, got the whole number 1 (s.avs, "
                  "line 1)"},
        ErrorCase{"Operands", "x = 1\n\"a\" + 1",
                  "'+' cannot take the string \"a\" and the whole number 1 (s.avs, line 2)"},
        ErrorCase{"PlusPlusOnStrings", "\"abc\" ++ \"d\"", "'++' joins clips only"},
        ErrorCase{"NumberAndBool", "1 == true", "'==' cannot take the whole number 1 and true"},
        ErrorCase{"DivisionByZero", "1 / 0", "division by zero (s.avs, line 1)"},
        ErrorCase{"EachCallSite",
                  "function g() { return Frob() }\nfunction f() {\n return g()\n}\n\nf()",
                  "There is no function named 'Frob' in the built-in engine (it serves "
                  "AviSynth's core functions and the script's own; plug-in functions need "
                  "AviSynth+) (s.avs, line 1) (s.avs, line 3) (s.avs, line 6)"},
        ErrorCase{"EndlessRecursion", "function f(int n) { return f(n + 1) }\nf(0)", "deep"},
        ErrorCase{"EvalForever", "s = \"Eval(s)\"\nEval(s)", "deep"},
        ErrorCase{"EvalNamesItsText", "x = 1\nEval(\"1 +\")",
                  "expected a value, found the end of the script (Eval, line 1, column 3) (s.avs, "
                  "line 2)"},
        ErrorCase{"EvalSeesTheCallersVariablesOnly", "x = 3\nfunction f() { Eval(\"x\") }\nf()",
                  "x is not defined"},
        // The engine's ceilings hold for scripts of any form.
        ErrorCase{"ChainTooDeep",
                  "c = BlankClip(3, 16, 16)\nfor (i = 1, 50001) { c = c.Invert() }\nc",
                  "the chain of filters is more than 50000 calls deep (s.avs, line 2)"},
        ErrorCase{"FrameTooLarge", "function big() { BlankClip(1, 10000, 10000) }\nbig()",
                  "needs 382 MB, more than the engine's limit of 256 MB a frame (s.avs, line 1) "
                  "(s.avs, line 2)"},
        ErrorCase{"ForStep", "for (i = 1, 3, 0) { }", "for: the step must not be 0"},
        ErrorCase{"ApplyByName", "function f(int a, int \"b\") { a }\nApply(\"f\", 1, b = 5)",
                  "Apply: the argument b is given by name"},
        ErrorCase{"ApplyOfNothing", "Apply(\"NoSuch\", 1)", "NoSuch"},
        ErrorCase{"PluginFunction", "LoadPlugin(\"/p/Deblock.so\")\nDeblock()",
                  "Deblock: not a function of the built-in engine; it presumably comes from a "
                  "plug-in the script loads (Deblock.so)"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A frame server with little memory (or the fuzzers) lowers the ceilings; the same check holds.
TEST_F(ScriptLanguageTest, TheCeilingsAreTheEnginesOwn) {
    // Two 640x480 RGB32 clips side by side make one 1280x480 frame.
    const char* script = "a = BlankClip(1, 640, 480)\nb = a.Invert()\nStackHorizontal(a, b)";
    // rfind at position 0 checks that the result starts with "clip", so the script opens under the
    // default ceilings.
    EXPECT_EQ(Run(script).rfind("clip", 0), 0u) << Run(script);
    // One 640x480 RGB32 frame is 1228800 bytes, past 1 MiB; the message rounds it up to 2 MB.
    context.MaxFrameBytes = std::uint64_t{1} << 20;
    EXPECT_THAT(Run(script), HasSubstr("BlankClip: a 640x480 RGB32 frame needs 2 MB, more than "
                                       "the engine's limit of 1 MB a frame (s.avs, line 1)"));
    // The per-frame limit of 4 MiB now admits the 2457600-byte stacked frame. The script-wide
    // limit of 3 MiB is then what refuses it at StackHorizontal.
    context.MaxFrameBytes = std::uint64_t{4} << 20;
    context.MaxScriptFrameBytes = std::uint64_t{3} << 20;
    EXPECT_THAT(Run(script), HasSubstr("StackHorizontal: with this 1280x480 RGB32 frame the "
                                       "script's filters hold more than 3 MB of frames at once"));
}

// ColorBars and BlankClip draw their picture when they are made: a size past the ceiling is
// refused before a block is taken for it.
TEST_F(ScriptLanguageTest, SourcesAreRefusedBeforeTheirPictureIsDrawn) {
    // Both sources below are past 1 MiB a frame. 720x576 YV24 is three full planes, 1244160 bytes.
    context.MaxFrameBytes = std::uint64_t{1} << 20;
    // Allocations() is read before and after the runs, so only the pool blocks these scripts take
    // are counted.
    const std::size_t before = context.Pool.Allocations();
    EXPECT_THAT(Run("ColorBars(640, 480)"),
                HasSubstr("ColorBars: a 640x480 RGB32 frame needs 2 MB, more than the engine's "
                          "limit of 1 MB a frame"));
    EXPECT_THAT(Run("BlankClip(1, 720, 576, \"YV24\")"),
                HasSubstr("BlankClip: a 720x576 YV24 frame needs 2 MB"));
    // Neither refused source took a block from the pool.
    EXPECT_EQ(context.Pool.Allocations(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, ScriptErrorTest,
    testing::Values(
        ErrorCase{"IndexPastTheEnd", "a = [1, 2, 3]\na[3]",
                  "ArrayGet: Array index out of range. Problematic index count: 1 (index 3 of an "
                  "array of 3 values) (s.avs, line 2)"},
        ErrorCase{"NegativeIndex", "a = [1, 2, 3]\n\na[-1]",
                  "ArrayGet: Array index out of range. Problematic index count: 1 (index -1 of an "
                  "array of 3 values) (s.avs, line 3)"},
        ErrorCase{"InnerIndexPastTheEnd", "a = [[1, 2]]\na[0, 5]", "Problematic index count: 2"},
        ErrorCase{"IndexIntoANumber", "x = 5\nx[0]",
                  "ArrayGet: array type required, got the whole number 5 (s.avs, line 2)"},
        ErrorCase{"IndexPastAnInnerValue", "a = [1]\na[0, 0]", "ArrayGet: not an array. Index=1"},
        ErrorCase{"NoIndex", "a = [1]\na[]",
                  "array indexing must have at least one index (s.avs, line 2, column 3)"},
        ErrorCase{"FloatIndex", "a = [1]\na[0.5]", "ArrayGet: Invalid array index"},
        ErrorCase{"KeyAmongValues", "a = [1, 2]\na[\"x\"]",
                  "Array must contain array[string, any] elements for dictionary lookup"},
        ErrorCase{"NotClosed", "x = [1, 2",
                  "expected ',' or ']' in the array, found the end of the script (s.avs, line 1, "
                  "column 9)"},
        ErrorCase{"AssignToAnElement", "a = [1, 2]\na[0] = 5",
                  "the left side of '=' must be a variable name (an array is changed with "
                  "ArraySet, which gives the changed array) (s.avs, line 2, column 5)"},
        ErrorCase{"MinOfOneValue", "Min([1])", "Min: needs two values or more, got one"},
        ErrorCase{"SizeOfANumber", "ArraySize(1)", "ArraySize: parameter must be an array"},
        ErrorCase{"InsertPastTheEnd", "ArrayIns([1, 2], 0, 3)",
                  "ArrayIns: index 3 is outside an array of 2 values (0 to 2)"},
        ErrorCase{"DeleteFromEmpty", "ArrayDel([], 0)",
                  "ArrayDel: index 0 is outside an empty array"},
        ErrorCase{"SetNegative", "ArraySet([1], 0, -1)", "ArraySet: index -1 is outside"},
        ErrorCase{"ChangeANumber", "ArrayAdd(3, 1)", "ArrayAdd: array type required"},
        ErrorCase{"SortMixed", "ArraySort([1, \"a\"])",
                  "ArraySort: array contains different basic types, number expected."},
        ErrorCase{"NonEmptyGivenNothing", "function f(int_array_nz a) { 1 }\nf()",
                  "f: argument 1 (a) must be an array of one value or more"},
        ErrorCase{"ElementOfTheWrongType", "function f(int_array a) { 1 }\nf([1, \"x\"])",
                  "f: argument 1 (a) must be an array of int values, but holds the string \"x\""},
        ErrorCase{"NoSuchType", "function f(foo x) { 1 }", "'foo' is no type"},
        ErrorCase{"ArraysDoNotCompare", "[1] == [1]", "'==' cannot take an array of 1 value"},
        ErrorCase{"NestingTooDeep", "a = []\nfor (i = 1, 2000) { a = [a] }",
                  "arrays nest more than 1000 deep inside each other (s.avs, line 2)"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FunctionValues, ScriptErrorTest,
    testing::Values(
        ErrorCase{"SeesNoScriptVariables", "a = 10\nf = function(x) { x + a }\nf(1)",
                  "a is not defined"},
        ErrorCase{"NothingToTakeAlong", "\nf = function[nope]() { 1 }",
                  "function at line 2: there is no variable named 'nope' to take along (s.avs, "
                  "line 2)"},
        ErrorCase{"WrongArgument", "f = function(int x) { x }\nf(\"a\")",
                  "function at line 1: argument 1 (x) must be a whole number, got the string "
                  "\"a\" (s.avs, line 2)"},
        ErrorCase{"NoFunctionToCall", "x = 1\n(x + 1)(2)",
                  "the whole number 2 cannot be called: it is no function (s.avs, line 2)"},
        ErrorCase{"ANameTakesNothingAlong", "a = 1\nfunction f[a](x) { x }",
                  "only a function written as a value takes variables along"},
        // A name held by func() is looked up among functions only: no loop through variables.
        ErrorCase{"NamesDoNotChain", "a = func(b)\nb = func(a)\na()",
                  "There is no function named 'b'"},
        ErrorCase{"FuncOfANumber", "Func(3)", "Func: argument 1 (function) must be a function"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptLanguageTest, ACatchGetsTheMessage) {
    EXPECT_EQ(Run("try {\n x = Frob()\n} catch (e) { x = e }\nx"),
              "string There is no function named 'Frob' in the built-in engine (it serves "
              "AviSynth's core functions and the script's own; plug-in functions need "
              "AviSynth+)");
}

TEST_F(ScriptLanguageTest, ImportRunsAmongTheImportersVariables) {
    // CRLF line ends in an imported file; the library defines a function and a variable.
    dir.Write("lib/lib.avs", "function triple(int n) { n * 3 }\r\nlibvalue = 7\r\n");
    // Imports "lib.avs" from inside lib/, so the path resolves against the importing file's
    // folder.
    dir.Write("lib/clips.avs", "Import(\"lib.avs\")\nBlankClip(triple(2), 32, 16)\n");
    // The importer sees both the function and the variable: triple(7) is 21.
    EXPECT_EQ(Run("Import(\"lib/lib.avs\")\ntriple(libvalue)"), "int 21");
    // triple(2) gives the six frames of the imported script's clip, and that clip is Import's
    // value.
    EXPECT_EQ(Run("Import(\"lib/clips.avs\")"), "clip 32x16 6");
}

TEST_F(ScriptLanguageTest, ScriptNameIsTheScriptRunningNow) {
    // An imported script that ends on its own ScriptFile().
    dir.Write("lib/n.avs", "ScriptFile()\n");
    dir.Write("lib/quiet.avs", "x = 1\n");
    EXPECT_EQ(Run("Import(\"lib/n.avs\")", "main.avs"), "string n.avs");
    // Back in the importer once the import is done.
    EXPECT_EQ(Run("Import(\"lib/quiet.avs\")\nScriptFile()", "main.avs"), "string main.avs");
    // Appending an empty component gives the folder with its trailing separator, as ScriptDir
    // gives it.
    const std::string folder = (std::filesystem::weakly_canonical(dir.Path()) / "").string();
    // ScriptName is the full path and ScriptDir the folder.
    EXPECT_EQ(Run("ScriptName() + \"|\" + ScriptDir()", "main.avs"),
              "string " + folder + "main.avs|" + folder);
}

TEST_F(ScriptLanguageTest, AnErrorInAnImportedScriptPointsIntoIt) {
    dir.Write("inner.avs", "x = 1\nx = (1\n");
    EXPECT_THAT(Run("\nImport(\"inner.avs\")", "main.avs"),
                HasSubstr("(inner.avs, line 2, column 6) (main.avs, line 2)"));
    // A file that imports itself is refused rather than followed.
    dir.Write("loop.avs", "Import(\"loop.avs\")\n");
    EXPECT_THAT(Run("Import(\"loop.avs\")", "main.avs"), HasSubstr("imports itself"));
}

// Long chains of operators are read (a splice of many trims is common), up to a depth that
// evaluation and tear-down can recurse through.
TEST_F(ScriptLanguageTest, LongOperatorChainsAreReadUpToALimit) {
    // A sum of `terms` ones, so the value equals the count and there are terms - 1 operators.
    auto chain = [](int terms) {
        std::string s = "1";
        for (int i = 1; i < terms; ++i) {
            s += " + 1";
        }
        return s;
    };
    // 4999 operators are within the limit.
    EXPECT_EQ(Run(chain(5000)), "int 5000");
    // 19999 operators pass the limit of 10000.
    EXPECT_THAT(Run(chain(20000)), HasSubstr("the expression is more than 10000 operations deep"));
}

// The generated form's own reader and the language's parser give the same values and the
// same messages.
TEST_F(ScriptLanguageTest, TheFastPathAgreesWithTheParser) {
    // Generated-form scripts: one good chain, a reference to an undefined v9, names differing only
    // in case, an unknown function, an undefined result name (v7), and a wrong argument type. The
    // second argument of GeneratedScript is the variable the script returns.
    const std::vector<std::string> scripts = {
        test::GeneratedScript({"v1 = BlankClip( 10, 64, 48, \"YV12\")", "v2 = Trim( v1, 2, 5)",
                               "v3 = Crop( v2, 8, -8, -16, 16)", "v4 = StackHorizontal( v3, v3)"},
                              "v4"),
        test::GeneratedScript({"v1 = BlankClip( 10, 64, 48)", "v2 = Invert( v9)"}, "v2"),
        test::GeneratedScript({"V1 = blankclip( 5, 16, 16)"}, "v1"),
        test::GeneratedScript({"v1 = BlankClip( 10, 64, 48)", "v2 = Frobnicate( v1, 1.5)"}, "v2"),
        test::GeneratedScript({"v1 = BlankClip( 10, 64, 48)"}, "v7"),
        test::GeneratedScript({"v1 = BlankClip( 10, 64, 48)", "v2 = Trim( v1, True)"}, "v2"),
    };
    for (const std::string& text : scripts) {
        // The same script through the fast reader and through the parser; errors must match word
        // for word as well as values.
        const std::string fast = Run(text, "g.avs", true);
        EXPECT_EQ(fast, Run(text, "g.avs", false)) << text;
        // Each script must give a value or an error, never the empty result.
        EXPECT_NE(fast, "nothing") << text;
    }
}

// An "else if" chain is one statement: a long one is no deep nesting, each condition is
// tried in turn, and an error in a later condition points at its own line.
TEST_F(ScriptLanguageTest, ElseIfChainsAreNotNesting) {
    // x is set to branches - 1, and branch i tests x == i and sets y to i * 10. The last branch
    // tests `late` instead, and the final else gives -1.
    auto chain = [](int branches, const std::string& late) {
        std::string s = "x = " + std::to_string(branches - 1) + "\nif (x == 0) { y = 0 }";
        for (int i = 1; i < branches; ++i) {
            s += "\nelse if (" + (i == branches - 1 ? late : "x == " + std::to_string(i)) +
                 ") { y = " + std::to_string(i * 10) + " }";
        }
        return s + "\nelse { y = -1 }\ny";
    };
    // x is 999, so only the last branch holds and y is 9990.
    EXPECT_EQ(Run(chain(1000, "x == 999")), "int 9990");
    // No branch tests 999 this time, so the else gives -1.
    EXPECT_EQ(Run(chain(1000, "x == 5")), "int -1");
    EXPECT_THAT(Run(chain(300, "x + 1")),
                HasSubstr("if: the condition must be true or false, got the whole number 300 "
                          "(s.avs, line 301)"));
}

TEST_F(ScriptLanguageTest, AStepLimitEndsAnEndlessLoop) {
    ScriptEvaluator evaluator(context, FunctionTable::Builtin());
    // Caps evaluation at 10000 steps; without the cap the loop below never ends.
    evaluator.SetStepLimit(10000);
    try {
        evaluator.EvaluateValue("while (true) { x = 1 }", dir / "s.avs");
        // Reached only if the endless loop returns, which fails the test.
        FAIL();
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("runs longer than 10000 steps"));
    }
}

} // namespace
} // namespace tov::engine
