// User-function files and saved graphs in the catalogue.
#include "base/Errors.h"
#include "base/FileIo.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsFunction.h"
#include "catalogue/clsManDefs.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

using namespace tov;
using namespace tov::test;

namespace {

// Each test gets a fresh temporary folder as the program folder of its own clsManDefs, so xml
// files never leak between tests.
class UserObjectsTest : public ::testing::Test {
protected:
    UserObjectsTest() : folder("userobjects") { defs.SetProgramFolder(folder.Path()); }

    // Creates the xml folder on demand and returns the full path, so tests can load exactly what
    // they wrote.
    std::string Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder.File("xml"));
        std::string path = folder.File("xml/" + name);
        WriteFileAtomic(path, text);
        return path;
    }
    // Converts function text to a file through clsManDefs and returns the name it was written
    // under. An empty name keeps the name found in the text.
    std::string Convert(const std::string& text, const std::string& name = "",
                        const std::string& picture = "Pic") {
        clsFunction f;
        f.SetFuncText(text);
        if (!name.empty()) {
            f.SetFuncName(name);
        }
        return defs.ConvertUserFunction(f, picture);
    }
    std::string UfPath(const std::string& name) {
        return folder.File("xml/tovUF - " + name + ".xml");
    }
    // Gives attributes as name=value in document order, so comparisons check the written order as
    // well as the values.
    static std::vector<std::string> AttributeNames(pugi::xml_node e) {
        std::vector<std::string> names;
        for (pugi::xml_attribute a : e.attributes()) {
            names.push_back(std::string(a.name()) + "=" + a.value());
        }
        return names;
    }

    TempFolder folder;
    clsManDefs defs;
};

// Covers the awkward parts of the format: CRLF lines, a leading '#' line, a quoted parameter, a
// parameter with no name and a quoted string in the body.
const char* const Soft = "# soften twice\r\n"
                         "function Soft(clip c, int \"n\", x) {\r\n"
                         "  return c.Blur(\"0.5\")\r\n"
                         "}\r\n";

// Wraps one graph element in objects under a configurable root. It also carries a date attribute
// and optional content placed before objects.
std::string GraphFile(const std::string& graphAttributes, const std::string& before = "",
                      const std::string& root = "Tovalis-graph-file") {
    return "<?xml version=\"1.0\"?><" + root + " date=\"x\">" + before + "<objects><graph " +
           graphAttributes + "/></objects></" + root + ">";
}

} // namespace

TEST_F(UserObjectsTest, ConvertWritesTheFormatInItsOrder) {
    EXPECT_EQ(Convert(Soft), "Soft");
    std::string text = ReadFileWhole(UfPath("Soft"));
    // rfind with position 0 only matches at the start, so this checks that the declaration comes
    // first.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "Tovalis-userfunctions-file");
    EXPECT_EQ(std::string(root.first_attribute().name()), "date");
    // 19 characters, the same length LocalDateTimeText gives.
    EXPECT_EQ(std::string(root.first_attribute().value()).size(), 19u);
    pugi::xml_node uf = root.child("objects").first_child();
    // The description comes from the "# soften twice" line. The attributes must appear in exactly
    // this order.
    EXPECT_EQ(AttributeNames(uf),
              (std::vector<std::string>{"objectname=Soft", "category=userfunctions",
                                        "plugin=", "plugindescription=", "functype=clip",
                                        "description=soften twice", "variable=", "picture=Pic",
                                        "colorspaces=", "helpfile="}));
    ASSERT_STREQ(uf.first_child().name(), "parameters");
    std::vector<std::vector<std::string>> params;
    for (pugi::xml_node p : uf.first_child().children()) {
        params.push_back(AttributeNames(p));
    }
    auto param = [](const std::string& name, const std::string& type) {
        return std::vector<std::string>{
            "paramname=" + name, "paramtype=" + type, "value=",      "isoptional=0", "max=", "min=",
            "paramlist=",        "paramstep=",        "description="};
    };
    // The quoted optional parameter lost its quotes; a one-word parameter is all type.
    EXPECT_EQ(params, (std::vector<std::vector<std::string>>{param("c", "clip"), param("n", "int"),
                                                             param("", "x")}));
    ASSERT_STREQ(uf.last_child().name(), "codelines");
    std::vector<std::string> lines;
    for (pugi::xml_node l : uf.last_child().children()) {
        lines.push_back(AttributeNames(l).at(0));
    }
    // Quotes as written, and the mark that says so; older files turned them into single ones.
    EXPECT_EQ(lines, (std::vector<std::string>{"text=", "text=  return c.Blur(\"0.5\")", "text="}));
    EXPECT_STREQ(uf.last_child().attribute("quotes").value(), "exact");
}

// Loading refuses a userfunction with only one child (see the "one child" case), so even an empty
// function needs both elements.
TEST_F(UserObjectsTest, BothChildrenAreWrittenEvenWhenEmpty) {
    Convert("function Bare() {}");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(UfPath("Bare").c_str()));
    pugi::xml_node uf = doc.select_node("//userfunction").node();
    EXPECT_STREQ(uf.first_child().name(), "parameters");
    EXPECT_FALSE(uf.first_child().first_child());
    EXPECT_STREQ(uf.last_child().name(), "codelines");
    EXPECT_FALSE(uf.last_child().first_child());
}

// The chosen name wins over the one in the text, so no "Soft" file appears. The second conversion
// overwrites the first, which picture "B" proves after loading.
TEST_F(UserObjectsTest, ConvertUnderTheChosenNameReplacesTheFile) {
    Convert(Soft, "Renamed", "A");
    Convert("function X(clip c) {return c}", "Renamed", "B");
    EXPECT_FALSE(std::filesystem::exists(UfPath("Soft")));
    EXPECT_EQ(defs.LoadUserFunction(UfPath("Renamed")), "Renamed");
    EXPECT_EQ(defs.Objects().Item("Renamed")->Picture, "B");
    EXPECT_EQ(defs.Objects().Count(), 1u) << "converting does not touch the catalogue";
}

// Both conversions end in a single file spelled as the latest name. The lookup of "soft" finds the
// entry loaded as "Soft".
TEST_F(UserObjectsTest, ANameThatDiffersOnlyInCaseReplacesTheFile) {
    Convert(Soft, "soft", "A");
    Convert(Soft, "Soft", "B");
    std::vector<std::string> left;
    for (const std::string& path : ListUserObjectFiles(folder.Path(), UserFunctionFilePrefix)) {
        left.push_back(std::filesystem::path(path).filename().string());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"tovUF - Soft.xml"}));
    EXPECT_EQ(defs.LoadUserFunction(UfPath("Soft")), "Soft");
    EXPECT_EQ(defs.Objects().Item("soft")->Picture, "B");
}

// Each name is refused before any write, so the xml folder is never created and nothing lands
// outside the program folder. Text without a function name fails the same way.
TEST_F(UserObjectsTest, ABadNameIsRefusedBeforeAnythingIsWritten) {
    for (const char* name : {"../Evil", "a/b", "..", "x\\y"}) {
        EXPECT_THROW(Convert(Soft, name), FormatError) << name;
    }
    EXPECT_THROW(Convert("no function here"), FormatError) << "a text without a name";
    EXPECT_FALSE(std::filesystem::exists(folder.File("xml")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/../tovUF - Evil.xml"));
}

TEST_F(UserObjectsTest, AFolderThatCannotTakeTheFileIsAFileError) {
    // A plain file where the "xml" folder should be stops even a user whom permissions do not.
    WriteFileAtomic(folder.File("xml"), "in the way");
    // A failure of the file system is a FileError, kept apart from the FormatError raised for bad
    // names.
    EXPECT_THROW(Convert(Soft), FileError);
    EXPECT_EQ(ReadFileWhole(folder.File("xml")), "in the way");
    // A folder where the file should be: the old content stays, and no temporary is left.
    std::filesystem::remove(folder.File("xml"));
    std::filesystem::create_directories(UfPath("Soft"));
    EXPECT_THROW(Convert(Soft), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(UfPath("Soft")));
    // Only the directory itself remains, so the failed write left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("xml")),
                            std::filesystem::directory_iterator()),
              1);
}

// Loading records the source file, keeps the three parameter nodes and keeps the codelines node.
// Placing the entry rebuilds the function text from those nodes.
TEST_F(UserObjectsTest, LoadMakesTheEntryAndThePlacedFunction) {
    Convert(Soft);
    EXPECT_EQ(defs.LoadUserFunction(UfPath("Soft")), "Soft");
    const clsObject& e = *defs.Objects().Item("Soft");
    EXPECT_EQ(e.ObjectType, "userfunction");
    EXPECT_EQ(e.Description, "soften twice");
    EXPECT_EQ(e.Picture, "Pic");
    EXPECT_EQ(e.SourceFile, UfPath("Soft"));
    EXPECT_EQ(e.HelpFile, "");
    EXPECT_EQ(e.Instruction, "");
    EXPECT_EQ(e.xmlParamNodes.size(), 3u);
    EXPECT_STREQ(e.xmlCodelinesNode.name(), "codelines");

    // A headless workplace needs its source control set and Init called before objects can be
    // placed.
    HeadlessIconArray icons;
    clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    clsFilter& f = *wp.NewObject(e, 0, 0);
    // The rebuilt text capitalises "Function" and drops the quotes around n. It puts the braces on
    // their own lines and keeps the empty code lines as blank lines.
    EXPECT_EQ(f.FunctionText, "# soften twice\r\nFunction Soft(clip c, int n, x )\r\n"
                              "{\r\n  return c.Blur(\"0.5\")\r\n\r\n}");
}

TEST_F(UserObjectsTest, OnlyTheFirstUserFunctionOfAFileIsRead) {
    std::string path =
        Write("tovUF - Two.xml",
              "<r><objects>" + FilterXml("First", "clip c  0", "", "userfunction", "return c") +
                  FilterXml("Second", "", "", "userfunction") + "</objects></r>");
    // The second userfunction is ignored, and only one entry is added.
    EXPECT_EQ(defs.LoadUserFunction(path), "First");
    EXPECT_EQ(defs.Objects().Count(), 1u);
}

TEST_F(UserObjectsTest, BrokenUserFunctionFilesAddNothing) {
    // Each case overwrites the same file. It must raise a FormatError naming that path and leave
    // the catalogue empty.
    const std::string good = FilterXml("Fx", "clip c  0", "", "userfunction");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no objects", "<r>" + good + "</r>"},
        {"objects elsewhere", "<r><x><objects/></x>" + good + "</r>"},
        {"no userfunction", "<r><objects>" + FilterXml("Fx", "") + "</objects></r>"},
        {"no picture", "<r><objects><userfunction objectname=\"Fx\" description=\"\">"
                       "<parameters/><codelines/></userfunction></objects></r>"},
        {"one child", "<r><objects><userfunction objectname=\"Fx\" description=\"\" "
                      "picture=\"\"><parameters/></userfunction></objects></r>"},
        {"empty name", "<r><objects><userfunction objectname=\"\" description=\"\" "
                       "picture=\"\"><parameters/><codelines/></userfunction></objects></r>"},
        // "0" is what a file that does not parse gives; no entry may answer the same.
        {"named 0", "<r><objects><userfunction objectname=\"&#48;\" description=\"\" "
                    "picture=\"\"><parameters/><codelines/></userfunction></objects></r>"},
    };
    for (const Case& c : cases) {
        std::string path = Write("tovUF - case.xml", c.text);
        try {
            defs.LoadUserFunction(path);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(defs.Objects().Count(), 0u);
}

// Files that cannot be parsed, read or found return "0" instead of throwing. LastParseError holds
// the reason, including the path.
TEST_F(UserObjectsTest, UnparsableFilesGiveZeroAndTheReason) {
    std::string path = Write("tovUF - bad.xml", "<r><objects>");
    EXPECT_EQ(defs.LoadUserFunction(path), "0");
    EXPECT_NE(defs.LastParseError().find(path), std::string::npos);
    // A missing file is reported the same way, by name.
    EXPECT_EQ(defs.LoadUserGraph(folder.File("xml/missing.xml")), "0");
    EXPECT_NE(defs.LastParseError().find("missing.xml"), std::string::npos);
    // An empty file counts as unparsable as well.
    EXPECT_EQ(defs.LoadUserGraph(Write("tovGRF - empty.xml", "")), "0");
    // A folder named like a file gives "cannot be read".
    std::filesystem::create_directories(folder.File("xml/tovUF - folder.xml"));
    EXPECT_EQ(defs.LoadUserFunction(folder.File("xml/tovUF - folder.xml")), "0");
    EXPECT_NE(defs.LastParseError().find("tovUF - folder.xml: cannot be read"), std::string::npos)
        << defs.LastParseError();
    EXPECT_EQ(defs.Objects().Count(), 0u);
}

TEST_F(UserObjectsTest, NamesTakenAlreadyFailWithoutChangingTheCatalogue) {
    // LoadObjects returns an empty string on success.
    ASSERT_EQ(defs.LoadObjects(Write("defs.xml", "<d>" + FilterXml("Blur", "") + "</d>")), "");
    // A user function named like a filter fails; one named like a graph loads first, and the
    // graph then fails, as at start-up, where user functions come before graphs.
    Write("tovUF - blur.xml",
          "<r><objects>" + FilterXml("blur", "", "", "userfunction") + "</objects></r>");
    // Names clash regardless of case, so "blur" collides with the filter "Blur". The filter entry
    // is left unchanged.
    EXPECT_THROW(defs.LoadUserFunction(folder.File("xml/tovUF - blur.xml")), KeyError);
    EXPECT_EQ(defs.Objects().Item("Blur")->ObjectType, "filter");
    Write("tovUF - G.xml",
          "<r><objects>" + FilterXml("G", "", "", "userfunction") + "</objects></r>");
    EXPECT_EQ(defs.LoadUserFunction(folder.File("xml/tovUF - G.xml")), "G");
    std::string graph =
        Write("tovGRF - G.xml", GraphFile("objectname=\"g\" description=\"\" "
                                          "instruction=\"Connect()\" picture=\"\""));
    // The graph "g" collides with the user function "G" loaded just before.
    EXPECT_THROW(defs.LoadUserGraph(graph), KeyError);
    // Two entries remain: the filter and the user function.
    EXPECT_EQ(defs.Objects().Count(), 2u);
}

TEST_F(UserObjectsTest, LoadUserGraphMakesTheEntry) {
    std::string path =
        Write("tovGRF - Auto.xml",
              GraphFile("objectname=\"Autoload\" picture=\"P\" description=\"d\" "
                        "instruction=\"Connect('root')\"",
                        "<!-- any root name, anything before the objects -->", "anything"));
    EXPECT_EQ(defs.LoadUserGraph(path), "Autoload");
    const clsObject& e = *defs.Objects().Item("Autoload");
    EXPECT_EQ(e.ObjectType, "graph");
    EXPECT_EQ(e.Description, "d");
    EXPECT_EQ(e.Picture, "P");
    EXPECT_EQ(e.Instruction, "Connect('root')");
    EXPECT_EQ(e.SourceFile, path);
    EXPECT_STREQ(e.xmlNode.name(), "graph");
    // Graph entries have no parameter nodes and no codelines node.
    EXPECT_TRUE(e.xmlParamNodes.empty());
    EXPECT_FALSE(e.xmlCodelinesNode);
    EXPECT_TRUE(defs.IsObject("Autoload"));
}

TEST_F(UserObjectsTest, BrokenGraphFilesAddNothing) {
    const char* all = "objectname=\"G\" picture=\"\" description=\"\" instruction=\"Connect()\"";
    // In order, the cases are: a graph outside objects, empty objects, and files missing picture,
    // instruction, objectname and description. The last case is a graph named "0", which would
    // look like a parse failure.
    const std::string cases[] = {
        "<r><graph " + std::string(all) + "/></r>",
        "<r><objects/></r>",
        GraphFile("objectname=\"G\" description=\"\" instruction=\"\""),
        GraphFile("objectname=\"G\" picture=\"\" description=\"\""),
        GraphFile("picture=\"\" description=\"\" instruction=\"\""),
        GraphFile("objectname=\"G\" picture=\"\" instruction=\"\""),
        GraphFile("objectname=\"0\" picture=\"\" description=\"\" instruction=\"\""),
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(defs.LoadUserGraph(Write("tovGRF - G.xml", text)), FormatError) << text;
    }
    EXPECT_EQ(defs.Objects().Count(), 0u);
}

// A full round trip: the saved graph is loaded and its description edited. A fresh clsManDefs must
// then read the new text from the file.
TEST_F(UserObjectsTest, AnEditedGraphDescriptionIsInTheFileAtOnce) {
    HeadlessIconArray icons;
    clsWorkplace wp(icons, nullptr);
    wp.SetSourceControl(icons.Icon0());
    wp.Init();
    // Savegraph writes under this folder, where the path below expects the file.
    wp.Options().ProgramFolder = folder.Path();
    clsFilter& bars = *wp.NewObject(StandardCatalogue().Entry("ColorBars"), 0, 0);
    wp.Savegraph(bars, "Desc", "", "created: now");
    std::string path = folder.File("xml/tovGRF - Desc.xml");
    ASSERT_EQ(defs.LoadUserGraph(path), "Desc");
    // The angle brackets test that the rewrite escapes markup and that it reads back unchanged.
    defs.SaveGraphDescription("Desc", "edited <by> hand");

    clsManDefs next; // the next start
    ASSERT_EQ(next.LoadUserGraph(path), "Desc");
    EXPECT_EQ(next.Objects().Item("Desc")->Description, "edited <by> hand");
    // The rewrite kept the filter elements that placing needs.
    wp.NewObject(*next.Objects().Item("Desc"), 0, 0);
    // Placing the reloaded graph still yields the ColorBars filter under "V2".
    EXPECT_EQ(wp.Filters().Item("V2")->ObjectName, "ColorBars");
}
