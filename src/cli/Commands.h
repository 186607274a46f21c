#pragma once
// The commands of tovalis-cli. Each returns the exit status: 0 success, 1 usage error,
// 2 bad input (one line on standard error naming the file and what is wrong); a fault of the
// program is thrown on to main (cli/Failures.h).
#include <string>
#include <vector>

namespace tov::cli {

struct CliOptions {
    std::string Dir;              // --dir: the program folder holding xml/ and Tovalis.ini
    std::string Backend = "auto"; // --backend: auto, avisynth or builtin
};

// Frame serving: "info SCRIPT" and "frame SCRIPT N -o OUT.png".
int RunInfo(const CliOptions& options, const std::vector<std::string>& args);
int RunFrame(const CliOptions& options, const std::vector<std::string>& args);

} // namespace tov::cli
