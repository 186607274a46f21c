/*
 * Drives the whole start-up sequence of modMain against a temporary program folder. The checks
 * cover the splash report, the saved settings, the error and warning counts, and the state left in
 * its instances. StartUpTest copies the function definitions and the English texts into prog/xml,
 * writes os-release and meminfo files, and gives the facts an empty library folder, so only
 * libraries a test names are found. Start() builds a new modMain from recording splash, scripted
 * prompt and other recorders and runs the first phase; SecondPhaseTest then hands it recording
 * windows and runs the second. A failing step goes to the prompt, where Retry reruns the step,
 * Ignore moves on and Abort ends the sequence.
 */
#include "app/startup/modMain.h"

#include "app/AppTestSupport.h"
#include "app/IniText.h"
#include "app/RecoveryKeeper.h"
#include "app/startup/AviSynthLink.h"
#include "app/startup/IErrorPrompt.h"
#include "app/startup/ISplashWindow.h"
#include "app/startup/ProgramVersion.h"
#include "app/system/LinuxSystemFacts.h"
#include "base/Errors.h"
#include "graph/HeadlessIcons.h"
#include "video/WorkerFrameServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <optional>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::RecordingNotices;
using test::ScopedEnv;
using test::TempDir;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using testing::UnorderedElementsAre;

class RecordingSplash : public ISplashWindow {
public:
    // Counts ShowSplash calls and keeps every line in order. Blank lines separate the report's
    // sections, which Section() relies on.
    void ShowSplash() override { ++shown; }
    void Message(const std::string& text) override { lines.push_back(text); }
    int shown = 0;
    std::vector<std::string> lines;
};

// Answers the error box from a list; before answering, the test may repair what failed.
class ScriptedPrompt : public IErrorPrompt {
public:
    // The nth call returns answers[n-1]; past the end of the list it answers Ignore, so an extra
    // error does not rerun its step. beforeAnswer gets the 1-based call number and runs before the
    // answer is given, so files repaired there are in place when a Retry reruns the step.
    ErrorChoice AbortRetryIgnore(const std::string& text, const std::string& title) override {
        texts.push_back(text);
        titles.push_back(title);
        if (beforeAnswer) {
            beforeAnswer(static_cast<int>(texts.size()));
        }
        return texts.size() <= answers.size() ? answers[texts.size() - 1] : ErrorChoice::Ignore;
    }
    std::vector<ErrorChoice> answers;
    std::function<void(int)> beforeAnswer;
    std::vector<std::string> texts;
    std::vector<std::string> titles;
};

// A file that fails to load fails the test; the empty document then gives 0.
int CountNodes(const std::string& path, const char* xpath) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str()));
    return static_cast<int>(doc.select_nodes(xpath).size());
}

// Both files come from the source tree. The fixture copies them into prog/xml, so tests may
// overwrite the copies and leave the originals untouched.
const std::string kDefinitions = std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - Functions.xml";
const std::string kEnglish = std::string(TOVALIS_SOURCE_DIR) + "/data/xml/tov - English.xml";

class StartUpTest : public testing::Test {
protected:
    StartUpTest() {
        fs::create_directories(dir / "prog/xml");
        fs::copy_file(kDefinitions, dir / "prog/xml/tov - Functions.xml");
        fs::copy_file(kEnglish, dir / "prog/xml/tov - English.xml");
        dir.Write("etc/os-release", "PRETTY_NAME=\"Test Linux 1\"\n");
        // 50 % of memory and swap together are free.
        dir.Write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 400 kB\n"
                                  "SwapTotal: 1000 kB\nSwapFree: 600 kB\n");
        // An empty library folder, so no AviSynth installed on the test machine can be found by
        // name.
        fs::create_directories(dir / "nolibs");
        facts = std::make_unique<LinuxSystemFacts>(LinuxSystemFacts::Sources{
            dir / "proc/meminfo", {dir / "etc/os-release"}, {dir / "nolibs"}});
        // This default names a file that exists only if a test writes it, so a first start reports
        // AviSynth as not installed.
        libraries = {dir / "lib/libavisynth.so"};
    }

    std::string IniPath() const { return dir / "prog/Tovalis.ini"; }
    // "" when the file is missing, so Setting() then reports every key as absent.
    std::string IniText() const { return fs::exists(IniPath()) ? ReadFileWhole(IniPath()) : ""; }
    std::string Setting(const std::string& key) const {
        return ini::Lookup(IniText(), "App", key).value_or("<absent>");
    }
    // Written atomically, so a start never reads a half-written file, even when beforeAnswer
    // rewrites it during a run.
    void WriteSettings(const std::string& text) { WriteFileAtomic(IniPath(), text); }

    // A file that only has to be found by its name, not loaded.
    std::string FakeLibrary(const std::string& version) {
        return dir.Write("lib/libavisynth.so." + version, "not a library");
    }

    modMain& Start() {
        // Each call starts a new splash record and a new modMain, so a second Start() sees only
        // its own report but reads the settings the first one wrote to disk. prompt, notices and
        // aborts are not reset, and prompt.texts collects boxes across starts. makeLink and
        // checkFrameServer go into the environment here, so they must be set before the call.
        splash = RecordingSplash();
        StartUpEnvironment env{.Splash = splash,
                               .Prompt = prompt,
                               .Notices = notices,
                               .Facts = *facts,
                               .Icons = icons,
                               .ProgramFolder = dir / "prog",
                               .ScreenWidth = 1024,
                               .ScreenHeight = 768,
                               .AviSynthLibraries = libraries,
                               .MakeAviSynthLink = makeLink,
                               .AbortAction = [this] { ++aborts; },
                               .CreateRessources = {},
                               .CheckFrameServer = checkFrameServer};
        main = std::make_unique<modMain>(std::move(env));
        main->RunFirstPhase();
        return *main;
    }

    // The lines of the splash between a heading and the next blank line.
    std::vector<std::string> Section(const std::string& heading) const {
        std::vector<std::string> out;
        auto it = std::find(splash.lines.begin(), splash.lines.end(), heading);
        EXPECT_NE(it, splash.lines.end()) << heading;
        for (++it; it != splash.lines.end() && !it->empty(); ++it) {
            out.push_back(*it);
        }
        return out;
    }

    // Declared first, so the variable is set before any start and restored after everything else
    // is gone.
    ScopedEnv functions{"TOV_STANDIN_FUNCTIONS", nullptr};
    TempDir dir;
    std::unique_ptr<LinuxSystemFacts> facts;
    std::vector<std::string> libraries;
    std::function<std::unique_ptr<IAviSynthLink>(const std::vector<std::string>&)> makeLink =
        AviSynthLink::Make;
    RecordingSplash splash;
    ScriptedPrompt prompt;
    RecordingNotices notices;
    HeadlessIconArray icons;
    std::function<std::string()> checkFrameServer;
    int aborts = 0;
    std::unique_ptr<modMain> main;
    // The numbers of //filter and //item elements in the source files, the totals a full load must
    // report.
    const int allFilters = CountNodes(kDefinitions, "//filter");
    const int allTexts = CountNodes(kEnglish, "//item");
};

TEST_F(StartUpTest, AFirstStartReportsEveryStepAndWritesTheDefaults) {
    modMain& m = Start();
    EXPECT_EQ(splash.shown, 1);
    EXPECT_THAT(splash.lines, ElementsAreArray(std::vector<std::string>{
                                  "Starting TOV Version " + std::string(kProgramVersion),
                                  "",
                                  "Checking system...",
                                  "50 % Memory free.",
                                  "Test Linux 1 detected",
                                  "",
                                  "Searching INI File...",
                                  "No INI found - writing default values",
                                  "",
                                  "Initialising objects..",
                                  "",
                                  "Checking AviSynth...",
                                  "AviSynth not installed",
                                  "Notice: the built-in engine serves the scripts",
                                  "",
                                  "Checking PluginMode...",
                                  "using mode avsi",
                                  "",
                                  "Checking functions...",
                                  "Using tov - Functions.xml",
                                  std::to_string(allFilters) + " functions(s) found.",
                                  "",
                                  "Importing descriptions...",
                                  "Loading English",
                                  std::to_string(allTexts) + " description(s) found",
                                  "",
                                  "Searching AviSynth documentation...",
                                  "Notice: no AviSynth documentation found",
                              }));
    // 824 and 568 equal the 1024 x 768 screen less 200 in each direction. The space that ends the
    // frmMainXYWH line is part of the expected text.
    EXPECT_EQ(IniText(), "[App]\n"
                         "Version=" +
                             std::string(kProgramVersion) +
                             "\n"
                             "frmMainXYWH=100 100 824 568 -1 0 \n"
                             "frmObjectsXYWH=150 150 150 280 -1 -1\n"
                             "frmVideoXYWH=200 200 330 270 0 -1\n"
                             "frmInformationXYWH=150 450 250 250 -1 -1\n"
                             "Definitions=tov - Functions.xml\n"
                             "CurLanguage=English\n"
                             "PluginMode=avsi\n");
    // AviSynth and its documentation missing: notices only, so the report goes by itself;
    // the link off admits every definition.
    EXPECT_EQ(m.Counts().Errors, 0);
    EXPECT_EQ(m.Counts().Warnings, 0);
    EXPECT_TRUE(prompt.texts.empty());
    EXPECT_EQ(m.Instances().ManDefs->CountObjects("filter"), allFilters);
    // The link is off, so AviSynth cannot be asked which functions exist.
    EXPECT_FALSE(m.Instances().AviSynth->Oracle().Enabled());
    EXPECT_EQ(m.Values().IconMaskColor, MakeRgb(242, 147, 35));
    EXPECT_FALSE(m.Values().DebugMode);
    // The handler's label is still that of the last step run.
    EXPECT_EQ(m.ErrorHandler().Label(), "Searching documentation...");
    EXPECT_EQ(m.Instances().Languages->CurLanguage(), "English");
    EXPECT_EQ(m.Instances().IniFile->FullPath(), IniPath());
    EXPECT_EQ(m.Instances().IniFile->SectionName(), "App");
}

// The first start runs with no frame-server check. The second asks the real worker binary for its
// backend notice with the same library, and that notice is added as one more line of the AviSynth
// section and one more error.
TEST_F(StartUpTest, AnAviSynthThatIsThereButDoesNotLoadIsReportedWithItsReason) {
    const std::string broken = FakeLibrary("3.7.3");
    libraries = {broken};
    Start();
    const std::vector<std::string> plain = Section("Checking AviSynth...");
    const int plainErrors = main->Counts().Errors;
    EXPECT_EQ(main->FrameServerNotice(), "");

    // The preview's worker, asked as the program asks it, with the same library.
    checkFrameServer = [&] {
        WorkerOptions o;
        o.WorkerPath = TOVALIS_WORKER_PATH;
        o.Server.Choice = Backend::Auto;
        o.Server.AviSynthCandidates = libraries;
        o.Server.IndexFolder = dir / "index";
        WorkerFrameServer server(o);
        return server.BackendNotice();
    };
    modMain& m = Start();
    const std::vector<std::string> told = Section("Checking AviSynth...");
    // ASSERT stops the test when the sizes differ, so the comparisons that follow never read past
    // the end of told.
    ASSERT_EQ(told.size(), plain.size() + 1);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), told.begin()));
    EXPECT_THAT(told.back(), StartsWith("AviSynth+ was found but does not load: " + broken));
    EXPECT_THAT(told.back(), EndsWith("; the built-in engine serves instead"));
    EXPECT_EQ(m.FrameServerNotice(), told.back());
    // Unlike a missing AviSynth+, it keeps the report on screen.
    EXPECT_EQ(m.Counts().Errors, plainErrors + 1);
}

TEST_F(StartUpTest, ASecondStartReadsTheSettingsItWrote) {
    // The first start writes the defaults. The second finds the file, reports its path and version
    // instead of the defaults line, and leaves the file as it was.
    Start();
    const std::string written = IniText();
    Start();
    EXPECT_THAT(Section("Searching INI File..."),
                ElementsAre(IniPath(), "INI-Version: " + std::string(kProgramVersion)));
    EXPECT_EQ(IniText(), written);
    EXPECT_THAT(Section("Checking functions..."),
                ElementsAre("Using tov - Functions.xml",
                            std::to_string(allFilters) + " functions(s) found."));
}

// 1 and -1 turn debug on, while 0 and off leave it off. Only debug inserts a blank line and the
// DEBUG line before the blank line that precedes "Initialising objects..".
TEST_F(StartUpTest, DebugShowsItsLineRightAfterTheSettingsLines) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"-1", true}, {"0", false}, {"off", false}};
    for (const auto& [value, debug] : cases) {
        // Each round rewrites the settings and starts again, so the rounds do not see one
        // another's values.
        WriteSettings("[App]\nVersion=" + std::string(kProgramVersion) + "\nDebug=" + value + "\n");
        modMain& m = Start();
        EXPECT_EQ(m.Values().DebugMode, debug) << value;
        std::vector<std::string> expected = {IniPath(),
                                             "INI-Version: " + std::string(kProgramVersion)};
        if (debug) {
            expected.insert(expected.end(), {"", "Running in DEBUG Mode!"});
        }
        expected.insert(expected.end(), {"", "Initialising objects.."});
        auto from = std::find(splash.lines.begin(), splash.lines.end(), IniPath());
        ASSERT_NE(from, splash.lines.end());
        EXPECT_THAT(std::vector<std::string>(from, from + expected.size()),
                    ElementsAreArray(expected))
            << value;
    }
}

// With no keys the version, definitions file and language are empty. The steps print empty names,
// load nothing and raise no error box.
TEST_F(StartUpTest, ASettingsFileWithOnlyItsSectionLoadsNothingAndFailsNothing) {
    WriteSettings("[App]\n");
    modMain& m = Start();
    EXPECT_THAT(Section("Searching INI File..."), ElementsAre(IniPath(), "INI-Version: "));
    EXPECT_THAT(Section("Checking functions..."), ElementsAre("Using ", "0 functions(s) found."));
    EXPECT_THAT(Section("Importing descriptions..."),
                ElementsAre("Loading ", "0 description(s) found"));
    EXPECT_EQ(m.Counts().Errors, 0); // a missing AviSynth is a notice
    EXPECT_TRUE(prompt.texts.empty());
}

// Definitions=defs and CurLanguage=Folder match the two folders made in prog/xml. Neither loads
// anything, and no error box appears.
TEST_F(StartUpTest, SettingsThatNameFoldersLoadNothingAndFailNothing) {
    fs::create_directories(dir / "prog/xml/defs");
    fs::create_directories(dir / "prog/xml/tov - Folder.xml");
    WriteSettings("[App]\nDefinitions=defs\nCurLanguage=Folder\n");
    Start();
    EXPECT_THAT(Section("Checking functions..."),
                ElementsAre("Using defs", "0 functions(s) found."));
    EXPECT_THAT(Section("Importing descriptions..."),
                ElementsAre("Loading Folder", "0 description(s) found"));
    EXPECT_TRUE(prompt.texts.empty());
}

TEST_F(StartUpTest, AnOldAviSynthIsAWarningAndLeavesTheLinkOff) {
    libraries = {FakeLibrary("2.5.4.0")};
    WriteSettings("[App]\nDefinitions=tov - Functions.xml\nuseapi=1\n");
    modMain& m = Start();
    EXPECT_THAT(Section("Checking AviSynth..."),
                ElementsAre("libavisynth.so: 2.5.4.0",
                            "AviSynth version 2.55 needed for advanced options"));
    EXPECT_EQ(m.Counts().Errors, 0);
    EXPECT_EQ(m.Counts().Warnings, 1);
    EXPECT_FALSE(m.Instances().AviSynth->Oracle().Enabled());
    EXPECT_EQ(m.Instances().ManDefs->CountObjects("filter"), allFilters);
}

// Loop, Blur and Crop are definitions that the library reports as known, and NotADefinition
// matches none, so 3 are admitted. Trim is left out because the library does not know it.
TEST_F(StartUpTest, WithTheApiOnOnlyFunctionsAviSynthKnowsAreAdmitted) {
    ScopedEnv known("TOV_STANDIN_FUNCTIONS", "Loop,Blur,Crop,NotADefinition");
    libraries = {TOVALIS_AVS_STANDIN};
    WriteSettings("[App]\nDefinitions=tov - Functions.xml\nuseapi=1\n");
    modMain& m = Start();
    EXPECT_THAT(Section("Checking AviSynth..."),
                ElementsAre("libavisynth.so: 3.7.5", "Checking AviSynth Api ...", "Response OK"));
    EXPECT_THAT(Section("Checking functions..."),
                ElementsAre("Using tov - Functions.xml", "3 functions(s) found."));
    EXPECT_TRUE(m.Instances().ManDefs->IsObject("Blur"));
    EXPECT_FALSE(m.Instances().ManDefs->IsObject("Trim"));
    EXPECT_EQ(m.Counts().Errors + m.Counts().Warnings, 0);
}

// The library knows none of AVISource, DirectShowSource or WavSource, yet all three are admitted
// because FFVideoSource and FFAudioSource are known. With Loop that makes 4.
TEST_F(StartUpTest, WithTheApiOnTheSourcesOverFfms2AreAdmitted) {
    ScopedEnv known("TOV_STANDIN_FUNCTIONS", "Loop,FFVideoSource,FFAudioSource");
    libraries = {TOVALIS_AVS_STANDIN};
    WriteSettings("[App]\nDefinitions=tov - Functions.xml\nuseapi=1\n");
    modMain& m = Start();
    EXPECT_THAT(Section("Checking functions..."),
                ElementsAre("Using tov - Functions.xml", "4 functions(s) found."));
    for (const char* source : {"AVISource", "DirectShowSource", "WavSource", "Loop"}) {
        EXPECT_TRUE(m.Instances().ManDefs->IsObject(source)) << source;
    }
    EXPECT_EQ(m.Counts().Errors + m.Counts().Warnings, 0);
}

struct ModeCase {
    const char* name;
    const char* mode;  // written to the settings; null for none
    bool pluginFolder; // an "avisynth" folder with two plug-ins beside the library
    std::vector<std::string> lines;
    const char* pluginMode; // what the link uses
    const char* setting;    // what the settings hold afterwards
};

class PluginModeStartTest : public StartUpTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(PluginModeStartTest, TheModeIsReportedAndKept) {
    const ModeCase& c = GetParam();
    // Three files are written beside the library, but only the two .so files count as plug-ins.
    libraries = {FakeLibrary("3.7.5")};
    if (c.pluginFolder) {
        dir.Write("lib/avisynth/one.so", "");
        dir.Write("lib/avisynth/two.so", "");
        dir.Write("lib/avisynth/three.avsi", "");
    }
    WriteSettings(c.mode ? std::string("[App]\nPluginMode=") + c.mode + "\n" : "[App]\n");
    modMain& m = Start();
    EXPECT_THAT(Section("Checking PluginMode..."), ElementsAreArray(c.lines));
    EXPECT_EQ(m.Instances().AviSynth->AviSynth().PluginMode(), c.pluginMode);
    EXPECT_EQ(Setting("PluginMode"), c.setting);
    // No case counts an error or a warning, so even a missing plug-in folder is only a remark in
    // the report.
    EXPECT_EQ(m.Counts().Errors + m.Counts().Warnings, 0);
}

// In "otherCase", "Registry" with a capital R matches no mode, so nothing is printed and the
// link's mode stays empty. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Modes, PluginModeStartTest,
    testing::Values(ModeCase{"none", nullptr, false, {"using mode avsi"}, "avsi", "avsi"},
                    ModeCase{"avsi", "avsi", true, {"using mode avsi"}, "avsi", "avsi"},
                    ModeCase{"registryWithoutFolder",
                             "registry",
                             false,
                             {"using registry", "plugin path not available!",
                              "switching to PluginMode = avsi"},
                             "avsi",
                             "registry"},
                    ModeCase{"registryWithPlugins",
                             "registry",
                             true,
                             {"using registry", "2 plugins found"},
                             "registry",
                             "registry"},
                    ModeCase{"otherCase", "Registry", true, {}, "", "Registry"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// Registry mode makes lib/avisynth the plug-in folder, and the docs beside it are found. The same
// text with a trailing slash appears in the report, the setting, the languages and modMain.
TEST_F(StartUpTest, TheDocumentationBesideThePluginFolderIsFoundAndKept) {
    libraries = {FakeLibrary("3.7.5")};
    dir.Write("lib/avisynth/one.so", "");
    dir.Write("lib/docs/index.html", "");
    dir.Write("lib/docs/english/corefilters/blur.htm", "");
    WriteSettings("[App]\nPluginMode=registry\nCurLanguage=English\n");
    modMain& m = Start();
    const std::string docs = dir / "lib/docs/";
    EXPECT_THAT(Section("Searching AviSynth documentation..."), ElementsAre("Using " + docs));
    EXPECT_EQ(Setting("Documentation"), docs);
    EXPECT_EQ(m.Instances().Languages->AviSynthDocuRoot(), docs);
    EXPECT_EQ(m.DocumentationRoot(), docs);
}

// A start whose "useapi" cannot be read fails in the AviSynth step.
class FailingStepTest : public StartUpTest {
protected:
    FailingStepTest() {
        libraries = {TOVALIS_AVS_STANDIN};
        WriteSettings("[App]\nDefinitions=tov - Functions.xml\nuseapi=maybe\n");
    }
    // 4 is the number that Describe gives a FormatError. "\r\n" separates the message from the
    // label of the failed step.
    const std::string kBox = "Error: 4 - settings key 'useapi' must be a number, True or False, "
                             "got 'maybe'\r\nOccurred on checking AviSynth...:";
};

// beforeAnswer repairs the setting before Retry is returned, so the rerun succeeds. The version
// line appears once for each run, and the failed run still counts as one error.
TEST_F(FailingStepTest, RetryRunsTheFailedOperationAgain) {
    prompt.answers = {ErrorChoice::Retry};
    prompt.beforeAnswer = [&](int) {
        WriteSettings("[App]\nDefinitions=tov - Functions.xml\nuseapi=1\n");
    };
    modMain& m = Start();
    EXPECT_THAT(prompt.texts, ElementsAre(kBox));
    EXPECT_THAT(prompt.titles, ElementsAre("Tovalis Workbench"));
    EXPECT_THAT(Section("Checking AviSynth..."),
                ElementsAre("libavisynth.so: 3.7.5", "libavisynth.so: 3.7.5",
                            "Checking AviSynth Api ...", "Response OK"));
    EXPECT_TRUE(m.Instances().AviSynth->Oracle().Enabled());
    EXPECT_EQ(m.Counts().Errors, 1);
    EXPECT_EQ(aborts, 0);
}

// Ignore leaves the AviSynth step after its version line and goes on with PluginMode. The link
// stays off, so every definition is admitted.
TEST_F(FailingStepTest, IgnoreGoesOnWithTheNextOperation) {
    prompt.answers = {ErrorChoice::Ignore};
    modMain& m = Start();
    EXPECT_THAT(prompt.texts, ElementsAre(kBox));
    EXPECT_THAT(Section("Checking AviSynth..."), ElementsAre("libavisynth.so: 3.7.5"));
    EXPECT_THAT(Section("Checking PluginMode..."), ElementsAre("using mode avsi"));
    EXPECT_FALSE(m.Instances().AviSynth->Oracle().Enabled());
    EXPECT_EQ(m.Instances().ManDefs->CountObjects("filter"), allFilters);
    EXPECT_EQ(m.Counts().Errors, 1);
}

// Each failed run counts one error and asks again until the third answer, Ignore, ends it: three
// boxes and three errors.
TEST_F(FailingStepTest, EveryRetryThatFailsCountsAndAsksAgain) {
    prompt.answers = {ErrorChoice::Retry, ErrorChoice::Retry, ErrorChoice::Ignore};
    modMain& m = Start();
    EXPECT_THAT(prompt.texts, ElementsAre(kBox, kBox, kBox));
    EXPECT_EQ(m.Counts().Errors, 3);
}

// Abort calls AbortAction once and throws StartupAborted out of RunFirstPhase. No later step runs,
// so the report ends at the version line and PluginMode is never written.
TEST_F(FailingStepTest, AbortEndsTheSequenceAtOnce) {
    prompt.answers = {ErrorChoice::Abort};
    EXPECT_THROW(Start(), StartupAborted);
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(splash.lines.back(), "libavisynth.so: 3.7.5");
    EXPECT_EQ(Setting("PluginMode"), "<absent>");
}

TEST_F(StartUpTest, ARetryAfterTheFilesWereMendedLoadsThemWhole) {
    // Both files break off half-way: a definition without its attributes, a text twice.
    std::string definitions = ReadFileWhole(kDefinitions);
    const std::string marker = "<filter ";
    // second is the start of the second "<filter " element. A bare <filter/> is put in front of
    // it, a definition with no attributes.
    std::size_t second = definitions.find(marker, definitions.find(marker) + 1);
    WriteFileAtomic(dir / "prog/xml/tov - Functions.xml",
                    definitions.substr(0, second) + "<filter/>" + definitions.substr(second));
    std::string english = ReadFileWhole(kEnglish);
    std::size_t item = english.find("<item ");
    std::size_t itemEnd = english.find('>', item) + 1;
    // item to itemEnd spans the first "<item " tag. third is the start of the third item, found by
    // searching on from the second. The first item's tag text is copied in before it, so one text
    // appears twice.
    std::size_t third = english.find("<item ", english.find("<item ", itemEnd) + 1);
    WriteFileAtomic(dir / "prog/xml/tov - English.xml", english.substr(0, third) +
                                                            english.substr(item, itemEnd - item) +
                                                            english.substr(third));
    WriteSettings("[App]\nDefinitions=tov - Functions.xml\nCurLanguage=English\n");
    // The first Retry restores the definitions and the second the texts. Each box comes from a
    // different step, and both steps rerun and load the whole files.
    prompt.answers = {ErrorChoice::Retry, ErrorChoice::Retry};
    prompt.beforeAnswer = [&](int asked) {
        if (asked == 1) {
            fs::copy_file(kDefinitions, dir / "prog/xml/tov - Functions.xml",
                          fs::copy_options::overwrite_existing);
        } else {
            fs::copy_file(kEnglish, dir / "prog/xml/tov - English.xml",
                          fs::copy_options::overwrite_existing);
        }
    };
    modMain& m = Start();
    ASSERT_EQ(prompt.texts.size(), 2u);
    // Error number 4 is the FormatError number, as in the table of the last test of this suite.
    EXPECT_THAT(prompt.texts[0], HasSubstr("\r\nOccurred on checking functions:"));
    EXPECT_THAT(prompt.texts[0], testing::StartsWith("Error: 4 - "));
    EXPECT_THAT(prompt.texts[1], HasSubstr("\r\nOccurred on importing descriptions:"));
    EXPECT_THAT(Section("Checking functions..."),
                ElementsAre("Using tov - Functions.xml",
                            std::to_string(allFilters) + " functions(s) found."));
    EXPECT_THAT(Section("Importing descriptions..."),
                ElementsAre("Loading English", std::to_string(allTexts) + " description(s) found"));
    EXPECT_EQ(m.Counts().Errors, 2); // a missing AviSynth is a notice
}

// makeLink throws while the objects are made, so that step fails, and the AviSynth and PluginMode
// steps each fail without the object. Ignoring each box gives three boxes and three errors; the
// functions step still admits everything, as with the link off.
TEST_F(StartUpTest, AnInstanceThatWasNotMadeFailsTheStepsThatNeedIt) {
    makeLink = [](const std::vector<std::string>&) -> std::unique_ptr<IAviSynthLink> {
        throw Error("no AviSynth link in this build");
    };
    prompt.answers = {ErrorChoice::Ignore, ErrorChoice::Ignore, ErrorChoice::Ignore};
    modMain& m = Start();
    ASSERT_EQ(prompt.texts.size(), 3u);
    EXPECT_EQ(prompt.texts[0],
              "Error: 1 - no AviSynth link in this build\r\nOccurred on initialising objects..:");
    EXPECT_EQ(prompt.texts[1], "Error: 1 - the clsAviSynth object was not created at "
                               "start-up\r\nOccurred on checking AviSynth...:");
    EXPECT_THAT(prompt.texts[2], HasSubstr("Occurred on checking PluginMode:"));
    // The rest goes on as with the link off.
    EXPECT_EQ(m.Instances().ManDefs->CountObjects("filter"), allFilters);
    EXPECT_EQ(splash.lines.back(), "Notice: no AviSynth documentation found");
    EXPECT_EQ(m.Counts().Errors, 3);
}

TEST(StartupErrorHandler, NumbersAndTextOfTheBox) {
    // The box text is "Error: n - message", then "\r\nOccurred on " and the step label with a
    // colon. Empty parts are kept, as the second check shows.
    EXPECT_EQ(StartupErrorHandler::ErrorText(3, "cannot read 'x'", "Checking INI file"),
              "Error: 3 - cannot read 'x'\r\nOccurred on Checking INI file:");
    EXPECT_EQ(StartupErrorHandler::ErrorText(0, "", ""), "Error: 0 - \r\nOccurred on :");
    // Describe gives 1 to 5 for the program's own error classes and 7 for bad_alloc. Any other
    // standard exception, or a thrown int, gives 0.
    const std::pair<std::exception_ptr, int> cases[] = {
        {std::make_exception_ptr(Error("e")), 1},
        {std::make_exception_ptr(KeyError("e")), 2},
        {std::make_exception_ptr(FileError("e")), 3},
        {std::make_exception_ptr(FormatError("e")), 4},
        {std::make_exception_ptr(GraphError("e")), 5},
        {std::make_exception_ptr(std::bad_alloc()), 7},
        {std::make_exception_ptr(std::out_of_range("e")), 0},
        {std::make_exception_ptr(42), 0},
    };
    for (const auto& [failure, number] : cases) {
        EXPECT_EQ(StartupErrorHandler::Describe(failure).first, number);
    }
}

} // namespace
} // namespace tov

namespace tov {
namespace {

// The windows of the second phase, recording what the sequence asks of them.
struct RecordingWindow : IStartupWindow {
    RecordingWindow(std::string name, std::vector<std::string>& log)
        : name(std::move(name)), log(log) {}
    // Logs the window name, then "show" or "load", then "top" when it may go on top, so the test
    // sees the order and the flags of the calls.
    void RestorePlacement(bool mayShow, bool mayPutOnTop) override {
        log.push_back(name + (mayShow ? " show" : " load") + (mayPutOnTop ? " top" : ""));
    }
    std::string name;
    std::vector<std::string>& log;
};

struct RecordingPanel : IInformationPanel {
    // Logs source, action and item text joined by "/", so empty parts show as bare slashes.
    void UpdateContent(const std::string& source, const std::string& action,
                       const PanelItem& item) override {
        shown.push_back(source + "/" + action + "/" + item.Text);
    }
    std::vector<std::string> shown;
};

class SecondPhaseTest : public StartUpTest {
protected:
    SecondPhaseTest() {
        // A start that the first phase finishes without an error or a warning.
        ScopedEnv known("TOV_STANDIN_FUNCTIONS", "Blur,Loop,FFVideoSource,FFAudioSource");
        libraries = {TOVALIS_AVS_STANDIN};
        WriteSettings("[App]\nDefinitions=tov - Functions.xml\nuseapi=1\n");
    }
    // adjust runs after the windows are set up and before the second phase, so a test can add a
    // recovery keeper or a restore question. Canvas points at the fixture's surface, which the
    // output node is placed on.
    modMain& StartBoth(const std::function<void(modMain&, StartUpWindows&)>& adjust = {}) {
        ScopedEnv known("TOV_STANDIN_FUNCTIONS", "Blur,Loop,FFVideoSource,FFAudioSource");
        modMain& m = Start();
        StartUpWindows w{.Main = mainWindow,
                         .Objects = objects,
                         .Video = video,
                         .Information = information,
                         .Panel = panel,
                         .Canvas = &surface,
                         .CanvasWidth = 800,
                         .CanvasHeight = 600,
                         .OutputIcon = icons.Icon0(),
                         .OutputIconWidth = 64,
                         .PopulateChooser = [this] { log.push_back("chooser filled"); },
                         .FocusWorkplace = [this] { log.push_back("focus workplace"); },
                         .HideSplash = [this] { log.push_back("hide splash"); },
                         .FocusSplash = [this] { log.push_back("focus splash"); },
                         .Recovery = nullptr,
                         .AskRestore = {}};
        if (adjust) {
            adjust(m, w);
        }
        m.RunSecondPhase(w);
        return m;
    }
    std::vector<std::string> Tail(std::size_t n) const {
        // Copies the last n lines of the splash; n must not exceed the number of lines.
        return {splash.lines.end() - static_cast<std::ptrdiff_t>(n), splash.lines.end()};
    }

    std::vector<std::string> log;
    RecordingWindow mainWindow{"main", log}, objects{"objects", log}, video{"video", log},
        information{"information", log};
    RecordingPanel panel;
    RecordingSurface surface;
};

TEST_F(SecondPhaseTest, ACleanStartLoadsShowsAndHandsOverToTheWorkplace) {
    modMain& m = StartBoth();
    // The prompt texts are printed on failure, to show which step raised an error.
    EXPECT_EQ(m.Counts().Errors + m.Counts().Warnings, 0) << testing::PrintToString(prompt.texts);
    // Windows first load hidden, the chooser is filled, and then each window shows on top with
    // video after information. The splash is hidden and the workplace gets focus. The only filter
    // on the workplace is the output node.
    EXPECT_THAT(Section("Preparing workplace..."), ElementsAre("4 forms successful loaded."));
    EXPECT_THAT(Section("Importing userfunctions..."), ElementsAre("No userfunction found."));
    EXPECT_THAT(Section("Importing graphs..."), ElementsAre("No graphs found."));
    EXPECT_THAT(Section("Preparing graphmanager..."), ElementsAre("... OK"));
    EXPECT_THAT(Section("Preparing object chooser"), ElementsAre("... OK"));
    EXPECT_THAT(Section("Initialisation finished"), ElementsAre("0 error(s) / 0 warning(s)"));
    EXPECT_EQ(splash.lines.back(), "Doubleclick to continue...");
    EXPECT_THAT(log, ElementsAre("main load", "objects load", "video load", "information load",
                                 "chooser filled", "main show top", "objects show top",
                                 "information show top", "video show top", "hide splash",
                                 "focus workplace"));
    EXPECT_THAT(panel.shown, ElementsAre("/Start/"));
    // The output node sits centred, 200 pixels above the canvas's bottom edge.
    EXPECT_EQ(icons.Icon0().Left(), (800 - 64) / 2);
    EXPECT_EQ(icons.Icon0().Top(), 400);
    EXPECT_EQ(m.Instances().Workplace->Filters().Count(), 1u);
}

TEST_F(SecondPhaseTest, UserObjectsAreCountedAndAutoloadIsPlacedAboveTheOutput) {
    const char* uf = "<?xml version=\"1.0\"?><Tovalis-userfunctions-file date=\"x\"><objects>"
                     "<userfunction objectname=\"%s\" category=\"userfunctions\" plugin=\"\" "
                     "functype=\"clip\" description=\"d\" picture=\"Tool\"><parameters>"
                     "<parameter paramname=\"c\" paramtype=\"clip\" value=\"\" isoptional=\"0\"/>"
                     "</parameters><codelines><line text=\"return c\"/></codelines>"
                     "</userfunction></objects></Tovalis-userfunctions-file>";
    for (const char* name : {"Soft", "Hard"}) {
        char text[1024];
        // Each name fills the objectname of the template, giving two user-function files, Soft and
        // Hard.
        std::snprintf(text, sizeof text, uf, name);
        dir.Write(std::string("prog/xml/tovUF - ") + name + ".xml", text);
    }
    std::string sample =
        ReadFileWhole(std::string(TOVALIS_SOURCE_DIR) + "/data/samples/tovGRF - Sample.xml");
    // 19 is the length of objectname="Sample": 11 characters for objectname= and 8 for "Sample"
    // with its quotes.
    sample.replace(sample.find("objectname=\"Sample\""), 19, "objectname=\"Autoload\"");
    dir.Write("prog/xml/tovGRF - Autoload.xml", sample);
    modMain& m = StartBoth();
    EXPECT_THAT(Section("Importing userfunctions..."), ElementsAre("2 userfunction(s) found."));
    EXPECT_THAT(Section("Importing graphs..."), ElementsAre("1 graph(s) found."));
    // The saved graph's three filters join the output node.
    EXPECT_EQ(m.Instances().Workplace->Filters().Count(), 4u)
        << testing::PrintToString(prompt.texts);
}

// Saved graphs named like a filter, a category of the chooser (letter case ignored) or a
// user function: each is said once in the report and left out, the others still load.
TEST_F(SecondPhaseTest, AGraphNamedLikeAFilterOrACategoryIsPassedOverOnce) {
    const std::string sample =
        ReadFileWhole(std::string(TOVALIS_SOURCE_DIR) + "/data/samples/tovGRF - Sample.xml");
    for (const char* name : {"Blur", "sharpness", "Kept"}) {
        std::string text = sample;
        text.replace(text.find("objectname=\"Sample\""), 19,
                     std::string("objectname=\"") + name + "\"");
        dir.Write(std::string("prog/xml/tovGRF - ") + name + ".xml", text);
    }
    modMain& m = StartBoth();
    EXPECT_TRUE(prompt.texts.empty()) << testing::PrintToString(prompt.texts);
    EXPECT_THAT(Section("Importing graphs..."),
                UnorderedElementsAre(
                    "Passed over tovGRF - Blur.xml: the name 'Blur' is already in the catalogue",
                    "Passed over tovGRF - sharpness.xml: the name 'sharpness' is taken by the "
                    "category 'Sharpness'",
                    "1 graph(s) found."));
    // The two passed-over graphs count as errors without an error box. With errors the sequence
    // ends by focusing the splash instead of hiding it.
    EXPECT_EQ(m.Counts().Errors, 2);
    clsManDefs& defs = *m.Instances().ManDefs;
    EXPECT_EQ(defs.Objects().Item("Blur")->ObjectType, "filter");
    EXPECT_FALSE(defs.Objects().Exists("sharpness"));
    EXPECT_TRUE(defs.Objects().Exists("Kept"));
    EXPECT_EQ(log.back(), "focus splash");
}

struct RecoveryCase {
    const char* name;
    const char* kept; // the recovery file's text: "" none, "sample", or as written
    bool autoload;
    std::optional<bool> answer; // none: no question is asked
    std::size_t filters;        // on the workplace afterwards, the output node included
    int asideFiles;             // "tov - Recovery (date).xml" files afterwards
    int errors;
};

class RecoveryStartTest : public SecondPhaseTest,
                          public testing::WithParamInterface<RecoveryCase> {};

// AskRestore counts its calls and answers c.answer, or true when a case has none. The keeper's
// delayed writes are collected in due instead of being run later, so the test runs them itself and
// then flushes the keeper.
TEST_P(RecoveryStartTest, AKeptWorkplaceIsOfferedBackInsteadOfTheAutoloadGraph) {
    const RecoveryCase& c = GetParam();
    // The sample graph (three filters) as a saved "Autoload" graph and as the workplace a run
    // before left behind.
    const std::string sample =
        ReadFileWhole(std::string(TOVALIS_SOURCE_DIR) + "/data/samples/tovGRF - Sample.xml");
    if (c.autoload) {
        std::string autoload = sample;
        autoload.replace(autoload.find("objectname=\"Sample\""), 19, "objectname=\"Autoload\"");
        dir.Write("prog/xml/tovGRF - Autoload.xml", autoload);
    }
    const std::string kept = std::string(c.kept) == "sample" ? sample : c.kept;
    if (!kept.empty()) {
        dir.Write("prog/tov - Recovery.xml", kept);
    }
    int asked = 0;
    std::vector<std::function<void()>> due;
    std::unique_ptr<RecoveryKeeper> keeper;
    modMain& m = StartBoth([&](modMain& started, StartUpWindows& w) {
        keeper = std::make_unique<RecoveryKeeper>(
            *started.Instances().Workplace, dir / "prog",
            [&due](int, std::function<void()> write) { due.push_back(std::move(write)); });
        w.Recovery = keeper.get();
        w.AskRestore = [&] {
            ++asked;
            return c.answer.value_or(true);
        };
    });
    EXPECT_EQ(asked, c.answer ? 1 : 0);
    EXPECT_EQ(m.Counts().Errors, c.errors) << testing::PrintToString(prompt.texts);
    EXPECT_EQ(m.Instances().Workplace->Filters().Count(), c.filters);
    int aside = 0;
    // Files whose names start with "tov - Recovery (" are the copies set aside, counted apart from
    // the recovery file itself.
    for (const auto& e : fs::directory_iterator(dir / "prog")) {
        aside += e.path().filename().string().rfind("tov - Recovery (", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(aside, c.asideFiles);
    // Whatever was placed is the first change the keeper writes.
    EXPECT_EQ(due.size(), c.filters > 1 ? 1u : 0u);
    for (const auto& write : due) {
        write();
    }
    keeper->Flush();
    EXPECT_EQ(fs::exists(dir / "prog/tov - Recovery.xml"), c.filters > 1);
    if (c.filters > 1) {
        EXPECT_EQ(CountNodes(dir / "prog/tov - Recovery.xml", "//graph/filter"), 3);
    }
}

// Declining moves the kept file aside and loads Autoload, or leaves only the output node when no
// Autoload exists. A file that cannot be read counts one error, is set aside, and leaves the
// output node alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryStartTest,
    testing::Values(
        RecoveryCase{"restored instead of Autoload", "sample", true, true, 4, 0, 0},
        RecoveryCase{"declined: Autoload, the file kept aside", "sample", true, false, 4, 1, 0},
        RecoveryCase{"declined without Autoload", "sample", false, false, 1, 1, 0},
        RecoveryCase{"nothing kept: Autoload without a question", "", true, std::nullopt, 4, 0, 0},
        RecoveryCase{"a broken file: one error, kept aside", "<not closed", false, true, 1, 1, 1}));

// A user-function file that cannot be read counts one error and loads nothing. The splash is then
// focused at the end and never hidden.
TEST_F(SecondPhaseTest, AnUnreadableFileIsOneErrorAndTheSplashStays) {
    dir.Write("prog/xml/tovUF - Broken.xml", "<not closed");
    modMain& m = StartBoth();
    EXPECT_EQ(m.Counts().Errors, 1);
    EXPECT_THAT(Section("Initialisation finished"), ElementsAre("1 error(s) / 0 warning(s)"));
    EXPECT_THAT(Section("Importing userfunctions..."), ElementsAre("No userfunction found."));
    EXPECT_EQ(log.back(), "focus splash");
    EXPECT_EQ(std::count(log.begin(), log.end(), "hide splash"), 0);
}

} // namespace
} // namespace tov
