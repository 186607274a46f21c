/*
 * Tests AtomicFile, which streams into a temporary file beside its target and replaces the target
 * only on Commit. The tests check that the old content stays until Commit, that the temporary is
 * named after the target, and that the old file's permissions survive a restrictive umask. Every
 * listed unfinished write must leave the old file and no temporary: no Commit, Cancel, a failed
 * Write and a failed rename. Targets that cannot be replaced must be refused in the constructor
 * with a reason.
 */
#include "base/AtomicFile.h"
#include "base/FileIo.h"
#include "support/GraphFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace tov;
using testing::HasSubstr;

namespace {

// Returns only the permission bits. The stat result is not checked, so a missing file reads as
// mode 0 from the zeroed struct.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Entry names come in directory order, which is unspecified, so callers compare with Contains or a
// single-element list.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

} // namespace

TEST(AtomicFile, StreamsBesideTheTargetAndReplacesItWholeKeepingItsPermissions) {
    test::TempFolder folder("atomic-stream");
    const std::string path = folder.File("clip.mkv");
    // The mode 0604 differs from anything umask 077 allows a new file, which is 0600 at most, so
    // keeping it shows it was copied over.
    WriteFileAtomic(path, "old");
    ::chmod(path.c_str(), 0604);
    // A umask that would take the old file's bits for itself.
    const mode_t umask = ::umask(077);
    {
        // The constructor already creates the temporary, which is why its name is visible before
        // Commit.
        AtomicFile file(path);
        file.Write("new ");
        file.Write(std::string(100000, 'x'));
        EXPECT_EQ(ReadFileWhole(path), "old") << "the target changes only at the commit";
        // The temporary is a hidden file whose name starts with ".clip.mkv.part-".
        EXPECT_THAT(NamesIn(folder.Path()), testing::Contains(HasSubstr(".clip.mkv.part-")));
        file.Commit();
    }
    ::umask(umask);
    EXPECT_EQ(ReadFileWhole(path), "new " + std::string(100000, 'x'));
    // The file keeps 0604 although umask 077 was in force while it was written.
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_THAT(NamesIn(folder.Path()), testing::ElementsAre("clip.mkv"));
}

struct Broken {
    const char* what;
    std::function<void(AtomicFile&, const std::string& path)> breakIt;
};

// However the write ends without a commit, the old file stays as it was and no temporary is
// left beside it.
TEST(AtomicFile, AWriteThatDoesNotFinishLeavesTheOldFileAndNoTemporary) {
    // Each case receives the writer after "partial" has been written and ends without a successful
    // commit. The loop then checks that only the old file is left.
    const Broken cases[] = {
        {"goes without a commit", [](AtomicFile&, const std::string&) {}},
        {"is cancelled", [](AtomicFile& f, const std::string&) { f.Cancel(); }},
        {"cannot write (file size limit)",
         [](AtomicFile& f, const std::string&) {
             // The soft file size limit is lowered to 1000 bytes, so the 5000-byte write fails.
             // SIGXFSZ is ignored so the write returns an error instead of the signal ending the
             // process.
             struct rlimit old {};
             ::getrlimit(RLIMIT_FSIZE, &old);
             struct rlimit small = old;
             small.rlim_cur = 1000;
             auto previous = std::signal(SIGXFSZ, SIG_IGN);
             ::setrlimit(RLIMIT_FSIZE, &small);
             bool threw = false;
             try {
                 f.Write(std::string(5000, 'y'));
             } catch (const AtomicFileError& e) {
                 threw = true;
                 EXPECT_THAT(e.what(), HasSubstr("cannot write '"));
             }
             ::setrlimit(RLIMIT_FSIZE, &old);
             std::signal(SIGXFSZ, previous);
             EXPECT_TRUE(threw);
         }},
        {"cannot be renamed into place",
         [](AtomicFile& f, const std::string& path) {
             // The target became a folder with something in it meanwhile.
             const std::string aside = path + ".aside";
             // The old file is moved aside and a non-empty folder is put at its path, so the
             // rename into place fails. Afterwards the old file is moved back for the loop's
             // check.
             std::filesystem::rename(path, aside);
             std::filesystem::create_directory(path);
             WriteFileAtomic(path + "/inside", "x");
             EXPECT_THROW(f.Commit(), AtomicFileError);
             std::filesystem::remove_all(path);
             std::filesystem::rename(aside, path);
         }},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder("atomic-broken");
        const std::string path = folder.File("index.ffindex");
        WriteFileAtomic(path, "old content");
        {
            AtomicFile file(path);
            file.Write("partial");
            // The writer is destroyed at the closing brace without a commit, and that must remove
            // its temporary.
            c.breakIt(file, path);
        }
        EXPECT_EQ(ReadFileWhole(path), "old content");
        EXPECT_THAT(NamesIn(folder.Path()), testing::ElementsAre("index.ffindex"));
    }
}

TEST(AtomicFile, RefusesWhatCannotBeReplacedWithTheReason) {
    test::TempFolder folder("atomic-refused");
    struct Case {
        std::string path;
        const char* reason;
    };
    // The cases are the folder itself, a target whose parent folder does not exist (its reason
    // carries the system error text), and a character device.
    const Case cases[] = {
        {folder.Path(), "it is a folder"},
        {folder.File("missing/out.avi"), "cannot create a file in its folder: No such file"},
        {"/dev/null", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            AtomicFile file(c.path);
            ADD_FAILURE() << c.path << " was taken";
        } catch (const AtomicFileError& e) {
            // Reason gives the bare cause, while what() adds the path in single quotes.
            EXPECT_THAT(e.Reason(), HasSubstr(c.reason));
            EXPECT_THAT(e.what(), HasSubstr("'" + c.path + "'"));
        }
    }
    // No refused construction may leave a file behind in the folder.
    EXPECT_TRUE(NamesIn(folder.Path()).empty());
}
