/*
 * Checks how ResolveProgramFolder chooses between a portable folder beside the executable and a
 * per-user folder, and how it fills the user folder from default XML folders. The fixture builds a
 * fake install in a temporary folder: default XML under share/tovalis/xml, an empty bin folder as
 * the executable folder, and a user folder under home that does not exist yet. Each test changes
 * one part of that layout, such as an XML file in bin, a Writable callback, missing defaults or a
 * file blocking the user folder. It then checks the chosen folder, where the defaults came from
 * and which files were copied. The tests without the fixture cover UserDataFolder's environment
 * rules and FolderIsWritable.
 */
#include "app/system/ProgramFolder.h"

#include "AppTestSupport.h"
#include "base/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

class ProgramFolderTest : public testing::Test {
protected:
    ProgramFolderTest() {
        dir.Write("share/tovalis/xml/tov - Functions.xml", "<definitions/>");
        dir.Write("share/tovalis/xml/tov - English.xml", "<language/>");
        fs::create_directories(dir / "bin");
        places.ExecutableFolder = dir / "bin";
        places.UserFolder = dir / "home/.local/share/tovalis";
        // bin/xml is listed before share/tovalis/xml; it does not exist unless a test writes into
        // it.
        places.DefaultXmlFolders = {dir / "bin/xml", dir / "share/tovalis/xml"};
    }

    TempDir dir;
    ProgramFolderPlaces places;
};

TEST_F(ProgramFolderTest, AWritableXmlBesideTheProgramMakesItPortable) {
    // With the definitions file present in a writable bin/xml, the program folder becomes bin, its
    // avs folder is made there, and no user folder is created.
    dir.Write("bin/xml/tov - Functions.xml", "<definitions/>");
    ProgramFolderChoice choice = ResolveProgramFolder(places);
    EXPECT_TRUE(choice.Portable);
    EXPECT_EQ(choice.Folder, dir / "bin");
    EXPECT_TRUE(fs::is_directory(dir / "bin/avs"));
    EXPECT_FALSE(fs::exists(places.UserFolder));
}

TEST_F(ProgramFolderTest, AnInstalledProgramGetsAUserFolderFilledFromTheDefaults) {
    ProgramFolderChoice choice = ResolveProgramFolder(places);
    EXPECT_FALSE(choice.Portable);
    EXPECT_EQ(choice.Folder, places.UserFolder);
    EXPECT_EQ(choice.DefaultsFrom, dir / "share/tovalis/xml");
    // Both default files are copied on a first start; the order of copying is not fixed, so it is
    // matched unordered.
    EXPECT_THAT(choice.Copied, UnorderedElementsAre("tov - Functions.xml", "tov - English.xml"));
    EXPECT_EQ(ReadFileWhole(places.UserFolder + "/xml/tov - English.xml"), "<language/>");
    EXPECT_TRUE(fs::is_directory(places.UserFolder + "/avs"));
    // Installed mode makes nothing beside the program.
    EXPECT_FALSE(fs::exists(dir / "bin/avs"));
}

TEST_F(ProgramFolderTest, LaterStartsKeepTheUsersFilesAndRestoreOnlyMissingDefaults) {
    ResolveProgramFolder(places);
    const std::string xml = places.UserFolder + "/xml/";
    WriteFileAtomic(xml + "tov - Functions.xml", "<definitions changed='yes'/>");
    WriteFileAtomic(xml + "tovUF - Mine.xml", "<userfunction/>");
    // One default is edited, one user file added and one default deleted, to see which of them a
    // second start touches.
    fs::remove(xml + "tov - English.xml");

    ProgramFolderChoice again = ResolveProgramFolder(places);
    // Only the deleted default is copied again; the edited and the added files keep their
    // contents.
    EXPECT_THAT(again.Copied, ElementsAre("tov - English.xml"));
    EXPECT_EQ(ReadFileWhole(xml + "tov - Functions.xml"), "<definitions changed='yes'/>");
    EXPECT_EQ(ReadFileWhole(xml + "tovUF - Mine.xml"), "<userfunction/>");
}

TEST_F(ProgramFolderTest, AReadOnlyXmlBesideTheProgramServesAsTheDefaults) {
    dir.Write("bin/xml/tov - Functions.xml", "<definitions from='portable'/>");
    // Only folders named xml count as read-only, so bin/xml exists but cannot serve as a portable
    // folder. It still supplies the defaults ahead of share/tovalis/xml, as its content in the
    // user copy shows.
    places.Writable = [&](const std::string& folder) {
        return fs::path(folder).filename() != "xml";
    };
    ProgramFolderChoice choice = ResolveProgramFolder(places);
    EXPECT_FALSE(choice.Portable);
    EXPECT_EQ(choice.DefaultsFrom, dir / "bin/xml");
    EXPECT_EQ(ReadFileWhole(places.UserFolder + "/xml/tov - Functions.xml"),
              "<definitions from='portable'/>");
}

TEST_F(ProgramFolderTest, NoDefaultsStillGivesAUsableFolder) {
    // With no default folder present, DefaultsFrom is empty, but the user xml folder is still
    // made.
    places.DefaultXmlFolders = {dir / "nowhere/xml"};
    ProgramFolderChoice choice = ResolveProgramFolder(places);
    EXPECT_EQ(choice.DefaultsFrom, "");
    EXPECT_TRUE(fs::is_directory(places.UserFolder + "/xml"));
}

TEST_F(ProgramFolderTest, AFolderThatCannotBeMadeIsAFileErrorNamingIt) {
    // A plain file in the user folder's place stops the folder from being made; the error names
    // the path, whose last part is "tovalis".
    dir.Write("home/.local/share/tovalis", "a file where the folder should be");
    try {
        ResolveProgramFolder(places);
        FAIL() << "resolved a folder that is a file";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("tovalis"));
    }
    // An empty user folder path fails the same way.
    places.UserFolder.clear();
    EXPECT_THROW(ResolveProgramFolder(places), FileError);
}

TEST(UserDataFolder, FollowsXdgDataHomeThenHome) {
    // HOME stays set for the whole test, so each case below only varies XDG_DATA_HOME.
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data/mine");
        // An absolute XDG_DATA_HOME gets "tovalis" appended.
        EXPECT_EQ(UserDataFolder(), "/data/mine/tovalis");
    }
    {
        // Relative values are to be ignored.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share/tovalis");
    }
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    // Unset behaves like the relative case: HOME plus .local/share/tovalis.
    EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share/tovalis");
}

TEST(FolderIsWritable, TriesTheFolderAndLeavesNothingBehind) {
    TempDir dir;
    EXPECT_TRUE(FolderIsWritable(dir.Path()));
    // The probe file is gone afterwards; a missing folder and an empty path are both not writable.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_FALSE(FolderIsWritable(dir / "missing"));
    EXPECT_FALSE(FolderIsWritable(""));
}

} // namespace
} // namespace tov
