#include "app/clsIniFile.h"

#include "AppTestSupport.h"
#include "base/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tov {
namespace {

using test::RecordingNotices;
using test::TempDir;

class IniFileTest : public testing::Test {
protected:
    // A settings file as a user might have edited it by hand.
    std::string UseFile(const std::string& content) {
        std::string path = dir.Write("Tovalis.ini", content);
        ini.SetFullPath(path);
        ini.SetSectionName("App");
        return path;
    }
    std::string FileText() const { return ReadFileWhole(ini.FullPath()); }

    TempDir dir;
    RecordingNotices notices;
    clsIniFile ini{notices};
};

const char* const kHandEdited = "; settings of the workbench\n"
                                "Stray=before any section\n"
                                "\n"
                                "[app]\n"
                                "  Version = 0.3.3  \n"
                                "Empty=\n"
                                "Quoted=\"  padded  \"\n"
                                "NoEquals line\n"
                                "# a comment = not a key\n"
                                "Definitions=tov - Functions.xml\n"
                                "Definitions=second one is ignored\n"
                                "\n"
                                "[Other]\n"
                                "Version=9.9\n"
                                "[App]\n"
                                "Late=a second App section is not read\n";

struct StringCase {
    const char* key;
    const char* defaultValue;
    const char* expected;
};

TEST_F(IniFileTest, GetStringFindsKeysOfTheFirstSectionIgnoringLetterCase) {
    UseFile(kHandEdited);
    const StringCase cases[] = {
        {"Version", "", "0.3.3"},
        {"VERSION", "", "0.3.3"},
        {"Empty", "fallback", "fallback"},
        {"Missing", "fallback", "fallback"},
        {"Missing", "", ""},
        {"Quoted", "", "  padded  "},
        {"Definitions", "", "tov - Functions.xml"},
        {"Stray", "none", "none"},
        {"NoEquals line", "none", "none"},
        {"# a comment", "none", "none"},
        {"Late", "none", "none"},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(ini.GetString(c.key, c.defaultValue), c.expected) << "key " << c.key;
    }
    EXPECT_TRUE(notices.shown.empty());
}

TEST_F(IniFileTest, GetStringReadsCrLfFilesAndByteOrderMarks) {
    UseFile("\xEF\xBB\xBF[App]\r\nCurLanguage=English\r\nDebug=1\r\n");
    EXPECT_EQ(ini.GetString("CurLanguage"), "English");
    EXPECT_EQ(ini.GetInt("Debug", 0), 1);
}

TEST_F(IniFileTest, GetStringCutsLongValuesAt254CharactersNeverInsideOne) {
    std::string ascii(300, 'a');
    std::string wide;
    for (int i = 0; i < 300; ++i) {
        wide += "\xC3\xA4"; // two bytes each
    }
    UseFile("[App]\nAscii=" + ascii + "\nWide=" + wide + "\nExact=" + std::string(254, 'b') + "\n");
    EXPECT_EQ(ini.GetString("Ascii"), std::string(254, 'a'));
    EXPECT_EQ(ini.GetString("Wide"), wide.substr(0, 508));
    EXPECT_EQ(ini.GetString("Exact"), std::string(254, 'b'));
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreatedByReading) {
    ini.SetFullPath(dir / "absent.ini");
    ini.SetSectionName("App");
    EXPECT_EQ(ini.GetString("Version", "x"), "x");
    EXPECT_EQ(ini.GetInt("Debug", 7), 7);
    EXPECT_TRUE(ini.GetTF("useapi", true));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.ini"));
}

TEST_F(IniFileTest, GetIntReadsTheLeadingNumberWithin16Bits) {
    UseFile("[App]\nA=12\nB=-3\nC=7abc\nD=abc\nE=99999\nF=-99999\nG=\nH= 42 \n");
    const std::pair<const char*, int> cases[] = {{"A", 12}, {"B", -3},    {"C", 7},
                                                 {"D", 0},  {"E", 32767}, {"F", -32768},
                                                 {"G", 5},  {"H", 42},    {"Missing", 5}};
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(ini.GetInt(key, 5), expected) << "key " << key;
    }
}

TEST_F(IniFileTest, GetTFAcceptsTheTruthWordsOnly) {
    UseFile("[App]\nOn=  on \nYes=yes\nY=y\nT=t\nMinus=-1\nOne=1\nTwo=2\nNo=no\nOff=OFF\n"
            "Blank=\n");
    const std::pair<const char*, bool> cases[] = {
        {"On", true},  {"Yes", true},  {"Y", true},   {"T", true},    {"Minus", true},
        {"One", true}, {"Two", false}, {"No", false}, {"Off", false},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(ini.GetTF(key, !expected), expected) << "key " << key;
    }
    EXPECT_TRUE(ini.GetTF("Blank", true));
    EXPECT_FALSE(ini.GetTF("Blank", false));
    EXPECT_TRUE(ini.GetTF("Missing", true));
}

TEST_F(IniFileTest, UseWithoutSectionIsReportedAndTouchesNothing) {
    std::string path = UseFile("[App]\nVersion=0.3.3\n");
    ini.SetSectionName("   ");
    EXPECT_EQ(ini.GetString("Version", "default"), "");
    EXPECT_EQ(ini.GetInt("Version", 5), 0);
    EXPECT_FALSE(ini.GetTF("Version", true));
    ini.PutString("Version", "1");
    ini.PutInt("Debug", 1);
    ini.PutTF("useapi", true);
    ASSERT_EQ(notices.shown.size(), 6u);
    for (const auto& n : notices.shown) {
        EXPECT_EQ(n.kind, "information");
        EXPECT_EQ(n.text, "[Section] and FileName Not Registered in Private.Ini!");
        EXPECT_EQ(n.title, "IniFile Logic Error");
    }
    EXPECT_EQ(ReadFileWhole(path), "[App]\nVersion=0.3.3\n");
}

TEST_F(IniFileTest, NewObjectPointsAtTheProgramsIniInSectionGeneral) {
    EXPECT_EQ(ini.SectionName(), "General");
    EXPECT_EQ(std::filesystem::path(ini.FullPath()).extension(), ".ini");
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

class IniWriteTest : public IniFileTest, public testing::WithParamInterface<WriteCase> {};

// Everything a hand-edited file held stays as it was, apart from the one key.
TEST_P(IniWriteTest, PutStringChangesOnlyTheOneKey) {
    const WriteCase& c = GetParam();
    UseFile(c.before);
    ini.PutString(c.key, c.value);
    EXPECT_EQ(FileText(), c.after);
    EXPECT_EQ(ini.GetString(c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    testing::Values(
        WriteCase{"ReplaceKeepsSpellingAndNeighbours",
                  "; top\n[Other]\nuseapi=5\n\n[APP]\n  UseApi = 1 ; old\nDebug=1\n\n[Tail]\nx=1\n",
                  "useapi", "0",
                  "; top\n[Other]\nuseapi=5\n\n[APP]\nUseApi=0\nDebug=1\n\n[Tail]\nx=1\n"},
        WriteCase{"NewKeyGoesAfterTheSectionsLastEntry",
                  "[App]\nVersion=0.3.3\n; note\n\n[Tail]\nx=1\n", "PluginMode", "avsi",
                  "[App]\nVersion=0.3.3\nPluginMode=avsi\n; note\n\n[Tail]\nx=1\n"},
        WriteCase{"NewKeyInAnEmptySection", "[App]\n[Tail]\n", "useapi", "0",
                  "[App]\nuseapi=0\n[Tail]\n"},
        WriteCase{"NewSectionAtTheEnd", "[Other]\na=b", "Version", "0.3.3",
                  "[Other]\na=b\n[App]\nVersion=0.3.3\n"},
        WriteCase{"EmptyFile", "", "Version", "0.3.3", "[App]\nVersion=0.3.3\n"},
        WriteCase{"CrLfStaysCrLf", "[App]\r\nVersion=1\r\n", "Debug", "1",
                  "[App]\r\nVersion=1\r\nDebug=1\r\n"},
        WriteCase{"ByteOrderMarkStays", "\xEF\xBB\xBF[App]\nVersion=1\n", "Version", "2",
                  "\xEF\xBB\xBF[App]\nVersion=2\n"},
        WriteCase{"Utf8Value", "[App]\n", "Documentation", "/home/jos\xC3\xA9/docs/",
                  "[App]\nDocumentation=/home/jos\xC3\xA9/docs/\n"},
        WriteCase{"EmptyValue", "[App]\nDocumentation=/x\n", "Documentation", "",
                  "[App]\nDocumentation=\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, PutIntAndPutTFWriteTheirTexts) {
    UseFile("[App]\n");
    ini.PutInt("Debug", -12);
    ini.PutTF("useapi", true);
    ini.PutTF("other", false);
    EXPECT_EQ(FileText(), "[App]\nDebug=-12\nuseapi=True\nother=False\n");
}

TEST_F(IniFileTest, IniWriteIgnoresTheCurrentFileAndSection) {
    std::string current = UseFile("[App]\nVersion=1\n");
    std::string other = dir / "new.ini";
    clsIniFile::IniWrite("App", "Version", "0.3.3", other);
    clsIniFile::IniWrite("App", "CurLanguage", "English", other);
    EXPECT_EQ(ReadFileWhole(other), "[App]\nVersion=0.3.3\nCurLanguage=English\n");
    EXPECT_EQ(ReadFileWhole(current), "[App]\nVersion=1\n");
}

TEST_F(IniFileTest, ValuesThatWouldBreakTheFileAreRefusedAndChangeNothing) {
    std::string path = UseFile("[App]\nVersion=1\n");
    EXPECT_THROW(ini.PutString("Version", "1\n[Evil]\nx=1"), FormatError);
    EXPECT_THROW(ini.PutString("Version", std::string("a\0b", 3)), FormatError);
    EXPECT_THROW(ini.PutString("Key=1", "x"), FormatError);
    EXPECT_THROW(ini.PutString("[Evil]", "x"), FormatError);
    EXPECT_THROW(ini.PutString("  ", "x"), FormatError);
    EXPECT_THROW(clsIniFile::IniWrite("App]\n[Evil", "k", "v", path), FormatError);
    EXPECT_THROW(clsIniFile::IniWrite(" ", "k", "v", path), FormatError);
    EXPECT_EQ(ReadFileWhole(path), "[App]\nVersion=1\n");
}

TEST_F(IniFileTest, AWriteThatCannotHappenThrowsAndLeavesNoFile) {
    ini.SetFullPath(dir / "missing-folder/Tovalis.ini");
    ini.SetSectionName("App");
    EXPECT_THROW(ini.PutString("Version", "1"), FileError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));

    // A path that is a folder cannot be read, so it is not overwritten either.
    std::filesystem::create_directories(dir / "folder.ini");
    ini.SetFullPath(dir / "folder.ini");
    EXPECT_THROW(ini.PutString("Version", "1"), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
}

TEST_F(IniFileTest, WritesLeaveNoTemporaryFilesBehind) {
    UseFile("[App]\n");
    for (int i = 0; i < 5; ++i) {
        ini.PutInt("Count", i);
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(ini.GetInt("Count", -1), 4);
}

} // namespace
} // namespace tov
