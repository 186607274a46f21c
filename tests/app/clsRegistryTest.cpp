/*
 * Checks that clsRegistry answers one lookup from the file system and gives the caller's default
 * for every other one. That lookup is the AviSynth plug-in folder, asked as a text value under the
 * local-machine root. The fixture writes a versioned library file into a temporary lib folder,
 * links the bare name libavisynth.so to it, and makes that folder the only library folder of the
 * facts. Each test must create its folders before it builds LinuxSystemFacts and clsRegistry from
 * those sources. The plug-in folder is expected as the canonical path of the avisynth folder
 * beside the library.
 */
#include "app/clsRegistry.h"

#include "AppTestSupport.h"
#include "app/system/LinuxSystemFacts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class RegistryTest : public testing::Test {
protected:
    RegistryTest() {
        dir.Write("lib/libavisynth.so.3.7.5", "x");
        // The link lets the name libavisynth.so be found in the folder, while the real file keeps
        // its version suffix.
        fs::create_symlink("libavisynth.so.3.7.5", dir / "lib/libavisynth.so");
        sources.LibraryFolders = {dir / "lib"};
    }
    // A result of "1" means the registry found no folder, since "1" is the default handed in.
    std::string PluginDir(const clsRegistry& reg) const {
        return reg.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\AviSynth", kRegText,
                                  "plugindir2_5", "1");
    }

    TempDir dir;
    LinuxSystemFacts::Sources sources;
};

TEST_F(RegistryTest, PluginFolderIsTheAvisynthFolderBesideTheLibrary) {
    fs::create_directories(dir / "lib/avisynth");
    LinuxSystemFacts facts(sources);
    // A name that cannot be found does not stop the lookup: libavisynth.so still leads to the
    // folder.
    clsRegistry reg(facts, {"libmissing.so", "libavisynth.so"});
    // canonical resolves every link in the temporary path, so the comparison holds however the
    // temporary folder is reached.
    std::string expected = fs::canonical(dir / "lib/avisynth").string();
    EXPECT_EQ(PluginDir(reg), expected);
    // Registry names ignore letter case.
    EXPECT_EQ(reg.GetAppRegValue(RegistryRoot::LocalMachine, "software\\AVISYNTH", kRegText,
                                 "PluginDir2_5", "1"),
              expected);
}

// Each call changes one thing from the working lookup: the root, the key, the value name or the
// value type. All of them give the default even though the folder exists.
TEST_F(RegistryTest, EverythingElseGivesTheDefault) {
    fs::create_directories(dir / "lib/avisynth");
    LinuxSystemFacts facts(sources);
    clsRegistry reg(facts, {"libavisynth.so"});
    EXPECT_EQ(reg.GetAppRegValue(RegistryRoot::CurrentUser, "SOFTWARE\\AviSynth", kRegText,
                                 "plugindir2_5", "1"),
              "1");
    EXPECT_EQ(reg.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\Other", kRegText,
                                 "plugindir2_5", "1"),
              "1");
    EXPECT_EQ(reg.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\AviSynth", kRegText,
                                 "plugindir+", "1"),
              "1");
    EXPECT_EQ(reg.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\AviSynth", kRegNumber,
                                 "plugindir2_5", "1"),
              "1");
    // The default is three bytes with a NUL in the middle, and "ab" comes back, so the NUL is
    // dropped rather than cutting the text short.
    EXPECT_EQ(reg.GetAppRegValue(RegistryRoot::LocalMachine, "SOFTWARE\\Other", kRegText, "x",
                                 std::string("a\0b", 3)),
              "ab");
}

// No avisynth folder exists here. A library name that is not found and an empty list of names also
// give the default.
TEST_F(RegistryTest, NoFolderOrNoLibraryGivesTheDefault) {
    LinuxSystemFacts facts(sources);
    EXPECT_EQ(PluginDir(clsRegistry(facts, {"libavisynth.so"})), "1");
    EXPECT_EQ(PluginDir(clsRegistry(facts, {"libmissing.so"})), "1");
    EXPECT_EQ(PluginDir(clsRegistry(facts, std::vector<std::string>{})), "1");
}

} // namespace
} // namespace tov
