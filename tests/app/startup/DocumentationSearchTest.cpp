/*
 * Tests SearchDocumentation, which picks the AviSynth documentation folder at start-up, and
 * IsDocumentationFolder, which decides whether a folder qualifies. A folder qualifies when it
 * holds index.html and english/corefilters/blur.htm as files. The search tries the folder named in
 * the Documentation setting first, then a docs folder beside the plug-in folder. The folder it
 * finds is returned with a trailing slash, reported, and handed to clsManLanguages as its docu
 * root. A folder found beside the plug-ins is also written to the setting with that slash. When
 * nothing qualifies, the search returns "", reports a notice and writes nothing.
 */
#include "app/startup/DocumentationSearch.h"

#include "app/AppTestSupport.h"
#include "app/IniText.h"
#include "app/clsIniFile.h"
#include "app/clsManLanguages.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/clsSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::RecordingMessages;
using test::RecordingNotices;
using test::TempDir;
using testing::ElementsAre;

class DocumentationTest : public testing::Test {
protected:
    DocumentationTest() {
        ini.SetFullPath(dir / "Tovalis.ini");
        ini.SetSectionName("App");
    }

    // Writes exactly the two files that IsDocumentationFolder requires, so the folder counts as
    // documentation.
    void MakeDocs(const std::string& folder) {
        dir.Write(folder + "/index.html", "<html/>");
        dir.Write(folder + "/english/corefilters/blur.htm", "<html/>");
    }

    std::string Setting() {
        if (!fs::exists(ini.FullPath())) {
            return "<absent>";
        }
        return tov::ini::Lookup(ReadFileWhole(ini.FullPath()), "App", "Documentation")
            .value_or("<absent>");
    }

    std::string Search(const std::string& pluginpath) {
        return SearchDocumentation(sys, ini, pluginpath, languages, messages);
    }

    TempDir dir;
    RecordingNotices notices;
    clsIniFile ini{notices};
    LinuxSystemFacts facts;
    clsSystem sys{facts};
    clsManLanguages languages{sys};
    RecordingMessages messages;
};

TEST_F(DocumentationTest, TheFolderOfTheSettingComesFirst) {
    MakeDocs("mydocs");
    MakeDocs("lib/docs");
    ini.PutString("Documentation", dir / "mydocs");
    // The setting is used although lib/docs would also qualify. It is returned with a slash, while
    // the setting keeps its text without one.
    EXPECT_EQ(Search(dir / "lib/avisynth"), dir / "mydocs/");
    EXPECT_THAT(messages.lines, ElementsAre("Using " + dir / "mydocs"));
    EXPECT_EQ(Setting(), dir / "mydocs");
    EXPECT_EQ(languages.AviSynthDocuRoot(), dir / "mydocs/");
}

// The stale folder lacks blur.htm, so the search falls to lib/docs, the sibling of lib/avisynth.
// The trailing slash on the plug-in path does not change which sibling is found.
TEST_F(DocumentationTest, OtherwiseTheDocsBesideThePluginFolder) {
    MakeDocs("lib/docs");
    dir.Write("stale/index.html", "<html/>");
    ini.PutString("Documentation", dir / "stale");
    std::string expected = dir / "lib/docs/";
    EXPECT_EQ(Search(dir / "lib/avisynth/"), expected);
    EXPECT_THAT(messages.lines, ElementsAre("Using " + expected));
    EXPECT_EQ(Setting(), expected);
    EXPECT_EQ(languages.AviSynthDocuRoot(), expected);
}

TEST_F(DocumentationTest, NothingFoundChangesNothing) {
    // Neither the avsi path "1" nor a plug-in folder without docs beside it leads to a folder.
    for (const std::string& pluginpath : {std::string("1"), dir / "lib/avisynth"}) {
        messages.lines.clear();
        EXPECT_EQ(Search(pluginpath), "");
        EXPECT_THAT(messages.lines, ElementsAre("Notice: no AviSynth documentation found"));
        EXPECT_EQ(Setting(), "<absent>");
        EXPECT_EQ(languages.AviSynthDocuRoot(), "");
    }
}

// blur.htm made as a folder does not count, and a trailing slash on the folder path is accepted.
TEST_F(DocumentationTest, AFolderNeedsTheIndexAndTheBlurPage) {
    MakeDocs("complete");
    dir.Write("noindex/english/corefilters/blur.htm", "x");
    dir.Write("noblur/index.html", "x");
    dir.Write("blurfolder/index.html", "x");
    fs::create_directories(dir / "blurfolder/english/corefilters/blur.htm");
    EXPECT_TRUE(IsDocumentationFolder(sys, dir / "complete"));
    EXPECT_TRUE(IsDocumentationFolder(sys, dir / "complete/"));
    EXPECT_FALSE(IsDocumentationFolder(sys, dir / "noindex"));
    EXPECT_FALSE(IsDocumentationFolder(sys, dir / "noblur"));
    EXPECT_FALSE(IsDocumentationFolder(sys, dir / "blurfolder"));
    EXPECT_FALSE(IsDocumentationFolder(sys, dir / "missing"));
    EXPECT_FALSE(IsDocumentationFolder(sys, ""));
}

} // namespace
} // namespace tov
