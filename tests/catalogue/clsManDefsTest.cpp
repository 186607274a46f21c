/*
 * Exercises clsManDefs as it loads definition XML into a keyed collection of clsObject entries and
 * filters those entries through an IFunctionOracle. It also answers property and parameter-list
 * queries and writes parameter values and graph descriptions back to the source file. Each test
 * writes its XML into a TempFolder with WriteFileAtomic, built from Defs and the shared FilterXml
 * helper, then loads it before querying or saving. LoadObjects returns "" on success and "0" for a
 * file that cannot be read or parsed. A broken element instead throws, keeping the entries added
 * before it.
 */
#include "catalogue/clsManDefs.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "base/IFunctionOracle.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace tov;
using namespace tov::test;

namespace {

// Appends each queried name to asked in call order and answers from the known set. Enabled only
// reports the flag, which lets tests see whether loading consults IsFunction at all.
class FakeOracle : public IFunctionOracle {
public:
    FakeOracle(bool enabled, std::set<std::string> known)
        : enabled_(enabled), known_(std::move(known)) {}
    bool Enabled() const override { return enabled_; }
    bool IsFunction(const std::string& name) override {
        asked.push_back(name);
        return known_.count(name) != 0;
    }
    std::vector<std::string> asked;

private:
    bool enabled_;
    std::set<std::string> known_;
};

// Wraps body in a tovalis root after an XML declaration and a comment. The comment lets the save
// test confirm that a rewrite keeps nodes other than elements.
std::string Defs(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<!-- test definitions -->\n<tovalis>\n" + body +
           "\n</tovalis>\n";
}

// Every test writes into its own TempFolder named mandefs. Write returns the full path, which
// LoadObjects later records as each object's SourceFile.
class clsManDefsTest : public ::testing::Test {
protected:
    clsManDefsTest() : folder("mandefs") {}
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder.File(name);
        WriteFileAtomic(path, text);
        return path;
    }
    TempFolder folder;
};

// Blur sits inside a group element while the other two are top-level, so loading must find filters
// at any depth and keep document order. Sharpen gets "core" as FilterXml's third argument.
const std::string ThreeFilters =
    Defs("<group>" + FilterXml("Blur", "clip clip  False;float amount 1.0 False") + "</group>\n" +
         FilterXml("Sharpen", "clip clip  False;float amount 0.5 False", "core") + "\n" +
         FilterXml("Levels", "clip clip  False;string mode fast False"));

} // namespace

// With the oracle disabled all three filters are kept and the oracle is never asked. CountObjects
// matches the type with letter case, so "Filter" counts none.
TEST_F(clsManDefsTest, LinkDisabledAdmitsEveryFilterWithItsParts) {
    FakeOracle oracle(false, {});
    clsManDefs defs(&oracle);
    std::string path = Write("defs.xml", ThreeFilters);
    EXPECT_EQ(defs.LoadObjects(path), "");
    EXPECT_TRUE(oracle.asked.empty()) << "a disabled link was asked";
    ASSERT_EQ(defs.CountObjects("filter"), 3);
    EXPECT_EQ(defs.CountObjects("Filter"), 0);
    std::vector<std::string> names;
    for (auto& o : defs.Objects()) {
        names.push_back(o->ObjectName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Blur", "Sharpen", "Levels"}));
    // Item finds the entry whatever the letter case of the name, so "blur" returns Blur. Its help
    // file takes the core path, while Sharpen's lower-case "core" sends it to the external one.
    const clsObject& blur = *defs.Objects().Item("blur");
    EXPECT_EQ(blur.ObjectType, "filter");
    EXPECT_EQ(blur.Picture, "Effects");
    EXPECT_EQ(blur.HelpFile, "\\corefilters\\Blur.htm");
    EXPECT_EQ(defs.Objects().Item("Sharpen")->HelpFile, "\\externalfilters\\Sharpen.htm")
        << "the plug-in test counts letter case";
    EXPECT_EQ(blur.SourceFile, path);
    // Blur's spec lists two parameters, so two parameter nodes are kept, along with a handle to
    // its codelines element.
    EXPECT_EQ(blur.xmlParamNodes.size(), 2u);
    EXPECT_STREQ(blur.xmlCodelinesNode.name(), "codelines");
    EXPECT_EQ(defs.DefinitionsFile(), path);
}

// The oracle is asked once per filter in document order, and only the names it knows survive, so
// Sharpen is left out.
TEST_F(clsManDefsTest, LinkEnabledAdmitsOnlyKnownFunctions) {
    FakeOracle oracle(true, {"Blur", "Levels"});
    clsManDefs defs(&oracle);
    defs.LoadObjects(Write("defs.xml", ThreeFilters));
    EXPECT_EQ(oracle.asked, (std::vector<std::string>{"Blur", "Sharpen", "Levels"}));
    EXPECT_EQ(defs.CountObjects("filter"), 2);
    EXPECT_FALSE(defs.Objects().Exists("Sharpen"));
}

// A parse error and a missing file both return "0" instead of throwing. A root holding no filters
// returns "" and leaves the collection empty.
TEST_F(clsManDefsTest, UnparsableAndEmptyFiles) {
    clsManDefs defs;
    EXPECT_EQ(defs.LoadObjects(Write("bad.xml", "<tovalis><filter></tovalis>")), "0");
    EXPECT_EQ(defs.LoadObjects(folder.File("missing.xml")), "0");
    EXPECT_EQ(defs.LoadObjects(Write("empty.xml", Defs(""))), "");
    EXPECT_EQ(defs.Objects().Count(), 0u);
}

// Each broken second element aborts the load with an Error naming the file. The first filter stays
// and the third is never reached. A new clsManDefs per case keeps the cases apart, and "BLUR"
// counts as a duplicate of Blur.
TEST_F(clsManDefsTest, ABrokenElementStopsTheLoadKeepingEarlierEntries) {
    struct Case {
        const char* what;
        std::string second;
    } cases[] = {
        {"no picture", "<filter objectname=\"NoPic\" description=\"\" helpfile=\"x\" "
                       "plugin=\"Core\"><parameters/><codelines/></filter>"},
        {"one child", "<filter objectname=\"OneChild\" description=\"\" picture=\"x\" "
                      "helpfile=\"x\" plugin=\"Core\"><parameters/></filter>"},
        {"duplicate", FilterXml("BLUR", "")},
    };
    for (const auto& c : cases) {
        clsManDefs defs;
        std::string path =
            Write("broken.xml", Defs(FilterXml("Blur", "") + c.second + FilterXml("Later", "")));
        try {
            defs.LoadObjects(path);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("broken.xml"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(defs.Objects().Exists("Blur")) << c.what;
        EXPECT_FALSE(defs.Objects().Exists("Later")) << c.what;
    }
}

// IsObject compares exact names, so "blur" is not found. The collection key ignores letter case,
// though, so adding "blur" collides with Blur and throws KeyError.
TEST_F(clsManDefsTest, IsObjectCountsLetterCaseButKeysDoNot) {
    clsManDefs defs;
    defs.LoadObjects(Write("defs.xml", ThreeFilters));
    EXPECT_TRUE(defs.IsObject("Blur"));
    EXPECT_FALSE(defs.IsObject("blur"));
    auto other = std::make_unique<clsObject>();
    other->ObjectName = "blur";
    EXPECT_THROW(defs.AddObject(std::move(other)), KeyError);
}

TEST_F(clsManDefsTest, QueriesAndTheirErrors) {
    clsManDefs defs;
    // The replace below searches for the first paramlist="" after the word mode, which is the mode
    // parameter's attribute, and swaps those 12 characters for one holding "fast slow".
    std::string xml = Defs(FilterXml("Levels", "clip clip  False;string mode fast False"));
    // A paramlist on one parameter.
    xml.replace(xml.find("paramlist=\"\"", xml.find("mode")), 12, "paramlist=\"fast slow\"");
    defs.LoadObjects(Write("defs.xml", xml));
    // An unknown object is a KeyError, while an unknown attribute or parameter is a FormatError. A
    // parameter without a paramlist gives "".
    EXPECT_EQ(defs.ObjectProperty("Levels", "category"), "Test");
    EXPECT_EQ(defs.ObjectProperty("levels", "helpfile"), "Levels");
    EXPECT_EQ(defs.GetParamlist("Levels", "mode"), "fast slow");
    EXPECT_EQ(defs.GetParamlist("Levels", "clip"), "");
    EXPECT_THROW(defs.ObjectProperty("Nothing", "category"), KeyError);
    EXPECT_THROW(defs.ObjectProperty("Levels", "colour"), FormatError);
    EXPECT_THROW(defs.GetParamlist("Levels", "strength"), FormatError);
}

// The apostrophe in Bob's is matched as plain text. A parameter name shaped like a query clause
// matches nothing and throws. Saving n for Bob's changes only that filter's node in the rewritten
// file, leaving Other's value at 2.
TEST_F(clsManDefsTest, ApostrophesInNamesNeitherBreakNorInjectAQuery) {
    clsManDefs defs;
    defs.LoadObjects(Write("defs.xml", Defs(FilterXml("Bob's", "int n 1 False") +
                                            FilterXml("Other", "int n 2 False"))));
    EXPECT_EQ(defs.ObjectProperty("Bob's", "objectname"), "Bob's");
    EXPECT_THROW(defs.GetParamlist("Bob's", "n' or '1'='1"), FormatError);
    defs.SaveObjectParamValue("Bob's", "n", "7");
    clsManDefs reread;
    reread.LoadObjects(defs.DefinitionsFile());
    EXPECT_EQ(reread.Objects().Item("Bob's")->xmlParamNodes[0].attribute("value").as_string(),
              std::string("7"));
    EXPECT_EQ(reread.Objects().Item("Other")->xmlParamNodes[0].attribute("value").as_string(),
              std::string("2"));
}

// After SaveObjectParamValue, the in-memory parameter node holds 1.5, and the rewritten file
// carries the same value into a fresh load.
TEST_F(clsManDefsTest, ParameterEditRewritesTheFileAndBecomesTheStartingValue) {
    clsManDefs defs;
    std::string path = Write("defs.xml", ThreeFilters);
    defs.LoadObjects(path);
    defs.SaveObjectParamValue("Blur", "amount", "1.5");
    // The next filter placed starts with the new value, in this run ...
    HeadlessIconArray icons;
    // The workplace gets the headless array's first icon as its source control before Init.
    // NewObject then builds a filter from the Blur definition at position 0, 0.
    clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    clsFilter* f = wp.NewObject(*defs.Objects().Item("Blur"), 0, 0);
    EXPECT_EQ(f->Params().Item("amount")->Value, "1.5");
    // ... and in the next one; the file keeps its comment and its other filters.
    std::string text = ReadFileWhole(path);
    EXPECT_NE(text.find("<!-- test definitions -->"), std::string::npos) << text;
    clsManDefs next;
    next.LoadObjects(path);
    EXPECT_EQ(next.CountObjects("filter"), 3);
    EXPECT_EQ(next.GetParamlist("Blur", "amount"), "");
    // xmlParamNodes[1] is amount, the second parameter in Blur's spec after clip.
    EXPECT_EQ(std::string(next.Objects().Item("Blur")->xmlParamNodes[1].attribute("value").value()),
              "1.5");
}

// Pointing SourceFile into a missing folder makes the write fail with FileError. The original file
// must still equal the text written at the start. An unknown parameter name is a FormatError.
TEST_F(clsManDefsTest, AFailedSaveIsAnErrorAndLeavesTheFileWhole) {
    clsManDefs defs;
    std::string path = Write("defs.xml", ThreeFilters);
    defs.LoadObjects(path);
    // The object's file now lies in a folder that is gone.
    defs.Objects().Item("Blur")->SourceFile = folder.File("gone/defs.xml");
    EXPECT_THROW(defs.SaveObjectParamValue("Blur", "amount", "2"), FileError);
    EXPECT_EQ(ReadFileWhole(path), ThreeFilters);
    EXPECT_THROW(defs.SaveObjectParamValue("Blur", "nothing", "2"), FormatError);
}

// The graph entry is built by hand, with its own parsed document and node, and passed to
// AddObject. SaveGraphDescription updates both the Description field and the attribute in the
// file. Reading back "new & better" shows the ampersand survived the write, and an unknown graph
// name is a KeyError.
TEST_F(clsManDefsTest, GraphDescriptionIsWrittenBack) {
    clsManDefs defs;
    std::string path =
        Write("tovGRF - G.xml", "<?xml version='1.0'?><Tovalis-graph-file date=\"x\"><objects>"
                                "<graph objectname=\"G\" picture=\"\" description=\"old\" "
                                "instruction=\"Connect()\"/></objects></Tovalis-graph-file>");
    auto doc = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(doc->load_file(path.c_str(), XmlParseOptions));
    auto entry = std::make_unique<clsObject>();
    entry->ObjectName = "G";
    entry->ObjectType = "graph";
    entry->SourceFile = path;
    entry->xmlDoc = doc;
    entry->xmlNode = doc->select_node("//graph").node();
    defs.AddObject(std::move(entry));
    defs.SaveGraphDescription("G", "new & better");
    EXPECT_EQ(defs.Objects().Item("G")->Description, "new & better");
    pugi::xml_document reread;
    ASSERT_TRUE(reread.load_file(path.c_str()));
    EXPECT_STREQ(reread.select_node("//graph").node().attribute("description").value(),
                 "new & better");
    EXPECT_THROW(defs.SaveGraphDescription("H", "x"), KeyError);
}

// CopySubTree appends a copy of the node under parent: either an element with its attributes and
// children, or a lone text node, as the expected output shows. A parent that belongs to another
// document is refused with FormatError.
TEST_F(clsManDefsTest, CopySubTreeCopiesElementsAndText) {
    pugi::xml_document source;
    source.load_string("<a x=\"1\"><b>text</b><c/></a>");
    pugi::xml_document target;
    pugi::xml_node parent = target.append_child("root");
    clsManDefs::CopySubTree(target, parent, source.first_child());
    clsManDefs::CopySubTree(target, parent, source.select_node("//b").node().first_child());
    std::ostringstream out;
    target.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(out.str(), "<root><a x=\"1\"><b>text</b><c/></a>text</root>");
    pugi::xml_document elsewhere;
    EXPECT_THROW(clsManDefs::CopySubTree(target, elsewhere.append_child("x"), source.first_child()),
                 FormatError);
}
