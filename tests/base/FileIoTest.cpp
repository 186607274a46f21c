#include "base/FileIo.h"
#include "base/Errors.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tov;

TEST(FileIo, AtomicWriteReplacesWholeAndLeavesNoTemporaryBehind) {
    test::TempFolder folder("fileio");
    std::string path = folder.File("a.txt");
    WriteFileAtomic(path, "first");
    WriteFileAtomic(path, "second, longer");
    EXPECT_EQ(ReadFileWhole(path), "second, longer");
    EXPECT_THROW(WriteFileAtomic(folder.File("missing/a.txt"), "x"), FileError);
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
        EXPECT_NE(std::string(e.what()).find("nothing.xml"), std::string::npos);
    }
    EXPECT_THROW(ReadFileWhole(folder.Path()), FileError);
}

TEST(FileIo, AFolderOrMissingFileIsNoDocument) {
    test::TempFolder folder("fileio-xml");
    pugi::xml_document doc;
    EXPECT_FALSE(LoadXmlFile(doc, folder.Path(), pugi::parse_default));
    EXPECT_FALSE(LoadXmlFile(doc, folder.File("none.xml"), pugi::parse_default));
    WriteFileAtomic(folder.File("ok.xml"), "<a><b/></a>");
    EXPECT_TRUE(LoadXmlFile(doc, folder.File("ok.xml"), pugi::parse_default));
    EXPECT_STREQ(doc.first_child().first_child().name(), "b");
}
