/*
 * Checks that WriteDefaultSettings writes exactly the expected [App] section for a 1024 by 768
 * screen, and that clsIniFile reads the values back.
 */
#include "app/SettingsDefaults.h"

#include "AppTestSupport.h"
#include "app/clsIniFile.h"
#include "app/startup/ProgramVersion.h"

#include <gtest/gtest.h>

namespace tov {
namespace {

using test::RecordingNotices;
using test::TempDir;

TEST(SettingsDefaults, AFirstStartWritesTheDefaultsOfSectionApp) {
    TempDir dir;
    std::string path = dir / "Tovalis.ini";
    WriteDefaultSettings(path, 1024, 768);
    // The main window's 824 by 568 is 200 less than the size passed in each direction; the other
    // windows do not change with it.
    EXPECT_EQ(ReadFileWhole(path), "[App]\n"
                                   "Version=" +
                                       std::string(kProgramVersion) +
                                       "\n"
                                       "frmMainXYWH=100 100 824 568 -1 0 \n"
                                       "frmObjectsXYWH=150 150 150 280 -1 -1\n"
                                       "frmVideoXYWH=200 200 330 270 0 -1\n"
                                       "frmInformationXYWH=150 450 250 250 -1 -1\n"
                                       "Definitions=tov - Functions.xml\n"
                                       "CurLanguage=English\n");
    RecordingNotices notices;
    clsIniFile ini(notices);
    ini.SetFullPath(path);
    ini.SetSectionName("App");
    // The main window line is written with a trailing space, but the read value has none.
    EXPECT_EQ(ini.GetString("frmMainXYWH"), "100 100 824 568 -1 0");
    EXPECT_EQ(ini.GetString("CurLanguage"), "English");
}

} // namespace
} // namespace tov
