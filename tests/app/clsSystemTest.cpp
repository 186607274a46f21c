/*
 * Exercises clsSystem's file, folder, library, memory and OS queries through a LinuxSystemFacts
 * built on files in a temporary folder. The SystemTest fixture rebuilds both facts and system on
 * every System() call. A test can therefore change the sources, such as the meminfo path, the
 * os-release list or the library folders, and the next call sees the new files. A failing query
 * leaves a nonzero SystemErrorCode, which the tests read right after the call. The last test runs
 * on the real machine and checks only that the answers are plausible.
 */
#include "app/system/clsSystem.h"

#include "AppTestSupport.h"
#include "app/system/LinuxSystemFacts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The pattern must cover the whole name, letter case counts, * may match nothing ("*.so" matches
// ".so"), and ? stands for one character even when that character takes two bytes.
TEST(WildcardMatch, FollowsStarAndQuestionMark) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.so", "ffms2.so", true},
        {"*.so", "ffms2.so.1", false},
        {"*.so", ".so", true},
        {"*.so", "ffms2.SO", false},
        {"lib?.so", "libx.so", true},
        {"lib?.so", "libxy.so", false},
        {"lib?.so", "lib\xC3\xA4.so", true}, // one character, two bytes
        {"*", "", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"index.html", "index.html", true},
        {"index.html", "index.htm", false},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing case, because a loop reports only the line of the
        // check.
        EXPECT_EQ(clsSystem::WildcardMatch(c.pattern, c.name), c.match)
            << c.pattern << " vs " << c.name;
    }
}

class SystemTest : public testing::Test {
protected:
    TempDir dir;
    LinuxSystemFacts::Sources sources;
    std::unique_ptr<LinuxSystemFacts> facts;
    std::unique_ptr<clsSystem> sys;

    // Both objects are replaced, so a reference returned by an earlier call refers to a destroyed
    // clsSystem. facts is assigned first so that the new clsSystem is built on the new facts.
    clsSystem& System() {
        facts = std::make_unique<LinuxSystemFacts>(sources);
        sys = std::make_unique<clsSystem>(*facts);
        return *sys;
    }
};

// Wildcards work on the file name only. Folders never count, even one named folder.so, so "*.so"
// counts 2. A path ending in a slash and an empty path are not files.
TEST_F(SystemTest, FileExistsAndCountFilesSeeFilesOnly) {
    dir.Write("plugins/ffms2.so", "x");
    dir.Write("plugins/mvtools2.so", "x");
    dir.Write("plugins/readme.txt", "x");
    fs::create_directories(dir / "plugins/folder.so");
    clsSystem& s = System();
    EXPECT_EQ(s.CountFiles(dir / "plugins/*.so"), 2);
    EXPECT_TRUE(s.FileExists(dir / "plugins/*.so"));
    EXPECT_TRUE(s.FileExists(dir / "plugins/readme.txt"));
    EXPECT_TRUE(s.FileExists(dir / "plugins/ffms?.so"));
    EXPECT_FALSE(s.FileExists(dir / "plugins/folder.so"));
    EXPECT_FALSE(s.FileExists(dir / "plugins/*.dll"));
    EXPECT_FALSE(s.FileExists(dir / "plugins/"));
    EXPECT_FALSE(s.FileExists(""));
    // The false answers above leave the error code at 0, so "no such file" is not a failure.
    // Counting in a missing folder gives 0 files and does set the code.
    EXPECT_EQ(s.SystemErrorCode(), 0);
    EXPECT_EQ(s.CountFiles(dir / "missing/*.so"), 0);
    EXPECT_NE(s.SystemErrorCode(), 0);
}

TEST_F(SystemTest, FolderExistsAndParentFolder) {
    fs::create_directories(dir / "a/b");
    dir.Write("a/file", "x");
    clsSystem& s = System();
    EXPECT_TRUE(s.FolderExists(dir / "a/b"));
    EXPECT_FALSE(s.FolderExists(dir / "a/file"));
    EXPECT_FALSE(s.FolderExists(dir / "a/c"));
    EXPECT_FALSE(s.FolderExists(""));

    // A trailing slash is dropped before the parent is taken. The parent of "/" is empty, and a
    // name without a slash has no parent.
    const std::pair<const char*, const char*> parents[] = {
        {"/usr/local/lib/avisynth", "/usr/local/lib"},
        {"/usr/local/lib/avisynth/", "/usr/local/lib"},
        {"/usr", "/"},
        {"/", ""},
        {"avisynth", ""},
        {"", ""},
    };
    for (const auto& [folder, parent] : parents) {
        EXPECT_EQ(s.ParentFolder(folder), parent) << folder;
    }
}

// The version comes from the file that the links finally resolve to: libavisynth.so to .so.10 to
// .so.3.7.3 gives 3.7.3. A name that resolves to one number or to none gives "". The empty folder
// listed first shows that the search moves past folders without the library. An unknown name
// leaves a nonzero error code.
TEST_F(SystemTest, LibVersionReadsTheReleaseFromTheRealFileName) {
    dir.Write("lib/libavisynth.so.3.7.3", "x");
    fs::create_symlink("libavisynth.so.3.7.3", dir / "lib/libavisynth.so.10");
    fs::create_symlink("libavisynth.so.10", dir / "lib/libavisynth.so");
    dir.Write("lib/libonlysoname.so.12", "x");
    dir.Write("lib/libplain.so", "x");
    sources.LibraryFolders = {dir / "empty", dir / "lib"};
    clsSystem& s = System();
    EXPECT_EQ(s.LibVersion("libavisynth.so"), "3.7.3");
    EXPECT_EQ(s.LibVersion("libavisynth.so.10"), "3.7.3");
    EXPECT_EQ(s.LibVersion(dir / "lib/libavisynth.so"), "3.7.3");
    EXPECT_EQ(s.LibVersion("libonlysoname.so.12"), "");
    EXPECT_EQ(s.LibVersion("libplain.so"), "");
    EXPECT_EQ(s.LibVersion("avisynth.dll"), "");
    EXPECT_NE(s.SystemErrorCode(), 0);
}

// Only two or more dot-separated numbers after ".so." make a version. A single number, a trailing
// or doubled dot, or a letter gives "".
TEST(LinuxSystemFacts, VersionFromFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"libavisynth.so.3.7.3", "3.7.3"},
        {"/usr/local/lib/libavisynth.so.3.7.5", "3.7.5"},
        {"libavisynth.so.2.5.5.0", "2.5.5.0"},
        {"libavisynth.so.12", ""},
        {"libavisynth.so", ""},
        {"libavisynth.so.3.7.", ""},
        {"libavisynth.so.3..7", ""},
        {"libavisynth.so.3.7a", ""},
        {"avisynth.dll", ""},
    };
    for (const auto& [file, version] : cases) {
        EXPECT_EQ(LinuxSystemFacts::VersionFromFileName(file), version) << file;
    }
}

// The percentage is (available memory + free swap) / (total memory + total swap), rounded.
// "modern" gives (2000000 + 1000000) / (8000000 + 2000000) = 30, and "no swap" gives 555 / 1000,
// which rounds to 56. Without MemAvailable, MemFree + Buffers + Cached is used: 300 / 1000 = 30. A
// result over 100 is held at 100, and a missing total gives 0.
TEST_F(SystemTest, PercentMemoryFreeCountsMemoryAndSwapTogether) {
    struct Case {
        const char* name;
        const char* meminfo;
        int percent;
    };
    const Case cases[] = {
        {"modern",
         "MemTotal: 8000000 kB\nMemFree: 100 kB\nMemAvailable: 2000000 kB\n"
         "SwapTotal: 2000000 kB\nSwapFree: 1000000 kB\n",
         30},
        {"no swap",
         "MemTotal:   1000 kB\nMemAvailable:   555 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", 56},
        {"old kernel", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 150 kB\n", 30},
        {"nonsense", "MemTotal: 1000 kB\nMemAvailable: 5000 kB\n", 100},
        {"no total", "MemFree: 100 kB\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        // Write returns the path of the file. Each case overwrites the same file and rebuilds the
        // system, so the new text is read.
        sources.MemInfo = dir.Write("meminfo", c.meminfo);
        clsSystem& s = System();
        EXPECT_EQ(s.PercentMemoryFree(), c.percent) << c.name;
    }
    // A meminfo that cannot be read gives 0 and a nonzero error code, unlike text that merely
    // lacks a total.
    sources.MemInfo = dir / "missing";
    EXPECT_EQ(System().PercentMemoryFree(), 0);
    EXPECT_NE(sys->SystemErrorCode(), 0);
}

// PRETTY_NAME wins when present. Otherwise NAME and VERSION are joined by a space, or NAME stands
// alone. Single or double quotes are removed, lines starting with # are skipped, and backslash
// escapes inside double quotes are undone.
TEST_F(SystemTest, OSVersionStrNamesTheSystemFromOsRelease) {
    struct Case {
        const char* name;
        const char* osRelease;
        const char* expected;
    };
    const Case cases[] = {
        {"pretty",
         "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"name and version", "# comment\nNAME='Arch Linux'\nVERSION=rolling\n",
         "Arch Linux rolling"},
        {"name only", "NAME=Gentoo\n", "Gentoo"},
        {"escapes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\n", "Say \"hi\" \\ there"},
    };
    for (const Case& c : cases) {
        // The first entry names no file, so the list shows that an unreadable file is passed over
        // for the next one.
        sources.OsRelease = {dir / "missing", dir.Write("os-release", c.osRelease)};
        EXPECT_EQ(System().OSVersionStr(), c.expected) << c.name;
    }
    // Without os-release the kernel still names itself.
    sources.OsRelease = {dir / "missing"};
    EXPECT_FALSE(System().OSVersionStr().empty());
}

// Uses the default sources of this machine, so only ranges and non-failure are checked.
TEST(SystemOnThisMachine, AnswersArePlausible) {
    LinuxSystemFacts facts;
    clsSystem s(facts);
    int percent = s.PercentMemoryFree();
    EXPECT_GT(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_NE(s.OSVersionStr(), "unknown system");
    std::error_code ec;
    // libc.so.6 is expected on any Linux machine that runs these tests; the name is resolved to an
    // existing absolute path.
    std::string libc = facts.LocateLibrary("libc.so.6", ec);
    EXPECT_TRUE(fs::path(libc).is_absolute()) << libc;
    EXPECT_TRUE(fs::exists(libc));
    // A name that is not found gives an empty result and a set error code rather than an
    // exception.
    EXPECT_EQ(facts.LocateLibrary("libdoesnotexist-tovalis.so", ec), "");
    EXPECT_TRUE(ec);
}

} // namespace
} // namespace tov
