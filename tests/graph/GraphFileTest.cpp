// Saving a sub-graph as a graph file and placing it again.
#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/clsManDefs.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tov;
using namespace tov::test;

namespace {

// Fixture for saving and placing graph files. Each test gets its own temporary folder as the
// program folder, so every saved graph lands under its "xml" folder and no test sees another's
// files.
class GraphFileTest : public GraphTest {
protected:
    GraphFileTest() : folder("graphfile") { wp.Options().ProgramFolder = folder.Path(); }

    // Path of the file a graph named `name` is saved to. For "Chain" that is the folder's
    // "xml/tovGRF - Chain.xml"; the directory-listing tests check this exact file name.
    std::string PathOf(const std::string& name) {
        return folder.File("xml/tovGRF - " + name + ".xml");
    }

    // The saved file's graph element, parsed afresh.
    pugi::xml_node GraphElement(const std::string& name) {
        // The parsed document is kept in the member `saved` because the returned node points into
        // it. The node stays valid until the next call replaces the document.
        saved = std::make_unique<pugi::xml_document>();
        // EXPECT rather than ASSERT, because the helper returns a value. If the file does not
        // load, the lookup below yields an empty node, and the caller's checks then fail on that
        // node.
        EXPECT_TRUE(saved->load_file(PathOf(name).c_str()));
        // "//graph" finds the first graph element at any depth, so the helper does not depend on
        // the wrapper elements around it.
        return saved->select_node("//graph").node();
    }

    // Element name, objectname and variable of each filter element, in file order.
    std::vector<std::string> Elements(const std::string& name) {
        std::vector<std::string> out;
        pugi::xml_document doc; // its own, so that elements read before stay valid
        EXPECT_TRUE(doc.load_file(PathOf(name).c_str()));
        // Children are visited in document order, so the vector shows the order in which the saver
        // wrote the filters.
        for (pugi::xml_node e : doc.select_node("//graph").node().children()) {
            // A missing attribute reads as an empty value. Each entry looks like "filter Blur v2".
            out.push_back(std::string(e.name()) + " " + e.attribute("objectname").value() + " " +
                          e.attribute("variable").value());
        }
        return out;
    }

    // Loads the saved file into `defs` only the first time a name is asked for; later calls reuse
    // the object already there. A test that rewrites a file under the same name must remove the
    // object first to see the new contents, as the bad-value test does.
    const clsObject& Loaded(const std::string& name) {
        if (!defs.Objects().Exists(name)) {
            // LoadUserGraph returns the name of the graph it loaded, and it must match the file's
            // name.
            EXPECT_EQ(defs.LoadUserGraph(PathOf(name)), name);
        }
        // Dereferenced without a check, because the object exists either from before or from the
        // load just above.
        return *defs.Objects().Item(name);
    }

    // Filter numbered `n` in the test's own workplace, looked up by the key "V" plus the number.
    // The filter is assumed to exist.
    clsFilter& F(int n) { return *wp.Filters().Item("V" + std::to_string(n)); }
    clsFilter* Feed(clsFilter& f, int input = 0) {
        // The filter whose output reaches input `input` of `f`. It is nullptr when that input is
        // open, and the tests compare against that.
        return wp.GetTargetFilter(*f.InputList().at(input));
    }
    std::string RunScript() {
        // The script is assembled from whatever feeds the output node. With no feed there is
        // nothing to assemble, so an empty string comes back.
        clsFilter* r = Feed(wp.OutputFilter());
        return r == nullptr ? std::string() : wp.AssembleScript(*r, wp.OutputFilter());
    }

    TempFolder folder;
    // Catalogue that loaded graphs are kept in for the length of one test; see Loaded.
    clsManDefs defs;
    // Owner of the document whose node GraphElement last returned.
    std::unique_ptr<pugi::xml_document> saved;
};

// A second, empty workplace for placing what the first one saved.
struct FreshWorkplace {
    // The workplace is built on this struct's own icon array. Its source control is set to the
    // first icon before Init is called.
    FreshWorkplace() : wp(icons, nullptr) {
        wp.SetSourceControl(icons.Icon0());
        wp.Init();
    }
    // Declared before `wp` on purpose: members are constructed in declaration order, and `wp` is
    // handed `icons` in its constructor.
    HeadlessIconArray icons;
    clsWorkplace wp;
};

} // namespace

// Saving from the output node writes the instruction "Connect('root')". The filter elements follow
// from the top down, Blur before the AVISource that feeds it.
TEST_F(GraphFileTest, SavedFromTheOutputNodeAndPlacedOnABusyWorkplace) {
    clsFilter& src = Place("AVISource", 300, 20); // v1
    clsFilter& blur = Place("Blur", 340, 120);    // v2
    Link(src, blur);
    Link(blur, wp.OutputFilter());
    EXPECT_EQ(wp.Savegraph(wp.OutputFilter(), "Chain", "Pic", "two filters"), "Chain");

    pugi::xml_node g = GraphElement("Chain");
    EXPECT_STREQ(g.attribute("instruction").value(), "Connect('root')");
    EXPECT_EQ(Elements("Chain"),
              (std::vector<std::string>{"filter Blur v2", "filter AVISource v1"}));
    // Blur's first parameter is its clip. It holds the variable of its source, "v1", which is how
    // the file records the link.
    EXPECT_STREQ(g.first_child().child("parameters").first_child().attribute("value").value(),
                 "v1");

    // Placing the two Version filters takes numbers 3 and 4, so the placed copy must be numbered
    // from 5.
    Place("Version"); // v3
    Place("Version"); // v4: the next free numbers are 5 and 6
    wp.NewObject(Loaded("Chain"), 100, 200);
    EXPECT_EQ(F(5).ObjectName, "Blur");
    EXPECT_EQ(F(6).ObjectName, "AVISource");
    // The layout it was saved with, its root (Blur) at the drop point: no cascade.
    EXPECT_EQ(F(5).Control().Left(), 100);
    EXPECT_EQ(F(5).Control().Top(), 200);
    EXPECT_EQ(F(6).Control().Left(), 60);
    EXPECT_EQ(F(6).Control().Top(), 100);
    EXPECT_TRUE(F(6).Control().Visible());
    EXPECT_EQ(Feed(F(5)), &F(6));
    // The clip value is renumbered from the file's "v1" to the placed source's "v6". The tooltip
    // shows the same new number.
    EXPECT_EQ(F(5).Params().Item("clip")->Value, "v6");
    EXPECT_EQ(F(5).Control().ToolTipText(), "v5 = Blur( v6, 1.0)");
    // The new graph replaced the old feed of the output node; the old chain stays.
    EXPECT_EQ(Feed(wp.OutputFilter()), &F(5));
    EXPECT_EQ(Feed(blur), &src);
}

// Saved from an ordinary filter, the instruction is a bare "Connect()". The placed copy then gets
// no link to the output node, whose feed stays the original Blur.
TEST_F(GraphFileTest, SavedFromAFilterPlacesUnconnected) {
    clsFilter& src = Place("AVISource");
    clsFilter& blur = Place("Blur");
    Link(src, blur);
    Link(blur, wp.OutputFilter());
    wp.Savegraph(blur, "Loose", "", "");
    EXPECT_STREQ(GraphElement("Loose").attribute("instruction").value(), "Connect()");
    wp.NewObject(Loaded("Loose"), 0, 0);
    EXPECT_EQ(Feed(wp.OutputFilter()), &blur);
    // The placed Blur is V3 and its source V4: numbered top first, like the file.
    EXPECT_EQ(Feed(F(3)), &F(4));
    EXPECT_EQ(F(3).ParentConnector()->Connection(), nullptr);
}

// Layer's inputs are filled at connectors Child1 and Child3, and Three's at Child1 and Child3,
// leaving Child2 open. The expected order visits each filter's inputs in connector order, depth
// first, so a first input's whole subtree is written before the second input's.
TEST_F(GraphFileTest, PreOrderWithTheFirstInputsSubGraphFirst) {
    clsFilter& layer = Place("Layer");    // v1
    clsFilter& three = Place("Three");    // v2
    clsFilter& blur = Place("Blur");      // v3
    clsFilter& a = Place("AVISource");    // v4
    clsFilter& bars = Place("ColorBars"); // v5
    clsFilter& ver = Place("Version");    // v6
    Link(three, layer, "Child3");
    Link(blur, layer, "Child1");
    Link(a, blur);
    Link(bars, three, "Child3");
    Link(ver, three, "Child1"); // Child2 of Three stays open
    Link(layer, wp.OutputFilter());
    wp.Savegraph(layer, "Tree", "", "");
    EXPECT_EQ(
        Elements("Tree"),
        (std::vector<std::string>{"filter Layer v1", "filter Blur v3", "filter AVISource v4",
                                  "filter Three v2", "filter Version v6", "filter ColorBars v5"}));
    // The open input is not written; its clip value is, empty.
    pugi::xml_node threeElement = GraphElement("Tree").find_child_by_attribute("variable", "v2");
    // "b" is the clip parameter of Three's open middle input. It is written with an empty value,
    // and no element stands for it.
    EXPECT_STREQ(threeElement.child("parameters")
                     .find_child_by_attribute("paramname", "b")
                     .attribute("value")
                     .value(),
                 "");

    // Placed again, the numbers follow the file: Layer 1, Blur 2, AVISource 3, Three 4,
    // Version 5, ColorBars 6, linked as before.
    FreshWorkplace other;
    // A fresh workplace has no numbered filters yet, so the placed filters take 1 to 6 in file
    // order.
    other.wp.NewObject(Loaded("Tree"), 0, 0);
    auto f = [&](int n) { return other.wp.Filters().Item("V" + std::to_string(n)).get(); };
    auto feed = [&](int n, int input) {
        return other.wp.GetTargetFilter(*f(n)->InputList().at(input));
    };
    std::vector<std::string> names;
    for (int n = 1; n <= 6; ++n) {
        names.push_back(f(n)->ObjectName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Layer", "Blur", "AVISource", "Three", "Version",
                                               "ColorBars"}));
    EXPECT_EQ(feed(1, 0), f(2));
    EXPECT_EQ(feed(2, 0), f(3));
    EXPECT_EQ(feed(1, 1), f(4));
    EXPECT_EQ(feed(4, 0), f(5));
    // Three's middle input was open in the file and stays open after placing.
    EXPECT_EQ(feed(4, 1), nullptr);
    EXPECT_EQ(feed(4, 2), f(6));
    // Five links: Layer–Blur, Blur–AVISource, Layer–Three, Three–Version and Three–ColorBars. None
    // goes to the output node, because the graph was saved from a filter.
    EXPECT_EQ(other.wp.Connections().Count(), 5u);
}

TEST_F(GraphFileTest, FilterElementCarriesItsAttributesAndParametersInOrder) {
    clsFilter& bars = Place("ColorBars");
    bars.Params().Item("width")->Value = "320";
    // The description holds markup characters on purpose; the check below shows they come back
    // from the file unchanged.
    wp.Savegraph(bars, "One", "Colorbars", "a <test> & \"quote\"");
    std::string text = ReadFileWhole(PathOf("One"));
    // rfind with start position 0 can only match at position 0, so this checks that the text
    // begins with the XML declaration. The next line checks that the declaration names no
    // encoding.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
    EXPECT_EQ(text.find("encoding"), std::string::npos);
    pugi::xml_node g = GraphElement("One");
    std::vector<std::string> names;
    for (pugi::xml_attribute a : g.attributes()) {
        names.push_back(a.name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"objectname", "picture", "description", "instruction"}));
    EXPECT_STREQ(g.attribute("description").value(), "a <test> & \"quote\"");
    // The graph element's grandparent is the file's root element, which carries a non-empty save
    // date.
    EXPECT_STREQ(g.parent().parent().name(), "Tovalis-graph-file");
    EXPECT_FALSE(std::string(g.parent().parent().attribute("date").value()).empty());

    pugi::xml_node f = g.first_child();
    names.clear();
    for (pugi::xml_attribute a : f.attributes()) {
        names.push_back(a.name());
    }
    // Attribute order of a filter element as the saver writes it, ending with the saved position.
    EXPECT_EQ(names,
              (std::vector<std::string>{"objectname", "category", "plugin", "plugindescription",
                                        "functype", "description", "variable", "picture",
                                        "colorspaces", "helpfile", "left", "top"}));
    EXPECT_STREQ(f.attribute("picture").value(), "Effects");
    EXPECT_STREQ(f.attribute("helpfile").value(), "ColorBars");
    ASSERT_STREQ(f.first_child().name(), "parameters");
    EXPECT_STREQ(f.last_child().name(), "codelines");
    // A plain catalogue filter has a codelines element with nothing inside it.
    EXPECT_FALSE(f.last_child().first_child());
    pugi::xml_node p = f.first_child().first_child();
    names.clear();
    for (pugi::xml_attribute a : p.attributes()) {
        names.push_back(a.name());
    }
    // Attribute order of each parameter element. "value" carries the 320 set on the width above.
    EXPECT_EQ(names,
              (std::vector<std::string>{"paramname", "paramtype", "value", "isoptional", "max",
                                        "min", "paramlist", "paramstep", "description"}));
    EXPECT_STREQ(p.attribute("value").value(), "320");
    EXPECT_STREQ(p.attribute("isoptional").value(), "False");
}

// MyFx is a user function, so its element is named "userfunction" and its code is kept as
// codelines. The test follows that list across a save, a place and a second save.
TEST_F(GraphFileTest, AUserFunctionGainsOneEmptyLinePerSave) {
    clsFilter& src = Place("AVISource");
    clsFilter& fx = Place("MyFx");
    Link(src, fx);
    auto lines = [&](const std::string& name) {
        std::vector<std::string> out;
        pugi::xml_node e = GraphElement(name).find_child_by_attribute("objectname", "MyFx");
        EXPECT_STREQ(e.name(), "userfunction");
        for (pugi::xml_node l : e.child("codelines").children()) {
            out.push_back(l.attribute("text").value());
        }
        return out;
    };
    wp.Savegraph(fx, "Fx", "", "");
    // The first save writes the one code line followed by one empty line.
    EXPECT_EQ(lines("Fx"), (std::vector<std::string>{"c.Blur(1.0)", ""}));
    wp.NewObject(Loaded("Fx"), 0, 0); // v3 MyFx, v4 AVISource
    wp.Savegraph(F(3), "Fx2", "", "");
    // Saving the placed copy adds another empty line, so each save-and-place round grows the list
    // by one.
    EXPECT_EQ(lines("Fx2"), (std::vector<std::string>{"c.Blur(1.0)", "", ""}));
    // The placed filter's text puts each of Fx's two code lines, "c.Blur(1.0)" and "", inside the
    // braces, each followed by CRLF. That gives "{c.Blur(1.0)\r\n\r\n}".
    EXPECT_EQ(F(3).FunctionText, "# demo\r\nFunction MyFx(clip c, int n)\r\n{c.Blur(1.0)\r\n\r\n}");
}

TEST_F(GraphFileTest, SavingUnderAnExistingNameReplacesTheFile) {
    clsFilter& bars = Place("ColorBars");
    clsFilter& ver = Place("Version");
    wp.Savegraph(bars, "Same", "", "");
    wp.Savegraph(ver, "Same", "", "");
    EXPECT_EQ(Elements("Same"), (std::vector<std::string>{"filter Version v2"}));
    std::vector<std::string> left;
    // The whole folder is listed, so a temporary file left beside the graph would show up.
    for (const auto& e : std::filesystem::directory_iterator(folder.File("xml"))) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"tovGRF - Same.xml"})) << "no temporary file stays";
}

TEST_F(GraphFileTest, ANameThatDiffersOnlyInCaseReplacesTheFileAndTheStartFindsItOnce) {
    clsFilter& bars = Place("ColorBars");
    clsFilter& ver = Place("Version");
    wp.Savegraph(bars, "autoload", "", "");
    // The names differ only in letter case. A single file remains, spelled as in the later save,
    // and holds the later graph.
    wp.Savegraph(ver, "Autoload", "", "");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder.File("xml"))) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"tovGRF - Autoload.xml"}));
    EXPECT_EQ(Elements("Autoload"), (std::vector<std::string>{"filter Version v2"}));
    EXPECT_EQ(Loaded("Autoload").ObjectName, "Autoload");
}

TEST_F(GraphFileTest, ABadNameIsRefusedBeforeAnythingIsWritten) {
    clsFilter& bars = Place("ColorBars");
    // Covers an empty name, a forward slash, "..", and a backslash. Each must be refused with
    // FormatError.
    for (const char* name : {"", "a/b", "..", "a\\b"}) {
        EXPECT_THROW(wp.Savegraph(bars, name, "", ""), FormatError) << name;
    }
    // The xml folder is never created, so the refusal comes before any write.
    EXPECT_FALSE(std::filesystem::exists(folder.File("xml")));
}

TEST_F(GraphFileTest, AnOutputNodeWithoutFeedHasNothingToSave) {
    // The output node has no feed, so there is nothing to save. Savegraph throws GraphError, and
    // no file is left behind.
    EXPECT_THROW(wp.Savegraph(wp.OutputFilter(), "Empty", "", ""), GraphError);
    EXPECT_FALSE(std::filesystem::exists(PathOf("Empty")));
}

TEST_F(GraphFileTest, RoundTripGivesTheSameScript) {
    // Numbered in pre-order, so that the placed copy gets the very same numbers.
    clsFilter& layer = Place("Layer");
    clsFilter& blur = Place("Blur");
    clsFilter& src = Place("AVISource");
    clsFilter& plug = Place("MyFilter");
    clsFilter& bars = Place("ColorBars");
    Link(blur, layer, "Child1");
    Link(src, blur);
    Link(plug, layer, "Child3");
    Link(bars, plug);
    Link(layer, wp.OutputFilter());
    layer.Params().Item("op")->Value = "mul";
    // Plug-in mode and path affect the assembled script. They are set before the first script is
    // taken.
    wp.Options().PluginMode = "registry";
    wp.Options().Pluginpath = "/p";
    std::string before = RunScript();
    wp.Savegraph(wp.OutputFilter(), "Round", "", "");

    FreshWorkplace other;
    // The options are copied before the copy's script is assembled, so both scripts are built with
    // the same plug-in settings.
    other.wp.Options() = wp.Options();
    other.wp.NewObject(Loaded("Round"), 0, 0);
    clsFilter* r = other.wp.GetTargetFilter(*other.wp.OutputFilter().InputList()[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(other.wp.AssembleScript(*r, other.wp.OutputFilter()), before);
}

TEST_F(GraphFileTest, AValueThatWouldBreakTheScriptIsRefusedNamingFilterAndValue) {
    // A double quote, an embedded CRLF with a second statement, and a trailing line feed.
    // Savegraph writes each one, and only placing refuses it.
    for (const std::string bad : {"a\"b", "a\r\nv9 = Evil()", "line\n"}) {
        // Each round places another AVISource in the test's workplace, so its number differs from
        // round to round.
        clsFilter& src = Place("AVISource");
        src.Params().Item("filename")->Value = bad;
        wp.Savegraph(src, "Bad", "", "");
        FreshWorkplace other;
        // Drops the object loaded in the previous round, so that Loaded reads the file just
        // rewritten under the same name.
        if (defs.Objects().Exists("Bad")) {
            defs.Objects().Remove("Bad");
        }
        try {
            other.wp.NewObject(Loaded("Bad"), 0, 0);
            ADD_FAILURE() << "a graph with the value '" << bad << "' was placed";
        } catch (const FormatError& e) {
            // The message must name both the filter and the reason.
            EXPECT_NE(std::string(e.what()).find("AVISource"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("double quote or a line break"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(GraphFileTest, ATenThousandFilterChainSavesAndPlaces) {
    constexpr int n = 10000;
    clsFilter* last = &Place("ColorBars");
    // Builds a chain of one ColorBars and 9,999 Blurs, each fed by the one before. The last Blur
    // feeds the output node.
    for (int i = 1; i < n; ++i) {
        clsFilter& next = Place("Blur");
        ASSERT_NE(Link(*last, next), nullptr);
        last = &next;
    }
    Link(*last, wp.OutputFilter());
    wp.Savegraph(wp.OutputFilter(), "Long", "", "");
    FreshWorkplace other;
    other.wp.NewObject(Loaded("Long"), 0, 0);
    // 10,000 filters plus the output node.
    EXPECT_EQ(other.wp.Filters().Count(), static_cast<std::size_t>(n + 1));
    // CountGraphFilter returns its count as text. The 10,001 counted here match the workplace's
    // count above.
    EXPECT_EQ(other.wp.CountGraphFilter(other.wp.OutputFilter(), 0), std::to_string(n + 1));
    // Pre-order numbering: the top of the chain is 1, the source last.
    EXPECT_EQ(other.wp.Filters().Item("V10000")->ObjectName, "ColorBars");
    EXPECT_EQ(other.wp.Filters().Item("V1")->Params().Item("clip")->Value, "v2");
}

// Files written by hand or damaged: what the placing does with them.
class GraphPlacingTest : public GraphFileTest {
protected:
    // Writes a hand-made graph file under `name` with the given instruction and body, then loads
    // it. The name and instruction go into the text unescaped. Because Loaded reuses loaded names,
    // each name can carry only one body per test.
    const clsObject& FromText(const std::string& name, const std::string& instruction,
                              const std::string& body) {
        std::string path = PathOf(name);
        std::filesystem::create_directories(folder.File("xml"));
        WriteFileAtomic(path,
                        "<?xml version=\"1.0\"?><Tovalis-graph-file><objects><graph objectname=\"" +
                            name + "\" picture=\"\" description=\"\" instruction=\"" + instruction +
                            "\">" + body + "</graph></objects></Tovalis-graph-file>");
        return Loaded(name);
    }
    static std::string Element(const std::string& name, const std::string& variable,
                               const std::string& params, const std::string& type = "filter") {
        // FilterXml builds the element with the placeholder variable "zz"; the next lines replace
        // it.
        std::string x = FilterXml(name, params, "Core", type);
        std::size_t at = x.find("variable=\"zz\"");
        // 13 is the length of `variable="zz"`: 8 letters, '=', and 4 characters for the quoted
        // "zz". If the placeholder were missing, `at` would be npos and replace would throw
        // std::out_of_range.
        return x.replace(at, 13, "variable=\"" + variable + "\"");
    }
};

TEST_F(GraphPlacingTest, AClipValueThatNamesNoElementLeavesTheInputOpen) {
    // The file's "v1" must not bind to this unrelated filter, which happens to hold number 1 here.
    clsFilter& bystander = Place("ColorBars"); // v1: the old value v1 must not reach it
    const clsObject& g =
        FromText("Open", "Connect('root')",
                 Element("Blur", "v7", "clip clip v1 False;float amount 1.0 False") +
                     Element("Sharpen", "v8", "clip clip nothing False;float amount 1 False") +
                     Element("Layer", "v9",
                             "clip base  False;clip overlay v7 False;string op add "
                             "False;int level 1 False"));
    wp.NewObject(g, 0, 0); // v2 Blur, v3 Sharpen, v4 Layer
    // The Blur's clip named v1, which no element in the file has, so its input stays open. Its
    // clip value is emptied and its tooltip reports the missing clip.
    EXPECT_EQ(Feed(F(2)), nullptr);
    EXPECT_EQ(F(2).Params().Item("clip")->Value, "");
    EXPECT_EQ(F(2).Control().ToolTipText(), "Missing clip in Function: Blur");
    // Sharpen's clip named "nothing", which no element has, so its value is emptied too.
    EXPECT_EQ(F(3).Params().Item("clip")->Value, "");
    EXPECT_EQ(bystander.ParentConnector()->Connection(), nullptr);
    // Blur's output feeds the Layer that names it and, as the graph's top, the output node.
    EXPECT_EQ(Feed(F(4), 1), &F(2));
    EXPECT_EQ(Feed(wp.OutputFilter()), &F(2));
}

TEST_F(GraphPlacingTest, VariablesMatchWithoutLetterCase) {
    const clsObject& g =
        FromText("Case", "Connect()",
                 Element("Blur", "V2", "clip clip v3 False;float amount 1 False") +
                     Element("ColorBars", "v3", "int width 1 False;int height 1 False"));
    wp.NewObject(g, 0, 0);
    // Blur's variable "V2" and ColorBars' "v3" still link through Blur's clip value "v3", although
    // the letter case differs.
    EXPECT_EQ(Feed(F(1)), &F(2));
}

TEST_F(GraphPlacingTest, ACycleInTheFileIsNotLinked) {
    const clsObject& g =
        FromText("Ring", "Connect()",
                 Element("Blur", "v1", "clip clip v2 False;float amount 1 False") +
                     Element("Sharpen", "v2", "clip clip v1 False;float amount 1 False") +
                     Element("Blur", "v3", "clip clip v3 False;float amount 1 False"));
    wp.NewObject(g, 0, 0);
    // The first link, v1 fed by v2, is made. The link from v1 back into v2 and v3's link to itself
    // would each close a loop, so they are dropped and their clip values emptied.
    EXPECT_EQ(Feed(F(1)), &F(2));
    EXPECT_EQ(Feed(F(2)), nullptr);
    EXPECT_EQ(F(2).Params().Item("clip")->Value, "");
    EXPECT_EQ(Feed(F(3)), nullptr);
    EXPECT_EQ(F(3).Params().Item("clip")->Value, "");
}

TEST_F(GraphPlacingTest, ABrokenFileLeavesTheWorkplaceAsItWas) {
    clsFilter& src = Place("AVISource");
    clsFilter& blur = Place("Blur");
    Link(src, blur);
    Link(blur, wp.OutputFilter());
    // A valid element that each broken body starts with, so a failure must undo a filter that was
    // already read.
    const std::string ok = Element("ColorBars", "v1", "int width 1 False;int height 1 False");
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"Twice", ok + ok},
        {"Nested", ok + "<graph objectname=\"x\"/>"},
        {"BadFlag", ok + Element("Blur", "v2", "clip clip v1 maybe;float amount 1 False")},
        {"FourInputs",
         ok + Element("Four", "v2", "clip a  False;clip b  False;clip c  False;clip d  False")},
        {"SameParameter", ok + Element("Blur", "v2", "clip clip v1 False;clip clip v1 False")},
    };
    for (const Case& c : cases) {
        // Any error type derived from Error passes here. What matters is that the workplace is
        // unchanged afterwards.
        EXPECT_THROW(wp.NewObject(FromText(c.name, "Connect('root')", c.body), 0, 0), Error)
            << c.name;
        // The output node plus the two filters placed above. The index list, the icon count and
        // the output node's feed must also be as before.
        EXPECT_EQ(wp.Filters().Count(), 3u) << c.name;
        EXPECT_EQ(wp.FilterIndexList(), "0 1 2") << c.name;
        EXPECT_EQ(icons.Count(), 3u) << c.name;
        EXPECT_EQ(Feed(wp.OutputFilter()), &blur) << c.name;
    }
}

TEST_F(GraphPlacingTest, CommentsAndAnEmptyGraphPlaceNothingAmiss) {
    const clsObject& empty = FromText("Nothing", "Connect('root')", "<!-- none -->");
    wp.NewObject(empty, 0, 0);
    // An empty graph adds nothing to the output node, which is the only filter.
    EXPECT_EQ(wp.Filters().Count(), 1u);
    const clsObject& commented =
        FromText("Commented", "Connect('root')",
                 "<!-- c -->" + Element("ColorBars", "v1", "int width 1 False;int height 1 False"));
    wp.NewObject(commented, 50, 50);
    // The comment before the element is passed over. The one filter lands at the drop point and,
    // through 'root', feeds the output node.
    EXPECT_EQ(F(1).Control().Left(), 50);
    EXPECT_EQ(F(1).Control().Top(), 50);
    EXPECT_EQ(Feed(wp.OutputFilter()), &F(1));
}

// A file written without positions (by hand, or before they were saved): the tree above its
// root at the drop point, laid out as Organize would, and a filter no link reaches beside it.
TEST_F(GraphPlacingTest, AGraphWithoutPositionsIsLaidOutAsATree) {
    const clsObject& g =
        FromText("Bare", "Connect()",
                 Element("Layer", "v1",
                         "clip base v2 False;clip overlay v3 False;string op add False;int "
                         "level 1 False") +
                     Element("ColorBars", "v2", "int width 1 False;int height 1 False") +
                     Element("ColorBars", "v3", "int width 1 False;int height 1 False") +
                     Element("ColorBars", "v4", "int width 1 False;int height 1 False"));
    wp.NewObject(g, 200, 300);
    auto at = [&](int n) { return std::pair{F(n).Control().Left(), F(n).Control().Top()}; };
    // With no saved positions, the root sits at the drop point. Its two inputs sit 96 higher, 40
    // to the left and 40 to the right. The unlinked v4 sits at the root's height, 80 to its right.
    EXPECT_EQ(at(1), std::pair(200, 300));
    EXPECT_EQ(at(2), std::pair(160, 204));
    EXPECT_EQ(at(3), std::pair(240, 204));
    EXPECT_EQ(at(4), std::pair(280, 300));
}
