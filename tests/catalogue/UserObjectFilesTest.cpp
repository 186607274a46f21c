/*
 * Tests the helpers that turn a user object's name into a file path under the program folder's xml
 * subfolder. UserObjectPath builds "<folder>/xml/<prefix><name>.xml", or throws FormatError when
 * the name cannot stand as one file name. ClaimUserObjectPath also moves an existing file whose
 * name differs only in case onto the requested spelling. ListUserObjectFiles lists the files that
 * carry a prefix, and LocalDateTimeText has a fixed layout.
 */
#include "catalogue/UserObjectFiles.h"
#include "base/Errors.h"
#include "base/FileIo.h"
#include "support/GraphFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tov;

TEST(UserObjectFiles, NamesThatCannotBeFileNamesAreRefused) {
    // The NUL entry is built with an explicit length of 3 so the NUL stays inside the string. The
    // last entry is one byte over MaxUserObjectNameBytes.
    const std::string refused[] = {
        "",          ".",           "..",      "a/b",
        "../up",     "a\\b",        "\\",      std::string("a\0b", 3),
        "tab\there", "line\nbreak", "del\x7f", std::string(MaxUserObjectNameBytes + 1, 'x'),
    };
    for (const std::string& name : refused) {
        EXPECT_THROW(UserObjectPath("/p", GraphFilePrefix, name, "graph"), FormatError)
            << "'" << name << "'";
    }
}

TEST(UserObjectFiles, OrdinaryNamesBecomeFilesInTheXmlFolder) {
    // A trailing slash on the folder is not doubled. Dots at the end of a name are kept, so "My Fx
    // ..." ends in "....xml".
    EXPECT_EQ(UserObjectPath("/p", GraphFilePrefix, "Autoload", "graph"),
              "/p/xml/tovGRF - Autoload.xml");
    EXPECT_EQ(UserObjectPath("/p/", UserFunctionFilePrefix, "My Fx ...", "user function"),
              "/p/xml/tovUF - My Fx ....xml");
    EXPECT_EQ(UserObjectPath("/p", UserFunctionFilePrefix, "Überblendung", "user function"),
              "/p/xml/tovUF - Überblendung.xml");
    // Exactly MaxUserObjectNameBytes is still accepted, so the limit is inclusive.
    std::string longest(MaxUserObjectNameBytes, 'x');
    EXPECT_NO_THROW(UserObjectPath("/p", GraphFilePrefix, longest, "graph"));
}

TEST(UserObjectFiles, TheMessageNamesTheRuleOnOneLine) {
    try {
        // The name breaks two rules at once. The message must still fit on one line, so the line
        // break is shown as '?'.
        UserObjectPath("/p", GraphFilePrefix, "a/b\nc", "graph");
        FAIL();
    } catch (const FormatError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("graph name 'a/b?c'"), std::string::npos) << m;
        EXPECT_NE(m.find("path separator"), std::string::npos) << m;
    }
}

TEST(UserObjectFiles, DateIsReadable) {
    std::string date = LocalDateTimeText();
    // Checks the fixed length and the separators at indexes 4, 10 and 13.
    ASSERT_EQ(date.size(), 19u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], ' ');
    EXPECT_EQ(date[13], ':');
}

TEST(UserObjectFiles, AClaimedPathTakesOverTheFileOfTheSameNameInAnotherCase) {
    struct Case {
        std::vector<std::string> before; // names in the xml folder
        std::vector<std::string> after;  // the files left, each with its content
    };
    // An empty folder stays empty, so claiming a path creates no file. A file named in another
    // case is renamed to "Soft" and keeps its content.
    const Case cases[] = {
        {{}, {}},
        {{"Soft"}, {"Soft=Soft"}},
        {{"soft"}, {"Soft=soft"}},
        {{"soft", "Other"}, {"Other=Other", "Soft=soft"}},
        // Duplicates an older program left: one file is kept, its own name first.
        {{"Soft", "SOFT"}, {"Soft=Soft"}},
        {{"SOFT", "soft"}, {"Soft=SOFT"}},
    };
    for (const Case& c : cases) {
        tov::test::TempFolder folder("claim");
        std::filesystem::create_directories(folder.File("xml"));
        for (const std::string& name : c.before) {
            // Each file's content is its own name, so after the claim the content shows which file
            // survived.
            WriteFileAtomic(folder.File("xml/tovUF - " + name + ".xml"), name);
        }
        const std::string path =
            ClaimUserObjectPath(folder.Path(), UserFunctionFilePrefix, "Soft", "user function");
        EXPECT_EQ(path, folder.File("xml/tovUF - Soft.xml"));
        std::vector<std::string> after;
        // The expected lists put "Other" before "Soft" even where "soft" was written first, so the
        // comparison relies on the listing's order.
        for (const std::string& file : ListUserObjectFiles(folder.Path(), UserFunctionFilePrefix)) {
            const std::string stem = std::filesystem::path(file).stem().string();
            after.push_back(stem.substr(UserFunctionFilePrefix.size()) + "=" + ReadFileWhole(file));
        }
        // The count of files written beforehand tells which case failed.
        EXPECT_EQ(after, c.after) << c.before.size();
    }
}
