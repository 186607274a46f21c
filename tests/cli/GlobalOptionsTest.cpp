// tovalis-cli's global options stand before or after the command, and every command answers
// --help.
#include "engine/EngineTestSupport.h"
#include "support/CliRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tov::test {
namespace {

using testing::HasSubstr;

class GlobalOptionsTest : public CliFixture {
protected:
    std::string Bars() {
        return dir.Write(
            "bars.avs",
            GeneratedScript({"v1 = ColorBars( 320, 240, \"YV12\")", "v2 = Trim( v1, 0, 9)"}, "v2"));
    }
};

TEST_F(GlobalOptionsTest, TheBackendMayFollowTheCommand) {
    const std::string s = Bars();
    const std::string info = "width=320 height=240 frames=10 fps=30000/1001 format=YV12\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--backend", "builtin", "info", s},
          std::vector<std::string>{"info", s, "--backend", "builtin"},
          std::vector<std::string>{"info", "--backend=builtin", s}}) {
        CliRun r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, info);
    }
    CliRun r = Cli({"frame", s, "0", "-o", dir / "x.png", "--backend", "builtin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "x.png"));
    // After "--" nothing is an option.
    r = Cli({"--backend", "builtin", "info", "--", "--backend"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("'--backend': Can't load video"));
}

struct HelpCase {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
};

class GlobalOptionsTableTest : public GlobalOptionsTest,
                               public testing::WithParamInterface<HelpCase> {};

TEST_P(GlobalOptionsTableTest, AnswersAsTheUserExpects) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "%s") {
            a = Bars();
        }
    }
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_THAT(r.out, HasSubstr(GetParam().out));
    EXPECT_THAT(r.err, HasSubstr(GetParam().err));
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobalOptionsTableTest,
    testing::Values(
        HelpCase{{"info", "--help"}, 0, "usage: tovalis-cli [options] info SCRIPT", ""},
        HelpCase{{"frame", "%s", "-h"}, 0, "frame SCRIPT N -o OUT.png", ""},
        HelpCase{{"convert", "--help"}, 0, "--name NAME --picture KEY", ""},
        HelpCase{{"catalogue", "--help"}, 0, "--backend auto|avisynth|builtin", ""},
        HelpCase{{"export", "--help"}, 0, "--codec", ""},
        HelpCase{{"--help"}, 0, "COMMAND --help describes it", ""},
        HelpCase{{"info", "%s", "--backend", "vfw"}, 1, "", "--backend is auto, avisynth or"},
        HelpCase{{"info", "%s", "--dir"}, 1, "", "--dir needs a value"},
        HelpCase{{"info", "%s", "--dir="}, 1, "", "--dir needs a folder"},
        HelpCase{{"play", "%s"}, 1, "", "unknown command 'play'"}));

} // namespace
} // namespace tov::test
