#include "catalogue/UserObjectFiles.h"
#include "base/Errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace tov;

TEST(UserObjectFiles, NamesThatCannotBeFileNamesAreRefused) {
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
    EXPECT_EQ(UserObjectPath("/p", GraphFilePrefix, "Autoload", "graph"),
              "/p/xml/tovGRF - Autoload.xml");
    EXPECT_EQ(UserObjectPath("/p/", UserFunctionFilePrefix, "My Fx ...", "user function"),
              "/p/xml/tovUF - My Fx ....xml");
    EXPECT_EQ(UserObjectPath("/p", UserFunctionFilePrefix, "Überblendung", "user function"),
              "/p/xml/tovUF - Überblendung.xml");
    std::string longest(MaxUserObjectNameBytes, 'x');
    EXPECT_NO_THROW(UserObjectPath("/p", GraphFilePrefix, longest, "graph"));
}

TEST(UserObjectFiles, TheMessageNamesTheRuleOnOneLine) {
    try {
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
    ASSERT_EQ(date.size(), 19u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], ' ');
    EXPECT_EQ(date[13], ':');
}
