/*
 * Tests WriteFileAtomic, ReadFileWhole and LoadXmlFile. Writing replaces a file whole with no
 * leftover temporary, follows symbolic links to replace their target, and writes into a FIFO only
 * when a reader is open. New files follow the umask, while an existing file keeps its mode.
 * Folders, missing files, link loops and FIFOs without a peer fail with FileError, or with false
 * from LoadXmlFile.
 */
#include "base/FileIo.h"
#include "base/Errors.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace tov;

TEST(FileIo, AtomicWriteReplacesWholeAndLeavesNoTemporaryBehind) {
    test::TempFolder folder("fileio");
    std::string path = folder.File("a.txt");
    WriteFileAtomic(path, "first");
    WriteFileAtomic(path, "second, longer");
    EXPECT_EQ(ReadFileWhole(path), "second, longer");
    // A missing parent folder is a FileError.
    EXPECT_THROW(WriteFileAtomic(folder.File("missing/a.txt"), "x"), FileError);
    // Exactly one entry after two writes and one failed write shows that no temporary remained.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary file stayed behind";
}

TEST(FileIo, ReadErrorsNameTheFile) {
    test::TempFolder folder("fileio-read");
    try {
        ReadFileWhole(folder.File("nothing.xml"));
        FAIL();
    } catch (const FileError& e) {
        // The message must contain the file's name.
        EXPECT_NE(std::string(e.what()).find("nothing.xml"), std::string::npos);
    }
    EXPECT_THROW(ReadFileWhole(folder.Path()), FileError);
}

TEST(FileIo, AFolderOrMissingFileIsNoDocument) {
    test::TempFolder folder("fileio-xml");
    pugi::xml_document doc;
    // LoadXmlFile reports failure by returning false rather than throwing.
    EXPECT_FALSE(LoadXmlFile(doc, folder.Path(), pugi::parse_default));
    EXPECT_FALSE(LoadXmlFile(doc, folder.File("none.xml"), pugi::parse_default));
    WriteFileAtomic(folder.File("ok.xml"), "<a><b/></a>");
    EXPECT_TRUE(LoadXmlFile(doc, folder.File("ok.xml"), pugi::parse_default));
    EXPECT_STREQ(doc.first_child().first_child().name(), "b");
}

namespace {

// Returns the permission bits of path. The stat result is unchecked, so a missing file reads as 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(FileIo, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    test::TempFolder folder("fileio-link");
    WriteFileAtomic(folder.File("real.ini"), "old");
    // The relative target "real.ini" resolves against the link's own folder.
    std::filesystem::create_symlink("real.ini", folder.File("link.ini"));
    WriteFileAtomic(folder.File("link.ini"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.ini")));
    EXPECT_EQ(ReadFileWhole(folder.File("real.ini")), "new");

    // A link to a file not yet there creates that file.
    std::filesystem::create_symlink(folder.File("later.png"), folder.File("dangling.png"));
    WriteFileAtomic(folder.File("dangling.png"), "made");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("dangling.png")));
    EXPECT_EQ(ReadFileWhole(folder.File("later.png")), "made");

    // Two links pointing at each other never resolve, so the write must fail instead of following
    // them forever.
    std::filesystem::create_symlink("loop-b", folder.File("loop-a"));
    std::filesystem::create_symlink("loop-a", folder.File("loop-b"));
    EXPECT_THROW(WriteFileAtomic(folder.File("loop-a"), "x"), FileError);
}

TEST(FileIo, AFifoIsWrittenIntoOrRefusedNeverReplaced) {
    test::TempFolder folder("fileio-fifo");
    const std::string fifo = folder.File("out.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: refused at once, the FIFO stays.
    EXPECT_THROW(WriteFileAtomic(fifo, "x"), FileError);
    // Reading from a FIFO would wait for a writer forever: refused at once too.
    EXPECT_THROW(ReadFileWhole(fifo), FileError);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // With a reader, the content goes through the FIFO.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteFileAtomic(fifo, "through");
    char buffer[16] = {};
    // Exactly the 7 bytes of "through" arrive with no terminator, and the zero-filled buffer ends
    // the string.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "through");
    ::close(reader);
    // lstat looks at the path itself, so a FIFO here proves it was not swapped for a regular file.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    EXPECT_THROW(WriteFileAtomic(folder.Path(), "x"), FileError);
}

TEST(FileIo, ModesFollowTheUmaskAndAReplacedFileKeepsItsOwn) {
    test::TempFolder folder("fileio-mode");
    // With umask 027 the new file comes out 0640, which is 0666 with group write and all other
    // bits removed.
    const mode_t old = ::umask(027);
    WriteFileAtomic(folder.File("new.txt"), "a");
    ::umask(old);
    EXPECT_EQ(ModeOf(folder.File("new.txt")), 0640u);

    WriteFileAtomic(folder.File("private.ini"), "a");
    ::chmod(folder.File("private.ini").c_str(), 0600);
    WriteFileAtomic(folder.File("private.ini"), "b");
    EXPECT_EQ(ModeOf(folder.File("private.ini")), 0600u);
    EXPECT_EQ(ReadFileWhole(folder.File("private.ini")), "b");
}
