#include "cli/Commands.h"

#include <cstdio>

namespace tov::cli {

int RunInfo(const CliOptions&, const std::vector<std::string>&) {
    std::fputs("tovalis-cli: info: frame serving is not built yet\n", stderr);
    return 2;
}

int RunFrame(const CliOptions&, const std::vector<std::string>&) {
    std::fputs("tovalis-cli: frame: frame serving is not built yet\n", stderr);
    return 2;
}

} // namespace tov::cli
