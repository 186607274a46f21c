/*
 * Tests the two AviSynth steps of the start-up and the helpers they share. CheckAviSynth reports
 * the found library and its version to a RecordingMessages and counts warnings in StartupCounts.
 * It turns the clsAviSynth link on only when the version reaches 2.55, the useapi setting is true
 * and the API answers. CheckPluginMode picks avsi or registry mode, asks clsRegistry for the
 * plug-in folder and counts its .so files. The fixture points clsIniFile at a temporary
 * Tovalis.ini, so Setting() can read back what a step wrote. TOV_STANDIN_FUNCTIONS lists the
 * function names that the library at TOVALIS_AVS_STANDIN reports as known.
 */
#include "app/startup/AviSynthChecks.h"

#include "app/AppTestSupport.h"
#include "app/IniText.h"
#include "app/clsIniFile.h"
#include "app/clsRegistry.h"
#include "app/startup/StartupCounts.h"
#include "app/system/LinuxSystemFacts.h"
#include "app/system/clsSystem.h"
#include "avisynth/clsAviSynth.h"
#include "base/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::RecordingMessages;
using test::RecordingNotices;
using test::ScopedEnv;
using test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

class AviSynthCheckTest : public testing::Test {
protected:
    AviSynthCheckTest() {
        ini.SetFullPath(dir / "Tovalis.ini");
        ini.SetSectionName("App");
    }

    // A file that only has to be found, not loaded.
    std::string FakeLibrary(const std::string& version) {
        // The version is read from the name suffix, e.g. "3.7.5" gives lib/libavisynth.so.3.7.5.
        // The returned path is what the tests hand to clsAviSynth.
        return dir.Write("lib/libavisynth.so." + version, "not a library");
    }

    void Check(clsAviSynth& avs) { CheckAviSynth(avs, sys, ini, messages, counts); }

    std::string Setting(const std::string& key) {
        // Reads the file from disk, so it shows what the step saved, not what clsIniFile holds.
        // "<absent>" stands for a missing file or a missing key.
        return tov::ini::Lookup(fs::exists(ini.FullPath()) ? ReadFileWhole(ini.FullPath()) : "",
                                "App", key)
            .value_or("<absent>");
    }

    // Being the first member, it is set before any object is built and restored after all of them
    // are gone.
    ScopedEnv functions{"TOV_STANDIN_FUNCTIONS", nullptr};
    TempDir dir;
    RecordingNotices notices;
    // notices is declared before ini, so it outlives the clsIniFile that reports to it; the same
    // order keeps facts alive for sys.
    clsIniFile ini{notices};
    LinuxSystemFacts facts;
    clsSystem sys{facts};
    RecordingMessages messages;
    StartupCounts counts;
};

// The built-in engine serves: a missing AviSynth+ is a notice, so the start need not wait.
TEST_F(AviSynthCheckTest, MissingAviSynthIsANoticeAndLeavesTheLinkOff) {
    // The first name is a missing file in the temporary folder and the second a library name that
    // no folder holds, so nothing is found.
    clsAviSynth avs({dir / "libavisynth.so", "libtovalis-no-such-avisynth.so"});
    ini.PutString("useapi", "1");
    Check(avs);
    EXPECT_THAT(messages.lines, ElementsAre("AviSynth not installed",
                                            "Notice: the built-in engine serves the scripts"));
    // Even with useapi=1, a missing library moves neither counter and leaves the link off.
    EXPECT_EQ(counts.Errors, 0);
    EXPECT_EQ(counts.Warnings, 0);
    EXPECT_FALSE(avs.Enabled());
}

TEST_F(AviSynthCheckTest, AnOldVersionIsAWarningEvenWithTheApiAskedFor) {
    clsAviSynth avs({FakeLibrary("2.5.4.0")});
    ini.PutString("useapi", "1");
    Check(avs);
    EXPECT_THAT(messages.lines, ElementsAre("libavisynth.so: 2.5.4.0",
                                            "AviSynth version 2.55 needed for advanced options"));
    EXPECT_EQ(counts.Warnings, 1);
    EXPECT_EQ(counts.Errors, 0);
    EXPECT_FALSE(avs.Enabled());
}

struct VersionCase {
    const char* version;
    bool newEnough;
};

class AviSynthVersionTest : public AviSynthCheckTest,
                            public testing::WithParamInterface<VersionCase> {};

// Without "useapi" a good version ends in "Api disabled." and the key written as "0".
TEST_P(AviSynthVersionTest, VersionsAreComparedNumberByNumberWith255) {
    const VersionCase& c = GetParam();
    clsAviSynth avs({FakeLibrary(c.version)});
    Check(avs);
    std::string line = std::string("libavisynth.so: ") + c.version;
    if (c.newEnough) {
        EXPECT_THAT(messages.lines, ElementsAre(line, "Api disabled."));
        EXPECT_EQ(Setting("useapi"), "0");
        EXPECT_EQ(counts.Warnings, 0);
    } else {
        EXPECT_THAT(messages.lines,
                    ElementsAre(line, "AviSynth version 2.55 needed for advanced options"));
        // An old version stops the step before useapi is written, so the key stays absent.
        EXPECT_EQ(Setting("useapi"), "<absent>");
        EXPECT_EQ(counts.Warnings, 1);
    }
    EXPECT_EQ(counts.Errors, 0);
    EXPECT_FALSE(avs.Enabled());
}

INSTANTIATE_TEST_SUITE_P(Versions, AviSynthVersionTest,
                         testing::Values(VersionCase{"2.5.4.0", false}, VersionCase{"2.5", false},
                                         VersionCase{"1.9.9.9", false},
                                         VersionCase{"2.5.5.0", true}, VersionCase{"2.5.5", true},
                                         VersionCase{"2.6.0.0", true}, VersionCase{"3.0.0.0", true},
                                         VersionCase{"3.7.3", true}, VersionCase{"3.7.5", true},
                                         // more than six digits, or numbers of two digits
                                         VersionCase{"3.7.10.123", true},
                                         VersionCase{"2.5.10.0", true}, VersionCase{"10.0", true}));

// The library at TOVALIS_AVS_STANDIN reports 3.7.5. With useapi=1 the API is asked, the link goes
// on after the answer, and useapi keeps its value 1.
TEST_F(AviSynthCheckTest, TheApiWithTheStandInAnswersOk) {
    ini.PutString("useapi", "1");
    clsAviSynth avs({TOVALIS_AVS_STANDIN});
    Check(avs);
    EXPECT_THAT(messages.lines,
                ElementsAre("libavisynth.so: 3.7.5", "Checking AviSynth Api ...", "Response OK"));
    EXPECT_TRUE(avs.Enabled());
    EXPECT_EQ(counts.Errors + counts.Warnings, 0);
    EXPECT_EQ(Setting("useapi"), "1");
}

// Only Blur is known, so the check ends without "Response OK", yet the link stays on. " -1 " shows
// that spaces around a number are accepted and that -1 counts as true.
TEST_F(AviSynthCheckTest, TheApiStaysOnWhenAviSynthDoesNotKnowLoop) {
    ScopedEnv known("TOV_STANDIN_FUNCTIONS", "Blur");
    ini.PutString("useapi", " -1 ");
    clsAviSynth avs({TOVALIS_AVS_STANDIN});
    Check(avs);
    EXPECT_THAT(messages.lines, ElementsAre("libavisynth.so: 3.7.5", "Checking AviSynth Api ..."));
    EXPECT_TRUE(avs.Enabled());
}

TEST_F(AviSynthCheckTest, AnUnusableLibraryFailsTheStepWithTheLinkOff) {
    ini.PutString("useapi", "True");
    clsAviSynth avs({TOVALIS_AVS_STANDIN_BROKEN});
    // try and FAIL are used instead of EXPECT_THROW, so the text of the caught Error can be
    // checked as well.
    try {
        Check(avs);
        FAIL() << "the check used a library without avs_function_exists";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("avs_function_exists"));
    }
    EXPECT_FALSE(avs.Enabled());
    // The version and checking lines come before the failure, so the step fails only after it has
    // asked the library.
    EXPECT_THAT(messages.lines, ElementsAre("libavisynth.so: 3.7.5", "Checking AviSynth Api ..."));
}

// The unreadable value throws FormatError before the link is touched, and the file keeps the bad
// value unchanged.
TEST_F(AviSynthCheckTest, AnUnreadableUseapiFailsTheStep) {
    ini.PutString("useapi", "maybe");
    clsAviSynth avs({FakeLibrary("3.7.5")});
    EXPECT_THROW(Check(avs), FormatError);
    EXPECT_FALSE(avs.Enabled());
    EXPECT_EQ(Setting("useapi"), "maybe");
}

// A number is true unless it equals zero, so 0.0 is false and 0.5 is true. Spaces around a number
// are allowed, and True, true and FALSE are read as words. Empty text, other words, trailing
// letters and nan throw FormatError.
TEST(SettingTruth, NumbersAndTheTwoWords) {
    const std::pair<const char*, bool> cases[] = {
        {"0", false},  {"1", true},    {"-1", true},   {" 2 ", true},    {"0.0", false},
        {"0.5", true}, {"True", true}, {"true", true}, {"FALSE", false},
    };
    for (const auto& [text, truth] : cases) {
        EXPECT_EQ(SettingTruth("useapi", text), truth) << text;
    }
    for (const char* bad : {"", "yes", "on", "1x", "nan"}) {
        EXPECT_THROW(SettingTruth("useapi", bad), FormatError) << bad;
    }
}

TEST(CompareVersions, NumberByNumber) {
    EXPECT_LT(CompareVersions("2.5.4.0", "2.5.5"), 0);
    EXPECT_EQ(CompareVersions("2.5.5.0", "2.5.5"), 0);
    EXPECT_EQ(CompareVersions("02.05.05", "2.5.5"), 0);
    EXPECT_GT(CompareVersions("2.5.10", "2.5.5"), 0);
    EXPECT_GT(CompareVersions("10.0", "9.99.99"), 0);
    EXPECT_GT(CompareVersions("3.7.123456789012345678901234567890", "3.7.5"), 0);
}

class PluginModeTest : public AviSynthCheckTest {
protected:
    // The library sits in dir/lib, where the registry looks for an avisynth folder beside it. avs
    // gets no candidate libraries, because only its plug-in mode and path are checked.
    PluginModeTest() { library = FakeLibrary("3.7.5"); }

    // nullptr leaves the PluginMode key unset. library is a full path, so the registry finds it
    // without the default search folders of facts.
    void CheckMode(const char* mode) {
        if (mode != nullptr) {
            ini.PutString("PluginMode", mode);
        }
        clsRegistry registry(facts, {library});
        CheckPluginMode(avs, registry, sys, ini, messages);
    }

    std::string library;
    clsAviSynth avs{std::vector<std::string>{}};
};

TEST_F(PluginModeTest, NoModeMeansAvsiAndIsWritten) {
    CheckMode(nullptr);
    EXPECT_THAT(messages.lines, ElementsAre("using mode avsi"));
    EXPECT_EQ(avs.PluginMode(), "avsi");
    // In avsi mode Pluginpath holds "1", the same text the registry gives as its default.
    EXPECT_EQ(avs.Pluginpath(), "1");
    EXPECT_EQ(Setting("PluginMode"), "avsi");
}

// The fallback to avsi holds for the link only. The saved setting stays "registry", so the next
// start tries the registry again.
TEST_F(PluginModeTest, RegistryWithoutAPluginFolderFallsBackForThisRunOnly) {
    CheckMode("registry");
    EXPECT_THAT(messages.lines, ElementsAre("using registry", "plugin path not available!",
                                            "switching to PluginMode = avsi"));
    EXPECT_EQ(avs.PluginMode(), "avsi");
    EXPECT_EQ(avs.Pluginpath(), "1");
    EXPECT_EQ(Setting("PluginMode"), "registry");
}

// Only regular .so files count: helpers.avsi, old.dll and the folder named folder.so are left out,
// which leaves 2.
TEST_F(PluginModeTest, RegistryCountsThePluginFiles) {
    dir.Write("lib/avisynth/ffms2.so", "x");
    dir.Write("lib/avisynth/mvtools2.so", "x");
    dir.Write("lib/avisynth/helpers.avsi", "x");
    dir.Write("lib/avisynth/old.dll", "x");
    fs::create_directories(dir / "lib/avisynth/folder.so");
    CheckMode("registry");
    EXPECT_THAT(messages.lines, ElementsAre("using registry", "2 plugins found"));
    EXPECT_EQ(avs.PluginMode(), "registry");
    EXPECT_EQ(avs.Pluginpath(), fs::canonical(dir / "lib/avisynth").string());
}

TEST_F(PluginModeTest, RegistryWithAnEmptyFolderFindsNoPlugins) {
    fs::create_directories(dir / "lib/avisynth");
    CheckMode("registry");
    EXPECT_THAT(messages.lines, ElementsAre("using registry", "no plugins found!"));
    EXPECT_EQ(avs.PluginMode(), "registry");
}

// Mode names are matched with their letter case. Any other value leaves PluginMode empty, prints
// nothing and keeps the setting as written.
TEST_F(PluginModeTest, AnyOtherModeLeavesItEmptyAndSaysNothing) {
    for (const char* mode : {"Registry", "AVSI", "plugins"}) {
        messages.lines.clear();
        CheckMode(mode);
        EXPECT_TRUE(messages.lines.empty()) << mode;
        EXPECT_EQ(avs.PluginMode(), "") << mode;
        EXPECT_EQ(Setting("PluginMode"), mode);
    }
}

} // namespace
} // namespace tov
