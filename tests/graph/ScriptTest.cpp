/*
 * Tests how the workplace turns a filter graph into AviSynth script text. Each test builds a graph
 * with the fixture's Place and Link. RunScript then takes the filter feeding the output node and
 * asks AssembleScript for the whole script, which is compared exactly with lines joined by Script
 * around the banner constants. Other tests call the parts directly (CollectLines,
 * CollectFunctions, CountGraphFilter, CollectFilterVars) or the file paths WritePreviewFile and
 * ExecuteGraph, with Recorder capturing opened files and reported error keys. The ScriptTest
 * constructor sets Windows-style options, which a test may override before it builds its graph.
 */
#include "base/Errors.h"
#include "base/FileIo.h"
#include "graph/IWorkplaceServices.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tov;
using namespace tov::test;

namespace {

// Lines joined with CR LF, no line break after the last.
std::string Script(std::initializer_list<const char*> lines) {
    // Puts CR LF only between lines, because ++i < size fails for the last one: {"a", "b"} gives
    // "a\r\nb", and an empty list gives an empty string.
    std::string text;
    std::size_t i = 0;
    for (const char* l : lines) {
        text += l;
        if (++i < lines.size()) {
            text += "\r\n";
        }
    }
    return text;
}

// These banner lines are compared character for character, so their padding and closing '#' must
// match what AssembleScript writes.
const char* const B1 = "### Tovalis Workbench          #";
const char* const B2 = "### generated AviSynth Script  #";
const char* const B3 = "### (change at your own risk)  #";
const char* const PS = "### Plugin Section             #";
const char* const FS = "### Functions Section          #";
const char* const CS = "### Code Section               #";

class ScriptTest : public GraphTest {
protected:
    ScriptTest() {
        // The form the scripts take on Windows, where these examples come from.
        wp.Options().PathSeparator = "\\";
        wp.Options().PluginSuffix = ".dll";
        wp.Options().PluginMode = "avsi";
    }
    // Resolves the output node's first input to the filter that feeds it and assembles from that
    // filter, so each caller links something into the output node first.
    std::string RunScript() {
        clsFilter* r = wp.GetTargetFilter(*wp.OutputFilter().InputList()[0]);
        return wp.AssembleScript(*r, wp.OutputFilter());
    }
};

// One object implements both interfaces, so it can be handed to SetFileOpener and SetErrorReporter
// alike; it keeps paths and error keys in call order.
struct Recorder : IFileOpener, IErrorReporter {
    void OpenFile(const std::string& path) override { opened.push_back(path); }
    void ReportError(const std::string& key) override { errors.push_back(key); }
    std::vector<std::string> opened, errors;
};

} // namespace

TEST_F(ScriptTest, Example1SourceAndBlurInAvsiMode) {
    clsFilter& src = Place("AVISource");
    clsFilter& blur = Place("Blur");
    Link(src, blur);
    Link(blur, wp.OutputFilter());
    // Variables are numbered in placing order, so the source is v1 and Blur is v2. In avsi mode
    // the Functions Section line follows the Plugin Section line directly.
    EXPECT_EQ(RunScript(), Script({B1, B2, B3, "", PS, FS, CS, "v1 = AVISource( \"C:\\a.avi\")",
                                   "v2 = Blur( v1, 1.0)", "", "v2"}));
}

TEST_F(ScriptTest, Example2PluginsAndUserFunctionInRegistryMode) {
    wp.Options().PluginMode = "registry";
    wp.Options().Pluginpath = "C:\\P";
    clsFilter& src = Place("AVISource");
    clsFilter& fx = Place("MyFx");
    clsFilter& plug = Place("MyFilter");
    Link(src, fx);
    Link(fx, plug);
    Link(plug, wp.OutputFilter());
    // In registry mode the plugin line joins Pluginpath, PathSeparator, the plugin name and
    // PluginSuffix. A user function's text goes into the Functions Section, followed by a blank
    // line.
    EXPECT_EQ(RunScript(), Script({B1,
                                   B2,
                                   B3,
                                   "",
                                   PS,
                                   "",
                                   "loadPlugin(\"C:\\P\\MyPlug.dll\")",
                                   "",
                                   FS,
                                   "# demo",
                                   "Function MyFx(clip c, int n)",
                                   "{c.Blur(1.0)",
                                   "}",
                                   "",
                                   CS,
                                   "v1 = AVISource( \"C:\\a.avi\")",
                                   "v2 = MyFx( v1, 4)",
                                   "v3 = MyFilter( v2)",
                                   "",
                                   "v3"}));
}

TEST_F(ScriptTest, LinuxFormOfThePluginLine) {
    // Resetting to default options drops the constructor's backslash and ".dll"; the expected "/"
    // and ".so" come from these defaults.
    wp.Options() = ScriptOptions{};
    wp.Options().PluginMode = "registry";
    wp.Options().Pluginpath = "/usr/lib/avisynth";
    clsFilter& plug = Place("MyFilter");
    Link(Place("ColorBars"), plug);
    Link(plug, wp.OutputFilter());
    // Only the plugin line and the blank line after it are checked, so this is a substring search
    // rather than a full comparison.
    EXPECT_NE(RunScript().find("\r\nloadPlugin(\"/usr/lib/avisynth/MyPlug.so\")\r\n\r\n" +
                               std::string(FS)),
              std::string::npos)
        << RunScript();
}

TEST_F(ScriptTest, Example3RegistryModeWithoutPlugins) {
    wp.Options().PluginMode = "registry";
    Link(Place("ColorBars"), wp.OutputFilter());
    // Registry mode without plugins still leaves two empty lines between the Plugin and Functions
    // sections, unlike avsi mode.
    EXPECT_EQ(RunScript(),
              Script({B1, B2, B3, "", PS, "", "", FS, CS, "v1 = ColorBars( 640, 480)", "", "v1"}));
}

TEST_F(ScriptTest, Examples4And5TwoInputOrderAndAMissingInput) {
    // Placing Version first uses up v1, so the graph's filters become v2, v3 and v4.
    Place("Version");
    clsFilter& s2 = Place("ColorBars");
    clsFilter& s3 = Place("AVISource");
    clsFilter& f4 = Place("Layer");
    Link(s2, f4, "Child1");
    Link(s3, f4, "Child3");
    // The Child3 source's line is written before the Child1 source's line, yet Layer's arguments
    // stay in input order (v2, v3). An empty tail adds nothing.
    EXPECT_EQ(wp.CollectLines(f4, ""), "v3 = AVISource( \"C:\\a.avi\")\r\n"
                                       "v2 = ColorBars( 640, 480)\r\n"
                                       "v4 = Layer( v2, v3, \"add\", 255)\r\n");
    // Once Child3 is open, the whole result becomes the error text, naming the filter, its
    // variable and the missing input's role.
    wp.DeleteConnection(*f4.ChildConnectors().Item("Child3")->Connection());
    EXPECT_EQ(wp.CollectLines(f4, ""), "Graph not complete,\r\n"
                                       "Layer (v4) has missing child(s)\r\n"
                                       "Missing overlay in Function: Layer\r\n");
}

TEST_F(ScriptTest, Example6AResultWithAnOpenInput) {
    clsFilter& blur = Place("Blur");
    clsFilter& sharpen = Place("Sharpen");
    Link(blur, sharpen);
    Link(sharpen, wp.OutputFilter());
    // The error lines take the place of the code lines and the blank separator, but the result
    // variable v2 still ends the script.
    EXPECT_EQ(RunScript(), Script({B1, B2, B3, "", PS, FS, CS, "Graph not complete,",
                                   "Blur (v1) has missing child(s)", "v2"}));
}

TEST_F(ScriptTest, MissingInputDeepInsideATwoInputTree) {
    // The error of the left branch swallows nothing of the right one, which comes first.
    clsFilter& open = Place("Blur");
    clsFilter& src = Place("ColorBars");
    clsFilter& layer = Place("Layer");
    clsFilter& top = Place("Sharpen");
    Link(open, layer, "Child1");
    Link(src, layer, "Child3");
    Link(layer, top);
    // The right branch's line comes first and survives; the left branch contributes only its
    // error, and the tail is kept at the end.
    EXPECT_EQ(wp.CollectLines(top, "tail\r\n"), "v2 = ColorBars( 640, 480)\r\n"
                                                "Graph not complete,\r\n"
                                                "Blur (v1) has missing child(s)\r\n"
                                                "v3 = Layer( v1, v2, \"add\", 255)\r\n"
                                                "v4 = Sharpen( v3, 0.5)\r\n"
                                                "tail\r\n");
    // Called on the open filter itself, the result has no trailing CR LF and the tail is lost.
    EXPECT_EQ(wp.CollectLines(open, "tail\r\n"),
              "Graph not complete,\r\nBlur (v1) has missing child(s)")
        << "an open input swallows the accumulated lines";
}

TEST_F(ScriptTest, Example7EachFunctionOnceSourcesFirst) {
    clsFilter& src = Place("ColorBars");
    clsFilter& other = Place("OtherFx");
    clsFilter& fx1 = Place("MyFx");
    clsFilter& fx2 = Place("MyFx");
    Link(src, other);
    Link(other, fx1);
    Link(fx1, fx2);
    Link(fx2, wp.OutputFilter());
    // MyFx appears once although it is placed twice, and the function nearer the source, OtherFx,
    // comes first.
    EXPECT_EQ(wp.CollectFunctions(wp.OutputFilter()),
              "# other\r\nFunction OtherFx(clip c)\r\n{return c.Invert()\r\n}\r\n\r\n"
              "# demo\r\nFunction MyFx(clip c, int n)\r\n{c.Blur(1.0)\r\n}\r\n\r\n");
}

TEST_F(ScriptTest, Example8CountGraphFilter) {
    clsFilter& lone = Place("ColorBars");
    // A lone source counts 1, a filter with an open input counts 0, and linking adds up the
    // sub-graph. The second argument is added to the count: 4 + 10 gives "14".
    EXPECT_EQ(wp.CountGraphFilter(lone, 0), "1");
    clsFilter& blur = Place("Blur");
    EXPECT_EQ(wp.CountGraphFilter(blur, 0), "0");
    Link(lone, blur);
    EXPECT_EQ(wp.CountGraphFilter(blur, 0), "2");
    clsFilter& layer = Place("Layer");
    Link(Place("ColorBars"), layer, "Child1");
    Link(Place("ColorBars"), layer, "Child3");
    EXPECT_EQ(wp.CountGraphFilter(layer, 0), "4");
    EXPECT_EQ(wp.CountGraphFilter(layer, 10), "14");
}

TEST_F(ScriptTest, CollectFilterVarsRepeatsAFilterPerConnectedInput) {
    clsFilter& a = Place("ColorBars");
    clsFilter& b = Place("ColorBars");
    clsFilter& layer = Place("Layer");
    Link(a, layer, "Child1");
    Link(b, layer, "Child3");
    Link(layer, wp.OutputFilter());
    // The result starts with the given prefix and "root" for the output node, then gives the
    // consumer's variable before each connected source's variable (v3 v1, v3 v2).
    EXPECT_EQ(wp.CollectFilterVars(wp.OutputFilter(), "x"), "x root v3 v1 v3 v2");
    EXPECT_EQ(wp.CollectFilterVars(Place("Blur"), ""), "");
}

TEST_F(ScriptTest, Example9PreviewOfAnUnconnectedSubGraphIsWritten) {
    TempFolder folder("preview");
    wp.Options().ProgramFolder = folder.Path();
    clsFilter& src = Place("ColorBars");
    clsFilter& blur = Place("Blur");
    Link(src, blur);
    // With no filter, WritePreviewFile returns 2 and writes nothing; with a filter it returns 1
    // and writes the file under ProgramFolder/avs.
    EXPECT_EQ(wp.WritePreviewFile(nullptr), 2);
    EXPECT_FALSE(std::filesystem::exists(wp.PreviewFilePath()));
    EXPECT_EQ(wp.WritePreviewFile(&blur), 1);
    EXPECT_EQ(ReadFileWhole(folder.Path() + "/avs/tov - Preview.avs"),
              Script({B1, B2, B3, "", PS, FS, CS, "v1 = ColorBars( 640, 480)",
                      "v2 = Blur( v1, 1.0)", "", "v2"}));
}

TEST_F(ScriptTest, ExecuteGraphWritesAndOpensOrReports) {
    TempFolder folder("run");
    Recorder r;
    wp.SetFileOpener(&r);
    wp.SetErrorReporter(&r);
    wp.Options().ProgramFolder = folder.Path();
    // With nothing linked to the output, ExecuteGraph reports the key "generic02", opens nothing
    // and writes no file.
    wp.ExecuteGraph();
    EXPECT_EQ(r.errors, std::vector<std::string>{"generic02"});
    EXPECT_TRUE(r.opened.empty());
    EXPECT_FALSE(std::filesystem::exists(wp.RunFilePath()));

    Link(Place("ColorBars"), wp.OutputFilter());
    wp.ExecuteGraph();
    // After linking, the run file is written and then opened, and its content equals RunScript's
    // text.
    ASSERT_EQ(r.opened, std::vector<std::string>{folder.Path() + "/avs/tov - Temp.avs"});
    EXPECT_EQ(ReadFileWhole(r.opened[0]), RunScript());
}

TEST_F(ScriptTest, AScriptThatCannotBeWrittenIsAClearError) {
    // A file standing where the folder should be fails even for root.
    TempFolder folder("blocked");
    // A regular file named avs blocks creating the avs folder, whatever the process's permissions.
    WriteFileAtomic(folder.File("avs"), "a file where the folder should be");
    wp.Options().ProgramFolder = folder.Path();
    Recorder r;
    wp.SetFileOpener(&r);
    clsFilter& src = Place("ColorBars");
    Link(src, wp.OutputFilter());
    // ExecuteGraph must throw a FileError whose message names the script file, and the opener must
    // not be called.
    try {
        wp.ExecuteGraph();
        FAIL() << "writing into a blocked folder succeeded";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("tov - Temp.avs"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(r.opened.empty()) << "a script that was not written was opened";
    EXPECT_THROW(wp.WritePreviewFile(&src), FileError);
}

TEST_F(ScriptTest, FunctionTextLineBreaksBecomeCrLf) {
    // The lone CR inside the function text becomes CR LF, and the block closes with "}" followed
    // by CR LF and a blank line.
    Catalogue cat("<d>" + FilterXml("Lf", "clip c  False", "", "userfunction", "a\rb", "x") +
                  "</d>");
    clsFilter* f = wp.NewObject(cat.Entry("Lf"), 0, 0);
    Link(Place("ColorBars"), *f);
    Link(*f, wp.OutputFilter());
    EXPECT_NE(RunScript().find("{a\r\nb\r\n}\r\n\r\n"), std::string::npos) << RunScript();
}

TEST_F(ScriptTest, QuotesOfAFunctionReachTheScriptAsWritten) {
    // A file written now keeps the quotes and says so; an older file has every double quote
    // stored as a single one, which the reader turns back.
    std::string exact =
        FilterXml("Say", "clip c  False", "", "userfunction", "return Subtitle(c, \"it's\")", "x");
    // Replaces the 11 characters of "<codelines>" with a tag that marks Say's code as keeping its
    // quotes exactly.
    exact.replace(exact.find("<codelines>"), 11, "<codelines quotes=\"exact\">");
    Catalogue cat(
        "<d>" + exact +
        FilterXml("Old", "clip c  False", "", "userfunction", "return Subtitle(c, 'hi')", "y") +
        "</d>");
    clsFilter* say = wp.NewObject(cat.Entry("Say"), 0, 0);
    clsFilter* old = wp.NewObject(cat.Entry("Old"), 0, 0);
    Link(Place("ColorBars"), *say);
    Link(*say, *old);
    Link(*old, wp.OutputFilter());
    const std::string script = RunScript();
    EXPECT_NE(script.find("{return Subtitle(c, \"it's\")\r\n}"), std::string::npos) << script;
    // Old's stored single quotes come out as double quotes, while Say's apostrophe inside its
    // string stays as written.
    EXPECT_NE(script.find("{return Subtitle(c, \"hi\")\r\n}"), std::string::npos) << script;
}

TEST_F(ScriptTest, ATenThousandFilterChainNeedsNoDeepStack) {
    constexpr int n = 10000;
    clsFilter* last = &Place("ColorBars");
    for (int i = 1; i < n; ++i) {
        clsFilter& next = Place("Blur");
        // Link returns null on failure; ASSERT stops the loop at the first refused link instead of
        // going on with a broken chain.
        ASSERT_NE(Link(*last, next), nullptr);
        last = &next;
    }
    Link(*last, wp.OutputFilter());
    std::string script = RunScript();
    EXPECT_NE(script.find("v1 = ColorBars( 640, 480)\r\nv2 = Blur( v1, 1.0)\r\n"),
              std::string::npos);
    EXPECT_NE(script.find("v10000 = Blur( v9999, 1.0)\r\n\r\nv10000"), std::string::npos);
    // The count is n + 1: the n chain filters plus the output node.
    EXPECT_EQ(wp.CountGraphFilter(wp.OutputFilter(), 0), std::to_string(n + 1));
    // Closing the chain into a ring is refused, however long the walk.
    EXPECT_EQ(wp.NewConnection(*wp.Filters().Item("V10000")->ParentConnector(),
                               *wp.Filters().Item("V2")->InputList()[0]),
              nullptr);
}

TEST_F(ScriptTest, FunctionsFollowPlacingAndDeletingUserFunctions) {
    clsFilter& src = Place("ColorBars");
    clsFilter* fx = &Place("MyFx");
    Link(src, *fx);
    // After MyFx is deleted and Blur is placed, no function text remains; placing MyFx again
    // brings its text back exactly once.
    EXPECT_NE(wp.CollectFunctions(*fx), "");
    wp.DeleteFilter(*fx);
    clsFilter& blur = Place("Blur");
    Link(src, blur);
    EXPECT_EQ(wp.CollectFunctions(blur), "");
    fx = &Place("MyFx");
    Link(blur, *fx);
    EXPECT_EQ(wp.CollectFunctions(*fx),
              "# demo\r\nFunction MyFx(clip c, int n)\r\n{c.Blur(1.0)\r\n}\r\n\r\n");
}
