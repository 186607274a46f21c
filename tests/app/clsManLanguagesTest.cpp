#include "app/clsManLanguages.h"

#include "AppTestSupport.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/clsSystem.h"
#include "base/Errors.h"
#include "catalogue/clsObject.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kXmlFolder = std::string(TOVALIS_SOURCE_DIR) + "/data/xml/";

class LanguagesTest : public testing::Test {
protected:
    TempDir dir;
    LinuxSystemFacts facts;
    clsSystem sys{facts};
    clsManLanguages languages{sys};
};

TEST_F(LanguagesTest, TheEnglishFileHasATextForEveryKeyTheProgramAsksFor) {
    EXPECT_GT(languages.LoadXml(kXmlFolder + "tov - English.xml"), 0);
    const char* const keys[] = {
        "captionbar", "sizebutton", "runbutton",        "functionbutton", "exitbutton",
        "maxbutton",  "infobutton", "graphdescription", "okbutton",       "cancelbutton",
        "Start",      "Filters",    "Alphabetical",     "Userfunctions",  "Graphs",
        "errDrop01",  "errDrop04",  "errDrop05",        "errDlg01",       "generic01",
        "generic02",
    };
    for (const char* key : keys) {
        EXPECT_FALSE(languages.Text(key).empty()) << key;
    }
}

TEST_F(LanguagesTest, TheEnglishFileHasATextForEveryFilterCategory) {
    const std::string definitions = kXmlFolder + "tov - Functions.xml";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(definitions.c_str())) << definitions;
    languages.LoadXml(kXmlFolder + "tov - English.xml");
    int categories = 0;
    for (const pugi::xpath_node& filter : doc.select_nodes("//filter")) {
        std::string category = filter.node().attribute("category").value();
        ++categories;
        EXPECT_FALSE(languages.Text(category).empty()) << "category '" << category << "'";
    }
    EXPECT_GT(categories, 0);
}

TEST_F(LanguagesTest, ItemsAreReadInDocumentOrderWhereverTheyStand) {
    std::string path = dir.Write("tov - Test.xml", R"(<?xml version="1.0"?>
<anything>
  <item name="first" description="One"/>
  <group><deeper><item name="second" description="Two&#10;lines"/></deeper></group>
  <item name="third" description=""/>
</anything>)");
    EXPECT_EQ(languages.LoadXml(path), 3);
    std::vector<std::string> order;
    for (auto it = languages.Strings().begin(); it != languages.Strings().end(); ++it) {
        order.push_back(it.key());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(languages.Text("SECOND"), "Two\nlines");
    EXPECT_EQ(languages.Text("third"), "");
    EXPECT_EQ(languages.Text("missing"), "");
}

TEST_F(LanguagesTest, AFileThatDoesNotParseAddsNothing) {
    EXPECT_EQ(languages.LoadXml(dir / "tov - Missing.xml"), 0);
    EXPECT_EQ(languages.LoadXml(dir.Write("broken.xml", "<a><item name='x' description='y'/>")), 0);
    EXPECT_EQ(languages.LoadXml(dir.Write("empty.xml", "")), 0);
    // A setting that names a folder (an empty language, say) reads as no file.
    EXPECT_EQ(languages.LoadXml(dir / ""), 0);
    EXPECT_TRUE(languages.Strings().Empty());
}

TEST_F(LanguagesTest, ABadItemStopsTheLoadThereKeepingTheItemsBefore) {
    struct Case {
        const char* name;
        const char* badItem;
        const char* mentioned;
    };
    const Case cases[] = {
        {"no name", "<item description='x'/>", "'name'"},
        {"no description", "<item name='lonely'/>", "'description'"},
        {"twice", "<item name='GOOD' description='again'/>", "twice"},
    };
    for (const Case& c : cases) {
        clsManLanguages fresh(sys);
        std::string path = dir.Write(
            "bad.xml", std::string("<l><item name='good' description='kept'/>") + c.badItem +
                           "<item name='after' description='never read'/></l>");
        try {
            fresh.LoadXml(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentioned), std::string::npos)
                << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.xml"), std::string::npos) << e.what();
        }
        EXPECT_EQ(fresh.Text("good"), "kept") << c.name;
        EXPECT_FALSE(fresh.Strings().Exists("after")) << c.name;
    }
}

class HelpFileTest : public LanguagesTest {
protected:
    HelpFileTest() {
        dir.Write("docs/English/corefilters/blur.htm", "<html/>");
        dir.Write("docs/English/externalfilters/mvtools.htm", "<html/>");
        dir.Write("docs/english/corefilters/sharpen.htm", "<html/>");
        languages.SetCurLanguage("English");
        languages.SetAviSynthDocuRoot(dir / "docs/");
    }
};

TEST_F(HelpFileTest, FindsTheLanguagesPageOfAFilter) {
    struct Case {
        const char* type;
        const char* help;
        const char* found; // relative to the temporary folder, empty for none
    };
    const Case cases[] = {
        {"filter", "\\corefilters\\blur.htm", "docs/English/corefilters/blur.htm"},
        {"filter", "/corefilters/blur.htm", "docs/English/corefilters/blur.htm"},
        {"filter", "\\externalfilters\\mvtools.htm", "docs/English/externalfilters/mvtools.htm"},
        {"filter", "\\corefilters\\sharpen.htm", "docs/english/corefilters/sharpen.htm"},
        {"filter", "\\corefilters\\missing.htm", ""},
        {"filter", "\\corefilters\\*.htm", ""},
        {"userfunction", "\\corefilters\\blur.htm", ""},
        {"graph", "\\corefilters\\blur.htm", ""},
        {"Filter", "\\corefilters\\blur.htm", ""},
    };
    for (const Case& c : cases) {
        std::string expected = *c.found != '\0' ? dir / c.found : "";
        EXPECT_EQ(languages.GetHelpFile(c.type, c.help), expected) << c.type << " " << c.help;
    }
    clsObject blur;
    blur.ObjectType = "filter";
    blur.HelpFile = "\\corefilters\\blur.htm";
    EXPECT_EQ(languages.GetHelpFile(blur), dir / "docs/English/corefilters/blur.htm");
}

TEST_F(HelpFileTest, ARootWithoutSeparatorJoinsStraightOnAndFindsNothing) {
    languages.SetAviSynthDocuRoot(dir / "docs");
    EXPECT_EQ(languages.GetHelpFile("filter", "\\corefilters\\blur.htm"), "");
}

TEST_F(HelpFileTest, WithoutARootThePathIsRelativeToTheCurrentFolder) {
    languages.SetAviSynthDocuRoot("");
    fs::path before = fs::current_path();
    fs::current_path(dir / "docs");
    std::string found = languages.GetHelpFile("filter", "\\corefilters\\blur.htm");
    fs::current_path(dir.Path());
    std::string notFound = languages.GetHelpFile("filter", "\\corefilters\\blur.htm");
    fs::current_path(before);
    EXPECT_EQ(found, "English/corefilters/blur.htm");
    EXPECT_EQ(notFound, "");
}

} // namespace
} // namespace tov
