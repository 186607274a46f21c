#pragma once
// Runs tovalis-cli as a user does: its own process, standard input empty, output into files,
// index files in the test's folder. Start leaves it running (for signals), Finish waits.
#include "app/AppTestSupport.h"
#include "base/FileIo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tov::test {

struct CliRun {
    int status = 0;
    std::string out;
    std::string err;
};

class CliFixture : public testing::Test {
protected:
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> all = {TOVALIS_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::string cache = dir / "cache";
        std::string out = dir / "stdout";
        std::string err = dir / "stderr";
        pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            int in = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    CliRun Finish(pid_t pid) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        CliRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        r.out = ReadFileWhole(dir / "stdout");
        r.err = ReadFileWhole(dir / "stderr");
        return r;
    }
    CliRun Cli(const std::vector<std::string>& args) { return Finish(Start(args)); }

    TempDir dir;
};

} // namespace tov::test
