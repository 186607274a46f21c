// tovalis-cli export, run as the user runs it, on the built-in engine.
#include "app/AppTestSupport.h"
#include "base/FileIo.h"
#include "engine/EngineTestSupport.h"
#include "support/CliRunner.h"
#include "support/ReadBack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tov::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class ExportCommandTest : public CliFixture {
protected:
    std::string Bars(int frames, int width = 160, int height = 120) {
        return dir.Write("bars.avs",
                         GeneratedScript({"v1 = ColorBars( " + std::to_string(width) + ", " +
                                              std::to_string(height) + ", \"YV12\")",
                                          "v2 = Trim( v1, 0, " + std::to_string(frames - 1) + ")"},
                                         "v2"));
    }
    bool AnyPartFile() {
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            if (e.path().filename().string().find(".part-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ExportCommandTest, WritesTheFileWithTheEncoderAndQuality) {
    std::string script = Bars(15);
    // Global options are taken before the command and after it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--backend", "builtin", "export", script, "-o", dir / "a.avi",
                                   "--codec", "mpeg4", "--quality", "5"},
          std::vector<std::string>{"export", script, "--codec=mjpeg", "-o", dir / "b.mkv",
                                   "--backend", "builtin"}}) {
        CliRun r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "") << "no progress bar when standard error is no terminal";
    }
    ReadBack a = Read(dir / "a.avi");
    EXPECT_EQ(a.codec, "mpeg4");
    EXPECT_EQ(a.frames, 15);
    EXPECT_EQ(a.width, 160);
    EXPECT_EQ(a.height, 120);
    ReadBack b = Read(dir / "b.mkv");
    EXPECT_EQ(b.codec, "mjpeg");
    EXPECT_EQ(b.frames, 15);
}

TEST_F(ExportCommandTest, HelpListsTheEncodersWithTheirQuality) {
    CliRun r = Cli({"export", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("--codec"));
    EXPECT_THAT(r.out, HasSubstr("ffv1"));
    EXPECT_THAT(r.out, HasSubstr("mpeg4"));
    EXPECT_THAT(r.out, HasSubstr("Quantiser 1-31, 3"));
    r = Cli({"--help"});
    EXPECT_THAT(r.out, HasSubstr("export SCRIPT -o OUT --codec NAME"));
}

struct Failing {
    std::vector<std::string> args; // "%s" the good script, "%o" the folder's out.avi
    int status;
    const char* says;
};

class ExportCommandFailureTest : public ExportCommandTest,
                                 public testing::WithParamInterface<Failing> {};

TEST_P(ExportCommandFailureTest, FailsWithItsStatusAndOneLine) {
    std::string good = Bars(3);
    std::vector<std::string> args = {"--backend", "builtin", "export"};
    for (std::string a : GetParam().args) {
        if (a == "%s") {
            a = good;
        } else if (a == "%o") {
            a = dir / "out.avi";
        } else if (a.find(".avs") != std::string::npos || a.find(".avi") != std::string::npos) {
            a = dir / a;
        }
        args.push_back(a);
    }
    CliRun r = Cli(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(GetParam().says));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.avi"));
    EXPECT_FALSE(AnyPartFile());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportCommandFailureTest,
    testing::Values(
        Failing{
            {"missing.avs", "-o", "%o", "--codec", "ffv1"}, 2, "missing.avs': Can't load video"},
        Failing{
            {"%s", "-o", "%o", "--codec", "h263x"}, 1, "no encoder 'h263x'; this FFmpeg offers"},
        Failing{{"%s", "-o", "%o"}, 1, "--codec is required"},
        Failing{{"%s", "--codec", "ffv1"}, 1, "--output is required"},
        Failing{{"%s", "-o", "%o", "--codec", "mpeg4", "--quality", "99"}, 2, "1 to 31, not 99"},
        Failing{{"%s", "-o", "%o", "--codec", "mpeg4", "--quality", "best"}, 1, "quality"},
        Failing{{"%s", "-o", "%o", "--codec", "ffv1", "--backend", "vfw"}, 1, "backend"},
        Failing{{"%s", "-o", "out.webm", "--codec", "ffv1"}, 2, "out.webm': the file name must"},
        Failing{{"%s", "-o", "no/folder/out.avi", "--codec", "ffv1"},
                2,
                "out.avi': cannot create a file in its folder"}));

// On a terminal the progress is one line redrawn in place, ending at 100% and a new line.
TEST_F(ExportCommandTest, ATerminalShowsAProgressBar) {
    std::string script = Bars(60);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string cache = dir / "cache";
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::string target = dir / "tty.avi";
        execl(TOVALIS_CLI_PATH, TOVALIS_CLI_PATH, "--backend", "builtin", "export", script.c_str(),
              "-o", target.c_str(), "--codec", "ffv1", nullptr);
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the child has gone
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << seen;
    EXPECT_THAT(seen, HasSubstr("\r[          "));
    EXPECT_THAT(seen, HasSubstr("\r[########################################] 100%"));
    EXPECT_EQ(seen.back(), '\n');
    EXPECT_EQ(Read(dir / "tty.avi").frames, 60);
}

TEST_F(ExportCommandTest, AnInterruptCancelsAndRemovesThePartialFile) {
    std::string script = Bars(100000, 640, 480);
    pid_t pid = Start(
        {"--backend", "builtin", "export", script, "-o", dir / "long.avi", "--codec", "ffv1"});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!AnyPartFile() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(AnyPartFile()) << "the export never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
    // The whole clip takes minutes: an interrupt that did not stop the export ends in the
    // runner's kill after a minute, not in status 130.
    CliRun r = Finish(pid);
    EXPECT_FALSE(r.killed);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_THAT(r.err, HasSubstr("cancelled"));
    EXPECT_FALSE(fs::exists(dir / "long.avi"));
    EXPECT_FALSE(AnyPartFile());
}

} // namespace
} // namespace tov::test
