// Drops on the workplace: catalogue objects, desktop files and function texts.
#include "app/WorkplaceDrops.h"

#include "base/FileIo.h"
#include "catalogue/clsManDefs.h"
#include "graph/IFilterIcon.h"
#include "graph/clsFilter.h"
#include "graph/clsParameter.h"
#include "support/GraphFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tov;
using namespace tov::test;
using ::testing::ElementsAre;

namespace {

struct RecordingPanel : IInformationPanel {
    void UpdateContent(const std::string& source, const std::string& action,
                       const PanelItem& item) override {
        shown.push_back(source + "/" + action + "/" + item.Text);
    }
    std::vector<std::string> shown;
};

struct RecordingChooser : IObjectChooser {
    void KillObject(const std::string& name) override { calls.push_back("kill " + name); }
    void AddObject(const std::string& group, const std::string& name) override {
        calls.push_back("add " + group + " " + name);
    }
    std::vector<std::string> calls;
};

// Answers like a user would: confirms with the given name and picture, or cancels.
struct ScriptedDialog : IUserObjectDialog {
    void ShowDialog(UserObjectDialogValues& values) override {
        seenName = values.DialogName;
        seenDescription = values.DialogDescription;
        if (confirm) {
            if (!rename.empty()) {
                values.DialogName = rename;
            }
            values.DialogPicture = "Pic";
            values.DialogConfirmed = true;
        }
    }
    bool confirm = true;
    std::string rename;
    std::string seenName, seenDescription;
};

const char* const Soft = "# soften twice\n"
                         "function Soft(clip c, int \"n\") {\n"
                         "  return c.Blur(0.5)\n"
                         "}\n";

class WorkplaceDropsTest : public GraphTest {
protected:
    WorkplaceDropsTest() : folder("drops") {
        defs.SetProgramFolder(folder.Path());
        std::filesystem::create_directories(folder.File("xml"));
        const std::string path = folder.File("defs.xml");
        WriteFileAtomic(path, "<d>" + FilterXml("AVISource", "string filename  False") +
                                  FilterXml("WavSource", "string filename  False") +
                                  FilterXml("Import", "string filename  False") +
                                  FilterXml("DirectShowSource", "string filename  False") +
                                  FilterXml("Blur", "clip clip  False;float amount 1.0 False") +
                                  "</d>");
        EXPECT_EQ(defs.LoadObjects(path), "");
    }
    WorkplaceDrops Drops() {
        return WorkplaceDrops(DropTargets{defs, wp, &panel, &chooser, &dialog, &values});
    }
    std::string WriteText(const std::string& name, const std::string& text) {
        const std::string path = folder.File(name);
        WriteFileAtomic(path, text);
        return path;
    }
    // The placed filters other than the output node, as "name x,y value".
    std::vector<std::string> Placed() {
        std::vector<std::string> out;
        for (auto& f : wp.Filters()) {
            if (f.get() == &wp.OutputFilter()) {
                continue;
            }
            const std::string param = SourceFileParameter(*f);
            out.push_back(f->ObjectName + " " + std::to_string(f->Control().Left()) + "," +
                          std::to_string(f->Control().Top()) +
                          (param.empty() ? "" : " " + f->Params().Item(param)->Value));
        }
        return out;
    }

    TempFolder folder;
    clsManDefs defs;
    RecordingPanel panel;
    RecordingChooser chooser;
    ScriptedDialog dialog;
    UserObjectDialogValues values;
};

TEST(SourceObjectsForTest, ExtensionIsTheTextAfterTheLastDotInAnyCase) {
    struct Case {
        std::string path;
        std::vector<std::string> objects;
    };
    const std::vector<Case> cases = {
        {"/v/a.avi", {"AVISource", "FFVideoSource", "DirectShowSource"}},
        {"/v/a.AvI", {"AVISource", "FFVideoSource", "DirectShowSource"}},
        {"/v/s.wav", {"WavSource", "FFAudioSource"}},
        {"/v/s.avs", {"Import"}},
        {"/v/g.grf", {"DirectShowSource"}},
        {"/v/m.mp3", {"DirectShowSource", "FFAudioSource"}},
        {"/v/m.asf", {"DirectShowSource", "FFVideoSource"}},
        {"/v/m.mkv", {"DirectShowSource", "FFVideoSource"}},
        {"/v/notes.txt", {}},
        {"/v/my.folder/noext", {}}, // "FOLDER/NOEXT" is no extension
        {"/v/f.tovuf", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceObjectsFor(c.path), c.objects) << c.path;
    }
}

TEST_F(WorkplaceDropsTest, CatalogueObjectLandsSixteenPixelsUpAndLeft) {
    clsFilter* f = Drops().DropCatalogueObject("Blur", 100, 50);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Control().Left(), 84);
    EXPECT_EQ(f->Control().Top(), 34);
    EXPECT_EQ(Drops().DropCatalogueObject("NoSuchThing", 1, 1), nullptr);
}

TEST_F(WorkplaceDropsTest, FilesStepTenPixelsAndARejectedOneStillCounts) {
    EXPECT_EQ(Drops().DropFiles({"/v/a.avi", "/v/notes.txt", "/v/c.AVI"}, 200, 100), 2);
    EXPECT_THAT(Placed(), ElementsAre("AVISource 200,100 /v/a.avi", "AVISource 220,120 /v/c.AVI"));
    EXPECT_THAT(panel.shown, ElementsAre("workplace/error/errDrop01"));
    // The icon's tooltip names the file.
    EXPECT_EQ(wp.Filters().ItemAt(2)->Control().ToolTipText(), "/v/a.avi");
}

TEST_F(WorkplaceDropsTest, MissingSourceFallsBackToAnEquivalentOrIsRefused) {
    defs.Objects().Remove("AVISource");
    defs.Objects().Remove("WavSource");
    EXPECT_EQ(Drops().DropFiles({"/v/a.avi", "/v/b.wav"}, 0, 0), 1);
    EXPECT_THAT(Placed(), ElementsAre("DirectShowSource 0,0 /v/a.avi"));
    EXPECT_THAT(panel.shown, ElementsAre("workplace/error/errDrop01"));
}

TEST_F(WorkplaceDropsTest, FunctionTextBecomesAUserFunctionPlacedAtOnce) {
    const std::string text = WriteText("soft.tovuf", Soft);
    values.DialogHeading = "from before";
    EXPECT_EQ(Drops().DropFiles({folder.File("x.avi"), text}, 10, 10), 2);
    EXPECT_EQ(dialog.seenName, "Soft");
    EXPECT_EQ(dialog.seenDescription, "soften twice");
    EXPECT_EQ(values.DialogHeading, "from before");
    EXPECT_TRUE(std::filesystem::exists(folder.File("xml/tovUF - Soft.xml")));
    ASSERT_TRUE(defs.IsObject("Soft"));
    EXPECT_EQ(defs.Objects().Item("Soft")->ObjectType, "userfunction");
    EXPECT_THAT(chooser.calls, ElementsAre("add Userfunctions Soft"));
    EXPECT_THAT(Placed(), ElementsAre("AVISource 10,10 " + folder.File("x.avi"), "Soft 20,20"));
}

TEST_F(WorkplaceDropsTest, SameNameReplacesTheUserFunctionAndItsChooserNode) {
    const std::string text = WriteText("soft.tovuf", Soft);
    Drops().DropFiles({text}, 0, 0);
    chooser.calls.clear();
    dialog.rename = "Soft";
    EXPECT_EQ(Drops().DropFiles({text}, 0, 0), 1);
    EXPECT_THAT(chooser.calls, ElementsAre("kill Soft", "add Userfunctions Soft"));
    EXPECT_EQ(defs.CountObjects("userfunction"), 1);
}

TEST_F(WorkplaceDropsTest, NameOfAFilterIsRefusedBeforeAnythingIsWritten) {
    const std::string text = WriteText("soft.tovuf", Soft);
    dialog.rename = "blur"; // catalogue names ignore letter case
    EXPECT_EQ(Drops().DropFiles({text, folder.File("later.avi")}, 0, 0), 0);
    EXPECT_THAT(panel.shown, ElementsAre("workplace/error/errDrop05"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("xml/tovUF - blur.xml")));
    EXPECT_TRUE(Placed().empty()); // the drop stopped: the AVI after it is not placed
}

TEST_F(WorkplaceDropsTest, CancelledDialogStopsTheDrop) {
    const std::string text = WriteText("soft.tovuf", Soft);
    dialog.confirm = false;
    EXPECT_EQ(Drops().DropFiles({folder.File("a.avi"), text, folder.File("b.avi")}, 0, 0), 1);
    EXPECT_EQ(Placed().size(), 1u);
    EXPECT_FALSE(defs.IsObject("Soft"));
}

TEST_F(WorkplaceDropsTest, NameThatCannotBeAFileNameIsRefusedAndNothingWritten) {
    const std::string text = WriteText("soft.tovuf", Soft);
    dialog.rename = "../escape";
    EXPECT_THROW(Drops().DropFiles({text}, 0, 0), FormatError);
    EXPECT_FALSE(std::filesystem::exists(folder.File("escape.xml")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("tovUF - ../escape.xml")));
    EXPECT_TRUE(Placed().empty());
}

} // namespace
